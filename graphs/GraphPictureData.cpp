/*
 * Turns a finished drawing into what the host receives: Build lays the PNG and any point data into
 * one shared block, and MakePacket wraps that block with the graph's id and the scale. Build
 * writes neither id nor scale, so one block can serve several packets.
 */
#include "graphs/GraphPictureData.h"

#include "core/ProgramState.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/series/cLayerPointData.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/cTargetCommand.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"

namespace GraphPictureData {

std::shared_ptr<MemoryBlock> Build(const QByteArray& png, const cLayerPointData* pointData)
{
    auto block = std::make_shared<MemoryBlock>();
    {
        BinaryStream stream(*block);
        // Must precede the first integer, or the length's bytes would not be big-endian: 300 goes
        // out as 00 00 01 2C.
        stream.SetLittleEndian(false);
        stream.WriteInt32(qint32(png.size()));
        stream.WriteBytes(png);
        if (pointData) {
            stream.WriteUInt8(kPointDataFollows);
            pointData->saveToBinaryStream(stream);
        } else {
            // The flag is written even without point data, so a 300-byte PNG gives 4 + 300 + 1 =
            // 305 bytes.
            stream.WriteUInt8(kNoPointData);
        }
    }
    return block;
}

double ScaleFactor(const ProgramState& state)
{
    const bool retina = state.PrefRoot ? state.PrefRoot->getBooleanValue(GraphSettingsKeys::kPrefRetina, true) : true;
    return retina ? 2 : 1;
}

std::unique_ptr<cTargetCommand> MakePacket(double graphID, const std::shared_ptr<MemoryBlock>& payload,
                                           double scaleFactor, std::optional<double> requestID)
{
    auto packet = std::make_unique<cTargetCommand>();
    packet->TargetClassType = HostCommandCodes::kClassGraph;
    packet->TargetClassID = graphID;
    packet->Command = HostCommandCodes::kGraphPicture;
    packet->SetDataFromMemoryBlock(payload);
    packet->SenderClassID = graphID;
    packet->keyedData = std::make_shared<CXML>();
    packet->keyedData->SetDoubleValue(QStringLiteral("scaleFactor"), scaleFactor);
    // Tests for presence, not value, so a request id of 0 is still sent.
    if (requestID)
        packet->keyedData->SetDoubleValue(QStringLiteral("UniqueID"), *requestID);
    return packet;
}

}  // namespace GraphPictureData
