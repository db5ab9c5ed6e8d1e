#pragma once
// The store's part of start-up and shut-down: the block cache's lock and
// settings, the catalogue and legacy reap index, the meta units, the
// validate-and-rebuild run and the commit at quit.

#include "store/StoreLinks.h"

#include <memory>

class AppStore;
class IndexSupport;
class metadata;

namespace StoreStartup {

// The store's part, for the App that the composition root makes, loading
// and committing `catalogue`; start-up creates the index of `metaUnits`.
// The load shows `loading` and the start-up validation runs through
// `verify` (null: none). All four outlive the part.
std::unique_ptr<AppStore> Install(IndexSupport& catalogue, metadata& metaUnits, StoreLinks::LoadingProgress* loading,
                                  StoreLinks::VerifyRun* verify);

}  // namespace StoreStartup
