// Vectors and matrices crossing between native code and scripts: a pushed value arrives
// whole, a script works on its own copy, and FromLua accepts exactly one class.
#include "math/script/Matrix2Script.h"
#include "math/script/Matrix3Script.h"
#include "math/script/Matrix4Script.h"
#include "math/script/ScriptState.h"
#include "math/script/Vector3Script.h"
#include "math/script/Vector4Script.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <type_traits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

// A value whose every component differs: entry k holds k + 1.5.
template <typename T> T Numbered() {
    T value{};
    auto* data = value.Data();
    for (size_t k = 0; k < sizeof(T) / sizeof(*data); ++k)
        data[k] = static_cast<std::remove_reference_t<decltype(*data)>>(k + 1.5);
    return value;
}

template <typename T, typename Twin> struct Pair {
    using Value = T;
    using Other = Twin;
};

template <typename P> class ScriptCrossing : public testing::Test {
protected:
    void SetUp() override { L = OpenValueTypes(); }
    void TearDown() override { CloseScriptState(&L); }
    QOR::Test::LogCapture log;
    lua_State* L = nullptr;
};

// Each class with its twin of the other precision.
using Pairs =
    testing::Types<Pair<Vector3f, Vector3d>, Pair<Vector3d, Vector3f>, Pair<Vector4f, Vector4d>,
                   Pair<Vector4d, Vector4f>, Pair<Matrix2f, Matrix2d>, Pair<Matrix2d, Matrix2f>,
                   Pair<Matrix3f, Matrix3d>, Pair<Matrix3d, Matrix3f>, Pair<Matrix4f, Matrix4d>,
                   Pair<Matrix4d, Matrix4f>>;
TYPED_TEST_SUITE(ScriptCrossing, Pairs);

TYPED_TEST(ScriptCrossing, ValuesArriveWholeAndScriptsChangeTheirOwnCopy) {
    using T = typename TypeParam::Value;
    lua_State* L = this->L;
    const T native = Numbered<T>();
    const int index = ScriptValue<T>::PushToLua(L, native);
    ASSERT_EQ(index, lua_gettop(L));
    const T* pushed = ScriptValue<T>::FromLua(L, index);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(*pushed, native);
    EXPECT_EQ(ScriptValue<typename TypeParam::Other>::FromLua(L, index), nullptr)
        << "no other class is accepted";
    EXPECT_EQ(lua_gettop(L), index) << "FromLua leaves the stack as it was";

    // The script changes the first component (of a matrix: through its row proxy).
    ASSERT_EQ(
        luaL_loadstring(L,
                        "local v = ...; local copy = getmetatable(v)(v); "
                        "if type(v[1]) == 'number' then copy[1] = -1 else copy[1][1] = -1 end; "
                        "return copy, v[1]"),
        0);
    lua_pushvalue(L, index);
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0) << lua_tostring(L, -1);
    const T* copy = ScriptValue<T>::FromLua(L, -2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Data()[0], -1);
    EXPECT_EQ(*pushed, native) << "the pushed instance is untouched by changes to its copy";
    if constexpr (requires { T::IDENTITY; }) {
        // A matrix's row proxy is no instance of the matrix class.
        EXPECT_EQ(ScriptValue<T>::FromLua(L, -1), nullptr);
    }
}

}  // namespace
}  // namespace QOR
