// KFbxReaderObj: the reader of Wavefront OBJ geometry files and the MTL material libraries
// they name. One pass over the statements collects the vertex data of the whole file and files
// the faces into groups by group name and smoothing group, with the material and texture that
// "usemtl" made current (looked up in the libraries of "mtllib"); every group then becomes a
// node with one mesh, under a node named after the file with "_root" appended (the option
// "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", on by default) or under the scene's root.
// Rational B-spline surfaces ("cstype rat bspline", "surf" ... "end") become NURBS nodes under
// the scene's root as their "end" is read. Lines, points, curves, trimming, merging groups,
// object names and display attributes are skipped, most with a warning line in the message
// text. Every face corner gets its own control point, normal and texture coordinate, and its
// colour when positions carry colours ("v x y z r g b").
//
// Indices in "f" and "surf" are one-based, or negative (relative to the entries read so far);
// a corner whose position index is out of range is left out of its face, a position number
// of 0 drops the face. "d" in a library is the opacity and "Tr" the transparency. A library
// that does not open, or a material name that no library holds, is reported in the message
// text and leaves the materials found elsewhere in place.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KNoCaseLess.h"
#include "fbx/core/KRenamingStrategy.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbxNode;
class KFbxNurb;
class KFbxMesh;
class KFbxObjGroup;
class KFbxObjSurface;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxReaderObj : public KFbxReader {
public:
    static constexpr const char* REFERENCE_NODE_OPTION =
        "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode";

    KFbxReaderObj(KFbxSdkManager* manager, int formatId);
    ~KFbxReaderObj() override;

    // Opens the file for reading (closing one open before); reader error 3 when it does not.
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool) override { return true; }
    // Reads the file into the scene: reader error 7 without a document and 8 for a document
    // that is not a scene; false without an error code for vertex data that does not read, a
    // "surf" before any "cstype", or a group whose node or mesh cannot be made. The warnings
    // go to the message text.
    bool Read(KFbxDocument* document) override;

    // The NURBS of a rational B-spline surface; NULL for any other surface and for one whose
    // knot values and control points do not make a grid. The material goes to the node and
    // the texture, with its U and V swapped, to layer 0's diffuse textures.
    KFbxNurb* CreateNurb(KFbxNode& node, const KFbxObjSurface& surface);

private:
    // The values of one MTL entry.
    struct MaterialValues;
    // An MTL library: its text and where the statements of each "newmtl" name begin (the
    // first entry of a name).
    struct MaterialLibrary {
        std::string mText;
        std::map<std::string, size_t> mEntries;
    };

    bool ReadStatements(KFbxScene& scene);
    bool ReadVertex(std::string_view keyword, std::string_view arguments);
    void ReadFace(std::string_view arguments);
    void ReadGroup(std::string_view arguments);
    void ReadSmoothingGroup(std::string_view arguments);
    void ReadMaterialLibraries(std::string_view arguments);
    void UseMaterial(std::string_view arguments);
    // The material of the name in the libraries (and its texture); false when none has it.
    bool FindMaterial(const std::string& name, KFbxSurfaceMaterial*& material,
                      KFbxTexture*& texture);
    KFbxSurfaceMaterial* MakeMaterial(const std::string& name, const MaterialValues& values);
    void ReadSurfaceType(std::string_view arguments);
    void ReadDegrees(std::string_view arguments);
    // Reads up to the "end" of the surface; false for a "surf" without a "cstype".
    bool ReadSurface(KFbxScene& scene, std::string_view arguments);
    void ReadParameters(KFbxObjSurface& surface, std::string_view arguments);
    // The zero-based index of an OBJ number against the entries read so far; -1 out of range.
    static int32_t ToIndex(int64_t number, size_t count);

    bool BuildScene(KFbxScene& scene);
    KFbxMesh* BuildMesh(const KFbxObjGroup& group);
    KString UniqueName(const std::string& name);
    void Warn(std::string_view text);
    // The warnings of the read go to the message text at its end, the first MAX_WARNINGS of
    // them with a count of the rest.
    void FlushWarnings();
    // Notes the statement that ends the read; false.
    bool Refuse(std::string_view keyword, std::string_view arguments);

    static constexpr int MAX_WARNINGS = 100;

    KFbxFile mFile;
    KString mFileName;
    bool mReferenceNode = true;
    KNumberRenamingStrategy mRenaming;
    bool mMaterialsUsable = false;
    bool mTexturesUsed = false;
    std::map<std::string, std::unique_ptr<KFbxObjGroup>, KNoCaseLess> mGroups;
    std::map<std::string, KFbxSurfaceMaterial*, KNoCaseLess> mMaterials;
    std::map<std::string, KFbxTexture*, KNoCaseLess> mTextures;
    // The libraries, in the order opened.
    std::vector<MaterialLibrary> mMaterialLibraries;
    std::vector<KFbxVector4> mPositions;
    // The colours of "v x y z r g b", one per position (white for a position without), from the
    // first position with a colour on; empty while none has one.
    std::vector<KFbxColor> mColors;
    std::vector<KFbxVector2> mTextureCoordinates;
    std::vector<KFbxVector4> mNormals;
    std::vector<KFbxVector4> mParameterVertices;

    // The state of the statements read so far.
    class KFbxObjText* mText = nullptr;
    std::string mGroupName;
    int32_t mSmoothingGroup = 0;
    KFbxSurfaceMaterial* mMaterial = nullptr;
    KFbxTexture* mTexture = nullptr;
    int32_t mSurfaceType = 0;
    bool mRational = false;
    int32_t mDegreeU = 0;
    int32_t mDegreeV = 0;
    std::string mWarnings;
    int64_t mWarningCount = 0;
    // The corners of the face being read.
    std::vector<int32_t> mCornerPositions, mCornerUVs, mCornerNormals;
};

}  // namespace QOR::Fbx
