#pragma once
// What the store checks of a unit's files before it trusts them: whether an
// id names files of its own, and whether its settings file is a whole
// document.

#include "core/CXML.h"

class cDatabase;

namespace UnitFileChecks {

// Whether unit `id` is the only id its file names spell: a whole number the
// names give exactly. Any other id shares the names of the whole number it
// rounds to, and with them another unit's files. Every id a unit takes
// passes it: at start-up, when a unit is made or re-keyed, and when the host
// names a unit.
bool IdNamesItsFiles(double id);

// Reads `unit`'s settings document from its settings file into MyXML;
// given the start-up cache's copy `cached` (which also holds changes the
// host made without a save), it only checks the file and keeps `cached`. A
// settings file that is there but is not a whole document is logged and
// kept beside the unit's files under a name of its own (a later save would
// otherwise replace the only evidence); the unit goes on with `cached`,
// which is then written as its new settings file, or else with the default
// settings.
void LoadSettings(cDatabase& unit, const CXMLRef& cached = nullptr);

}  // namespace UnitFileChecks
