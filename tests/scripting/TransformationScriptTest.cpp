// QOR.Transformation boxes of native transformations: one box per machine, not-owned boxes
// that leave their object alone, dead boxes, and objects seen by two machines.
#include <gtest/gtest.h>

#include <string>

#include "math/Transformation.h"
#include "scripting/TransformationScript.h"
#include "scripting/VirtualMachine.h"
#include "support/ObjectTestSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

void Publish(VirtualMachine& machine, const char* name, Transformation& object) {
    ASSERT_NE(object.PushToLua(&machine, false), 0);
    lua_setglobal(machine.GetState(), name);
}

TEST(TransformationScriptTest, ANativeTransformationHasOneBoxPerMachine) {
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    Transformation local;
    const int first = local.PushToLua(&machine, false);
    const int second = local.PushToLua(&machine, false);
    EXPECT_TRUE(lua_rawequal(L, first, second));
    EXPECT_EQ(TransformationScript::FromLua(L, first), &local);
    lua_settop(L, 0);

    // A script that changes the box changes the native object.
    Publish(machine, "t", local);
    ASSERT_TRUE(machine.RunString("t:SetTranslate(QOR.Vector3f(1, 2, 3))"));
    EXPECT_EQ(local.GetTranslate(), Vector3f(1, 2, 3));

    // Collecting a box that does not own its object leaves the object; a new box follows.
    ASSERT_TRUE(machine.RunString("t = nil; collectgarbage('collect')"));
    EXPECT_EQ(local.GetTranslate(), Vector3f(1, 2, 3));
    EXPECT_EQ(local.Binding().Box, nullptr);
    Publish(machine, "t", local);
    ASSERT_TRUE(machine.RunString("assert(t:GetTranslate() == QOR.Vector3f(1, 2, 3))"));
}

TEST(TransformationScriptTest, ABoxOfADestroyedTransformationRefusesItsMethods) {
    QOR::Test::LogCapture log;
    VirtualMachine machine;
    auto* world = new Transformation;
    Publish(machine, "t", *world);
    delete world;
    EXPECT_FALSE(machine.RunString("t:IsIdentity()"));
    EXPECT_EQ(log.Count("calling 'IsIdentity' on bad self (Transformation expected, got userdata)"),
              1)
        << log.All();
    ASSERT_TRUE(machine.RunString("assert(tostring(t) == 'class QOR.Transformation')"));
    ASSERT_TRUE(
        machine.RunString("u = QOR.Transformation(); r, e = u:Product(t, u); assert(r == nil)"));
}

TEST(TransformationScriptTest, TwoMachinesAndOneObject) {
    // A native object in two machines, then destroyed: neither box keeps its address.
    {
        auto* first = new VirtualMachine;
        auto* second = new VirtualMachine;
        auto* shared = new Transformation;
        Publish(*first, "t", *shared);
        Publish(*second, "t", *shared);
        delete shared;
        EXPECT_FALSE(first->RunString("t:IsIdentity()"));
        EXPECT_FALSE(second->RunString("t:IsIdentity()"));
        delete first;
        delete second;
    }
    // A script-made object pushed into a second machine is deleted once, by its owning box.
    {
        auto* first = new VirtualMachine;
        auto* second = new VirtualMachine;
        ASSERT_TRUE(first->RunString("made = QOR.Transformation()"));
        lua_State* L = first->GetState();
        lua_getglobal(L, "made");
        Transformation* made = TransformationScript::FromLua(L, -1);
        lua_pop(L, 1);
        ASSERT_NE(made, nullptr);
        Publish(*second, "seen", *made);
        delete first;  // the owning box is collected: the object dies
        EXPECT_FALSE(second->RunString("seen:IsIdentity()"));
        delete second;
    }
}

TEST(TransformationScriptTest, IdentityIsBoxedInEveryMachineAndNeverChanged) {
    VirtualMachine first;
    VirtualMachine second;
    ASSERT_TRUE(first.RunString("assert(QOR.Transformation.IDENTITY:IsIdentity())"));
    ASSERT_TRUE(
        second.RunString("QOR.Transformation.IDENTITY:SetTranslate(QOR.Vector3f(1, 1, 1))"));
    EXPECT_TRUE(Transformation::IDENTITY.IsIdentity());
    EXPECT_EQ(Transformation::IDENTITY.GetTranslate(), Vector3f(0, 0, 0));
}

}  // namespace
}  // namespace QOR
