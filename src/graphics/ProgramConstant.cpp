/*
 * Ties the ids of renderer constants to their names and streams a constant's record. NAMES leads
 * from id to name; the way back uses a map that exists only between two hooks queued with Main,
 * InitializeNameMap and TerminateNameMap. A static at the end of the file queues both. While the
 * map is missing, FindType answers -1 for every name.
 */
#include "graphics/ProgramConstant.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

namespace {

// The names of ids 0..117 in id order; the rest of the 256-entry table is empty.
constexpr const char* NAMES[ProgramConstant::NAMED_TYPES] = {
    "WMatrix",
    "VMatrix",
    "PMatrix",
    "WVMatrix",
    "VPMatrix",
    "WVPMatrix",
    "WMatrixT",
    "VMatrixT",
    "PMatrixT",
    "WVMatrixT",
    "VPMatrixT",
    "WVPMatrixT",
    "WMatrixI",
    "VMatrixI",
    "PMatrixI",
    "WVMatrixI",
    "VPMatrixI",
    "WVPMatrixI",
    "WMatrixIT",
    "VMatrixIT",
    "PMatrixIT",
    "WVMatrixIT",
    "VPMatrixIT",
    "WVPMatrixIT",
    "MaterialEmissive",
    "MaterialAmbient",
    "MaterialDiffuse",
    "MaterialSpecular",
    "CameraModelPosition",
    "CameraModelDirection",
    "CameraModelUp",
    "CameraModelRight",
    "CameraWorldPosition",
    "CameraWorldDirection",
    "CameraWorldUp",
    "CameraWorldRight",
    "ProjectorModelPosition",
    "ProjectorModelDirection",
    "ProjectorModelUp",
    "ProjectorModelRight",
    "ProjectorWorldPosition",
    "ProjectorWorldDirection",
    "ProjectorWorldUp",
    "ProjectorWorldRight",
    "ProjectorMatrix",
    "Light0ModelPosition",
    "Light0ModelDirection",
    "Light0WorldPosition",
    "Light0WorldDirection",
    "Light0Ambient",
    "Light0Diffuse",
    "Light0Specular",
    "Light0SpotCutoff",
    "Light0Attenuation",
    "Light1ModelPosition",
    "Light1ModelDirection",
    "Light1WorldPosition",
    "Light1WorldDirection",
    "Light1Ambient",
    "Light1Diffuse",
    "Light1Specular",
    "Light1SpotCutoff",
    "Light1Attenuation",
    "Light2ModelPosition",
    "Light2ModelDirection",
    "Light2WorldPosition",
    "Light2WorldDirection",
    "Light2Ambient",
    "Light2Diffuse",
    "Light2Specular",
    "Light2SpotCutoff",
    "Light2Attenuation",
    "Light3ModelPosition",
    "Light3ModelDirection",
    "Light3WorldPosition",
    "Light3WorldDirection",
    "Light3Ambient",
    "Light3Diffuse",
    "Light3Specular",
    "Light3SpotCutoff",
    "Light3Attenuation",
    "Light4ModelPosition",
    "Light4ModelDirection",
    "Light4WorldPosition",
    "Light4WorldDirection",
    "Light4Ambient",
    "Light4Diffuse",
    "Light4Specular",
    "Light4SpotCutoff",
    "Light4Attenuation",
    "Light5ModelPosition",
    "Light5ModelDirection",
    "Light5WorldPosition",
    "Light5WorldDirection",
    "Light5Ambient",
    "Light5Diffuse",
    "Light5Specular",
    "Light5SpotCutoff",
    "Light5Attenuation",
    "Light6ModelPosition",
    "Light6ModelDirection",
    "Light6WorldPosition",
    "Light6WorldDirection",
    "Light6Ambient",
    "Light6Diffuse",
    "Light6Specular",
    "Light6SpotCutoff",
    "Light6Attenuation",
    "Light7ModelPosition",
    "Light7ModelDirection",
    "Light7WorldPosition",
    "Light7WorldDirection",
    "Light7Ambient",
    "Light7Diffuse",
    "Light7Specular",
    "Light7SpotCutoff",
    "Light7Attenuation",
    "MAX_TYPES",
};
// The expected numbers are places in NAMES, which runs in id order. The lights start at 45 with 9
// names each, so the last name of light 7 is 45 + 7 * 9 + 8 = 116; matrix 5 in the fourth group of
// 6 is 3 * 6 + 5 = 23; CameraWorldUp is 34. A name inserted or moved shifts the ids behind it, so
// table and id functions must change together.
static_assert(ProgramConstant::LightType(7, 8) == 116 && ProgramConstant::MatrixType(5, 3) == 23 &&
              ProgramConstant::FrameType(1, 2) == 34);

// This pointer and the two flags are constant-initialized, so they are ready before any dynamic
// initializer calls a Register function.
std::map<std::string, int>* g_nameMap = nullptr;
bool g_nameMapQueued = false;
bool g_releaseQueued = false;

}  // namespace

ProgramConstant::ProgramConstant() = default;

ProgramConstant::ProgramConstant(int32_t type, int32_t baseRegister, int32_t registerQuantity)
    : Type(type), BaseRegister(baseRegister), RegisterQuantity(registerQuantity) {}

bool ProgramConstant::Load(Stream& stream) {
    // Reading stops at the first failure and leaves the later fields as they were; the order must
    // match Save.
    return stream.ReadInt(Type) && stream.ReadInt(BaseRegister) &&
           stream.ReadInt(RegisterQuantity) && stream.ReadInts(DATA_SIZE, Data);
}

void ProgramConstant::Save(Stream& stream) const {
    stream.WriteInt(Type);
    stream.WriteInt(BaseRegister);
    stream.WriteInt(RegisterQuantity);
    stream.WriteInts(DATA_SIZE, Data);
}

const char* ProgramConstant::GetTypeName(int type) {
    if (type < 0 || type >= NAME_TABLE_SIZE) return nullptr;
    // Ids from 118 up to the table size are valid but unnamed and give an empty string; null is
    // kept for ids outside the table.
    return type < NAMED_TYPES ? NAMES[type] : "";
}

int ProgramConstant::FindType(const std::string& name) {
    if (!g_nameMap) return -1;
    const auto found = g_nameMap->find(name);
    return found == g_nameMap->end() ? -1 : found->second;
}

bool ProgramConstant::RegisterNameMap() {
    // The flag keeps repeated calls from queueing the initializer twice. TerminateNameMap does not
    // reset it, so the hook stays queued once.
    if (!g_nameMapQueued) {
        Main::AddInitializer(&ProgramConstant::InitializeNameMap);
        g_nameMapQueued = true;
    }
    return true;
}

bool ProgramConstant::RegisterReleaseNameMap() {
    if (!g_releaseQueued) {
        Main::AddTerminator(&ProgramConstant::TerminateNameMap);
        g_releaseQueued = true;
    }
    return true;
}

void ProgramConstant::InitializeNameMap() {
    if (!g_nameMap) g_nameMap = new std::map<std::string, int>;
    // emplace leaves an existing key alone, so a name shared by several ids maps to the lowest of
    // them, and a second run changes nothing. The loop leaves out the last id of the table.
    for (int i = 0; i < NAME_TABLE_SIZE - 1; ++i) g_nameMap->emplace(GetTypeName(i), i);
}

void ProgramConstant::TerminateNameMap() {
    delete g_nameMap;
    // With the pointer null again, FindType goes back to -1 and a later InitializeNameMap can
    // build a new map.
    g_nameMap = nullptr;
}

const std::map<std::string, int>* ProgramConstant::GetNameMap() { return g_nameMap; }

// Both functions return true, so && goes on to the second; only their side effects matter, not the
// stored value.
[[maybe_unused]] static const bool g_programConstantNames =
    ProgramConstant::RegisterNameMap() && ProgramConstant::RegisterReleaseNameMap();

}  // namespace QOR
