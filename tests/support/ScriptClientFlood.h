#pragma once
// Script clients that misbehave, for the event socket's tests and bench:
// each connects as a separate program would (a plain socket on a thread of
// its own) and either sends a request and never reads the answer, or sends
// nothing at all. They come and go: no more than `openAtOnce` are held,
// the oldest closed first.

#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventServer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstring>
#include <deque>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ScriptClientFlood {

// The server's side for these clients: "Big " is answered with a text of
// 1 MB (more than a socket holds unread), any other event with a number.
inline AppleEventServer::Handler Handler()
{
    return [big = QString(1 << 20, QLatin1Char('x'))](AppleEvent& event) {
        if (event.EventID() == QLatin1String("Big "))
            event.ReplyString(big);
        else
            event.ReplyInteger(7);
        return true;
    };
}

// The whole frame a stalled client sends.
inline QByteArray StalledRequest()
{
    return AEWireFormat::Frame(AEWireFormat::EncodeRequest(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Big "))));
}

// A blocking connection to the socket at `path`; -1 when none can be had.
inline int Connect(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    if (native.size() >= qsizetype(sizeof(addr.sun_path)))
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A full backlog would hold the flood forever once the server is gone.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Counts {
    std::atomic<int> stalled{0};
    std::atomic<int> idle{0};
    std::atomic<int> refused{0};
};

// Makes `clients` clients, every other one stalled (sends `stalledRequest`,
// a whole frame, and never reads) and the rest idle, until done or `stop`.
inline void Run(const QString& path, int clients, int openAtOnce, const QByteArray& stalledRequest,
                std::atomic<bool>& stop, Counts& counts)
{
    std::deque<int> open;
    for (int i = 0; i < clients && !stop.load(); ++i) {
        const int fd = Connect(path);
        if (fd < 0) {
            ++counts.refused;
            continue;
        }
        if (i % 2 == 0) {
            if (::send(fd, stalledRequest.constData(), size_t(stalledRequest.size()), MSG_NOSIGNAL) ==
                ssize_t(stalledRequest.size()))
                ++counts.stalled;
        } else {
            ++counts.idle;
        }
        open.push_back(fd);
        while (int(open.size()) > openAtOnce) {
            ::close(open.front());
            open.pop_front();
        }
    }
    for (int fd : open)
        ::close(fd);
}

}  // namespace ScriptClientFlood
