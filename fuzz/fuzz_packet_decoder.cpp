// libFuzzer target for the packet decoder: any bytes handed over as one
// framed packet must decode or raise, never read outside them, never
// allocate beyond the inflate limit, and never hand on a payload larger than
// what the limit allows; whatever decodes must decode its payload by type
// (or raise) and serialise back to a packet that decodes to the same fields.

#include "core/Log.h"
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
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    cTargetCommand packet;
    try {
        packet.ParseFromRawCommand(raw);
    } catch (const std::exception&) {
        return 0;
    }
    if (packet.TheData && !(packet.RawPacketFlags & RawTargetCommand::kCompressedFlag) &&
        packet.TheData->Size() > qint64(size))
        std::abort();
    if (packet.TheData && packet.TheData->Size() > qint64(RawTargetCommand::kMaxInflatedLength))
        std::abort();
    try {
        (void)packet.GetData();
    } catch (const std::exception&) {}

    // Sent plain, the decoded packet comes back with the same fields.
    packet.RawPacketFlags &= ~qint64(RawTargetCommand::kCompressedFlag);
    const QByteArray again = packet.MakeRawCommandString();
    cTargetCommand back;
    try {
        back.ParseFromRawCommand(again);
    } catch (const std::exception&) {
        std::abort();
    }
    // Codes travel as four ASCII bytes: a short or non-ASCII code comes back
    // in that form.
    const auto code = [](const QString& c) { return cTargetCommand::makeOSType(c); };
    if (code(back.Command) != code(packet.Command) || code(back.DataType) != code(packet.DataType) ||
        back.PacketID != (packet.PacketID & 0xFFFFFFFF) || qint64(again.size()) != back.PacketSize)
        std::abort();
    if ((back.TheData ? back.TheData->Bytes() : QByteArray()) !=
        (packet.TheData ? packet.TheData->Bytes() : QByteArray()))
        std::abort();
    return 0;
}
