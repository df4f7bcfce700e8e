// Vertex layouts from native code: offsets, unit lists, queries outside the lists, equality,
// copies and the life of the script value of a native object. The script class itself is
// tested from tests/graphics/lua/attributes/ (AttributesScriptTest.cpp runs them).
#include "graphics/Attributes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

TEST(Attributes, OffsetsFollowTheLayoutOrder) {
    Attributes empty;
    EXPECT_EQ(empty.GetChannelQuantity(), 0);
    EXPECT_EQ(empty.GetPOffset(), -1);
    EXPECT_EQ(empty.GetNOffset(), -1);
    EXPECT_EQ(empty.GetMaxColors(), 0);

    Attributes layout;
    layout.SetTChannels(0, 2);
    layout.SetTChannels(2, 3);
    layout.SetCChannels(0, 4);
    layout.SetNChannels(3);
    layout.SetPChannels(3);
    EXPECT_EQ(layout.GetPOffset(), 0);
    EXPECT_EQ(layout.GetNOffset(), 3);
    EXPECT_EQ(layout.GetColorOffset(0), 6);
    EXPECT_EQ(layout.GetTCoordOffset(0), 10);
    EXPECT_EQ(layout.GetTCoordOffset(2), 12);
    EXPECT_EQ(layout.GetChannelQuantity(), 15);
    EXPECT_EQ(layout.GetMaxTCoords(), 3);

    Attributes four;
    four.SetPChannels(4);
    four.SetNChannels(3);
    EXPECT_EQ(four.GetNOffset(), 4);
    EXPECT_EQ(four.GetChannelQuantity(), 7);
}

TEST(Attributes, UnitListsGrowAndNeverShrink) {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetTChannels(5, 2);
    EXPECT_EQ(layout.GetMaxTCoords(), 6);
    EXPECT_EQ(layout.GetTCoordOffset(5), 3);
    for (int unit = 0; unit < 5; ++unit) EXPECT_FALSE(layout.HasTCoord(unit)) << unit;

    Attributes never;
    never.SetPChannels(3);
    never.SetTChannels(0, 2);
    Attributes cleared = never;
    cleared.SetTChannels(1, 2);
    cleared.SetTChannels(1, 0);
    EXPECT_EQ(cleared.GetMaxTCoords(), 2);
    EXPECT_EQ(cleared.GetChannelQuantity(), 5);
    EXPECT_NE(cleared, never);  // same space, but a longer list
}

TEST(Attributes, QueriesOutsideTheListsAnswerNothing) {
    Attributes layout;
    layout.SetCChannels(0, 3);
    layout.SetTChannels(0, 2, 4);
    int tag = -7;
    struct Case {
        const char* what;
        int actual, expected;
    };
    const Case cases[] = {
        {"GetCChannels(-1)", layout.GetCChannels(-1), 0},
        {"GetCChannels(1)", layout.GetCChannels(1), 0},
        {"GetColorOffset(9)", layout.GetColorOffset(9), -1},
        {"GetColorOffset(-1)", layout.GetColorOffset(-1), -1},
        {"GetTChannels(3)", layout.GetTChannels(3, &tag), 0},
        {"GetTCoordOffset(1)", layout.GetTCoordOffset(1), -1},
        {"HasColor(1)", layout.HasColor(1), 0},
        {"HasTCoord(-2)", layout.HasTCoord(-2, &tag), 0},
    };
    for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected) << k.what;
    EXPECT_EQ(tag, -7);  // never written for an absent unit
    EXPECT_TRUE(layout.HasTCoord(0, &tag));
    EXPECT_EQ(tag, 4);
}

TEST(Attributes, TagsTravelButDoNotCount) {
    Attributes a;
    a.SetTChannels(0, 2, 1);
    Attributes b;
    b.SetTChannels(0, 2, 3);
    EXPECT_EQ(a, b);
    b.SetTChannels(0, 0);  // no channels: the tag stays
    b.SetTChannels(0, 2, nullptr);
    int tag = -1;
    b.GetTChannels(0, &tag);
    EXPECT_EQ(tag, 0);
    b.SetTChannels(0, 0, 5);
    b.SetTChannels(0, 0, 6);
    EXPECT_EQ(b.GetTChannels(0, &tag), 0);

    Attributes colours;
    colours.SetCChannels(0, 0);
    EXPECT_NE(colours, Attributes());  // {0} is not the empty list
}

TEST(Attributes, MatchesOnlyTheChosenParts) {
    Attributes a;
    a.SetPChannels(4);
    a.SetNChannels(3);
    a.SetCChannels(0, 4);
    a.SetTChannels(1, 2);
    Attributes b = a;
    b.SetPChannels(3);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.MatchesParts(b, false, true, true, true));
    EXPECT_FALSE(a.MatchesParts(b, true, false, false, false));
    b.SetCChannels(1, 2);
    EXPECT_FALSE(a.MatchesParts(b, false, true, true, true));
    EXPECT_TRUE(a.MatchesParts(b, false, true, false, true));
    EXPECT_TRUE(a.MatchesParts(Attributes(), false, false, false, false));
}

// Copies and moves carry the layout, never the script value; a layout moved from is empty
// and keeps its own script value.
TEST(Attributes, CopiesStartWithoutScriptState) {
    VirtualMachine machine;
    Attributes original;
    original.SetPChannels(3);
    ASSERT_NE(original.PushToLua(&machine, false), 0);
    lua_pop(machine.GetState(), 1);
    Attributes copy(original);
    EXPECT_FALSE(copy.IsPushed());
    EXPECT_EQ(copy.GetPChannels(), 3);

    Attributes full(original);
    full.SetNChannels(3);
    full.SetCChannels(1, 4);
    full.SetTChannels(2, 2, 7);
    const Attributes expected(full);
    ASSERT_NE(full.PushToLua(&machine, false), 0);
    lua_pop(machine.GetState(), 1);
    const Attributes moved(std::move(full));
    EXPECT_FALSE(moved.IsPushed());
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(moved.GetTCoordOffset(2), expected.GetTCoordOffset(2));
    EXPECT_EQ(moved.GetChannelQuantity(), expected.GetChannelQuantity());
    EXPECT_TRUE(full.IsPushed());
    EXPECT_EQ(full, Attributes());
    EXPECT_EQ(full.GetChannelQuantity(), 0);
    EXPECT_EQ(full.GetPOffset(), -1);
    Attributes assigned;
    ASSERT_NE(assigned.PushToLua(&machine, true), 0);
    lua_pop(machine.GetState(), 1);
    assigned = original;
    EXPECT_TRUE(assigned.IsPushed());
    EXPECT_TRUE(assigned.IsOwned());  // its own state stays
    EXPECT_EQ(assigned.GetPChannels(), 3);
}

// The script value of a native object is emptied when the object dies, and an owned object
// dies with its script value.
TEST(Attributes, ScriptValueFollowsTheObjectsLife) {
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    auto native = std::make_unique<Attributes>();
    const int index = native->PushToLua(&machine, false);
    ASSERT_NE(index, 0);
    EXPECT_EQ(native->PushToLua(&machine, false), index + 1);
    EXPECT_TRUE(lua_rawequal(L, index, index + 1));  // one value per object
    lua_pop(L, 1);
    lua_setglobal(L, "kept");
    native.reset();
    ASSERT_TRUE(
        machine.RunString("ok, message = pcall(function() return kept:GetPChannels() end)"));
    lua_getglobal(L, "ok");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 1);

    // An owned object made by a script goes with its value; ASan reports a leak otherwise.
    ASSERT_TRUE(machine.RunString("local a = QOR.Attributes(3, 3, {4}, {2}) a = nil"));
    lua_gc(L, LUA_GCCOLLECT, 0);

    // Another machine takes the value over: the first one's value is emptied.
    VirtualMachine second;
    Attributes moved;
    ASSERT_NE(moved.PushToLua(&machine, false), 0);
    lua_setglobal(L, "first");
    ASSERT_NE(moved.PushToLua(&second, false), 0);
    lua_pop(second.GetState(), 1);
    lua_getglobal(L, "first");
    EXPECT_EQ(Attributes::FromLua(L, -1), nullptr);
    lua_pop(L, 1);
}

}  // namespace
}  // namespace QOR
