// What the readers and writers ask of objects and properties: animation through curve nodes
// on layers (with stand-ins for the animation classes), overridden flags, the name prefix of
// the writers, the time stamp of file headers, the shared bases of UI objects, curves and
// binding tables, and the guard that gives a field file back its creation context.
#include "fbx/core/KFbxReaderWriterHelpers.h"

#include <gtest/gtest.h>

#include "fbx/core/KFbxBindingTableBase.h"
#include "fbx/core/KFbxTimeStamp.h"
#include "fbx/core/KFbxUIObject.h"
#include "fbx/io/KFbx.h"
#include "support/FbxAnimationDoubles.h"

namespace QOR::Fbx {
namespace {

using Test::FbxAnimationTest;
using Test::FbxTest;
using Test::TestCurve;
using Test::TestLayer;
using Test::TestStack;
using Test::TestWidget;

// The scene of the writers' queries: a stack with a layer, and a widget in the scene.
class AnimationTest : public FbxAnimationTest {
protected:
    // The base set-up goes first, since the scene and the widget are created with its manager.
    void SetUp() override {
        FbxAnimationTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
        stack = AddStack(scene, "Take 001");
        layer = LayerOf(stack);
        widget = TestWidget::Create(manager, "widget");
        // Creating the widget does not place it in a scene; this connection does, and GetScene
        // relies on it.
        widget->RootProperty.ConnectDstObject(scene);
    }

    KFbxScene* scene = nullptr;
    TestStack* stack = nullptr;
    TestLayer* layer = nullptr;
    TestWidget* widget = nullptr;
};

TEST_F(AnimationTest, CurvesOfProperties) {
    // The request to create is turned down, not only the search: a property without the Animatable
    // flag gets neither a curve nor a curve node.
    EXPECT_EQ(widget->Title.GetCurve(layer, true), nullptr) << "not animatable";
    EXPECT_EQ(widget->Title.GetCurveNode(layer, true), nullptr);
    EXPECT_EQ(widget->Weight.GetCurveNode(layer, false), nullptr);
    // Without a layer there is nowhere to put a new node, so the request to create has no effect.
    EXPECT_EQ(widget->Weight.GetCurveNode(nullptr, true), nullptr);

    // One call does all the wiring: it makes the curve node, enters it on the layer, makes the
    // curve and sets the Animated flag, as the checks below show one by one.
    KFbxAnimCurve* curve = widget->Weight.GetCurve(layer, true);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(widget->Weight.GetFlag(PropertyFlag::Animated));
    KFbxAnimCurveNode* node = widget->Weight.GetCurveNode(layer, false);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(layer->IsMember(node));
    EXPECT_EQ(widget->Weight.GetCurve(layer, false), curve) << "found again";
    // The single channel of a number property bears the property's name.
    EXPECT_EQ(widget->Weight.GetCurveForChannel(layer, "Weight"), curve);
    EXPECT_EQ(widget->Weight.GetCurveForChannel(layer, "Nope"), nullptr);
    EXPECT_EQ(widget->Weight.GetCurveNodeForStack(false, "Take 001"), node);
    // A null stack name is accepted and finds the node in the scene's one stack, while a name that
    // matches no stack gives null.
    EXPECT_EQ(widget->Weight.GetCurveNodeForStack(false, nullptr), node);
    EXPECT_EQ(widget->Weight.GetCurveNodeForStack(false, "Take 002"), nullptr);
    // The layer is connected to the stack and not to the animated object, so it can be reached
    // from the stack only.
    EXPECT_EQ(widget->GetSrcAnimLayer(0), nullptr);
    EXPECT_EQ(stack->GetSrcAnimLayer(0), layer);
    EXPECT_EQ(widget->GetScene(), scene);
}

TEST_F(AnimationTest, AnimationQueriesOfTheWriters) {
    EXPECT_FALSE(ObjectHasAnimation(nullptr));
    EXPECT_FALSE(ObjectHasAnimation(widget));
    auto* curve = static_cast<TestCurve*>(widget->Weight.GetCurve(layer, true));
    ASSERT_NE(curve, nullptr);
    // The curve and its node already exist here; what counts as animation is a key, not the
    // wiring.
    EXPECT_FALSE(ObjectHasAnimation(widget)) << "a curve without keys";
    EXPECT_FALSE(PropertyChannelHasAnimation(widget, "Weight", ""));
    curve->values.assign(1, 0.0f);
    EXPECT_TRUE(ObjectHasAnimation(widget));
    // An empty channel name accepts the property's channel whatever it is called; a given name has
    // to match.
    EXPECT_TRUE(PropertyChannelHasAnimation(widget, "Weight", ""));
    EXPECT_TRUE(PropertyChannelHasAnimation(widget, "Weight", "Weight"));
    EXPECT_FALSE(PropertyChannelHasAnimation(widget, "Weight", "X"));
    EXPECT_FALSE(PropertyChannelHasAnimation(widget, nullptr, ""));
    EXPECT_FALSE(widget->RootProperty.GetPage()->IsNameCacheOpen()) << "the batch is closed";

    // A curve node on a property that is not animatable does not count.
    widget->Weight.ModifyFlag(PropertyFlag::Animatable, false);
    EXPECT_FALSE(PropertyChannelHasAnimation(widget, "Weight", ""));
    EXPECT_FALSE(ObjectHasAnimation(widget));
}

TEST_F(FbxTest, OverriddenFlagsAndNamePrefixes) {
    TestWidget* a = TestWidget::Create(manager, "a");
    TestWidget* b = TestWidget::Create(manager, "b");
    EXPECT_FALSE(HasOverriddenFlags(b->Weight)) << "the class's flags";
    // An override made on one object; a has the same class and must not see it.
    b->Title.ModifyFlag(PropertyFlag::NotSaved, true);
    EXPECT_TRUE(HasOverriddenFlags(b->Title));
    EXPECT_FALSE(HasOverriddenFlags(a->Title));

    struct Case {
        const char* prefix;
        const char* name;
        const char* result;
    };
    // What stands before the first "::" is exchanged for the prefix, so "a::b::c" keeps "b::c". A
    // name with nothing after its separator gives an empty string, without the prefix, and a null
    // prefix acts like an empty one.
    for (const Case& c :
         {Case{"Model::", "ns::Cube", "Model::Cube"}, Case{"Model::", "Cube", "Model::Cube"},
          Case{"Model::", "ns::", ""}, Case{nullptr, "ns::Cube", "Cube"}, Case{"", "Cube", "Cube"},
          Case{"P::", "a::b::c", "P::b::c"}})
        EXPECT_EQ(ReplaceNamespacePrefix(c.prefix, c.name), c.result) << c.name;

    KFbxObject* plain = KFbxObject::Create(manager, "plain");
    EXPECT_EQ(KFbxCast<TestWidget>(plain), nullptr);
    // The cast gives the null pointer a type for the template to work with; a null goes in and a
    // null comes out.
    EXPECT_EQ(KFbxCast<TestWidget>(static_cast<KFbxPlug*>(nullptr)), nullptr);
    EXPECT_EQ(KFbxCast<TestWidget>(a), a);
    EXPECT_EQ(KFbxCast<KFbxObject>(a), a);
}

TEST(KFbxTimeStampTest, LocalTime) {
    KFbxTimeStamp stamp;
    EXPECT_EQ(stamp.mYear + stamp.mMonth + stamp.mMillisecond, 0);
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 2 is March and the stamp must
    // show month 3.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // Lets mktime find out whether daylight saving applies. A fixed answer could move the hour by
    // one in some time zones and fail the check for 14.
    local.tm_isdst = -1;
    // A time_t carries whole seconds, so the 250 milliseconds are added afterwards.
    const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&local)) +
                        std::chrono::milliseconds(250);
    stamp.SetTo(moment);
    EXPECT_EQ(stamp.mYear, 2024);
    EXPECT_EQ(stamp.mMonth, 3);
    EXPECT_EQ(stamp.mDay, 3);
    EXPECT_EQ(stamp.mHour, 14);
    EXPECT_EQ(stamp.mMinute, 5);
    EXPECT_EQ(stamp.mSecond, 9);
    EXPECT_EQ(stamp.mMillisecond, 250);
    stamp.SetToNow();
    EXPECT_GE(stamp.mYear, 2024);
    stamp.Clear();
    EXPECT_EQ(stamp.mDay, 0);
}

class TestBindingTable : public KFbxBindingTableBase {
public:
    // Empty until the test registers the class and stores the result here; objects of the class
    // must not be created before that.
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    TestBindingTable(KFbxSdkManager* manager, const char* name)
        : KFbxBindingTableBase(manager, name) {}
};

TEST_F(FbxTest, BindingTablesGrowByHalf) {
    // Has to come before CreateObject, which finds the function that makes the object through this
    // class id.
    TestBindingTable::ClassId = manager->RegisterClass(
        "TestBindingTable", KFbxBindingTableBase::ClassId, &KFbxCreate<TestBindingTable>);
    auto* table =
        static_cast<TestBindingTable*>(manager->CreateObject(TestBindingTable::ClassId, "table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetEntryByDestination("x"), nullptr);
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i) {
        KFbxBindingTableEntry* entry = table->AddNewEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->GetSource(), "");
        EXPECT_EQ(entry->GetUserDataPtr(), nullptr);
        entry->SetDestination((KString("d") + i).GetBuffer());
        capacities.push_back(table->GetCapacity());
    }
    // Each growth adds half of the capacity but at least one: 1 to 2 (half of 1 is 0), 2 to 3, 3
    // to 4, then 4 to 6 for the fifth entry.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 6}));
    // The addresses are compared, so the search must return the table's own entry and not a copy
    // of it.
    EXPECT_EQ(table->GetEntryByDestination("d3"), &table->GetEntry(3));
    EXPECT_EQ(table->GetEntryByDestination("D3"), nullptr);

    auto* copy =
        static_cast<TestBindingTable*>(manager->CreateObject(TestBindingTable::ClassId, "copy"));
    // An entry that the copy has to replace: with "old" kept, the count would be 6 and not 5.
    copy->AddNewEntry()->SetDestination("old");
    copy->Copy(*table);
    EXPECT_EQ(copy->GetEntryCount(), 5);
    EXPECT_STREQ(copy->GetEntry(4).GetDestination(), "d4");
    // Copy takes over the source's name as well as its entries.
    EXPECT_STREQ(copy->GetName(), "table");
    KFbxObject* other = KFbxObject::Create(manager, "other");
    table->Copy(*other);
    EXPECT_EQ(table->GetEntryCount(), 5) << "another class changes nothing";
}

TEST_F(FbxTest, CurveAndUIBases) {
    KFbxClassIdOf(eFbxClass_KFbxAnimCurve) = manager->RegisterClass(
        "TestCurve", KFbxAnimCurveBase::ClassId, &KFbxCreate<TestCurve>, "AnimationCurve");
    KFbxObject* made = manager->CreateObject(KFbxAnimCurve::ClassId, "curve");
    auto* curve = KFbxCast<KFbxAnimCurveBase>(made);
    ASSERT_NE(curve, nullptr);
    // What a curve class does not override: the infinite time and an empty interval.
    EXPECT_TRUE(curve->KFbxAnimCurveBase::KeyGetTime(0).IsInfinite());
    // Values other than zero show that both ends are overwritten even though the call returns
    // false.
    KTime start(5), stop(9);
    EXPECT_FALSE(curve->KFbxAnimCurveBase::GetTimeInterval(start, stop));
    EXPECT_EQ(start.Get(), 0);
    EXPECT_EQ(stop.Get(), 0);
    EXPECT_EQ(curve->GetPreExtrapolation(), 1);
    EXPECT_EQ(curve->GetPostExtrapolationCount(), 0);
    EXPECT_EQ(made->GetObjectTypePrefix(), "");
    EXPECT_STREQ(KFbxUIObject::ClassId.GetFbxFileTypeName(), "KFbxUIObject");
}

TEST(KBaseArrayTest, CopiesShareThePointedItems) {
    // The array holds pointers to these two, so a copy has its own list but points at the same
    // integers; adding to the copy leaves the first array at 2.
    int a = 1, b = 2;
    KBaseArray<int*> array;
    array.Add(&a);
    array.Add(&b);
    KBaseArray<int*> copy(array);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy[1], &b);
    copy.Add(&a);
    EXPECT_EQ(array.GetCount(), 2);
    // The second name makes the next line assign the array to itself. The three items must
    // survive, which they would not if the old block were released before the copying.
    KBaseArray<int*>& same = copy;
    copy = same;
    EXPECT_EQ(copy.GetCount(), 3);
    KBaseArray<int*> empty;
    copy = empty;
    EXPECT_EQ(copy.GetCount(), 0);

    // Insertion: an index past the end appends; a full block doubles.
    KBaseArray<int64_t> items;
    // The array is empty, so index 5 is past the end; the item goes to position 0, which is the
    // index returned.
    EXPECT_EQ(items.InsertAt(5, 10), 0);
    for (int64_t i = 1; i < 4; ++i) items.Add(i);
    // Capacity counts blocks and not items: four items still fit into the first block, and the
    // fifth raises it to 2.
    EXPECT_EQ(items.GetCapacity(), 1);
    items.InsertAt(0, 99);
    EXPECT_EQ(items.GetCapacity(), 2);
    EXPECT_EQ(items[0], 99);
}

TEST(FieldFileContextGuardTest, RestoresTheContextOfItsFileOnly) {
    int outer = 0, inner = 0, nested = 0;
    KFbx file;
    EXPECT_EQ(file.GetCreationContext(), nullptr);
    file.SetCreationContext(&outer);
    {
        // The guard notes the context when it is made and puts it back when its scope ends,
        // whatever was set in between. Here deeper notes inner and undoes nested, then guard
        // returns to outer although the file holds null by then.
        FieldFileContextGuard guard(&file);
        file.SetCreationContext(&inner);
        {
            FieldFileContextGuard deeper(&file);
            file.SetCreationContext(&nested);
        }
        EXPECT_EQ(file.GetCreationContext(), &inner);
        file.SetCreationContext(nullptr);
    }
    EXPECT_EQ(file.GetCreationContext(), &outer);

    // A context saved as NULL is restored as NULL; a guard without a file does nothing.
    file.SetCreationContext(nullptr);
    {
        FieldFileContextGuard guard(&file);
        file.SetCreationContext(&inner);
        // Destroyed before guard, as locals go in reverse order; having no file, it leaves inner
        // in place for guard to replace.
        FieldFileContextGuard none(nullptr);
    }
    EXPECT_EQ(file.GetCreationContext(), nullptr);

    // Resetting the file keeps the context: it belongs to the reader.
    file.SetCreationContext(&outer);
    file.ProjectReset();
    EXPECT_EQ(file.GetCreationContext(), &outer);
}

}  // namespace
}  // namespace QOR::Fbx
