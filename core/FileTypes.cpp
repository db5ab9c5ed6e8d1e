/*
 * Builds the descriptions of the program's own data and index files and of two outside formats,
 * PNG and plain text. One helper leaves the creator code and the Imported mark at their defaults,
 * the other sets both. The program's own types are returned as new values, the outside ones as
 * references to shared constants.
 */
#include "core/FileTypes.h"

namespace {
FileType storeType(const QString& suffix, const QString& name, const QString& code)
{
    FileType t;
    t.Extensions = suffix;
    t.Name = name;
    t.MacType = code;
    return t;
}

FileType importedType(const QString& name, const QString& suffixes, const QString& type, const QString& creator)
{
    FileType t;
    t.Name = name;
    t.Extensions = suffixes;
    t.MacType = type;
    t.MacCreator = creator;
    t.Imported = true;
    return t;
}
}  // namespace

FileType MakeDataFileType()
{
    return storeType(QStringLiteral(".Vemod"), QStringLiteral("Vemo Data"), QStringLiteral("Vemo"));
}

FileType MakeIndexFileType()
{
    return storeType(QStringLiteral(".Vemoi"), QStringLiteral("Vemo Index"), QStringLiteral("Vemi"));
}

namespace FileTypes1 {
const FileType& Png()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const FileType png = importedType(QStringLiteral("image/png"), QStringLiteral(".png"),
                                             QStringLiteral("PNGf"), QStringLiteral("ogle"));
    return png;
}
}  // namespace FileTypes1

namespace FileTypes2 {
const FileType& TextPlain()
{
    static const FileType text = importedType(
        QStringLiteral("text/plain"),
        QStringLiteral(".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt"),
        QStringLiteral("TEXT"), QStringLiteral("????"));
    return text;
}
}  // namespace FileTypes2
