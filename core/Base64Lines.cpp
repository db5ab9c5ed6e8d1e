#include "core/Base64Lines.h"

namespace Base64Lines {

QByteArray Encode(const QByteArray& bytes)
{
    QByteArray flat = bytes.toBase64();
    if (flat.size() <= kLineLength)
        return flat;
    QByteArray out;
    out.reserve(flat.size() + flat.size() / kLineLength);
    for (qsizetype at = 0; at < flat.size(); at += kLineLength) {
        if (at > 0)
            out.append('\n');
        out.append(flat.constData() + at, qMin<qsizetype>(kLineLength, flat.size() - at));
    }
    return out;
}

QByteArray Decode(const QByteArray& text)
{
    // The lenient mode skips line breaks and any other stray character.
    return QByteArray::fromBase64(text);
}

}  // namespace Base64Lines
