#pragma once
// The layer between the program's Apple-event handlers and the Apple Event
// Manager: makes the descriptors replies need, appends to lists, takes one
// item out of a list, reads a parameter as a date or as text, tells whether
// a parameter is present, puts a descriptor or a date into the reply's
// direct object, turns any descriptor into a value by its type code, and
// disposes descriptors.
//
// A descriptor block (DescBlock) holds exactly one descriptor record; every
// operation that yields a descriptor yields a new block, which belongs to
// the caller. Null is the missing block. KillAEDesc leaves the null
// descriptor in the block, so disposing twice does nothing; the block's
// memory goes with its last reference.
//
// Platform error results are ignored by the makers and the reply operations
// and turned into none or false by the readers; nothing here logs a platform
// error. A missing block where one is required raises NilObjectException.
//
// Everything runs on the main thread inside the handling of one event.

#include "platform/DateValue.h"
#include "platform/FolderItem.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventManager.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <variant>

namespace OSAComponent {

using DescBlock = std::shared_ptr<AEDesc>;

// The value of a descriptor by its type (GetAEDescData). Integers come as
// 64-bit integers; a missing value is std::monostate (nil).
using Variant =
    std::variant<std::monostate, qint64, double, DateValue, bool, QString, std::shared_ptr<AppleEventDescList>,
                 FolderItem, std::shared_ptr<AppleEventObjectSpecifier>>;

// ---- makers ----
// Every byte of `data` counts, zero bytes included.
DescBlock MakeAEDesc(const QString& typeCode, const QByteArray& data);
DescBlock MakeAEDoubleDesc(double value);
// An "ldt " of the date count: seconds truncated toward zero, 8 bytes LE.
DescBlock MakeDateDesc(double seconds);
DescBlock MakeDescList();

// ---- lists ----
// Appends a copy; the item stays the caller's. Raises for a missing block.
void AppendDescToList(const DescBlock& list, const DescBlock& item);
// A copy of item `index` (from 1) in its own type; none outside the list or
// when `list` is not a list. Raises for a missing list.
DescBlock AEGetDescByIndex(const DescBlock& list, qint64 index);

// ---- conversions with the framework's objects ----
// Through the direct object of a scratch event ("aaaa"/"AAAA", never sent).
DescBlock DescListToAEDesc(const AppleEventDescList& list);
std::shared_ptr<AppleEventDescList> AEDescToDescList(const DescBlock& desc);
FolderItem AEDescToFolderItem(const DescBlock& desc);  // null item: none
std::shared_ptr<AppleEventObjectSpecifier> AEDescToObjectSpecifier(const DescBlock& desc);

// ---- reading ----
// The type code as four characters; empty for a missing block.
QString GetDescType(const DescBlock& desc);
Variant GetAEDescData(const DescBlock& desc);
qsizetype HandleSize(const AEDesc& desc);

// ---- event parameters and replies ----
// The parameter coerced to "ldt " as a date; none when missing or not a date.
std::optional<DateValue> GetAeDate(const AppleEvent& event, const QString& keyword);
bool AEHasParameter(const AppleEvent& event, const QString& keyword);
QString UTF8StringParam(const AppleEvent& event, const QString& keyword);
// Puts a copy into the reply's direct object, then disposes the block. A
// missing or empty block logs "a nil AEDecs was passed to
// AEPutDescIntoReply." and leaves the reply as it was.
void AEPutDescIntoReply(AppleEvent& event, const DescBlock& desc);
// Raises NilObjectException for a missing date.
void AEPutDateIntoReply(AppleEvent& event, const std::optional<DateValue>& date);

void KillAEDesc(const DescBlock& desc);

// The date count of a date: whole seconds toward zero. A value beyond the
// 64-bit range (or NaN) is held at the nearest end (0 for NaN) instead of
// overflowing.
qint64 DateCount(double seconds);

}  // namespace OSAComponent
