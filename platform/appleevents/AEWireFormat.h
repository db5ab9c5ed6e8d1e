#pragma once
// The byte form of one script request and its answer on the local event
// socket. All integers are big-endian.
//
//   frame    := length u32 (bytes of body) | body
//   request  := "VAEq" | event class (4) | event id (4) | record
//   answer   := "VAEr" | status u8 | (status 0: reply record)
//                                   (status 1: nothing, or the reason:
//                                              message length u32 | UTF-8)
//                                   (status 2: message length u32 | UTF-8)
//   record   := count u32 | count x (keyword (4) | desc)
//   desc     := type (4) | kind u8 | kind 0: nothing (no data handle)
//                                    kind 1: length u32 | data bytes
//                                    kind 2: count u32 | count x desc  (type "list")
//
// One connection carries one request and its answer; the server closes it
// after answering. Limits keep a hostile or broken peer from making either
// side allocate what was never sent.

#include "platform/appleevents/AppleEventManager.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

class AppleEvent;

namespace AEWireFormat {

constexpr char kRequestMagic[5] = "VAEq";
constexpr char kAnswerMagic[5] = "VAEr";
constexpr int kFrameHeaderSize = 4;

// A request is a handful of parameters; 16 MB leaves room for a long
// "AdDt" list of names and values.
constexpr quint32 kMaxRequestBytes = 16u << 20;
// Answers are bounded by the suite (records per reply, picture size);
// this only guards the client against a peer that is not the program.
constexpr quint32 kMaxAnswerBytes = 512u << 20;
// Lists inside lists: a reply of records is two deep.
constexpr int kMaxNesting = 32;

enum Kind : quint8 { kNoData = 0, kData = 1, kItems = 2 };

enum class Status : quint8 {
    Handled = 0,     // the handler answered true; the reply record follows
    NotHandled = 1,  // the handler answered false; the message, when any, says why
    Failed = 2,      // an error ended the handling, or the request was refused
};

// Raised by the decoders for bytes that are not a well-formed body.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& what) : std::runtime_error(what) {}
};

struct Answer {
    Status status = Status::Failed;
    AERecord reply;
    QString message;
};

// Bodies, without the frame header.
QByteArray EncodeRequest(const AppleEvent& event);
AppleEvent DecodeRequest(const QByteArray& body);
QByteArray EncodeAnswer(const Answer& answer);
Answer DecodeAnswer(const QByteArray& body);

// The frame around a body.
QByteArray Frame(const QByteArray& body);
// The body length a buffer's frame header announces, once the header is in.
std::optional<quint32> FrameLength(const QByteArray& buffer);

}  // namespace AEWireFormat
