/*
 * Creates the one hook table on first use, every hook empty.
 */
#include "store/StoreSeams.h"

namespace StoreSeams {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

}  // namespace StoreSeams
