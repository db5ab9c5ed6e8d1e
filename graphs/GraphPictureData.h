#pragma once
// The graph picture packet ("Grph"/"SGph") and its payload, in one place for
// the main thread's delivery to subscribers and the redraw threads'
// long-term replies.
//
// GraphPictureData, big-endian, nothing between the fields:
//   int32   PNG length N
//   N bytes the picture as PNG
//   uint8   point-data flag: 1 = the point-data section follows (it ends the
//           payload, layout in series/PointDataFormat.h), 0 = nothing follows
//
// The packet: class "Grph", command "SGph", target and sender id both the
// graph's id, the payload as binary data ("bnry", compressed past 8,000
// bytes by the packet), and a keyed document with "scaleFactor" (2 when the
// preference "retina" is on or absent, else 1); a long-term reply adds
// "UniqueID", the request's own.

#include <QByteArray>
#include <QImage>
#include <memory>
#include <optional>

class cLayerPointData;
class cTargetCommand;
class MemoryBlock;
class ProgramState;

namespace GraphPictureData {

inline constexpr quint8 kNoPointData = 0;
inline constexpr quint8 kPointDataFollows = 1;

// The payload for an already encoded PNG and the point data (or none).
std::shared_ptr<MemoryBlock> Build(const QByteArray& png, const cLayerPointData* pointData);

// The scale the renderers draw at, from the preferences of `state`.
double ScaleFactor(const ProgramState& state);

// The picture packet of a graph, its "scaleFactor" `scaleFactor`;
// `requestID` adds the long-term reply's "UniqueID".
std::unique_ptr<cTargetCommand> MakePacket(double graphID, const std::shared_ptr<MemoryBlock>& payload,
                                           double scaleFactor, std::optional<double> requestID = std::nullopt);

}  // namespace GraphPictureData
