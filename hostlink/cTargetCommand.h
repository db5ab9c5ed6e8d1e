#pragma once
// One host packet in memory. Its byte form and constants are in
// hostlink/RawTargetCommand.h, its codes (classes, commands, payload types)
// in hostlink/HostCommandCodes.h.
//
// Outgoing: create, set the addressing fields (and keyedData), call at most
// one payload setter, hand it to QuenstarLink::QSSendCommand. A reply starts
// from MakeResponseCommand. Incoming: ParseFromRawCommand on the bytes of
// exactly one framed packet, then dispatch.
//
// A packet is used by one thread at a time; the codec keeps no shared state,
// so workers may build and serialise packets too.

#include "core/CXML.h"
#include "core/RuntimeException.h"
#include "platform/MemoryBlock.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <variant>

// A packet that cannot be decoded: its bytes are dropped, never dispatched.
class TargetCommandError : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// A packet refused for what it holds: a keyed document with more elements
// than RawTargetCommand::kMaxDocumentElements. The link logs it in one line.
class TargetCommandLimitError : public TargetCommandError {
public:
    using TargetCommandError::TargetCommandError;
};

// What GetData decodes: nothing, text, keyed document, the payload block
// itself, picture, double, 32-bit integer or boolean.
using TargetCommandData =
    std::variant<std::monostate, QString, CXMLRef, std::shared_ptr<MemoryBlock>, QImage, double, qint32, bool>;

class cTargetCommand {
public:
    QString Command;
    QString DataType;
    qint64 ErrorNum = 0;  // not carried
    QString Header;
    CXMLRef keyedData;
    qint64 PacketID = 0;
    qint64 PacketSize = 0;
    qint64 PacketVersion = 0;
    qint64 RawPacketFlags = 0;
    double SenderClassID = 0;
    QString SenderClassType;
    double TargetClassID = 0;
    QString TargetClassName;  // not carried
    QString TargetClassType;
    QString TargetName;  // not carried
    QString TargetNameForm;
    // The payload exactly as it travels (compressed form after a compressing
    // setter; plain, little-endian, after parsing). Null when absent.
    std::shared_ptr<MemoryBlock> TheData;
    qint64 Timeout = 0;  // not carried

    // Decodes TheData by DataType (letter case ignored). Raises for a
    // number type whose payload is missing or short, for "ImFl" without a
    // payload, and for a "plst" payload the document reader rejects;
    // TargetCommandLimitError for one holding more elements than the bound.
    TargetCommandData GetData() const;

    // The packet's bytes. Sets PacketVersion, and Header to "T" when empty.
    // Raises TargetCommandError when the packet would not fit the 32-bit
    // length field.
    QByteArray MakeRawCommandString();

    // A new packet addressed back to this packet's sender, carrying its
    // header and packet id.
    std::unique_ptr<cTargetCommand> MakeResponseCommand() const;

    // Fills this new packet from the bytes of one framed packet. Nothing
    // outside `raw` is read: missing numbers read as 0 and a cut payload
    // is taken as far as it goes. Raises TargetCommandError for a compressed
    // payload whose plain length exceeds kMaxInflatedLength or that does not
    // inflate to exactly that length, TargetCommandLimitError for a keyed
    // document holding more elements than the bound, and passes on the
    // document reader's error for a damaged one.
    void ParseFromRawCommand(const QByteArray& raw);

    // The picture of an "ImFl" payload (one length byte, a name, the file).
    QImage ProcessRawImageData() const;

    void SetDataFromBoolean(bool value);
    void SetDataFromDouble(double value);
    // Keeps the low 32 bits.
    void SetDataFromInteger(qint64 value);
    // Raises NilObjectException for a null picture (DataType already set).
    void SetDataFromJPEG(const QImage& picture, int quality);
    // Keeps the caller's block itself when it is not compressed. Raises
    // NilObjectException for a null block.
    void SetDataFromMemoryBlock(const std::shared_ptr<MemoryBlock>& block);
    // Logs and returns for a null document or a failure while serialising.
    void SetDataFromPlist(const CXMLRef& document);
    void SetDataFromString(const QString& text);

    // The four bytes of a code: ASCII, padded with spaces, cut to four.
    static QByteArray makeOSType(const QString& text);
    // Codes compare without regard to letter case.
    static bool SameCode(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

private:
    void setCompressible(const QByteArray& bytes, qint64 compressFrom);
};
