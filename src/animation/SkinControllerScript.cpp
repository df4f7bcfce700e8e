// QOR.SkinController: the vertex and bone quantities and the bones of classic storage.
#include "animation/ControllerScript.h"
#include "animation/SkinController.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/Node.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int GetVertexQuantity(SkinController& c, lua_State* L) {
    lua_pushinteger(L, c.GetVertexQuantity());
    return 1;
}

int GetBoneQuantity(SkinController& c, lua_State* L) {
    lua_pushinteger(L, c.GetBoneQuantity());
    return 1;
}

// Counts from 1; a controller of local storage has no classic bones and finds nothing.
int GetBone(SkinController& c, lua_State* L) {
    const int index = ScriptToInt(L, 1);
    const std::string who = c.GetQualifiedName(QN_LOG);
    if (index < 1) {
        return ScriptErrorf(L, "%s:GetBone(%d) does not receive a valid bone index! (%s)",
                            who.c_str(), index, ScriptTypeName(L, 1));
    }
    Node* bone = c.GetClassicBone(index - 1);
    if (!bone) return ScriptErrorf(L, "%s:GetBone(%d) finds nothing!", who.c_str(), index);
    return PushObject(L, bone);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SkinController),
    ObjectMethodOf<&GetVertexQuantity>("GetVertexQuantity"),
    ObjectMethodOf<&GetBoneQuantity>("GetBoneQuantity"),
    ObjectMethodOf<&GetBone>("GetBone"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(SkinController, Controller::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
