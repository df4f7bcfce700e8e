// GlobalState: fixed-function render state that a scene object passes on to its
// whole subtree. Seven kinds derive from it, each with a fixed type number that indexes the
// table of process-wide defaults and the renderers' per-kind arrays:
//   0 ALPHA (AlphaState)        blending and alpha test
//   1 CULL (CullState)          face culling
//   2 MATERIAL (MaterialState)  material colours
//   3 POLYGONOFFSET             depth offset of drawn primitives
//   4 STENCIL (StencilState)    stencil test and updates
//   5 WIREFRAME                 outline drawing
//   6 ZBUFFER (ZBufferState)    depth test and writes
// A scene object holds at most one state per type number. The fields of the kinds are public
// data: native code, stream loading and the script properties write them directly, and
// nothing is notified of a change.
//
// Enumerated fields hold one of the constants of their family (an Enumeration below). The
// script properties refuse a value outside the family and keep the field; a stream record
// with such a value keeps the field's current value (the default, for a state made by its
// factory) and logs the record, so files written before values were checked still load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Stream;
class StringTree;

class GlobalState : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(GlobalState)

public:
    enum StateType : int32_t {
        ALPHA = 0,
        CULL = 1,
        MATERIAL = 2,
        POLYGONOFFSET = 3,
        STENCIL = 4,
        WIREFRAME = 5,
        ZBUFFER = 6,
        QUANTITY = 7
    };
    // The type-number constants of the class table QOR.GlobalState, indexed by type number.
    static constexpr const char* STATE_TYPE_NAMES[QUANTITY] = {
        "ALPHA", "CULL", "MATERIAL", "POLYGONOFFSET", "STENCIL", "WIREFRAME", "ZBUFFER"};

    // A family of enumerated values: the constants prefix+... named by names[0 .. quantity-1],
    // whose values are their indices.
    struct Enumeration {
        const char* prefix;
        const char* const* names;
        int32_t quantity;

        bool Contains(int32_t value) const { return value >= 0 && value < quantity; }
        // The constant's name, or null for a value outside the family.
        const char* NameOf(int32_t value) const { return Contains(value) ? names[value] : nullptr; }
        // The string-tree line of a field: the constant's name, or the plain number.
        std::string Format(const char* label, int32_t value) const;
    };

    // The comparison functions of the stencil and depth tests (StencilState, ZBufferState).
    enum CompareMode : int32_t {
        CF_NEVER,
        CF_LESS,
        CF_EQUAL,
        CF_LEQUAL,
        CF_GREATER,
        CF_NOTEQUAL,
        CF_GEQUAL,
        CF_ALWAYS,
        CF_QUANTITY
    };
    static constexpr const char* COMPARE_NAMES[CF_QUANTITY] = {
        "CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
        "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};
    static constexpr Enumeration COMPARE{"CF_", COMPARE_NAMES, CF_QUANTITY};

    ~GlobalState() override;

    virtual int32_t GetStateType() const = 0;
    // Same exact class and, while CompareNames is set, equal names. Each kind also compares
    // its fields in record order (floats exactly, so a NaN field is never equal to anything
    // but its own state).
    virtual bool IsEqual(const GlobalState* other) const;
    // Gives every field its constructor value.
    virtual void SetDefaults() = 0;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A stream copy of the state (Object::CreateClone), then CloneData, so that the copy is
    // entered in the map. The copy's controllers are those CloneData gives it: clones of this
    // state's controllers while the clone-attributes flag is set, none otherwise.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    // While set, IsEqual also requires equal names. Not streamed; only the script operator
    // "==" clears it, for one comparison.
    bool CompareNames = true;

    // The default instance of each kind, indexed by type number: empty until the start-up
    // list has run, and again after the shut-down list.
    static ObjectPointer<GlobalState> Default[QUANTITY];

    // The registration routines of the states, each acting once, in their order:
    // GlobalState's factory, then for each kind in type order its factory, the creation of
    // its default (start-up list) and the release of its default (shut-down list).
    static bool RegisterStates();

protected:
    GlobalState() = default;

    // Stores a new default of a kind in Default[type], releasing the old one.
    static void InstallDefault(int32_t type, GlobalState* state);
    static void ReleaseDefaultAt(int32_t type);

    // Reads a 4-byte enumerated field; a value outside the family leaves the field as it
    // was and logs the record.
    void LoadEnumerated(Stream& stream, const char* field, const Enumeration& family,
                        int32_t& value) const;
    // The tree of a kind: its title and lines are added by the caller, the GlobalState tree
    // of the same object is its last child (AppendBaseTree).
    std::unique_ptr<StringTree> MakeTree(const RuntimeType& type) const;
    void AppendBaseTree(StringTree& tree) const;
};

// In the class body of a kind (after QOR_DECLARE_FACTORY): the start-up and shut-down
// routines of its default instance.
#define QOR_DECLARE_STATE_DEFAULT         \
public:                                   \
    static void CreateDefault();          \
    static void ReleaseDefault();         \
    static bool RegisterCreateDefault();  \
    static bool RegisterReleaseDefault(); \
                                          \
private:                                  \
    static bool ms_createDefaultQueued;   \
    static bool ms_releaseDefaultQueued;  \
                                          \
public:

// In the kind's source file (which includes object/Main.h).
#define QOR_IMPLEMENT_STATE_DEFAULT(classname, typeNumber)                         \
    bool classname::ms_createDefaultQueued = false;                                \
    bool classname::ms_releaseDefaultQueued = false;                               \
    void classname::CreateDefault() { InstallDefault(typeNumber, new classname); } \
    void classname::ReleaseDefault() { ReleaseDefaultAt(typeNumber); }             \
    bool classname::RegisterCreateDefault() {                                      \
        if (!ms_createDefaultQueued) {                                             \
            ::QOR::Main::AddInitializer(&classname::CreateDefault);                \
            ms_createDefaultQueued = true;                                         \
        }                                                                          \
        return true;                                                               \
    }                                                                              \
    bool classname::RegisterReleaseDefault() {                                     \
        if (!ms_releaseDefaultQueued) {                                            \
            ::QOR::Main::AddTerminator(&classname::ReleaseDefault);                \
            ms_releaseDefaultQueued = true;                                        \
        }                                                                          \
        return true;                                                               \
    }

}  // namespace QOR
