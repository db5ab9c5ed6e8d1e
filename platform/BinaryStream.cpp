#include "platform/BinaryStream.h"

#include "platform/FileLayer.h"
#include "platform/FileOps.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

thread_local int t_lastOpenError = 0;

// Opens `path` with POSIX open() so that a refusal carries its errno.
// Returns the descriptor, or -1 with t_lastOpenError set.
int openFile(const QString& path, int flags)
{
    if (path.isEmpty()) {
        t_lastOpenError = ENOENT;
        return -1;
    }
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        t_lastOpenError = errno;
        return -1;
    }
    // Only a read-only open succeeds on a folder: one for writing (or a
    // creation) is refused with EISDIR, so it needs no look at what it got.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        struct stat st;
        const int refusal = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
        if (refusal != 0) {
            t_lastOpenError = refusal;
            ::close(fd);
            return -1;
        }
    }
    t_lastOpenError = 0;
    return fd;
}

// Bytes read ahead of a small read; larger reads go straight to the caller.
constexpr qint64 kReadAhead = 16384;
// A pending run of writes is handed to the OS once it grows this large.
constexpr size_t kPendingLimit = 65536;

// Reads up to `count` bytes at `offset`; fewer only at the end of the file
// or on an error (which reads as the end, as a short read always has).
qint64 preadAll(int fd, char* out, qint64 count, qint64 offset)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, size_t(count - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace

std::unique_ptr<BinaryStream> BinaryStream::openWith(const FolderItem& file, int flags)
{
    const int fd = openFile(file.NativePath(), flags);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<BinaryStream> s(new BinaryStream());
    s->m_fd = fd;
    s->m_path = file.NativePath().toStdString();
    s->m_writable = (flags & O_ACCMODE) != O_RDONLY;
    return s;
}

std::unique_ptr<BinaryStream> BinaryStream::Open(const FolderItem& file, bool write)
{
    return openWith(file, write ? O_RDWR : O_RDONLY);
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file)
{
    return openWith(file, O_RDWR | O_CREAT | O_TRUNC);
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const FolderItem& file, FileLayer& files)
{
    std::unique_ptr<BinaryStream> s = Create(file);
    if (s)
        s->m_files = &files;
    return s;
}

std::unique_ptr<BinaryStream> BinaryStream::CreateNew(const FolderItem& file)
{
    return openWith(file, O_RDWR | O_CREAT | O_EXCL);
}

int BinaryStream::LastOpenError()
{
    return t_lastOpenError;
}

BinaryStream::BinaryStream(MemoryBlock& block) : m_block(&block), m_writable(true) {}

BinaryStream::BinaryStream(const QByteArray& bytes)
    : m_ownedBlock(std::make_unique<MemoryBlock>(bytes)), m_writable(false)
{
    m_block = m_ownedBlock.get();
}

BinaryStream::~BinaryStream()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot report a failed flush; callers that care
        // call Flush or Close themselves and see the exception there.
    }
}

bool BinaryStream::IsOpen() const
{
    return !m_closed;
}

qint64 BinaryStream::Position() const
{
    if (isFile())
        return m_filePos;
    return m_memPos;
}

void BinaryStream::SetPosition(qint64 position)
{
    if (position < 0)
        position = 0;
    if (m_closed)
        return;
    if (isFile())
        m_filePos = position;
    else
        m_memPos = position;
}

qint64 BinaryStream::Length() const
{
    if (m_closed)
        return 0;
    if (isFile()) {
        // What is pending counts: it is the stream's data, not yet the OS's.
        const qint64 pendingEnd = m_pending.empty() ? 0 : m_pendingStart + qint64(m_pending.size());
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return pendingEnd;
        return std::max<qint64>(st.st_size, pendingEnd);
    }
    return m_block->Size();
}

std::optional<BinaryStream::FileStatus> BinaryStream::Status(bool identity) const
{
    if (m_closed || !isFile())
        return std::nullopt;
    // statx asked for these two only: after a write to the file it costs a
    // fraction of fstat, which fills in every field and has the next write
    // stamp the file's times afresh (an append asks at every value).
    // No name at all spares the kernel reading "" from here (Linux 6.11
    // on); an older kernel refuses it once, and from then on every stream
    // gives the empty name straight away instead of paying two calls.
    static std::atomic<bool> nullNameRefused{false};
    struct statx st;
    const unsigned mask = STATX_SIZE | STATX_NLINK | (identity ? STATX_INO | STATX_CTIME : 0u);
    bool asked = false;
    if (!nullNameRefused.load(std::memory_order_relaxed)) {
        asked = ::syscall(SYS_statx, m_fd, nullptr, AT_EMPTY_PATH, mask, &st) == 0;
        if (!asked && (errno == EFAULT || errno == EINVAL || errno == ENOENT || errno == ENOSYS))
            nullNameRefused.store(true, std::memory_order_relaxed);
    }
    if (!asked && ::statx(m_fd, "", AT_EMPTY_PATH, mask, &st) != 0)
        return std::nullopt;
    FileStatus status{qint64(st.stx_size), st.stx_nlink > 0};
    if (identity) {
        status.device = quint64(makedev(st.stx_dev_major, st.stx_dev_minor));
        status.inode = st.stx_ino;
        status.changeNs = qint64(st.stx_ctime.tv_sec) * 1'000'000'000 + st.stx_ctime.tv_nsec;
    }
    return status;
}

void BinaryStream::SetLength(qint64 length)
{
    if (m_closed || !m_writable)
        throw IOException("BinaryStream::SetLength: stream is not open for writing", EBADF);
    if (length < 0)
        throw IOException("BinaryStream::SetLength: negative length", EINVAL);
    if (isFile()) {
        flushPending();
        dropReadAhead();
        int rc;
        do {
            rc = ::ftruncate(m_fd, off_t(length));
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            throw IOException("BinaryStream::SetLength: cannot resize " + m_path + ": " + std::strerror(errno), errno);
    } else {
        m_block->SetSize(length);
    }
}

bool BinaryStream::Eof() const
{
    if (m_closed)
        return true;
    return Position() >= Length();
}

qint64 BinaryStream::readRaw(char* out, qint64 count)
{
    if (m_closed || count <= 0)
        return 0;
    if (isFile()) {
        // A read sees what this stream wrote before it.
        if (!m_pending.empty())
            flushPending();
        qint64 got;
        if (m_readLength > 0 && m_filePos >= m_readStart && m_filePos + count <= m_readStart + m_readLength) {
            std::memcpy(out, m_readAhead.data() + (m_filePos - m_readStart), size_t(count));
            got = count;
        } else if (count >= kReadAhead) {
            got = preadAll(m_fd, out, count, m_filePos);
        } else {
            m_readAhead.resize(size_t(kReadAhead));
            m_readStart = m_filePos;
            m_readLength = preadAll(m_fd, m_readAhead.data(), kReadAhead, m_filePos);
            got = std::min(count, m_readLength);
            std::memcpy(out, m_readAhead.data(), size_t(got));
        }
        m_filePos += got;
        return got;
    }
    const qint64 size = m_block->Size();
    if (m_memPos >= size)
        return 0;
    const qint64 got = std::min(count, size - m_memPos);
    std::memcpy(out, m_block->Bytes().constData() + m_memPos, got);
    m_memPos += got;
    return got;
}

void BinaryStream::writeRaw(const char* data, qint64 count)
{
    if (m_closed || !m_writable)
        throw IOException("BinaryStream: write to a stream that is not open for writing", EBADF);
    if (count <= 0)
        return;
    if (isFile()) {
        dropReadAhead();
        const bool continues = !m_pending.empty() && m_pendingStart + qint64(m_pending.size()) == m_filePos;
        if (!m_pending.empty() && !continues)
            flushPending();
        if (m_pending.empty())
            m_pendingStart = m_filePos;
        m_pending.insert(m_pending.end(), data, data + count);
        m_filePos += count;
        if (m_pending.size() >= kPendingLimit)
            flushPending();
        return;
    }
    const qint64 end = m_memPos + count;
    if (end > m_block->Size())
        m_block->SetSize(end);  // also zero-fills a gap left by a position past the end
    std::memcpy(m_block->Bytes().data() + m_memPos, data, count);
    m_memPos = end;
}

quint64 BinaryStream::readUnsigned(int size)
{
    // Missing bytes at the end of the data count as zero bytes, in the
    // position they would have had: the value is decoded from the padded
    // buffer in the stream's order.
    uchar buf[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    readRaw(reinterpret_cast<char*>(buf), size);
    quint64 v = 0;
    if (m_littleEndian) {
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | buf[i];
    } else {
        for (int i = 0; i < size; ++i)
            v = (v << 8) | buf[i];
    }
    return v;
}

void BinaryStream::writeUnsigned(quint64 v, int size)
{
    char buf[8];
    for (int i = 0; i < size; ++i) {
        const int shift = m_littleEndian ? 8 * i : 8 * (size - 1 - i);
        buf[i] = char((v >> shift) & 0xFF);
    }
    writeRaw(buf, size);
}

quint8 BinaryStream::ReadUInt8()
{
    return quint8(readUnsigned(1));
}
qint8 BinaryStream::ReadInt8()
{
    return qint8(readUnsigned(1));
}
quint16 BinaryStream::ReadUInt16()
{
    return quint16(readUnsigned(2));
}
qint16 BinaryStream::ReadInt16()
{
    return qint16(readUnsigned(2));
}
quint32 BinaryStream::ReadUInt32()
{
    return quint32(readUnsigned(4));
}
qint32 BinaryStream::ReadInt32()
{
    return qint32(readUnsigned(4));
}
quint64 BinaryStream::ReadUInt64()
{
    return readUnsigned(8);
}
qint64 BinaryStream::ReadInt64()
{
    return qint64(readUnsigned(8));
}

double BinaryStream::ReadDouble()
{
    const quint64 bits = readUnsigned(8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray BinaryStream::ReadBytes(qint64 count)
{
    if (count <= 0 || m_closed)
        return {};
    // Never allocate more than is left: a corrupt length must not ask for
    // gigabytes when a few bytes remain.
    // (A small read needs no length check: its buffer costs nothing.)
    const qint64 want = count <= kReadAhead ? count : std::min(count, std::max<qint64>(0, Length() - Position()));
    QByteArray out(want, Qt::Uninitialized);
    const qint64 got = readRaw(out.data(), out.size());
    out.truncate(got);
    return out;
}

QString BinaryStream::ReadUTF8(qint64 count)
{
    if (count <= 0 || m_closed)
        return {};
    if (isFile())
        return QString::fromUtf8(ReadBytes(count));
    const qint64 size = m_block->Size();
    const qint64 from = std::min(m_memPos, size);
    const qint64 got = std::min(count, size - from);
    m_memPos = from + got;
    return QString::fromUtf8(m_block->Bytes().constData() + from, qsizetype(got));
}

QByteArray BinaryStream::ReadPString()
{
    if (Eof())
        return {};
    const int len = ReadUInt8();
    return ReadBytes(len);
}

void BinaryStream::WriteUInt8(quint8 v)
{
    writeUnsigned(v, 1);
}
void BinaryStream::WriteInt8(qint8 v)
{
    writeUnsigned(quint8(v), 1);
}
void BinaryStream::WriteUInt16(quint16 v)
{
    writeUnsigned(v, 2);
}
void BinaryStream::WriteInt16(qint16 v)
{
    writeUnsigned(quint16(v), 2);
}
void BinaryStream::WriteUInt32(quint32 v)
{
    writeUnsigned(v, 4);
}
void BinaryStream::WriteInt32(qint32 v)
{
    writeUnsigned(quint32(v), 4);
}
void BinaryStream::WriteUInt64(quint64 v)
{
    writeUnsigned(v, 8);
}
void BinaryStream::WriteInt64(qint64 v)
{
    writeUnsigned(quint64(v), 8);
}

void BinaryStream::WriteDouble(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeUnsigned(bits, 8);
}

void BinaryStream::WriteBytes(const QByteArray& bytes)
{
    writeRaw(bytes.constData(), bytes.size());
}

void BinaryStream::WritePString(const QByteArray& bytes)
{
    // One length byte cannot count more than 255 bytes; cutting the text
    // would store something other than what was asked, so refuse instead.
    if (bytes.size() > 255)
        throw IOException("BinaryStream::WritePString: " + std::to_string(bytes.size()) +
                              " bytes do not fit a one-byte length",
                          EINVAL);
    QByteArray out;
    out.reserve(bytes.size() + 1);
    out.append(char(quint8(bytes.size())));
    out.append(bytes);
    writeRaw(out.constData(), out.size());
}

void BinaryStream::writeAllAt(const char* data, size_t count, qint64 offset)
{
    // Made before the loop: nothing between a failed write and the look at
    // errno may touch errno.
    const QString path = m_files ? QString::fromStdString(m_path) : QString();
    size_t done = 0;
    while (done < count) {
        const qint64 put = m_files
                               ? m_files->WriteAt(m_fd, data + done, qint64(count - done), offset + qint64(done), path)
                               : qint64(::pwrite(m_fd, data + done, count - done, off_t(offset + qint64(done))));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int err = put < 0 ? errno : EIO;
            throw IOException("BinaryStream: write to " + m_path + " failed: " + std::strerror(err), err);
        }
        done += size_t(put);
    }
}

void BinaryStream::flushPending()
{
    if (m_pending.empty())
        return;
    try {
        writeAllAt(m_pending.data(), m_pending.size(), m_pendingStart);
    } catch (const IOException&) {
        // What was handed over stays written; the rest is dropped so a
        // later flush or close does not raise the same failure again.
        m_pending.clear();
        throw;
    }
    m_pending.clear();
}

void BinaryStream::WriteBytesNow(const char* data, qint64 count)
{
    if (!isFile() || m_closed || !m_writable) {
        writeRaw(data, count);  // a memory stream, or the refusal writeRaw raises
        return;
    }
    if (count <= 0)
        return;
    flushPending();
    dropReadAhead();
    // The position moves as it does for WriteBytes, also when the OS refuses.
    const qint64 at = m_filePos;
    m_filePos += count;
    writeAllAt(data, size_t(count), at);
}

void BinaryStream::Flush()
{
    if (m_closed || !isFile() || !m_writable)
        return;
    flushPending();
}

bool BinaryStream::SyncToDisk()
{
    if (m_closed) {
        errno = EBADF;
        return false;
    }
    if (!isFile())
        return true;
    try {
        flushPending();
    } catch (const IOException& e) {
        errno = e.ErrorCode();
        return false;
    }
    const QString path = QString::fromStdString(m_path);
    const int err = m_files ? m_files->Sync(m_fd, path) : FileOps::SyncDescriptor(m_fd, path);
    errno = err;  // callers report why the bytes did not reach the disk
    return err == 0;
}

void BinaryStream::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (isFile()) {
        int err = 0;
        try {
            flushPending();
        } catch (const IOException& e) {
            err = e.ErrorCode();
        }
        ::close(m_fd);
        m_fd = -1;
        m_pending.clear();
        dropReadAhead();
        if (err != 0)
            throw IOException("BinaryStream::Close: unwritten bytes lost for " + m_path, err);
    }
}
