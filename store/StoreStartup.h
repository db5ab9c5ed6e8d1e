#pragma once
// The record store's own start-up steps: its lock and the cache settings
// read from the preferences.

class App;

namespace StoreStartup {

// Fills the start-up hooks that create the cache semaphore and apply
// "enableCache", "cacheNodeSize" and "DrawBuildTimes".
void InstallAppHooks(App& app);

}  // namespace StoreStartup
