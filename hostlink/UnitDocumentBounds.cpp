#include "hostlink/UnitDocumentBounds.h"

#include <algorithm>
#include <vector>

namespace UnitDocumentBounds {

namespace {

// The longest read key, for the bound below.
constexpr qsizetype kLongestReadKey = 12;
static_assert(qint64(kReadKeys.size()) * (kMaxTextBytes + kLongestReadKey) <= kMaxTotalBytes &&
                  qint64(kReadKeys.size()) <= kMaxEntries,
              "the keys the program reads always fit in a bounded document");

// The character at code unit `i` of `text`: its UTF-8 bytes and its code
// units (two for a surrogate pair).
struct Utf8Char {
    qsizetype bytes;
    qsizetype units;
};

Utf8Char utf8CharAt(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {4, 2};
    return {c < 0x80 ? 1 : c < 0x800 ? 2 : 3, 1};
}

// UTF-8 bytes of `text`; anything above kMaxTextBytes as kMaxTextBytes + 1,
// without reading a long text through (a code unit takes at least a byte).
qint64 boundedUtf8Size(const QString& text)
{
    if (text.size() > kMaxTextBytes)
        return kMaxTextBytes + 1;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Utf8Char ch = utf8CharAt(text, i);
        bytes += ch.bytes;
        i += ch.units;
    }
    return bytes;
}

bool isReadKey(const QString& key)
{
    for (const QLatin1StringView read : kReadKeys)
        if (key.compare(read, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What a document may still take.
struct Room {
    qint64 entries = kMaxEntries;
    qint64 bytes = kMaxTotalBytes;

    bool take(qint64 bytesTaken)
    {
        if (entries < 1 || bytes < bytesTaken)
            return false;
        --entries;
        bytes -= bytesTaken;
        return true;
    }
};

// Whether the whole tree of `doc` is within the bounds, using up `room`.
bool withinBounds(const CXML& doc, Room& room)
{
    for (qint64 i = 0; i < doc.GetKeyCount(); ++i) {
        const qint64 key = boundedUtf8Size(doc.GetKeyByIndex(i));
        const qint64 value = boundedUtf8Size(doc.GetStoredValueByIndex(i));
        if (key > kMaxTextBytes || value > kMaxTextBytes || !room.take(key + value))
            return false;
    }
    const std::vector<CXMLRef>& children = doc.Containers();
    for (size_t i = 1; i < children.size(); ++i) {
        if (!children[i])
            continue;
        const qint64 name = boundedUtf8Size(children[i]->Name);
        if (name > kMaxTextBytes || !room.take(name) || !withinBounds(*children[i], room))
            return false;
    }
    return true;
}

// One value of `doc` as it is to be kept: as stored when it fits, else its
// text (a marked text unwrapped) cut to the bound.
QString keptValue(const CXML& doc, qint64 index, const QString& key, bool& cut)
{
    const QString stored = doc.GetStoredValueByIndex(index);
    if (boundedUtf8Size(stored) <= kMaxTextBytes)
        return stored;
    cut = true;
    return CutToUtf8Bytes(doc.GetStringValue(key), kMaxTextBytes);
}

struct Tally {
    bool nameCut = false;
    qint64 textsCut = 0;
    qint64 leftOut = 0;
};

// Copies into `to` what fits of `from` in `room`: its values (with
// `readKeysFirst`, the keys the program reads before the others), then its
// nested documents, each whole or not at all. False once something was
// left out for want of room; a key or name too long to keep is left out
// without ending the copy.
bool copyBounded(const CXML& from, CXML& to, Room& room, Tally& tally, bool readKeysFirst)
{
    const qint64 keys = from.GetKeyCount();
    struct Kept {
        qint64 index;
        QString key;
        QString value;
    };
    std::vector<Kept> kept;
    std::vector<bool> decided(size_t(keys), false);
    bool full = false;
    const auto consider = [&](qint64 i, const QString& key) {
        decided[size_t(i)] = true;
        if (full) {
            ++tally.leftOut;
            return;
        }
        const qint64 keyBytes = boundedUtf8Size(key);
        if (keyBytes > kMaxTextBytes) {
            ++tally.leftOut;
            return;
        }
        bool cut = false;
        QString value = keptValue(from, i, key, cut);
        if (!room.take(keyBytes + boundedUtf8Size(value))) {
            full = true;
            ++tally.leftOut;
            return;
        }
        if (cut) {
            if (readKeysFirst && key.compare(QLatin1StringView("Name"), Qt::CaseInsensitive) == 0)
                tally.nameCut = true;
            else
                ++tally.textsCut;
        }
        kept.push_back({i, key, std::move(value)});
    };
    if (readKeysFirst) {
        for (qint64 i = 0; i < keys; ++i) {
            const QString key = from.GetKeyByIndex(i);
            if (isReadKey(key))
                consider(i, key);
        }
    }
    for (qint64 i = 0; i < keys; ++i) {
        if (!decided[size_t(i)])
            consider(i, from.GetKeyByIndex(i));
    }
    // In the document's own order.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.index < b.index; });
    for (const Kept& k : kept)
        to.SetStringValue(k.key, k.value);

    const std::vector<CXMLRef>& children = from.Containers();
    for (size_t i = 1; i < children.size(); ++i) {
        if (!children[i])
            continue;
        if (full) {
            ++tally.leftOut;
            continue;
        }
        const qint64 nameBytes = boundedUtf8Size(children[i]->Name);
        if (nameBytes > kMaxTextBytes) {
            ++tally.leftOut;
            continue;
        }
        Room trial = room;
        Tally inner;
        auto child = std::make_shared<CXML>();
        child->Name = children[i]->Name;
        if (!trial.take(nameBytes) || !copyBounded(*children[i], *child, trial, inner, false)) {
            full = true;
            ++tally.leftOut;
            continue;
        }
        room = trial;
        tally.textsCut += inner.textsCut;
        tally.leftOut += inner.leftOut;
        to.InsertContainer(child);
    }
    return !full;
}

}  // namespace

Bounded Bound(const CXMLRef& document)
{
    Bounded bounded;
    bounded.document = document;
    if (!document)
        return bounded;
    Room room;
    if (withinBounds(*document, room))
        return bounded;
    auto copy = std::make_shared<CXML>();
    copy->Name = document->Name;
    Room fresh;
    Tally tally;
    copyBounded(*document, *copy, fresh, tally, true);
    bounded.document = copy;
    bounded.nameCut = tally.nameCut;
    bounded.textsCut = tally.textsCut;
    bounded.entriesLeftOut = tally.leftOut;
    return bounded;
}

QString CutToUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    // Three bytes a code unit at most: a text this short always fits.
    if (text.size() * 3 <= maxBytes)
        return text;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const Utf8Char ch = utf8CharAt(text, i);
        if (bytes + ch.bytes > maxBytes)
            return text.left(i);
        bytes += ch.bytes;
        i += ch.units;
    }
    return text;
}

}  // namespace UnitDocumentBounds
