#pragma once
// A stream of binary values over a file or a memory block, as the
// framework's binary stream.
//
// - Byte order: big-endian unless SetLittleEndian(true); the order may be
//   switched at any point and applies to every later read and write.
// - Reading past the end never fails: a read takes the bytes that are
//   there, sets Eof(), and
//     * ReadBytes(n) returns the shorter byte string that was available
//       (empty at the end);
//     * a numeric read takes the available bytes and counts the missing
//       ones as zero bytes, so at the very end it returns 0 (a big-endian
//       ReadUInt32 over the two last bytes AB CD returns 0xABCD0000);
//     * ReadPString returns the bytes that follow its length byte, as many
//       as there are.
//   The position then stands at the end of the data.
// - Eof() is true when the position is at or past the end of the data (so
//   also after any read that came up short).
// - Writing at the end grows the file or memory block; writing past the end
//   (after SetPosition beyond Length) fills the gap with zero bytes.
// - Pascal strings are one length byte and that many bytes; the bytes are
//   passed through untouched (UTF-8 texts are written as their UTF-8 bytes).
//   WritePString raises IOException for more than 255 bytes rather than
//   silently cutting the text.
// - A write to a stream opened for reading, or a write the OS refuses,
//   raises IOException carrying the errno-like code; the stream keeps the
//   bytes written until then.
//
// Files: Open() and Create() return a null pointer when the OS refuses (no
// such file, no permission); LastOpenError() then gives the errno of that
// refusal on the calling thread. Callers test the pointer and raise their
// own exception with context.
//
// A stream is owned by one thread at a time; it takes no lock.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class FileLayer;
class FolderItem;
class MemoryBlock;

// Raised by a stream write (or a read on a closed stream) that cannot be done.
class IOException : public std::runtime_error {
public:
    IOException(const std::string& what, int errorCode) : std::runtime_error(what), m_errorCode(errorCode) {}
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

class BinaryStream {
public:
    // Opens an existing file; with write=true for reading and writing (the
    // file keeps its bytes, the position starts at 0). Null when refused.
    static std::unique_ptr<BinaryStream> Open(const FolderItem& file, bool write = false);
    // Creates the file (emptying it when it exists) for reading and writing.
    // Null when refused.
    static std::unique_ptr<BinaryStream> Create(const FolderItem& file);
    // The same, with every write and the sync of the file going through
    // `files`, which must outlive the stream.
    static std::unique_ptr<BinaryStream> Create(const FolderItem& file, FileLayer& files);
    // Creates the file for reading and writing only when nothing has its
    // name: one system call both asks and creates. Null when refused;
    // LastOpenError() is EEXIST when something has the name.
    static std::unique_ptr<BinaryStream> CreateNew(const FolderItem& file);
    // The errno of the last refused Open/Create on this thread.
    static int LastOpenError();

    // Reads and writes `block` in place, from position 0; writing past its
    // end grows it. The block must outlive the stream.
    explicit BinaryStream(MemoryBlock& block);
    // Read-only stream over a copy of `bytes`.
    explicit BinaryStream(const QByteArray& bytes);

    ~BinaryStream();  // flushes and closes
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    bool LittleEndian() const { return m_littleEndian; }
    void SetLittleEndian(bool little) { m_littleEndian = little; }

    qint64 Position() const;
    // Any position is allowed: a negative one is taken as 0, one past the
    // end reads short data (and a write there fills the gap with zeros).
    void SetPosition(qint64 position);
    qint64 Length() const;
    // What the system says of an open file, asked with one call: its length
    // (bytes not yet flushed aside), and whether any name still leads to it
    // (none once another file was renamed over it or it was removed). None
    // for a memory stream, a closed one, or when the system refuses.
    // Asked with `identity`, also which file it is and when it last
    // changed: that costs nothing more in the call, but a file whose change
    // time was asked for has its next write stamp the time afresh, so the
    // look an append makes at every value does not ask.
    struct FileStatus {
        qint64 length = 0;
        bool linked = true;
        quint64 device = 0;  // 0 unless asked with identity
        quint64 inode = 0;
        qint64 changeNs = 0;  // change time, in nanoseconds since the Unix epoch
    };
    std::optional<FileStatus> Status(bool identity = false) const;
    // Cuts or extends (with zero bytes) the data; needs a writable stream.
    void SetLength(qint64 length);
    bool Eof() const;
    bool IsWritable() const { return m_writable; }
    bool IsOpen() const;

    quint8 ReadUInt8();
    qint8 ReadInt8();
    quint16 ReadUInt16();
    qint16 ReadInt16();
    quint32 ReadUInt32();
    qint32 ReadInt32();
    quint64 ReadUInt64();
    qint64 ReadInt64();
    double ReadDouble();
    QByteArray ReadBytes(qint64 count);  // count <= 0 reads nothing
    QByteArray ReadPString();
    // ReadBytes(count) as UTF-8 text; a memory stream decodes straight from
    // its block, so a long text is not copied once more on its way.
    QString ReadUTF8(qint64 count);

    void WriteUInt8(quint8 v);
    void WriteInt8(qint8 v);
    void WriteUInt16(quint16 v);
    void WriteInt16(qint16 v);
    void WriteUInt32(quint32 v);
    void WriteInt32(qint32 v);
    void WriteUInt64(quint64 v);
    void WriteInt64(qint64 v);
    void WriteDouble(double v);
    void WriteBytes(const QByteArray& bytes);
    void WritePString(const QByteArray& bytes);
    // WriteBytes then Flush in one step: the bytes (after any pending ones)
    // are with the OS when this returns, written straight from `data` with
    // one system call. For a caller that must not return before its bytes
    // are handed over (a unit's append).
    void WriteBytesNow(const char* data, qint64 count);

    // Hands buffered bytes to the OS.
    void Flush();
    // Flush, then fsync: the bytes are on disk when this returns true; on
    // false errno gives the reason. A memory stream answers true.
    bool SyncToDisk();
    // Flushes and closes; later reads give nothing and writes raise.
    void Close();

private:
    BinaryStream() = default;
    // A file stream on `file` opened with these open(2) flags; null when
    // refused.
    static std::unique_ptr<BinaryStream> openWith(const FolderItem& file, int flags);
    qint64 readRaw(char* out, qint64 count);  // returns the bytes read
    void writeRaw(const char* data, qint64 count);
    quint64 readUnsigned(int size);
    void writeUnsigned(quint64 v, int size);

    // Files are read and written at explicit offsets (pread/pwrite), so
    // moving the position costs no system call: an append to an open file
    // is one write. Reads go through a small read-ahead buffer and writes
    // gather in a pending run that Flush hands to the OS.
    bool isFile() const { return m_fd >= 0; }
    void dropReadAhead() { m_readLength = 0; }
    void flushPending();  // raises IOException when the OS refuses
    // Writes all `count` bytes at `offset`; raises IOException when the OS
    // refuses (what was written until then stays written).
    void writeAllAt(const char* data, size_t count, qint64 offset);
    int m_fd = -1;
    FileLayer* m_files = nullptr;  // null: the system calls themselves
    qint64 m_filePos = 0;
    std::vector<char> m_readAhead;
    qint64 m_readStart = 0;
    qint64 m_readLength = 0;
    std::vector<char> m_pending;
    qint64 m_pendingStart = 0;
    std::string m_path;                         // the file's path, for messages
    MemoryBlock* m_block = nullptr;             // memory stream over a caller's block
    std::unique_ptr<MemoryBlock> m_ownedBlock;  // read-only copy stream
    qint64 m_memPos = 0;
    bool m_littleEndian = false;
    bool m_writable = false;
    bool m_closed = false;
};
