// libFuzzer target for the point-data section reader: any bytes must either
// load or raise PointDataFormatError, never reading past the data; and
// whatever loads must write back to a section that loads to the same bytes
// again.

#include "core/Log.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray sectionOf(const cLayerPointData& data)
{
    MemoryBlock block(0);
    BinaryStream stream(block);
    data.saveToBinaryStream(stream);
    return block.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Globals::setRemoteLogHandler([](const QString&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    BinaryStream stream(bytes);
    cLayerPointData pointData;
    try {
        pointData.loadFromBinaryStream(stream);
    } catch (const PointDataFormatError&) {
        return 0;
    }
    if (stream.Position() > bytes.size())
        std::abort();
    const QByteArray written = sectionOf(pointData);
    BinaryStream again(written);
    cLayerPointData reread;
    reread.loadFromBinaryStream(again);
    if (sectionOf(reread) != written || again.Position() != written.size())
        std::abort();
    (void)pointData.jsonText();
    return 0;
}
