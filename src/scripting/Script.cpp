// Object scripts: attachment, compiling, initializing, calls, stream record and dump.
#include "scripting/Script.h"
#include "object/QualifiedName.h"

#include <cstdio>
#include <cstring>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StreamVersion.h"
#include "object/StringTree.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

// Ties Lua source to an owner object, runs it in a virtual machine and streams it as an object
// record. The order is SetObject, Compile, Initialize, Call: Compile needs an owner, Initialize
// needs m_compiled and Call needs both flags. Compile runs the source with the local Obj set to
// the owner's box, so functions defined on Obj can be found there by Initialize and Call in the
// same machine. The script's m_owner and the owner's field, reached through g_ownerField, point at
// each other, and SetObject keeps the two in step.
QOR_IMPLEMENT_RTTI(Script, "QOR.Script", Object)
QOR_IMPLEMENT_FACTORY(Script)
QOR_REGISTER_FACTORY(Script)

namespace {

// Files before this version carry no from-file flag and no file name.
constexpr StreamVersion FILE_FIELDS_VERSION(4, 25);

// Finds the field in which an owner keeps its script. While it is null, FieldOf answers null for
// every object and SetObject refuses each new owner.
Script::OwnerField g_ownerField = nullptr;

// Null stands for no owner, no accessor set, or an owner for which the accessor has no field.
ObjectPointer<Script>* FieldOf(Object* owner) {
    return owner && g_ownerField ? g_ownerField(*owner) : nullptr;
}

// A null object gives an empty string, so messages can be built for a script without an owner.
std::string Qualified(const Object* object) {
    return object ? object->GetQualifiedName(QN_LOG) : std::string();
}

}  // namespace

// Must run before the first script is attached; a script constructed for an owner earlier stays
// without one.
void Script::SetOwnerField(OwnerField field) { g_ownerField = field; }

Script::Script() = default;

Script::Script(Object* owner, bool fromFile) : m_fromFile(fromFile) { SetObject(owner); }

Script::Script(Object* owner, const std::string& file) : m_fromFile(true), m_file(file) {
    SetObject(owner);
}

// The characters need no terminator: length 5 allocates 6 bytes, and the added zero is not counted
// in m_textLength. Null or a length of 0 or less leaves the script without text.
Script::Script(Object* owner, const char* characters, int length) {
    if (characters && length > 0) {
        m_text.reset(new char[size_t(length) + 1]);
        std::memcpy(m_text.get(), characters, size_t(length));
        m_text[size_t(length)] = '\0';
        m_textLength = length;
    }
    if (owner) SetName(owner->GetName() + ".lua");
    SetObject(owner);
}

// Clears the members directly; SetObject would raise and drop the reference count of an object
// already being destroyed.
Script::~Script() {
    m_owner = nullptr;
    m_machine = nullptr;
    m_compiled = false;
    m_initialized = false;
}

// Moves the script to another owner, or detaches it when owner is null. A refused owner leaves the
// present attachment as it was.
void Script::SetObject(Object* owner) {
    if (owner == m_owner) return;
    // An object of a kind that holds no scripts cannot own one: attaching would count a
    // reference that nothing keeps, and the script would die at once (inside its own
    // constructor when it is made for that owner).
    if (owner && !FieldOf(owner)) {
        System::LogFunction("Cannot attach script %s to %s, which holds no scripts!\n",
                            Qualified(this).c_str(), Qualified(owner).c_str());
        return;
    }
    // Releasing the old owner's hold may drop the last reference to this script: keep one
    // until the move is complete.
    IncrementReferences();
    // The old owner's field is cleared only while it still holds this script, since another script
    // may have taken its place.
    if (ObjectPointer<Script>* field = FieldOf(m_owner); field && field->Get() == this) {
        *field = nullptr;
    }
    m_owner = owner;
    if (ObjectPointer<Script>* field = FieldOf(owner); field && field->Get() != this) {
        // The script it replaces no longer has an owner.
        if (Script* previous = field->Get(); previous && previous->m_owner == owner) {
            // Must come before the assignment below, which may release the last reference to the
            // previous script.
            previous->m_owner = nullptr;
        }
        *field = this;
    }
    // May destroy this script when it was detached and nobody else holds it, so no member may be
    // used after this.
    DecrementReferences();
}

void Script::SetText(const std::string& text) { SetText(text.data(), int(text.size())); }

// Replaces the text; empty input clears it but leaves m_fromFile alone. The characters must not
// come from GetTextPointer of this script, because the old buffer is freed before the copy.
void Script::SetText(const char* characters, int length) {
    m_text.reset();
    m_textLength = 0;
    if (characters && length > 0) {
        m_text.reset(new char[size_t(length) + 1]);
        std::memcpy(m_text.get(), characters, size_t(length));
        m_text[size_t(length)] = '\0';
        m_textLength = length;
        m_fromFile = false;
    }
}

// Built from the stored length, so zero bytes inside the text are kept.
std::string Script::GetText() const {
    return m_text ? std::string(m_text.get(), size_t(m_textLength)) : std::string();
}

// The pointer stays the script's own and holds until the next SetText or the script's end; it is
// null with length 0 when there is no text.
const char* Script::GetTextPointer(int& length) const {
    length = m_textLength;
    return m_text.get();
}

void Script::SetFile(const std::string& name) {
    m_file = name;
    // An empty name clears the file but does not turn the script back into a text script; only
    // SetText with real text does.
    if (!name.empty()) m_fromFile = true;
}

std::string Script::GetFile() const { return m_file; }

// Builds the Lua expression for the owner's box: an owner with ID 42 gives QOR.__objects[42].
std::string Script::GetReference() const {
    if (!m_owner) return std::string();
    char reference[128];
    std::snprintf(reference, sizeof reference, "QOR.__objects[%u]", m_owner->GetID());
    return reference;
}

// Leaves the owner's field, the text and the file name alone, so SetObject with the same owner can
// restore the link and Compile can run again.
void Script::Reset() {
    m_owner = nullptr;
    m_machine = nullptr;
    m_compiled = false;
    m_initialized = false;
}

// Not owned: a box made here holds no reference to the owner. 0 means nothing usable was pushed.
int Script::PushOwner(VirtualMachine* machine) const {
    if (!m_owner || !VirtualMachine::IsValid(machine)) return 0;
    return m_owner->PushToLua(machine, false);
}

// Loads and also runs the source, so its top-level statements take effect here. A failure leaves
// m_compiled false, and the call can be repeated.
bool Script::Compile(VirtualMachine* machine) {
    const std::string script = Qualified(this);
    if (m_compiled) {
        VirtualMachine::Print("%s is already compiled!\n", script.c_str());
        return true;
    }
    if (!m_owner) {
        VirtualMachine::Print("Cannot compile unparented script %s!\n", script.c_str());
        return false;
    }
    std::string code;
    if (m_fromFile) {
        const char* path = System::GetPath(m_file.c_str(), System::SM_READ);
        if (!path) {
            VirtualMachine::Print("Cannot locate script %s!\n", m_file.c_str());
            return false;
        }
        const std::string located = path;
        char* buffer = nullptr;
        uint32_t length = 0;
        if (!System::LoadFile(located, buffer, length)) {
            VirtualMachine::Print("Cannot load script %s!\n", m_file.c_str());
            return false;
        }
        // Takes over the array from LoadFile so that it is freed on leaving this block.
        const std::unique_ptr<char[]> loaded(buffer);
        code.assign(buffer, length);
        // An unnamed script takes its name from the file, which lets later messages identify it.
        if (GetName().empty()) {
            std::string name, directory;
            System::ParsePath(m_file, name, directory);
            SetName(name);
        }
    } else {
        if (!m_text || m_textLength == 0) {
            VirtualMachine::Print("Cannot compile empty script %s for %s!\n",
                                  Qualified(this).c_str(), Qualified(m_owner).c_str());
            return false;
        }
        code.assign(m_text.get(), size_t(m_textLength));
    }

    // The owner needs a box in this machine (it may have one in another machine only).
    lua_State* L = VirtualMachine::IsValid(machine) ? machine->GetState() : nullptr;
    const int top = L ? lua_gettop(L) : 0;
    if (!L || PushOwner(machine) == 0) {
        if (L) lua_settop(L, top);
        VirtualMachine::Print("Cannot instantiate %s for script %s!\n", Qualified(m_owner).c_str(),
                              Qualified(this).c_str());
        return false;
    }
    // The box was pushed only to make sure it exists; the chunk reaches it through QOR.__objects.
    lua_settop(L, top);

    // For ID 42 the source "function Obj:Init() end" becomes "local Obj = QOR.__objects[42];
    // function Obj:Init() end". The prefix adds no line break, so line numbers in Lua errors still
    // match the source.
    const std::string chunk = "local Obj = " + GetReference() + "; " + code;
    // A failed load skips the run. Either failure leaves its error value on top of the stack, so
    // one branch serves both.
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        // Null when the error value is neither a string nor a number, such as a table raised by
        // the script.
        const char* error = lua_tostring(L, -1);
        VirtualMachine::Print("Error compiling %s: %s\n", Qualified(this).c_str(),
                              error ? error : "unknown error");
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    m_machine = machine;
    m_compiled = true;
    return true;
}

// Calls the owner's Init with the box as self. A missing Init counts as success; a failing one
// leaves m_initialized false, so Call keeps refusing.
bool Script::Initialize() {
    if (m_initialized) {
        VirtualMachine::Print("%s is already initialized!\n", Qualified(this).c_str());
        return true;
    }
    if (!m_compiled) {
        VirtualMachine::Print("Cannot initialize uncompiled script %s!\n", Qualified(this).c_str());
        return false;
    }
    if (!m_owner) {
        VirtualMachine::Print("Cannot initialize unparented script %s!\n", Qualified(this).c_str());
        return false;
    }
    lua_State* L = VirtualMachine::IsValid(m_machine) ? m_machine->GetState() : nullptr;
    const int top = L ? lua_gettop(L) : 0;
    const int box = L ? PushOwner(m_machine) : 0;
    if (!box) {
        if (L) lua_settop(L, top);
        VirtualMachine::Print("Cannot initialize script %s for inaccessible object %s!\n",
                              Qualified(this).c_str(), Qualified(m_owner).c_str());
        return false;
    }
    lua_getfield(L, box, "Init");
    if (lua_isfunction(L, -1)) {
        // The box is pushed again because the call consumes its argument, which becomes self in
        // Obj:Init().
        lua_pushvalue(L, box);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            const char* error = lua_tostring(L, -1);
            VirtualMachine::Print("Error initializing %s for %s: %s\n", Qualified(this).c_str(),
                                  Qualified(m_owner).c_str(), error ? error : "unknown error");
            lua_settop(L, top);
            return false;
        }
    }
    lua_settop(L, top);
    m_initialized = true;
    return true;
}

// The argument is Lua text: "OnHit(3)" for ID 42 runs QOR.__objects[42]:OnHit(3); and drops its
// results. False covers a script that is not ready, a missing handler and an error.
bool Script::Call(const std::string& call) {
    if (call.empty() || !m_compiled || !m_initialized || !m_owner) return false;
    lua_State* L = VirtualMachine::IsValid(m_machine) ? m_machine->GetState() : nullptr;
    if (!L) return false;
    const int top = lua_gettop(L);
    const std::string chunk = GetReference() + ":" + call + ";";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        // Copied because the Lua string may be collected once it is popped.
        const std::string text = error ? error : "unknown error";
        // A missing handler is not an error: owners define only the handlers they need.
        if (text.find("attempt to call method") == std::string::npos) {
            VirtualMachine::Print("Error in %s for %s: %s\n", Qualified(this).c_str(),
                                  Qualified(m_owner).c_str(), text.c_str());
        }
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    return true;
}

// ---- Stream ---------------------------------------------------------------------------------

bool Script::LoadText(Stream& stream) {
    std::string text;
    // A failed read keeps the present text.
    if (!stream.ReadString(text)) return false;
    SetText(text.data(), int(text.size()));
    return true;
}

void Script::SaveText(Stream& stream) const { stream.WriteString(GetText()); }

// Reads in the order Save writes: base record, owner link, text, then the flag and file name.
// Records older than 4.25 end after the text, and m_fromFile keeps its earlier value.
void Script::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    stream.ReadLink(link);
    const bool fromFile = m_fromFile;
    LoadText(stream);
    m_fromFile = fromFile;  // SetText would mark a text script; the record says below
    if (stream.GetVersion().IsAtLeast(FILE_FIELDS_VERSION)) {
        stream.ReadBool(m_fromFile);
        stream.ReadString(m_file);
    }
}

// Turns the owner ID read by Load into a pointer. IDs are taken in the order they were read, so
// the base class must go first.
void Script::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    // The owner's own record links its script field.
    m_owner = stream.GetFromMap(stream.ReadLinkID(link));
}

// The owner is not registered from here; Save writes only its link ID.
bool Script::Register(Stream& stream) const { return Object::Register(stream); }

void Script::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteLinkID(m_owner);
    SaveText(stream);
    if (stream.GetVersion().IsAtLeast(FILE_FIELDS_VERSION)) {
        stream.WriteBool(m_fromFile);
        stream.WriteString(m_file);
    }
}

// Has to count the fields Save writes, under the same version test: 4.24 leaves out the flag and
// file name, 4.25 includes them.
uint64_t Script::GetDiskUsed(const StreamVersion& version) const {
    // The owner's link ID and the text.
    uint64_t size = Object::GetDiskUsed(version) + GetExtraDiskUsed() + Stream::LINK_ID_SIZE +
                    Stream::GetStringDiskUsed(uint64_t(m_textLength));
    if (version.IsAtLeast(FILE_FIELDS_VERSION)) size += Stream::SizeOf(m_fromFile, m_file);
    return size;
}

std::unique_ptr<StringTree> Script::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("script length =", m_textLength));
    tree->Append(StringTree::FormatString("script text =", m_text.get()));
    tree->Append(StringTree::FormatBool("compiled =", m_compiled));
    tree->Append(StringTree::FormatBool("inited =", m_initialized));
    tree->Append(StringTree::FormatBool("from file =", m_fromFile));
    tree->Append(StringTree::FormatString("file =", m_file.c_str()));
    // The base class's values hang below the script's own as a child tree.
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
