// Compiles the precompiled header that every test program reuses; it holds
// no code of its own.
