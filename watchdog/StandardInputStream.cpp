#include "watchdog/StandardInputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

StandardInputStream::StandardInputStream(int descriptor) : m_descriptor(descriptor) {}

QByteArray StandardInputStream::ReadAll()
{
    QByteArray bytes;
    while (!m_endOfFile) {
        // A poll with no wait, not a non-blocking descriptor: the descriptor's
        // flags are shared with whoever else holds it (a terminal's shell).
        pollfd ready{m_descriptor, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 0);
        if (polled < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "waiting on standard input");
        }
        if (polled == 0)
            break;
        if (ready.revents & POLLNVAL)
            throw std::system_error(EBADF, std::generic_category(), "reading standard input");

        // Data, an end or an error is pending: the read does not block.
        char buffer[4096];
        const ssize_t got = ::read(m_descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            throw std::system_error(errno, std::generic_category(), "reading standard input");
        }
        if (got == 0) {
            m_endOfFile = true;
        } else {
            bytes.append(buffer, static_cast<qsizetype>(got));
        }
    }
    return bytes;
}

bool StandardInputStream::ClaimDescriptor(int descriptor)
{
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return true;
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (opened >= 0 && opened != descriptor) {
        ::dup2(opened, descriptor);
        ::close(opened);
    }
    return false;
}
