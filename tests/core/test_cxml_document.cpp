// The keyed document's child list, keys, copies and release.

#include "tests/core/test_cxml_support.h"

#include <gtest/gtest.h>

namespace {

// Children "zone", "SavedQuery", "zone" in this order.
struct ThreeChildren : ::testing::Test {
    // The members are shared references, so a test can compare a slot with the very document it
    // put in. zone1 and zone2 have the same name and differ in the value "n", which tells them
    // apart after a search by name.
    CXMLRef doc = MakeDoc("GRAPH");
    CXMLRef zone1 = MakeDoc("zone", {{"n", "1"}});
    CXMLRef query = MakeDoc("SavedQuery");
    CXMLRef zone2 = MakeDoc("zone", {{"n", "2"}});
    void SetUp() override
    {
        // A new document already has an empty slot 0, so these three land in slots 1, 2 and 3. The
        // indexes and lengths in the tests below count that first slot.
        doc->InsertContainer(zone1);
        doc->InsertContainer(query);
        doc->InsertContainer(zone2);
    }
    // Lists the slots in order and writes "<empty>" for a null one, so a single comparison checks
    // order, length and holes together. Slot 0 shows up as the leading "<empty>".
    QStringList names() const
    {
        QStringList out;
        for (const CXMLRef& slot : doc->Containers())
            out << (slot ? slot->Name : QStringLiteral("<empty>"));
        return out;
    }
};

TEST(CXMLDocument, NewDocumentIsEmptyWithOneEmptySlot)
{
    CXML doc;
    EXPECT_EQ(doc.Name, QString());
    EXPECT_FALSE(doc.IsPlist);
    EXPECT_EQ(doc.GetKeyCount(), 0);
    ASSERT_EQ(doc.Containers().size(), 1u);
    EXPECT_EQ(doc.Containers()[0], nullptr);
    // Name lookups pass by slot 0 although it is null. A null slot further on makes them throw, as
    // EmptySlotFailsNameWalksButNotIdentityWalks shows.
    EXPECT_EQ(doc.GetContainerCount("zone"), 0);
    EXPECT_EQ(doc.GetContainer("zone", 1), nullptr);
}

TEST_F(ThreeChildren, ChildrenAreFoundByNameAndNumberIgnoringCase)
{
    // The number counts matches of the name from 1, not slots: zone 2 sits in slot 3 because the
    // query before it does not count. A number past the last match, zero or a negative one gives
    // null, not an exception.
    EXPECT_EQ(doc->GetContainer("zone", 2), zone2);
    EXPECT_EQ(doc->GetContainer("ZONE", 1), zone1);
    EXPECT_EQ(doc->GetContainer("savedquery", 1), query);
    EXPECT_EQ(doc->GetContainer("zone", 3), nullptr);
    EXPECT_EQ(doc->GetContainer("zone", 0), nullptr);
    EXPECT_EQ(doc->GetContainer("zone", -1), nullptr);
    EXPECT_EQ(doc->GetContainerCount("zone"), 2);
    EXPECT_EQ(doc->GetContainerCount("Zone"), 2);
    EXPECT_EQ(doc->GetContainerCount("nothing"), 0);
}

TEST_F(ThreeChildren, ChildIsHeldByReference)
{
    // The write goes through the reference that the lookup returned and is read back through the
    // fixture's own. A copy made on insertion or lookup would leave zone2 without the key.
    doc->GetContainer("zone", 2)->SetStringValue("zoneColor", "1, 2, 3");
    EXPECT_EQ(zone2->GetStringValue("zoneColor"), "1, 2, 3");
}

TEST_F(ThreeChildren, RemovingChildOneRepeatedlyRemovesAllOfThatName)
{
    // Removal closes the gap, so the next match becomes number 1. A caller that wants to clear a
    // name must therefore repeat number 1; counting upwards would go wrong here, since after the
    // first removal there is no zone 2 any more.
    doc->removeContainer("zone", 1);
    EXPECT_EQ(names(), (QStringList{"<empty>", "SavedQuery", "zone"}));
    EXPECT_EQ(doc->GetContainer("zone", 1), zone2);
    doc->removeContainer("zone", 1);
    EXPECT_EQ(names(), (QStringList{"<empty>", "SavedQuery"}));
    doc->removeContainer("zone", 1);  // none left: no effect
    EXPECT_EQ(names(), (QStringList{"<empty>", "SavedQuery"}));
}

TEST_F(ThreeChildren, RemoveByDocumentComparesIdentityNotContent)
{
    // An equal twin in the list must not be taken for the document itself.
    auto twin = MakeDoc("zone", {{"n", "2"}});
    // The twin goes to slot 4, behind zone2 with the same name and value. A removal that compared
    // content would take zone2 from slot 3, and the lookup of zone 2 below would then return the
    // twin.
    doc->InsertContainer(twin);
    doc->removeContainer(twin);
    EXPECT_EQ(names(), (QStringList{"<empty>", "zone", "SavedQuery", "zone"}));
    EXPECT_EQ(doc->GetContainer("zone", 2), zone2);

    doc->removeContainer(MakeDoc("zone"));  // not in the list
    EXPECT_EQ(doc->Containers().size(), 4u);
}

TEST_F(ThreeChildren, RemoveByDocumentTakesOnlyTheFirstSlotHoldingIt)
{
    // zone1 now stands in slots 1 and 4. The removal takes slot 1 and the later slots move down by
    // one, which leaves the other reference in slot 3.
    doc->InsertContainer(zone1);
    doc->removeContainer(zone1);
    EXPECT_EQ(names(), (QStringList{"<empty>", "SavedQuery", "zone", "zone"}));
    EXPECT_EQ(doc->Containers()[3], zone1);
}

TEST_F(ThreeChildren, ReplaceContainerKeepsThePlaceAndLength)
{
    auto other = MakeDoc("other");
    doc->ReplaceContainer("zone", 2, other);
    EXPECT_EQ(names(), (QStringList{"<empty>", "zone", "SavedQuery", "other"}));

    doc->ReplaceContainer("zone", 5, MakeDoc("x"));  // no such child
    EXPECT_EQ(doc->Containers().size(), 4u);

    // A null replacement empties the slot in place and the length stays four. The tests make holes
    // this way because InsertContainer ignores null.
    doc->ReplaceContainer("zone", 1, nullptr);
    EXPECT_EQ(names(), (QStringList{"<empty>", "<empty>", "SavedQuery", "other"}));
}

TEST_F(ThreeChildren, EmptySlotFailsNameWalksButNotIdentityWalks)
{
    doc->ReplaceContainer("SavedQuery", 1, nullptr);  // slot 2 empty now
    // A walk that reaches the empty slot fails ...
    EXPECT_THROW(doc->GetContainerCount("zone"), NilObjectException);
    // Zone 2 lies in slot 3, behind the hole in slot 2, so each of these calls meets the null
    // before its target. It has to throw before it changes the list.
    EXPECT_THROW(doc->GetContainer("zone", 2), NilObjectException);
    EXPECT_THROW(doc->removeContainer("zone", 2), NilObjectException);
    EXPECT_THROW(doc->ReplaceContainer("zone", 2, nullptr), NilObjectException);
    EXPECT_THROW(doc->Clone(), NilObjectException);
    EXPECT_EQ(doc->Containers().size(), 4u);  // nothing changed
    // ... one that stops before it does not.
    EXPECT_EQ(doc->GetContainer("zone", 1), zone1);
    // Removing by document passes over empty slots.
    doc->removeContainer(zone2);
    EXPECT_EQ(doc->Containers().size(), 3u);
}

TEST(CXMLDocument, SameDocumentInTwoSlotsIsOneDocumentUntilCloned)
{
    auto parent = MakeDoc("p");
    auto shared = MakeDoc("zone");
    parent->InsertContainer(shared);
    parent->InsertContainer(shared);
    parent->GetContainer("zone", 1)->SetStringValue("k", "changed");
    EXPECT_EQ(parent->GetContainer("zone", 2)->GetStringValue("k"), "changed");

    // Clone makes a copy for each slot, not for each distinct document. The sharing is lost: the
    // two zones start out equal and can then be changed separately.
    CXMLRef copy = parent->Clone();
    ASSERT_EQ(copy->GetContainerCount("zone"), 2);
    EXPECT_NE(copy->GetContainer("zone", 1), copy->GetContainer("zone", 2));
    copy->GetContainer("zone", 1)->SetStringValue("k", "only one");
    EXPECT_EQ(copy->GetContainer("zone", 2)->GetStringValue("k"), "changed");
}

TEST(CXMLDocument, InsertingNothingHasNoEffect)
{
    CXML doc;
    // Null is dropped, not stored, because a null slot past slot 0 would make later name walks
    // throw.
    doc.InsertContainer(nullptr);
    EXPECT_EQ(doc.Containers().size(), 1u);
}

TEST(CXMLDocument, DocumentCannotBePlacedInsideItsOwnSubtree)
{
    // A cycle would make every walk, save, clone and release endless.
    auto root = MakeDoc("root");
    auto graphs = MakeDoc("SavedGraphs");
    auto graph = MakeDoc("GRAPH");
    root->InsertContainer(graphs);
    graphs->InsertContainer(graph);

    // The three refusals cover different distances: root into itself, root below its grandchild,
    // and graphs below its direct child. A check of the immediate children alone would miss the
    // second.
    EXPECT_THROW(root->InsertContainer(root), CXMLCycleError);
    EXPECT_THROW(graph->InsertContainer(root), CXMLCycleError);
    EXPECT_THROW(graph->InsertContainer(graphs), CXMLCycleError);
    auto zone = MakeDoc("zone");
    graph->InsertContainer(zone);
    // Replacing needs the same check as inserting, and it has to come before the slot is written.
    // Otherwise a refused call would already have lost the old zone.
    EXPECT_THROW(graph->ReplaceContainer("zone", 1, root), CXMLCycleError);
    EXPECT_EQ(graph->GetContainer("zone", 1), zone);  // refused: unchanged
    EXPECT_EQ(graph->Containers().size(), 2u);

    // Sideways sharing is no cycle.
    auto other = MakeDoc("other");
    // With the next insertion graph has two parents, graphs and other, and root stands above both.
    // Meeting a document twice on different paths is allowed; what counts is whether the receiver
    // lies inside the subtree being inserted.
    root->InsertContainer(other);
    EXPECT_NO_THROW(other->InsertContainer(graph));
    EXPECT_NO_THROW(graph->InsertContainer(MakeDoc("zone")));
}

TEST(CXMLDocument, KeysIgnoreLetterCaseAndKeepInsertionOrder)
{
    CXML doc;
    doc.SetStringValue("Name", "first");
    doc.SetStringValue("zeta", "z");
    doc.SetStringValue("alpha", "a");
    // The same key as "Name" in another case, so the value is replaced and the count stays at
    // three.
    doc.SetStringValue("name", "second");
    EXPECT_EQ(doc.GetKeyCount(), 3);
    EXPECT_EQ(doc.GetStringValue("NAME"), "second");
    EXPECT_TRUE(doc.ObjectExists("nAmE"));
    // The first spelling and place are kept.
    EXPECT_EQ(doc.GetKeyByIndex(0), "Name");
    EXPECT_EQ(doc.GetKeyByIndex(1), "zeta");
    EXPECT_EQ(doc.GetKeyByIndex(2), "alpha");
    // Valid indexes run from 0 to the count minus one. Outside that range the result is an empty
    // string, not an exception.
    EXPECT_EQ(doc.GetKeyByIndex(-1), QString());
    EXPECT_EQ(doc.GetKeyByIndex(3), QString());

    // Removing the middle key moves "alpha" from index 2 to index 1. Whatever finds a key by its
    // name has to follow that move.
    doc.removeObject("ZETA");
    EXPECT_FALSE(doc.ObjectExists("zeta"));
    EXPECT_EQ(doc.GetKeyCount(), 2);
    EXPECT_EQ(doc.GetKeyByIndex(1), "alpha");
    EXPECT_EQ(doc.GetStringValue("alpha"), "a");  // lookups survive the shift
    doc.removeObject("absent");
    EXPECT_EQ(doc.GetKeyCount(), 2);
}

TEST(CXMLDocument, ManyKeysStayFoundInOrderThroughRemovals)
{
    // Small and large documents are searched differently; both must agree.
    for (int count : {5, 30, 200}) {
        CXML doc;
        for (int i = 0; i < count; ++i)
            doc.SetIntegervalue(QStringLiteral("Key%1").arg(i), i);
        // Takes out Key0, Key3, Key6 and so on, spelled in another case. With a count of 5 this
        // leaves Key1, Key2 and Key4.
        for (int i = 0; i < count; i += 3)
            doc.removeObject(QStringLiteral("KEY%1").arg(i));
        doc.SetIntegervalue("key1", -1);  // overwrite keeps the place
        doc.SetIntegervalue("added", 7);

        QStringList expected;
        for (int i = 0; i < count; ++i) {
            if (i % 3 != 0)
                expected << QStringLiteral("Key%1").arg(i);
        }
        // A new key goes to the end; the places freed by the removals are not filled again.
        expected << "added";
        QStringList keys;
        for (qint64 i = 0; i < doc.GetKeyCount(); ++i)
            keys << doc.GetKeyByIndex(i);
        EXPECT_EQ(keys, expected) << count;
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("kEy%1").arg(i);
            EXPECT_EQ(doc.ObjectExists(key), i % 3 != 0) << count << " " << i;
            if (i % 3 != 0) {
                // Key1 survived the removals, as 1 is no multiple of 3, and reads -1 from the
                // overwrite. The other survivors still hold their own number.
                EXPECT_EQ(doc.GetIntegerValue(key), i == 1 ? -1 : i) << count << " " << i;
            }
        }
        EXPECT_EQ(doc.GetIntegerValue("ADDED"), 7);
        // Key2 existed before the clearing, so a leftover lookup entry for it would disturb the
        // write that follows.
        doc.DeleteObjects();
        doc.SetStringValue("Key2", "x");
        EXPECT_EQ(doc.GetKeyCount(), 1);
        EXPECT_EQ(doc.GetStringValue("key2"), "x");
    }
}

TEST(CXMLDocument, KeysBeyondAsciiMatchAcrossCase)
{
    CXML doc;
    // The two spellings differ in ö and Ö as well as in ASCII letters, so folding ASCII alone
    // would not match them. The ß is the same in both.
    doc.SetStringValue(QString::fromUtf8("Größe"), "1");
    EXPECT_EQ(doc.GetStringValue(QString::fromUtf8("GRÖßE")), "1");
}

TEST(CXMLDocument, CloneIsDeepAndDropsIsPlist)
{
    auto root = MakeDoc("root", {{"a", "1"}});
    root->IsPlist = true;
    auto mid = MakeDoc("mid", {{"b", "2"}});
    auto leaf = MakeDoc("leaf", {{"c", "3"}});
    leaf->IsPlist = true;
    mid->InsertContainer(leaf);
    mid->InsertContainer(MakeDoc("leaf2"));
    root->InsertContainer(mid);
    // IsPlist is already set, so the text is stored in the plist marked form. The copy loses the
    // flag but must keep that stored text, or the two saves compared below would differ.
    root->setEncryptedStringValue("secret", "abc");

    CXMLRef copy = root->Clone();
    EXPECT_NE(copy, root);
    EXPECT_EQ(copy->Name, "root");
    EXPECT_FALSE(copy->IsPlist);
    EXPECT_EQ(copy->SaveToString(), root->SaveToString());  // names, values, order
    CXMLRef copiedLeaf = copy->GetContainer("mid", 1)->GetContainer("leaf", 1);
    ASSERT_NE(copiedLeaf, nullptr);
    EXPECT_NE(copiedLeaf, leaf);
    EXPECT_FALSE(copiedLeaf->IsPlist);

    // Changes the copy at two levels, a value of the leaf and the child list of mid. Had either
    // level been shared, the originals read afterwards would show it.
    copiedLeaf->SetStringValue("c", "changed");
    copy->GetContainer("mid", 1)->removeContainer("leaf2", 1);
    EXPECT_EQ(leaf->GetStringValue("c"), "3");
    EXPECT_EQ(mid->GetContainerCount("leaf2"), 1);
}

TEST(CXMLDocument, InsertValuesUnwrapsAndOverwritesButKeepsOwnKeys)
{
    auto target = MakeDoc("t", {{"keep", "mine"}, {"shared", "old"}});
    auto source = MakeDoc("s", {{"SHARED", "new"}});
    source->setEncryptedStringValue("secret", "abc");
    source->InsertContainer(MakeDoc("child"));

    // "SHARED" finds the target's "shared" and overwrites it, and "secret" is new, which makes
    // three keys with "keep". The source's name and children are not taken over.
    target->InsertValues(source);
    EXPECT_EQ(target->GetStringValue("keep"), "mine");
    EXPECT_EQ(target->GetStringValue("shared"), "new");
    EXPECT_EQ(target->GetKeyCount(), 3);
    EXPECT_EQ(target->SaveToString().count("abc"), 1);  // stored unwrapped
    EXPECT_EQ(target->GetContainerCount("child"), 0);
    EXPECT_EQ(target->Name, "t");

    EXPECT_THROW(target->InsertValues(nullptr), NilObjectException);
}

TEST(CXMLDocument, DeleteObjectsKeepsNameAndChildren)
{
    auto doc = MakeDoc("d", {{"a", "1"}, {"b", "2"}});
    doc->InsertContainer(MakeDoc("zone"));
    doc->DeleteObjects();
    EXPECT_EQ(doc->GetKeyCount(), 0);
    EXPECT_FALSE(doc->ObjectExists("a"));
    EXPECT_EQ(doc->GetContainerCount("zone"), 1);
    EXPECT_EQ(doc->Name, "d");
    doc->SetStringValue("A", "again");  // the index was cleared with the values
    EXPECT_EQ(doc->GetStringValue("a"), "again");
}

TEST(CXMLDocument, ReleaseEmptiesSlotsDepthFirstAndKeepsValues)
{
    auto root = MakeDoc("root", {{"v", "1"}});
    auto graph = MakeDoc("GRAPH", {{"name", "g"}});
    auto zone = MakeDoc("zone");
    graph->InsertContainer(zone);
    root->InsertContainer(graph);
    root->InsertContainer(MakeDoc("colors"));

    // Release sets the slots to null but does not shorten the list. Name walks and Clone on a
    // released parent therefore throw, while a childless document has just slot 0 and still
    // answers them.
    root->Release();
    ASSERT_EQ(root->Containers().size(), 3u);  // length kept
    for (const CXMLRef& slot : root->Containers())
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(root->GetStringValue("v"), "1");
    EXPECT_THROW(root->GetContainerCount("anything"), NilObjectException);
    EXPECT_THROW(root->Clone(), NilObjectException);

    // A holder of the graph keeps it, with its own subtree emptied too.
    EXPECT_EQ(graph->GetStringValue("name"), "g");
    ASSERT_EQ(graph->Containers().size(), 2u);
    EXPECT_EQ(graph->Containers()[1], nullptr);

    auto childless = MakeDoc("x", {{"a", "b"}});
    childless->Release();
    EXPECT_EQ(childless->GetContainerCount("zone"), 0);
}

TEST(CXMLDocument, EmptySlotsAreNotWrittenSoAReadBackHasOnlyChildren)
{
    auto doc = MakeDoc("d");
    doc->InsertContainer(MakeDoc("a"));
    doc->InsertContainer(MakeDoc("b"));
    // The list is now slot 0, a hole and "b". Saving skips the hole, so the document read back has
    // two slots with "b" in slot 1, and name walks work on it again.
    doc->ReplaceContainer("a", 1, nullptr);

    CXML back;
    back.loadFromString(doc->SaveToString());
    ASSERT_EQ(back.Containers().size(), 2u);
    EXPECT_EQ(back.Containers()[1]->Name, "b");
}

}  // namespace
