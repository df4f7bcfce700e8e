// The writer's textures: an image per texture file and a "texture" in the channel of each
// effect whose material the texture applies to.
#include <set>
#include <string>
#include <vector>

#include "fbx/core/KFbxPath.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayerElementArray.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

// The effect channels and the layer channels of their textures.
struct Channel {
    // The element name of the channel inside an effect's shader, as ChannelName returns it.
    const char* name;
    // The number that selects the channel both in a layer's GetTextures and in
    // KFbxMaterialConverter::GetChannelPropertyName.
    int layerChannel;
};
// A position in this table is the channel number handed to BindTextureToEffect, and
// TextureMaterial takes entry 1 as diffuse, so reordering the entries changes what it looks up.
const Channel CHANNELS[] = {{"ambient", 18},    {"diffuse", 14},  {"emission", 16},
                            {"reflective", 27}, {"specular", 20}, {"transparent", 25}};

}  // namespace

KString KFbxWriterCollada::ChannelName(int channel) {
    if (channel < 0 || channel >= int(std::size(CHANNELS))) return KString("INVALID");
    return KString(CHANNELS[channel].name);
}

// Handles textures held by the mesh's layers first, then those connected to material properties.
// Only a failed material export stops it with false; the result of BindTextureToEffect is ignored,
// so a missing effect is reported and the export goes on.
bool KFbxWriterCollada::ExportTextures(KFbxNode* node, KFbxMesh* mesh) {
    using E = KFbxLayerElement;
    for (int i = 0; i < mesh->GetLayerCount(); ++i) {
        for (int j = 0; j < int(std::size(CHANNELS)); ++j) {
            KFbxLayerElementTexture* element =
                mesh->GetLayer(i)->GetTextures(CHANNELS[j].layerChannel);
            if (!element) continue;
            auto& textures = element->GetDirectArray();
            for (int k = 0; k < textures.GetCount(); ++k) {
                KFbxTexture* texture = textures.GetAt(k);
                // A placeholder without a file has no image to show.
                if (texture && !KFbxHasTextureFile(texture)) continue;
                // The check above skips textures without a file silently but lets null through, so
                // that a missing texture is reported here.
                if (!texture) {
                    AddNotificationWarning(KString("Could not find texture ") + k + " of layer " +
                                           i + " in mesh for node " + node->GetName() + ".");
                    continue;
                }
                // The image is written before a material is looked for, so it is in the library
                // even if the texture ends up bound to nothing.
                const KString imageId = ExportImage(texture);
                // The materials the texture applies to, from the first layer up to this one
                // that has a material element.
                KFbxLayerElementMaterial* materials = nullptr;
                // For a texture on layer 2 with materials only on layer 0, this tries layers 2, 1
                // and 0. Materials on higher layers are not considered.
                for (int l = i; l >= 0 && !materials; --l)
                    materials = mesh->GetLayer(l)->GetMaterials();
                // A set, so that a material shared by many polygons is exported and bound once for
                // this texture.
                std::set<int> used;
                if ((!materials || node->GetMaterialCount() == 0) && mTextureMaterial) {
                    if (!ExportMaterial(mTextureMaterial)) return false;
                    BindTextureToEffect(mTextureMaterial, texture, imageId, i, j);
                    continue;
                }
                if (!materials || node->GetMaterialCount() == 0) {
                    AddNotificationWarning(
                        KString("Could not find a material to export the texture ") + k +
                        " of layer " + i + " in mesh " + node->GetName() + ".");
                    continue;
                }
                // Polygons are walked only when the materials are mapped by polygon and the
                // texture is not mapped all-same. Otherwise entry 0 of the material element
                // decides.
                const bool byPolygon = materials->GetMappingMode() == E::MappingByPolygon &&
                                       element->GetMappingMode() != E::MappingAllSame;
                // Turns a position in the material element into a material index of the node. With
                // direct reference they are the same; otherwise an index array of 2 0 2 sends
                // position 0 to material 2.
                const auto materialAt = [&](int index) {
                    return materials->GetReferenceMode() == E::ReferenceDirect
                               ? index
                               : materials->GetIndexArray().GetAt(index);
                };
                if (byPolygon) {
                    // With an index array per polygon, only polygons that select texture k count.
                    // For texture indices 0 1 1 and materials 0 0 3, texture 1 reaches materials 0
                    // and 3. Without such an array each polygon's material is taken.
                    const bool indexed = element->GetReferenceMode() != E::ReferenceDirect &&
                                         element->GetMappingMode() == E::MappingByPolygon;
                    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                        if (!indexed || element->GetIndexArray().GetAt(p) == k)
                            used.insert(materialAt(p));
                } else {
                    used.insert(materialAt(0));
                }
                for (int index : used) {
                    KFbxSurfaceMaterial* material = node->GetMaterial(index);
                    if (!material) continue;
                    // The material has to be exported before binding, because BindTextureToEffect
                    // looks its effect up in the library and does not create one.
                    if (!ExportMaterial(material)) return false;
                    BindTextureToEffect(material, texture, imageId, i, j);
                }
            }
        }
    }
    return ExportMaterialTextures(node, mesh);
}

// Writes the texture's image on the first call and returns its id on each one. The library itself
// is searched for the id, so callers can ask again for the same texture without making a
// duplicate.
KString KFbxWriterCollada::ExportImage(KFbxTexture* texture) {
    const KString imageId = ObjectId(texture) + "-image";
    if (ColladaDom::FindChildById(mLibraries[IMAGES], imageId)) return imageId;
    xmlNodePtr image = xmlNewNode(nullptr, BAD_CAST "image");
    xmlNewProp(image, BAD_CAST "id", BAD_CAST imageId.GetBuffer());
    xmlNewProp(image, BAD_CAST "name", BAD_CAST texture->GetName());
    std::string file = texture->GetFileName();
    const size_t bar = file.find('|');
    if (bar != std::string::npos) file[bar] = ':';
    // A relative name stays a reference relative to the document.
    if (!KFbxPath::IsRelative(file.c_str())) file = "file://" + file;
    // xmlNewTextChild escapes special characters, which xmlNewChild would not do for an ampersand
    // in a file name.
    xmlNewTextChild(image, nullptr, BAD_CAST "init_from", BAD_CAST file.c_str());
    File(IMAGES, image);
    return imageId;
}

bool KFbxWriterCollada::ExportMaterialTextures(KFbxNode* node, KFbxMesh* mesh) {
    // Only materials that the mesh's polygons use are written.
    if (mesh->GetLayerCount() == 0 || !mesh->GetLayer(0)->GetMaterials()) return true;
    // Textures connected to the colour properties of the node's materials go to the effect
    // channels of those properties (a stack of layered textures gives its textures, bottom
    // first), on the first UV set.
    for (int m = 0; m < node->GetMaterialCount(); ++m) {
        KFbxSurfaceMaterial* material = node->GetMaterial(m);
        if (!material) continue;
        for (int j = 0; j < int(std::size(CHANNELS)); ++j) {
            const char* name =
                KFbxMaterialConverter::GetChannelPropertyName(CHANNELS[j].layerChannel);
            // A channel without a property name yields an empty property, which goes through the
            // same validity test as a property the material lacks.
            KFbxProperty property = name ? material->FindProperty(name) : KFbxProperty();
            if (!property.IsValid()) continue;
            std::vector<KFbxTexture*> textures;
            for (int t = 0; t < property.GetSrcObjectCount(KFbxTexture::ClassId); ++t) {
                auto* texture =
                    static_cast<KFbxTexture*>(property.GetSrcObject(KFbxTexture::ClassId, t));
                // A layered texture is found by the same query as plain ones, so it is told apart
                // by class. Only one level is opened: a texture inside the stack is kept or
                // dropped by whether it has a file.
                if (!texture || !texture->GetClassId().Is(KFbxLayeredTexture::ClassId)) {
                    if (KFbxHasTextureFile(texture)) textures.push_back(texture);
                    continue;
                }
                for (int s = 0; s < texture->RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
                     ++s)
                    if (auto* layer = static_cast<KFbxTexture*>(
                            texture->RootProperty.GetSrcObject(KFbxTexture::ClassId, s));
                        KFbxHasTextureFile(layer))
                        textures.push_back(layer);
            }
            // Leaving here keeps a material from being exported on account of a channel with no
            // usable texture.
            if (textures.empty()) continue;
            if (!ExportMaterial(material)) return false;
            for (KFbxTexture* texture : textures)
                BindTextureToEffect(material, texture, ExportImage(texture), 0, j);
        }
    }
    return true;
}

// Gives a Lambert material named after the first texture with a file in the diffuse channel of
// layer 0, or null if there is none. A texture named "brick" gives "brick-diffuse-Material".
// Materials are reused by name, so meshes whose textures share a name share the material.
KFbxSurfaceMaterial* KFbxWriterCollada::TextureMaterial(KFbxMesh* mesh) {
    KFbxLayer* layer = mesh->GetLayerCount() > 0 ? mesh->GetLayer(0) : nullptr;
    KFbxLayerElementTexture* element =
        layer ? layer->GetTextures(CHANNELS[1].layerChannel) : nullptr;
    KFbxTexture* texture = nullptr;
    for (int k = 0; element && !texture && k < element->GetDirectArray().GetCount(); ++k)
        if (KFbxHasTextureFile(element->GetDirectArray().GetAt(k)))
            texture = element->GetDirectArray().GetAt(k);
    if (!texture) return nullptr;
    const std::string name = std::string(texture->GetName()) + "-" + CHANNELS[1].name + "-Material";
    for (KFbxSurfaceMaterial* made : mTextureMaterials)
        if (name == made->GetName()) return made;
    KFbxSurfaceMaterial* material = KFbxSurfaceLambert::Create(mManager, name.c_str());
    // The list is what DestroyTextureMaterials later works from, so callers must not destroy the
    // returned material themselves.
    if (material) mTextureMaterials.push_back(material);
    return material;
}

// Ends the life of the materials made by TextureMaterial; pointers it returned must not be used
// afterwards.
void KFbxWriterCollada::DestroyTextureMaterials() {
    for (KFbxSurfaceMaterial* material : mTextureMaterials) {
        // The id is keyed by the object's address. Left in place, it could be picked up by a later
        // object allocated at that address.
        mObjectIds.erase(material);
        material->Destroy();
    }
    mTextureMaterials.clear();
    // This may point to one of the materials just destroyed, so it is cleared with the list.
    mTextureMaterial = nullptr;
}

// Adds a texture element to one channel of the material's effect, declaring the image's sampler
// first if needed. imageId is the id from ExportImage. False means that the effect is missing; an
// effect without a known shader only causes a warning and returns true.
bool KFbxWriterCollada::BindTextureToEffect(KFbxSurfaceMaterial* material, KFbxTexture* texture,
                                            const KString& imageId, int layer, int channel) {
    const KString effectId = ObjectId(material) + "-fx";
    xmlNodePtr effect = ColladaDom::FindChildById(mLibraries[EFFECTS], effectId);
    if (!effect) {
        AddNotificationError(KString("could not find library effect ") + effectId + ".");
        return false;
    }
    xmlNodePtr technique =
        ColladaDom::FindChild(ColladaDom::FindChild(effect, "profile_COMMON"), "technique");
    xmlNodePtr shader = nullptr;
    // The first of these names found wins, in this order.
    for (const char* name : {"phong", "lambert", "blinn"})
        if (!shader) shader = ColladaDom::FindChild(technique, name);
    if (!shader) {
        AddNotificationWarning(KString("Could not find phong node in library effect ") + effectId +
                               ".");
        return true;
    }
    // A texture names a sampler of the effect, whose source is a surface made from the image.
    const KString surfaceSid = imageId + "-surface";
    // For the image id "wood-image", the texture element names "wood-image-sampler", that sampler
    // names "wood-image-surface", and the surface names "wood-image".
    const KString samplerSid = imageId + "-sampler";
    // A shader was found beneath it, so technique cannot be null here.
    xmlNodePtr profile = technique->parent;
    bool declared = false;
    // Looking for the sampler alone is enough, since surface and sampler are added as a pair.
    // Another channel of this effect showing the same image reuses them.
    for (xmlNodePtr child = profile->children; child && !declared; child = child->next)
        declared =
            child->type == XML_ELEMENT_NODE && ColladaDom::GetAttribute(child, "sid") == samplerSid;
    if (!declared) {
        xmlNodePtr surfaceParam = xmlNewNode(nullptr, BAD_CAST "newparam");
        xmlNewProp(surfaceParam, BAD_CAST "sid", BAD_CAST surfaceSid.GetBuffer());
        xmlNodePtr surface = xmlNewChild(surfaceParam, nullptr, BAD_CAST "surface", nullptr);
        xmlNewProp(surface, BAD_CAST "type", BAD_CAST "2D");
        xmlNewTextChild(surface, nullptr, BAD_CAST "init_from", BAD_CAST imageId.GetBuffer());
        xmlNodePtr samplerParam = xmlNewNode(nullptr, BAD_CAST "newparam");
        xmlNewProp(samplerParam, BAD_CAST "sid", BAD_CAST samplerSid.GetBuffer());
        xmlNodePtr sampler = xmlNewChild(samplerParam, nullptr, BAD_CAST "sampler2D", nullptr);
        xmlNewTextChild(sampler, nullptr, BAD_CAST "source", BAD_CAST surfaceSid.GetBuffer());
        // The parameters come before the technique.
        xmlAddPrevSibling(technique, surfaceParam);
        // Each insertion lands directly before the technique, so adding the sampler second puts it
        // after the surface it refers to.
        xmlAddPrevSibling(technique, samplerParam);
    }
    const KString channelName = ChannelName(channel);
    xmlNodePtr slot = ColladaDom::FindChild(shader, channelName);
    if (!slot) slot = xmlNewChild(shader, nullptr, BAD_CAST channelName.GetBuffer(), nullptr);
    // A texture already in this slot is left as it is, so binding it again, from another layer or
    // through a material property, keeps the first binding's texture coordinates and wrap
    // settings.
    for (xmlNodePtr child = slot->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE &&
            ColladaDom::GetAttribute(child, "texture") == samplerSid)
            return true;
    xmlNodePtr element = xmlNewChild(slot, nullptr, BAD_CAST "texture", nullptr);
    xmlNewProp(element, BAD_CAST "texture", BAD_CAST samplerSid.GetBuffer());
    // The mesh layer number picks the texture coordinates: layer 2 gives "CHANNEL2". Textures from
    // material properties are passed with layer 0.
    xmlNewProp(element, BAD_CAST "texcoord", BAD_CAST(KString("CHANNEL") + layer).GetBuffer());
    xmlNodePtr maya = xmlNewChild(xmlNewChild(element, nullptr, BAD_CAST "extra", nullptr), nullptr,
                                  BAD_CAST "technique", nullptr);
    xmlNewProp(maya, BAD_CAST "profile", BAD_CAST "MAYA");
    const std::string index = std::to_string(layer);
    // Wrap mode 1 is written as FALSE and any other value as TRUE, for U and V alike.
    xmlNodePtr wrapU = xmlNewTextChild(maya, nullptr, BAD_CAST "wrapU",
                                       BAD_CAST(texture->GetWrapModeU() == 1 ? "FALSE" : "TRUE"));
    xmlNewProp(wrapU, BAD_CAST "sid", BAD_CAST("wrapU" + index).c_str());
    xmlNodePtr wrapV = xmlNewTextChild(maya, nullptr, BAD_CAST "wrapV",
                                       BAD_CAST(texture->GetWrapModeV() == 1 ? "FALSE" : "TRUE"));
    xmlNewProp(wrapV, BAD_CAST "sid", BAD_CAST("wrapV" + index).c_str());
    // Only two outcomes are written: blend mode 0 gives NONE, every other mode ADD.
    xmlNewTextChild(maya, nullptr, BAD_CAST "blend_mode",
                    BAD_CAST(texture->GetBlendMode() == 0 ? "NONE" : "ADD"));
    // The texture takes the colour's place.
    if (xmlNodePtr colour = ColladaDom::FindChild(slot, "color")) {
        // xmlFreeNode does not detach a node from its parent, so without this step the slot would
        // keep a pointer to freed memory.
        xmlUnlinkNode(colour);
        xmlFreeNode(colour);
    }
    return true;
}

}  // namespace QOR::Fbx
