// The cost of value types in scripts: one million Vector3 additions and one million
// Matrix4 * Vector4 products through the script classes, against the same loops on plain
// Lua tables of numbers in the same state. A class that is not registered skips its case.
#include "math/script/ScriptState.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Used for the reported item rate alone. The chunks below spell out 1000000 themselves, so a
// change here must be made in each of them too.
constexpr int COUNT = 1000000;

const char* const VECTOR_ADD = R"(
local a, b = QOR.Vector3f(1, 2, 3), QOR.Vector3f(0.5, 0.25, 0.125)
for i = 1, 1000000 do a = a + b end
return a[1]
)";

// Each call builds a new table and the sum feeds the next addition, so a[1] ends at 1 + 1000000 *
// 0.5 = 500001.
const char* const TABLE_ADD = R"(
local function add(u, v) return { u[1] + v[1], u[2] + v[2], u[3] + v[3] } end
local a, b = { 1, 2, 3 }, { 0.5, 0.25, 0.125 }
for i = 1, 1000000 do a = add(a, b) end
return a[1]
)";

const char* const MATRIX_TIMES_VECTOR = R"(
local m = QOR.Matrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)
local v, r = QOR.Vector4f(1, 0, 0, 1)
for i = 1, 1000000 do r = m * v end
return r[1]
)";

// The 16 numbers are read row by row: row 0 gives 1*1 + 4*1 = 5, and row 1 starts at k = 4 and
// gives 5 + 8 = 13.
const char* const TABLE_MATRIX_TIMES_VECTOR = R"(
local function mul(m, v)
    local r = {}
    for row = 0, 3 do
        local k = row * 4
        r[row + 1] = m[k + 1] * v[1] + m[k + 2] * v[2] + m[k + 3] * v[3] + m[k + 4] * v[4]
    end
    return r
end
local m = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }
local v, r = { 1, 0, 0, 1 }
for i = 1, 1000000 do r = mul(m, v) end
return r[1]
)";

// Leaves the Lua stack as it found it. An empty list yields true, which lets the plain table cases
// run.
bool HasClasses(lua_State* L, std::initializer_list<const char*> names) {
    lua_getglobal(L, "QOR");
    bool all = true;
    for (const char* name : names) {
        lua_getfield(L, -1, name);
        all = all && lua_istable(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return all;
}

void RunLoop(benchmark::State& state, const char* chunk,
             std::initializer_list<const char*> classes) {
    lua_State* L = QOR::OpenValueTypes();
    if (!HasClasses(L, classes)) {
        state.SkipWithError("script class not registered in this build");
        QOR::CloseScriptState(&L);
        return;
    }
    // Parsing happens once, outside the timed loop; this pushes either the compiled function or an
    // error message.
    if (luaL_loadstring(L, chunk) != 0) {
        // The message belongs to the Lua state, so it is read before the state is closed.
        state.SkipWithError(lua_tostring(L, -1));
        QOR::CloseScriptState(&L);
        return;
    }
    const int function = lua_gettop(L);
    for (auto _ : state) {
        // lua_pcall consumes the function it calls, so a copy is pushed and the original stays for
        // the next iteration. The chunk's locals start afresh on every call.
        lua_pushvalue(L, function);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        // Drops the result, otherwise the stack would grow by one slot per iteration.
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
    QOR::CloseScriptState(&L);
}

void Vector3Add(benchmark::State& state) { RunLoop(state, VECTOR_ADD, {"Vector3f"}); }
void TableVector3Add(benchmark::State& state) { RunLoop(state, TABLE_ADD, {}); }
void Matrix4TimesVector4(benchmark::State& state) {
    RunLoop(state, MATRIX_TIMES_VECTOR, {"Matrix4f", "Vector4f"});
}
void TableMatrix4TimesVector4(benchmark::State& state) {
    RunLoop(state, TABLE_MATRIX_TIMES_VECTOR, {});
}

BENCHMARK(Vector3Add)->Unit(benchmark::kMillisecond);
BENCHMARK(TableVector3Add)->Unit(benchmark::kMillisecond);
BENCHMARK(Matrix4TimesVector4)->Unit(benchmark::kMillisecond);
BENCHMARK(TableMatrix4TimesVector4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
