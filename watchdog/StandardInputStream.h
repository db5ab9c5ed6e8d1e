#pragma once
// The watchdog's standard input as the console framework offered it: a read
// that hands back, at once, every byte that has arrived since the previous
// read, and an empty text when none has. It never waits, so the watchdog's
// loop keeps its own rhythm however silent the other end is.

#include <QByteArray>

class StandardInputStream {
public:
    // Reads from `descriptor`, which stays the caller's.
    explicit StandardInputStream(int descriptor);

    // Every byte that has arrived since the previous read, raw and in arrival
    // order; empty when none has. Throws std::system_error when the
    // descriptor cannot be read.
    QByteArray ReadAll();

    // Whether the writer has closed its end and every byte before that has
    // been handed out.
    bool EndOfFile() const { return m_endOfFile; }

    // Whether `descriptor` is open. When it is not, it is taken by /dev/null,
    // so that no file or socket opened later lands on it and is read as input.
    // Call it before anything else opens a file.
    static bool ClaimDescriptor(int descriptor);

private:
    int m_descriptor;
    bool m_endOfFile = false;
};
