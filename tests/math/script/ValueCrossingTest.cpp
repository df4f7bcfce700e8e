// Native values crossing into scripts and back: what a script changes stays in its own copy,
// and what the script cannot see of a value (a segment's end points) survives the crossing.
#include "math/script/BSplineVolumeScript.h"
#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptState.h"
#include "math/script/Vector3Script.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

class ValueCrossing : public testing::Test {
protected:
    void SetUp() override {
        L = OpenValueTypes();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override { CloseScriptState(&L); }

    // Runs the chunk as a function of one argument, the value on top of the stack, and
    // leaves its one result there.
    void Run(const char* chunk) {
        ASSERT_EQ(luaL_loadstring(L, chunk), 0) << lua_tostring(L, -1);
        lua_insert(L, -2);
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    }

    QOR::Test::LogCapture log;
    lua_State* L = nullptr;
};

TEST_F(ValueCrossing, SegmentPropertiesKeepTheEndPoints) {
    const Segment3f native(Vector3f(0, 0, 0), Vector3f(4, 0, 0));
    ASSERT_TRUE(native.EndPointsSet);
    ScriptValue<Segment3f>::PushToLua(L, native);
    Run("local s = ...; s.Origin = QOR.Vector3f(1, 1, 1); s.Direction = QOR.Vector3f(0, 1, 0); "
        "s.Extent = 5; return s");
    const Segment3f* back = ScriptValue<Segment3f>::FromLua(L, -1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Origin, Vector3f(1, 1, 1));
    EXPECT_EQ(back->Direction, Vector3f(0, 1, 0));
    EXPECT_EQ(back->Extent, 5.0f);
    EXPECT_TRUE(back->EndPointsSet);
    EXPECT_EQ(back->EndPoint0, Vector3f(0, 0, 0));
    EXPECT_EQ(back->EndPoint1, Vector3f(4, 0, 0));
    EXPECT_EQ(native.Origin, Vector3f(2, 0, 0)) << "the native value is untouched";
}

TEST_F(ValueCrossing, ProxyWritesReachTheScriptCopyOnly) {
    const Box3d native(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 1),
                       1, 2, 3);
    ScriptValue<Box3d>::PushToLua(L, native);
    Run("local b = ...; b.Axis[3] = QOR.Vector3d(0, 0, -1); b.Extent[1] = 9; return b");
    const Box3d* back = ScriptValue<Box3d>::FromLua(L, -1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Axis[2], Vector3d(0, 0, -1));
    EXPECT_EQ(back->Extent[0], 9.0);
    EXPECT_EQ(native.Axis[2], Vector3d(0, 0, 1));
    EXPECT_EQ(native.Extent[0], 1.0);
}

TEST_F(ValueCrossing, PushedVolumeIsAnIndependentCopy) {
    auto native = std::make_unique<BSplineVolumef>(2, 3, 2, 1, 2, 1);
    native->SetControlPoint(1, 2, 1, Vector3f(1, 2, 3));
    ScriptValue<BSplineVolumef>::PushToLua(L, *native);
    const int index = lua_gettop(L);

    native->SetControlPoint(1, 2, 1, Vector3f(7, 7, 7));
    native.reset();  // the script's volume must not depend on the native one

    lua_pushvalue(L, index);
    Run("local v = ...; v:SetControlPoint(0, 0, 0, QOR.Vector3f(4, 5, 6)); "
        "return tostring(v) .. ' ' .. tostring(v:GetControlPoint(1, 2, 1)) .. ' ' .. "
        "tostring(v:GetControlPoint(0, 0, 0))");
    EXPECT_STREQ(lua_tostring(L, -1),
                 "QOR.BSplineVolumef(2,3,2,1,2,1) QOR.Vector3f(1.000000,2.000000,3.000000) "
                 "QOR.Vector3f(4.000000,5.000000,6.000000)");
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);  // the block's volume is destroyed here (ASan checks it)
}

}  // namespace
}  // namespace QOR
