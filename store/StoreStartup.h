#pragma once
// The store's part of start-up and shut-down: the block cache's lock and
// settings, the catalogue and legacy reap index, the meta units, the
// validate-and-rebuild run and the commit at quit.

class App;

namespace StoreStartup {

// Hands App the store's part.
void Install(App& app);

}  // namespace StoreStartup
