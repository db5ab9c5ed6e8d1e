// The XML form and the readable dump.

#include "tests/core/test_cxml_support.h"

#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

#include <QDomDocument>

namespace {

// Runs the dump into memory through a BinaryStream, so the tests compare the exact text with no
// file involved. The level goes straight to saveToReadableString and sets the starting depth.
QByteArray dump(const CXML& doc, qint64 level = 0)
{
    MemoryBlock block;
    BinaryStream stream(block);
    doc.saveToReadableString(stream, level);
    return block.Bytes();
}

TEST(CXMLDump, ValuesAndChildrenIndentedByLevel)
{
    auto doc = MakeDoc("", {{"Enabled", "True"}});
    doc->InsertContainer(MakeDoc("zone"));
    // The count in the header covers values only: the child does not raise it above 1.
    EXPECT_EQ(dump(*doc), "(1) value keys\n"
                          "    Enabled=True\n"
                          "    Container: zone (0) value keys\n");

    auto graph = MakeDoc("GRAPH", {{"name", "g"}});
    auto query = MakeDoc("SavedQuery", {{"unit", "7"}});
    query->InsertContainer(MakeDoc("deep", {{"a", "b"}}));
    graph->InsertContainer(query);
    graph->InsertContainer(MakeDoc("gone"));
    // The 1 picks the first child called "gone". Replacing it with nullptr empties its slot but
    // keeps it, so the dump reports a hole at index 2, the position among all children counted
    // from 1.
    graph->ReplaceContainer("gone", 1, nullptr);
    // The top document's own name, GRAPH, is not written; only children are named. Values of a
    // document at depth n are indented by 4 * (n + 1) spaces, so a=b in "deep", at depth 2, gets
    // 12.
    EXPECT_EQ(dump(*graph), "(1) value keys\n"
                            "    name=g\n"
                            "    Container: SavedQuery (1) value keys\n"
                            "        unit=7\n"
                            "        Container: deep (1) value keys\n"
                            "            a=b\n"
                            "    Container is nil at index 2\n");
    // A starting level shifts the values (4 * 2 = 8 spaces) but not the first header, which
    // continues whatever line the caller has begun.
    EXPECT_TRUE(dump(*graph, 1).startsWith("(1) value keys\n        name=g\n"));
}

TEST(CXMLXml, SaveToXMLEncodesSpacesAndBuildsOneElementPerValueAndChild)
{
    auto doc = MakeDoc("my graph", {{"line width", "2"}, {"name", "a b"}});
    doc->InsertContainer(MakeDoc("zone one", {{"k", "v"}}));
    doc->InsertContainer(MakeDoc("hole"));
    doc->ReplaceContainer("hole", 1, nullptr);

    QDomDocument xml;
    const QDomElement top = doc->SaveToXML(xml);
    EXPECT_TRUE(top.parentNode().isNull());  // not attached
    xml.appendChild(top);
    // Spaces become underscores in names but stay in the value "a b". The nil child gives no
    // element at all. The indent of -1 keeps Qt from adding whitespace, so the text can be
    // compared whole.
    EXPECT_EQ(xml.toString(-1), "<my_graph><line_width>2</line_width><name>a b</name>"
                                "<zone_one><k>v</k></zone_one></my_graph>");
}

TEST(CXMLXml, ReadingSavedXMLTurnsValuesIntoChildren)
{
    auto doc = MakeDoc("root", {{"my key", "v"}});
    doc->InsertContainer(MakeDoc("zone", {{"k", "1"}}));
    QDomDocument xml;
    xml.appendChild(doc->SaveToXML(xml));

    LogCapture log;
    CXML back(xml.documentElement(), "root", nullptr);
    // Reading is not the inverse of saving: an element does not say whether it was a value or a
    // child, so each one comes back as a child with its text under "#text".
    EXPECT_EQ(back.GetKeyCount(), 0);
    // The underscore stays, so a lookup after reading needs the encoded name.
    ASSERT_EQ(back.GetContainerCount("my_key"), 1);
    EXPECT_EQ(back.GetContainer("my_key", 1)->GetStringValue("#text"), "v");
    ASSERT_EQ(back.GetContainerCount("zone"), 1);
    EXPECT_EQ(back.GetContainer("zone", 1)->GetContainer("k", 1)->GetStringValue("#text"), "1");
    EXPECT_TRUE(log.lines.empty());
}

TEST(CXMLXml, ParseKeepsNamesLogsOtherNodeTypesAndResetsIsPlist)
{
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(QStringLiteral("<top>text<a_b><!-- note --><?pi x?>inner</a_b><![CDATA[raw]]></top>")));
    LogCapture log;
    CXML doc(xml.documentElement(), "given", nullptr);
    EXPECT_EQ(doc.Name, "given");
    EXPECT_FALSE(doc.IsPlist);
    EXPECT_EQ(doc.GetStringValue("#text"), "text");
    ASSERT_EQ(doc.GetContainerCount("a_b"), 1);  // not decoded
    EXPECT_EQ(doc.GetContainer("a_b", 1)->GetStringValue("#text"), "inner");
    // Types 8, 7 and 4 are Qt's comment, processing instruction and CDATA nodes. The order shows
    // that a_b is parsed to its end before its next sibling, and the CDATA text is not joined to
    // "#text".
    EXPECT_EQ(log.messages(),
              (QStringList{"unknown node type pased: 8", "unknown node type pased: 7", "unknown node type pased: 4"}));
}

TEST(CXMLXml, ConstructorWithoutANodeLogsAndStaysEmpty)
{
    LogCapture log;
    CXML doc(QDomNode(), "empty one", nullptr);
    EXPECT_EQ(doc.Name, "empty one");
    EXPECT_EQ(doc.GetKeyCount(), 0);
    // Even an empty document has one entry here.
    EXPECT_EQ(doc.Containers().size(), 1u);
    EXPECT_EQ(log.messages(), QStringList{"unable to parse XML no element passed to child node"});
    // The constructor only logs a null node; a direct call to ParseXML throws.
    EXPECT_THROW(doc.ParseXML(QDomNode()), NilObjectException);
}

TEST(CXMLXml, DeeplyNestedXMLIsBounded)
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += "<n>";
    for (int i = 0; i < 1000; ++i)
        text += "</n>";
    QDomDocument xml;
    // Qt has to accept this depth first, so that the exception below can only come from ParseXML's
    // own limit.
    ASSERT_TRUE(xml.setContent(text));
    CXML doc;
    EXPECT_THROW(doc.ParseXML(xml.documentElement()), CXMLFormatError);
}

TEST(CXMLXml, EncodeAndDecodeNames)
{
    EXPECT_EQ(CXML::EncodeStringForXML("a b  c"), "a_b__c");
    EXPECT_EQ(CXML::DecodeXMLString("a_b__c"), "a b  c");
}

}  // namespace
