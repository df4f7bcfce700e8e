// The instanced objects of the COLLADA reader: geometries (and the geometry under a
// controller) with their material bindings, materials from the common profile of their
// effects, textures and images, cameras and lights.
#include <cstring>

#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;

namespace {

void SetColor(KFbxProperty& property, const KFbxDouble3& color) {
    property.Set(&color, eFbxVector);
}

void SetNumber(KFbxProperty& property, double value) { property.Set(&value, eFbxNumber); }

double NumberOf(xmlNodePtr element) {
    const KString text = Dom::GetContent(element);
    const char* cursor = text.GetBuffer();
    return Dom::ParseFloat(cursor);
}

// The bindings of an instance's "bind_material": symbol to material id.
ColladaMaterialBindingTable::SymbolMap BindingsOf(xmlNodePtr instance) {
    ColladaMaterialBindingTable::SymbolMap bindings;
    xmlNodePtr common = Dom::FindTechniqueCommon(Dom::FindChild(instance, "bind_material"));
    for (xmlNodePtr bind = common ? common->children : nullptr; bind; bind = bind->next) {
        if (!Named(bind, "instance_material")) continue;
        KString target = Dom::GetAttribute(bind, "target");
        if (!target.IsEmpty()) target = target.Mid(1);
        bindings[Dom::GetAttribute(bind, "symbol")] = target;
    }
    return bindings;
}

// The "newparam" of the sid in the profile or its technique.
xmlNodePtr FindNewParam(xmlNodePtr profile, xmlNodePtr technique, const KString& sid) {
    for (xmlNodePtr scope : {technique, profile}) {
        for (xmlNodePtr child = scope ? scope->children : nullptr; child; child = child->next)
            if (Named(child, "newparam") && Dom::GetAttribute(child, "sid") == sid) return child;
    }
    return nullptr;
}

}  // namespace

void KFbxReaderCollada::InstanceGeometry(xmlNodePtr instance, KFbxNode& node) {
    const ColladaUrl url = Dom::GetUrl(instance);
    xmlNodePtr geometry = Find(mGeometries, url.id);
    xmlNodePtr skinController = nullptr;
    if (Named(instance, "instance_controller")) {
        xmlNodePtr controller = Find(mControllers, url.id);
        // A skin or morph shows its base geometry, as bound.
        for (int level = 0; controller && !geometry && level < 8; ++level) {
            xmlNodePtr kind = Dom::FindChild(controller, "skin");
            if (kind && !skinController) skinController = controller;
            if (!kind) {
                kind = Dom::FindChild(controller, "morph");
                if (kind) WarnOnce("morph", "Morph controllers are shown as their base geometry.");
            }
            if (!kind) break;
            const KString source = Dom::GetAttribute(kind, "source");
            const KString id = source.Mid(source.FindChar('#') + 1);
            geometry = Find(mGeometries, id);
            controller = Find(mControllers, id);
        }
    }
    if (!geometry) {
        Warn("Instanced geometry not found: " + Text(url.url));
        return;
    }
    const KString name = Dom::GetAttribute(geometry, "name").IsEmpty()
                             ? Dom::GetAttribute(geometry, "id")
                             : Dom::GetAttribute(geometry, "name");
    KFbxNode* target = AttributeNode(node, name);
    if (!target) return;
    const ColladaMaterialBindingTable::SymbolMap bindings = BindingsOf(instance);
    if (KFbxMesh* mesh = ReadGeometry(geometry, *target, &bindings)) {
        target->SetNodeAttribute(mesh);
        if (skinController) ReadController(skinController, *mesh);
    }
}

KFbxSurfaceMaterial* KFbxReaderCollada::ReadMaterial(const KString& id) {
    const std::string key = Text(id);
    const auto cached = mMaterials.find(key);
    if (cached != mMaterials.end()) return cached->second;
    mMaterials[key] = nullptr;
    xmlNodePtr material = Find(mMaterialElements, id);
    if (!material) {
        Warn("Material not found: " + key);
        return nullptr;
    }
    xmlNodePtr effect = Find(mEffects, Dom::GetUrl(Dom::FindChild(material, "instance_effect")).id);
    if (!effect) {
        Warn("The effect of material " + key + " is not found.");
        return nullptr;
    }
    KString name = Dom::GetAttribute(material, "name");
    if (name.IsEmpty()) name = id;
    KFbxTexture* texture = nullptr;
    KFbxSurfaceMaterial* surface = ReadEffect(effect, name, texture);
    mMaterials[key] = surface;
    mMaterialTextures[key] = texture;
    return surface;
}

KFbxSurfaceMaterial* KFbxReaderCollada::ReadEffect(xmlNodePtr effect, const KString& name,
                                                   KFbxTexture*& diffuseTexture) {
    xmlNodePtr profile = Dom::FindChild(effect, "profile_COMMON");
    xmlNodePtr technique = Dom::FindChild(profile, "technique");
    xmlNodePtr shading = nullptr;
    for (xmlNodePtr child = technique ? technique->children : nullptr; child && !shading;
         child = child->next)
        if (Named(child, "phong") || Named(child, "blinn") || Named(child, "lambert") ||
            Named(child, "constant"))
            shading = child;
    const bool phong = shading && (Named(shading, "phong") || Named(shading, "blinn"));
    KFbxSurfaceLambert* lambert = nullptr;
    KFbxSurfacePhong* specular = nullptr;
    if (phong)
        lambert = specular = KFbxSurfacePhong::Create(mManager, name.GetBuffer());
    else
        lambert = KFbxSurfaceLambert::Create(mManager, name.GetBuffer());
    if (!lambert || !shading) return lambert;
    for (xmlNodePtr child = shading->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        xmlNodePtr color = Dom::FindChild(child, "color");
        xmlNodePtr number = Dom::FindChild(child, "float");
        KFbxDouble3 value;
        if (color) value = Dom::ParseVector3(Dom::GetContent(color).GetBuffer());
        if (Named(child, "emission") && color) {
            SetColor(lambert->Emissive, value);
        } else if (Named(child, "ambient") && color) {
            SetColor(lambert->Ambient, value);
        } else if (Named(child, "diffuse")) {
            if (color) SetColor(lambert->Diffuse, value);
            if (xmlNodePtr texture = Dom::FindChild(child, "texture"))
                diffuseTexture = ReadTexture(texture, profile);
        } else if (Named(child, "specular") && color && specular) {
            SetColor(specular->Specular, value);
        } else if (Named(child, "shininess") && number && specular) {
            SetNumber(specular->Shininess, NumberOf(number));
        } else if (Named(child, "transparency") && number) {
            SetNumber(lambert->TransparencyFactor, 1.0 - NumberOf(number));
        }
    }
    return lambert;
}

KFbxTexture* KFbxReaderCollada::ReadTexture(xmlNodePtr texture, xmlNodePtr profile) {
    const KString samplerSid = Dom::GetAttribute(texture, "texture");
    xmlNodePtr technique = Dom::FindChild(profile, "technique");
    KString imageId = samplerSid;
    // "texture" names a sampler "newparam", whose source names a surface "newparam", whose
    // "init_from" names the image; without them it names the image itself.
    if (xmlNodePtr sampler = FindNewParam(profile, technique, samplerSid)) {
        xmlNodePtr sampler2D = Dom::FindChild(sampler, "sampler2D");
        const KString surfaceSid = Dom::GetContent(Dom::FindChild(sampler2D, "source"));
        xmlNodePtr surface = FindNewParam(profile, technique, surfaceSid);
        xmlNodePtr initFrom = Dom::FindChild(Dom::FindChild(surface, "surface"), "init_from");
        if (initFrom) {
            imageId = Dom::GetContent(initFrom);
        } else if (xmlNodePtr instance = Dom::FindChild(sampler2D, "instance_image")) {
            imageId = Dom::GetUrl(instance).id;
        }
    }
    const char* cursor = imageId.GetBuffer();
    return ReadImage(Dom::NextToken(cursor));
}

KFbxTexture* KFbxReaderCollada::ReadImage(const KString& id) {
    const std::string key = Text(id);
    const auto cached = mTextures.find(key);
    if (cached != mTextures.end()) return cached->second;
    mTextures[key] = nullptr;
    xmlNodePtr image = Find(mImages, id);
    if (!image) {
        Warn("Image not found: " + key);
        return nullptr;
    }
    xmlNodePtr initFrom = Dom::FindChild(image, "init_from");
    xmlNodePtr reference = Dom::FindChild(initFrom, "ref");
    const char* cursor = nullptr;
    const KString content = Dom::GetContent(reference ? reference : initFrom);
    cursor = content.GetBuffer();
    KString file = Dom::NextToken(cursor);
    if (file.Find("file://") == 0) file = file.Mid(7);
    if (file.IsEmpty()) return nullptr;
    KFbxTexture* texture = KFbxTexture::Create(mManager, key.c_str());
    if (!texture) return nullptr;
    texture->SetRelativeFileName(file.GetBuffer());
    const KString full =
        KFbxPath::IsRelative(file.GetBuffer())
            ? KFbxPath::BindAndClean(KFbxPath::GetFolderName(mFileName.GetBuffer()).GetBuffer(),
                                     file.GetBuffer())
            : file;
    texture->SetFileName(full.GetBuffer());
    mTextures[key] = texture;
    return texture;
}

void KFbxReaderCollada::InstanceCamera(xmlNodePtr instance, KFbxNode& node) {
    xmlNodePtr element = Find(mCameras, Dom::GetUrl(instance).id);
    if (!element) {
        Warn("Instanced camera not found: " + Text(Dom::GetUrl(instance).url));
        return;
    }
    xmlNodePtr common = Dom::FindTechniqueCommon(Dom::FindChild(element, "optics"));
    xmlNodePtr perspective = Dom::FindChild(common, "perspective");
    xmlNodePtr orthographic = Dom::FindChild(common, "orthographic");
    xmlNodePtr projection = perspective ? perspective : orthographic;
    KString name = Dom::GetAttribute(element, "name");
    if (name.IsEmpty()) name = Dom::GetAttribute(element, "id");
    KFbxNode* target = AttributeNode(node, name);
    KFbxCamera* camera = target ? KFbxCamera::Create(mManager, name.GetBuffer()) : nullptr;
    if (!camera) return;
    int type = perspective ? KFbxCamera::ePERSPECTIVE : KFbxCamera::eORTHOGONAL;
    camera->ProjectionType.Set(&type, eFbxEnum);
    for (xmlNodePtr child = projection ? projection->children : nullptr; child;
         child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const double value = NumberOf(child);
        if (Named(child, "yfov") || (Named(child, "xfov") && !Dom::FindChild(projection, "yfov")))
            SetNumber(camera->FieldOfView, value);
        else if (Named(child, "znear"))
            camera->SetNearPlane(value);
        else if (Named(child, "zfar"))
            camera->SetFarPlane(value);
    }
    target->SetNodeAttribute(camera);
}

void KFbxReaderCollada::InstanceLight(xmlNodePtr instance, KFbxNode& node) {
    xmlNodePtr element = Find(mLights, Dom::GetUrl(instance).id);
    if (!element) {
        Warn("Instanced light not found: " + Text(Dom::GetUrl(instance).url));
        return;
    }
    xmlNodePtr common = Dom::FindTechniqueCommon(element);
    xmlNodePtr kind = nullptr;
    for (xmlNodePtr child = common ? common->children : nullptr; child && !kind;
         child = child->next)
        if (child->type == XML_ELEMENT_NODE) kind = child;
    if (!kind) return;
    int type = KFbxLight::ePOINT;
    if (Named(kind, "directional"))
        type = KFbxLight::eDIRECTIONAL;
    else if (Named(kind, "spot"))
        type = KFbxLight::eSPOT;
    else if (!Named(kind, "point")) {
        WarnOnce("light kind", std::string("Lights of kind ") + (const char*)kind->name +
                                   " are read as point lights.");
    }
    KString name = Dom::GetAttribute(element, "name");
    if (name.IsEmpty()) name = Dom::GetAttribute(element, "id");
    KFbxNode* target = AttributeNode(node, name);
    KFbxLight* light = target ? KFbxLight::Create(mManager, name.GetBuffer()) : nullptr;
    if (!light) return;
    light->LightType.Set(&type, eFbxEnum);
    if (xmlNodePtr color = Dom::FindChild(kind, "color"))
        SetColor(light->Color, Dom::ParseVector3(Dom::GetContent(color).GetBuffer()));
    if (xmlNodePtr falloff = Dom::FindChild(kind, "falloff_angle"))
        SetNumber(light->ConeAngle, NumberOf(falloff));
    target->SetNodeAttribute(light);
}

}  // namespace QOR::Fbx
