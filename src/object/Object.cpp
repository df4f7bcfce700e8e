/*
 * Implements the base object: identity, reference-counted life, attached controllers, streaming,
 * copying and the factory registry. Construction enters an object in the in-use table under its ID
 * and destruction takes it out. Saving goes through Register, which collects the reachable
 * objects, and then Save; loading goes through Load, which reads fields and leaves link IDs
 * pending, and then Link, which turns them into pointers. Copy chains both in memory, while Clone
 * builds its copies through CreateClone and afterwards relinks them through a shared map. The
 * script and controller layers are reached through hooks.
 */
#include "object/Object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "system/System.h"

namespace QOR {

namespace {

// Both hook sets may stay uninstalled: Destroy, PushToLua, the attach and detach methods and
// UpdateControllers test the hook they need before calling it.
Object::ScriptHooks g_scriptHooks;
Object::ControllerHooks g_controllerHooks;

}  // namespace

// Initialised at compile time, so static initialisers in other units can use it whatever their
// order. The null base ends the walks along GetBaseType.
constinit const RuntimeType Object::TYPE("QOR.Object", nullptr);

InUseTable* Object::ms_inUse = nullptr;
uint32_t Object::ms_nextID = 0;
StringHashTable<FactoryFunction>* Object::ms_factories = nullptr;
bool Object::ms_factoryQueued = false;
bool Object::ms_cloneAttributes = true;

QOR_REGISTER_FACTORY(Object)

void Object::SetScriptHooks(const ScriptHooks& hooks) { g_scriptHooks = hooks; }
const Object::ScriptHooks& Object::GetScriptHooks() { return g_scriptHooks; }
void Object::SetControllerHooks(const ControllerHooks& hooks) { g_controllerHooks = hooks; }

// ---- Life ------------------------------------------------------------------------------

Object::Object() : m_id(ms_nextID++) {
    // Made on demand, so an object created by a static initialiser, before Main::Initialize, is
    // recorded too.
    if (!ms_inUse) ms_inUse = new InUseTable(1024);
    // IDs are never reused, so the new one cannot be in the table yet.
    ms_inUse->InsertAbsent(m_id, this);
}

Object::~Object() {
    // Subclass parts are already destroyed here, so calls from this body run Object's own
    // versions. Controllers are told first, while the object is still in the in-use table.
    DetachAllControllers();
    if (ms_inUse) {
        ms_inUse->Remove(m_id);
        // The last object to leave also clears the progress callback.
        if (ms_inUse->GetQuantity() == 0) System::SetProgressCallback(nullptr, nullptr);
    }
    // A failure is only logged; the destruction goes on regardless.
    if (!Destroy()) {
        System::LogFunction("Cannot remove %s (ID %u)!\n", m_name.c_str(), m_id);
    }
}

void Object::DecrementReferences() {
    // The object may be gone after this call, so a caller must not touch it again without holding
    // another reference.
    if (--m_references == 0) delete this;
}

bool Object::Destroy() {
    // An object that was not pushed to the script side has nothing to undo there, which counts as
    // success, as does a missing hook.
    if (!m_binding.Pushed) return true;
    return g_scriptHooks.Destroy ? g_scriptHooks.Destroy(*this) : true;
}

void Object::SetName(const std::string& name) { m_name = name; }

bool Object::IsDerivedFromName(const char* typeName) const {
    // Starts at the object's own type, so a type counts as derived from itself. Names are
    // compared, not descriptor addresses.
    for (const RuntimeType* t = GetType(); t; t = t->GetBaseType()) {
        if (std::strcmp(t->GetName(), typeName) == 0) return true;
    }
    return false;
}

bool Object::IsControllerType(const RuntimeType* type) {
    // Matching by name spares this layer from knowing the controller class. A null type answers
    // false.
    for (const RuntimeType* t = type; t; t = t->GetBaseType()) {
        if (std::strcmp(t->GetName(), CONTROLLER_TYPE_NAME) == 0) return true;
    }
    return false;
}

// ---- Controllers -----------------------------------------------------------------------

void Object::AttachController(Object* controller) {
    // A controller cannot have controllers of its own, and an object that is not a controller is
    // ignored.
    if (!controller || IsControllerType(GetType()) || !IsControllerType(controller->GetType()))
        return;
    // Attaching the same controller twice has no effect, so DetachController needs to remove one
    // entry at most.
    for (const ObjectPointer<Object>& c : m_controllers) {
        if (c.Get() == controller) return;
    }
    if (g_controllerHooks.SetObject) g_controllerHooks.SetObject(*controller, this);
    m_controllers.emplace_back(controller);
    // Follows each change of the list, because UpdateControllers takes a lone controller from
    // m_firstController and not from the vector.
    NoteFirstController();
}

void Object::DetachController(Object* controller) {
    if (!controller) return;
    auto found =
        std::find_if(m_controllers.begin(), m_controllers.end(),
                     [&](const ObjectPointer<Object>& c) { return c.Get() == controller; });
    if (found == m_controllers.end()) return;
    // The list's reference keeps the controller alive until it is told.
    ObjectPointer<Object> held = std::move(*found);
    // The entry goes before the hook runs, so the hook already sees the list without this
    // controller. If the list held the last reference, the controller dies when `held` leaves
    // scope.
    m_controllers.erase(found);
    NoteFirstController();
    if (g_controllerHooks.SetObject) g_controllerHooks.SetObject(*held, nullptr);
}

void Object::DetachAllControllers() {
    if (g_controllerHooks.SetObject) {
        for (const ObjectPointer<Object>& c : m_controllers) {
            if (c) g_controllerHooks.SetObject(*c, nullptr);
        }
    }
    // The references move to a local vector, so m_controllers is already empty when they are
    // dropped at the end and controllers may be destroyed.
    std::vector<ObjectPointer<Object>> released;
    released.swap(m_controllers);
    NoteFirstController();
}

Object* Object::GetController(int i) const {
    // An index out of range answers null, and so does an entry that Link left empty.
    return i >= 0 && i < int(m_controllers.size()) ? m_controllers[size_t(i)].Get() : nullptr;
}

bool Object::UpdateControllers(double applicationTime) {
    if (!g_controllerHooks.Update) return false;
    // Handles keep each controller alive while it runs, even when it detaches itself; a
    // lone controller needs no list of them.
    if (m_controllers.size() == 1) {
        const ObjectPointer<Object> c = m_firstController;
        return c && g_controllerHooks.Update(*c, applicationTime);
    }
    return UpdateControllerList(applicationTime);
}

bool Object::UpdateControllerList(double applicationTime) {
    bool any = false;
    // Iterating over a copy lets a controller attach or detach others during its update; those
    // present at the start are the ones that run.
    const std::vector<ObjectPointer<Object>> controllers = m_controllers;
    for (const ObjectPointer<Object>& c : controllers) {
        // The call comes before the flag is set, so one controller's success does not keep the
        // later ones from running.
        if (c && g_controllerHooks.Update(*c, applicationTime)) any = true;
    }
    return any;
}

// ---- Searches --------------------------------------------------------------------------

Object* Object::GetObjectByName(const std::string& name) {
    // Depth first: this object, then each controller's own search, ending at the first match. An
    // empty name matches an unnamed object.
    if (m_name == name) return this;
    for (const ObjectPointer<Object>& c : m_controllers) {
        if (c) {
            if (Object* found = c->GetObjectByName(name)) return found;
        }
    }
    return nullptr;
}

void Object::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    // Appends without clearing the vector, and an object reached along two paths is entered twice.
    if (m_name == name) objects.push_back(this);
    for (const ObjectPointer<Object>& c : m_controllers) {
        if (c) c->GetAllObjectsByName(name, objects);
    }
}

Object* Object::GetObjectByID(uint32_t id) {
    // Searches only this object and what it reaches through its controllers; FindInUse looks among
    // all live objects.
    if (m_id == id) return this;
    for (const ObjectPointer<Object>& c : m_controllers) {
        if (c) {
            if (Object* found = c->GetObjectByID(id)) return found;
        }
    }
    return nullptr;
}

// ---- Streams ---------------------------------------------------------------------------

void Object::Load(Stream& stream, StreamLink* link) {
    // Most records' Object part lies whole in the data and lists no controller: its bounds
    // are checked at once. Any other reads field by field below, from the same position.
    Platform::ByteCursor& input = stream.m_input;
    const uint32_t remaining = input.GetRemaining();
    // The fixed part is three 4-byte fields: link ID, name length and controller count, with the
    // name's bytes before the count. For a name of 3 bytes the count lies at offset 11 and the
    // whole part takes 15 bytes.
    if (!stream.m_failed && remaining >= 3 * sizeof(uint32_t)) {
        const char* head = input.GetData() + input.GetPosition();
        uint32_t linkID;
        int32_t length, count;
        std::memcpy(&linkID, head, sizeof linkID);
        std::memcpy(&length, head + 4, sizeof length);
        const uint32_t nameBytes = length > 0 ? uint32_t(length) : 0;
        // Cannot wrap, since at least 12 bytes remain. The position has not moved yet, so falling
        // through to LoadFields starts at the link ID again.
        if (nameBytes <= remaining - 3 * sizeof(uint32_t)) {
            std::memcpy(&count, head + 8 + nameBytes, sizeof count);
            if (count == 0) {
                // Only the link ID is consumed before InsertInMap, so a failure there leaves the
                // input where LoadFields would leave it.
                input.Skip(sizeof linkID);
                if (!stream.InsertInMap(linkID, link)) return;
                m_name.assign(head + 8, nameBytes);
                // Passes the name length, the name and the zero count.
                input.Skip(8 + nameBytes);
                m_controllers.clear();
                NoteFirstController();
                return;
            }
        }
    }
    LoadFields(stream, link);
}

void Object::LoadFields(Stream& stream, StreamLink* link) {
    uint32_t linkID = 0;
    if (!stream.ReadInt(linkID)) return;
    if (!stream.InsertInMap(linkID, link)) return;
    if (!stream.ReadString(m_name)) return;
    int32_t count = 0;
    // The count is checked against the remaining data before it sizes the vector.
    if (!stream.ReadCount(count, Stream::LINK_ID_SIZE, "a controller count exceeds the data"))
        return;
    m_controllers.clear();
    // Makes empty entries only. ReadLinks keeps their link IDs with `link`, and LinkControllers
    // fills the entries in the same order.
    m_controllers.resize(size_t(count));
    NoteFirstController();
    stream.ReadLinks(count, link);
}

void Object::Link(Stream& stream, StreamLink* link) {
    if (m_controllers.empty()) {
        m_firstController = nullptr;
        return;
    }
    LinkControllers(stream, link);
}

void Object::LinkControllers(Stream& stream, StreamLink* link) {
    for (ObjectPointer<Object>& c : m_controllers) {
        // One link ID is consumed per entry even when the entry ends up empty, so the IDs that a
        // subclass reads afterwards stay in step.
        Object* found = stream.GetFromMap(stream.ReadLinkID(link));
        // Data can name any object here, so the rule of AttachController is applied again, and an
        // object may not control itself.
        if (found && (found == this || !IsControllerType(found->GetType()))) {
            System::LogFunction(
                "Stream::Load: %s names a %s as its controller; the entry stays "
                "empty\n",
                GetQualifiedName(QN_LOG).c_str(), found->GetType()->GetName());
            found = nullptr;
        }
        c = found;
    }
    NoteFirstController();
}

bool Object::Register(Stream& stream) const {
    // An object already marked answers false without walking its controllers again.
    if (stream.IsMarked(this)) return false;
    return RegisterEntered(stream);
}

namespace {

// Out of line: most objects have no controller, and their registration then keeps few
// registers to save and restore.
[[gnu::noinline]] void RegisterControllers(const std::vector<ObjectPointer<Object>>& controllers,
                                           Stream& stream) {
    for (const ObjectPointer<Object>& c : controllers) {
        if (c) c->Register(stream);
    }
}

}  // namespace

bool Object::RegisterEntered(Stream& stream) const {
    // Entered before its controllers are visited, so a path that leads back here ends instead of
    // recursing. The order list therefore holds an object ahead of the controllers it brings in.
    if (!stream.InsertInMap(this)) return false;
    stream.InsertInOrdered(this);
    if (!m_controllers.empty()) RegisterControllers(m_controllers, stream);
    return true;
}

namespace {

// The same for the controllers' link IDs of a record, written from `at`.
[[gnu::noinline]] void PutControllerLinkIDs(char* at,
                                            const std::vector<ObjectPointer<Object>>& controllers,
                                            const Stream& stream) {
    for (const ObjectPointer<Object>& c : controllers) {
        // Empty entries are written too, so the number of IDs matches the count that Save put
        // before them.
        const uint32_t linkID = stream.GetLinkID(c.Get());
        std::memcpy(at, &linkID, sizeof linkID);
        at += sizeof linkID;
    }
}

}  // namespace

void Object::Save(Stream& stream) const {
    const RuntimeType* type = GetType();
    const size_t head = type->GetRecordHeadLength();
    // Every record starts with these fields: their room is claimed at once.
    const uint64_t bytes = GetObjectRecordSize(type);
    // The writes below do no bounds check of their own, so GetObjectRecordSize must cover exactly
    // what they put. A null claim leaves the record unwritten.
    char* at = stream.Claim(bytes);
    if (!at) return;
    // The block copy has a fixed size, so the head must fit in it and the block must fit in the
    // claimed room. Otherwise the type name is written as a string.
    if (head <= RuntimeType::RECORD_HEAD_SIZE && bytes >= RuntimeType::RECORD_HEAD_SIZE) {
        // The type's head as one block: its padding lies inside the claimed room, where the
        // fields that follow overwrite it.
        std::memcpy(at, type->GetRecordHead(), RuntimeType::RECORD_HEAD_SIZE);
        // Advances by the real head length, not by the block size, so the link ID follows the type
        // name directly.
        at += head;
    } else {
        at = Stream::PutString(at, std::string_view(type->GetName(), type->GetNameLength()));
    }
    // The order of link ID, name, count and controller link IDs is the one Load reads; change both
    // together.
    at = Stream::Put(at, stream.GetLinkID(this));
    at = Stream::PutString(at, m_name);
    at = Stream::Put(at, int32_t(m_controllers.size()));
    if (!m_controllers.empty()) PutControllerLinkIDs(at, m_controllers, stream);
}

// ---- String tree -----------------------------------------------------------------------

std::unique_ptr<StringTree> Object::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, m_name.c_str()));
    tree->Append(StringTree::FormatPointer("this =", this));
    tree->Append(StringTree::FormatUnsigned("ID   =", m_id));
    tree->Append(StringTree::FormatInt("refs =", m_references));
    const bool any = std::any_of(m_controllers.begin(), m_controllers.end(),
                                 [](const ObjectPointer<Object>& c) { return c.Get() != nullptr; });
    // A list holding only empty entries gets no branch.
    if (any) {
        auto controllers = std::make_unique<StringTree>();
        controllers->Append(StringTree::FormatTitle("controllers"));
        // A controller already being listed further up (a damaged file can make a controller
        // reach, through the objects it lists, an object it controls) is named, not listed
        // again without end.
        thread_local std::vector<const Object*> listing;
        for (const ObjectPointer<Object>& c : m_controllers) {
            if (!c) continue;
            if (std::find(listing.begin(), listing.end(), c.Get()) != listing.end()) {
                controllers->Append(StringTree::FormatType(*c->GetType(), c->GetName().c_str()));
                continue;
            }
            // Pushed and popped around the recursion, so `listing` holds just the current path. A
            // controller that appears in two separate branches is still listed in full in both.
            listing.push_back(c.Get());
            controllers->AppendChild(c->SaveStrings(nullptr));
            listing.pop_back();
        }
        tree->AppendChild(std::move(controllers));
    }
    return tree;
}

// ---- Copying and cloning ---------------------------------------------------------------

void Object::Copy(const Object* object, ObjectPointer<Object>& out, bool uniqueNames) {
    out = nullptr;
    if (!object) return;
    Stream::Records records;
    {
        // The saver's scope ends before loading starts; only the records outlive it.
        Stream saver(true);
        saver.Insert(const_cast<Object*>(object));
        if (!saver.Save(records)) return;
    }
    Stream loader(false);
    if (!loader.Load(records.GetData(), records.GetSize())) return;
    // Renames the whole loaded graph, not only the root. Unnamed objects stay unnamed.
    if (uniqueNames) {
        for (int i = 0; i < loader.GetOrderedQuantity(); ++i) {
            Object* copy = loader.GetOrderedObject(i);
            if (!copy->GetName().empty()) copy->SetName(copy->GetName() + UNIQUE_NAME_CHARACTER);
        }
    }
    // The saver was given a single object, so index 0 is its copy. The reference in `out` keeps it
    // alive once the loader is gone.
    out = loader.GetObjectAt(0);
}

void Object::Clone(const Object* object, ObjectPointer<Object>& out) {
    out = nullptr;
    if (!object) return;
    // Two passes: CreateClone may enter original and clone pairs, and RelinkClone gets the same
    // map once the copies exist, so it can look up objects cloned later than the one that refers
    // to them.
    CloneMap map(1024);
    object->CreateClone(out, &map);
    // A clone that could not be made is not relinked.
    if (out) out->RelinkClone(&map);
}

void Object::CreateClone(ObjectPointer<Object>& clone, CloneMap*) const {
    // This default copies through a stream and ignores the map. The copy's root gets its original
    // name back, while named objects below it keep the added character.
    Copy(this, clone, true);
    if (clone) clone->SetName(m_name);
}

void Object::CloneData(Object* clone, CloneMap* map) const {
    if (!clone) return;
    // Entered before the controllers are cloned, so their CreateClone can already find this
    // object's clone in the map.
    if (map) map->Insert(this, clone);
    if (ms_cloneAttributes) {
        for (const ObjectPointer<Object>& c : m_controllers) {
            if (!c) continue;
            ObjectPointer<Object> copy;
            c->CreateClone(copy, map);
            // Attaching, rather than appending to the list, tells the cloned controller its new
            // object and applies the usual checks.
            if (copy) clone->AttachController(copy);
        }
    }
    clone->SetName(m_name);
}

void Object::RelinkClone(CloneMap* map) {
    // The copied list holds the controllers and stays unchanged if relinking alters m_controllers.
    const std::vector<ObjectPointer<Object>> controllers = m_controllers;
    for (const ObjectPointer<Object>& c : controllers) {
        if (c) c->RelinkClone(map);
    }
}

// ---- Script side: defaults that the script machine's hooks and subclasses refine --------

int Object::PushToLua(VirtualMachine* machine, bool owned) {
    return g_scriptHooks.Push ? g_scriptHooks.Push(*this, machine, owned, "Object") : 0;
}

std::string Object::GetQualifiedName(int flags) const {
    std::string text;
    // A missing name is replaced by type and ID: for short type name Node and ID 7, QN_NAME alone
    // gives "Node (7)". With the name Box, QN_TYPE and QN_NAME together give Node "Box".
    const bool unnamed = m_name.empty();
    if (flags & QN_PREFIX) text += "QOR.";
    if ((flags & QN_TYPE) || ((flags & QN_NAME) && unnamed)) text += GetType()->GetShortName();
    if ((flags & QN_NAME) && !unnamed) text += " \"" + m_name + "\"";
    if ((flags & QN_ID) || ((flags & QN_NAME) && unnamed)) {
        // The largest 32-bit ID needs 13 characters and the terminator, so 32 bytes are enough.
        char id[32];
        std::snprintf(id, sizeof id, " (%u)", m_id);
        text += id;
    }
    return text;
}

bool Object::OnPushToLua(VirtualMachine*, bool) { return true; }
int Object::FindScriptEvent(lua_State*, const char*) { return 0; }
int Object::CanSetScriptField(lua_State*, const char*) { return -1; }
int Object::FindScriptField(lua_State*, const char*) { return 0; }
int Object::SetScriptEvent(lua_State*, const char*) { return 0; }

// ---- In-use table ----------------------------------------------------------------------

Object* Object::FindInUse(uint32_t id) {
    if (!ms_inUse) return nullptr;
    // Find answers the address of the stored pointer, or null for an unknown ID, hence the second
    // step.
    Object** found = ms_inUse->Find(id);
    return found ? *found : nullptr;
}

void Object::DeleteInUse() {
    delete ms_inUse;
    // Null tells the destructor of an object that outlives the table to skip its removal.
    ms_inUse = nullptr;
}

void Object::PrintInUse(const char* path, const char* message) {
    // Opened for appending, so the reports of start-up and shut-down collect in one file. A null
    // path or a failed open sends the text to stderr, which is not closed below.
    FILE* file = path ? System::Fopen(path, "a") : nullptr;
    FILE* out = file;
    if (!file) {
        System::LogFunction("Cannot create '%s', using stderr:\n\n", path ? path : "");
        out = stderr;
    }
    std::fprintf(out, "%s\n", message ? message : "");
    if (ms_inUse) {
        uint32_t id = 0;
        // `id` carries the iteration's position from GetFirst to GetNext, so the loop must not
        // change it.
        for (Object** object = ms_inUse->GetFirst(&id); object; object = ms_inUse->GetNext(&id)) {
            std::fprintf(out, "id = %7u, type = %s, name = %s, refs = %u\n", (*object)->m_id,
                         (*object)->GetType()->GetName(), (*object)->m_name.c_str(),
                         unsigned((*object)->m_references));
        }
    }
    std::fprintf(out, "\n");
    if (file) System::Fclose(file);
}

// ---- Factory registry ------------------------------------------------------------------

Object* Object::Factory(Stream&) { return nullptr; }

// Object's own entry is a factory that answers null, so the name is known but yields no instance.
void Object::InitializeFactory() { InsertFactory(TYPE.GetShortName(), &Object::Factory); }

bool Object::RegisterFactory() {
    // Main keeps duplicates in its lists, so this flag ensures that Object's pair is queued once.
    if (!ms_factoryQueued) {
        Main::AddInitializer(&Object::InitializeFactory);
        Main::AddTerminator(&Object::TerminateFactory);
        ms_factoryQueued = true;
    }
    return true;
}

void Object::TerminateFactory() {
    delete ms_factories;
    // Leaves FindFactory answering null instead of reading a deleted table.
    ms_factories = nullptr;
}

bool Object::InsertFactory(const std::string& shortName, FactoryFunction factory) {
    // Whichever factory is inserted first makes the table, so the order of the initializers does
    // not matter.
    if (!ms_factories) ms_factories = new StringHashTable<FactoryFunction>(1024);
    return ms_factories->Insert(shortName, factory);
}

FactoryFunction Object::FindFactory(std::string_view shortName) {
    // Null covers both a registry that does not exist and a name that is not in it.
    if (!ms_factories) return nullptr;
    FactoryFunction* found = ms_factories->Find(shortName);
    return found ? *found : nullptr;
}

}  // namespace QOR
