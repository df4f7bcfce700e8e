// The objects of a class among a property's connections, found by a walk of a short list,
// answer what the class views answer: on short and long lists, on both sides, with repeated
// connections, property connections, a disconnect and a reconnect, and once a view is kept.
// So do the one-time lists of a class's sources and the clearing of a class, and the answers
// for a side that holds nothing, which make no view.
#include "fbx/core/KFbxConnectedObjects.h"

#include <gtest/gtest.h>

#include <vector>

#include "fbx/core/KFbxConnectionPoint.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using Test::TestGuard;
using Test::TestWidget;

using Objects = std::vector<KFbxObject*>;

// Every index up to one past the count, so that the NULL answers are compared too.
Objects Walked(const KFbxProperty& property, const KFbxClassId& classId, bool sources) {
    Objects found;
    const int count = KFbxCountConnectedObjects(property, classId, sources);
    for (int i = -1; i <= count; ++i)
        found.push_back(KFbxGetConnectedObject(property, classId, i, sources));
    return found;
}

Objects Viewed(const KFbxProperty& property, const KFbxClassId& classId, bool sources) {
    Objects found;
    const int count =
        sources ? property.GetSrcObjectCount(classId) : property.GetDstObjectCount(classId);
    for (int i = -1; i <= count; ++i)
        found.push_back(sources ? property.GetSrcObject(classId, i)
                                : property.GetDstObject(classId, i));
    return found;
}

class KFbxConnectedObjectsTest : public FbxTest {
protected:
    // Widgets and guards, in turns, connected to the hub (as sources, or as destinations),
    // the first twice and one guard through a property.
    KFbxObject* Hub(int count, bool sources) {
        KFbxObject* hub = KFbxObject::Create(manager, "hub");
        std::vector<KFbxObject*> made;
        for (int i = 0; i < count; ++i) {
            KFbxObject* object = i % 3 == 1
                                     ? static_cast<KFbxObject*>(TestGuard::Create(manager, "g"))
                                     : TestWidget::Create(manager, "w");
            made.push_back(object);
            if (sources)
                hub->RootProperty.ConnectSrcObject(object);
            else
                object->RootProperty.ConnectSrcObject(hub);
        }
        if (sources) {
            hub->RootProperty.ConnectSrcObject(made[0]);
            hub->RootProperty.ConnectSrcProperty(static_cast<TestWidget*>(made[0])->Weight);
            hub->RootProperty.DisconnectSrcObject(made[count / 2]);
            hub->RootProperty.ConnectSrcObject(made[count / 2]);
        } else {
            made[0]->RootProperty.ConnectSrcObject(hub);
            static_cast<TestWidget*>(made[0])->Weight.ConnectSrcObject(hub);
            made[count / 2]->RootProperty.DisconnectSrcObject(hub);
            made[count / 2]->RootProperty.ConnectSrcObject(hub);
        }
        return hub;
    }
};

TEST_F(KFbxConnectedObjectsTest, WalksAnswerWhatTheViewsAnswer) {
    struct Case {
        int count;
        bool sources;
    };
    // Up to eight connections the list is walked; beyond, a view answers.
    const Case cases[] = {{1, true},  {3, true},  {6, true},  {12, true},
                          {1, false}, {3, false}, {6, false}, {12, false}};
    const KFbxClassId* classes[] = {&TestWidget::ClassId, &TestGuard::ClassId,
                                    &KFbxObject::ClassId};
    for (const Case& c : cases) {
        for (const KFbxClassId* classId : classes) {
            SCOPED_TRACE(testing::Message()
                         << c.count << (c.sources ? " sources of " : " destinations of ")
                         << classId->GetName());
            const KFbxProperty& root = Hub(c.count, c.sources)->RootProperty;
            const Objects walked = Walked(root, *classId, c.sources);
            EXPECT_EQ(walked, Viewed(root, *classId, c.sources));
            EXPECT_EQ(Walked(root, *classId, c.sources), walked) << "with the view kept";
        }
    }
}

// The one-time lists of sources answer what the views answer, before any view of the class
// (making none) and once one is kept; clearing a class that has no source makes no view either,
// and clearing one that has sources leaves the others in their order.
TEST_F(KFbxConnectedObjectsTest, OneTimeListsAndClearsAnswerWhatTheViewsAnswer) {
    const KFbxClassId* classes[] = {&TestWidget::ClassId, &TestGuard::ClassId,
                                    &KFbxObject::ClassId};
    for (const int count : {1, 3, 12}) {
        for (const KFbxClassId* classId : classes) {
            SCOPED_TRACE(testing::Message() << count << " sources of " << classId->GetName());
            KFbxProperty& root = Hub(count, true)->RootProperty;
            const int views = root.GetConnectionPoint()->GetSubPointCount();
            const Objects once = root.GetSrcObjectsOnce(*classId);
            const bool has = root.HasSrcObjectOnce(*classId);
            EXPECT_EQ(root.GetConnectionPoint()->GetSubPointCount(), views) << "a view was made";
            Objects viewed = Viewed(root, *classId, true);
            viewed = Objects(viewed.begin() + 1, viewed.end() - 1);
            EXPECT_EQ(once, viewed);
            EXPECT_EQ(has, !viewed.empty());
            EXPECT_EQ(root.GetSrcObjectsOnce(*classId), viewed) << "with the view kept";
            EXPECT_EQ(root.HasSrcObjectOnce(*classId), has) << "with the view kept";
        }
    }
    // A single widget: no guard to clear, the widget stays, and no view is made.
    KFbxProperty& lone = Hub(1, true)->RootProperty;
    const Objects before = lone.GetSrcObjectsOnce(KFbxObject::ClassId);
    const int views = lone.GetConnectionPoint()->GetSubPointCount();
    EXPECT_TRUE(lone.DisconnectAllSrcObjectsOfClass(TestGuard::ClassId));
    EXPECT_EQ(lone.GetConnectionPoint()->GetSubPointCount(), views);
    EXPECT_EQ(lone.GetSrcObjectsOnce(KFbxObject::ClassId), before);
    EXPECT_EQ(lone.GetSrcPropertyCount(), 1) << "the widget's property connection stays";
    // Guards among widgets: the guards go, the widgets stay in their order.
    KFbxProperty& mixed = Hub(12, true)->RootProperty;
    const Objects widgets = mixed.GetSrcObjectsOnce(TestWidget::ClassId);
    EXPECT_TRUE(mixed.DisconnectAllSrcObjectsOfClass(TestGuard::ClassId));
    EXPECT_FALSE(mixed.HasSrcObjectOnce(TestGuard::ClassId));
    EXPECT_EQ(mixed.GetSrcObjectCount(TestGuard::ClassId), 0);
    EXPECT_EQ(mixed.GetSrcObjectsOnce(KFbxObject::ClassId), widgets);
}

// A side of a point without connections answers nothing of any class and keeps no view for
// it; the first connection made on that side afterwards is answered, and so is the side emptied
// again once a view of the class is kept.
TEST_F(KFbxConnectedObjectsTest, AnEmptySideMakesNoViewAndSeesItsFirstConnection) {
    for (const bool sources : {true, false}) {
        SCOPED_TRACE(sources ? "sources" : "destinations");
        KFbxObject* hub = KFbxObject::Create(manager, "hub");
        KFbxObject* across = TestWidget::Create(manager, "across");
        // A link on the other side gives the hub its point.
        if (sources)
            hub->RootProperty.ConnectDstObject(across);
        else
            hub->RootProperty.ConnectSrcObject(across);
        const KFbxConnectionPoint* point = hub->RootProperty.GetConnectionPoint();
        ASSERT_NE(point, nullptr);
        const int views = point->GetSubPointCount();
        for (const KFbxClassId* classId : {&TestWidget::ClassId, &KFbxObject::ClassId}) {
            EXPECT_EQ(Viewed(hub->RootProperty, *classId, sources), Objects(2, nullptr));
            EXPECT_EQ(Walked(hub->RootProperty, *classId, sources), Objects(2, nullptr));
        }
        EXPECT_EQ(point->GetSubPointCount(), views) << "a view was made";

        KFbxObject* widget = TestWidget::Create(manager, "widget");
        if (sources)
            hub->RootProperty.ConnectSrcObject(widget);
        else
            widget->RootProperty.ConnectSrcObject(hub);
        const Objects one = {nullptr, widget, nullptr};
        EXPECT_EQ(Viewed(hub->RootProperty, TestWidget::ClassId, sources), one);
        EXPECT_EQ(Walked(hub->RootProperty, TestWidget::ClassId, sources), one);
        EXPECT_EQ(Viewed(hub->RootProperty, TestGuard::ClassId, sources), Objects(2, nullptr));

        if (sources)
            hub->RootProperty.DisconnectSrcObject(widget);
        else
            widget->RootProperty.DisconnectSrcObject(hub);
        EXPECT_EQ(Viewed(hub->RootProperty, TestWidget::ClassId, sources), Objects(2, nullptr));
        if (sources)
            hub->RootProperty.ConnectSrcObject(widget);
        else
            widget->RootProperty.ConnectSrcObject(hub);
        EXPECT_EQ(Viewed(hub->RootProperty, TestWidget::ClassId, sources), one)
            << "with the view kept";
    }
}

TEST_F(KFbxConnectedObjectsTest, AnUnconnectedPropertyHoldsNothing) {
    KFbxObject* alone = KFbxObject::Create(manager, "alone");
    for (const bool sources : {true, false}) {
        EXPECT_EQ(KFbxCountConnectedObjects(alone->RootProperty, KFbxObject::ClassId, sources), 0);
        EXPECT_EQ(KFbxGetConnectedObject(alone->RootProperty, KFbxObject::ClassId, 0, sources),
                  nullptr);
        EXPECT_EQ(KFbxCountConnectedObjects(KFbxProperty(), KFbxObject::ClassId, sources), 0);
    }
}

}  // namespace
}  // namespace QOR::Fbx
