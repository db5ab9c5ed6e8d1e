// The XML form of a keyed document and its readable dump.

#include "core/CXML.h"
#include "core/CXMLBinaryData.h"
#include "core/Log.h"

#include "platform/Baton.h"
#include "platform/BinaryStream.h"

#include <string>

// A null node leaves an empty document that has its name, and a log line; ParseXML called directly
// raises NilObjectException instead.
CXML::CXML(const QDomNode& node, const QString& name, const CXML* /*parent*/) : CXML()
{
    Name = name;
    IsPlist = false;
    if (node.isNull()) {
        Globals::WriteLog(QStringLiteral("unable to parse XML no element passed to child node"), Globals::kOrdinary);
        return;
    }
    ParseXML(node);
}

void CXML::ParseXML(const QDomNode& node)
{
    parseXML(node, 0);
}

// XML from outside can nest without limit; each element becomes one level of
// recursion here, so the same bound as for the binary form keeps the stack safe.
void CXML::parseXML(const QDomNode& node, int depth)
{
    if (node.isNull())
        throw NilObjectException("CXML::ParseXML: no node given");
    const QDomNodeList children = node.childNodes();
    for (int i = 0; i < children.count(); ++i) {
        const QDomNode child = children.at(i);
        switch (child.nodeType()) {
        case QDomNode::ElementNode: {
            // The starting node is depth 0, so 64 levels of elements below it are accepted and the
            // 65th raises. What was read before that stays in the tree, since each child joins
            // m_slots before its own content is parsed.
            if (depth + 1 > CXMLBinaryData::kMaxNestingDepth)
                throw CXMLFormatError("CXML::ParseXML: elements nested deeper than " +
                                      std::to_string(CXMLBinaryData::kMaxNestingDepth) + " levels");
            auto document = std::make_shared<CXML>();
            document->Name = child.nodeName();
            m_slots.push_back(document);
            document->parseXML(child, depth + 1);
            break;
        }
        case QDomNode::TextNode:
            // Qt names every text node "#text", so that is the key: <a>5</a> becomes a child
            // document "a" whose entry "#text" holds "5".
            storeValue(child.nodeName(), child.nodeValue());
            break;
        default:
            Globals::WriteLog(QStringLiteral("unknown node type pased: %1").arg(int(child.nodeType())),
                              Globals::kOrdinary);
            break;
        }
        YieldToNextThread();
    }
}

// Values come first, then children in slot order. The element is created by the given document but
// not attached to it; the caller must append it. Value texts go in raw, as Qt escapes characters
// such as "&" when the document is written out.
QDomElement CXML::SaveToXML(QDomDocument& document) const
{
    QDomElement element = document.createElement(EncodeStringForXML(Name));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        QDomElement value = document.createElement(EncodeStringForXML(m_entries[i].key));
        value.appendChild(document.createTextNode(m_entries[i].value));
        element.appendChild(value);
        YieldToNextThread();
    }
    for (size_t i = 0; i < m_slots.size(); ++i) {
        // The local reference keeps the child alive through its own save, which yields to other
        // threads, even if its slot is changed meanwhile. An empty slot is left out.
        const CXMLRef child = m_slots[i];
        if (child)
            element.appendChild(child->SaveToXML(document));
        YieldToNextThread();
    }
    return element;
}

// An XML name cannot contain a space, so "line width" becomes "line_width"; other characters pass
// through unchanged.
QString CXML::EncodeStringForXML(const QString& text)
{
    QString out = text;
    return out.replace(u' ', u'_');
}

QString CXML::DecodeXMLString(const QString& text)
{
    QString out = text;
    return out.replace(u'_', u' ');
}

void CXML::saveToReadableString(BinaryStream& stream, qint64 level) const
{
    // Level 0 indents by 4 spaces and level 2 by 12; a negative level counts as 0. The count line
    // below has no indent because, for a child, it continues the "Container: name " line its
    // parent has begun.
    const QByteArray indent = QByteArray(4, ' ').repeated(int(qMax<qint64>(0, level) + 1));
    stream.WriteBytes("(" + QByteArray::number(qint64(m_entries.size())) + ") value keys\n");
    for (size_t i = 0; i < m_entries.size(); ++i) {
        stream.WriteBytes(indent + m_entries[i].key.toUtf8() + '=' + m_entries[i].value.toUtf8() + '\n');
        YieldToNextThread();
    }
    for (size_t i = 1; i < m_slots.size(); ++i) {
        const CXMLRef child = m_slots[i];
        if (!child) {
            stream.WriteBytes(indent + "Container is nil at index " + QByteArray::number(qint64(i)) + '\n');
        } else {
            stream.WriteBytes(indent + "Container: " + child->Name.toUtf8() + ' ');
            child->saveToReadableString(stream, level + 1);
        }
        YieldToNextThread();
    }
}
