#pragma once
// The keyed document: a named node holding text values under text keys and
// an ordered list of named child documents. Every setting of the program
// (preferences, graphs and their series and zones, colours, unit settings,
// meta units) and the keyed payload of every host packet lives in a tree of
// these.
//
// Keys and child names are compared with letter case ignored ("Name" and
// "name" are one entry). Keys keep the order in which they were first set;
// a key set again in another letter case keeps its first spelling and place.
//
// The child list keeps an always-empty first slot, so children are numbered
// from 1. A slot after the first is empty only after ReplaceContainer with
// nothing or after Release; walks that count children by name raise
// NilObjectException when they meet one. Children are held by reference:
// GetContainer returns the child itself, and one document may sit in several
// slots or trees at once. A document may not sit inside its own subtree.
//
// Every value is a text; the typed accessors write and read fixed text forms
// (see the section comments below). The binary form is described in
// core/CXMLBinaryData.h.
//
// Threads: a document has no lock. Walks over keys and slots yield to other
// threads after each element, as every loop of the program does, and stay
// correct (without touching freed memory) when another thread changes the
// document during such a yield; what the walk then sees is the changed list.

#include "core/CXMLErrors.h"
#include "platform/DateValue.h"
#include "platform/FolderItem.h"
#include "platform/SafeReplace.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class BinaryStream;
class FileLayer;
class MemoryBlock;
class CXML;

using CXMLRef = std::shared_ptr<CXML>;
using MemoryBlockRef = std::shared_ptr<MemoryBlock>;
using MemoryBlockArray = std::vector<MemoryBlockRef>;

// What loadFromFile found, so that start-up can tell a missing or foreign
// file (begin anew) from a damaged one (keep it, do not save over it).
enum class CXMLLoadResult {
    Read,     // a complete document was read and added
    Ignored,  // no such file, or not a keyed document: nothing was added
    Damaged,  // the file could not be read, or its document is broken or cut
              // short; whatever was read before the damage was added
};

// What one read of the binary form may build beyond the nesting bound.
// Bytes from the host are bounded in elements too: a few compressed
// kilobytes of empty items would otherwise become millions of documents.
// The program's own files are read without an element bound.
struct CXMLReadLimits {
    // Values and child documents read, over the whole tree; negative for no
    // bound.
    qint64 maxElements = -1;
};

class CXML {
public:
    // 0xAARRGGBB with an inverted alpha: a top byte of 0 is opaque.
    using Color = quint32;
    // What GetColorValue gives for a missing colour without a default:
    // the standard text colour, opaque black.
    static constexpr Color kTextColor = 0x00000000;

    // An empty document: no name, no values, one empty slot.
    CXML();
    // A document named `name` filled from the children of `node` (ParseXML).
    // A null node logs "unable to parse XML no element passed to child node"
    // and leaves the document empty. The parent is not kept.
    CXML(const QDomNode& node, const QString& name, const CXML* parent);
    ~CXML();
    CXML(const CXML&) = delete;
    CXML& operator=(const CXML&) = delete;

    QString Name;
    // Chooses the marker form of setEncryptedStringValue; not stored, not cloned.
    bool IsPlist = false;

    // ---- Node, child list and keys ----

    // Deep copy: new documents with the same names, values and child order.
    // A child that sits in two slots becomes two separate copies.
    CXMLRef Clone() const;

    // Appends `child` at the end of the child list; nothing given, no effect.
    // Raises CXMLCycleError when `child` is this document or holds it in its
    // subtree.
    void InsertContainer(const CXMLRef& child);
    // The n-th child (from 1) whose Name equals `name`; null when none.
    CXMLRef GetContainer(const QString& name, qint64 n) const;
    qint64 GetContainerCount(const QString& name) const;
    // Removes the first slot (after slot 0) holding this very document.
    void removeContainer(const CXMLRef& child);
    // Removes the slot of the n-th child named `name`; the rest move up.
    void removeContainer(const QString& name, qint64 n);
    // Puts `replacement` (or nothing) into the slot of the n-th child named
    // `name`. Raises CXMLCycleError like InsertContainer.
    void ReplaceContainer(const QString& name, qint64 n, const CXMLRef& replacement);
    // All slots, the empty first one included.
    const std::vector<CXMLRef>& Containers() const { return m_slots; }

    bool ObjectExists(const QString& key) const;
    void removeObject(const QString& key);
    qint64 GetKeyCount() const;
    // The key at `index` (from 0) in insertion order; empty text outside the range.
    QString GetKeyByIndex(qint64 index) const;
    // The text stored under that key as it is held: a marked text is not
    // unwrapped (GetStringValue unwraps it). Empty text outside the range.
    QString GetStoredValueByIndex(qint64 index) const;
    // Copies every value of `other` (marked texts unwrapped) into this one.
    void InsertValues(const CXMLRef& other);
    // Drops every value; the name and the children stay.
    void DeleteObjects();
    // Changes whenever this document's own values change (not its
    // children's), and no two documents ever share one, so a reader may
    // keep what it read of the values while (document, stamp) stays the
    // same: a unit's append reads its filter settings only after they
    // changed.
    quint64 ValuesStamp() const { return m_valuesStamp; }
    // Empties the whole subtree, depth first: every slot becomes empty (the
    // list keeps its length); values and names stay.
    void Release();

    // ---- Typed values ----
    // Text forms: Boolean "True"/"False"; integer in decimal digits; double
    // under the pattern "-#.##########" with a '.' separator whatever the
    // user's settings; colour "r, g, b" (alpha not stored); date
    // "M/D/YYYY H:M:S" of the local calendar fields without padding.
    // Readers skip leading blanks, read a leading number and cut integers,
    // colour channels and date fields toward zero; a text without a number
    // reads as 0. Colour channels are clamped to 0..255 and integers to the
    // 64-bit range.

    void SetBooleanValue(const QString& key, bool value);
    void SetIntegervalue(const QString& key, qint64 value);
    void SetDoubleValue(const QString& key, double value);
    void SetColorValue(const QString& key, Color colour);
    // Nothing given removes the key.
    void SetDate(const QString& key, const std::optional<DateValue>& date);
    void SetStringValue(const QString& key, const QString& value);
    // Stores the value's UTF-8 in Base64 lines behind markers: "en" + 0x00 +
    // Base64, or "en111" + Base64 + "en000" when IsPlist is set.
    void setEncryptedStringValue(const QString& key, const QString& value);

    // "True" in any letter case reads true; anything else false.
    bool GetBooleanValue(const QString& key) const;
    bool getBooleanValue(const QString& key, bool defaultValue) const;
    qint64 GetIntegerValue(const QString& key) const;
    qint64 GetIntegerValue(const QString& key, qint64 defaultValue) const;
    double GetDoubleValue(const QString& key) const;
    double GetDoubleValue(const QString& key, double defaultValue) const;
    // Opaque colour of the three fields; a missing or empty text gives
    // kTextColor or the default.
    Color GetColorValue(const QString& key) const;
    Color GetColorValue(const QString& key, Color defaultValue) const;
    std::optional<DateValue> getDate(const QString& key) const;
    DateValue getDate(const QString& key, const DateValue& defaultValue) const;
    // The stored text, unwrapped when marked; a missing key gives the
    // empty text or the default, a present empty text the empty text.
    QString GetStringValue(const QString& key) const;
    QString GetStringValue(const QString& key, const QString& defaultValue) const;

    // ---- Binary form ----

    // Writes the whole document at the stream's position and leaves the
    // stream little-endian. Raises CXMLFormatError for a tree deeper than
    // the reader accepts; stream errors pass through.
    void SaveToBinaryData(BinaryStream& stream) const;
    // Adds one document read from the stream's position: values replace
    // those of the same key, children are appended. Stops behind the end
    // mark or at the end of the stream. Raises CXMLFormatError (after a log
    // line) for a wrong magic, a version from a newer writer, a length that
    // is negative or runs past the data, or nesting beyond the bound; what
    // was read before stays. Raises CXMLLimitError, without a log line (the
    // caller knows what was refused and logs it once), when the data holds
    // more elements than `limits` allows. Leaves the stream in the top
    // header's order.
    void LoadFromBinaryStream(BinaryStream& stream, const CXMLReadLimits& limits = CXMLReadLimits());
    QByteArray SaveToString() const;
    // Loads the bytes when they begin with the magic; otherwise does nothing.
    void loadFromString(const QByteArray& bytes, const CXMLReadLimits& limits = CXMLReadLimits());

    // ---- Files ----

    // Adds the file's document to this one. A file that is not in the binary
    // form is ignored silently; a broken one logs "unable to load VEMD file: "
    // and its name. Raises NilObjectException for a null item.
    CXMLLoadResult loadFromFile(const FolderItem& file);
    // Writes the document to the file, safely (platform/SafeReplace.h): the
    // bytes go to a temporary file beside it ("working_<clock>_<name>"),
    // which is flushed to disk and then exchanged with the target, or
    // renamed to it when the file is new. Returns true when the target holds
    // the new bytes, false when the exchange or rename failed (logged; the
    // target keeps its previous bytes). A folder that cannot be flushed
    // after the new bytes took the name is logged, and the result is true. A
    // file that cannot be created, written or flushed raises. No temporary
    // file is left behind on any path. The temporary file's writes, the
    // syncs and the exchange go through `files`; without it, through the
    // system's own calls.
    bool SaveToFile(FileLayer& files, const FolderItem& file) const;
    bool SaveToFile(const FolderItem& file) const;
    // Whether `fileName` is a temporary file of SaveToFile, for any document
    // name: what a save cut short by a kill leaves behind.
    static bool IsTempFileName(const QString& fileName);

    // Many documents saved as SaveToFile saves one, with the syncs shared
    // and the disk's work on a thread of its own
    // (SafeReplace::BackgroundBatch): the settings of thousands of units
    // changed at once reach the disk in one flush instead of two per file,
    // and the caller serves its events while the flush takes its time.
    class SaveBatch {
    public:
        // Through `files`.
        explicit SaveBatch(FileLayer& files);
        ~SaveBatch();
        SaveBatch(const SaveBatch&) = delete;
        SaveBatch& operator=(const SaveBatch&) = delete;

        // Takes `document` as it is now, to be written to `file` at the
        // commit. Raises as SaveToFile does for a file that is no file in a
        // folder; nothing reaches the disk here.
        void Add(const CXML& document, const FolderItem& file);
        size_t size() const;

        struct Outcome {
            // One per document added, in order: whether its file holds it.
            std::vector<bool> saved;
            // What SaveToFile would have raised for the first document
            // that could not be created, written or flushed; null when
            // none. The commit itself never raises it: the caller first
            // settles what the saved documents mean.
            std::exception_ptr error;
        };
        // Brings the documents to their files through `caller`. A file
        // whose exchange or rename failed keeps its previous bytes (logged
        // as SaveToFile logs it); a folder that cannot be flushed is logged
        // and its documents count as saved; one called off is not saved
        // and says nothing. The batch is empty afterwards.
        Outcome Commit(const SafeReplace::BackgroundBatch::Caller& caller);

    private:
        struct Pending;
        std::unique_ptr<Pending> mPending;
    };

    // ---- Binary and file values ----
    // Both are stored as Base64 in lines of 76 characters.

    void SetBinaryValue(const QString& key, const QByteArray& data);
    QByteArray GetBinaryData(const QString& key) const;
    // A null item removes the key.
    void SetFile(const QString& key, const FolderItem& file);
    // Null when the key is missing or the stored reference does not resolve.
    FolderItem GetFile(const QString& key) const;
    // A zeroed block of `size` bytes, big-endian for "B", else little-endian.
    static MemoryBlockRef NewBinaryBlock(qint64 size, const QString& byteOrder);
    // Appends the source's blocks (shared, not copied) to the target.
    static void MergeArrays(MemoryBlockArray* target, const MemoryBlockArray* source);
    static qint64 SizeOfArray(const MemoryBlockArray* blocks);

    // ---- XML form and readable dump ----

    // Appends one child per element child of `node` and one value per text
    // child (under the text node's name); logs and skips other node types.
    void ParseXML(const QDomNode& node);
    // The element tree of this document, not attached anywhere. Names and
    // keys have their spaces replaced by "_".
    QDomElement SaveToXML(QDomDocument& document) const;
    static QString EncodeStringForXML(const QString& text);
    static QString DecodeXMLString(const QString& text);
    // Writes an indented listing of the values and children at the stream's
    // position; the outermost call passes level 0.
    void saveToReadableString(BinaryStream& stream, qint64 level) const;

private:
    struct Entry {
        QString key;     // as first stored
        QString folded;  // the key with letter case folded, for comparing
        QString value;
    };

    static QString foldKey(const QString& key);
    qsizetype findEntry(const QString& folded) const;  // -1 when absent
    void rebuildIndex();
    const QString* findValue(const QString& key) const;
    void storeValue(const QString& key, const QString& value);

    // Walks the slots after the first for the n-th child named `name` and
    // returns its slot index, or 0 when there is none; raises on an empty slot.
    size_t findChildSlot(const QString& name, qint64 n, const char* operation) const;
    // Whether `node` is this document or sits anywhere below it.
    bool subtreeHolds(const CXML* node) const;
    void refuseCycle(const CXMLRef& child, const char* operation) const;

    // The stream being read and where its data ends, looked up once: asking
    // a file stream for its length costs a system call, and the reader tests
    // for the end before every item.
    struct ReadContext {
        BinaryStream& stream;
        qint64 end;
        // Elements the read may still add; negative for no bound.
        qint64 elementsLeft;
    };
    bool readDocument(ReadContext& context, int depth);
    QString readText(ReadContext& context, const char* what);
    // Counts one value or child against the read's bound; raises
    // CXMLLimitError when the bound is used up.
    static void countElement(ReadContext& context);
    void writeDocument(BinaryStream& stream, int depth) const;
    void parseXML(const QDomNode& node, int depth);

    // Small documents (nearly all of them) are searched directly, which
    // costs less than keeping a hash; one is built once a document holds
    // more than kIndexThreshold keys.
    static constexpr size_t kIndexThreshold = 24;
    std::vector<Entry> m_entries;
    std::unique_ptr<QHash<QString, qsizetype>> m_index;  // folded key -> position
    std::vector<CXMLRef> m_slots;
    static quint64 nextValuesStamp();
    quint64 m_valuesStamp = nextValuesStamp();
};
