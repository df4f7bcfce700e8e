// Connections between properties and objects: order at both ends, duplicates, the owners'
// veto, class views that follow connects and disconnects, property-only queries, and what a
// destroyed object or property leaves behind (nothing).
#include "fbx/core/KFbxConnectionPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fbx/core/KFbxQuery.h"
#include "fbx/core/PropertyPage.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using Test::TestGuard;
using Test::TestWidget;

// Exercises links between connection points, first through the properties of objects and then on
// bare points. In the object tests a connection has to pass both owners before it is listed at the
// two ends, and lookups by class read filtered views of those lists, which the fixture's helper
// gathers into a vector. The bare-point tests attach views with filters of their own and compare
// lists and views with what plain vectors hold after the same steps. Each filter is declared
// before the points whose views hold it, because locals are destroyed in reverse order.
class KFbxConnectionTest : public FbxTest {
protected:
    // Asks by class, so on a side that holds connections a call can itself make the view of that
    // class and raise the point's sub-point count.
    std::vector<KFbxObject*> Sources(const KFbxProperty& property, const KFbxClassId& classId) {
        std::vector<KFbxObject*> found;
        for (int i = 0; i < property.GetSrcObjectCount(classId); ++i)
            found.push_back(property.GetSrcObject(classId, i));
        return found;
    }
};

TEST_F(KFbxConnectionTest, BothEndsKeepConnectionOrder) {
    KFbxObject* a = KFbxObject::Create(manager, "A");
    KFbxObject* b = KFbxObject::Create(manager, "B");
    KFbxObject* c = KFbxObject::Create(manager, "C");
    ASSERT_TRUE(a->RootProperty.ConnectSrcObject(b));
    // The same kind of link made from its source end: connecting a as a destination of c puts c
    // among the sources of a, behind b.
    ASSERT_TRUE(c->RootProperty.ConnectDstObject(a));
    EXPECT_EQ(Sources(a->RootProperty, KFbxObject::ClassId), (std::vector<KFbxObject*>{b, c}));
    EXPECT_EQ(b->RootProperty.GetDstObjectAny(0), a);
    EXPECT_EQ(c->RootProperty.GetDstObjectAny(0), a);
    EXPECT_EQ(b->RootProperty.GetDstObjectCountAny(), 1);
    EXPECT_TRUE(a->RootProperty.IsConnectedSrcObject(b));
    EXPECT_TRUE(b->RootProperty.IsConnectedDstObject(a));
    EXPECT_FALSE(b->RootProperty.IsConnectedSrcObject(a));
    // Index 2 is one past the two sources, and a lookup out of range answers null.
    EXPECT_EQ(a->RootProperty.GetSrcObjectAny(2), nullptr);
    // The bare-point tests below pass this same type, 6, to ConnectSrc for their ordinary links.
    EXPECT_EQ(a->RootProperty.GetConnectionPoint()->GetSrcType(0), 6) << "a plain connection";

    EXPECT_FALSE(a->RootProperty.ConnectSrcObject(a)) << "not to itself";
    EXPECT_FALSE(a->RootProperty.ConnectSrcObject(nullptr));
    // The stranger exists but was never linked to a. A disconnect that finds no link to remove
    // reports false.
    EXPECT_FALSE(a->RootProperty.DisconnectSrcObject(KFbxObject::Create(manager, "stranger")));
}

TEST_F(KFbxConnectionTest, DuplicatesAreRecordedTwice) {
    KFbxObject* a = KFbxObject::Create(manager, "A");
    KFbxObject* b = KFbxObject::Create(manager, "B");
    a->RootProperty.ConnectSrcObject(b);
    a->RootProperty.ConnectSrcObject(b);
    EXPECT_EQ(a->RootProperty.GetSrcObjectCountAny(), 2);
    EXPECT_EQ(b->RootProperty.GetDstObjectCountAny(), 2);
    // One call takes away one record, so two connects need two disconnects: after the first the
    // objects still count as connected, after the second they do not, and the third finds nothing
    // to remove.
    EXPECT_TRUE(a->RootProperty.DisconnectSrcObject(b));
    EXPECT_TRUE(a->RootProperty.IsConnectedSrcObject(b));
    EXPECT_TRUE(a->RootProperty.DisconnectSrcObject(b));
    EXPECT_FALSE(a->RootProperty.IsConnectedSrcObject(b));
    EXPECT_FALSE(a->RootProperty.DisconnectSrcObject(b));
}

// A refusal by either owner leaves both ends as they were, and the later stages never come.
TEST_F(KFbxConnectionTest, OwnersMayRefuse) {
    for (const bool refuseSource : {true, false}) {
        // Both ends are guards, so each can refuse and each logs the stages it is told about.
        TestGuard* source = TestGuard::Create(manager, "source");
        TestGuard* destination = TestGuard::Create(manager, "destination");
        (refuseSource ? source : destination)->refuseConnect = true;
        EXPECT_FALSE(destination->RootProperty.ConnectSrcObject(source));
        EXPECT_EQ(source->RootProperty.GetDstObjectCountAny(), 0);
        EXPECT_EQ(destination->RootProperty.GetSrcObjectCountAny(), 0);
        // An owner that was not asked has an empty log and passes here, so the test does not fix
        // which end is asked first. It does fix that neither owner hears more than the request.
        for (TestGuard* guard : {source, destination})
            for (int kind : guard->connectionEvents)
                EXPECT_EQ(kind, ConnectionEvent::eRequestConnect)
                    << "refused by source " << refuseSource;

        source->refuseConnect = destination->refuseConnect = false;
        // Without clearing, the request from the refused attempt could stand before the three
        // stages compared below.
        source->connectionEvents.clear();
        destination->connectionEvents.clear();
        ASSERT_TRUE(destination->RootProperty.ConnectSrcObject(source));
        // The whole sequence as both owners hear it when nobody refuses. The refused attempt above
        // stopped at the first of these stages.
        const std::vector<int> connected{ConnectionEvent::eRequestConnect,
                                         ConnectionEvent::eAboutToConnect,
                                         ConnectionEvent::eConnected};
        EXPECT_EQ(source->connectionEvents, connected);
        EXPECT_EQ(destination->connectionEvents, connected);

        (refuseSource ? source : destination)->refuseDisconnect = true;
        EXPECT_FALSE(destination->RootProperty.DisconnectSrcObject(source));
        EXPECT_TRUE(destination->RootProperty.IsConnectedSrcObject(source));
        EXPECT_EQ(source->RootProperty.GetDstObjectCountAny(), 1);
        // Lifted before the objects are destroyed, so that no refusal is in force while they let
        // go of the link that the refused disconnect left standing.
        source->refuseDisconnect = destination->refuseDisconnect = false;
        source->Destroy();
        destination->Destroy();
    }
}

// An owner whose class leaves connection events to KFbxObject is not told them, yet counts a
// change before each connection and disconnection made, as a told owner does, and none when
// the other end refuses: the counts move alike for both kinds of owner.
TEST_F(KFbxConnectionTest, PlainOwnersCountChangesAsToldOnesDo) {
    // The loop below rests on these answers: a widget leaves the events to KFbxObject and a guard
    // does not. If both classes answered alike, the two passes would compare a kind of owner with
    // itself.
    EXPECT_TRUE(KFbxObject::Create(manager, "plain")->TakesPlainConnectionEvents());
    EXPECT_TRUE(TestWidget::Create(manager, "widget")->TakesPlainConnectionEvents());
    EXPECT_FALSE(TestGuard::Create(manager, "guard")->TakesPlainConnectionEvents());
    std::vector<std::vector<int>> countsByKind;
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain" : "told");
        KFbxObject* mine = plain ? static_cast<KFbxObject*>(TestWidget::Create(manager, "mine"))
                                 : TestGuard::Create(manager, "mine");
        TestGuard* other = TestGuard::Create(manager, "other");
        // The changes since the start, at each end.
        const int mineAtStart = mine->GetChangeCount();
        const int otherAtStart = other->GetChangeCount();
        std::vector<int> counts;
        // Appends one pair, first the changes of mine and then those of other. The six calls in a
        // pass give the twelve numbers compared at the end.
        const auto note = [&] {
            counts.push_back(mine->GetChangeCount() - mineAtStart);
            counts.push_back(other->GetChangeCount() - otherAtStart);
        };
        note();
        ASSERT_TRUE(other->RootProperty.ConnectSrcObject(mine));
        note();
        // A second link in the opposite direction. Each of the two links adds one change at both
        // ends, whichever end is the source.
        ASSERT_TRUE(mine->RootProperty.ConnectSrcObject(other));
        note();
        // The same link is asked for from its destination and from its source. By either way the
        // refusal of the other end has to be known before mine counts a change.
        other->refuseConnect = true;
        EXPECT_FALSE(other->RootProperty.ConnectSrcObject(mine));
        EXPECT_FALSE(mine->RootProperty.ConnectDstObject(other));
        other->refuseConnect = false;
        note();
        other->refuseDisconnect = true;
        EXPECT_FALSE(other->RootProperty.DisconnectSrcObject(mine));
        other->refuseDisconnect = false;
        note();
        // The two links go one by one, the first with mine as the source and the second with mine
        // as the destination, and each removal counts one change at both ends.
        ASSERT_TRUE(other->RootProperty.DisconnectSrcObject(mine));
        ASSERT_TRUE(other->RootProperty.DisconnectDstObject(mine));
        note();
        EXPECT_EQ(mine->RootProperty.GetDstObjectCountAny(), 0);
        EXPECT_EQ(mine->RootProperty.GetSrcObjectCountAny(), 0);
        EXPECT_EQ(other->connectionEvents.back(), ConnectionEvent::eDisconnected);
        countsByKind.push_back(counts);
        mine->Destroy();
        other->Destroy();
    }
    EXPECT_EQ(countsByKind[0], countsByKind[1]);
    // In pairs of mine and other: 0 at the start, 1 after the first link, 2 after the second,
    // still 2 after the refused connects and again after the refused disconnect, then 4 once both
    // links are gone.
    EXPECT_EQ(countsByKind[0], (std::vector<int>{0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 4, 4}));
}

// Class lookups answer from views that the points keep up to date.
TEST_F(KFbxConnectionTest, ClassViewsFollowConnectsAndDisconnects) {
    KFbxObject* owner = KFbxObject::Create(manager, "owner");
    KFbxProperty& root = owner->RootProperty;
    TestWidget* node1 = TestWidget::Create(manager, "node1");
    TestGuard* material = TestGuard::Create(manager, "material");
    TestWidget* node2 = TestWidget::Create(manager, "node2");
    // Connected before a view of its class exists, so the count below has to fill the new view
    // from the list. The next two sources connect when that view already stands and have to reach
    // it by update.
    root.ConnectSrcObject(node1);
    EXPECT_EQ(root.GetSrcObjectCount(TestWidget::ClassId), 1) << "the view is made now";
    root.ConnectSrcObject(material);
    root.ConnectSrcObject(node2);
    EXPECT_EQ(Sources(root, TestWidget::ClassId), (std::vector<KFbxObject*>{node1, node2}));
    EXPECT_EQ(Sources(root, TestGuard::ClassId), (std::vector<KFbxObject*>{material}));
    EXPECT_EQ(root.GetSrcObjectCountAny(), 3);
    // Taking out the first widget moves the later one down: node2 answers at index 0, and index 1
    // is now past the end.
    root.DisconnectSrcObject(node1);
    EXPECT_EQ(root.GetSrcObject(TestWidget::ClassId, 0), node2);
    EXPECT_EQ(root.GetSrcObject(TestWidget::ClassId, 1), nullptr);
    // One view per class asked about: the connection events, which look for the owner's
    // documents among its few destinations, make none.
    EXPECT_EQ(root.GetConnectionPoint()->GetSubPointCount(), 3);

    // A view keeps the main list's order when a source comes back.
    root.ConnectSrcObject(node1);
    // The main list is now material, node2, node1, because a source that returns goes to the end
    // and does not get its old place back.
    EXPECT_EQ(Sources(root, TestWidget::ClassId), (std::vector<KFbxObject*>{node2, node1}));
    EXPECT_EQ(root.FindSrcObject(TestWidget::ClassId, "node1"), node1);

    // Finding by name from a start index skips the earlier matches.
    TestWidget* twin = TestWidget::Create(manager, "node2");
    // The widgets are now node2, node1 and twin, and twin bears the name node2 as well. A search
    // from 0 stops at the first of them, while a search from 1 passes it and ends at twin.
    root.ConnectSrcObject(twin);
    EXPECT_EQ(root.FindSrcObject(TestWidget::ClassId, "node2", 0), node2);
    EXPECT_EQ(root.FindSrcObject(TestWidget::ClassId, "node2", 1), twin);
    EXPECT_EQ(root.FindSrcObject(TestWidget::ClassId, "nobody", 0), nullptr);

    // One call removes node2, node1 and twin. The guard is not of that class and stays, as the
    // view of all objects shows.
    EXPECT_TRUE(root.DisconnectAllSrcObjectsOfClass(TestWidget::ClassId));
    EXPECT_EQ(Sources(root, KFbxObject::ClassId), (std::vector<KFbxObject*>{material}));
    EXPECT_EQ(root.GetSrcObjectCount(KFbxClassId()), 0) << "no class, no view";
}

TEST_F(KFbxConnectionTest, ViewsSelectByRunTimeClass) {
    // Registered without an allocator of its own, so creation goes up to the parent class, yet the
    // object made must carry the new class as its run-time class.
    KFbxClassId special = manager->RegisterClass("TestSpecialWidget", TestWidget::ClassId, nullptr);
    KFbxObject* special1 = manager->CreateObject(special, "special");
    ASSERT_NE(special1, nullptr) << "made by TestWidget's allocator";
    EXPECT_TRUE(special1->GetRuntimeClassId() == special);
    EXPECT_TRUE(special1->HasRuntimeClass());
    KFbxObject* plain = TestWidget::Create(manager, "plain");
    KFbxObject* owner = KFbxObject::Create(manager, "owner");
    owner->RootProperty.ConnectSrcObject(plain);
    owner->RootProperty.ConnectSrcObject(special1);
    // The kind test works from child to parent and not back: the view of the registered class
    // holds special1 alone, while the view of TestWidget holds plain and special1.
    EXPECT_EQ(Sources(owner->RootProperty, special), (std::vector<KFbxObject*>{special1}));
    EXPECT_EQ(owner->RootProperty.GetSrcObjectCount(TestWidget::ClassId), 2);
}

// A query derived from the class query that narrows it further: a view made for it asks its
// own check, both when it is filled and at each later connection, never the class query's alone.
TEST_F(KFbxConnectionTest, ViewsOfDerivedClassQueriesAskTheirOwnCheck) {
    class KeptWidgets : public KFbxQueryClassId {
    public:
        KeptWidgets() : KFbxQueryClassId(TestWidget::ClassId) {}
        uint32_t GetUniqueId() const override { return 1u; }
        // Passes a property whose owner is of the class and has a name starting with keep; rfind
        // with position 0 tries a match at the very start and nowhere else. So keep1 passes, drop
        // fails on its name, and keep-but-no-widget fails on its class. The owner is tested for
        // null before its name is read.
        bool IsValidConnection(const KFbxProperty& property, int type) const override {
            const KFbxObject* owner = property.GetFbxObject();
            return KFbxQueryClassId::IsValidConnection(property, type) && owner &&
                   std::string(owner->GetName()).rfind("keep", 0) == 0;
        }
    };
    KFbxObject* owner = KFbxObject::Create(manager, "owner");
    KFbxObject* keep1 = TestWidget::Create(manager, "keep1");
    owner->RootProperty.ConnectSrcObject(TestWidget::Create(manager, "drop"));
    owner->RootProperty.ConnectSrcObject(keep1);
    owner->RootProperty.ConnectSrcObject(KFbxObject::Create(manager, "keep-but-no-widget"));

    KeptWidgets* kept = KFbxNew<KeptWidgets>();
    ASSERT_NE(kept, nullptr);
    KFbxQueryClassId* widgets = KFbxQueryClassId::NewQuery(TestWidget::ClassId);
    ASSERT_NE(widgets, nullptr);
    // Both queries name the same class on the same point, so a view shared on the class alone
    // would give one answer to both. The narrower query must count keep1, the class query drop and
    // keep1.
    EXPECT_EQ(owner->RootProperty.GetSrcCount(kept), 1);
    EXPECT_EQ(owner->RootProperty.GetSrcCount(widgets), 2);

    // From here on both views exist, and new sources reach them at connection time: keep2 raises
    // the narrow count to 2, while drop2 and keep2 raise the class count from 2 to 4.
    KFbxObject* keep2 = TestWidget::Create(manager, "keep2");
    owner->RootProperty.ConnectSrcObject(TestWidget::Create(manager, "drop2"));
    owner->RootProperty.ConnectSrcObject(keep2);
    ASSERT_EQ(owner->RootProperty.GetSrcCount(kept), 2);
    EXPECT_EQ(owner->RootProperty.GetSrc(kept, 0).GetFbxObject(), keep1);
    EXPECT_EQ(owner->RootProperty.GetSrc(kept, 1).GetFbxObject(), keep2);
    EXPECT_EQ(owner->RootProperty.GetSrcCount(widgets), 4);
    // The views hold their own references; they go with the owner.
    kept->Unref();
    widgets->Unref();
}

TEST_F(KFbxConnectionTest, PropertiesConnectToPropertiesAndObjects) {
    // Guards own the two properties, so the events of the disconnections further down can be read
    // from their logs.
    TestGuard* left = TestGuard::Create(manager, "left");
    TestGuard* right = TestGuard::Create(manager, "right");
    KFbxProperty out = KFbxProperty::Create(left, DTNumber, "out");
    KFbxProperty in = KFbxProperty::Create(right, DTNumber, "in");
    KFbxObject* object = KFbxObject::Create(manager, "object");
    ASSERT_TRUE(in.ConnectSrcProperty(out));
    ASSERT_TRUE(in.ConnectSrcObject(object));
    EXPECT_EQ(in.GetSrcPropertyCount(), 1) << "objects are not plain properties";
    EXPECT_EQ(in.GetSrcProperty(0), out);
    // An index past the end gives a property equal to a default-constructed one, the counterpart
    // of the null that object lookups return.
    EXPECT_EQ(in.GetSrcProperty(1), KFbxProperty());
    EXPECT_EQ(out.GetDstPropertyCount(), 1);
    EXPECT_EQ(in.GetSrcObjectCountAny(), 1);
    EXPECT_TRUE(out.IsConnectedDstProperty(in));

    // Destroying a connected property tells both owners about each disconnection.
    left->connectionEvents.clear();
    right->connectionEvents.clear();
    // A copy of the handle names the same property. Destroying through the copy removes the
    // property itself, so the test does not use the first handle after this.
    KFbxProperty doomed = in;
    EXPECT_TRUE(doomed.Destroy());
    // Of the two links that the destroyed property had, left owns an end of one, the link from
    // out, and therefore hears the three stages once.
    const std::vector<int> disconnected{ConnectionEvent::eRequestDisconnect,
                                        ConnectionEvent::eAboutToDisconnect,
                                        ConnectionEvent::eDisconnected};
    EXPECT_EQ(left->connectionEvents, disconnected);
    EXPECT_EQ(out.GetDstPropertyCount(), 0);
    // The object at the other link keeps no event log, so its side is checked by the count of its
    // destinations.
    EXPECT_EQ(object->RootProperty.GetDstCount(), 0);

    // Removing an entry directly lets go of its connections without events.
    KFbxProperty second = KFbxProperty::Create(right, DTNumber, "second");
    second.ConnectSrcProperty(out);
    left->connectionEvents.clear();
    // Taking the entry off the page skips the events but not the unlinking: left hears nothing,
    // and out still loses its destination.
    right->RootProperty.GetPage()->RemoveProperty(second.GetId());
    EXPECT_TRUE(left->connectionEvents.empty());
    EXPECT_EQ(out.GetDstPropertyCount(), 0);
}

TEST_F(KFbxConnectionTest, ConnectionsAreNeverInherited) {
    TestWidget* model = TestWidget::Create(manager, "model");
    KFbxObject* source = KFbxObject::Create(manager, "source");
    model->Weight.ConnectSrcObject(source);
    // Made with model as the object it is created from. The source connected to the model's Weight
    // must not show up at the instance's Weight, neither in the count nor in the test for a link.
    auto* instance =
        static_cast<TestWidget*>(manager->CreateObjectFrom(TestWidget::ClassId, "instance", model));
    EXPECT_EQ(instance->Weight.GetSrcObjectCountAny(), 0);
    EXPECT_FALSE(instance->Weight.IsConnectedSrcObject(source));
    EXPECT_EQ(model->Weight.GetSrcObjectCountAny(), 1);
}

// Every connection and view that held a destroyed object lets go of it.
TEST_F(KFbxConnectionTest, DestroyedObjectsLeaveNothingBehind) {
    const int before = manager->GetObjectCount();
    KFbxObject* hub = KFbxObject::Create(manager, "hub");
    TestWidget* widget = TestWidget::Create(manager, "widget");
    KFbxObject* sink = KFbxObject::Create(manager, "sink");
    // The widget gets tied in four ways: as a source of hub that a class view also holds, as a
    // destination of sink, through Weight as a property source of hub, and through Title as a
    // destination of probe. The checks after its destruction look at the far end of each tie.
    hub->RootProperty.ConnectSrcObject(widget);
    EXPECT_EQ(hub->RootProperty.GetSrcObjectCount(TestWidget::ClassId), 1);
    widget->RootProperty.ConnectSrcObject(sink);
    widget->Weight.ConnectDstObject(hub);
    KFbxProperty probe = KFbxProperty::Create(sink, DTNumber, "probe");
    widget->Title.ConnectSrcProperty(probe);

    widget->Destroy();
    EXPECT_EQ(hub->RootProperty.GetSrcObjectCountAny(), 0);
    EXPECT_EQ(hub->RootProperty.GetSrcObjectCount(TestWidget::ClassId), 0);
    EXPECT_EQ(hub->RootProperty.GetSrcPropertyCount(), 0);
    EXPECT_EQ(sink->RootProperty.GetDstObjectCountAny(), 0);
    EXPECT_EQ(probe.GetDstPropertyCount(), 0);
    // Three objects were made since the count was taken and the widget is gone, which leaves hub
    // and sink. The probe is a property and does not count as an object.
    EXPECT_EQ(manager->GetObjectCount(), before + 2);
}

TEST(KFbxConnectionPointTest, ViewsWithTheirOwnFilters) {
    // The filter outlives the points, whose views hold it.
    struct OnlyFilter : KFbxConnectionPointFilter {
        // Accepts a single point by its address, so until mAccepted is set no real point passes.
        bool IsValid(KFbxConnectionPoint* point) const override { return point == mAccepted; }
        // Equality by identity: asking twice with this filter finds the view already made for it,
        // and a different filter object never matches it.
        bool IsEqual(const KFbxConnectionPointFilter* other) const override {
            return other == this;
        }
        const KFbxConnectionPoint* mAccepted = nullptr;
    } filter;
    KFbxConnectionPoint hub, a, b;
    // Set before any source connects, because the filter is asked as links are made.
    filter.mAccepted = &b;
    KFbxConnectionPoint* view = hub.GetSubPoint(&filter);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(hub.GetSubPoint(&filter), view);
    EXPECT_TRUE(hub.ConnectSrc(&a, 6));
    EXPECT_TRUE(hub.ConnectSrc(&b, 6));
    // Both points are sources of hub, but a does not pass the filter, so the view holds one of the
    // two.
    EXPECT_EQ(view->GetSrcCount(), 1);
    EXPECT_EQ(view->GetSrc(0), &b);
    EXPECT_FALSE(hub.ConnectSrc(&hub, 6));
    EXPECT_FALSE(hub.ConnectSrc(nullptr, 6));
    // Connecting through a view connects its point.
    KFbxConnectionPoint c;
    EXPECT_FALSE(view->ConnectSrc(&c, 6)) << "the view's filter refuses c";
    EXPECT_TRUE(hub.DisconnectSrc(&b));
    EXPECT_EQ(view->GetSrcCount(), 0);
    EXPECT_EQ(b.GetDstCount(), 0);
    // Just a is left. Removing b took it out of the view too, and c, refused by the view, never
    // reached the hub behind it.
    EXPECT_EQ(hub.GetSrcCount(), 1);
}

// Every view keeps exactly its filter's part of the point's list, in order, through repeated
// connections, more views than a point records, and a view that leaves from the middle.
TEST(KFbxConnectionPointTest, ViewsFollowRepeatsAndManyViews) {
    struct SomeFilter : KFbxConnectionPointFilter {
        // A plain search in the accepted points. It says nothing of how often a point is linked;
        // the views have to follow repeated links by themselves.
        bool IsValid(KFbxConnectionPoint* point) const override {
            return std::find(mAccepted.begin(), mAccepted.end(), point) != mAccepted.end();
        }
        bool IsEqual(const KFbxConnectionPointFilter* other) const override {
            return other == this;
        }
        std::vector<KFbxConnectionPoint*> mAccepted;
    };
    // The filters outlive the points, whose views hold them.
    std::vector<SomeFilter> filters(40);
    KFbxConnectionPoint hub, a, b, c;
    // Handed out in turn by index modulo 3, so filters 0, 3 and 6 accept a, filters 1 and 4 accept
    // b and c, and filters 2 and 5 accept a and c. Filter 39 falls in the first group.
    const std::vector<std::vector<KFbxConnectionPoint*>> accepted{{&a}, {&b, &c}, {&a, &c}};
    for (size_t i = 0; i < filters.size(); ++i) filters[i].mAccepted = accepted[i % 3];
    std::vector<KFbxConnectionPoint*> views;
    // Works out what each view should hold by running its filter over the hub's current list,
    // which carries over order and repeats. It pairs views[i] with filters[i], so views must be
    // added in the order of their filters.
    auto expectInStep = [&](const char* step) {
        for (size_t i = 0; i < views.size(); ++i) {
            std::vector<KFbxConnectionPoint*> expected, held;
            for (int s = 0; s < hub.GetSrcCount(); ++s)
                if (filters[i].IsValid(hub.GetSrc(s))) expected.push_back(hub.GetSrc(s));
            for (int s = 0; s < views[i]->GetSrcCount(); ++s) held.push_back(views[i]->GetSrc(s));
            EXPECT_EQ(held, expected) << step << ", view " << i;
        }
    };
    // These three views exist before the first link and learn of every source by update, unlike
    // the views made after a is connected.
    for (int i = 0; i < 3; ++i) views.push_back(hub.GetSubPoint(&filters[i]));
    ASSERT_TRUE(hub.ConnectSrc(&a, 6));
    {
        // A view of its own, not owned by the point: it leaves when it goes.
        KFbxConnectionPoint leaving;
        // The filter and the view role are set first, so that when the parent is given the view
        // can take the matching part of its list.
        leaving.SetFilter(&filters[39], KFbxConnectionPoint::eView);
        ASSERT_TRUE(leaving.SetParent(&hub));
        // Made with a already in the list, so these 33 views start out filled from it. They come
        // after the leaving view, which puts that one in the middle of the hub's views.
        for (size_t i = 3; i < 36; ++i) views.push_back(hub.GetSubPoint(&filters[i]));
        // The first 3, the leaving one and these 33.
        ASSERT_EQ(hub.GetSubPointCount(), 37);
        ASSERT_TRUE(hub.ConnectSrc(&b, 6));
        // A repeated link: the hub's list becomes a, b, a, and with c after it a, b, a, c. The
        // leaving view accepts a alone and so ends up with 2 sources.
        ASSERT_TRUE(hub.ConnectSrc(&a, 6));
        ASSERT_TRUE(hub.ConnectSrc(&c, 6));
        EXPECT_EQ(leaving.GetSrcCount(), 2);
        expectInStep("connected");
    }
    // The leaving view went at the end of its scope and must have taken itself off the hub. If its
    // entry stayed, the next change to the hub's list would reach a destroyed view.
    ASSERT_EQ(hub.GetSubPointCount(), 36);
    ASSERT_TRUE(hub.DisconnectSrc(&a));
    const std::vector<KFbxConnectionPoint*> left{hub.GetSrc(0), hub.GetSrc(1), hub.GetSrc(2)};
    EXPECT_EQ(left, (std::vector<KFbxConnectionPoint*>{&a, &b, &c})) << "the last a goes";
    expectInStep("the last a gone");
    ASSERT_TRUE(hub.DisconnectSrc(&b));
    expectInStep("b gone");
    ASSERT_TRUE(hub.ConnectSrc(&b, 6));
    // The list goes from a, c to a, c, b as b returns, and to c, b with the first a gone. A view
    // that accepts both b and c must therefore now give c before b, the reverse of what it gave at
    // first.
    ASSERT_TRUE(hub.DisconnectSrc(&a));
    expectInStep("b back, the first a gone");
    EXPECT_EQ(a.GetDstCount(), 0);
    EXPECT_EQ(hub.GetSrcCount(), 2);
}

// A list emptied from its front, as a document lets its objects go, with connections made and
// undone at either end on the way: the point, its view and the other ends keep exactly what a
// plain list would hold, sources and destinations apart.
TEST(KFbxConnectionPointTest, ListsEmptiedFromTheFrontKeepTheirOrder) {
    // Accepts the points at even places of the vector it looks at. mPoints is read on each call,
    // so it must be set before the filter is first asked, and the vector must outlive that use.
    struct EvenFilter : KFbxConnectionPointFilter {
        bool IsValid(KFbxConnectionPoint* point) const override {
            for (size_t i = 0; i < mPoints->size(); i += 2)
                if ((*mPoints)[i].get() == point) return true;
            return false;
        }
        bool IsEqual(const KFbxConnectionPointFilter* other) const override {
            return other == this;
        }
        const std::vector<std::unique_ptr<KFbxConnectionPoint>>* mPoints = nullptr;
    };
    std::vector<std::unique_ptr<KFbxConnectionPoint>> points;
    for (int i = 0; i < 96; ++i) points.push_back(std::make_unique<KFbxConnectionPoint>());
    EvenFilter filter;
    filter.mPoints = &points;
    KFbxConnectionPoint hub, target;
    KFbxConnectionPoint* view = hub.GetSubPoint(&filter);
    ASSERT_NE(view, nullptr);
    // The model the hub is measured against: every connect and disconnect below is repeated on
    // these two vectors, and the view's expected content is filtered from the first.
    std::vector<KFbxConnectionPoint*> sources;
    std::vector<KFbxConnectionPoint*> destinations;
    // An ASSERT that fails in here returns from the lambda alone; the failure is recorded and the
    // test body goes on.
    auto expectInStep = [&](int step) {
        std::vector<KFbxConnectionPoint*> held, heldDestinations, seen, expectedSeen;
        for (int i = 0; i < hub.GetSrcCount(); ++i) held.push_back(hub.GetSrc(i));
        for (int i = 0; i < hub.GetDstCount(); ++i) heldDestinations.push_back(hub.GetDst(i));
        for (int i = 0; i < view->GetSrcCount(); ++i) seen.push_back(view->GetSrc(i));
        for (KFbxConnectionPoint* source : sources)
            if (filter.IsValid(source)) expectedSeen.push_back(source);
        ASSERT_EQ(held, sources) << "step " << step;
        ASSERT_EQ(heldDestinations, destinations) << "step " << step;
        ASSERT_EQ(seen, expectedSeen) << "step " << step;
        // Looks at the link from the other end as well, where the hub must still be listed as a
        // destination.
        for (KFbxConnectionPoint* source : sources) ASSERT_TRUE(source->IsConnectedDst(&hub));
        // The index just past the sources must give null even while destinations are held, so that
        // one side never shows through in the other.
        ASSERT_EQ(hub.GetSrc(hub.GetSrcCount()), nullptr);
    };
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(hub.ConnectSrc(points[size_t(i)].get(), 6));
        sources.push_back(points[size_t(i)].get());
    }
    // A destination held throughout the emptying, so that removals among the sources are checked
    // not to disturb the other side.
    ASSERT_TRUE(target.ConnectSrc(&hub, 6));
    destinations.push_back(&target);
    // Every step takes one source off the front, and additions stop after step 30, so the list
    // runs out and the loop ends.
    for (int step = 0; !sources.empty(); ++step) {
        KFbxConnectionPoint* first = sources.front();
        ASSERT_TRUE(hub.DisconnectSrc(first));
        sources.erase(sources.begin());
        EXPECT_EQ(first->GetDstCount(), 0);
        // True at steps 0, 5 and so on to 30, which adds the points at 64 to 94. The bound on the
        // step keeps the index within the 96 points made.
        if (step % 5 == 0 && step < 32) {
            // One more at the end, and now and then one out of the middle or the end.
            KFbxConnectionPoint* added = points[size_t(64 + step)].get();
            ASSERT_TRUE(hub.ConnectSrc(added, 6));
            sources.push_back(added);
        }
        // True at steps 3, 10, 17 and so on. At step 10 an addition and a removal from the middle
        // fall together, after the front has already gone.
        if (step % 7 == 3 && sources.size() > 2) {
            KFbxConnectionPoint* middle = sources[sources.size() / 2];
            ASSERT_TRUE(hub.DisconnectSrc(middle));
            sources.erase(sources.begin() + std::ptrdiff_t(sources.size() / 2));
        }
        expectInStep(step);
    }
    // With no source left, the destination is the front of the list.
    KFbxConnectionPoint second;
    ASSERT_TRUE(second.ConnectSrc(&hub, 6));
    destinations.push_back(&second);
    // This point was the first to leave and now comes back while the hub has two destinations and
    // no source. It must be listed as a source without moving them.
    ASSERT_TRUE(hub.ConnectSrc(points[0].get(), 6));
    sources.push_back(points[0].get());
    // The numbers 1000 and 1001 are labels for the failure message, beyond any step the loop
    // reaches.
    expectInStep(1000);
    ASSERT_TRUE(hub.DisconnectSrc(points[0].get()));
    sources.clear();
    // Removes the earlier of the two destinations, so second has to move up to index 0 on the
    // hub's side.
    ASSERT_TRUE(target.DisconnectSrc(&hub));
    destinations.erase(destinations.begin());
    expectInStep(1001);
    EXPECT_EQ(target.GetSrcCount(), 0);
    EXPECT_EQ(second.GetSrc(0), &hub);
}

// Short lists live in the point and longer ones in a block of their own: order at both ends,
// removal anywhere and views made from the list hold on either side of the move, and a list
// emptied and grown again starts over.
TEST(KFbxConnectionPointTest, ListsKeepTheirOrderAsTheyGrowAndShrink) {
    struct EvenFilter : KFbxConnectionPointFilter {
        // Compares addresses in an array at every other index, so mPoints and mCount have to
        // describe the array in use before the filter is asked.
        bool IsValid(KFbxConnectionPoint* point) const override {
            for (int i = 0; i < mCount; i += 2)
                if (&mPoints[i] == point) return true;
            return false;
        }
        bool IsEqual(const KFbxConnectionPointFilter* other) const override {
            return other == this;
        }
        const KFbxConnectionPoint* mPoints = nullptr;
        int mCount = 0;
    } even;
    const auto sources = [](const KFbxConnectionPoint& point) {
        std::vector<KFbxConnectionPoint*> found;
        for (int i = 0; i < point.GetSrcCount(); ++i) found.push_back(point.GetSrc(i));
        return found;
    };
    // Long lists close a removal near their front from the front.
    for (const int count : {1, 2, 3, 5, 9, 150, 300}) {
        SCOPED_TRACE(count);
        const std::unique_ptr<KFbxConnectionPoint[]> points(new KFbxConnectionPoint[count]);
        // Pointed at the new array in every round. The hub and view of the round before are gone
        // by then, so no view is left that was filled by the old one.
        even.mPoints = points.get();
        even.mCount = count;
        KFbxConnectionPoint hub, sink;
        ASSERT_TRUE(sink.ConnectSrc(&hub, 6)) << "a destination first: sources go before it";
        std::vector<KFbxConnectionPoint*> expected;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(hub.ConnectSrc(&points[i], 6));
            expected.push_back(&points[i]);
        }
        EXPECT_EQ(sources(hub), expected);
        EXPECT_EQ(hub.GetDstCount(), 1);
        EXPECT_EQ(hub.GetDst(0), &sink);
        // Made after the list is full, so its content comes from the list as it stands and not
        // from the connections one by one.
        KFbxConnectionPoint* view = hub.GetSubPoint(&even);
        ASSERT_NE(view, nullptr);
        // Counts the even indexes below count: 5 points give 0, 2 and 4, which is 3, and 2 points
        // give index 0 alone.
        EXPECT_EQ(view->GetSrcCount(), (count + 1) / 2);

        // The middle one, then the first, then one of the first quarter, then the last.
        for (const int at : {count / 2, 0, count / 4, count / 8, count - 3}) {
            // The positions are worked out from the starting count while the list gets shorter.
            // With a count of 1, the first removal empties the list and the later positions are
            // passed over.
            if (at < 0 || at >= int(expected.size())) continue;
            ASSERT_TRUE(hub.DisconnectSrc(expected[size_t(at)]));
            expected.erase(expected.begin() + at);
            EXPECT_EQ(sources(hub), expected);
            EXPECT_EQ(hub.GetDst(0), &sink);
        }
        std::vector<KFbxConnectionPoint*> evens;
        // What the view should hold now: the even points still connected, in the order of the
        // list.
        for (KFbxConnectionPoint* point : expected)
            if (even.IsValid(point)) evens.push_back(point);
        EXPECT_EQ(sources(*view), evens);
        for (KFbxConnectionPoint* point : expected) EXPECT_EQ(point->GetDst(0), &hub);

        // Clears the sources and leaves the destination, which is then undone from the sink's end.
        // The view is not touched directly and has to empty along with the hub.
        hub.DisconnectAllSrc();
        sink.DisconnectSrc(&hub);
        EXPECT_EQ(hub.GetSrcCount() + hub.GetDstCount() + view->GetSrcCount(), 0);
        // Index 0 is even, so this one link must show up both in the hub and in the view, which
        // was kept through the emptying.
        ASSERT_TRUE(hub.ConnectSrc(&points[0], 6));
        EXPECT_EQ(sources(hub), std::vector<KFbxConnectionPoint*>{&points[0]});
        EXPECT_EQ(sources(*view), std::vector<KFbxConnectionPoint*>{&points[0]});
    }
}

TEST(KFbxConnectionPointTest, ALinkIsFoundFromEitherListAndAOneWayLinkOnlyWhereItIsListed) {
    std::vector<std::unique_ptr<KFbxConnectionPoint>> points;
    for (int i = 0; i < 8; ++i) points.push_back(std::make_unique<KFbxConnectionPoint>());
    // The one-way source outlives its hub: it cannot tell the hub it goes.
    KFbxConnectionPoint oneWaySource, hub, stranger, oneWayHub;
    for (auto& point : points) ASSERT_TRUE(hub.ConnectSrc(point.get(), 6));
    for (auto& point : points) {
        EXPECT_TRUE(hub.IsConnectedSrc(point.get()));
        EXPECT_TRUE(point->IsConnectedDst(&hub));
        // A link has a direction. The hub is a destination of the point, and that must not make it
        // count as a source too, nor the point as a destination of the hub.
        EXPECT_FALSE(point->IsConnectedSrc(&hub));
        EXPECT_FALSE(hub.IsConnectedDst(point.get()));
    }
    EXPECT_FALSE(hub.IsConnectedSrc(&stranger));
    EXPECT_FALSE(stranger.IsConnectedDst(&hub));
    ASSERT_TRUE(hub.DisconnectSrc(points[3].get()));
    EXPECT_FALSE(hub.IsConnectedSrc(points[3].get()));
    EXPECT_FALSE(points[3]->IsConnectedDst(&hub));

    // A one-way link is listed at the destination only: the source's empty list must not answer.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(oneWayHub.ConnectSrc(points[size_t(i)].get(), 6));
    // The flag is combined with the ordinary type in one number. After this the hub holds five
    // sources, of which the last does not list the hub in return.
    ASSERT_TRUE(oneWayHub.ConnectSrc(&oneWaySource, 6 | KFbxConnectionPoint::ONE_WAY));
    EXPECT_EQ(oneWaySource.GetDstCount(), 0);
    EXPECT_TRUE(oneWayHub.IsConnectedSrc(&oneWaySource));
    EXPECT_FALSE(oneWaySource.IsConnectedDst(&oneWayHub));
    EXPECT_TRUE(oneWayHub.IsConnectedSrc(points[0].get()));
}

// A point that goes leaves the points it was linked to, and their views, as disconnecting each
// of its links first would: repeated links, a one-way link into it, and a view of its own that
// is not its to destroy (which outlives it, emptied).
TEST(KFbxConnectionPointTest, APointThatGoesLeavesTheOtherEndsAsDisconnectingWould) {
    struct AnyOf : KFbxConnectionPointFilter {
        bool IsValid(KFbxConnectionPoint* point) const override {
            return std::find(mAccepted.begin(), mAccepted.end(), point) != mAccepted.end();
        }
        bool IsEqual(const KFbxConnectionPointFilter* other) const override {
            return other == this;
        }
        std::vector<KFbxConnectionPoint*> mAccepted;
    };
    // Indexes into Links::points, which are also the numbers that Held reports. BYSTANDER has to
    // stay last, because the constructor makes the points from 0 up to it.
    enum {
        GONE,
        SOURCE,
        OTHER_SOURCE,
        ONE_WAY_SOURCE,
        DESTINATION,
        OTHER_DESTINATION,
        BYSTANDER
    };
    // The filter outlives the points, whose views hold it.
    struct Links {
        AnyOf filter;
        std::vector<std::unique_ptr<KFbxConnectionPoint>> points;
        // Owned by their points and listed in the order destination, source, gone. The third goes
        // with the point under test, so Held reads the first two and leaves that one alone.
        std::vector<KFbxConnectionPoint*> views;
        // A view whose lifetime belongs to this struct and not to the point it looks at, so it is
        // still there to be examined after that point has gone.
        std::unique_ptr<KFbxConnectionPoint> unowned;

        explicit Links(bool withUnownedView) {
            for (int i = 0; i <= BYSTANDER; ++i)
                points.push_back(std::make_unique<KFbxConnectionPoint>());
            KFbxConnectionPoint& gone = *points[GONE];
            KFbxConnectionPoint& bystander = *points[BYSTANDER];
            // Both other sources are left out, so a view on the gone point holds part of its list
            // and not all of it.
            filter.mAccepted = {&gone, &bystander, points[SOURCE].get()};
            for (int i : {DESTINATION, SOURCE, GONE})
                views.push_back(points[i]->GetSubPoint(&filter));
            // The four links give the destination the sources bystander, gone, bystander, gone.
            // Taking out the two in between must leave the bystanders behind, both in the list and
            // in its view.
            EXPECT_TRUE(points[DESTINATION]->ConnectSrc(&bystander, 6));
            EXPECT_TRUE(points[DESTINATION]->ConnectSrc(&gone, 6));
            EXPECT_TRUE(points[DESTINATION]->ConnectSrc(&bystander, 6));
            EXPECT_TRUE(points[DESTINATION]->ConnectSrc(&gone, 6));
            EXPECT_TRUE(points[OTHER_DESTINATION]->ConnectSrc(&gone, 6));
            EXPECT_TRUE(bystander.ConnectSrc(points[SOURCE].get(), 6));
            EXPECT_TRUE(gone.ConnectSrc(points[SOURCE].get(), 6));
            EXPECT_TRUE(gone.ConnectSrc(points[OTHER_SOURCE].get(), 6));
            EXPECT_TRUE(
                gone.ConnectSrc(points[ONE_WAY_SOURCE].get(), 6 | KFbxConnectionPoint::ONE_WAY));
            EXPECT_TRUE(gone.ConnectSrc(points[SOURCE].get(), 6));
            // Gives the one-way source an ordinary destination as well. Its list does not name the
            // gone point, and this entry must survive when that point goes.
            EXPECT_TRUE(bystander.ConnectSrc(points[ONE_WAY_SOURCE].get(), 6));
            if (withUnownedView) {
                unowned = std::make_unique<KFbxConnectionPoint>();
                unowned->SetFilter(&filter, KFbxConnectionPoint::eView);
                EXPECT_TRUE(unowned->SetParent(&gone));
                // The gone point has the sources SOURCE, OTHER_SOURCE, ONE_WAY_SOURCE and SOURCE
                // again. The filter passes the two links to SOURCE.
                EXPECT_EQ(unowned->GetSrcCount(), 2);
            }
        }
        // The other ends' lists and the views left, as indexes of points (-1: none of them).
        std::vector<std::vector<int>> Held() const {
            // Compares addresses without following them. Once the gone point's slot is empty, a
            // pointer still held to that point matches no entry and comes out as -1.
            auto index = [this](const KFbxConnectionPoint* point) {
                for (size_t i = 0; i < points.size(); ++i)
                    if (points[i].get() == point) return int(i);
                return -1;
            };
            std::vector<const KFbxConnectionPoint*> ends;
            // Starts behind GONE, so the entry for a point stands at its index less one. The two
            // views follow, and the unowned view is last when there is one.
            for (int i = SOURCE; i <= BYSTANDER; ++i) ends.push_back(points[size_t(i)].get());
            ends.push_back(views[0]);
            ends.push_back(views[1]);
            if (unowned) ends.push_back(unowned.get());
            std::vector<std::vector<int>> held;
            for (const KFbxConnectionPoint* end : ends) {
                held.emplace_back();
                for (int i = 0; i < end->GetSrcCount(); ++i)
                    held.back().push_back(index(end->GetSrc(i)));
                // Marks where the sources end and the destinations begin. It is neither an index
                // nor the -1 of an unknown point, so lists that differ in side alone do not
                // compare equal.
                held.back().push_back(-2);
                for (int i = 0; i < end->GetDstCount(); ++i)
                    held.back().push_back(index(end->GetDst(i)));
            }
            return held;
        }
    };
    for (const bool withUnownedView : {false, true}) {
        SCOPED_TRACE(withUnownedView ? "with a view not its own" : "with its own views only");
        // Two sets built by the same steps: in one the links are undone before the point goes, in
        // the other it just goes. Their points differ in address, which is why the lists are
        // compared as indexes.
        Links disconnected(withUnownedView), destroyed(withUnownedView);
        disconnected.points[GONE]->DisconnectAllSrc();
        disconnected.points[GONE]->DisconnectAllDst();
        disconnected.points[GONE].reset();
        destroyed.points[GONE].reset();
        const std::vector<std::vector<int>> held = destroyed.Held();
        EXPECT_EQ(held, disconnected.Held());
        for (const std::vector<int>& list : held)
            EXPECT_EQ(std::count(list.begin(), list.end(), -1), 0) << "a link to the point left";
        // From bystander, gone, bystander, gone the two bystanders are left. Nothing follows the
        // mark because this point has no destinations.
        EXPECT_EQ(held[DESTINATION - 1], (std::vector<int>{BYSTANDER, BYSTANDER, -2}));
        // The unowned view comes last in the list and must be empty on both sides, which leaves
        // the mark alone.
        if (withUnownedView) EXPECT_EQ(held.back(), std::vector<int>{-2});
    }
}

// Flags that refuse a disconnection (the point's own or the other end's) do not keep a point
// that goes in the other ends' lists or their views: no link to it is left to follow.
TEST(KFbxConnectionPointTest, APointThatGoesLeavesEvenWhereFlagsRefuse) {
    struct Everything : KFbxConnectionPointFilter {
        // With every point accepted, a view holds the same as its point, so a link left behind in
        // either one would be seen.
        bool IsValid(KFbxConnectionPoint*) const override { return true; }
        bool IsEqual(const KFbxConnectionPointFilter* other) const override {
            return other == this;
        }
    };
    enum Refuser {
        GONE_TAKES_NO_SOURCES,
        GONE_GIVES_NO_DESTINATIONS,
        SOURCE_REFUSES,
        DESTINATION_REFUSES
    };
    for (const Refuser refuser :
         {GONE_TAKES_NO_SOURCES, GONE_GIVES_NO_DESTINATIONS, SOURCE_REFUSES, DESTINATION_REFUSES}) {
        for (const bool withUnownedView : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "refuser " << refuser << ", unowned view " << withUnownedView);
            Everything filter;
            auto source = std::make_unique<KFbxConnectionPoint>();
            auto destination = std::make_unique<KFbxConnectionPoint>();
            auto gone = std::make_unique<KFbxConnectionPoint>();
            // Both views are made before any link, so they take in the gone point as it connects
            // and must drop it again when it goes.
            KFbxConnectionPoint* sourceView = source->GetSubPoint(&filter);
            KFbxConnectionPoint* destinationView = destination->GetSubPoint(&filter);
            ASSERT_TRUE(gone->ConnectSrc(source.get(), 6));
            // The same source twice, so that a point that goes has to clear a repeated entry at
            // the other end and not just the first it meets.
            ASSERT_TRUE(gone->ConnectSrc(source.get(), 6));
            ASSERT_TRUE(destination->ConnectSrc(gone.get(), 6));
            std::unique_ptr<KFbxConnectionPoint> unowned;
            if (withUnownedView) {
                unowned = std::make_unique<KFbxConnectionPoint>();
                unowned->SetFilter(&filter, KFbxConnectionPoint::eView);
                ASSERT_TRUE(unowned->SetParent(gone.get()));
            }
            // Clears one accepting flag and leaves the others as they are. The flag is widened
            // before it is inverted, so the mask covers the full 32 bits.
            auto refuse = [](KFbxConnectionPoint& point, KFbxConnectionPoint::EFlags flag) {
                point.SetFlags(point.GetFlags() & ~uint32_t(flag));
            };
            // The flags change once the links stand. Cleared earlier they could have kept the
            // links from being made, and here it is the removal that has to meet a refusal.
            switch (refuser) {
                case GONE_TAKES_NO_SOURCES:
                    refuse(*gone, KFbxConnectionPoint::eAcceptSources);
                    break;
                case GONE_GIVES_NO_DESTINATIONS:
                    refuse(*gone, KFbxConnectionPoint::eAcceptDestinations);
                    break;
                case SOURCE_REFUSES:
                    refuse(*source, KFbxConnectionPoint::eAcceptDestinations);
                    break;
                case DESTINATION_REFUSES:
                    refuse(*destination, KFbxConnectionPoint::eAcceptSources);
                    break;
            }
            // The refusal is still in force at this moment. The point must nevertheless leave the
            // lists of the other ends, because an entry that stayed would point to a destroyed
            // object.
            gone.reset();
            for (const KFbxConnectionPoint* end : {source.get(), sourceView}) {
                EXPECT_EQ(end->GetDstCount(), 0);
                EXPECT_EQ(end->GetSrcCount(), 0);
            }
            for (const KFbxConnectionPoint* end : {destination.get(), destinationView}) {
                EXPECT_EQ(end->GetSrcCount(), 0);
                EXPECT_EQ(end->GetDstCount(), 0);
            }
            // This view accepted both links to the source, so it had something to lose. It
            // outlives its point and must be left with neither sources nor destinations.
            if (unowned) EXPECT_EQ(unowned->GetSrcCount() + unowned->GetDstCount(), 0);
            // The ends go after it without following a link to it.
            source.reset();
            destination.reset();
        }
    }
}

}  // namespace
}  // namespace QOR::Fbx
