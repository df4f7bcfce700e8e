// ProgramConstant: one block of constant registers of a vertex or pixel program whose values
// the renderer fills from its own state just before the program runs: a transformation
// matrix, a material colour, a camera or projector vector, or a property of one of eight
// lights. The type id says what the renderer writes; this class fixes the ids, their names
// and the 76-byte record in which the owner of a constant stores it.
//
// Type ids:
//    0..23   matrices, 6 x form + matrix; matrix 0..5 W, V, P, WV, VP, WVP; form 0..3
//            plain, transposed (T), inverse (I), inverse transposed (IT): "WVPMatrixIT" = 23
//   24..27   material colours Emissive, Ambient, Diffuse, Specular
//   28..43   frame vectors, 28 + 4 x group + component; group CameraModel, CameraWorld,
//            ProjectorModel, ProjectorWorld; component Position, Direction, Up, Right
//   44       ProjectorMatrix
//   45..116  light properties, 45 + 9 x light + property for lights 0..7; property
//            ModelPosition, ModelDirection, WorldPosition, WorldDirection, Ambient, Diffuse,
//            Specular, SpotCutoff, Attenuation
//   117      MAX_TYPES, the count of renderer-state ids; ids 117..254 belong to the program
//            generator and have no name here.
//
// Record (little-endian): type id, base register, register quantity (int32 each), then 16
// floats of data; always 76 bytes, no version condition.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace QOR {

class Stream;

class ProgramConstant {
public:
    // Ids of the first entry of each family, and the family sizes.
    static constexpr int MATRIX_FIRST = 0;
    static constexpr int MATRIX_KINDS = 6;
    static constexpr int MATRIX_FORMS = 4;
    static constexpr int MATERIAL_EMISSIVE = 24;
    static constexpr int MATERIAL_AMBIENT = 25;
    static constexpr int MATERIAL_DIFFUSE = 26;
    static constexpr int MATERIAL_SPECULAR = 27;
    static constexpr int FRAME_FIRST = 28;
    static constexpr int PROJECTOR_MATRIX = 44;
    static constexpr int LIGHT_FIRST = 45;
    static constexpr int LIGHT_PROPERTIES = 9;
    static constexpr int LIGHT_QUANTITY = 8;
    static constexpr int MAX_TYPES = 117;
    // Entries of the type-name table; ids from 118 on have the empty name.
    static constexpr int NAME_TABLE_SIZE = 256;
    static constexpr int NAMED_TYPES = 118;
    static constexpr int DATA_SIZE = 16;
    static constexpr int DISK_SIZE = 3 * sizeof(int32_t) + DATA_SIZE * sizeof(float);

    static constexpr int MatrixType(int matrix, int form) {
        return MATRIX_FIRST + MATRIX_KINDS * form + matrix;
    }
    static constexpr int FrameType(int group, int component) {
        return FRAME_FIRST + 4 * group + component;
    }
    static constexpr int LightType(int light, int property) {
        return LIGHT_FIRST + LIGHT_PROPERTIES * light + property;
    }

    // Base register -1 (unplaced); type 0, no registers and zero data until placed.
    ProgramConstant();
    // The three integers; all 16 data values 0.
    ProgramConstant(int32_t type, int32_t baseRegister, int32_t registerQuantity);

    // Reads the 76-byte record; false (the constant keeps what it read so far) when the
    // data runs short.
    bool Load(Stream& stream);
    void Save(Stream& stream) const;

    // Name of a type id: the table's entry for 0..255 ("" from 118 on), null outside.
    static const char* GetTypeName(int type);
    // The id of a type name through the name map; -1 when the map is missing or lacks it.
    static int FindType(const std::string& name);

    // Queue InitializeNameMap on Main's start-up list / TerminateNameMap on its shut-down
    // list, once each; true.
    static bool RegisterNameMap();
    static bool RegisterReleaseNameMap();
    // Builds the map from the table entries 0..254; a key present already keeps its first
    // id, so the empty name maps to 118.
    static void InitializeNameMap();
    static void TerminateNameMap();
    // The name map, null outside start-up .. shut-down.
    static const std::map<std::string, int>* GetNameMap();

    int32_t Type = 0;
    int32_t BaseRegister = -1;
    int32_t RegisterQuantity = 0;
    float Data[DATA_SIZE] = {};
};

}  // namespace QOR
