/*
 * Fills and empties the process-wide table of default render states and supplies the comparison,
 * loading, printing and cloning steps that the kinds share. A static initialiser only queues
 * routines with Main; the defaults enter the table when the start-up list runs and leave it
 * through the shut-down list. The protected helpers are building blocks for the kinds' overrides:
 * one keeps an enumerated field within its family, others frame a string tree whose last child is
 * the base tree.
 */
#include "graphics/GlobalState.h"

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/StencilState.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(GlobalState, "QOR.GlobalState", Object)

ObjectPointer<GlobalState> GlobalState::Default[GlobalState::QUANTITY];

GlobalState::~GlobalState() = default;

// ---- Factory: the abstract base reads nothing and creates nothing ------------------------

bool GlobalState::ms_factoryQueued = false;

Object* GlobalState::Factory(Stream&) { return nullptr; }

void GlobalState::InitializeFactory() {
    Object::InsertFactory(TYPE.GetShortName(), &GlobalState::Factory);
}

bool GlobalState::RegisterFactory() {
    // The flag is constant-initialised, so it is valid even when another file's static initialiser
    // calls this first, and a repeated call queues nothing.
    if (!ms_factoryQueued) {
        Main::AddInitializer(&GlobalState::InitializeFactory);
        ms_factoryQueued = true;
    }
    return true;
}

bool GlobalState::RegisterStates() {
    GlobalState::RegisterFactory();
    // Each kind's factory is queued ahead of its default. The direct calls also refer to the
    // kinds' object files, so a linker taking them from a static library keeps them.
    AlphaState::RegisterFactory();
    AlphaState::RegisterCreateDefault();
    AlphaState::RegisterReleaseDefault();
    CullState::RegisterFactory();
    CullState::RegisterCreateDefault();
    CullState::RegisterReleaseDefault();
    MaterialState::RegisterFactory();
    MaterialState::RegisterCreateDefault();
    MaterialState::RegisterReleaseDefault();
    PolygonOffsetState::RegisterFactory();
    PolygonOffsetState::RegisterCreateDefault();
    PolygonOffsetState::RegisterReleaseDefault();
    StencilState::RegisterFactory();
    StencilState::RegisterCreateDefault();
    StencilState::RegisterReleaseDefault();
    WireframeState::RegisterFactory();
    WireframeState::RegisterCreateDefault();
    WireframeState::RegisterReleaseDefault();
    ZBufferState::RegisterFactory();
    ZBufferState::RegisterCreateDefault();
    ZBufferState::RegisterReleaseDefault();
    return true;
}

[[maybe_unused]] static const bool g_statesRegistered = GlobalState::RegisterStates();

// ---- Defaults --------------------------------------------------------------------------

void GlobalState::InstallDefault(int32_t type, GlobalState* state) {
    // The handle references the new state before it releases the old one.
    if (type >= 0 && type < QUANTITY && state != Default[type].Get()) Default[type] = state;
}

void GlobalState::ReleaseDefaultAt(int32_t type) {
    // Only the table's reference is dropped; a state still referenced elsewhere outlives its
    // entry.
    if (type >= 0 && type < QUANTITY) Default[type].Reset();
}

// ---- Equality --------------------------------------------------------------------------

bool GlobalState::IsEqual(const GlobalState* other) const {
    // Requiring the same exact class lets a kind's override cast the other state to its own class
    // once this test has passed.
    if (!other || other->GetType() != GetType()) return false;
    // Only the receiver's flag counts; the flag of the other state is not consulted.
    return !CompareNames || GetName() == other->GetName();
}

// ---- Streams ---------------------------------------------------------------------------

void GlobalState::LoadEnumerated(Stream& stream, const char* field, const Enumeration& family,
                                 int32_t& value) const {
    int32_t read = 0;
    if (!stream.ReadInt(read)) return;
    if (family.Contains(read)) {
        value = read;
        return;
    }
    // With a CF_ field at 3, a stored 8 lies outside 0..7, so the field stays 3 and the log names
    // CF_LEQUAL. The fields are public, so the kept value may itself be outside the family and is
    // then logged as a number.
    const char* kept = family.NameOf(value);
    System::LogFunction("Stream::Load: %s has %s %d, which is no %s value; it keeps %s\n",
                        GetQualifiedName(QN_LOG).c_str(), field, read, family.prefix,
                        kept ? kept : std::to_string(value).c_str());
}

// ---- String trees ----------------------------------------------------------------------

std::string GlobalState::Enumeration::Format(const char* label, int32_t value) const {
    const char* name = NameOf(value);
    return StringTree::FormatString(label, name ? name : std::to_string(value).c_str());
}

std::unique_ptr<StringTree> GlobalState::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

std::unique_ptr<StringTree> GlobalState::MakeTree(const RuntimeType& type) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(type, GetName().c_str()));
    return tree;
}

void GlobalState::AppendBaseTree(StringTree& tree) const {
    // The qualified call bypasses virtual dispatch; a plain call would enter the kind's own
    // override, which is what asks for this base tree.
    tree.AppendChild(GlobalState::SaveStrings(nullptr));
}

// ---- Cloning ---------------------------------------------------------------------------

void GlobalState::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    Object::CreateClone(clone, map);
    if (!clone) return;
    // The stream copy carries copies of the controllers already; CloneData makes them again
    // (entered in the map, and only while the clone-attributes flag is set), so the stream's
    // set goes.
    clone->DetachAllControllers();
    CloneData(clone, map);
}

}  // namespace QOR
