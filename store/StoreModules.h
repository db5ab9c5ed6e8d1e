#pragma once
// The store's objects with state, owned by the composition root and handed
// together to what above the store reaches more than one of them (the
// preferences window). Each outlives whatever it is handed to.

class IndexSupport;
class diskCache;
class metadata;

struct StoreModules {
    metadata& metaUnits;
    IndexSupport& catalogue;
    diskCache& cache;
};
