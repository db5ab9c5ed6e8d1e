#pragma once
// The root of the program's own exceptions.
//
// C++ keeps no stack in an exception, yet every caught or trapped error is
// logged with the stack of the place that raised it. So the stack is taken
// when the exception is made: the constructor records the return addresses
// (cheap), and Stack() turns them into text only when somebody logs them.
//
// Function names appear when the executable exports its symbols (linked
// with -rdynamic); otherwise a frame reads "binary(+offset) [address]",
// which addr2line resolves.

#include <QString>
#include <QStringList>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& message = std::string());

    // One text per stack entry, innermost first, as recorded when the
    // exception was made; the frames of the exception's own construction
    // are left out.
    QStringList Stack() const;

private:
    std::vector<void*> m_frames;
};

namespace ExceptionInfo {

// The full (demangled, qualified) name of a type, e.g. "NilObjectException"
// or "std::out_of_range".
QString TypeName(const std::type_info& type);

// What a caught exception tells about itself: its dynamic type's full name
// and, for the program's own exceptions, its stack.
struct Description {
    QString typeName;
    QStringList stack;
};

// Describes any exception; a foreign exception (not derived from
// std::exception) is named by the run-time's record of its type.
Description Describe(const std::exception_ptr& error);
Description Describe(const std::exception& error);

// An error's text for the person: without the name of the function that
// raised it ("CXML::SaveToFile: "), which says nothing to a reader; "an
// error of an unknown kind" for a foreign exception.
QString CauseText(const char* what);
QString CauseText(const std::exception_ptr& error);

}  // namespace ExceptionInfo
