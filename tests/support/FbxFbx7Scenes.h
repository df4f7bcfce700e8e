// Scenes for the FBX 7 reader and writer tests: a scene built in code (a group with user
// properties over a cube with normals, UVs, a shape, a material and a texture, a camera, a light and a thumbnail),
// and writing and reading FBX 7 files with a fixed creation time, so that equal scenes give
// equal bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileImpl.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx::Test {

// Creates a property on the object, marks it user-defined and returns it, so that a caller can
// chain Set, limits or a connection onto the call. Animatable is switched on only when asked for;
// otherwise that flag stays as Create left it.
inline KFbxProperty UserProperty(KFbxObject* object, const KFbxDataType& type, const char* name,
                                 bool animatable) {
    KFbxProperty property = KFbxProperty::Create(object, type, name, "");
    property.ModifyFlag(PropertyFlag::UserDefined, true);
    if (animatable) property.ModifyFlag(PropertyFlag::Animatable, true);
    return property;
}

// Builds from the top down: each node is attached to its parent, then given its attribute. Group
// (with Cube below it), Eye and Lamp hang from the root. The values are constants, so two calls
// describe the same scene; changing one changes what the tests write and compare. The caller gets
// the scene, and nothing made here is destroyed here.
inline KFbxScene* BuildFbx7Scene(KFbxSdkManager* manager) {
    using E = KFbxLayerElement;
    KFbxScene* scene = KFbxScene::Create(manager, "built");
    KFbxNode* group = KFbxNode::Create(manager, "Group");
    scene->GetRootNode()->AddChild(group);
    // Set takes the address of a value, so the numbers need named variables; one serves both the
    // Mood property and the light type further down.
    const int five = 5, three = 3, one = 1;
    KFbxProperty level = UserProperty(group, DTInteger, "Level", true);
    level.Set(&five, eFbxInteger);
    // The limits enclose the value 5 set just before.
    level.SetMinLimit(1);
    level.SetMaxLimit(9);
    UserProperty(group, DTInteger, "Free", true).Set(&three, eFbxInteger);
    KFbxProperty mood = UserProperty(group, DTEnum, "Mood", false);
    mood.AddEnumValue("a");
    mood.AddEnumValue("b");
    mood.Set(&one, eFbxEnum);
    const KString hello("hello");
    UserProperty(group, DTString, "Note", false).Set(&hello, eFbxKString);

    KFbxNode* cube = KFbxNode::Create(manager, "Cube");
    group->AddChild(cube);
    // A property fed by another object's property.
    UserProperty(cube, DTString, "Echo", false).ConnectSrcProperty(group->FindProperty("Note"));
    const KFbxDouble3 translation{{1.5, 0.0, -2.0}};
    cube->LclTranslation.Set(translation.mData, eFbxVector);
    KFbxMesh* mesh = KFbxMesh::Create(manager, "CubeMesh");
    mesh->InitControlPoints(8);
    // The bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. Point 5 (binary 101) is
    // (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        mesh->SetControlPointAt(KFbxVector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1), i);
    // Each row walks around one face by control point index. The row order matters to the normals
    // below: rows 1, 3 and 5 are the faces at z = 1, y = 1 and x = 1.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& face : faces) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : face) mesh->AddPolygon(corner);
    }
    mesh->CreateLayer();
    // Layer 0 exists only after CreateLayer; all the elements below go into this one layer.
    KFbxLayer* layer = mesh->GetLayer(0);
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(E::MappingByPolygonVertex);
    normals->SetReferenceMode(E::ReferenceDirect);
    // Direct mapping by polygon vertex needs one normal for each face corner in polygon order, 6 *
    // 4 = 24 in all.
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 4; ++c)
            normals->GetDirectArray().Add(
                KFbxVector4(f == 5 ? 1 : 0, f == 3 ? 1 : 0, f == 1 ? 1 : 0));
    layer->SetNormals(normals);
    auto* uvs = KFbxLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    uvs->SetReferenceMode(E::ReferenceIndexToDirect);
    // Four shared coordinates, (0,0), (1,0), (1,1) and (0,1), going around a face.
    for (int corner = 0; corner < 4; ++corner)
        uvs->GetDirectArray().Add(
            KFbxVector2(corner == 1 || corner == 2 ? 1 : 0, corner >= 2 ? 1 : 0));
    // One index per polygon vertex, so every face reuses the same four coordinates: entry 6 is
    // face 1, corner 2, and points at (1,1).
    for (int i = 0; i < 24; ++i) uvs->GetIndexArray().Add(i % 4);
    layer->SetUVs(uvs);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingAllSame);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    // A single index is enough for the whole mesh; it stands for Red, the only material added to
    // the cube below.
    materials->GetIndexArray().Add(0);
    layer->SetMaterials(materials);
    // Types and names are parallel lists: column 0 is the number "weight", column 1 the boolean
    // "hard". The element types asked of GetFieldArrayOf below must agree with them.
    KBaseArray<KFbxDataType> columnTypes;
    columnTypes.Add(DTNumber);
    columnTypes.Add(DTBool);
    KBaseArray<const char*> columnNames;
    columnNames.Add("weight");
    columnNames.Add("hard");
    auto* user = KFbxLayerElementUserData::Create(mesh, "extra", 7, columnTypes, columnNames);
    user->SetMappingMode(E::MappingByControlPoint);
    // Eight rows, one per control point, as the mapping mode needs. Row 3 holds 0.75 and true;
    // "hard" is true for rows 0, 3 and 6.
    for (int i = 0; i < 8; ++i) {
        user->GetFieldArrayOf<double>(0)->Add(i * 0.25);
        user->GetFieldArrayOf<bool>(1)->Add(i % 3 == 0);
    }
    layer->SetUserData(user);
    cube->SetNodeAttribute(mesh);
    KFbxShape* bulge = KFbxShape::Create(manager, "");
    bulge->InitControlPoints(8);
    // The shape starts as a copy of the mesh's points. The changed point has to be set after this
    // loop, which would otherwise overwrite it; only point 7 differs, moved from z = 1 to z = 1.5.
    for (int i = 0; i < 8; ++i) bulge->SetControlPointAt(mesh->GetControlPoints()[i], i);
    bulge->SetControlPointAt(KFbxVector4(1, 1, 1.5), 7);
    mesh->AddShape(bulge, "Bulge");

    KFbxSurfacePhong* red = KFbxSurfacePhong::Create(manager, "Red");
    const KFbxDouble3 diffuse{{0.8, 0.1, 0.1}};
    red->Diffuse.Set(diffuse.mData, eFbxVector);
    cube->AddMaterial(red);
    KFbxTexture* bricks = KFbxTexture::Create(manager, "Bricks");
    bricks->SetFileName("/textures/bricks.png");
    bricks->SetRelativeFileName("bricks.png");
    bricks->SetScale(2.0, 2.0);
    // The texture is reached in two ways, through the material's diffuse property here and through
    // the layer's texture element below.
    red->Diffuse.ConnectSrcObject(bricks);
    auto* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(E::MappingAllSame);
    textures->SetReferenceMode(E::ReferenceIndexToDirect);
    textures->GetDirectArray().Add(bricks);
    textures->GetIndexArray().Add(0);
    layer->SetTextures(E::KindDiffuse, textures);

    KFbxNode* eye = KFbxNode::Create(manager, "Eye");
    scene->GetRootNode()->AddChild(eye);
    KFbxCamera* camera = KFbxCamera::Create(manager, "EyeCamera");
    const KFbxDouble3 position{{0.0, 7.0, 10.0}};
    camera->Position.Set(position.mData, eFbxVector);
    eye->SetNodeAttribute(camera);
    KFbxNode* lamp = KFbxNode::Create(manager, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    KFbxLight* light = KFbxLight::Create(manager, "LampLight");
    light->LightType.Set(&one, eFbxEnum);
    lamp->SetNodeAttribute(light);

    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "Preview");
    thumbnail->SetDataFormat(0);
    thumbnail->SetSize(64);
    // The format and size are set first because the byte count is asked of the thumbnail.
    // SetThumbnailImage gets a bare pointer without a length, so the buffer must have exactly this
    // extent.
    std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()));
    // A repeatable pattern that wraps at 256: byte 9 is 279 - 256 = 23.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 31);
    thumbnail->SetThumbnailImage(pixels.data());
    scene->AddMember(thumbnail);
    return scene;
}

// Writes the document with the FBX 7 writer in the mode (KFbxWriter::EFileMode).
inline bool WriteFbx7(KFbxSdkManager* manager, KFbxDocument* document, const std::string& path,
                      int mode) {
    KFbxWriterFbx7 writer(manager, nullptr, mode, 0);
    if (!writer.FileCreate(path.c_str())) return false;
    // A reference into the writer's own file object, so the date has to be set after FileCreate
    // and before Write.
    KFbxTimeStamp& time = writer.GetImpl().GetFbx()->GetImpl().mCreationTime;
    time.Clear();
    time.mYear = 2026;
    time.mMonth = 1;
    time.mDay = 2;
    const bool written = writer.Write(document);
    // FileClose stands first so that it runs even when Write failed; success needs both.
    return writer.FileClose() && written;
}

// Reads the file into a document the caller has already made. A file that does not open gives
// false before the document is touched; after that the reader is closed whether or not Read
// succeeded.
inline bool ReadFbx7(KFbxSdkManager* manager, KFbxDocument* document, const std::string& path) {
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    if (!reader.FileOpen(path.c_str())) return false;
    const bool read = reader.Read(document);
    return reader.FileClose() && read;
}

}  // namespace QOR::Fbx::Test
