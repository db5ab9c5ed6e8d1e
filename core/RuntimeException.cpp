#include "core/RuntimeException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <QRegularExpression>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kMaxFrames = 64;

// Kept out of line so that it is always exactly one frame deep.
__attribute__((noinline)) std::vector<void*> captureFrames()
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Frame 0 is this function.
    if (count <= 1)
        return {};
    return std::vector<void*>(frames + 1, frames + count);
}

QString demangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status == 0 && out)
        return QString::fromUtf8(out.get());
    return QString::fromUtf8(mangled);
}

// backtrace_symbols gives "binary(mangled+0x1f) [0x55d0...]"; show the
// function's readable name in place of the mangled one.
QString readableFrame(const char* symbol)
{
    QString text = QString::fromUtf8(symbol);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
    if (open < 0 || plus <= open + 1)
        return text;
    const QString mangled = text.mid(open + 1, plus - open - 1);
    return text.left(open + 1) + demangle(mangled.toUtf8().constData()) + text.mid(plus);
}

// "Foo::Foo(" or "ns::Foo::Foo(": a constructor, i.e. the making of the
// exception itself rather than the place that raised it.
bool isConstructorFrame(const QString& frame)
{
    static const QRegularExpression ctor(QStringLiteral("\\b(\\w+)::\\1\\("));
    return ctor.match(frame).hasMatch();
}

}  // namespace

RuntimeException::RuntimeException(const std::string& message) : std::runtime_error(message), m_frames(captureFrames())
{
    // The first recorded frame is this constructor.
    if (!m_frames.empty())
        m_frames.erase(m_frames.begin());
}

QStringList RuntimeException::Stack() const
{
    QStringList lines;
    if (m_frames.empty())
        return lines;
    std::unique_ptr<char*, void (*)(void*)> symbols(
        backtrace_symbols(m_frames.data(), static_cast<int>(m_frames.size())), std::free);
    if (!symbols)
        return lines;
    bool leading = true;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const QString frame = readableFrame(symbols.get()[i]);
        // Constructors of derived exception classes sit above the raise.
        if (leading && isConstructorFrame(frame))
            continue;
        leading = false;
        lines.append(frame);
    }
    return lines;
}

namespace ExceptionInfo {

QString TypeName(const std::type_info& type)
{
    return demangle(type.name());
}

Description Describe(const std::exception& error)
{
    Description d;
    d.typeName = TypeName(typeid(error));
    if (const auto* own = dynamic_cast<const RuntimeException*>(&error))
        d.stack = own->Stack();
    return d;
}

Description Describe(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return Describe(e);
    } catch (...) {
        Description d;
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            d.typeName = TypeName(*type);
        return d;
    }
}

QString CauseText(const char* what)
{
    static const QRegularExpression raisedBy(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)+: "));
    return QString::fromUtf8(what).remove(raisedBy);
}

QString CauseText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return CauseText(e.what());
    } catch (...) {
        return QStringLiteral("an error of an unknown kind");
    }
}

}  // namespace ExceptionInfo
