#pragma once
// Small helpers shared by the keyed document tests for building documents
// and bytes; the log capture is the one of every test.

#include "core/CXML.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

using testsupport::LogCapture;

inline CXMLRef MakeDoc(const QString& name, std::initializer_list<std::pair<const char*, const char*>> values = {})
{
    auto doc = std::make_shared<CXML>();
    doc->Name = name;
    for (const auto& [key, value] : values)
        doc->SetStringValue(QString::fromUtf8(key), QString::fromUtf8(value));
    return doc;
}

// Bytes from a list of pieces: text pieces are taken as raw bytes.
inline QByteArray Bytes(std::initializer_list<QByteArray> pieces)
{
    QByteArray out;
    for (const QByteArray& piece : pieces)
        out += piece;
    return out;
}

inline QByteArray LE32(qint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray BE32(qint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[3 - i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray Byte(int b)
{
    return QByteArray(1, char(b));
}

// A little-endian header as the writer makes it.
inline QByteArray Header(int version = 0x41, int order = 'L')
{
    return Bytes({"Vemb", Byte(version), Byte(order), "  "});
}

inline QByteArray ValueItemLE(const QByteArray& key, const QByteArray& value)
{
    return Bytes({"V", LE32(qint32(key.size())), key, LE32(qint32(value.size())), value});
}

// The 47-byte document: "Enabled" = "True" and an empty child "zone".
inline QByteArray GoldenExample()
{
    return QByteArray::fromHex("56656d62414c2020"          // header
                               "5607000000456e61626c6564"  // V, 7, "Enabled"
                               "0400000054727565"          // 4, "True"
                               "4f040000007a6f6e65"        // O, 4, "zone"
                               "56656d62414c202045"        // child header, E
                               "45");                      // E
}
