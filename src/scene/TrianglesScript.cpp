// QOR.Triangles: the triangle count, model and world triangles (scripts count from 1) and
// normals from the triangles. A triangle number that names no triangle gives no result.
#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/Triangles.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int GetTriangleQuantity(Triangles& t, lua_State* L) {
    lua_pushinteger(L, t.GetTriangleQuantity());
    return 1;
}

// One body serves both script methods; the template argument picks the space and the name shown in
// the error text.
template <bool World> int GetTriangle(Triangles& t, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:%s does not receive a valid triangle number (%s)",
                            t.GetQualifiedName(QN_LOG).c_str(),
                            World ? "GetWorldTriangle" : "GetModelTriangle", ScriptTypeName(L, 1));
    }
    Triangle3f triangle;
    // Script number 1 becomes index 0. Script number 0 becomes -1, which GetTriangle reports as
    // out of range, so the call ends below with no result rather than an error.
    const int i = ScriptToInt(L, 1) - 1;
    if (!(World ? t.GetWorldTriangle(i, triangle) : t.GetModelTriangle(i, triangle))) return 0;
    ScriptValue<Triangle3f>::PushToLua(L, triangle);
    return 1;
}

// May replace the mesh's vertex buffer when the layout has no normals yet. The script gets nothing
// back, even when the mesh has no vertices and nothing was done.
int GenerateNormals(Triangles& t, lua_State*) {
    t.GenerateNormals();
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Triangles),
    ObjectMethodOf<&GetTriangleQuantity>("GetTriangleQuantity"),
    ObjectMethodOf<&GetTriangle<false>>("GetModelTriangle"),
    ObjectMethodOf<&GetTriangle<true>>("GetWorldTriangle"),
    ObjectMethodOf<&GenerateNormals>("GenerateNormals"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Triangles, Geometry::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
