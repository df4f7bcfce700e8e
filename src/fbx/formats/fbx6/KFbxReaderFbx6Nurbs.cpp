// The parametric geometries of FBX 6 files (NURBS, NURBS surfaces, patches, NURBS curves,
// trimmed surfaces, boundaries), read by the block readers the FBX 7 reader uses too, and the
// subdivision surfaces with their level meshes.
#include <string>

#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxNurbsReading.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// More levels than a subdivision surface is ever given: a larger count is not allocated.
constexpr int MAX_SUBDIV_LEVELS = 64;
// ReadSubdiv gives every surface this same scheme, because it reads no scheme field of its own.
constexpr int SUBDIV_SCHEME = 3;

}  // namespace

// Lets the block readers shared with FBX 7 work on an FBX 6 file by passing their calls on to
// KFbxReaderFbx6. It holds references and owns nothing, so it must not outlive the reader;
// ReadNurbsGeometry builds one on the stack for a single call.
class Fbx6BlockReader : public KFbxGeometryBlockReader {
public:
    Fbx6BlockReader(KFbxReaderFbx6& reader, KError& error) : mReader(reader), mError(error) {}
    KFbx& File() override { return *mReader.GetFbx(); }
    KError& ReaderError() override { return mError; }
    void ReadProperties(KFbxObject& object) override {
        // The true keeps properties flagged 'N', which ReadProperties would otherwise skip.
        mReader.ReadObjectProperties(object, *mReader.GetFbx(), true);
    }
    void ReadLayers(KFbxLayerContainer& container) override {
        mReader.ReadLayerElements(container);
    }
    void ReadLinksAndShapes(KFbxGeometry& geometry) override {
        mReader.ReadGeometryLinks(geometry);
        mReader.ReadGeometryShapes(geometry);
    }
    bool IsFbx6() const override { return true; }

private:
    KFbxReaderFbx6& mReader;
    KError& mError;
};

bool KFbxReaderFbx6::ReadNurbsGeometry(KFbxGeometry& geometry) {
    Fbx6BlockReader blocks(*this, mError);
    return KFbxReadNurbsGeometry(blocks, geometry);
}

bool KFbxReaderFbx6::ReadNurb(KFbxNurb& nurb) { return ReadNurbsGeometry(nurb); }

bool KFbxReaderFbx6::ReadPatch(KFbxPatch& patch) { return ReadNurbsGeometry(patch); }

// Reads the fields of the open block by name and leaves the properties to ReadObjectOfKind. The
// level meshes are not set here but in ConnectSubdivLevels.
bool KFbxReaderFbx6::ReadSubdiv(KFbxSubdiv& subdiv) {
    KFbx& file = *mFile;
    file.FieldReadIntNamed("GeometryVersion", 0);
    int levels = file.FieldReadIntNamed("LevelCount", 0);
    // A count of 64 passes unchanged, while 65 is cut to 64 with a warning, before InitSubdivLevel
    // sees it.
    if (levels > MAX_SUBDIV_LEVELS) {
        Warn(subdiv, "Fbx6SubdivLevels",
             "The subdivision surface \"" + std::string(subdiv.GetName()) + "\" claims " +
                 std::to_string(levels) + " levels: it keeps " + std::to_string(MAX_SUBDIV_LEVELS) +
                 ".");
        levels = MAX_SUBDIV_LEVELS;
    }
    subdiv.InitSubdivLevel(levels, SUBDIV_SCHEME, 0);
    subdiv.SetCurrentLevel(file.FieldReadIntNamed("CurrentLevel", 0));
    subdiv.SetDisplaySmoothness(file.FieldReadIntNamed("Smoothness", 0));
    return true;
}

// Read calls this after ReadConnections, because a surface finds its node, and the node its list
// of attributes, through the connections.
void KFbxReaderFbx6::ConnectSubdivLevels(KFbxScene& scene) {
    const int count = scene.RootProperty.GetSrcObjectCount(KFbxSubdiv::ClassId);
    for (int i = 0; i < count; ++i) {
        auto* subdiv =
            static_cast<KFbxSubdiv*>(scene.RootProperty.GetSrcObject(KFbxSubdiv::ClassId, i));
        KFbxNode* node = subdiv ? subdiv->GetNode() : nullptr;
        if (!node) continue;
        const int attributes = node->GetNodeAttributeCount();
        // The meshes are told apart by their place in the node's attribute list. With four
        // attributes, index 1 is the base mesh and index 3 the finest; with two there is a base
        // mesh but no finest one is set.
        subdiv->SetBaseMesh(KFbxCast<KFbxMesh>(node->GetNodeAttributeByIndex(1)));
        if (attributes > 2)
            subdiv->SetFinestMesh(
                KFbxCast<KFbxMesh>(node->GetNodeAttributeByIndex(attributes - 1)));
    }
}

}  // namespace QOR::Fbx
