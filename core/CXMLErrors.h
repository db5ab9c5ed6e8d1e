#pragma once
// Errors raised by the keyed document store.

#include "core/RuntimeException.h"

#include <stdexcept>
#include <string>

// The use of a missing object: an argument that holds nothing, or a child
// slot that holds nothing met on a walk over the child list. Shared by the
// whole program; it records no stack.
class NilObjectException : public std::runtime_error {
public:
    explicit NilObjectException(const std::string& what) : std::runtime_error(what) {}
};

// The store's own errors carry the stack of the place that raised them.

// Bytes that are not a well-formed keyed document (wrong magic, a version
// from a newer writer, a length that runs past the data or is negative,
// nesting beyond the bound), or a tree too deep to be written.
class CXMLFormatError : public RuntimeException {
public:
    explicit CXMLFormatError(const std::string& what) : RuntimeException(what) {}
};

// Bytes that hold more elements than the reader was allowed to build. A
// format error of its own kind so that its caller can tell a refused
// document from a broken one.
class CXMLLimitError : public CXMLFormatError {
public:
    explicit CXMLLimitError(const std::string& what) : CXMLFormatError(what) {}
};

// A document placed inside its own subtree, which would make the tree a
// cycle that no walk, save or release ever finishes.
class CXMLCycleError : public RuntimeException {
public:
    explicit CXMLCycleError(const std::string& what) : RuntimeException(what) {}
};
