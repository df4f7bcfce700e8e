// QOR.StandardMesh: the constructor, the generator's transformation, the six shapes and
// the five polyhedra.
// Each shape is pushed as owned into the machine of the call; counts a shape refuses give
// "Invalid call to StandardMesh.<reason> (<counts>)".
#include <cstdio>
#include <string>

#include "math/script/ScriptBinding.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "scripting/ObjectScript.h"
#include "scripting/TransformationScript.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Lets scripts set up a mesh generator and ask it for shapes, with METHODS and SCRIPT_CLASS tying
// the free functions here to the engine's class machinery. A shape call passes through the same
// stages: argument types are tested, numbers converted, sample counts put to the generator's
// static check, and the mesh built and pushed. Box and the polyhedra have no sample counts and go
// without that check. In these functions the generator arrives as the reference `mesh`, so script
// arguments are numbered from 1; Construct still has the class table at 1. State between calls
// lives in the generator itself, chiefly its transformation.
constexpr const char* CLASS_NAME = "StandardMesh";

// Whether arguments 1..count are numbers.
bool AreNumbers(lua_State* L, int count) {
    for (int i = 1; i <= count; ++i) {
        if (!IsScriptNumber(L, i)) return false;
    }
    return true;
}

int PushMesh(lua_State* L, const ObjectPointer<TriMesh>& mesh) {
    // A null mesh gives the script no result at all rather than nil. The shape functions test
    // their counts beforehand, so a refusal normally ends in an error message and not here.
    return mesh ? PushObject(L, mesh.Get(), true) : 0;
}

// The reason already begins with the shape's name, which is why the format puts it straight after
// "StandardMesh." and adds just the two counts.
int RefuseCounts(lua_State* L, const std::string& reason, int a, int b) {
    return ScriptErrorf(L, "Invalid call to StandardMesh.%s (%d,%d)", reason.c_str(), a, b);
}

// lua_tonumber answers 0 for a value that cannot be converted, so a wrong argument would pass
// unnoticed; callers run AreNumbers over these positions first.
float FloatAt(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

int ToString(StandardMesh& mesh, lua_State* L) {
    char text[1024];
    VirtualMachine* machine = VirtualMachine::FromState(L);
    // GetAttributes answers a const reference; the local copy is an object that can be pushed, and
    // it must outlive the ScriptToString call because it is pushed without ownership.
    Attributes attributes = mesh.GetAttributes();
    std::string attributesText = "nil", transformationText = "nil";
    // The result of PushToLua serves twice: zero means nothing was pushed and leaves the text
    // "nil", any other value is the stack index that is read. The pop takes the value off again,
    // so the second push starts from the same stack height.
    if (const int at = machine ? attributes.PushToLua(machine, false) : 0) {
        attributesText = ScriptToString(L, at);
        lua_pop(L, 1);
    }
    if (const int at = machine ? mesh.GetTransformation().PushToLua(machine, false) : 0) {
        transformationText = ScriptToString(L, at);
        lua_pop(L, 1);
    }
    // snprintf cuts the text at 1023 characters and still terminates it, so long descriptions are
    // shortened and do not overrun the buffer.
    std::snprintf(text, sizeof text, "QOR.StandardMesh(%s,%s,%s)", attributesText.c_str(),
                  BoolName(mesh.IsInside()), transformationText.c_str());
    lua_pushstring(L, text);
    return 1;
}

int SetTransformation(StandardMesh& mesh, lua_State* L) {
    const Transformation* t = TransformationScript::FromLua(L, 1);
    if (!t) {
        return ScriptErrorf(
            L, "Invalid call to StandardMesh.SetTransformation(t): t is not a Transformation (%s)",
            ScriptTypeName(L, 1));
    }
    // The generator takes a copy by assignment. Later changes to the script's own object do not
    // reach it, unlike changes made through GetTransformation.
    mesh.SetTransformation(*t);
    return 0;
}

int GetTransformation(StandardMesh& mesh, lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    // Pushed without ownership, because the transformation is a member of the generator and must
    // not be deleted by the script. When nothing was pushed, nil takes its place, so the promised
    // single result is there either way.
    if (!machine || !mesh.GetTransformation().PushToLua(machine, false)) lua_pushnil(L);
    return 1;
}

int Rectangle(StandardMesh& mesh, lua_State* L) {
    if (!AreNumbers(L, 4)) {
        return ScriptErrorf(L,
                            "Invalid call to StandardMesh.Rectangle(xsamp,ysamp,xext,yext): one or "
                            "more parameters is not a number (%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4));
    }
    const int x = ScriptToInt(L, 1), y = ScriptToInt(L, 2);
    // The generator would refuse the same counts by itself, but with a log line and a null mesh;
    // asking first turns the refusal into a script error that shows the counts. An empty reason
    // means they are accepted.
    if (std::string reason = StandardMesh::CheckRectangle(x, y); !reason.empty()) {
        return RefuseCounts(L, reason, x, y);
    }
    return PushMesh(L, mesh.Rectangle(x, y, FloatAt(L, 3), FloatAt(L, 4)));
}

int Disk(StandardMesh& mesh, lua_State* L) {
    if (!AreNumbers(L, 3)) {
        return ScriptErrorf(
            L,
            "Invalid call to StandardMesh.Disk(shellsamp,radialsamp,radius): one or "
            "more parameters is not a number (%s,%s,%s)",
            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    const int shells = ScriptToInt(L, 1), radial = ScriptToInt(L, 2);
    if (std::string reason = StandardMesh::CheckDisk(shells, radial); !reason.empty()) {
        return RefuseCounts(L, reason, shells, radial);
    }
    return PushMesh(L, mesh.Disk(shells, radial, FloatAt(L, 3)));
}

int Box(StandardMesh& mesh, lua_State* L) {
    if (!AreNumbers(L, 3)) {
        return ScriptErrorf(L,
                            "Invalid call to StandardMesh.Box(xext,yext,zext,weld): one or more "
                            "parameters is not a number (%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    // Welding is the default: a missing fourth argument, or one of another type such as a number,
    // counts as true without an error. Just an explicit false gives the unwelded box.
    const bool weld = lua_type(L, 4) == LUA_TBOOLEAN ? lua_toboolean(L, 4) != 0 : true;
    return PushMesh(L, mesh.Box(FloatAt(L, 1), FloatAt(L, 2), FloatAt(L, 3), weld));
}

int Cylinder(StandardMesh& mesh, lua_State* L) {
    if (!AreNumbers(L, 4) || lua_type(L, 5) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to "
                            "StandardMesh.Cylinder(axissamp,radialsamp,radius,height,open): one of "
                            "the first four parameters is not a number or the last one is not a "
                            "boolean (%s,%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4), ScriptTypeName(L, 5));
    }
    const int axis = ScriptToInt(L, 1), radial = ScriptToInt(L, 2);
    const bool open = lua_toboolean(L, 5) != 0;
    // The check needs the flag as well as the counts, since closing the ends raises the smallest
    // axis count from 2 to 4: with 3 axis samples an open cylinder is made and a closed one
    // refused.
    if (std::string reason = StandardMesh::CheckCylinder(axis, radial, open); !reason.empty()) {
        return RefuseCounts(L, reason, axis, radial);
    }
    return PushMesh(L, mesh.Cylinder(axis, radial, FloatAt(L, 3), FloatAt(L, 4), open));
}

int Sphere(StandardMesh& mesh, lua_State* L) {
    if (!AreNumbers(L, 3)) {
        return ScriptErrorf(L,
                            "Invalid call to StandardMesh.Sphere(zsamp,radialsamp,radius): one or "
                            "more parameters is not a number (%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    const int z = ScriptToInt(L, 1), radial = ScriptToInt(L, 2);
    if (std::string reason = StandardMesh::CheckSphere(z, radial); !reason.empty()) {
        return RefuseCounts(L, reason, z, radial);
    }
    return PushMesh(L, mesh.Sphere(z, radial, FloatAt(L, 3)));
}

int Torus(StandardMesh& mesh, lua_State* L) {
    if (!AreNumbers(L, 4)) {
        return ScriptErrorf(
            L,
            "Invalid call to StandardMesh.Torus(circlesamp,radialsamp,outer,inner): "
            "one or more parameters is not a number (%s,%s,%s,%s)",
            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
    }
    const int circle = ScriptToInt(L, 1), radial = ScriptToInt(L, 2);
    if (std::string reason = StandardMesh::CheckTorus(circle, radial); !reason.empty()) {
        return RefuseCounts(L, reason, circle, radial);
    }
    return PushMesh(L, mesh.Torus(circle, radial, FloatAt(L, 3), FloatAt(L, 4)));
}

// The member function is a template argument, so each polyhedron gets a plain function of its own
// that AddressMethodOf can take by address. One body serves all five, as none of them has
// parameters.
template <ObjectPointer<TriMesh> (StandardMesh::*Make)()>
int Polyhedron(StandardMesh& mesh, lua_State* L) {
    return PushMesh(L, (mesh.*Make)());
}

// QOR.StandardMesh(attr [, inside [, xform]]): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: Construct called with a stack of three values has two
    // arguments, the attributes at index 2 and the flag at index 3.
    const int arguments = lua_gettop(L) - 1;
    const Attributes* attributes = arguments >= 1 ? Attributes::FromLua(L, 2) : nullptr;
    // A flag that is given must be a real boolean; nil is refused too, so a transformation cannot
    // be passed without stating the flag.
    const bool insideValid = arguments < 2 || lua_type(L, 3) == LUA_TBOOLEAN;
    const Transformation* transformation =
        arguments == 3 ? TransformationScript::FromLua(L, 4) : nullptr;
    if (arguments < 1 || arguments > 3 || !attributes || !insideValid ||
        (arguments == 3 && !transformation)) {
        return ScriptErrorf(L,
                            "Invalid call to StandardMesh(%d parameters): either "
                            "StandardMesh(attr) or StandardMesh(attr,inside) or "
                            "StandardMesh(attr,inside,xform)",
                            arguments);
    }
    const bool inside = arguments >= 2 && lua_toboolean(L, 3) != 0;
    // The generator keeps its attributes and transformation as members of its own, so it has to be
    // built while the script values behind both pointers are still on the stack. The next line
    // drops them, leaving the stack empty for the new object.
    auto* mesh = new StandardMesh(*attributes, inside, transformation);
    lua_settop(L, 0);
    return StandardMesh::SCRIPT_CLASS.PushNew(L, mesh);
}

// The entry of two null pointers ends the table; new methods go before it. SubdividedIcosahedron
// has no entry, so scripts cannot call it through this table.
constexpr AddressScriptClass::Method METHODS[] = {
    AddressMethodOf<&ToString>("__tostring"),
    AddressMethodOf<&SetTransformation>("SetTransformation"),
    AddressMethodOf<&GetTransformation>("GetTransformation"),
    AddressMethodOf<&Rectangle>("Rectangle"),
    AddressMethodOf<&Disk>("Disk"),
    AddressMethodOf<&Box>("Box"),
    AddressMethodOf<&Cylinder>("Cylinder"),
    AddressMethodOf<&Sphere>("Sphere"),
    AddressMethodOf<&Torus>("Torus"),
    AddressMethodOf<&Polyhedron<&StandardMesh::Tetrahedron>>("Tetrahedron"),
    AddressMethodOf<&Polyhedron<&StandardMesh::Hexahedron>>("Hexahedron"),
    AddressMethodOf<&Polyhedron<&StandardMesh::Octahedron>>("Octahedron"),
    AddressMethodOf<&Polyhedron<&StandardMesh::Dodecahedron>>("Dodecahedron"),
    AddressMethodOf<&Polyhedron<&StandardMesh::Icosahedron>>("Icosahedron"),
    {nullptr, nullptr},
};

// SCRIPT_CLASS handles objects as void pointers. The casts here and in Destroy are valid as long
// as the pointer handed in was a StandardMesh pointer, as in PushNew and Push below.
ScriptAddressBox& BoxOf(void* object) { return static_cast<StandardMesh*>(object)->ScriptBox(); }
void Destroy(void* object) { delete static_cast<StandardMesh*>(object); }

// The variable exists for the side effect of its initialiser, which hands over the registration
// function during static initialisation. SCRIPT_CLASS is defined after it and may not be
// constructed yet, so RegisterClass must not run at this point.
[[maybe_unused]] const bool g_slotFilled =
    VirtualMachine::SetClassRegistration(CLASS_NAME, &StandardMesh::RegisterClass);

}  // namespace

const AddressScriptClass StandardMesh::SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf,
                                                    &Destroy);

bool StandardMesh::RegisterClass(VirtualMachine* machine) { return SCRIPT_CLASS.Register(machine); }

StandardMesh* StandardMesh::FromLua(lua_State* L, int index) {
    return static_cast<StandardMesh*>(SCRIPT_CLASS.FromLua(L, index));
}

int StandardMesh::PushToLua(VirtualMachine* machine, bool owned) {
    return SCRIPT_CLASS.Push(this, machine, owned);
}

// Release runs in the destructor's body, before the members are destroyed, so the script box it
// reaches through BoxOf still exists.
StandardMesh::~StandardMesh() { SCRIPT_CLASS.Release(this); }

}  // namespace QOR
