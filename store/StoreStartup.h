#pragma once
// The store's part of start-up and shut-down: the block cache's lock and
// settings, the catalogue and legacy reap index, the meta units, the
// validate-and-rebuild run and the commit at quit.

#include <memory>

class AppStore;
class IndexSupport;

namespace StoreStartup {

// The store's part, for the App that the composition root makes, loading
// and committing `catalogue`.
std::unique_ptr<AppStore> Install(IndexSupport& catalogue);

}  // namespace StoreStartup
