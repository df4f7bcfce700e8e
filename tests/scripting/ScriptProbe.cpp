// The test classes of support/ScriptProbe.h.
#include "support/ScriptProbe.h"

#include "math/script/ScriptBinding.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR::Test {

// Two native classes that tests can drive from Lua: a probe with one field per property type, and
// a child that adds a property, constants and class functions. The method tables feed the script
// class definitions, and LoadProbeClasses registers both classes with a machine. ProbeScriptField
// tells Script where a probe keeps its script. The stream methods carry that script as a link,
// written by Save and turned back into a pointer by Link.
QOR_IMPLEMENT_RTTI(ScriptProbe, "QOR.ScriptProbe", Object)
QOR_IMPLEMENT_FACTORY(ScriptProbe)
QOR_REGISTER_FACTORY(ScriptProbe)
QOR_IMPLEMENT_RTTI(ScriptProbeChild, "QOR.ScriptProbeChild", ScriptProbe)

namespace {

int FlagProperty(ScriptProbe& probe, lua_State* L) {
    return ScriptProperty::Bool(L, probe, "Flag", probe.Flag);
}
int CountProperty(ScriptProbe& probe, lua_State* L) {
    return ScriptProperty::Integer(L, probe, "Count", probe.Count);
}
int WeightProperty(ScriptProbe& probe, lua_State* L) {
    return ScriptProperty::Float(L, probe, "Weight", probe.Weight);
}
int LabelProperty(ScriptProbe& probe, lua_State* L) {
    return ScriptProperty::Text(L, probe, "Label", probe.Label);
}
int TintProperty(ScriptProbe& probe, lua_State* L) {
    return ScriptProperty::Color(L, probe, "Tint", probe.Tint);
}
int ABProperty(ScriptProbe& probe, lua_State* L) {
    return ScriptProperty::Integer(L, probe, "AB", probe.AB);
}
// The height is read before the push, so the result does not count itself.
int CountArguments(ScriptProbe&, lua_State* L) {
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}

constexpr ObjectMethod PROBE_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ScriptProbe),    ObjectMethodOf<&FlagProperty>("_Flag"),
    ObjectMethodOf<&CountProperty>("_Count"), ObjectMethodOf<&WeightProperty>("_Weight"),
    ObjectMethodOf<&LabelProperty>("_Label"), ObjectMethodOf<&TintProperty>("_Tint"),
    ObjectMethodOf<&ABProperty>("_AB"),       ObjectMethodOf<&CountArguments>("CountArguments"),
    ObjectMethod{nullptr, nullptr},
};

int LevelProperty(ScriptProbeChild& child, lua_State* L) {
    return ScriptProperty::Integer(L, child, "Level", child.Level);
}

constexpr ObjectMethod CHILD_METHODS[] = {
    ObjectMethodOf<&LevelProperty>("_Level"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CHILD_CONSTANTS[] = {{"MODE_A", 0}, {"MODE_B", 7}, {"", -2}};

// Make(name): a new child owned by its box.
int MakeChild(lua_State* L) {
    auto* child = new ScriptProbeChild;
    std::string name;
    // Without a usable first argument the child keeps the name it was constructed with.
    if (ScriptToText(L, 1, name)) child->SetName(name);
    return PushObject(L, child, true);
}
// QOR.ScriptProbeChild(name): the same through the class table's __call.
int CallChild(lua_State* L) {
    // Lua passes the called table itself as the first argument of __call. Removing it turns
    // (class, "a") into ("a"), so the name stands at index 1, where MakeChild reads it.
    lua_remove(L, 1);
    return MakeChild(L);
}

constexpr ClassFunction CHILD_FUNCTIONS[] = {
    {"Make", &MakeChild}, {"__call", &CallChild}, {"", nullptr}};

// Returns the address of the field, not the script, so the caller can replace what it holds. Null
// means the owner has no place for a script.
ObjectPointer<Script>* ProbeScriptField(Object& owner) {
    auto* probe = DynamicCast<ScriptProbe>(&owner);
    return probe ? &probe->AttachedScript : nullptr;
}

// The comma expression makes the call a bool initializer, which installs the field lookup during
// static initialization, before a test runs.
[[maybe_unused]] const bool g_ownerFieldInstalled =
    (Script::SetOwnerField(&ProbeScriptField), true);

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ScriptProbe, ObjectScript::OBJECT, PROBE_METHODS, nullptr, nullptr)
QOR_IMPLEMENT_SCRIPT_CLASS(ScriptProbeChild, ScriptProbe::SCRIPT_CLASS, CHILD_METHODS,
                           CHILD_CONSTANTS, CHILD_FUNCTIONS)

void ScriptProbe::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    // Only the ID is kept here; Link finds the script once the objects are loaded.
    stream.ReadLink(link);
}

void ScriptProbe::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    // IDs come back in the order they were read, so Object::Link has to take its own first.
    AttachedScript = DynamicCast<Script>(stream.GetFromMap(stream.ReadLinkID(link)));
}

bool ScriptProbe::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (AttachedScript) AttachedScript->Register(stream);
    return true;
}

void ScriptProbe::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteLinkID(AttachedScript);
}

uint64_t ScriptProbe::GetDiskUsed(const StreamVersion& version) const {
    // Save writes the ID even without a script, so the size does not depend on one.
    return Object::GetDiskUsed(version) + Stream::LINK_ID_SIZE;
}

int LoadProbeClasses(lua_State* state) {
    VirtualMachine* machine = VirtualMachine::FromState(state);
    // The parent goes first, since the child's class is built on it.
    return ScriptProbe::RegisterClass(machine) && ScriptProbeChild::RegisterClass(machine);
}

}  // namespace QOR::Test
