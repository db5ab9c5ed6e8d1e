#pragma once
// What a unit keeps of the host's unit document. The document stays with
// the unit for as long as the unit lives (the series labels and this
// program's meta units read it), and its texts are quoted in log lines to
// the host; a host that sends megabytes in it would have them kept and sent
// back. So each unit document is bounded on arrival, before anything reads
// it:
//   - every text, in nested documents too, is cut to kMaxTextBytes of UTF-8
//     at a whole character (the unit's name among them). A marked text is
//     cut unwrapped and kept plain; a binary value (Base64 lines) then reads
//     as its first bytes;
//   - a key or a nested document's name longer than that is left out with
//     its value or document: cut, it would be another key or name;
//   - the whole tree keeps at most kMaxEntries values and nested documents
//     together, and kMaxTotalBytes of text (keys, values and names, UTF-8).
//     The keys the program reads (ReadKeys) are kept first; the others
//     follow in their order while they fit, a nested document only whole;
//     from the first that does not fit on, the rest is left out.
// A document within these bounds, as every ordinary one is, is kept as it
// came: the same object, marked texts still marked.

#include "core/CXML.h"

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>
#include <array>

namespace UnitDocumentBounds {

// No name or label a person gives a unit comes near it.
constexpr qsizetype kMaxTextBytes = 4096;
// A host's unit document holds a few dozen values.
constexpr qint64 kMaxEntries = 256;
constexpr qint64 kMaxTotalBytes = qint64(64) * 1024;

// The keys of a unit document that the program reads: the unit update
// itself, the series labels ("ONLabel", "OFFLabel") and this program's meta
// units ("DeviceType" and the rest).
inline constexpr std::array<QLatin1StringView, 13> kReadKeys = {
    QLatin1StringView("UniqueID"),     QLatin1StringView("Name"),     QLatin1StringView("Value"),
    QLatin1StringView("LastActivity"), QLatin1StringView("TargetID"), QLatin1StringView("TargetName"),
    QLatin1StringView("ONLabel"),      QLatin1StringView("OFFLabel"), QLatin1StringView("DeviceType"),
    QLatin1StringView("unitID"),       QLatin1StringView("interval"), QLatin1StringView("timeFrame"),
    QLatin1StringView("metaType"),
};

// What bounding one document did.
struct Bounded {
    // The document itself when it was within the bounds; else a bounded copy.
    CXMLRef document;
    // Its "Name" was cut.
    bool nameCut = false;
    // Other texts cut, over the whole tree.
    qint64 textsCut = 0;
    // Values and nested documents left out (a nested document counts once,
    // with all it holds).
    qint64 entriesLeftOut = 0;
};

// `document` bounded as above; a null document is handed back as it is.
Bounded Bound(const CXMLRef& document);

// The longest start of `text` whose UTF-8 form takes at most `maxBytes`,
// ending at a whole character; `text` itself when it fits.
QString CutToUtf8Bytes(const QString& text, qsizetype maxBytes);

}  // namespace UnitDocumentBounds
