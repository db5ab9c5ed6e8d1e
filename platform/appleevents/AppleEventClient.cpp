/*
 * Makes one blocking round trip over a local socket: connect, write the framed request, then
 * gather bytes until a whole answer frame can be decoded. A single deadline spans all three
 * stages, so time spent on one is gone for the next. Each failure returns early with the error
 * text set, and the delivered flag turns true only after the answer has been decoded.
 */
#include "platform/appleevents/AppleEventClient.h"

#include "platform/appleevents/AppleEvent.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace AppleEventClient {

Result Send(const QString& socketPath, const AppleEvent& event, int timeoutMs)
{
    Result result;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // An expired deadline has 0 ms remaining, which is raised to 1 so that the call still gets a
    // brief wait.
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
        result.error = QStringLiteral("cannot reach Vemo at %1: %2").arg(socketPath, socket.errorString());
        return result;
    }
    const QByteArray request = AEWireFormat::Frame(AEWireFormat::EncodeRequest(event));
    // The limit covers the payload alone, so the header is taken off; checking before the write
    // keeps an oversized event from being partly sent.
    if (request.size() - AEWireFormat::kFrameHeaderSize > qsizetype(AEWireFormat::kMaxRequestBytes)) {
        result.error = QStringLiteral("the event is larger than the %1 bytes a request may have")
                           .arg(AEWireFormat::kMaxRequestBytes);
        return result;
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) {
            result.error = QStringLiteral("cannot send the event: %1").arg(socket.errorString());
            return result;
        }
    }

    QByteArray buffer;
    for (;;) {
        buffer += socket.readAll();
        const std::optional<quint32> length = AEWireFormat::FrameLength(buffer);
        // Checked on the announced length, before the body is awaited, so an oversized answer is
        // not gathered in memory.
        if (length && *length > AEWireFormat::kMaxAnswerBytes) {
            result.error = QStringLiteral("the answer announces %1 bytes, more than the %2 allowed")
                               .arg(*length)
                               .arg(AEWireFormat::kMaxAnswerBytes);
            return result;
        }
        if (length && buffer.size() >= AEWireFormat::kFrameHeaderSize + qsizetype(*length)) {
            try {
                result.answer = AEWireFormat::DecodeAnswer(buffer.mid(AEWireFormat::kFrameHeaderSize, *length));
            } catch (const AEWireFormat::FormatError& e) {
                result.error = QStringLiteral("malformed answer: ") + QString::fromUtf8(e.what());
                return result;
            }
            result.delivered = true;
            return result;
        }
        // Tested after the buffer, so an answer completed at the last moment still counts.
        if (deadline.hasExpired()) {
            result.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
            return result;
        }
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A failed wait can leave bytes unread, for example when the peer wrote and then
            // closed; another pass reads them.
            if (socket.bytesAvailable() > 0)
                continue;
            result.error = socket.state() == QLocalSocket::ConnectedState
                               ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                               : QStringLiteral("the program closed the connection without an answer");
            return result;
        }
    }
}

}  // namespace AppleEventClient
