// libFuzzer target for cutting a byte stream into packets: the input is fed
// to the framer in pieces whose sizes the input's first byte chooses. Every
// packet handed out must be exactly as long as its length field says and
// within the sane range; after a bad length the buffer must be empty; the
// bytes held must never exceed the bytes fed; and every packet handed out
// must decode or raise, never crash.

#include "core/Log.h"
#include "hostlink/PacketFramer.h"
#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Globals::setRemoteLogHandler([](const QString&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    PacketFramer framer;
    qint64 fed = 0, handedOut = 0;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(piece)) {
        const QByteArray chunk = stream.mid(at, qsizetype(piece));
        framer.Append(chunk);
        fed += chunk.size();
        for (;;) {
            QByteArray raw;
            quint32 bad = 0;
            const PacketFramer::Step step = framer.Next(raw, bad);
            if (step == PacketFramer::Step::NeedMore)
                break;
            if (step == PacketFramer::Step::BadLength) {
                if (PacketFramer::IsSaneLength(bad) || framer.BufferedBytes() != 0)
                    std::abort();
                fed = handedOut = 0;
                break;
            }
            if (raw.size() < RawTargetCommand::kFramingPrefixLength ||
                quint32(raw.size()) != PacketFramer::LengthField(raw.constData()) ||
                !PacketFramer::IsSaneLength(quint32(raw.size())))
                std::abort();
            handedOut += raw.size();
            cTargetCommand packet;
            try {
                packet.ParseFromRawCommand(raw);
            } catch (const std::exception&) {}
        }
        if (framer.BufferedBytes() > fed - handedOut)
            std::abort();
    }
    return 0;
}
