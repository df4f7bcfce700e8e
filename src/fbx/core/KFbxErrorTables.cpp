/*
 * Keeps the error texts as constant arrays private to this source file and publishes each through
 * a small record of pointer and size. A text is found by its position, so the order of the
 * literals is part of the contract: a new text belongs at the end, and removing or moving one
 * shifts the meaning of the positions after it. The curve filter records add a display name to
 * such a table, and several of them share one array. The records point into the arrays and copy no
 * text, which works because the arrays live as long as the process.
 */
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx::KFbxErrorTables {

namespace {

// Takes the array by reference so that N is deduced from its literals: GENERIC gives 1 and NODE
// gives 9. The size therefore follows an edit of the array by itself, and a plain pointer, which
// has lost its length, does not compile here.
template <int N> constexpr KFbxErrorTable Table(const char* const (&texts)[N]) {
    return KFbxErrorTable{texts, N};
}

// The last literal counts as an entry, so the size is 2. Dropping it would make position 1 fall
// outside the table.
const char* const SDK_MANAGER[] = {"Object not found", ""};
// Positions run from 0: "Take node error" is 0, "Index out of range" is 7 and "Attribute not
// connected" is 8.
const char* const NODE[] = {"Take node error",
                            "Node name clash",
                            "Material name clash",
                            "Texture name clash",
                            "Video name clash",
                            "Target node is not a child of this object",
                            "Operation with a target of the entity would generate a cyclic graph",
                            "Index out of range",
                            "Attribute not connected"};
// As in SDK_MANAGER the closing literal is counted, which makes 7 entries with "No shape curve
// found." at position 5.
const char* const GEOMETRY[] = {"Parameter out of range.",
                                "Parameter is NULL.",
                                "Shape already added.",
                                "Shape name is invalid.",
                                "Shape name is already used.",
                                "No shape curve found.",
                                ""};
const char* const DOCUMENT[] = {"Take error.",
                                "KFbx object is null.",
                                "KFbx object is already owned by the Document.",
                                "KFbx object does not belong to the Document.",
                                "There is no Off-load peripheral associated to the Document.",
                                "Failed to off-load one or more objects."};
const char* const POSE[] = {"Error",
                            "This object is not a BindPose.",
                            "The pRoot pointer is NULL.",
                            "Not all the parents are stored in this BindPose.",
                            "Not all the deformers are stored in this BindPose.",
                            "Not all the deformers parents are stored in this BindPose.",
                            "The relative matrices do not match."};
const char* const GENERIC[] = {"Error"};
const char* const CHARACTER[] = {"internal error"};
// Starts with the same five texts as READER but parts from it at position 5, which is "Out of disk
// space" here and "Wrong password" there. A position is therefore meaningful only together with
// the table it was meant for.
const char* const IO_TEXTS[] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Out of disk space",
    "Uninitialized filename, use method Initialize(char* pFilename) first",
    "Unidentified error",
    "Index out of range",
    "Password error",
    "Out of memory resources for embedding textures"};
// "Unidentified error" closes this table at position 9, while it stands at 7 in IO_TEXTS, so the
// two cannot stand in for each other.
const char* const READER[] = {"File is corrupted",
                              "File version is not supported yet",
                              "File version is not supported anymore",
                              "File not opened",
                              "File not created",
                              "Wrong password",
                              "Stream options not set",
                              "Invalid document handle",
                              "Document other than scene are not supported",
                              "Unidentified error"};
// Has no texts about the file version, so the shared texts move up: "File not opened" is 1 here
// and 3 in READER.
const char* const WRITER[] = {"File is corrupted",
                              "File not opened",
                              "File not created",
                              "Out of disk space",
                              "Out of memory resources for embedding textures",
                              "Invalid Document Handle",
                              "Unsupported Document Type",
                              "Unidentified error"};
// Agrees with IO_TEXTS and READER for positions 0 to 4 only; from "Directory not created" at 5 to
// "Read error" at 12 the texts are its own.
const char* const FIELD_FILE[] = {"File is corrupted",
                                  "File version is not supported yet",
                                  "File version is not supported anymore",
                                  "File not opened",
                                  "File not created",
                                  "Directory not created",
                                  "CRC check failed",
                                  "Section does not exist",
                                  "Operation canceled",
                                  "Count error",
                                  "Invalid data",
                                  "No space left on device",
                                  "Read error"};
// Holds 24 texts, positions 0 to 23. Opening and creating a file fail with separate texts, 8 and
// 9, as do writing and reading a sample, 11 and 12.
const char* const CACHE[] = {"Point cache data is not supported on this architecture",
                             "Invalid absolute path",
                             "Invalid sampling rate",
                             "Invalid/unspecified cache format",
                             "Unsupported file version",
                             "Conversion from PC2 to MC failed",
                             "Conversion from MC to PC2 failed",
                             "Cache file not found",
                             "Cache file not opened",
                             "Cache file could not be created",
                             "Invalid open flag",
                             "Error writing sample data",
                             "Error reading sample data",
                             "Error cache datatype not supported",
                             "Invalid channel index",
                             "Sampling type for this channel is irregular",
                             "Error retrieving channel interpretation data",
                             "Error retrieving channel sampling rate",
                             "Invalid file index",
                             "Error retrieving data file name",
                             "Error retrieving channel start time",
                             "Error retrieving channel point count",
                             "Specified time is out of range",
                             "BeginWriteAt not called"};
const char* const GLOBAL_LIGHT[] = {"Index out of range."};
const char* const GLOBAL_CAMERA[] = {"Null parameter.", "Unknown camera name."};
const char* const GLOBAL_TIME[] = {"Index out of range."};

// Serves four filters: KeyReducer, ConstantKeyReducer, Scale and TimeShiftAndScale. A text added
// here for one of them appears in the other three as well, so a filter that needs its own text
// needs its own array.
const char* const NO_KEY_UNCHANGED[] = {"No key", "Left unchanged"};
// The last two literals have no comma between them and join into one text, so the table has 4
// entries, not 5. The parentheses mark that the join is intended.
const char* const MATRIX_CONVERTER[] = {
    "No key", "Left unchanged",
    "Invalid Apply method.  Use KFCurveFilterMatrixConverter::Apply(KFCurveNode&, bool)",
    ("Missing at least a transform KFCurve.  pCurveNode must possess T(x, y, z), R(x, y, z), "
     "S(x, y, z) KFCurves")};
// Unlike the other filter tables this one does not begin with "No key" and "Left unchanged"; its
// position 0 is "Bad Period".
const char* const RESAMPLE[] = {"Bad Period", "Bad Interval"};
const char* const UNROLL[] = {"No key", "Left unchanged", "Need rotation curvenode", "Unexepected"};
const char* const GIMBLE_KILLER[] = {"No key", "Left unchanged", "Not 3 curve",
                                     "Not rotation node"};
const char* const KEY_SYNC[] = {"No key", "Left unchanged", "Multiple key count", "Unsynched keys",
                                "Too many curves"};

}  // namespace

// Table is constexpr and the addresses of the arrays are constants, so these records are filled in
// before any constructor of a static object runs, and such an object may build its KError from
// them. A const at namespace scope would be private to this source file; the extern declarations
// of the header are what make the names visible to others.
const KFbxErrorTable SdkManager = Table(SDK_MANAGER);
const KFbxErrorTable Node = Table(NODE);
const KFbxErrorTable Geometry = Table(GEOMETRY);
const KFbxErrorTable Document = Table(DOCUMENT);
const KFbxErrorTable Pose = Table(POSE);
const KFbxErrorTable GenericError = Table(GENERIC);
const KFbxErrorTable Character = Table(CHARACTER);
const KFbxErrorTable IO = Table(IO_TEXTS);
const KFbxErrorTable Reader = Table(READER);
const KFbxErrorTable Writer = Table(WRITER);
const KFbxErrorTable FieldFile = Table(FIELD_FILE);
const KFbxErrorTable Cache = Table(CACHE);
const KFbxErrorTable GlobalLightSettings = Table(GLOBAL_LIGHT);
const KFbxErrorTable GlobalCameraSettings = Table(GLOBAL_CAMERA);
const KFbxErrorTable GlobalTimeSettings = Table(GLOBAL_TIME);

// The filter record holds its KFbxErrorTable by value, that is a pointer and a size, so filters
// naming the same array still point at the same texts.
const KFbxCurveFilterTable MatrixConverter = {"FCurve Matrix Converter", Table(MATRIX_CONVERTER)};
const KFbxCurveFilterTable KeyReducer = {"Bezier Fit/Key Reducer", Table(NO_KEY_UNCHANGED)};
const KFbxCurveFilterTable ConstantKeyReducer = {"Constant Key Reducer", Table(NO_KEY_UNCHANGED)};
const KFbxCurveFilterTable Resample = {"FCurve Resample", Table(RESAMPLE)};
const KFbxCurveFilterTable Unroll = {"Unroll Filter", Table(UNROLL)};
const KFbxCurveFilterTable GimbleKiller = {"Gimble Killer", Table(GIMBLE_KILLER)};
const KFbxCurveFilterTable Scale = {"Filter Scale", Table(NO_KEY_UNCHANGED)};
const KFbxCurveFilterTable TimeShiftAndScale = {"TimeShiftAndScaleFilter", Table(NO_KEY_UNCHANGED)};
const KFbxCurveFilterTable KeySync = {"FCurve Key Synchronizer", Table(KEY_SYNC)};

}  // namespace QOR::Fbx::KFbxErrorTables
