/*
 * Turns a table of renderer capabilities into one acceleration level and the limits a graphics
 * card imposes on it. Values come in through SetCapability; Fill then computes the level, runs two
 * optional Lua configuration scripts, logs a report and locks the object against further changes.
 * The queries combine the computed values with the limits from the matching card row, unless the
 * caller asks for the pure value. A capability of -1 has not been set, and the level tests treat
 * it like 0.
 */
#include "shading/RenderingCaps.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "system/LowerCase.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// Indexed by AccelerationType, so the order must follow that enumeration.
constexpr const char* ACCELERATION_NAMES[AT_QUANTITY] = {
    "Unknown", "None", "Basic", "Minimal", "Partial", "Full", "Full HDR", "Full HDR MS"};

// Indexed by capability type, in the order of the enumeration. Too few names would still compile
// and leave null pointers at the end, which Report would then append.
constexpr const char* CAPABILITY_NAMES[CT_QUANTITY] = {
    "CT_ANISO",          "CT_AUTOMIPMAPS",     "CT_CLAMPBORDER",       "CT_CLIPPLANES",
    "CT_COPYTOSYSMEM",   "CT_COPYTOVIDMEM",    "CT_CUBEMAPS",          "CT_CUBEMIPMAPS",
    "CT_DEPTHBIAS",      "CT_DYNTEXTURES",     "CT_EDITINGCONTEXT",    "CT_FF_TEXTURES",
    "CT_LIGHTS",         "CT_LINEAA",          "CT_LINEBLEND",         "CT_LINEZ",
    "CT_MAGANISO",       "CT_MANAGERES",       "CT_MAXPRIMITIVECOUNT", "CT_MAXVERTEXINDEX",
    "CT_MIPMAPS",        "CT_MULTISAMPLE_MAX", "CT_MULTISAMPLE_2X",    "CT_MULTISAMPLE_4X",
    "CT_MULTISAMPLE_6X", "CT_MULTISAMPLE_8X",  "CT_OFFSCREEN",         "CT_OFFSCREENMS",
    "CT_PIXELSHADING",   "CT_PP_ALPHATEST",    "CT_PP_FPSHADOW",       "CT_PP_IMAGES",
    "CT_PP_PSEXTENDED",  "CT_PP_TEXCOORDS",    "CT_PP_VSEXTENDED",     "CT_PROJTEXTURES",
    "CT_SEPSPEC",        "CT_STENCIL",         "CT_TEXALPHA",          "CT_TEXDEPTH",
    "CT_TEXFLOAT",       "CT_TEXHEIGHT",       "CT_TEXLUMINANCE",      "CT_TEXNPOT",
    "CT_TEXRECT",        "CT_TEXWIDTH",        "CT_VERTEXSHADING",     "CT_VRAM",
    "CT_WRAPUV"};

constexpr const char* EDITING_CONTEXT_FILE = "editingcontext.lua";
constexpr const char* CARDS_FILE = "cards.lua";

// A configuration script that runs away is stopped after this many instructions; it then
// counts as a script that failed.
constexpr int INSTRUCTION_BUDGET = 100'000'000;
// The hook runs once per step, so the budget is used up at the 100th call.
constexpr int BUDGET_STEP = 1'000'000;

// The remaining budget is kept in the Lua registry, because a hook receives no user data of its
// own. The stack is balanced again before the check.
void StopRunawayScript(lua_State* L, lua_Debug*) {
    lua_getfield(L, LUA_REGISTRYINDEX, "__capsBudget");
    const lua_Integer left = lua_tointeger(L, -1) - BUDGET_STEP;
    lua_pop(L, 1);
    lua_pushinteger(L, left);
    lua_setfield(L, LUA_REGISTRYINDEX, "__capsBudget");
    if (left <= 0) luaL_error(L, "the script ran past its instruction budget");
}

// A fresh machine without loader or preloaded libraries that runs one configuration
// script found through the search directories. A missing file is no error and logs
// nothing; a failing one is logged by the machine. The machine is made only for a file
// that is there: most starts have neither script.
class ConfigurationScript {
public:
    explicit ConfigurationScript(const char* name) {
        // When there is no file, m_machine stays empty and m_ran false, so the result count is 0.
        if (!System::GetPath(name, System::SM_READ)) return;
        m_machine.emplace(nullptr, false);
        lua_State* L = m_machine->GetState();
        if (!L) return;
        lua_pushinteger(L, INSTRUCTION_BUDGET);
        lua_setfield(L, LUA_REGISTRYINDEX, "__capsBudget");
        lua_sethook(L, &StopRunawayScript, LUA_MASKCOUNT, BUDGET_STEP);
        // Taken right before the run, so that whatever lies above this level afterwards is a
        // result of the script.
        m_base = lua_gettop(L);
        m_ran = m_machine->RunFile(name);
        lua_sethook(L, nullptr, 0, 0);
    }
    ~ConfigurationScript() {
        // Drops the results while the machine still exists; m_machine is destroyed after this
        // body.
        if (lua_State* L = GetState()) lua_settop(L, m_base);
    }
    // Result indices belong to the stack of one machine, so the object is not copyable.
    ConfigurationScript(const ConfigurationScript&) = delete;
    ConfigurationScript& operator=(const ConfigurationScript&) = delete;

    // The number of values the run left, 0 when it did not run.
    int GetResultCount() const { return m_ran ? lua_gettop(GetState()) - m_base : 0; }
    // The stack index of result i (1-based).
    int Result(int i) const { return m_base + i; }
    // Null without a machine. A nonzero result count implies that the script ran, so callers that
    // check the count first get a valid state.
    lua_State* GetState() const { return m_machine ? m_machine->GetState() : nullptr; }

private:
    std::optional<VirtualMachine> m_machine;
    int m_base = 0;
    bool m_ran = false;
};

// Entry i of the table at the index as text (a string, or a number in its text form);
// false for anything else.
bool ReadKey(lua_State* L, int table, int i, std::string& key) {
    lua_rawgeti(L, table, i);
    const int type = lua_type(L, -1);
    const bool ok = type == LUA_TSTRING || type == LUA_TNUMBER;
    if (ok) {
        size_t length = 0;
        // lua_tolstring turns a number into a string in place, but on the pushed copy, so the
        // table keeps its number.
        const char* text = lua_tolstring(L, -1, &length);
        key.assign(text, length);
    }
    lua_pop(L, 1);
    return ok;
}

// An absent entry gives the fallback and a number its integer value. Anything else gives 0, even a
// string such as "4", because the type is tested and not whether it could be converted.
int ReadInteger(lua_State* L, int table, int i, int fallback) {
    lua_rawgeti(L, table, i);
    int value = fallback;
    if (lua_isnil(L, -1)) {
        value = fallback;
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        value = int(lua_tointeger(L, -1));
    } else {
        value = 0;
    }
    lua_pop(L, 1);
    return value;
}

// Follows Lua's truth rule: nil and false are false, while the number 0 is true. A column that a
// short row lacks therefore reads as false.
bool ReadBoolean(lua_State* L, int table, int i) {
    lua_rawgeti(L, table, i);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

}  // namespace

RenderingCaps::RenderingCaps(int apiKind) : m_apiKind(apiKind) {
    // -1 marks a capability as not set, which differs from a reported 0.
    std::fill(std::begin(m_capabilities), std::end(m_capabilities), -1);
}

RenderingCaps::~RenderingCaps() = default;

// Returns false without storing anything for an unknown type, and for any type once Fill has
// locked the object.
bool RenderingCaps::SetCapability(int type, int value) {
    if (m_locked || type < 0 || type >= CT_QUANTITY) return false;
    m_capabilities[type] = value;
    return true;
}

int RenderingCaps::GetCapability(int type) const {
    return type >= 0 && type < CT_QUANTITY ? m_capabilities[type] : -1;
}

// Anything missing from the basic requirements ends in AT_BASIC; the steps above AT_MINIMAL are
// climbed in a fixed order.
AccelerationType RenderingCaps::ComputeLevel() const {
    const auto has = [this](int type) { return m_capabilities[type] > 0; };
    const int minimal[] = {CT_SEPSPEC,      CT_DYNTEXTURES, CT_COPYTOVIDMEM,
                           CT_COPYTOSYSMEM, CT_CUBEMAPS,    CT_MIPMAPS,
                           CT_WRAPUV,       CT_LINEZ,       CT_VERTEXSHADING};
    for (int type : minimal) {
        if (!has(type)) return AT_BASIC;
    }
    // The limit itself is not enough: a maximum of 1024 stays at AT_BASIC, 2048 passes.
    if (m_capabilities[CT_TEXWIDTH] <= 1024 || m_capabilities[CT_TEXHEIGHT] <= 1024)
        return AT_BASIC;
    // Either of the two texture counts is sufficient.
    if (!has(CT_FF_TEXTURES) && !has(CT_PP_TEXCOORDS)) return AT_BASIC;
    // From Minimal the level climbs one step per test and stops at the first that fails.
    const int chain[] = {CT_PIXELSHADING, CT_OFFSCREEN, CT_TEXFLOAT, CT_OFFSCREENMS};
    int level = AT_MINIMAL;
    // With CT_PIXELSHADING and CT_OFFSCREEN present and CT_TEXFLOAT absent, the level ends two
    // steps above AT_MINIMAL, whatever CT_OFFSCREENMS holds. This relies on consecutive
    // enumeration values.
    for (int type : chain) {
        if (!has(type)) break;
        ++level;
    }
    return AccelerationType(level);
}

// Runs once: a second call returns false and changes nothing. The capabilities must have been set
// before, since the level is computed from them here.
bool RenderingCaps::Fill(const std::string& vendor, const std::string& renderer, int vramMegabytes,
                         const std::string& driver, const std::string& version) {
    if (m_locked) return false;
    m_acceleration = ComputeLevel();
    // Replaces the unset -1, so that a missing or unusable script counts as no editing context.
    m_capabilities[CT_EDITINGCONTEXT] = 0;
    ReadEditingContext();
    // The texts must be stored before ReadCardFile, which matches the card rows against them.
    m_vendorText = vendor;
    m_rendererText = renderer;
    m_driverText = driver;
    m_versionText = version;
    m_capabilities[CT_VRAM] = vramMegabytes;
    ReadCardFile();
    // Built after the card file has been applied, so that the logged limit is the final one.
    const std::string report = Report();
    // The report goes in as an argument, so a percent sign in a driver text is not taken for a
    // format.
    System::LogFunction("%s", report.c_str());
    m_locked = true;
    return true;
}

// Accepts exactly one result, a boolean; otherwise the value set by Fill stands.
bool RenderingCaps::ReadEditingContext() {
    ConfigurationScript script(EDITING_CONTEXT_FILE);
    if (script.GetResultCount() != 1) return false;
    lua_State* L = script.GetState();
    if (lua_type(L, script.Result(1)) != LUA_TBOOLEAN) return false;
    m_capabilities[CT_EDITINGCONTEXT] = lua_toboolean(L, script.Result(1)) ? 1 : 0;
    return true;
}

// The script must return a table of rows and a boolean. If that boolean is false, the table is
// ignored and no limits apply.
void RenderingCaps::ReadCardFile() {
    ConfigurationScript script(CARDS_FILE);
    if (script.GetResultCount() != 2) return;
    lua_State* L = script.GetState();
    const int table = script.Result(1);
    const int enabled = script.Result(2);
    if (!lua_istable(L, table) || lua_type(L, enabled) != LUA_TBOOLEAN ||
        !lua_toboolean(L, enabled)) {
        return;
    }
    const int rows = int(lua_objlen(L, table));
    for (int i = 1; i <= rows; ++i) {
        lua_rawgeti(L, table, i);
        // An absolute index, which stays right while the read functions push and pop values above
        // the row.
        const int row = lua_gettop(L);
        const int entries = lua_istable(L, row) ? int(lua_objlen(L, row)) : 0;
        CardRow card;
        // A row of fewer than 4 or more than 6 entries, or one whose keys are not texts,
        // is skipped.
        if (entries >= 4 && entries <= 6 && ReadKey(L, row, 1, card.VendorKey) &&
            ReadKey(L, row, 2, card.RendererKey)) {
            // Entries 5 and 6 are optional: a row of four reads as no software vertex processing
            // and a card value of 3.
            card.AccelerationLimit = ReadInteger(L, row, 3, 0);
            card.Antialias = ReadBoolean(L, row, 4);
            card.SoftwareVertexProcessing = ReadBoolean(L, row, 5);
            card.CardValue = ReadInteger(L, row, 6, 3);
            m_cards.emplace(card.VendorKey, card);
        }
        // Removes the row, so the stack does not grow with the length of the table.
        lua_pop(L, 1);
    }
    if (rows > 0) ApplyCards(m_vendorText, m_rendererText);
}

// The first row that matches both texts decides, and the rest are ignored. The keys are lowered
// here but the two texts are not, so those must arrive in lower case for the letters to match.
void RenderingCaps::ApplyCards(const std::string& vendor, const std::string& renderer) {
    for (const auto& [key, row] : m_cards) {
        if (vendor.find(LowerCase(row.VendorKey)) == std::string::npos) continue;
        std::string rendererKey = row.RendererKey;
        // A leading "~" inverts the test: "~abc" selects renderers whose text does not contain
        // "abc".
        const bool negated = !rendererKey.empty() && rendererKey[0] == '~';
        if (negated) rendererKey.erase(0, 1);
        const bool found = renderer.find(LowerCase(rendererKey)) != std::string::npos;
        // Skips a plain key that was not found and a negated key that was.
        if (found == negated) continue;
        // A limit outside this range, such as the 0 of an absent entry, leaves the present limit
        // as it is, while the other settings of the row still apply.
        if (row.AccelerationLimit >= AT_NONE && row.AccelerationLimit <= AT_FULL_HDR_MS)
            m_accelerationLimit = row.AccelerationLimit;
        // -1 means no limit, 0 turns antialiasing off in GetAntialiasing.
        m_antialiasLimit = row.Antialias ? -1 : 0;
        m_softwareVertexProcessing = row.SoftwareVertexProcessing;
        m_cardValue = row.CardValue;
        return;
    }
}

// A limit of 0 means none. With a computed level of 5 and a limit of 3 the result is 3, or 5 when
// the pure value is asked for.
AccelerationType RenderingCaps::GetAcceleration(bool pure) const {
    if (pure || m_accelerationLimit == 0) return AccelerationType(m_acceleration);
    return AccelerationType(std::min(m_acceleration, m_accelerationLimit));
}

const char* RenderingCaps::GetAccelerationName() const {
    return GetAccelerationName(GetAcceleration(false));
}

// A level outside the table gets the name of entry 0, "Unknown".
const char* RenderingCaps::GetAccelerationName(int level) {
    return level >= 0 && level < AT_QUANTITY ? ACCELERATION_NAMES[level] : ACCELERATION_NAMES[0];
}

const char* RenderingCaps::GetCapabilityName(int type) {
    return type >= 0 && type < CT_QUANTITY ? CAPABILITY_NAMES[type] : "";
}

// The card limit can lower the sample count but not raise it: 8 samples with limit 0 give 0.
int RenderingCaps::GetAntialiasing(bool pure) const {
    const int samples = m_capabilities[CT_MULTISAMPLE_MAX];
    if (pure || m_antialiasLimit < 0) return samples;
    return std::min(samples, m_antialiasLimit);
}

// Uses the limited level, so a card row can make a renderer insufficient. An editing context
// raises the bar: AT_PARTIAL itself is then not enough.
bool RenderingCaps::IsSufficient() const {
    const int level = GetAcceleration(false);
    if (m_capabilities[CT_EDITINGCONTEXT] > 0) return level > AT_PARTIAL;
    return level > AT_BASIC;
}

// Equality, like IsAtLeast, looks at the limited level alone; two objects with different
// capabilities can be equal.
bool RenderingCaps::IsEqualTo(const RenderingCaps& other) const {
    return GetAcceleration(false) == other.GetAcceleration(false);
}

bool RenderingCaps::IsAtLeast(const RenderingCaps& other) const {
    return GetAcceleration(false) >= other.GetAcceleration(false);
}

// Lists the limited, pure and limit levels side by side, which shows whether a card row lowered
// the result. Capabilities are printed raw, so an unset one appears as -1.
std::string RenderingCaps::Report() const {
    std::string text = "\n*** RenderingAPI = ";
    text += Renderer::GetTypeName(m_apiKind);
    text += "\n    Acceleration = ";
    text += GetAccelerationName();
    text += "\n    Acceleration (pure) = ";
    text += GetAccelerationName(m_acceleration);
    text += "\n    Acceleration (limit) = ";
    text += GetAccelerationName(m_accelerationLimit);
    text += "\n    Vendor = " + m_vendorText;
    text += "\n    Renderer = " + m_rendererText;
    text += "\n    Driver = " + m_driverText;
    text += "\n    Version = " + m_versionText;
    text += "\n    VRAM = " + std::to_string(m_capabilities[CT_VRAM]);
    for (int type = 0; type < CT_QUANTITY; ++type) {
        text += "\n    ";
        text += CAPABILITY_NAMES[type];
        text += " = " + std::to_string(m_capabilities[type]);
    }
    text += "\n\n";
    return text;
}

}  // namespace QOR
