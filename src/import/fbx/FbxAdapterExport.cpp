// The export: an engine scene rebuilt as the toolkit scene and written by the toolkit writer of
// the path's extension.
#include <cstring>
#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/Attributes.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "math/Math.h"
#include "media/MediaManager.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/Triangles.h"
#include "shading/BumpAtom.h"
#include "shading/TextureAtom.h"
#include "system/LowerCase.h"

namespace QOR {

using namespace Fbx;

namespace {

using E = KFbxLayerElement;

// A missing property is skipped silently, so callers can pass the result of FindProperty without
// testing it.
void SetDouble3(KFbxProperty property, double x, double y, double z) {
    if (!property.IsValid()) return;
    KFbxDouble3 value{{x, y, z}};
    property.Set(&value, eFbxVector);
}

void SetNumber(KFbxProperty property, double value) {
    if (property.IsValid()) property.Set(&value, eFbxNumber);
}

// The channel's material property name; "" for a type outside the channel table.
const char* ChannelName(int32_t type) {
    for (const TextureChannel& channel : TEXTURE_CHANNELS)
        if (channel.ElementType == type) return channel.Property;
    return "";
}

// Every object below the root, the root first.
void Collect(Spatial* spatial, std::vector<Spatial*>& out) {
    if (!spatial) return;
    out.push_back(spatial);
    if (auto* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i) Collect(node->GetChild(i), out);
}

}  // namespace

// Builds the nodes first, then links targets, then writes. A failure while building returns before
// an exporter exists, so no file is written, but the nodes made so far stay in m_scene.
bool FbxAdapter::Export(Spatial* scene) {
    if (!scene) {
        Report("FBX cannot export a null scene!\n");
        return false;
    }
    if (!m_scene) {
        Report("FBX exporter cannot initialize %s!\n", m_path.c_str());
        return false;
    }
    KFbxNode* root = m_scene->GetRootNode();
    m_sceneRoot = root;
    root->SetName(scene->GetName().c_str());
    m_lastConverted = nullptr;
    KFbxGlobalSettings* settings = m_scene->GetGlobalSettings();
    // These settings describe the scene; no step here converts coordinates to match them, as
    // ExportTransform and ExportMesh copy engine values unchanged.
    settings->SetSystemUnit(KFbxSystemUnit(100.0, 1.0));
    settings->SetAxisSystem(KFbxAxisSystem(2, 2, 0));

    // A scene that is a Node is merged into the toolkit root: the root takes its transform and its
    // children hang directly below. Any other object becomes a child of the root, which then takes
    // just its name.
    if (auto* node = dynamic_cast<Node*>(scene)) {
        ExportTransform(node, root);
        for (int i = 0; i < node->GetQuantity(); ++i) {
            Spatial* child = node->GetChild(i);
            if (!child) continue;
            if (!ExportSpatial(child, root)) {
                Report("FBX cannot export %s to %s!\n", child->GetName().c_str(), m_path.c_str());
                return false;
            }
        }
    } else if (!ExportSpatial(scene, root)) {
        Report("FBX cannot export %s to %s!\n", scene->GetName().c_str(), m_path.c_str());
        return false;
    }

    // Targets: a node that looks at another gets its toolkit node as target.
    std::vector<Spatial*> all;
    // Linking waits until the whole tree is built, because a node may look at one that comes later
    // in the tree.
    Collect(scene, all);
    // ExportTransform records the node attribute for an engine object, not the toolkit node, so
    // the way back goes through the attribute to its first node.
    const auto nodeOf = [&](Spatial* spatial) -> KFbxNode* {
        KFbxObject* source = GetSource(spatial);
        auto* attribute = dynamic_cast<KFbxNodeAttribute*>(source);
        return attribute ? attribute->GetNode(0) : nullptr;
    };
    for (Spatial* spatial : all) {
        Spatial* target = spatial->GetTarget();
        KFbxNode* from = target ? nodeOf(spatial) : nullptr;
        KFbxNode* to = target ? nodeOf(target) : nullptr;
        // If either end has no toolkit node, the link is left out and the export goes on.
        if (from && to) from->SetTarget(to);
    }

    // The writer of the extension, the first in the registry's order.
    std::string base, extension;
    System::ParseExtension(m_path, base, extension, true);
    extension = LowerCase(extension);
    KFbxIOPluginRegistry* registry = m_scene->GetSdkManager()->GetIOPluginRegistry();
    // Stays -1 when no writer lists the extension; Initialize is still called with it and decides
    // the outcome.
    int format = -1;
    for (int i = 0; i < registry->GetWriterFormatCount() && format < 0; ++i) {
        const char* listed = registry->GetWriterFormatExtension(i);
        // The parsed extension starts with a dot and the listed ones do not, so ".fbx" is compared
        // from its second character with "fbx". The length test keeps a lone dot from matching an
        // empty entry.
        if (listed && extension.size() > 1 && extension[0] == '.' &&
            extension.compare(1, std::string::npos, listed) == 0)
            format = i;
    }
    KFbxExporter* exporter = KFbxExporter::Create(m_scene->GetSdkManager(), "");
    // Once created, the exporter is destroyed on each way out, including a failed Initialize.
    if (!exporter || !exporter->Initialize(m_path.c_str(), format)) {
        Report("FBX exporter cannot initialize %s!\n", m_path.c_str());
        if (exporter) exporter->Destroy();
        return false;
    }
    const bool written = exporter->Export(m_scene);
    if (!written) Report("FBX cannot export %s to %s!\n", scene->GetName().c_str(), m_path.c_str());
    exporter->Destroy();
    return written;
}

// Picks the export by engine type. LightNode and CameraNode are also Nodes, so the plain Node test
// has to come last or they would lose their attribute. A type with no branch returns false, which
// makes the whole export fail.
bool FbxAdapter::ExportSpatial(Spatial* spatial, KFbxNode* parent) {
    if (!spatial || !parent) return false;
    if (auto* triangles = dynamic_cast<Triangles*>(spatial)) return ExportMesh(triangles, parent);
    if (auto* light = dynamic_cast<LightNode*>(spatial)) return ExportLightNode(light, parent);
    if (auto* camera = dynamic_cast<CameraNode*>(spatial)) return ExportCameraNode(camera, parent);
    if (auto* node = dynamic_cast<Node*>(spatial)) return ExportNode(node, parent);
    return false;
}

// Even a plain group node gets an attribute, because ExportTransform registers an object through
// its attribute and a node without one could not be found when targets are linked.
bool FbxAdapter::ExportNode(Node* node, KFbxNode* parent) {
    return ExportNodeWith(node, KFbxNull::Create(m_scene->GetSdkManager(), ""), parent);
}

bool FbxAdapter::ExportLightNode(Node* node, KFbxNode* parent) {
    return ExportNodeWith(node, KFbxLight::Create(m_scene->GetSdkManager(), ""), parent);
}

bool FbxAdapter::ExportCameraNode(Node* node, KFbxNode* parent) {
    return ExportNodeWith(node, KFbxCamera::Create(m_scene->GetSdkManager(), ""), parent);
}

// Shared by group, light and camera nodes, which differ just in the attribute passed in. The
// attribute must be set before ExportTransform, which reads it from the node.
bool FbxAdapter::ExportNodeWith(Node* node, KFbxNodeAttribute* attribute, KFbxNode* parent) {
    KFbxNode* made = KFbxNode::Create(m_scene->GetSdkManager(), node->GetName().c_str());
    if (!made) return false;
    if (attribute) made->SetNodeAttribute(attribute);
    ExportTransform(node, made);
    for (int i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        // One failing child gives up the whole branch; the node made here is then never attached
        // to its parent.
        if (child && !ExportSpatial(child, made)) return false;
    }
    parent->AddChild(made);
    return true;
}

void FbxAdapter::ExportTransform(Spatial* spatial, KFbxNode* node) {
    // The pair is stored in both directions, attribute to object and object to attribute. A node
    // without an attribute still gets its transform but is not registered.
    if (KFbxNodeAttribute* attribute = node->GetNodeAttribute()) {
        m_converted.TryEmplace(attribute, spatial);
        m_sources.TryEmplace(spatial, attribute);
        m_lastConverted = spatial;
    }
    node->SetInheritType(1);
    node->SetRotationOrder(0, 0);
    float rx = 0, ry = 0, rz = 0;
    spatial->Local.GetRotate().ToEulerAnglesXYZ(rx, ry, rz);
    // The engine gives the angles in radians and the toolkit property takes degrees: a quarter
    // turn of about 1.5708 is written as 90.
    const float degrees = 180.0f / Math<float>::PI;
    const Vector3f& t = spatial->Local.GetTranslate();
    SetDouble3(node->LclTranslation, t[0], t[1], t[2]);
    SetDouble3(node->LclRotation, rx * degrees, ry * degrees, rz * degrees);
    const Vector3f& s = spatial->Local.GetScale();
    // Geometry keeps a separate scale for each axis. Other objects write their first component
    // three times, so they leave with a uniform scale.
    if (dynamic_cast<Geometry*>(spatial))
        SetDouble3(node->LclScaling, s[0], s[1], s[2]);
    else
        SetDouble3(node->LclScaling, s[0], s[0], s[0]);
}

// Each engine vertex becomes one control point with the same index, and the normal and UV arrays
// use that numbering too, so a single corner list serves them all. Without a vertex buffer the
// mesh has no control points.
bool FbxAdapter::ExportMesh(Triangles* geometry, KFbxNode* parent) {
    KFbxSdkManager* manager = m_scene->GetSdkManager();
    KFbxNode* node = KFbxNode::Create(manager, geometry->GetName().c_str());
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    // The mesh has to be attached before ExportTransform, which registers the geometry under the
    // node's attribute.
    node->SetNodeAttribute(mesh);
    ExportTransform(geometry, node);

    VertexBuffer* vertices = geometry->GetVertices();
    const int n = vertices ? vertices->GetVertexQuantity() : 0;
    const int triangles = geometry->GetTriangleQuantity();
    mesh->InitControlPoints(n);
    for (int i = 0; i < n; ++i) {
        const Vector3f p = vertices->GetPosition(i);
        mesh->SetControlPointAt(KFbxVector4(p[0], p[1], p[2]), i);
    }
    KFbxLayer* layer = mesh->GetLayer(0) ? mesh->GetLayer(0) : mesh->GetLayer(mesh->CreateLayer());
    // Corner c of triangle t reads entry 3t + c of an index array: its vertex.
    std::vector<int> corners(size_t(3 * std::max(triangles, 0)), 0);
    // Triangle 2, for example, fills entries 6, 7 and 8.
    for (int t = 0; t < triangles; ++t) {
        int i0 = 0, i1 = 0, i2 = 0;
        geometry->GetTriangle(t, i0, i1, i2);
        corners[size_t(3 * t)] = i0;
        corners[size_t(3 * t + 1)] = i1;
        corners[size_t(3 * t + 2)] = i2;
    }
    // Values are stored once per vertex and referenced once per corner: two triangles sharing an
    // edge have 4 values and 6 indices.
    const auto fillIndices = [&](auto* element) {
        element->SetMappingMode(E::MappingByPolygonVertex);
        element->SetReferenceMode(E::ReferenceIndexToDirect);
        for (const int corner : corners) element->GetIndexArray().Add(corner);
    };
    const Attributes* attributes = vertices ? &vertices->GetAttributes() : nullptr;
    if (attributes && attributes->HasNormal()) {
        auto* normals = KFbxLayerElementNormal::Create(mesh, "");
        for (int i = 0; i < n; ++i) {
            const float* normal = vertices->Normal3(i);
            normals->GetDirectArray().Add(KFbxVector4(normal[0], normal[1], normal[2], 1.0));
        }
        fillIndices(normals);
        layer->SetNormals(normals);
    }
    int uvSets = 0;
    // Writes at most two UV sets. The unit walks the vertex buffer while uvSets picks the texture
    // atom, so a skipped unit does not use up an atom: if unit 0 has three channels and unit 1 has
    // two, unit 1 is paired with the first atom.
    for (int unit = 0; attributes && unit < attributes->GetMaxTCoords() && uvSets < 2; ++unit) {
        if (!attributes->HasTCoord(unit) || attributes->GetTChannels(unit) != 2) continue;
        TextureAtom* atom = GetTextureAtom(geometry, uvSets);
        const int32_t channel = atom ? GetAtomChannelType(geometry, uvSets, atom) : 0;
        if (!channel) continue;
        // The set is named after its channel's property. The texture's "UVSet" below gets the same
        // name, which ties the two together, so both must come from ChannelName.
        auto* uvs = KFbxLayerElementUV::Create(mesh, ChannelName(channel));
        for (int i = 0; i < n; ++i) {
            const float* uv = vertices->TCoord(unit, i);
            uvs->GetDirectArray().Add(KFbxVector2(uv[0], uv[1]));
        }
        fillIndices(uvs);
        layer->SetUVs(uvs, channel);
        ++uvSets;
    }
    for (int t = 0; t < triangles; ++t) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int c = 0; c < 3; ++c) {
            const int vertex = corners[size_t(3 * t + c)];
            // UV values are stored per vertex, so the vertex index is also the UV index; -1 says
            // that the mesh has no UVs.
            mesh->AddPolygon(vertex, uvSets > 0 ? vertex : -1);
        }
    }
    // All polygons point at entry 0, since a mesh has one material and one texture per channel
    // element. The element's direct array therefore needs just that one entry.
    const auto byPolygon = [&](auto* element) {
        element->SetMappingMode(E::MappingByPolygon);
        element->SetReferenceMode(E::ReferenceIndexToDirect);
        for (int t = 0; t < triangles; ++t) element->GetIndexArray().Add(0);
    };

    KFbxSurfaceMaterial* material = nullptr;
    // Materials are cached by state, so meshes sharing a MaterialState share one toolkit material.
    // A mesh without a state, or whose material cannot be created, is still exported.
    if (MaterialState* state = FindMaterialState(geometry)) {
        const auto found = m_exportMaterials.find(state);
        material =
            found != m_exportMaterials.end() ? found->second : ExportMaterial(geometry, state);
        if (material) {
            auto* element = KFbxLayerElementMaterial::Create(mesh, "");
            byPolygon(element);
            layer->SetMaterials(element);
            node->AddMaterial(material);
        }
    }
    // Textures stop at the number of UV sets written, so there are never more textures than sets.
    // Atoms that are not textures or have no channel do not count towards k.
    for (int i = 0, k = 0; i < geometry->GetShadingAtomQuantity() && k < uvSets; ++i) {
        auto* atom = dynamic_cast<TextureAtom*>(geometry->GetShadingAtom(i));
        if (!atom) continue;
        const int32_t channel = GetAtomChannelType(geometry, 0, atom);
        if (!channel) continue;
        // ExportTexture enters its result in this cache, so an atom used by several meshes is
        // converted once.
        const auto found = m_exportTextures.find(atom);
        KFbxTexture* texture =
            found != m_exportTextures.end() ? found->second : ExportTexture(geometry, atom);
        auto* element = KFbxLayerElementTexture::Create(mesh, ChannelName(channel));
        element->GetDirectArray().Add(texture);
        byPolygon(element);
        layer->SetTextures(channel, element);
        KFbxProperty property = FindChannelProperty(material, channel);
        // With a material, the texture is connected to the material's channel property as well as
        // to the layer; without one, the layer element alone carries it.
        if (material && property.IsValid()) {
            property.ConnectSrcObject(texture);
            KFbxProperty uvSet = texture->FindProperty("UVSet");
            if (uvSet.IsValid() && ChannelName(channel)[0]) {
                const KString name(ChannelName(channel));
                uvSet.Set(&name, eFbxKString);
            }
        }
        ++k;
    }
    parent->AddChild(node);
    return true;
}

KFbxSurfaceMaterial* FbxAdapter::ExportMaterial(Triangles*, MaterialState* state) {
    KFbxSurfacePhong* phong =
        KFbxSurfacePhong::Create(m_scene->GetSdkManager(), state->GetName().c_str());
    if (!phong) return nullptr;
    const KString model("Phong");
    phong->ShadingModel.Set(&model, eFbxKString);
    const std::pair<const char*, const ColorRGB*> colours[] = {{"EmissiveColor", &state->Emissive},
                                                               {"AmbientColor", &state->Ambient},
                                                               {"DiffuseColor", &state->Diffuse},
                                                               {"SpecularColor", &state->Specular}};
    for (const auto& [name, colour] : colours)
        SetDouble3(phong->FindProperty(name), (*colour)[0], (*colour)[1], (*colour)[2]);
    // The factor is one minus alpha: 0.25 is written as 0.75. At exactly 0 or 1 nothing is written
    // and the property keeps its initial value.
    if (state->Alpha != 0.0f && state->Alpha != 1.0f)
        SetNumber(phong->FindProperty("TransparencyFactor"), 1.0 - state->Alpha);
    // Multiplying by 0.0078125 divides by 128, so the engine's 0 to 128 becomes 0 to 100: a
    // shininess of 32 is written as 25.
    SetNumber(phong->FindProperty("ShininessExponent"), state->Shininess * 0.0078125 * 100.0);
    m_exportMaterials[state] = phong;
    return phong;
}

KFbxTexture* FbxAdapter::ExportTexture(Triangles*, TextureAtom* atom) {
    KFbxTexture* texture = KFbxTexture::Create(m_scene->GetSdkManager(), atom->GetName().c_str());
    const std::string& name = atom->GetImageName();
    // The full file name is set only if the image can be found for reading; the relative name is
    // written either way, so the reference survives a missing image.
    if (const char* found = System::GetPath(name.c_str(), System::SM_READ))
        texture->SetFileName(found);
    texture->SetRelativeFileName(name.c_str());
    texture->SetTextureUse(dynamic_cast<BumpAtom*>(atom) ? 5 : 0);
    texture->SetMaterialUse(0);
    texture->SetSwapUV(false);
    texture->SetMappingType(atom->CubemapProfile == TextureAtom::CP_POSITION    ? 4
                            : atom->CubemapProfile == TextureAtom::CP_EYENORMAL ? 7
                                                                                : 6);
    // The wrap mode of a texture a renderer has loaded for the image holds over the atom's;
    // the atom is only read.
    const Texture* loaded = nullptr;
    // With no active catalog, no entry for the image, or an entry whose identifier is 0, loaded
    // stays null and the atom's own wrap modes apply.
    if (TextureCatalog* catalog = TextureCatalog::GetActive())
        if (const Texture* found = catalog->Find(name, true);
            found && found->GetIdentifierAt(-1, nullptr) != 0)
            loaded = found;
    const auto wrap = [&](int axis) {
        // Modes 1 and 2 both become 0 and any other mode becomes 1, axis by axis: modes (1, 0) are
        // written as (0, 1).
        const int32_t mode = loaded ? loaded->GetWrapType(axis) : atom->Wrap[axis];
        return mode == 1 || mode == 2 ? 0 : 1;
    };
    texture->SetWrapMode(wrap(0), wrap(1));
    // Multiply is always written, replace only when the preference asks for it; in the remaining
    // cases the texture keeps its initial blend mode.
    if (atom->BlendMode == TextureAtom::BM_MULTIPLY ||
        (atom->BlendMode == TextureAtom::BM_REPLACE &&
         MediaManager::GetBoolPref("FBX_USE_BLENDMODE")))
        texture->SetBlendMode(2);
    m_exportTextures[atom] = texture;
    return texture;
}

}  // namespace QOR
