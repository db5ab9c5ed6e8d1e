#pragma once
// File type descriptors: the kinds of files the program makes or offers in
// its file dialogs. Type and creator codes are kept as attributes but the
// file system here has no place for them; files are known by suffix.

#include <QString>

struct FileType {
    QString Name;
    QString MIMEType;
    // One text, suffixes separated by ";" (".png", ".txt;.text").
    QString Extensions;
    QString MacType;     // four characters
    QString MacCreator;  // four characters
    // A type defined by others that the program uses.
    bool Imported = false;
    QString ConformsTo;
};

// The store's own types, made by start-up into the program state's
// cDataFile and cIndexFile.
FileType MakeDataFileType();   // "Vemo Data", ".Vemod", "Vemo"
FileType MakeIndexFileType();  // "Vemo Index", ".Vemoi", "Vemi"

// PNG pictures.
namespace FileTypes1 {
const FileType& Png();
}

// Plain text: the type of the save dialog for query results ("query.csv").
namespace FileTypes2 {
const FileType& TextPlain();
}
