/*
 * Turns a scene into DXF text by walking the node tree twice: first for the layer table, then for
 * the entity section. Both walks fetch a node's mesh, or a triangulated copy that is destroyed
 * after use, and both use the node's name, which ties an entity to its layer. Output goes through
 * one printing method that merely records a failure in a flag; the flag is cleared when a write
 * starts and becomes an error at its end.
 */
#include "fbx/formats/dxf/KFbxWriterDxf.h"
#include "fbx/io/KFbxNamedFile.h"

#include <vector>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/obj/KFbxTextPut.h"
#include "fbx/formats/obj/KFbxWriterObj.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// Ends with the TABLES section still open, so what follows must be a table or the ENDSEC that
// Write puts before the BLOCKS section.
constexpr const char* HEADER =
    "999\nRezeviv Dxf writer for FBX\n"
    "  0\nSECTION\n  2\nHEADER\n"
    "  9\n$ACADVER\n  1\nAC1008\n"
    "  9\n$UCSORG\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
    "  9\n$UCSXDIR\n 10\n1.0\n 20\n0.0\n 30\n0.0\n"
    "  9\n$TILEMODE\n 70\n   1\n"
    "  9\n$UCSYDIR\n 10\n0.0\n 20\n1.0\n 30\n0.0\n"
    "  0\nENDSEC\n"
    "  0\nSECTION\n  2\nTABLES\n";
constexpr const char* LINE_TYPES =
    "  0\nTABLE\n  2\nLTYPE\n 70\n   1\n"
    "  0\nLTYPE\n  2\nCONTINUOUS\n 70\n   64\n  3\nSolid line\n"
    " 72\n   65\n 73\n   0\n 40\n0.0\n"
    "  0\nENDTAB\n";

}  // namespace

KFbxWriterDxf::KFbxWriterDxf(KFbxSdkManager* manager, int formatId)
    : KFbxWriter(manager, formatId) {}

KFbxWriterDxf::~KFbxWriterDxf() { FileClose(); }

bool KFbxWriterDxf::FileCreate(const char* fileName) {
    if (IsFileOpen()) FileClose();
    return CreateFileWithMode(mFile, mFileName, fileName, "wt");
}

bool KFbxWriterDxf::FileClose() { return KFbxCloseNamedFile(mFile, mFileName); }

bool KFbxWriterDxf::IsFileOpen() { return mFile.IsOpen(); }

// Scene text, such as a node's name, must be passed as an argument and not as the format, or a
// percent sign in it would be read as a conversion. A failure does not stop the caller; Write
// looks at the flag after the last line.
void KFbxWriterDxf::Put(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (!KFbxPutText(mFile, format, arguments)) mFailed = true;
    va_end(arguments);
}

bool KFbxWriterDxf::Write(KFbxDocument* document) {
    KFbxScene* scene = SceneToWrite(document);
    if (!scene) return false;
    KFbxNode* root = scene->GetRootNode();
    if (!root || !mFile.IsOpen()) return false;
    PreprocessScene(scene);
    mTriangulate = mIOSettings ? mIOSettings->GetBoolProp(TRIANGULATE_OPTION, true) : true;
    mDeformation = mIOSettings ? mIOSettings->GetBoolProp(DEFORMATION_OPTION, true) : true;
    mFailed = false;
    KFbxGlobalSettings* settings = scene->GetGlobalSettings();
    mAxes = KFbxAxisConversion::ToZUp(settings ? settings->GetAxisSystem() : KFbxAxisSystem(3));
    Put("%s", HEADER);
    const int children = root->GetChildCount();
    // Without nodes below the root no table is written, but the section that HEADER opened is
    // still closed by the ENDSEC below.
    if (children > 0) {
        Put("%s", LINE_TYPES);
        Put("  0\nTABLE\n  2\nLAYER\n 70\n   %d\n", root->GetChildCount(true));
        for (int i = 0; i < children; ++i) WriteLayers(root->GetChild(i), true);
        Put("  0\nENDTAB\n");
    }
    Put("  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
    for (int i = 0; i < children; ++i) WriteEntities(root->GetChild(i), *scene, true);
    Put("  0\nENDSEC\n  0\nEOF\n");
    PostprocessScene(scene);
    if (mFailed) {
        mError.SetCode(eOutOfDiskSpace);
        return false;
    }
    return true;
}

// When copy is set, it is the same object as the returned mesh, so it may be destroyed only after
// the last use of the mesh. When copy is null, the mesh belongs to the node.
KFbxMesh* KFbxWriterDxf::MeshOf(KFbxNode* node, KFbxMesh*& copy) {
    copy = nullptr;
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return nullptr;
    KFbxGeometryConverter converter(mManager);
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eMESH: {
            KFbxMesh* mesh = node->GetMesh();
            if (mesh && mTriangulate && !mesh->IsTriangleMesh())
                return copy = converter.TriangulateMesh(mesh);
            return mesh;
        }
        case KFbxNodeAttribute::eNURB:
            return node->GetNurb() ? copy = converter.TriangulateNurb(node->GetNurb()) : nullptr;
        case KFbxNodeAttribute::ePATCH:
            return node->GetPatch() ? copy = converter.TriangulatePatch(node->GetPatch()) : nullptr;
        default:
            return nullptr;
    }
}

// The diffuse colour is scaled by the diffuse factor, 1 when absent, before the lookup: red (1, 0,
// 0) at 0.5 becomes (0.5, 0, 0), number 14. A material without a diffuse colour counts as black,
// number 250. Zero comes back only for a null material.
int KFbxWriterDxf::MaterialColor(const KFbxSurfaceMaterial* material) {
    double rgb[3] = {0.0, 0.0, 0.0};
    if (!material) return 0;
    const KFbxProperty colour = material->FindProperty("DiffuseColor");
    const KFbxProperty factor = material->FindProperty("DiffuseFactor");
    const double scale = factor.IsValid() ? factor.GetDoubleValue() : 1.0;
    if (colour.IsValid()) {
        const KFbxDouble3 value = colour.GetDouble3();
        for (int i = 0; i < 3; ++i) rgb[i] = value.mData[i] * scale;
    }
    return RGBToColorIndex(rgb);
}

// The walk goes on below nodes that yield no mesh, so a mesh under a plain group still gets its
// layer.
void KFbxWriterDxf::WriteLayers(KFbxNode* node, bool recursive) {
    KFbxMesh* copy = nullptr;
    if (MeshOf(node, copy)) {
        const int count = node->GetMaterialCount();
        const int colour = count > 0 ? MaterialColor(node->GetMaterial(count - 1)) : 0;
        // In DXF a negative colour number switches the layer off: a hidden node of colour 30 gets
        // -30.
        Put("  0\nLAYER\n  2\n%s\n 70\n   0\n 62\n   %d\n  6\nCONTINUOUS\n", node->GetName(),
            node->GetVisibility() ? colour : -colour);
    }
    if (copy) copy->Destroy();
    if (recursive)
        for (int i = 0; i < node->GetChildCount(); ++i) WriteLayers(node->GetChild(i), true);
}

void KFbxWriterDxf::WriteEntities(KFbxNode* node, KFbxScene& scene, bool recursive) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    // MeshOf has no case for this type, so the node gets this message and no entity; its children
    // are still visited.
    if (attribute && attribute->GetAttributeType() == KFbxNodeAttribute::eNURBS_SURFACE) {
        if (KFbxUserNotification* notification = mManager->GetUserNotification()) {
            notification->AddEntry(8, "Unsupported NURBS",
                                   "The FBX plug-in does not support NURBS in DXF format. The "
                                   "following NURBS object(s) will not be exported: ",
                                   2);
            notification->AddDetail(8, node->GetName());
        }
    }
    KFbxMesh* copy = nullptr;
    if (KFbxMesh* mesh = MeshOf(node, copy)) WriteMesh(node, scene, *mesh);
    if (copy) copy->Destroy();
    if (recursive)
        for (int i = 0; i < node->GetChildCount(); ++i)
            WriteEntities(node->GetChild(i), scene, true);
}

// Control points are written first, in their own order, because the face records after them name
// corners by position in that sequence. SEQEND closes the list. Leaving out or reordering a point
// would make the faces refer to wrong ones.
void KFbxWriterDxf::WriteMesh(KFbxNode* node, KFbxScene& scene, KFbxMesh& mesh) {
    const char* name = node->GetName();
    const int pointCount = mesh.GetControlPointsCount();
    const int polygonCount = mesh.GetPolygonCount();
    const int materialCount = node->GetMaterialCount();
    KFbxLayer* layer = mesh.GetLayer(0);
    const KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    const int mapping = materials ? int(materials->GetMappingMode()) : 0;
    // The colour of the material at an entry of the index array; -1 without one.
    const auto entryColour = [&](int entry) {
        // Direct reference has no index array to look in, so it counts as having no colour.
        if (!materials || materials->GetReferenceMode() == E::ReferenceDirect) return -1;
        const auto& indices = materials->GetIndexArray();
        if (entry < 0 || entry >= indices.GetCount()) return -1;
        const int index = indices.GetAt(entry);
        return index >= 0 && index < materialCount ? MaterialColor(node->GetMaterial(index)) : -1;
    };
    const KFbxMatrix global =
        scene.GetEvaluator()->GetNodeGlobalTransform(node, KTime(KTime::INFINITE), 0);

    Put("  0\nPOLYLINE\n  8\n%s\n", name);
    int polylineColour = 0;
    if (materialCount > 0) {
        polylineColour = MaterialColor(node->GetMaterial(materialCount - 1));
        Put(" 62\n   %d\n", polylineColour);
    }
    Put(" 66\n   1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   64\n 71\n   %d\n 72\n   %d\n", pointCount,
        polygonCount);
    const std::vector<KFbxVector4> points =
        mDeformation ? KFbxWriterObj::DeformedPoints(scene, node, mesh)
                     : std::vector<KFbxVector4>(mesh.GetControlPoints(),
                                                mesh.GetControlPoints() + pointCount);
    for (int i = 0; i < pointCount; ++i) {
        // The node's global transform must come before the change of axes; swapped, it would act
        // on coordinates that are already turned.
        const KFbxVector4 p = global.MultVector(points[size_t(i)]);
        Put("  0\nVERTEX\n  8\n%s\n", name);
        if (mapping == E::MappingByControlPoint && entryColour(i) >= 0)
            Put(" 62\n   %d\n", entryColour(i));
        const KFbxVector4 q = mAxes.Point(p);
        // Flag 192 marks a position record, 128 a face record. Six decimals are kept, so 0.0000001
        // is written as 0.000000.
        Put(" 10\n%f\n 20\n%f\n 30\n%f\n 70\n   192\n", q[0], q[1], q[2]);
    }
    const bool mirrors = mAxes.Mirrors();
    for (int p = 0; p < polygonCount; ++p) {
        int colour = polylineColour;
        bool coloured = polylineColour > 0;
        // Mapped by polygon, a face takes its own material's number, and gets no colour line
        // without a valid index. Otherwise it repeats the polyline's colour, unless that is 0.
        if (mapping == E::MappingByPolygon) {
            colour = entryColour(p);
            coloured = colour >= 0;
        }
        // Codes 71 to 74 hold the corners, so count must not exceed 4. Mesh indices start at 0 and
        // the written ones at 1; the position is only a filler.
        const auto record = [&](const int* corners, int count, bool first) {
            Put("  0\nVERTEX\n  8\n%s\n", name);
            if (coloured && (first || colour > 0))
                Put(first ? " 62\n   %d\n" : " 62\n %d\n", colour);
            Put(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n");
            // Mirroring a left-handed scene turns the corners the other way.
            for (int i = 0; i < count; ++i)
                Put(" %d\n   %d\n", 71 + i, corners[mirrors ? i : count - 1 - i] + 1);
        };
        const int size = mesh.GetPolygonSize(p);
        if (size <= 4) {
            int corners[4];
            for (int i = 0; i < size; ++i) corners[i] = mesh.GetPolygonVertex(p, i);
            record(corners, size, true);
            continue;
        }
        // A fan from the first corner covers a convex polygon given in boundary order.
        for (int k = 0; k + 2 < size; ++k) {
            // Five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
            const int corners[3] = {mesh.GetPolygonVertex(p, 0), mesh.GetPolygonVertex(p, k + 1),
                                    mesh.GetPolygonVertex(p, k + 2)};
            record(corners, 3, k == 0);
        }
    }
    Put("  0\nSEQEND\n");
}

// Exact table colours are tried first, then near-greys by average, then hue, shade and paleness.
// Orange (1, 0.5, 0) has t = 0, v = 1 and u = 0.5, between 3/8 and 5/8, so the middle band gives
// 30, with nothing added for shade or paleness.
int KFbxWriterDxf::RGBToColorIndex(const double color[3]) {
    const double r = color[0], g = color[1], b = color[2];
    struct Exact {
        double r, g, b;
        int index;
    };
    static constexpr Exact EXACT[] = {{1, 0, 0, 1},
                                      {1, 1, 0, 2},
                                      {0, 1, 0, 3},
                                      {0, 1, 1, 4},
                                      {0, 0, 1, 5},
                                      {1, 0, 1, 6},
                                      {1, 1, 1, 7},
                                      {0.502, 0.502, 0.502, 8},
                                      {0.753, 0.753, 0.753, 9},
                                      {0, 0, 0, 250}};
    for (const Exact& e : EXACT)
        if (r == e.r && g == e.g && b == e.b) return e.index;
    // Ranks: 0 red, 1 green, 2 blue.
    const int maxIndex = (r >= g && r >= b) ? 0 : (g >= r && g >= b) ? 1 : 2;
    const int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const int early = others[maxIndex][0], late = others[maxIndex][1];
    // A tie goes to the earlier component, so the three ranks stay distinct even when values are
    // equal.
    const int midIndex = color[late] > color[early] ? late : early;
    const int minIndex = midIndex == late ? early : late;
    const double max = color[maxIndex], mid = color[midIndex], min = color[minIndex];
    // Near 0 for a strong hue, 1 for grey. Without a positive component the colour counts as grey,
    // which avoids dividing by zero.
    const double t = max > 0.0 ? min / max : 1.0;
    if (t > 0.8) {
        const double a = (r + g + b) / 3.0;
        static constexpr double STEPS[] = {0.4, 0.53, 0.66, 0.8, 0.93};
        // The first step above the average wins: 0.5 is below 0.53 and gives 251; from 0.93 on it
        // is 255.
        int grey = 250;
        while (grey < 255 && !(a < STEPS[grey - 250])) ++grey;
        return grey;
    }
    // The middle component's ratio u lies between t and 1, and v is the width of that span, which
    // the thresholds below cut into five bands.
    const double u = max > 0.0 ? mid / max : 0.0, v = 1.0 - t;
    // Hues by (max, mid) in the order (red, green), (red, blue), (green, red), (green, blue),
    // (blue, red), (blue, green), for the three middle bands.
    static constexpr int BANDS[3][6] = {
        {40, 220, 60, 120, 200, 140}, {30, 230, 70, 110, 190, 150}, {20, 240, 80, 100, 180, 160}};
    // Each greatest component owns two columns: green followed by blue is 1 * 2 + 1 = 3, with
    // bands 120, 110 and 100.
    const int pair = maxIndex * 2 + (midIndex == others[maxIndex][0] ? 0 : 1);
    int hue;
    if (u > t + 7 * v / 8) {
        hue = minIndex == 2 ? 50 : minIndex == 0 ? 130 : 210;
    } else if (u > t + 5 * v / 8) {
        hue = BANDS[0][pair];
    } else if (u > t + 3 * v / 8) {
        hue = BANDS[1][pair];
    } else if (u > t + v / 8) {
        hue = BANDS[2][pair];
    } else {
        hue = maxIndex == 0 ? 10 : maxIndex == 1 ? 90 : 170;
    }
    // Hues are ten apart, and shade and paleness add at most 9, so neighbours cannot overlap.
    // (0.5, 0.25, 0.25) gives 10 + 4 + 1 = 15.
    const int shade = max > 0.85 ? 0 : max > 0.6 ? 2 : max > 0.4 ? 4 : max > 0.2 ? 6 : 8;
    return hue + shade + (t > 0.2 ? 1 : 0);
}

}  // namespace QOR::Fbx
