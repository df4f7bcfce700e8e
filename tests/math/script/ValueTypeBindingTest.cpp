// The value-type binding seen from native code: nested proxy classes and the lifetime of
// their owners, values that own heap data, instance checks, and the shared table helpers.
#include "math/script/ScriptState.h"
#include "math/script/ValueTypeBinding.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

// A two-number value with a proxy class that refers to one of its numbers.
struct Pair {
    // Proxies point straight into this array, so it has to stay at one address while a proxy
    // refers to it.
    double a[2];
};
// Holds a plain pointer into a Pair and a zero-based index. It owns nothing, so whoever pushes one
// must name the Pair as its owner.
struct PairElement {
    double* data;
    int index;
};
// A value that owns heap storage.
struct Buffer {
    // Both constructors count up and the destructor counts down, so live is the number of existing
    // Buffers. Declaring the copy constructor also suppresses the implicit move, so a duplicate
    // cannot come about uncounted.
    explicit Buffer(int n) : items(static_cast<size_t>(n), n) { ++live; }
    Buffer(const Buffer& other) : items(other.items) { ++live; }
    ~Buffer() { --live; }
    std::vector<int> items;
    static int live;
};
int Buffer::live = 0;

// Declared ahead because the specialisations and PairIndex name the definitions, while the
// definitions need the method tables, which in turn need those functions.
extern const ScriptClassDefinition PairClass;
extern const ScriptClassDefinition PairElementClass;
extern const ScriptClassDefinition BufferClass;

}  // namespace

// A specialisation must stand in a namespace that encloses its template, so the unnamed namespace
// is closed around these three. They also have to come before the first use of ScriptValue with
// these types.
template <> const ScriptClassDefinition& ScriptClassOf<Pair>() { return PairClass; }
template <> const ScriptClassDefinition& ScriptClassOf<PairElement>() { return PairElementClass; }
template <> const ScriptClassDefinition& ScriptClassOf<Buffer>() { return BufferClass; }

namespace {

// The arguments start at 1, without the class table that the script called. lua_tonumber turns a
// missing or non-numeric argument into 0.
int PairConstruct(lua_State* L) {
    ScriptValue<Pair>::PushToLua(L, Pair{{lua_tonumber(L, 1), lua_tonumber(L, 2)}});
    return 1;
}

// Slot 1 holds the Pair and slot 2 the key. Keys 1 and 2 give a proxy; the rest go to the class
// table, which is how p:Get finds its method.
int PairIndex(lua_State* L, Pair& p) {
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 2) return IndexClassTable(L, PairClass, 2);
    // Script index 2 becomes a[1]. The final 1 is the stack slot of the owning Pair, which the
    // proxy has to keep alive.
    ScriptValue<PairElement>::PushProxy(L, PairElement{p.a, i - 1}, 1);
    return 1;
}

// A key other than 2 reads the first number, so there is no out-of-range case.
int PairGet(lua_State* L, Pair& p) {
    lua_pushnumber(L, p.a[ScriptToInt(L, 2) == 2 ? 1 : 0]);
    return 1;
}

// The key is ignored: e.value and e.anything both read the number referred to.
int ElementIndex(lua_State* L, PairElement& e) {
    lua_pushnumber(L, e.data[e.index]);
    return 1;
}

// Slot 3 holds the new value. The write goes through the pointer into the owning Pair, and the key
// in slot 2 is ignored again.
int ElementNewIndex(lua_State* L, PairElement& e) {
    e.data[e.index] = lua_tonumber(L, 3);
    return 0;
}

// The temporary Buffer dies at the end of the statement, so the script's value needs storage of
// its own. After the call live has grown by one, not two.
int BufferConstruct(lua_State* L) {
    ScriptValue<Buffer>::PushToLua(L, Buffer(ScriptToInt(L, 1)));
    return 1;
}

int BufferSize(lua_State* L, Buffer& b) {
    lua_pushinteger(L, static_cast<lua_Integer>(b.items.size()));
    return 1;
}

// The class definitions are given no method count, so each array has to finish with
// END_OF_METHODS.
constexpr ScriptMethod PAIR_METHODS[] = {Method<&PairIndex>("__index"), Method<&PairGet>("Get"),
                                         END_OF_METHODS};
constexpr ScriptMethod ELEMENT_METHODS[] = {Method<&ElementIndex>("__index"),
                                            Method<&ElementNewIndex>("__newindex"), END_OF_METHODS};
constexpr ScriptMethod BUFFER_METHODS[] = {Method<&BufferSize>("Size"), END_OF_METHODS};

// constinit makes the compiler insist on constant initialisation, so the definitions are ready
// before any dynamic initialiser runs, whatever the order of the source files.
constinit const ScriptClassDefinition PairClass{"TestPair", sizeof(Pair), PAIR_METHODS,
                                                &PairConstruct};
// Without a constructor function scripts have no way to build an element themselves. The last
// entry names the class whose table holds this one, matching the dotted name.
constinit const ScriptClassDefinition PairElementClass{
    "TestPair.Element", sizeof(PairElement), ELEMENT_METHODS, nullptr, nullptr, &PairClass};
// A vector cannot be duplicated byte by byte, so this class supplies copy and destroy functions.
// The two classes above hold plain numbers and pointers and leave them out.
constinit const ScriptClassDefinition BufferClass{"TestBuffer",
                                                  sizeof(Buffer),
                                                  BUFFER_METHODS,
                                                  &BufferConstruct,
                                                  nullptr,
                                                  nullptr,
                                                  &CopyConstructValue<Buffer>,
                                                  &DestroyValue<Buffer>};

class ValueTypeBinding : public testing::Test {
protected:
    // TestPair is not registered by name here, yet the tests use it: registering the nested class
    // brings in its owner.
    void SetUp() override {
        L = OpenValueTypes();
        ASSERT_NE(L, nullptr);
        ScriptValue<PairElement>::RegisterClass(L);
        ScriptValue<Buffer>::RegisterClass(L);
    }
    void TearDown() override { CloseScriptState(&L); }

    // Runs a chunk; returns its error text, or "" on success with the results left on the
    // stack.
    std::string Run(const char* chunk) {
        // A failed load and a failed call both leave their message on top of the stack. The ||
        // skips the call when there is no function to run.
        if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        return "";
    }

    QOR::Test::LogCapture log;
    lua_State* L = nullptr;
};

// The Pair is a temporary, so after the first line the proxy alone can keep it alive. The thousand
// junk pairs would likely reuse its memory had it been collected, and the 2 read before them and
// the 7 written after them would not hold.
TEST_F(ValueTypeBinding, ProxyKeepsItsOwnerAlive) {
    ASSERT_EQ(Run("local e = QOR.TestPair(1, 2)[2]\n"
                  "for i = 1, 3 do collectgarbage('collect') end\n"
                  "local before = e.value\n"
                  "for i = 1, 1000 do local junk = QOR.TestPair(i, i) end\n"
                  "collectgarbage('collect')\n"
                  "e.value = 7\n"
                  "return before, e.value"),
              "");
    EXPECT_EQ(lua_tonumber(L, -2), 2.0);
    EXPECT_EQ(lua_tonumber(L, -1), 7.0);
}

TEST_F(ValueTypeBinding, ProxyWritesIntoItsOwner) {
    ASSERT_EQ(Run("local p = QOR.TestPair(1, 2)\n"
                  "p[1].value = 9\n"
                  "return p:Get(1), p:Get(2)"),
              "");
    EXPECT_EQ(lua_tonumber(L, -2), 9.0);
    EXPECT_EQ(lua_tonumber(L, -1), 2.0);
}

TEST_F(ValueTypeBinding, NestedClassLivesInItsOwnersClassTable) {
    // The four results lie at -4 to -1 in the order of the return. getmetatable stands in the
    // middle of the list, so it yields exactly one value, nil.
    ASSERT_EQ(Run("local e = QOR.TestPair(1, 2)[1]\n"
                  "return type(QOR.TestPair.Element), getmetatable(QOR.TestPair.Element),\n"
                  "       tostring(e), getmetatable(e) == QOR.TestPair.Element"),
              "");
    EXPECT_STREQ(lua_tostring(L, -4), "table");
    EXPECT_TRUE(lua_isnil(L, -3)) << "a nested class table has no metatable";
    // rfind with position 0 can match at the start alone, which makes this a prefix test. The
    // address after 0x differs from run to run.
    EXPECT_EQ(std::string(lua_tostring(L, -2)).rfind("QOR.TestPair.Element @ 0x", 0), 0u)
        << lua_tostring(L, -2);
    EXPECT_TRUE(lua_toboolean(L, -1));
    EXPECT_NE(Run("return QOR.TestPair(1, 2)[1] .. 'x'").find("attempt to concatenate"),
              std::string::npos)
        << "a proxy has no concatenation";
}

TEST_F(ValueTypeBinding, ValuesThatOwnHeapDataAreCopiedAndFinalised) {
    // Counts are compared with this starting value, so the test does not depend on live being
    // zero.
    const int before = Buffer::live;
    ASSERT_EQ(Run("local a = QOR.TestBuffer(3)\n"
                  "local b = {}\n"
                  "for i = 1, 50 do b[i] = QOR.TestBuffer(i) end\n"
                  "return a:Size(), b[50]:Size()"),
              "");
    EXPECT_EQ(lua_tointeger(L, -2), 3);
    EXPECT_EQ(lua_tointeger(L, -1), 50);
    lua_settop(L, 0);
    // The chunk's locals became unreachable when it returned, so a full collection has to finalise
    // all 51 buffers.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Buffer::live, before);
    // The global keeps this buffer reachable, so no collection may take it and closing the state
    // has to.
    ASSERT_EQ(Run("keep = QOR.TestBuffer(4)"), "");
    // This sets L to null, and TearDown then closes an empty holder, which does nothing.
    CloseScriptState(&L);
    EXPECT_EQ(Buffer::live, before) << "closing the state finalises the rest";
}

TEST_F(ValueTypeBinding, FromLuaAcceptsOnlyExactInstancesAndLeavesTheStack) {
    static int marker = 0;
    // Slots 1 to 5 become a Pair, a number, a light userdata, a plain table and a proxy, so -5
    // below is the Pair again. The proxy's null data is never read.
    ScriptValue<Pair>::PushToLua(L, Pair{{1, 2}});
    lua_pushnumber(L, 1);
    lua_pushlightuserdata(L, &marker);
    lua_newtable(L);
    ScriptValue<PairElement>::PushProxy(L, PairElement{nullptr, 0}, 1);
    const int top = lua_gettop(L);
    EXPECT_NE(ScriptValue<Pair>::FromLua(L, 1), nullptr);
    EXPECT_NE(ScriptValue<Pair>::FromLua(L, -5), nullptr) << "relative indices work";
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(ScriptValue<Pair>::FromLua(L, i), nullptr) << i;
    EXPECT_EQ(ScriptValue<Buffer>::FromLua(L, 1), nullptr);
    EXPECT_EQ(ScriptValue<Pair>::FromLua(L, 20), nullptr) << "an empty slot";
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ValueTypeBinding, RegisteringTwiceChangesNothing) {
    GetNamespaceTable(L);
    lua_getfield(L, -1, "TestPair");
    const void* first = lua_topointer(L, -1);
    lua_settop(L, 0);
    EXPECT_TRUE(ScriptValue<Pair>::RegisterClass(L));
    EXPECT_EQ(lua_gettop(L), 0);
    GetNamespaceTable(L);
    lua_getfield(L, -1, "TestPair");
    EXPECT_EQ(lua_topointer(L, -1), first);
}

TEST_F(ValueTypeBinding, NamespaceTableIsCreatedOrReplaced) {
    lua_pushnumber(L, 5);
    lua_setglobal(L, "QOR");
    // The nil fills slot 1, so the expected 2 shows that the returned index is counted from the
    // bottom of the stack.
    lua_pushnil(L);
    const int index = GetNamespaceTable(L);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(lua_istable(L, index));
    ASSERT_EQ(Run("return tostring(QOR)"), "");
    EXPECT_STREQ(lua_tostring(L, -1), "namespace QOR");
}

TEST_F(ValueTypeBinding, CopyTableCopiesRawPairs) {
    ASSERT_EQ(Run("local source = {1, 2, x = 'a'}\n"
                  "local blocked = setmetatable({y = 'kept', x = 'old'}, {__newindex = function() "
                  "error('no') end})\n"
                  "return source, blocked, 5"),
              "");
    // Slot 1 is the source, slot 2 the blocked table and slot 3 the number. A refused copy returns
    // 0, also when two slots hold the same table.
    EXPECT_EQ(CopyTable(L, 1, 1), 0);
    EXPECT_EQ(CopyTable(L, 1, 3), 0) << "a number is no table";
    lua_pushvalue(L, 1);
    EXPECT_EQ(CopyTable(L, 1, 4), 0) << "one table twice";
    lua_settop(L, 3);
    // The result is the destination's index, not the number of pairs, which is three. Keys 1 and 2
    // are new to the destination and would set off its __newindex, so success proves raw writes.
    EXPECT_EQ(CopyTable(L, 1, 2), 2);
    EXPECT_EQ(lua_gettop(L), 3);
    // Each setglobal pops the top, so the number goes first and the destination follows from slot
    // 2.
    lua_setglobal(L, "number");
    lua_setglobal(L, "copied");
    lua_settop(L, 0);
    ASSERT_EQ(Run("return copied[1], copied[2], copied.x, copied.y"), "");
    EXPECT_EQ(lua_tonumber(L, 1), 1.0);
    EXPECT_EQ(lua_tonumber(L, 2), 2.0);
    EXPECT_STREQ(lua_tostring(L, 3), "a");
    EXPECT_STREQ(lua_tostring(L, 4), "kept");
}

// The old __index would answer 1 for any key. The nil shows that the metatable was exchanged, not
// merely given a __mode.
TEST_F(ValueTypeBinding, MakeWeakTableReplacesTheMetatable) {
    ASSERT_EQ(Run("return setmetatable({}, {__index = function() return 1 end})"), "");
    MakeWeakTable(L, 1);
    lua_setglobal(L, "weak");
    ASSERT_EQ(Run("return getmetatable(weak).__mode, weak.anything"), "");
    EXPECT_STREQ(lua_tostring(L, 1), "kv");
    EXPECT_TRUE(lua_isnil(L, 2));
}

TEST(ScriptBinding, BoolNameAndRounding) {
    EXPECT_STREQ(BoolName(true), "true");
    EXPECT_STREQ(BoolName(false), "false");
    // Halves go to the even neighbour, so 1.5 and 2.5 both give 2. Values outside the int range
    // stop at its ends, NaN gives 0, and 2147483647.4 rounds down to INT_MAX without being cut
    // off.
    const struct {
        double value;
        int expected;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {2.4, 2},
                 {2.6, 3},
                 {1e300, INT_MAX},
                 {-1e300, INT_MIN},
                 {NAN, 0},
                 {INFINITY, INT_MAX},
                 {2147483647.4, INT_MAX}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace QOR
