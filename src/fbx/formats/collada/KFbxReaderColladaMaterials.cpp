// The instanced objects of the COLLADA reader: geometries (and the geometry under a
// controller) with their material bindings, materials from the common profile of their
// effects, textures and images, cameras and lights.
#include <cmath>
#include <cstring>
#include <set>

#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;

namespace {

// Set takes an address and a type tag, so the tag has to match what the address points to:
// eFbxVector goes with a KFbxDouble3, as eFbxNumber goes with a double in SetNumber.
void SetColor(KFbxProperty& property, const KFbxDouble3& color) {
    property.Set(&color, eFbxVector);
}

// The value is passed by copy, which gives constants and computed results an address for Set to
// read from during the call.
void SetNumber(KFbxProperty& property, double value) { property.Set(&value, eFbxNumber); }

// The text is a named local because the cursor walks through its buffer while the number is
// parsed.
double NumberOf(xmlNodePtr element) {
    const Dom::ContentText text(element);
    const char* cursor = text.Get();
    return Dom::ParseFloat(cursor);
}

// The bindings of an instance's "bind_material": symbol to material id, and the texture
// coordinate names of each symbol to their input sets.
KFbxReaderCollada::InstanceBindings BindingsOf(xmlNodePtr instance) {
    KFbxReaderCollada::InstanceBindings bindings;
    // Without a common technique the loop does not run and both maps stay empty, which
    // NotifyUnusedSymbols takes as nothing to report.
    xmlNodePtr common = Dom::FindTechniqueCommon(Dom::FindChild(instance, "bind_material"));
    for (xmlNodePtr bind = common ? common->children : nullptr; bind; bind = bind->next) {
        if (!Named(bind, "instance_material")) continue;
        const KString symbol = Dom::GetAttribute(bind, "symbol");
        KString target = Dom::GetAttribute(bind, "target");
        // The target is a reference into the same document; dropping its first character turns
        // "#steel" into "steel", the form of the keys that ReadMaterial looks up. An empty target
        // stays empty.
        if (!target.IsEmpty()) target = target.Mid(1);
        // A symbol bound twice keeps the target of its last "instance_material".
        bindings.materials[symbol] = target;
        for (xmlNodePtr input = bind->children; input; input = input->next) {
            // Inputs of other semantics are passed over, since the map built here only has to turn
            // the "texcoord" names used by textures into input sets.
            if (!Named(input, "bind_vertex_input") ||
                Dom::GetAttribute(input, "input_semantic") != "TEXCOORD")
                continue;
            const KString set = Dom::GetAttribute(input, "input_set");
            const char* cursor = set.GetBuffer();
            // A missing "input_set" counts as set 0. For example, semantic "UVMap" with input_set
            // "1" under symbol "skin" is stored as texcoordSets["skin"]["UVMap"] = 1.
            bindings.texcoordSets[symbol][Dom::GetAttribute(input, "semantic")] =
                set.IsEmpty() ? 0 : Dom::ParseInt(cursor);
        }
    }
    return bindings;
}

// The "newparam" of the sid in the profile or its technique.
xmlNodePtr FindNewParam(xmlNodePtr profile, xmlNodePtr technique, const KString& sid) {
    // The technique is searched before the profile, so a parameter declared in the technique hides
    // one of the same sid in the enclosing profile. Either scope may be null and is then skipped.
    for (xmlNodePtr scope : {technique, profile}) {
        for (xmlNodePtr child = scope ? scope->children : nullptr; child; child = child->next)
            if (Named(child, "newparam") && Dom::GetAttribute(child, "sid") == sid) return child;
    }
    return nullptr;
}

}  // namespace

// Resolves the instance to a base geometry, if need be through a chain of controllers, and
// collects the skin and morph met on the way. The mesh is then read with this instance's own
// material bindings, set on the target node, and only after that deformed, because both ApplySkin
// and AddMorphShapes work on the finished mesh.
void KFbxReaderCollada::InstanceGeometry(xmlNodePtr instance, KFbxNode& node) {
    const ColladaUrl url = Dom::GetUrl(instance);
    xmlNodePtr geometry = Find(mGeometries, url.id);
    // A controller names its base geometry, or (a skin over a morph) another controller.
    const ColladaControllerData* skin = nullptr;
    const ColladaControllerData* morph = nullptr;
    // Controllers are looked up only when the url names no geometry and the element is an
    // "instance_controller"; an "instance_geometry" with an unknown url goes straight to the
    // warning below.
    if (!geometry && Named(instance, "instance_controller")) {
        xmlNodePtr controller = Find(mControllers, url.id);
        // Follows the sources down to a geometry. For a skin S over a morph M over a geometry G,
        // level 0 keeps S as the skin and moves on to M, and level 1 keeps M as the morph and
        // finds G, which ends the loop. The limit of 8 levels ends chains in which controllers
        // name each other in a circle.
        for (int level = 0; controller && !geometry && level < 8; ++level) {
            const ColladaControllerData* data = ReadController(controller);
            if (!data) return;
            // The first skin and the first morph met are kept, so the outermost of each kind wins
            // when a chain holds several.
            if (data->hasSkin && !skin) skin = data;
            if (!data->morphTargets.empty() && !morph) morph = data;
            // Both libraries are tried for the source. A geometry ends the loop even if a
            // controller has the same id.
            geometry = Find(mGeometries, data->source);
            controller = Find(mControllers, data->source);
            if (!geometry && !controller)
                Warn("Library not found for controller target: #" + data->source);
        }
    }
    // Reached both for an unknown url and for a controller chain that ended without a geometry. It
    // comes before AttributeNode, so that a failed lookup does not touch the node.
    if (!geometry) {
        Warn("Instanced geometry not found: " + Text(url.url));
        return;
    }
    const KString name = Dom::GetAttribute(geometry, "name").IsEmpty()
                             ? Dom::GetAttribute(geometry, "id")
                             : Dom::GetAttribute(geometry, "name");
    KFbxNode* target = AttributeNode(node, name);
    if (!target) return;
    const InstanceBindings bindings = BindingsOf(instance);
    // Done before the mesh is read, so the user hears of unused symbols even when ReadGeometry
    // gives no mesh.
    NotifyUnusedSymbols(geometry, bindings, *target);
    if (KFbxMesh* mesh = ReadGeometry(geometry, *target, &bindings)) {
        target->SetNodeAttribute(mesh);
        if (skin) ApplySkin(*skin, *mesh, *target);
        if (morph) AddMorphShapes(*morph, *mesh, *target);
    }
}

// Compares the symbols bound by the instance with the "material" attributes on the children of the
// geometry's "mesh", and reports each bound symbol that none of them uses. It only informs the
// user: the bindings and the node stay as they are.
void KFbxReaderCollada::NotifyUnusedSymbols(xmlNodePtr geometry, const InstanceBindings& bindings,
                                            const KFbxNode& node) {
    KFbxUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr;
    if (!notification || bindings.materials.empty()) return;
    // Children without the attribute, such as sources, add the empty string to the set. This does
    // not hide a binding that has a real symbol.
    std::set<KString> used;
    for (xmlNodePtr child = Dom::FindChild(geometry, "mesh")
                                ? Dom::FindChild(geometry, "mesh")->children
                                : nullptr;
         child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) used.insert(Dom::GetAttribute(child, "material"));
    for (const auto& binding : bindings.materials) {
        if (used.count(binding.first)) continue;
        notification->AddEntry(MISSING_MATERIAL_ENTRY, "Missing material/texture",
                               "The plug-in has detected the following problems while reading "
                               "or writing the file: ",
                               2);
        const KString text =
            KString("Material named ") + binding.first + " not found for node " + node.GetName();
        notification->AddDetail(MISSING_MATERIAL_ENTRY, text.GetBuffer());
    }
}

// Gives one surface per material id, made on the first request and shared by later ones, so a
// change to the returned object shows on every mesh that uses that id. The textures of its effect
// are kept apart in mMaterialTextures under the same key.
KFbxSurfaceMaterial* KFbxReaderCollada::ReadMaterial(const KString& id) {
    const std::string key = Text(id);
    const auto cached = mMaterials.find(key);
    if (cached != mMaterials.end()) return cached->second;
    // The null entry is made before the lookups, so a material that fails is remembered as failed:
    // a second request returns null from the cache and does not repeat the warning.
    mMaterials[key] = nullptr;
    xmlNodePtr material = Find(mMaterialElements, id);
    if (!material) {
        Warn("Material not found: " + key);
        return nullptr;
    }
    // The material has no shading of its own; it refers to an effect through "instance_effect",
    // and the effect's values are read into the surface.
    xmlNodePtr effect = Find(mEffects, Dom::GetUrl(Dom::FindChild(material, "instance_effect")).id);
    if (!effect) {
        Warn("The effect of material " + key + " is not found.");
        return nullptr;
    }
    KString name = Dom::GetAttribute(material, "name");
    if (name.IsEmpty()) name = id;
    ChannelTextures textures;
    KFbxSurfaceMaterial* surface = ReadEffect(effect, name, textures);
    // Surface and textures are stored together under one key, so that whoever finds the surface
    // can find its channels with the same id.
    mMaterials[key] = surface;
    mMaterialTextures[key] = std::move(textures);
    return surface;
}

// Builds the surface from the common profile. The kind of the shading element picks the class,
// then each child sets a property, adds texture entries or does both. Textures are returned
// through the argument instead of being connected here, because their coordinate sets depend on
// the bindings of each instance.
KFbxSurfaceMaterial* KFbxReaderCollada::ReadEffect(xmlNodePtr effect, const KString& name,
                                                   ChannelTextures& textures) {
    xmlNodePtr profile = Dom::FindChild(effect, "profile_COMMON");
    xmlNodePtr technique = Dom::FindChild(profile, "technique");
    xmlNodePtr shading = nullptr;
    for (xmlNodePtr child = technique ? technique->children : nullptr; child && !shading;
         child = child->next)
        if (child->type == XML_ELEMENT_NODE) shading = child;
    // Blinn shades as Phong; constant and other kinds as Lambert. Kinds compare ignoring case.
    const KString kind = shading ? KString((const char*)shading->name) : KString();
    const bool phong = kind.CompareNoCase("phong") == 0 || kind.CompareNoCase("blinn") == 0;
    KFbxSurfaceLambert* lambert = nullptr;
    KFbxSurfacePhong* specular = nullptr;
    if (phong) {
        // Both pointers refer to the same object. From here on a null specular means a Lambert
        // surface, and the code below uses that as its test before touching Phong properties.
        lambert = specular = KFbxSurfacePhong::Create(mManager, name.GetBuffer());
        // Reflection starts switched off, so an effect without "reflectivity" does not reflect; a
        // "reflectivity" read later replaces the zero.
        if (specular) SetNumber(specular->ReflectionFactor, 0.0);
    } else {
        lambert = KFbxSurfaceLambert::Create(mManager, name.GetBuffer());
    }
    // An effect without a shading element still yields a Lambert surface with its default values,
    // not null, so its material remains usable.
    if (!lambert || !shading) return lambert;
    for (xmlNodePtr child = shading->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        xmlNodePtr color = Dom::FindChild(child, "color");
        xmlNodePtr number = Dom::FindChild(child, "float");
        KFbxDouble3 value;
        // The value has meaning only when the parameter holds a "color"; each branch that uses it
        // tests color first. Three components are taken, so a fourth, the alpha, is left out.
        if (color) value = Dom::ParseVector3(Dom::ContentText(color).Get());
        // The textures of colour parameters, each in the texture channel of its parameter.
        static const struct {
            const char* parameter;
            int channel;
            // True for channels that are dropped on a Lambert surface: textures under "specular"
            // and "reflective" are not even read there.
            bool phongOnly;
        } CHANNELS[] = {{"emission", KFbxLayerElement::KindEmissive, false},
                        {"ambient", KFbxLayerElement::KindAmbient, false},
                        {"diffuse", KFbxLayerElement::KindDiffuse, false},
                        {"specular", KFbxLayerElement::KindSpecular, true},
                        {"transparent", KFbxLayerElement::KindTransparent, false},
                        {"reflective", KFbxLayerElement::KindReflection, true}};
        for (const auto& entry : CHANNELS) {
            if (!Named(child, entry.parameter) || (entry.phongOnly && !specular)) continue;
            // A parameter may hold several textures, and each one that can be read adds its own
            // entry. The entry keeps the "texcoord" name as written, because BindingsOf gives that
            // name its input set per instance and symbol.
            for (xmlNodePtr texture = child->children; texture; texture = texture->next)
                if (Named(texture, "texture"))
                    if (KFbxTexture* read = ReadTexture(texture, profile))
                        textures.push_back(
                            {entry.channel, read, Dom::GetAttribute(texture, "texcoord")});
        }
        if (Named(child, "emission") && color) {
            SetColor(lambert->Emissive, value);
        } else if (Named(child, "ambient") && color) {
            SetColor(lambert->Ambient, value);
        } else if (Named(child, "diffuse")) {
            if (color) SetColor(lambert->Diffuse, value);
        } else if (Named(child, "specular") && color && specular) {
            SetColor(specular->Specular, value);
        } else if (Named(child, "shininess") && number && specular) {
            SetNumber(specular->Shininess, NumberOf(number));
        } else if (Named(child, "transparency") && number) {
            // The two scales run in opposite directions: COLLADA's 1 is opaque here, while the
            // toolkit's factor grows with transparency. A "transparency" of 0.75 becomes a factor
            // of 0.25.
            SetNumber(lambert->TransparencyFactor, 1.0 - NumberOf(number));
        } else if (Named(child, "transparent") && color) {
            SetColor(lambert->TransparentColor, value);
        } else if (Named(child, "reflective") && specular) {
            // The colour is tested inside the branch, not in its condition. A Phong "reflective"
            // that holds only a texture would otherwise fall through to the last branch and be
            // reported as unsupported, although its texture was taken above.
            if (color) SetColor(specular->Reflection, value);
        } else if (Named(child, "reflectivity") && specular) {
            // Likewise, a Phong "reflectivity" without a "float" is passed over without a warning.
            if (number) SetNumber(specular->ReflectionFactor, NumberOf(number));
        } else if (Named(child, "reflective") || Named(child, "reflectivity") ||
                   Named(child, "index_of_refraction")) {
            // Reached by the reflection parameters on Lambert surfaces and by
            // "index_of_refraction" on both kinds. The key holds the parameter's name but not the
            // material's, so the message is tied to the parameter and not to each material that
            // has it.
            WarnOnce(std::string("material ") + (const char*)child->name,
                     std::string("Material parameter not supported: ") + (const char*)child->name);
        }
    }
    return lambert;
}

// Follows the references of a "texture" element to an image id and leaves the loading and caching
// to ReadImage.
KFbxTexture* KFbxReaderCollada::ReadTexture(xmlNodePtr texture, xmlNodePtr profile) {
    const KString samplerSid = Dom::GetAttribute(texture, "texture");
    xmlNodePtr technique = Dom::FindChild(profile, "technique");
    // The attribute's own value is the fallback: it stays in place when there is no such sampler,
    // and also when the sampler leads to no image reference.
    KString imageId = samplerSid;
    // "texture" names a sampler "newparam", whose source names a surface "newparam", whose
    // "init_from" names the image; without them it names the image itself.
    if (xmlNodePtr sampler = FindNewParam(profile, technique, samplerSid)) {
        xmlNodePtr sampler2D = Dom::FindChild(sampler, "sampler2D");
        const KString surfaceSid = Dom::GetContent(Dom::FindChild(sampler2D, "source"));
        xmlNodePtr surface = FindNewParam(profile, technique, surfaceSid);
        xmlNodePtr initFrom = Dom::FindChild(Dom::FindChild(surface, "surface"), "init_from");
        // The image named by the surface has priority; an "instance_image" directly in the sampler
        // is used only when no surface gives an "init_from".
        if (initFrom) {
            imageId = Dom::GetContent(initFrom);
        } else if (xmlNodePtr instance = Dom::FindChild(sampler2D, "instance_image")) {
            imageId = Dom::GetUrl(instance).id;
        }
    }
    const char* cursor = imageId.GetBuffer();
    // Only the first token of the text is used as the id. The cursor points into imageId, which
    // therefore has to stay alive up to this call.
    return ReadImage(Dom::NextToken(cursor));
}

// Makes one texture per image id, cached as in ReadMaterial. Materials that use the same image
// share one KFbxTexture, so settings meant for a single material must not be put on it.
KFbxTexture* KFbxReaderCollada::ReadImage(const KString& id) {
    const std::string key = Text(id);
    const auto cached = mTextures.find(key);
    if (cached != mTextures.end()) return cached->second;
    // Null stays in the cache for an unknown image, for one without a file name and for a failed
    // creation, so none of them is tried again.
    mTextures[key] = nullptr;
    xmlNodePtr image = Find(mImages, id);
    if (!image) {
        Warn("Image not found: " + key);
        return nullptr;
    }
    xmlNodePtr initFrom = Dom::FindChild(image, "init_from");
    xmlNodePtr reference = Dom::FindChild(initFrom, "ref");
    const char* cursor = nullptr;
    // The path may stand in a "ref" child or directly in "init_from"; the child is preferred.
    const KString content = Dom::GetContent(reference ? reference : initFrom);
    cursor = content.GetBuffer();
    KString file = Dom::NextToken(cursor);
    if (file.Find("file://") == 0) file = file.Mid(7);
    if (file.IsEmpty()) return nullptr;
    KFbxTexture* texture = KFbxTexture::Create(mManager, key.c_str());
    if (!texture) return nullptr;
    texture->SetRelativeFileName(file.GetBuffer());
    // The relative name keeps the path from the file, while the full name is built from it and the
    // folder of the document being read.
    const KString full = KFbxTextureFilePath(
        KFbxPath::GetFolderName(mFileName.GetBuffer()).GetBuffer(), file.GetBuffer());
    texture->SetFileName(full.GetBuffer());
    mTextures[key] = texture;
    return texture;
}

// Makes a new camera for each instance, even when several nodes refer to the same element. The
// order of the steps matters: the common technique gives the angles, the "MAYA" technique the film
// size, the focal length needs both, and "lookat" comes last to replace the default interest and
// focus distance.
void KFbxReaderCollada::InstanceCamera(xmlNodePtr instance, KFbxNode& node) {
    xmlNodePtr element = Find(mCameras, Dom::GetUrl(instance).id);
    if (!element) {
        Warn("Instanced camera not found: " + Text(Dom::GetUrl(instance).url));
        return;
    }
    const std::string id = Dom::GetAttributeText(element, "id");
    xmlNodePtr optics = Dom::FindChild(element, "optics");
    xmlNodePtr common = Dom::FindTechniqueCommon(optics);
    if (!common) {
        // The key holds the camera's id, and the text tells a missing "optics" from an "optics"
        // without a common technique.
        WarnOnce("camera " + id, optics ? "No <technique> node found for camera node " + id
                                        : "Camera node " + id + " has no <optics> node.");
        return;
    }
    KString name = Dom::GetAttribute(element, "name");
    if (name.IsEmpty()) name = Dom::GetAttribute(element, "id");
    // The target is requested only after the element and its technique are found, so a camera that
    // cannot be read does not reach AttributeNode.
    KFbxNode* target = AttributeNode(node, name, instance);
    KFbxCamera* camera = target ? KFbxCamera::Create(mManager, name.GetBuffer()) : nullptr;
    if (!camera) return;
    bool viewAngle = false;
    for (xmlNodePtr projection = common->children; projection; projection = projection->next) {
        if (projection->type != XML_ELEMENT_NODE) continue;
        int type = KFbxCamera::ePERSPECTIVE;
        if (Named(projection, "orthographic"))
            type = KFbxCamera::eORTHOGONAL;
        else if (!Named(projection, "perspective"))
            WarnOnce("camera type", std::string("Unknown camera type: ") +
                                        (const char*)projection->name +
                                        ". Camera type will be set to Perspective.");
        camera->ProjectionType.Set(&type, eFbxEnum);
        // Negative means not given, so a field of view of 0 in the file still counts as given.
        double xfov = -1.0, yfov = -1.0;
        for (xmlNodePtr child = projection->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            const double value = NumberOf(child);
            if (Named(child, "xfov")) {
                xfov = value;
            } else if (Named(child, "yfov")) {
                yfov = value;
            } else if (Named(child, "znear")) {
                camera->SetNearPlane(value);
            } else if (Named(child, "zfar")) {
                camera->SetFarPlane(value);
            } else if (Named(child, "xmag") || Named(child, "ymag")) {
                // Both magnifications go into one property; when a camera has both, the later one
                // in the file remains.
                SetNumber(camera->OrthoZoom, value);
            } else if (Named(child, "aspect_ratio")) {
                const double width = camera->AspectWidth.GetDoubleValue();
                // The width is kept and the height follows from the ratio: a width of 320 with a
                // ratio of 1.6 gives a height of 200. The test on the ratio also prevents a
                // division by zero.
                if (value > 0.0) camera->SetAspect(KFbxCamera::eWINDOW_SIZE, width, width / value);
            } else {
                WarnOnce(std::string("camera ") + (const char*)child->name,
                         std::string("Unrecognized camera parameter: ") + (const char*)child->name);
            }
        }
        // Both fields of view keep each in its own property (and the vertical one as the
        // camera's field of view); one alone says which side it measures.
        int mode = -1;
        if (xfov >= 0.0 && yfov >= 0.0) {
            mode = KFbxCamera::eHORIZONTAL_AND_VERTICAL;
            SetNumber(camera->FieldOfViewX, xfov);
            SetNumber(camera->FieldOfViewY, yfov);
            SetNumber(camera->FieldOfView, yfov);
        } else if (xfov >= 0.0 || yfov >= 0.0) {
            mode = xfov >= 0.0 ? KFbxCamera::eHORIZONTAL : KFbxCamera::eVERTICAL;
            SetNumber(camera->FieldOfView, xfov >= 0.0 ? xfov : yfov);
        }
        if (mode >= 0) camera->ApertureMode.Set(&mode, eFbxEnum);
        // The focal length is derived further down only if the file gave an angle and the
        // projection is perspective.
        viewAngle = mode >= 0 && type == KFbxCamera::ePERSPECTIVE;
        // Only the first element of the common technique is read as the projection.
        break;
    }
    // A technique of the profile "MAYA": film apertures (in centimetres, kept in inches to five
    // decimals) and lens squeeze; the field of view stays as the common technique gave it.
    if (xmlNodePtr technique = Dom::FindTechniqueByProfile(optics, "MAYA")) {
        // Defaults for such cameras: an interest one unit down -Z and a focus distance of 5. They
        // are set before "lookat" is read, which overwrites both.
        KFbxDouble3 interest;
        interest.mData[0] = interest.mData[1] = 0.0;
        interest.mData[2] = -1.0;
        camera->InterestPosition.Set(&interest, eFbxVector);
        SetNumber(camera->FocusDistance, 5.0);
        // Saved here and set again after the loop, so that nothing the aperture and squeeze
        // setters do to the field of view remains.
        const double fieldOfView = camera->FieldOfView.GetDoubleValue();
        for (xmlNodePtr child = technique->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            const double value = NumberOf(child);
            // Rounds down to five decimals: 3.6 becomes 1.41732. The float constant lies slightly
            // below 2.54, so whole inches come out just above their integer and the floor does not
            // push them down; 2.54 gives 1.0.
            const double inches = std::floor(value / double(2.54f) * 100000.0) / 100000.0;
            if (Named(child, "vertical_aperture"))
                camera->SetApertureHeight(inches);
            else if (Named(child, "horizontal_aperture"))
                camera->SetApertureWidth(inches);
            else if (Named(child, "lens_squeeze"))
                camera->SetSqueezeRatio(value);
            else
                WarnOnce(
                    std::string("maya camera ") + (const char*)child->name,
                    std::string("Unrecognized MAYA camera parameter: ") + (const char*)child->name);
        }
        SetNumber(camera->FieldOfView, fieldOfView);
    }
    // The focal length goes with the field of view over the film side that it measures.
    const int apertureMode = camera->ApertureMode.GetIntValue();
    // With both angles given, the horizontal one is used; otherwise FieldOfView holds the single
    // angle that was read.
    const double angle = apertureMode == KFbxCamera::eHORIZONTAL_AND_VERTICAL
                             ? camera->FieldOfViewX.GetDoubleValue()
                             : camera->FieldOfView.GetDoubleValue();
    // The limits are exclusive because the focal length goes with the tangent of half the angle,
    // which is zero at 0 degrees and has no finite value at 180.
    if (viewAngle && angle > 0.0 && angle < 180.0)
        SetNumber(camera->FocalLength, camera->ComputeFocalLength(angle));
    // The node's "lookat" gives the eye, its interest and the up vector (the node's transform
    // already holds its turn).
    if (xmlNodePtr lookat = Dom::FindChild(instance->parent, "lookat")) {
        const Dom::ContentText text(lookat);
        const char* cursor = text.Get();
        KFbxVector4 v[3];
        // One cursor runs through all nine numbers, so the three vectors must be filled in this
        // order: eye, interest, up.
        for (KFbxVector4& vector : v)
            for (int k = 0; k < 3; ++k) vector.mData[k] = Dom::ParseFloat(cursor);
        const double up = std::sqrt(v[2].mData[0] * v[2].mData[0] + v[2].mData[1] * v[2].mData[1] +
                                    v[2].mData[2] * v[2].mData[2]);
        // Brings the up vector to length 1, for example 0 2 0 to 0 1 0. A zero vector is left
        // alone to avoid dividing by zero.
        if (up > 0.0)
            for (int k = 0; k < 3; ++k) v[2].mData[k] /= up;
        // The names are matched to v by index, so their order has to stay that of the numbers in
        // "lookat".
        const char* const names[] = {"Position", "InterestPosition", "UpVector"};
        for (int i = 0; i < 3; ++i) {
            const KFbxDouble3 value = {{v[i].mData[0], v[i].mData[1], v[i].mData[2]}};
            camera->FindProperty(names[i]).Set(&value, eFbxVector);
        }
        const int cameraInterest = 0;
        camera->FocusSource.Set(&cameraInterest, eFbxEnum);
        double distance = 0.0;
        for (int k = 0; k < 3; ++k)
            distance += (v[1].mData[k] - v[0].mData[k]) * (v[1].mData[k] - v[0].mData[k]);
        // The focus lies on the interest: an eye at 0 0 10 looking at the origin gives a distance
        // of 10.
        SetNumber(camera->FocusDistance, std::sqrt(distance));
    }
    target->SetNodeAttribute(camera);
    // COLLADA cameras look down their -Z axis, the toolkit's down +X.
    target->SetPostRotation(KFbxNode::eSOURCE_SET, KFbxVector4(0.0, -90.0, 0.0));
    // A post-rotation has an effect only while the node's rotation is active.
    target->SetRotationActive(true);
    // One id can have several cameras, one for each instance, hence a list.
    mAttributeInstances[id].push_back(camera);
}

// Adds the colours of the ambient lights in the library to the scene's own ambient colour. It goes
// by library and not by instance, so a light instanced twice counts once and one that is not
// instanced counts too.
void KFbxReaderCollada::ReadAmbientLights(KFbxScene& scene) {
    KFbxGlobalSettings* settings = scene.GetGlobalSettings();
    if (!settings) return;
    KFbxColor ambient = settings->GetAmbientColor();
    for (const auto& [id, light] : mLights) {
        xmlNodePtr common = Dom::FindTechniqueCommon(light);
        for (xmlNodePtr kind = common ? common->children : nullptr; kind; kind = kind->next) {
            if (!Named(kind, "ambient")) continue;
            const KFbxDouble3 color =
                Dom::ParseVector3(Dom::ContentText(Dom::FindChild(kind, "color")).Get());
            // The sums are not clamped: 0.7 and 0.6 give 1.3.
            ambient.mRed += color.mData[0];
            ambient.mGreen += color.mData[1];
            ambient.mBlue += color.mData[2];
        }
    }
    settings->SetAmbientColor(ambient);
}

// Makes a new light for each instance, in the same order as InstanceCamera: find the element, pick
// its kind, get the target node, fill the properties, attach.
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
    // Ambient lights add to the scene's ambient colour (ReadAmbientLights).
    if (!kind || Named(kind, "ambient")) return;
    // Point is the default and also what an unknown kind becomes, after a warning.
    int type = KFbxLight::ePOINT;
    if (Named(kind, "directional"))
        type = KFbxLight::eDIRECTIONAL;
    else if (Named(kind, "spot"))
        type = KFbxLight::eSPOT;
    else if (!Named(kind, "point")) {
        WarnOnce("light kind", std::string("Unknown light type: ") + (const char*)kind->name);
    }
    KString name = Dom::GetAttribute(element, "name");
    if (name.IsEmpty()) name = Dom::GetAttribute(element, "id");
    // The instance is handed over for just those kinds that get a post-rotation at the end of this
    // method.
    KFbxNode* target = AttributeNode(node, name, type == KFbxLight::ePOINT ? nullptr : instance);
    KFbxLight* light = target ? KFbxLight::Create(mManager, name.GetBuffer()) : nullptr;
    if (!light) return;
    light->LightType.Set(&type, eFbxEnum);
    for (xmlNodePtr child = kind->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        // Known parameters that the toolkit cannot hold are reported under a key without the
        // light's id, while unknown ones are reported with the id of their light.
        const std::string parameter = (const char*)child->name;
        if (parameter == "color")
            SetColor(light->Color, Dom::ParseVector3(Dom::ContentText(child).Get()));
        else if (parameter == "falloff_angle")
            SetNumber(light->ConeAngle, NumberOf(child));
        else if (parameter == "constant_attenuation" || parameter == "linear_attenuation" ||
                 parameter == "quadratic_attenuation" || parameter == "falloff_exponent")
            WarnOnce("light " + parameter,
                     "Light parameter not supported by FBX: <" + parameter + ">");
        else
            Warn("Unknown light parameter <" + parameter + "> on light \"" +
                 Dom::GetAttributeText(element, "id") + "\"");
    }
    // The intensity of a technique of the profile "MAYA", in percent.
    if (xmlNodePtr technique = Dom::FindTechniqueByProfile(element, "MAYA"))
        for (xmlNodePtr child = technique->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            // An intensity of 0.8 becomes 80 on the toolkit's scale.
            if (Named(child, "intensity"))
                SetNumber(light->Intensity, NumberOf(child) * 100.0);
            else
                WarnOnce(std::string("maya ") + (const char*)child->name,
                         std::string("light parameter not supported by FBX: <") +
                             (const char*)child->name + ">");
        }
    target->SetNodeAttribute(light);
    // Directional and spot lights shine down their -Z axis, the toolkit's down -Y.
    if (type != KFbxLight::ePOINT) {
        // As for cameras the post-rotation acts inverted: -90 degrees about X turns as +90 and
        // carries -Y onto -Z. Point lights shine in all directions and need no turn.
        target->SetPostRotation(KFbxNode::eSOURCE_SET, KFbxVector4(-90.0, 0.0, 0.0));
        target->SetRotationActive(true);
    }
    mAttributeInstances[Dom::GetAttributeText(element, "id")].push_back(light);
}

}  // namespace QOR::Fbx
