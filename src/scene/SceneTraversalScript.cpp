// QOR.SceneTraversal: the constructor (a root, or a traversal to copy), Traverse, the
// transparency test, the root and the lists as weak array tables of the objects' script
// values (nil for an empty list).
#include <string>

#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/SceneTraversal.h"
#include "scene/SkyBackground.h"
#include "scene/Triangles.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "shading/ShadingAtom.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "SceneTraversal";

// The entries as a weak array table of their script values; nothing for an empty list.
template <class T> int PushList(lua_State* L, const std::deque<T*>& list) {
    // Zero results read as nil in a script assignment, so a script must test the answer before it
    // loops over it.
    if (list.empty()) return 0;
    lua_newtable(L);
    // The absolute index is taken now because each pushed entry moves the table away from the top
    // of the stack.
    const int table = lua_gettop(L);
    int index = 0;
    for (T* entry : list) {
        PushObject(L, entry);
        // The index is raised first, so keys start at 1 as Lua arrays do: three entries land at 1,
        // 2 and 3. The store pops the value, leaving the table on top for the next round.
        lua_rawseti(L, table, ++index);
    }
    MakeWeakTable(L, table);
    return 1;
}

// Runs through MetamethodThunk, whose extra position argument is ignored here. A traversal without
// a root gives "QOR.SceneTraversal(nil)".
int ToString(SceneTraversal& traversal, lua_State* L) {
    const Spatial* root = traversal.GetRoot();
    const std::string text =
        "QOR.SceneTraversal(" + (root ? root->GetQualifiedName(QN_LOG) : std::string("nil")) + ")";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// MethodThunk has already removed the traversal from the stack, so index 1 is the first real
// argument.
int Traverse(SceneTraversal& traversal, lua_State* L) {
    Spatial* root = nullptr;
    // A missing or nil root leaves the pointer null, which runs again from the current root. A
    // wrong value has to be refused here, since its null from FromLua would otherwise mean the
    // same thing.
    if (!lua_isnoneornil(L, 1)) {
        root = Spatial::FromLua(L, 1);
        if (!root) {
            return ScriptErrorf(
                L, "Invalid call to SceneTraversal.Traverse(object): object is not a Spatial (%s)",
                ScriptTypeName(L, 1));
        }
    }
    // The number answered counts the geometries only, not every object met.
    lua_pushinteger(L, traversal.Traverse(root));
    return 1;
}

int ContainsTransparent(SceneTraversal& traversal, lua_State* L) {
    lua_pushboolean(L, traversal.ContainsTransparent());
    return 1;
}

int GetObject(SceneTraversal& traversal, lua_State* L) {
    return traversal.GetRoot() ? PushObject(L, traversal.GetRoot()) : 0;
}

// List is a getter given as a template argument, so each getter yields its own plain function
// whose address can stand in METHODS.
template <auto List> int GetList(SceneTraversal& traversal, lua_State* L) {
    return PushList(L, (traversal.*List)());
}

// Called through the class table's "__call", so index 1 is the class table and the arguments start
// at 2: SceneTraversal(spatial) has a top of 2 and counts 1 argument.
int Construct(lua_State* L) {
    const int arguments = lua_gettop(L) - 1;
    SceneTraversal* traversal = nullptr;
    if (arguments == 1) {
        if (Spatial* root = Spatial::FromLua(L, 2)) {
            traversal = new SceneTraversal(root, SceneTraversal::TO_ALL, false);
        } else if (const SceneTraversal* other = SceneTraversal::FromLua(L, 2)) {
            // The copy walks the scene again with the other's root and flags, so its lists show
            // the scene as it is now, not as the other one found it.
            traversal = new SceneTraversal(*other);
        }
    }
    if (!traversal) {
        return ScriptErrorf(L,
                            "Invalid call to SceneTraversal(%d parameters): either "
                            "SceneTraversal(spatial) or SceneTraversal(traversal)",
                            arguments);
    }
    // With the stack emptied, the box or the nil that PushNew leaves is the sole value.
    lua_settop(L, 0);
    return SceneTraversal::SCRIPT_CLASS.PushNew(L, traversal);
}

// Register walks this table until the null name, so that entry must stay last. The lists of
// scripts, bounds and bones have no entry and cannot be read from a script.
constexpr AddressScriptClass::Method METHODS[] = {
    AddressMethodOf<&ToString>("__tostring"),
    AddressMethodOf<&Traverse>("Traverse"),
    AddressMethodOf<&ContainsTransparent>("ContainsTransparent"),
    AddressMethodOf<&GetObject>("GetObject"),
    AddressMethodOf<&GetList<&SceneTraversal::GetControllers>>("GetControllers"),
    AddressMethodOf<&GetList<&SceneTraversal::GetSpatials>>("GetSpatials"),
    AddressMethodOf<&GetList<&SceneTraversal::GetNodes>>("GetNodes"),
    AddressMethodOf<&GetList<&SceneTraversal::GetGeometries>>("GetGeometries"),
    AddressMethodOf<&GetList<&SceneTraversal::GetTriangles>>("GetTriangles"),
    AddressMethodOf<&GetList<&SceneTraversal::GetGlobalStates>>("GetGlobalStates"),
    AddressMethodOf<&GetList<&SceneTraversal::GetShadingAtoms>>("GetShadingAtoms"),
    AddressMethodOf<&GetList<&SceneTraversal::GetCameraNodes>>("GetCameraNodes"),
    AddressMethodOf<&GetList<&SceneTraversal::GetLightNodes>>("GetLightNodes"),
    AddressMethodOf<&GetList<&SceneTraversal::GetSkyBackgrounds>>("GetSkyBackgrounds"),
    AddressMethodOf<&GetList<&SceneTraversal::GetImages>>("GetImages"),
    AddressMethodOf<&GetList<&SceneTraversal::GetObjects>>("GetObjects"),
    AddressMethodOf<&GetList<&SceneTraversal::GetNodesAndSkyBackgrounds>>(
        "GetNodesAndSkyBackgrounds"),
    {nullptr, nullptr},
};

// The casts from void pointers adjust nothing, so the address given to the script class must be
// that of the SceneTraversal itself, as Construct and PushToLua pass it.
ScriptAddressBox& BoxOf(void* object) { return static_cast<SceneTraversal*>(object)->ScriptBox(); }
void Destroy(void* object) { delete static_cast<SceneTraversal*>(object); }

[[maybe_unused]] const bool g_slotFilled =
    VirtualMachine::SetClassRegistration(CLASS_NAME, &SceneTraversal::RegisterClass);

}  // namespace

// The class must have static lifetime: the closures made by Register hold its address and not a
// copy.
const AddressScriptClass SceneTraversal::SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf,
                                                      &Destroy);

bool SceneTraversal::RegisterClass(VirtualMachine* machine) {
    return SCRIPT_CLASS.Register(machine);
}

SceneTraversal* SceneTraversal::FromLua(lua_State* L, int index) {
    return static_cast<SceneTraversal*>(SCRIPT_CLASS.FromLua(L, index));
}

int SceneTraversal::PushToLua(VirtualMachine* machine, bool owned) {
    return SCRIPT_CLASS.Push(this, machine, owned);
}

// The body runs before the members are destroyed, so Release can still read and clear m_scriptBox.
SceneTraversal::~SceneTraversal() { SCRIPT_CLASS.Release(this); }

}  // namespace QOR
