/*
 * Keeps one shared set of hooks, built on first use.
 */
#include "hostlink/HostLinkSeams.h"

namespace HostLinkSeams {

Seams& seams()
{
    static Seams s;
    return s;
}

}  // namespace HostLinkSeams
