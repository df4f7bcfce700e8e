// KFbxReaderDxf: the reader of DXF drawings in their text form, a sequence of groups (a code
// line and a value line). It takes the three-dimensional faces of a drawing ("3DFACE" and
// polyface "POLYLINE" meshes), the layer colours of the "LAYER" table and the block
// references ("INSERT"), each a node with the reference's translation, rotation and scaling
// over the faces of its block, shifted by the block's base point. The option
// ObjectDerivation gathers the faces into one mesh per layer, one per entity, or one for the
// entity section. Colour numbers become Lambert materials shared by every mesh of the read.
// A drawing is Z-up: a point (x, y, z) is stored as (x, z, -y); with the reference node on,
// everything goes under "Fbx_Root", turned back to Z-up.
//
// A block that inserts itself, directly or through other blocks, is refused with a warning in
// the message text, and so are polyface vertex numbers outside the polyface's vertices.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KNoCaseLess.h"
#include "fbx/core/KRenamingStrategy.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbxColor;
class KFbxMesh;
class KFbxNode;
class KFbxSurfaceLambert;

// The parameters of one block reference, in drawing coordinates.
struct KFbxDxfInsert {
    double mX = 0.0, mY = 0.0, mZ = 0.0;
    double mScaleX = 1.0, mScaleY = 1.0, mScaleZ = 1.0;
    // Degrees about the drawing's Z axis.
    double mRotation = 0.0;
};

class KFbxReaderDxf : public KFbxReader {
public:
    static constexpr const char* OBJECT_DERIVATION_OPTION = "Import|AdvOptGrp|Dxf|ObjectDerivation";
    static constexpr const char* WELD_VERTICES_OPTION = "Import|AdvOptGrp|Dxf|WeldVertices";
    static constexpr const char* REFERENCE_NODE_OPTION = "Import|AdvOptGrp|Dxf|ReferenceNode";
    enum {
        BY_LAYER = 0,
        BY_ENTITY = 1,
        BY_BLOCK = 2
    };

    KFbxReaderDxf(KFbxSdkManager* manager, int formatId);
    ~KFbxReaderDxf() override;

    // Opens the file for reading (closing one open before); reader error 3 when it does not.
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool) override { return true; }
    // Reader error 7 without a document, 8 for one that is not a scene, 3 without an open
    // file; false without an error code for a file that ends before its entity section ends
    // or an unknown ObjectDerivation.
    bool Read(KFbxDocument* document) override;

    // The colour of a colour number (black, unchanged, outside 1 to 255).
    static void ColorIndexToRGB(int index, KFbxColor& color);

private:
    // The value is a view into the text of the file (mText).
    struct Group {
        int mCode;
        std::string_view mValue;
    };
    // A group as kept for the whole read, in 12 bytes: its value's place in mText (an offset of
    // up to 48 bits, and a length within a line's limit).
    struct StoredGroup {
        int32_t mCode;
        uint32_t mOffsetLow;
        uint16_t mOffsetHigh;
        uint16_t mLength;
    };
    // Points and the polygon stream: item 0 the colour flag, item 1 zero, then per polygon
    // its corner count, its colour number and its corners.
    struct Geometry {
        std::vector<KFbxVector4> mPoints;
        std::vector<int32_t> mStream{0, 0};
        // The welding cells: an open-addressed table from a cell's key to its last point (-1
        // in an empty slot), the points of one cell chained through mNext. A point costs a
        // few bytes here, not an allocation of its own.
        std::vector<uint64_t> mCellKeys;
        std::vector<int32_t> mCellHeads;
        std::vector<int32_t> mNext;
        size_t mCellsUsed = 0;
        int32_t Weld(const KFbxVector4& point, bool weld);
        int32_t Append(const KFbxVector4& point);
        // The last point of the cell, or -1.
        int32_t CellHead(uint64_t key) const;
        void AddToCell(uint64_t key, int32_t index);
    };
    struct Face {
        KFbxVector4 mCorners[4];
        int mCount = 0;
        int mColor = 0;
    };
    struct Polyline {
        int mColor = 0;
        bool mHasVertices = false;
    };

    // Splits mText into groups.
    bool Parse();
    bool Next(const Group*& group);
    const Group* Peek() const;
    bool AtEnd() const;
    Group GroupAt(size_t index) const;

    bool ReadTables();
    bool ReadEntitiesByLayer(KFbxNode* parent);
    bool ReadEntitiesByEntity(KFbxNode* parent);
    bool ReadEntitiesByBlock(KFbxNode* parent, const char* name);
    bool ReadBlock(KFbxNode* parent, const std::string& nodeName, const KFbxDxfInsert& insert,
                   bool topLevel);
    bool ReadInsert(KFbxNode* parent);
    bool FindBlock(const std::string& name);
    bool ReadBlockBasePoint(double& x, double& y, double& z);

    // The face's groups; false at the end of the file. mCount 0 for a dropped face.
    bool ReadFace(Face& face);
    bool ReadPolylineHeader(Polyline& polyline);
    // The vertices of a polyline after its header into the geometry; false at the end of
    // the file.
    bool ReadPolylineVertices(Geometry& geometry, int colour);
    bool ReadPolyfaceVertex(Geometry& geometry, int32_t base, int colour, bool& more);
    void AddFace(Geometry& geometry, const Face& face);

    KFbxMesh* Read3DFaceEntity(KFbxNode* node, bool& read);
    KFbxMesh* ReadPolylineEntity(KFbxNode* node, bool& read);
    KFbxMesh* BuildMesh(const Geometry& geometry, KFbxNode* node, bool entityMode);
    // The colour's material on the node: its position among the node's materials.
    int AddColorMaterial(KFbxNode* node, int colour);

    KFbxVector4 Convert(double x, double y, double z) const;
    int LayerColor(const std::string& layer) const;
    int EntityColor(int own) const;
    KFbxSurfaceLambert* ColorMaterial(int index);
    std::string UniqueName(const std::string& name);
    void Warn(const std::string& text);

    KFbxFile mFile;
    KString mFileName;
    int mMaterialCounter = 0;
    // The group after the one that names the "BLOCKS" section; 0 before that section.
    size_t mBlocksPosition = 0;
    KNumberRenamingStrategy mRenaming;
    int mObjectDerivation = BY_LAYER;
    bool mWeldVertices = true;
    bool mReferenceNode = true;
    std::map<std::string, int, KNoCaseLess> mLayers;
    std::array<KFbxSurfaceLambert*, 256> mColorMaterials{};
    std::string mLayerName;

    // The file's text, which the groups' values view.
    std::string mText;
    std::vector<StoredGroup> mGroups;
    // The groups that Next and Peek hand out last, valid until their next call.
    Group mCurrent{0, {}};
    mutable Group mPeeked{0, {}};
    size_t mPosition = 0;
    // The groups handed out so far, against a budget that ends a read of many nested
    // references.
    uint64_t mGroupsRead = 0;
    uint64_t mGroupBudget = 0;
    bool mBudgetSpent = false;
    // Block name to the group after the block's name; built on first use.
    std::unordered_map<std::string, size_t> mBlockIndex;
    bool mBlockIndexBuilt = false;
    // The blocks being read, outermost first, and the base point of the innermost.
    std::vector<std::string> mOpenBlocks;
    double mBaseX = 0.0, mBaseY = 0.0, mBaseZ = 0.0;
    int mWarningCount = 0;
};

}  // namespace QOR::Fbx
