// KFbxWriterDxf: the writer of DXF drawings in their text form. Every mesh of the scene (NURBS
// and patches triangulated first, meshes too with the Triangulate option) becomes a polyface
// mesh on a layer of its own named after its node, coloured after the node's last material
// (negated for a hidden node). Polygons of more than four corners are written as triangle
// fans. The drawing is Z-up: points are carried from the scene's declared axis system into
// the drawing's, so a Y-up scene's point (x, y, z) is written as (x, -z, y). The scene is
// left as it was: triangulations are made on copies. A write that fails on the disk fails.
#pragma once

#include "fbx/core/KFbxFile.h"
#include "fbx/formats/KFbxAxisConversion.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSurfaceMaterial;

class KFbxWriterDxf : public KFbxWriter {
public:
    static constexpr const char* TRIANGULATE_OPTION = "Export|AdvOptGrp|Dxf|Triangulate";
    static constexpr const char* DEFORMATION_OPTION = "Export|AdvOptGrp|Dxf|Deformation";

    KFbxWriterDxf(KFbxSdkManager* manager, int formatId);
    ~KFbxWriterDxf() override;

    // Opens the file (no folder is created); writer error 1 when it does not open.
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    void GetWriteOptions() override {}
    // Writer error 5 without a document, 6 for one that is not a scene, 3 when the file
    // cannot be written in full.
    bool Write(KFbxDocument* document) override;
    bool PreprocessScene(KFbxScene*) override { return true; }
    bool PostprocessScene(KFbxScene*) override { return false; }

    // The colour number (1 to 255) nearest to a colour of components 0 to 1.
    static int RGBToColorIndex(const double color[3]);

private:
    void WriteLayers(KFbxNode* node, bool recursive);
    void WriteEntities(KFbxNode* node, KFbxScene& scene, bool recursive);
    void WriteMesh(KFbxNode* node, KFbxScene& scene, KFbxMesh& mesh);
    // The node's mesh to write: the mesh itself, or a triangulation that the caller destroys
    // (copy set); NULL for other attributes.
    KFbxMesh* MeshOf(KFbxNode* node, KFbxMesh*& copy);
    static int MaterialColor(const KFbxSurfaceMaterial* material);
    void Put(const char* format, ...) __attribute__((format(printf, 2, 3)));

    KFbxFile mFile;
    KString mFileName;
    KFbxAxisConversion mAxes;
    bool mTriangulate = true;
    bool mDeformation = true;
    bool mFailed = false;
};

}  // namespace QOR::Fbx
