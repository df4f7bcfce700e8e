#include "object/Object.h"

#include <gtest/gtest.h>

#include "object/Stream.h"
#include "support/ObjectTestSupport.h"

namespace QOR {
namespace {

using Test::TestController;
using Test::TestRecord;

class CopyCloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::QOR::Test::EnsureMainInitialized();
        Object::SetCloneAttributes(true);
    }
    void TearDown() override { Object::SetCloneAttributes(true); }

    // "node" with an unnamed child and a controller "C"; the child's target is "outside",
    // which the graph does not own; the node's target is its own child.
    void Build() {
        node = new TestRecord("node");
        child = new TestRecord("");
        outside = new TestRecord("outside");
        node->Int = 42;
        node->Text = "text";
        node->Children = {child};
        node->Target = child;
        child->Target = outside;
        controller = new TestController("C");
        node->AttachController(controller);
    }

    ObjectPointer<TestRecord> node, child, outside;
    ObjectPointer<TestController> controller;
};

TEST_F(CopyCloneTest, CopyWithUniqueNamesMarksEveryNamedObject) {
    Build();
    ObjectPointer<Object> out;
    Object::Copy(node, out, true);
    auto* copy = DynamicCast<TestRecord>(out.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "node_");
    EXPECT_EQ(copy->Int, 42);
    EXPECT_EQ(copy->Text, "text");
    ASSERT_EQ(copy->Children.size(), 1u);
    EXPECT_NE(copy->Children[0].Get(), child.Get());
    EXPECT_EQ(copy->Children[0]->GetName(), "");
    EXPECT_EQ(copy->Target, copy->Children[0].Get());
    ASSERT_EQ(copy->GetControllerQuantity(), 1);
    EXPECT_EQ(copy->GetController(0)->GetName(), "C_");
    EXPECT_NE(copy->GetController(0), controller.Get());
    // The copy went through the file: "outside" was saved too, as a new object.
    ASSERT_NE(copy->Children[0]->Target, nullptr);
    EXPECT_NE(copy->Children[0]->Target, outside.Get());
    EXPECT_EQ(copy->Children[0]->Target->GetName(), "outside_");
    EXPECT_EQ(copy->GetReferences(), 1);
    delete copy->Children[0]->Target;  // held by a plain pointer only

    // Without unique names every name stays.
    Object::Copy(node, out, false);
    copy = DynamicCast<TestRecord>(out.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "node");
    EXPECT_EQ(copy->GetController(0)->GetName(), "C");
    delete copy->Children[0]->Target;

    // Object::CreateClone: the stream copy, with this object's own name back.
    node->Object::CreateClone(out, nullptr);
    ASSERT_NE(out.Get(), nullptr);
    EXPECT_EQ(out->GetName(), "node");
    EXPECT_EQ(out->GetController(0)->GetName(), "C_");
    delete DynamicCast<TestRecord>(out.Get())->Children[0]->Target;
}

TEST_F(CopyCloneTest, CloneIsAnEqualIndependentGraph) {
    Build();
    ObjectPointer<Object> out;
    Object::Clone(node, out);
    auto* clone = DynamicCast<TestRecord>(out.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, node.Get());
    EXPECT_EQ(clone->GetName(), "node");
    EXPECT_EQ(clone->Int, 42);
    ASSERT_EQ(clone->Children.size(), 1u);
    TestRecord* childClone = clone->Children[0];
    EXPECT_NE(childClone, child.Get());
    // References inside the graph follow the clone; the one outside stays shared.
    EXPECT_EQ(clone->Target, childClone);
    EXPECT_EQ(childClone->Target, outside.Get());
    ASSERT_EQ(clone->GetControllerQuantity(), 1);
    auto* controllerClone = DynamicCast<TestController>(clone->GetController(0));
    ASSERT_NE(controllerClone, nullptr);
    EXPECT_NE(controllerClone, controller.Get());
    EXPECT_EQ(controllerClone->GetName(), "C");
    EXPECT_EQ(controllerClone->Controlled, clone);

    // Independent: changing the clone leaves the source alone.
    clone->Int = 7;
    childClone->SetName("changed");
    EXPECT_EQ(node->Int, 42);
    EXPECT_EQ(child->GetName(), "");
}

TEST_F(CopyCloneTest, ClearedCloneAttributesCloneNoControllers) {
    Build();
    Object::SetCloneAttributes(false);
    ObjectPointer<Object> out;
    Object::Clone(node, out);
    ASSERT_NE(out.Get(), nullptr);
    EXPECT_EQ(out->GetControllerQuantity(), 0);
}

// A class without a factory: its stream copy loads nothing, so Object::CreateClone fails.
class Unloadable : public Object {
    QOR_DECLARE_RTTI
public:
    void RelinkClone(CloneMap*) override { ++relinked; }
    static int relinked;
};
QOR_IMPLEMENT_RTTI(Unloadable, "QOR.Unloadable", Object)
int Unloadable::relinked = 0;

TEST_F(CopyCloneTest, FailedCopyOrCloneAnswersNullAndIsNotRelinked) {
    ::QOR::Test::LogCapture log;
    Unloadable source;
    ObjectPointer<Object> out(new TestRecord("stale"));
    Object::Copy(&source, out, false);
    EXPECT_EQ(out.Get(), nullptr);
    Object::Clone(&source, out);
    EXPECT_EQ(out.Get(), nullptr);
    EXPECT_EQ(Unloadable::relinked, 0);
    Object::Copy(nullptr, out, true);
    EXPECT_EQ(out.Get(), nullptr);
}

}  // namespace
}  // namespace QOR
