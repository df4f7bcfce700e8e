/*
 * Exercises the base class Object through small records and controllers: IDs and the in-use table,
 * reference counts, type chains, searches, controller lists, script hooks and the factory table.
 * Much of this state belongs to the whole process and is shared by the tests. They therefore read
 * the next ID or the number of live objects first and check differences from it, or skip when
 * other objects would disturb the result. The test that replaces the script hooks puts the saved
 * ones back.
 */
#include "object/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "object/StringTree.h"
#include "support/FactoryTypes.h"
#include "support/ObjectTestSupport.h"
#include "support/TableOrder.h"

namespace QOR {
namespace {

using Test::TestController;
using Test::TestRecord;

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { ::QOR::Test::EnsureMainInitialized(); }
};

// A sibling class of TestRecord, for the negative DynamicCast.
class OtherRecord : public Object {
    QOR_DECLARE_RTTI
};
QOR_IMPLEMENT_RTTI(OtherRecord, "QOR.OtherRecord", Object)

class DerivedRecord : public TestRecord {
    QOR_DECLARE_RTTI
};
// Names TestRecord as the base, which makes the chain DerivedRecord, TestRecord, Object.
// OtherRecord hangs directly below Object and is not on that chain, so a cast to it must fail.
QOR_IMPLEMENT_RTTI(DerivedRecord, "QOR.DerivedRecord", TestRecord)

TEST_F(ObjectTest, IDsIncreaseAndAreNeverReused) {
    uint32_t first;
    {
        Object a;
        first = a.GetID();
        EXPECT_EQ(Object::FindInUse(first), &a);
    }
    EXPECT_EQ(Object::FindInUse(first), nullptr);
    Object b;
    // Holds because nothing else creates an object in between. If a had ID 10, b gets 11 although
    // 10 is free again, and the next ID is 12.
    EXPECT_EQ(b.GetID(), first + 1);
    EXPECT_EQ(Object::PeekNextID(), first + 2);
}

// Objects far beyond the table's 1024 buckets, deleted in a scattered order: every object
// keeps the next ID, the table finds exactly the live ones and lists them in the order of the
// placement rule (by bucket, the newest first).
TEST_F(ObjectTest, InUseTableAtScaleKeepsIDsLookupAndOrder) {
    const int before = Object::GetInUseQuantity();
    const uint32_t first = Object::PeekNextID();
    std::vector<TestRecord*> objects;
    for (int i = 0; i < 5000; ++i) objects.push_back(new TestRecord(std::to_string(i)));
    std::vector<uint32_t> live;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(objects[size_t(i)]->GetID(), first + uint32_t(i));
        // Whole runs of 64 IDs go, and single ones from long chains.
        if ((i / 64) % 3 == 1 || i % 7 == 3) {
            // The first condition takes indices 64 to 127, 256 to 319 and so on; the second takes
            // 3, 10, 17 and so on.
            delete objects[size_t(i)];
            // The null serves twice: it is the answer expected from FindInUse for a deleted ID,
            // and it makes the clean-up loop's delete do nothing for this entry.
            objects[size_t(i)] = nullptr;
        } else {
            live.push_back(first + uint32_t(i));
        }
    }
    EXPECT_EQ(Object::GetInUseQuantity(), before + int(live.size()));
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(Object::FindInUse(first + uint32_t(i)), objects[size_t(i)]);
    }
    std::vector<uint32_t> listed;
    uint32_t id = 0;
    InUseTable& table = *Object::GetInUse();
    // The table writes the current key into id, and GetNext continues from it, so the loop body
    // must leave id unchanged. Objects of other tests may turn up too, hence the range check
    // before an ID is listed.
    for (Object** object = table.GetFirst(&id); object; object = table.GetNext(&id)) {
        EXPECT_EQ((*object)->GetID(), id);
        if (id >= first && id < first + 5000) listed.push_back(id);
    }
    EXPECT_EQ(listed, ::QOR::Test::InTableOrder(live));
    for (TestRecord* object : objects) delete object;
    EXPECT_EQ(Object::GetInUseQuantity(), before);
    EXPECT_EQ(Object::PeekNextID(), first + 5000);
}

TEST_F(ObjectTest, ReferenceCountsDeleteAtTheLastRelease) {
    const int live = Object::GetInUseQuantity();
    {
        ObjectPointer<TestRecord> a(new TestRecord("a"));
        ObjectPointer<Object> b = a;
        EXPECT_EQ(a->GetReferences(), 2);
        b = a;  // the object already held: nothing happens
        EXPECT_EQ(a->GetReferences(), 2);
        b = b.Get();
        EXPECT_EQ(a->GetReferences(), 2);
        // A move hands the reference over: b becomes null and the count stays at 2, now for a and
        // c. Both end at the closing brace, which deletes the object.
        ObjectPointer<Object> c = std::move(b);
        EXPECT_EQ(b.Get(), nullptr);
        EXPECT_EQ(a->GetReferences(), 2);
        EXPECT_EQ(Object::GetInUseQuantity(), live + 1);
    }
    EXPECT_EQ(Object::GetInUseQuantity(), live);

    // Decrementing an unreferenced object leaves it alive at -1.
    Object unowned;
    // The count goes from 0 to -1, which is not a last release. Deleting here would be wrong for
    // an object that lives on the stack, as this one does.
    unowned.DecrementReferences();
    EXPECT_EQ(unowned.GetReferences(), -1);
    EXPECT_EQ(Object::FindInUse(unowned.GetID()), &unowned);
}

TEST_F(ObjectTest, DynamicCastFollowsTheTypeChain) {
    DerivedRecord derived;
    // The static type is plain Object, so the casts below have to go by the type found at run
    // time.
    Object* object = &derived;
    EXPECT_EQ(DynamicCast<DerivedRecord>(object), &derived);
    EXPECT_EQ(DynamicCast<TestRecord>(object), &derived);
    EXPECT_EQ(DynamicCast<Object>(object), &derived);
    EXPECT_EQ(DynamicCast<OtherRecord>(object), nullptr);
    EXPECT_EQ(DynamicCast<TestRecord>(static_cast<Object*>(nullptr)), nullptr);
    EXPECT_TRUE(derived.IsExactly(DerivedRecord::TYPE));
    EXPECT_FALSE(derived.IsExactly(TestRecord::TYPE));
    EXPECT_TRUE(derived.IsDerived(Object::TYPE));
    EXPECT_STREQ(DerivedRecord::TYPE.GetShortName(), "DerivedRecord");
}

TEST_F(ObjectTest, SearchesCoverTheGraphInOrder) {
    ObjectPointer<TestRecord> root(new TestRecord("root"));
    ObjectPointer<TestRecord> first(new TestRecord("twin"));
    ObjectPointer<TestRecord> second(new TestRecord("twin"));
    ObjectPointer<TestController> controller(new TestController("ctl"));
    root->Children = {first, second};
    root->AttachController(controller);

    EXPECT_EQ(root->GetObjectByName("root"), root.Get());
    EXPECT_EQ(root->GetObjectByName("twin"), first.Get());
    EXPECT_EQ(root->GetObjectByName("ctl"), controller.Get());
    EXPECT_EQ(root->GetObjectByName("Twin"), nullptr);
    // An empty name is compared like any other: it finds nothing here because all four objects
    // have names, and it does match the unnamed record below.
    EXPECT_EQ(root->GetObjectByName(""), nullptr);
    TestRecord unnamed;
    EXPECT_EQ(unnamed.GetObjectByName(""), &unnamed);

    std::vector<Object*> found{root.Get()};  // not cleared first
    root->GetAllObjectsByName("twin", found);
    EXPECT_EQ(found, (std::vector<Object*>{root.Get(), first.Get(), second.Get()}));

    EXPECT_EQ(root->GetObjectByID(second->GetID()), second.Get());
    EXPECT_EQ(root->GetObjectByID(controller->GetID()), controller.Get());
    // The record is alive and in the in-use table, but not reachable from root: the search follows
    // the graph and not the table.
    EXPECT_EQ(root->GetObjectByID(unnamed.GetID()), nullptr);
}

TEST_F(ObjectTest, ControllersAttachOnceAndUpdateAll) {
    TestRecord owner("owner");
    ObjectPointer<TestController> quiet(new TestController("quiet", false));
    ObjectPointer<TestController> busy(new TestController("busy", true));
    ObjectPointer<TestController> last(new TestController("last", false));

    owner.AttachController(quiet);
    owner.AttachController(busy);
    owner.AttachController(busy);
    owner.AttachController(last);
    owner.AttachController(nullptr);
    TestRecord notController;
    owner.AttachController(&notController);
    // Of the five calls three count: the repeated attach, the null and the object that is no
    // controller leave the list as it was. The repeat adds no reference either, so busy stays at
    // 2, one for the pointer here and one for the list.
    EXPECT_EQ(owner.GetControllerQuantity(), 3);
    EXPECT_EQ(busy->Controlled, &owner);
    EXPECT_EQ(busy->GetReferences(), 2);
    EXPECT_EQ(owner.FindController<TestController>(), quiet.Get());

    // A controller takes no controllers of its own.
    quiet->AttachController(last);
    EXPECT_EQ(quiet->GetControllerQuantity(), 0);

    // Every controller runs, even after one answered true.
    EXPECT_TRUE(owner.UpdateControllers(1.0));
    EXPECT_EQ(quiet->Updates, 1);
    EXPECT_EQ(busy->Updates, 1);
    // Last stands behind busy in the list, so its count shows that the true answer of busy did not
    // end the loop.
    EXPECT_EQ(last->Updates, 1);

    TestController stranger("stranger");
    owner.DetachController(&stranger);
    EXPECT_EQ(owner.GetControllerQuantity(), 3);
    owner.DetachController(busy);
    EXPECT_EQ(owner.GetControllerQuantity(), 2);
    EXPECT_EQ(owner.GetController(0), quiet.Get());
    // The list closes up after a removal: last moves from index 2 to 1, and index 2, now past the
    // end, gives null.
    EXPECT_EQ(owner.GetController(1), last.Get());
    EXPECT_EQ(owner.GetController(2), nullptr);
    EXPECT_EQ(busy->Controlled, nullptr);
    EXPECT_EQ(busy->GetReferences(), 1);
    EXPECT_FALSE(owner.UpdateControllers(2.0));

    owner.DetachAllControllers();
    EXPECT_EQ(owner.GetControllerQuantity(), 0);
    EXPECT_EQ(quiet->Controlled, nullptr);
    EXPECT_EQ(quiet->GetReferences(), 1);
}

// An object with one controller updates the list's one entry, whichever change of the list
// left it there: a detach, a detach of all, an attach, a copy read from a stream.
TEST_F(ObjectTest, AnUpdateRunsTheControllerEveryChangeOfTheListLeaves) {
    TestRecord owner("owner");
    ObjectPointer<TestController> first(new TestController("first"));
    ObjectPointer<TestController> second(new TestController("second"));
    owner.AttachController(first);
    owner.AttachController(second);
    owner.DetachController(first);
    EXPECT_TRUE(owner.UpdateControllers(1.0));
    // The detached controller must not run. It would if the update still used the entry that was
    // there before the detach.
    EXPECT_EQ(first->Updates, 0);
    EXPECT_EQ(second->Updates, 1);

    owner.DetachAllControllers();
    EXPECT_FALSE(owner.UpdateControllers(2.0));
    EXPECT_EQ(second->Updates, 1);
    owner.AttachController(first);
    EXPECT_TRUE(owner.UpdateControllers(3.0));
    EXPECT_EQ(first->Updates, 1);

    ObjectPointer<Object> copy;
    Object::Copy(&owner, copy, false);
    ASSERT_NE(copy, nullptr);
    auto* copied = DynamicCast<TestController>(copy->GetController(0));
    ASSERT_NE(copied, nullptr);
    // The copy must have a controller of its own; sharing one with the owner would make an update
    // of the copy run the original.
    ASSERT_NE(copied, first.Get());
    EXPECT_TRUE(copy->UpdateControllers(4.0));
    // The count is 1 and not 2, although first had already run once when it was copied: the number
    // of updates does not carry over.
    EXPECT_EQ(copied->Updates, 1);
    EXPECT_EQ(first->Updates, 1);
    // The list may hold the last reference to this controller, so the raw pointer is not used
    // again after the detach.
    copy->DetachController(copied);
    EXPECT_FALSE(copy->UpdateControllers(5.0));
}

TEST_F(ObjectTest, QualifiedNames) {
    TestRecord named("box");
    TestRecord unnamed;
    const std::string id = std::to_string(named.GetID());
    const std::string uid = std::to_string(unnamed.GetID());
    // The flags add up: 2 gives the type, 4 the name in quotes, 8 the ID in brackets, and 1
    // together with 2 the full type name. So 14 is 2 + 4 + 8. An unnamed object leaves the name
    // out, but when the name alone is asked for, it answers with type and ID instead. Name and ID
    // start with a space even when they stand first.
    struct Case {
        const Object* object;
        int flags;
        std::string expected;
    } cases[] = {
        {&named, 14, "TestRecord \"box\" (" + id + ")"},
        {&unnamed, 14, "TestRecord (" + uid + ")"},
        {&named, 4, " \"box\""},
        {&unnamed, 4, "TestRecord (" + uid + ")"},
        {&named, 1 | 2, "QOR.TestRecord"},
        {&named, 8, " (" + id + ")"},
        {&named, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->GetQualifiedName(c.flags), c.expected) << c.flags;
    }
}

TEST_F(ObjectTest, ScriptDefaultsWithoutAScriptMachine) {
    TestRecord object("plain");
    EXPECT_EQ(object.PushToLua(nullptr, true), 0);
    EXPECT_TRUE(object.OnPushToLua(nullptr, false));
    EXPECT_EQ(object.FindScriptEvent(nullptr, "Update"), 0);
    // Here -1 is the default answer, while the lookups around it answer 0.
    EXPECT_EQ(object.CanSetScriptField(nullptr, "x"), -1);
    EXPECT_EQ(object.FindScriptField(nullptr, "x"), 0);
    EXPECT_EQ(object.SetScriptEvent(nullptr, "x"), 0);
    EXPECT_FALSE(object.Binding().Pushed);
    EXPECT_TRUE(object.Destroy());
}

TEST_F(ObjectTest, DestroyFailureIsLoggedAndDestructionGoesOn) {
    Object::ScriptHooks saved = Object::GetScriptHooks();
    Object::ScriptHooks failing;
    failing.Destroy = [](Object&) { return false; };
    Object::SetScriptHooks(failing);
    ::QOR::Test::LogCapture log;
    {
        TestRecord object("boxed");
        // The object is destroyed at the closing brace, while the failing hook is installed; the
        // hook's false must lead to one log line and nothing worse.
        object.Binding().Pushed = true;
    }
    // Restored before the check, because the hooks are shared by the whole process and later tests
    // need the saved ones.
    Object::SetScriptHooks(saved);
    EXPECT_EQ(log.Count("Cannot remove boxed (ID "), 1);
}

TEST_F(ObjectTest, StringTreeOfAnObject) {
    TestRecord object("root");
    // The qualified call bypasses any override in TestRecord, so the lines counted are those of
    // the base class.
    auto tree = object.Object::SaveStrings();
    ASSERT_EQ(tree->GetLineQuantity(), 4);
    EXPECT_EQ(tree->GetLine(0), "QOR.Object <root>");
    EXPECT_EQ(tree->GetLine(2), "ID   = " + std::to_string(object.GetID()));
    EXPECT_EQ(tree->GetLine(3), "refs = 0");
    EXPECT_EQ(tree->GetChildQuantity(), 0);

    ObjectPointer<TestController> a(new TestController("a")), b(new TestController("b"));
    object.AttachController(a);
    object.AttachController(b);
    tree = object.Object::SaveStrings();
    ASSERT_EQ(tree->GetChildQuantity(), 1);
    EXPECT_EQ(tree->GetChild(0)->GetLine(0), "controllers");
    EXPECT_EQ(tree->GetChild(0)->GetChildQuantity(), 2);

    Object unnamed;
    EXPECT_EQ(unnamed.SaveStrings()->GetLine(0), "QOR.Object <>");
}

TEST_F(ObjectTest, ProgressCallbackClearedWithTheLastLiveObject) {
    // The callback is cleared when the last live object goes. With others alive, the object made
    // below would not be the last and the check would mean nothing.
    if (Object::GetInUseQuantity() != 0) GTEST_SKIP() << "other objects are alive";
    System::SetProgressCallback([](void*, double, double, int) {}, nullptr);
    { Object only; }
    EXPECT_EQ(System::GetProgressCallback(nullptr), nullptr);
}

TEST_F(ObjectTest, EveryStreamableClassIsInTheFactoryTable) {
    // The classes come from the factory definitions in the sources.
    const std::vector<std::string> defined = ::QOR::Test::DefinedFactoryTypes();
    // Makes sure that the scan of the sources found known classes; an empty list would leave
    // nothing to check against the table.
    for (const char* name : {"QOR.Object", "QOR.FloatArray", "QOR.Plane3dArray", "QOR.Script"})
        EXPECT_NE(std::find(defined.begin(), defined.end(), name), defined.end()) << name;
    ::QOR::Test::ExpectEveryDefinedFactoryRegistered();
    // The table is keyed by the short name, without the QOR. prefix.
    EXPECT_EQ(Object::FindFactory("QOR.FloatArray"), nullptr);
    // A second registration under a present key keeps the first factory.
    EXPECT_FALSE(Object::InsertFactory("FloatArray", &Object::Factory));
    EXPECT_NE(Object::FindFactory("FloatArray"), &Object::Factory);
}

}  // namespace
}  // namespace QOR
