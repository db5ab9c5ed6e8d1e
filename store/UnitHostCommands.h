#pragma once
// The host reads and changes a unit's settings: the keyed-data command
// "SKDt" (target class "Unit") copies "Enabled", "ReapDays" and "SaveAll"
// into the unit's settings document, and the reply to a query of type
// "info" carries the unit's record statistics, file sizes and settings.
//
// The host link finds the unit, makes the reply packet (with its "tag" and
// "type") and sends it; these functions only work on the keyed documents,
// so they need nothing of the packet but its keyed document. Both run on
// the main thread and catch nothing.

#include "core/CXML.h"

class cDatabase;

namespace UnitHostCommands {

// Applies the command's keyed document (the packet's keyedData) to the
// unit's settings document in memory: each of "Enabled" (boolean),
// "ReapDays" (integer) and "SaveAll" (boolean) that the command holds is
// copied under the same key; other keys are ignored. Saves nothing and
// sends nothing. Refreshes the unit's open detail window. Without a keyed
// document it logs "setKeyedData command received without any keyed data.
// No action can be taken" and changes nothing. Raises NilObjectException
// when the unit has no settings document (it is not loaded), rather than
// giving it an empty one that would later hide its settings file.
void handleSetKeyedDataCommand(cDatabase& unit, const CXMLRef& keyedData);

// Adds the "info" keys to the reply's keyed document, creating the document
// when the reply has none: "first" and "last" (only when the unit has
// them), "count", "dataSize" and "indexSize" (bytes allocated on disk),
// "nodes", and the settings "enabled" (default true), "ignoreOff" (false),
// "saveAll" (false) and "reapDays" (-1). Keys already there are replaced,
// others kept. Raises RuntimeException naming the file when a file's size
// cannot be read, and NilObjectException when the unit has no settings
// document, so that no reply with made-up figures is sent.
void sendInfo(cDatabase& unit, CXMLRef& replyKeyedData);

}  // namespace UnitHostCommands
