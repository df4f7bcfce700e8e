// The conversion of a scene read by the Assimp library into engine objects: embedded
// textures, materials, meshes, cameras, lights and the node tree (animations and skins:
// AssimpAnimation.cpp).
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "animation/SkinController.h"
#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/CullState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "math/Matrix3.h"
#include "media/AssimpAdapter.h"
#include "media/AssimpLibrary.h"
#include "media/AssimpTextureDecoder.h"
#include "media/FlipRows.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "media/TextureSearch.h"
#include "scene/Bone.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"
#include "system/System.h"

namespace QOR {

namespace {

// Converts a library scene in a fixed order, each stage filling a member list that later stages
// read by the library's own index or by name. Embedded textures come first, since materials look
// up their catalog names; then materials, whose records the meshes share; then meshes, cameras,
// lights and animations. ConvertNode builds the tree after them and places the finished
// geometries, cameras and lights in it, cloning a geometry that is used again. A stage that
// answers false or null ends the conversion, and ConvertScene then answers null.
constexpr float PI = 3.14159265358979f;
// Longest side, in pixels, that ConvertTextures leaves as it is when a scaling hook is installed.
constexpr int MAX_TEXTURE_SIDE = 4096;
// ConvertMesh looks at the library's texture coordinate sets 0 to 3 only.
constexpr unsigned int MAX_TEXTURE_SETS = 4;

// The library's multiply operation has the value 0, which is also what ConvertTextures starts
// from, so a texture without a stored operation multiplies. Subtract and divide have no
// counterpart here and replace.
int32_t BlendModeOf(int op) {
    switch (op) {
        case aiTextureOp_Multiply:
            return TextureAtom::BM_MULTIPLY;
        case aiTextureOp_Add:
        case aiTextureOp_SmoothAdd:
        case aiTextureOp_SignedAdd:
            return TextureAtom::BM_ADD;
        default:
            return TextureAtom::BM_REPLACE;
    }
}

// Wrap is the library's value 0 and so the result for a texture that stores no mode. The decal
// mode, which shows nothing outside the picture, ends up in the default case as a border clamp.
int32_t WrapOf(int mode) {
    switch (mode) {
        case aiTextureMapMode_Wrap:
            return Texture::REPEAT;
        case aiTextureMapMode_Clamp:
            return Texture::CLAMP_EDGE;
        case aiTextureMapMode_Mirror:
            return Texture::MIRRORED_REPEAT;
        default:
            return Texture::CLAMP_BORDER;
    }
}

Vector3f ToVector(const aiVector3D& v) { return Vector3f(v.x, v.y, v.z); }
ColorRGB ToColor(const aiColor3D& c) { return ColorRGB(c.r, c.g, c.b); }

Vector3f Normalized(const aiVector3D& v) {
    Vector3f out = ToVector(v);
    out.Normalize();
    return out;
}

// The library's scale factors of a matrix (the lengths of its first three columns).
aiVector3D ScalingOf(const aiMatrix4x4& matrix) {
    aiVector3D scaling, position;
    aiQuaternion rotation;
    matrix.Decompose(scaling, rotation, position);
    return scaling;
}

// A component that is not 0 but smaller in magnitude than FLT_EPSILON becomes FLT_EPSILON
// with its sign.
float AwayFromZero(float value) {
    if (value != 0.0f && std::fabs(value) < FLT_EPSILON)
        return value < 0.0f ? -FLT_EPSILON : FLT_EPSILON;
    return value;
}

// Converts each element of a library array in order into the list; false at the first
// element (or missing one) that gives nothing. step runs after each element.
template <class Source, class List, class Convert, class Step>
bool ConvertEach(Source* const* items, unsigned int count, List& list, Convert convert, Step step) {
    // An item is appended only after all before it succeeded, so the position in the list equals
    // the library's index. ConvertMesh relies on this for materials and ConvertNode for
    // geometries; skipping a bad element instead of stopping would shift all later ones.
    for (unsigned int i = 0; i < count; ++i) {
        auto converted = items && items[i] ? convert(items[i]) : nullptr;
        if (!converted) return false;
        list.push_back(std::move(converted));
        step();
    }
    return true;
}

// True for a path that starts with two slashes of either kind, such as "//server/share/";
// ConvertTextures does not add such a folder to the search folders.
bool IsLocalUNC(const std::string& folder) {
    return folder.size() > 1 && (folder[0] == '/' || folder[0] == '\\') &&
           (folder[1] == '/' || folder[1] == '\\');
}

}  // namespace

// The rotation goes through a quaternion, so shear in the matrix is lost. The three scale factors
// are compared exactly: (2, 2, 2) becomes a uniform 2, while (1, 2, 3) becomes a uniform 2 with
// averageScale and stays (1, 2, 3) without it. Nodes use the average and get the rest back through
// ScaleCorrection; bones keep their axes.
Transformation AssimpAdapter::MatrixToTransformation(const aiMatrix4x4& matrix, bool averageScale) {
    aiVector3D scaling, position;
    aiQuaternion rotation;
    matrix.Decompose(scaling, rotation, position);
    const aiMatrix3x3 r = rotation.GetMatrix();
    Transformation t;
    t.SetTranslate(ToVector(position));
    t.SetRotate(Matrix3f(r.a1, r.a2, r.a3, r.b1, r.b2, r.b3, r.c1, r.c2, r.c3));
    if (scaling.x == scaling.y && scaling.y == scaling.z)
        t.SetUniformScale(scaling.x);
    else if (averageScale)
        t.SetUniformScale((scaling.x + scaling.y + scaling.z) / 3.0f);
    else
        t.SetScale(ToVector(scaling));
    return t;
}

// "$1f$_Hip Left" gives "Hip" and sets prefixed. "$$_Hip" has no hex digit and "$1fHip" no closing
// "$_", so both come back unchanged with prefixed false. A name that is nothing but a prefix gives
// an empty string.
std::string AssimpAdapter::StripBoneName(const std::string& name, bool* prefixed) {
    if (prefixed) *prefixed = false;
    if (name.size() < 2 || name[0] != '$') return name;
    size_t i = 1;
    while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i]))) ++i;
    // i is at most the name's length, which compare accepts; at the very end it compares an empty
    // piece and finds no match.
    if (i == 1 || name.compare(i, 2, "$_") != 0) return name;
    const size_t start = i + 2;
    size_t end = start;
    while (end < name.size() && !std::isspace(static_cast<unsigned char>(name[end]))) ++end;
    if (prefixed) *prefixed = true;
    return name.substr(start, end - start);
}

ObjectPointer<Node> AssimpAdapter::ConvertScene(const aiScene* scene) {
    if (!scene) return nullptr;
    // Both are per scene: the numbering of unnamed nodes starts over, and a failure of an earlier
    // conversion must not stop this tree.
    m_untitled = 0;
    m_failed = false;
    const bool cameras = MediaManager::GetBoolPref("ASSIMP_IMPORT_CAMERAS");
    const bool lights = MediaManager::GetBoolPref("ASSIMP_IMPORT_LIGHTS");
    // Summed in 64 bits and cut to INT32_MAX below, since the library's counts are unsigned 32-bit
    // numbers whose sum could wrap. Cameras and lights count only when their preference lets them
    // be converted.
    int64_t total = int64_t(m_progressTotal) + scene->mNumMeshes + scene->mNumMaterials +
                    (cameras ? scene->mNumCameras : 0) + (lights ? scene->mNumLights : 0) +
                    scene->mNumAnimations;
    for (unsigned int i = 0; i < scene->mNumAnimations; ++i)
        if (scene->mAnimations && scene->mAnimations[i])
            total += scene->mAnimations[i]->mNumChannels;
    m_progressTotal = int32_t(std::min<int64_t>(total, INT32_MAX));
    m_progressCurrent = m_progressBase + 2;
    System::ReportProgress(m_progressBase + 1, m_progressTotal, 4);

    if (!ConvertEmbeddedTextures(scene)) return nullptr;
    Step();
    if (!ConvertMaterials(scene)) return nullptr;
    Step();
    if (!ConvertMeshes(scene)) return nullptr;
    // With the preference off, m_cameraNodes stays empty, and a node that bears a camera's name
    // then becomes an ordinary node. The same holds for lights.
    if (cameras) {
        Step();
        if (!ConvertCameras(scene)) return nullptr;
    }
    if (lights) {
        Step();
        if (!ConvertLights(scene)) return nullptr;
    }
    Step();
    if (!ConvertAnimations(scene)) return nullptr;

    std::string fileName, folder;
    System::ParsePath(m_path, fileName, folder);

    Step();
    // Comes after the meshes, cameras and lights, because FindOrCreateNode chooses a node's class
    // from their names and from the bone names that the skins collected.
    ObjectPointer<Node> root = ConvertNode(scene, scene->mRootNode);
    if (!root) return nullptr;
    // A camera that no node of the tree took up has no parent at this point and goes directly
    // under the root.
    for (const ObjectPointer<CameraNode>& camera : m_cameraNodes)
        if (!camera->GetParent()) root->AttachChild(camera);
    // The lighting atom goes on the light's parent, not on the light node itself. A light that no
    // node took up is first put under the root, so there is a parent to carry it.
    for (const ObjectPointer<LightNode>& light : m_lightNodes) {
        Node* target = DynamicCast<Node>(light->GetParent());
        if (!target) {
            root->AttachChild(light);
            target = root;
        }
        target->AttachShadingAtom(new LightingAtom(light->GetName() + "_LA", light->GetLight()));
    }
    // The order matters: LinkSkinBones names a skin after the keyframe controller of its bone,
    // which is there only once the animations are attached.
    AttachAnimations(root);
    LinkSkinBones(root);

    // The extra node bears the file's name, so the library's root keeps its own name,
    // transformation and controllers. The updates run once, after everything that changes the
    // tree.
    ObjectPointer<Node> wrapper = new Node;
    wrapper->SetName(fileName);
    wrapper->AttachChild(root);
    wrapper->UpdateGS();
    wrapper->UpdateRS();
    return wrapper;
}

namespace {

// In the library a height of 0 marks a compressed texture, whose width is then the number of
// bytes, not of pixels. The length and hint are compared before the bytes, so memcmp runs only
// over blocks of equal length.
bool SameCompressedBytes(const aiTexture& a, const aiTexture& b) {
    return a.mHeight == 0 && b.mHeight == 0 && a.pcData && b.pcData && a.mWidth == b.mWidth &&
           std::strncmp(a.achFormatHint, b.achFormatHint, HINTMAXTEXTURELEN) == 0 &&
           std::memcmp(a.pcData, b.pcData, a.mWidth) == 0;
}

// Exporters may pack one picture several times over: a texture whose compressed bytes and
// format hint are those of an earlier one gets an image of its own (named name) holding a
// copy of the earlier image's pixels, which decoding the bytes again would give. Null when
// no earlier texture has the same bytes.
Image* CopyOfDecodedTwin(const aiScene& scene, unsigned int index,
                         const std::vector<Image*>& images, const std::string& name) {
    const aiTexture& texture = *scene.mTextures[index];
    // The first earlier texture with equal bytes decides. If its image has no pixels in main
    // memory to copy, the search ends with null and the caller decodes the bytes again.
    for (unsigned int j = 0; j < index; ++j) {
        const aiTexture* earlier = scene.mTextures[j];
        if (!earlier || !SameCompressedBytes(*earlier, texture)) continue;
        const Image* twin = images[j];
        if (!twin || twin->GetDimension() != 2 || !twin->GetData() || !twin->HasCpuData())
            return nullptr;
        const uint64_t size = twin->GetRawSize();
        // The size is a 64-bit number; where size_t is narrower, a larger one would be cut short
        // by the cast and the copy would be incomplete.
        if (size == 0 || size > SIZE_MAX) return nullptr;
        auto* data = new unsigned char[size_t(size)];
        std::memcpy(data, twin->GetData(), size_t(size));
        auto* image = new Image(twin->GetFormat(), twin->GetWidth(), twin->GetHeight(), data, name,
                                true, twin->AllowsNPOT());
        image->SetMipmaps(twin->GetMipmaps());
        return image;
    }
    return nullptr;
}

// The textures listed under an embedded image's name that an earlier import's image of that
// name lies under (a shader may still hold one) leave the texture catalog: a look-up of the name
// then makes a texture over the new image, not the earlier scene's.
void UnlistTexturesOfEarlierImages(const std::string& name, const Image* image) {
    TextureCatalog* textures = TextureCatalog::GetActive();
    if (!textures) return;
    // Find gives one texture at a time, so the loop asks again after each removal. It ends when
    // the name is free, when the texture found already lies over the new image, or when a removal
    // fails; without that last test it would find the same texture forever.
    while (Texture* texture = textures->Find(name, true)) {
        if (texture->GetImage() == image || !textures->Remove(texture)) break;
    }
}

}  // namespace

void AssimpAdapter::StartTextureDecoding(const aiScene& scene) {
    try {
        // Replaces a decoder left from an earlier call.
        m_textureDecoder = std::make_unique<AssimpTextureDecoder>(scene);
    } catch (const std::exception&) {
        m_textureDecoder.reset();  // the conversion decodes them itself
    }
}

bool AssimpAdapter::ConvertEmbeddedTextures(const aiScene* scene) {
    // One name per library texture, at the same index, so that "*N" can be looked up directly. A
    // missing texture keeps an empty name, which EmbeddedImageName's callers read as not embedded.
    m_embeddedNames.assign(scene->mNumTextures, std::string());
    // Import normally starts the decoding earlier; a scene handed in directly has no decoder yet.
    if (!m_textureDecoder && scene->mNumTextures > 0) StartTextureDecoding(*scene);
    // Taken before any other import can start its own.
    const std::unique_ptr<AssimpTextureDecoder> decoder = std::move(m_textureDecoder);
    ImageCatalog* catalog = ImageCatalog::GetActive();
    std::vector<Image*> images(scene->mNumTextures, nullptr);
    for (unsigned int i = 0; i < scene->mNumTextures; ++i) {
        const aiTexture* texture = scene->mTextures ? scene->mTextures[i] : nullptr;
        if (!texture) continue;
        const std::string name = AssimpTextureDecoder::ImageName(*texture, i);
        // An image that an earlier import left under this name and that nothing holds is
        // hidden by the new one (a lookup finds the newest): it goes once the new one is in.
        Image* const earlier = catalog ? catalog->Find(name, true) : nullptr;
        // Only an image that nothing refers to and whose name is not fixed in the catalog may be
        // deleted. The count is read before the new image is made, and the deletion waits until
        // that one exists.
        Image* hidden = earlier;
        if (hidden && (hidden->GetReferences() != 0 || catalog->IsFixedName(name)))
            hidden = nullptr;
        Image* image = nullptr;
        ImageIO::DecodedPixels decoded;
        // A height other than 0 means plain texels of 4 bytes. The product is formed in 64 bits
        // and limited to 536870911 texels, so that the byte count fits an int: 16384 by 16384
        // passes, 32768 by 16384 is one texel too many and leaves the image null, which fails the
        // import below.
        if (texture->mHeight != 0) {
            const uint64_t texels = uint64_t(texture->mWidth) * texture->mHeight;
            if (texture->pcData && texture->mWidth <= uint32_t(INT32_MAX) &&
                texture->mHeight <= uint32_t(INT32_MAX) && texels <= uint64_t(INT32_MAX) / 4) {
                auto* data = new unsigned char[size_t(texels) * 4];
                std::memcpy(data, texture->pcData, size_t(texels) * 4);
                // Turns the picture upside down in place: the library's first row becomes the
                // last.
                FlipRows(data, int(texture->mHeight), size_t(texture->mWidth) * 4);
                image = new Image(Image::IT_RGBA8888, int(texture->mWidth), int(texture->mHeight),
                                  data, name, true, true);
            }
        } else if (decoder && decoder->Take(*scene, i, decoded)) {
            image = ImageIO::MakeDecodedImage(decoded, name);
        } else if (texture->pcData) {
            // Reached when there is no decoder or it has nothing for this texture. Copying an
            // equal picture comes first because it saves a decoding; the images made so far stand
            // in images at their texture's index.
            image = CopyOfDecodedTwin(*scene, i, images, name);
            if (!image)
                image = ImageIO::ImportFromMemory(reinterpret_cast<const char*>(texture->pcData),
                                                  texture->mWidth, name, true);
        }
        // A texture that is listed but has no data, is too large or cannot be decoded fails the
        // whole import, unlike a missing entry, which is passed over above.
        if (!image) {
            Report("Cannot import embedded image!");
            return false;
        }
        if (earlier && earlier != image) UnlistTexturesOfEarlierImages(name, image);
        // The image just made may be the earlier one itself, which must then stay. The catalog is
        // compared as well, since hidden was looked up in the one that was active at the start.
        if (hidden && hidden != image && catalog == ImageCatalog::GetActive()) delete hidden;
        // Taken from the image rather than from name, so that materials ask for the name the image
        // really bears.
        m_embeddedNames[i] = image->GetName();
        images[i] = image;
    }
    return true;
}

std::string AssimpAdapter::EmbeddedImageName(const aiScene* scene, const std::string& text) const {
    // "*3" names the fourth embedded texture; other formats name an embedded texture by the
    // file name it was packed from.
    int index = -1;
    if (!text.empty() && text[0] == '*') {
        char* end = nullptr;
        // The rest of the text has to be one number inside the list. With four textures "*3" gives
        // the last, while "*4", "*-1", "*3x" and a lone "*" leave the index at -1.
        const long number = std::strtol(text.c_str() + 1, &end, 10);
        if (end && *end == '\0' && end != text.c_str() + 1 && number >= 0 &&
            number < long(m_embeddedNames.size()))
            index = int(number);
    } else if (scene && scene->mNumTextures > 0 && scene->mTextures) {
        // The library answers -1 when no embedded texture has that file name, which gives an empty
        // string below.
        index = scene->GetEmbeddedTextureAndIndex(text.c_str()).second;
    }
    return index >= 0 && size_t(index) < m_embeddedNames.size() ? m_embeddedNames[size_t(index)]
                                                                : std::string();
}

bool AssimpAdapter::ConvertMaterials(const aiScene* scene) {
    return ConvertEach(
        scene->mMaterials, scene->mNumMaterials, m_materials,
        [&](const aiMaterial* material) -> std::unique_ptr<MaterialRecord> {
            std::unique_ptr<MaterialRecord> record = ConvertMaterial(material);
            // The order fixes the order of the atoms in the record, and so the order in which
            // ConvertMesh attaches them: diffuse textures come first.
            for (int type :
                 {aiTextureType_DIFFUSE, aiTextureType_NORMALS, aiTextureType_DISPLACEMENT,
                  aiTextureType_SPECULAR, aiTextureType_SHININESS}) {
                if (!ConvertTextures(scene, material, *record, type)) return nullptr;
            }
            // Waits until all textures are converted, because ConvertTextures reads the material's
            // alpha to decide about blending. An alpha state made by then stays in the record. A
            // material without textures keeps its own colours, as nothing else would give it any.
            if (!record->Atoms.empty() && MediaManager::GetBoolPref("ASSIMP_DEFAULT_MATERIAL"))
                record->Material->SetDefaults();
            return record;
        },
        [&] { Step(); });
}

// Asks the library for one property after another; a colour the material does not store leaves the
// state's default in place. The optional states stay null unless the material needs them, and
// ConvertMesh attaches only those that exist.
std::unique_ptr<MaterialRecord> AssimpAdapter::ConvertMaterial(const aiMaterial* material) {
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library) return nullptr;
    auto record = std::make_unique<MaterialRecord>();
    aiString name;
    record->Name = library->materialString(material, AI_MATKEY_NAME, &name) == AI_SUCCESS
                       ? name.C_Str()
                       : "untitled";
    MaterialState* state = new MaterialState;
    record->Material = state;
    state->SetName(record->Name + "_MS");

    aiColor4D color;
    if (library->materialColor(material, AI_MATKEY_COLOR_AMBIENT, &color) == AI_SUCCESS)
        state->Ambient = ColorRGB(color.r, color.g, color.b);
    if (library->materialColor(material, AI_MATKEY_COLOR_DIFFUSE, &color) == AI_SUCCESS)
        state->Diffuse = ColorRGB(color.r, color.g, color.b);
    if (library->materialColor(material, AI_MATKEY_COLOR_SPECULAR, &color) == AI_SUCCESS)
        state->Specular = ColorRGB(color.r, color.g, color.b);
    if (library->materialColor(material, AI_MATKEY_COLOR_EMISSIVE, &color) == AI_SUCCESS)
        state->Emissive = ColorRGB(color.r, color.g, color.b);
    float value = 0.0f;
    // Held between 1 and 128: a stored 0 becomes 1 and 500 becomes 128. A material without the
    // property gets 8.
    state->Shininess = library->materialFloat(material, AI_MATKEY_SHININESS, &value) == AI_SUCCESS
                           ? std::clamp(value, 1.0f, 128.0f)
                           : 8.0f;
    // The reflection colour is read only with a reflectivity, since it has no use without one.
    if (library->materialFloat(material, AI_MATKEY_REFLECTIVITY, &value) == AI_SUCCESS) {
        state->Reflectance = value;
        if (library->materialColor(material, AI_MATKEY_COLOR_REFLECTIVE, &color) == AI_SUCCESS)
            state->ReflectColor = ColorRGB(color.r, color.g, color.b);
    }
    if (library->materialFloat(material, AI_MATKEY_REFRACTI, &value) == AI_SUCCESS)
        state->Refraction = value;
    if (library->materialFloat(material, AI_MATKEY_OPACITY, &value) == AI_SUCCESS) {
        // Nothing of a wholly transparent material would show. Exporters that write the
        // transparency where the format means the opacity give 0 for an opaque surface.
        if (!(value > 0.0f)) {
            System::Log("Assimp: material '%s' is wholly transparent: shown opaque\n",
                        record->Name.c_str());
            value = 1.0f;
        }
        state->Alpha = value;
        // Blending is switched on for any opacity other than exactly 1. A material at 0.5 gets the
        // state here; an opaque one may still get it from a texture with an alpha channel in
        // ConvertTextures.
        if (value != 1.0f) {
            record->Alpha = new AlphaState;
            record->Alpha->SetName(record->Name + "_AS");
            record->Alpha->BlendEnabled = true;
        }
    }
    // Two-sided means culling off, so the state exists only to disable it. Without the property no
    // state is attached at all.
    int flag = 0;
    if (library->materialInteger(material, AI_MATKEY_TWOSIDED, &flag) == AI_SUCCESS && flag != 0) {
        record->Cull = new CullState;
        record->Cull->SetName(record->Name + "_CS");
        record->Cull->Enabled = false;
    }
    if (library->materialInteger(material, AI_MATKEY_ENABLE_WIREFRAME, &flag) == AI_SUCCESS &&
        flag != 0) {
        record->Wireframe = new WireframeState;
        record->Wireframe->SetName(record->Name + "_WS");
        record->Wireframe->Enabled = true;
    }
    return record;
}

// Appends one atom per texture of the given type to the record and may add an alpha state to it.
// False ends the whole import; a picture that cannot be found does not, as the atom then stays
// with its name.
bool AssimpAdapter::ConvertTextures(const aiScene* scene, const aiMaterial* material,
                                    MaterialRecord& record, int type) {
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library) return false;
    const aiTextureType textureType = aiTextureType(type);
    const unsigned int count = library->materialTextureCount(material, textureType);
    for (unsigned int i = 0; i < count; ++i) {
        aiString path;
        aiTextureMapping mapping = aiTextureMapping_UV;
        // The library leaves a value untouched when the material does not store it, so these are
        // the defaults. All bits set stands for no coordinate set and becomes unit -1 below.
        unsigned int coordSet = ~0u;
        ai_real blend = 0;
        aiTextureOp op = aiTextureOp(0);
        aiTextureMapMode modes[2] = {aiTextureMapMode(0), aiTextureMapMode(0)};
        if (library->materialTexture(material, textureType, i, &path, &mapping, &coordSet, &blend,
                                     &op, modes, nullptr) != AI_SUCCESS)
            return false;
        // The library has a fixed number of coordinate sets, so a larger number can only come from
        // a damaged scene. The test also keeps the cast to int32_t from giving a negative unit.
        if (coordSet != ~0u && coordSet >= AI_MAX_NUMBER_OF_TEXTURECOORDS) {
            Report("Texture coordinate set " + std::to_string(coordSet) + " of material " +
                   record.Name + " is out of range!");
            return false;
        }
        const int32_t unit = coordSet == ~0u ? -1 : int32_t(coordSet);

        std::string imageName, atomName;
        std::string text = path.C_Str();
        // Several quoted names run together: the first that exists, else the first.
        const std::vector<std::string> names = TextureSearch::SplitNames(text);
        // A single name that equals the text needs no choice. For a scene read from memory no file
        // is looked for, so the first name is taken.
        if (names.size() != 1 || names[0] != text) {
            text = names.empty() ? std::string() : names.front();
            for (const std::string& name : names)
                if (!m_fromMemory && !TextureSearch::Locate(name, m_sceneFolder).empty()) {
                    text = name;
                    break;
                }
        }
        text = TextureSearch::FromSceneFolder(text);
        // Asked before any file is looked for, so that a picture packed in the scene is preferred
        // to a file of the same name on disk.
        const std::string embedded = EmbeddedImageName(scene, text);
        if (!embedded.empty()) {
            imageName = embedded;
            std::string stem, extension, folder;
            System::ParseExtension(imageName, stem, extension);
            System::ParsePath(stem, atomName, folder);
        } else if (!text.empty() && text[0] == '*') {
            // A "*N" that names no embedded texture: the atom still gets an image name, made of at
            // most 127 characters after the star, and an empty name of its own.
            imageName = "embedded_tex_" + text.substr(1, 127);
        } else {
            imageName = System::NormalizePath(text);
            std::string stem, extension;
            System::ParseExtension(imageName, stem, extension);
            std::string fileName, folder;
            // The atom is named after the file without folder and extension: "maps/brick.png"
            // gives "brick".
            System::ParsePath(stem, atomName, folder);
            System::ParsePath(imageName, fileName, folder);
            if (!folder.empty()) {
                const std::string located = ImageIO::FindImageFolder(folder, true);
                if (!located.empty()) {
                    // Cuts off as many characters as the located folder has, which leaves a path
                    // relative to it: with "tex/" located, "tex/wood/oak.png" becomes
                    // "wood/oak.png". The min keeps substr from throwing should the folder be
                    // longer than the name.
                    imageName = imageName.substr(std::min(located.size(), imageName.size()));
                } else {
                    // The folder is handed over together with the scene's folder, and the image
                    // goes by its bare file name from here on.
                    if (!IsLocalUNC(folder)) SceneIO::AddRelativeFolder(folder, m_sceneFolder);
                    imageName = fileName;
                }
            }
            // Not found so: a file near the scene (a path of another machine, a cut
            // extension) is named by its own path.
            if (!m_fromMemory && !System::GetPath(imageName.c_str())) {
                const std::string located = TextureSearch::Locate(text, m_sceneFolder);
                if (!located.empty()) imageName = System::NormalizePath(located);
            }
        }

        ObjectPointer<TextureAtom> atom;
        switch (textureType) {
            case aiTextureType_DIFFUSE:
                atom = new TextureAtom(atomName, imageName, unit);
                break;
            case aiTextureType_SPECULAR:
            // Both change a material value per pixel: a specular texture uses all three colour
            // channels, a shininess texture only red.
            case aiTextureType_SHININESS: {
                auto* alter = new AlterMaterialAtom(atomName, imageName);
                alter->CoordUnit = unit;
                if (textureType == aiTextureType_SPECULAR)
                    alter->SetAlterSource(AlterMaterialAtom::AS_RGB,
                                          AlterMaterialAtom::AT_SPECULAR);
                else
                    alter->SetAlterSource(AlterMaterialAtom::AS_R, AlterMaterialAtom::AT_SHININESS);
                atom = alter;
                break;
            }
            case aiTextureType_NORMALS:
            // Normal maps and displacement maps both become bump atoms.
            case aiTextureType_DISPLACEMENT: {
                auto* bump = new BumpAtom(atomName, imageName);
                bump->CoordUnit = unit;
                atom = bump;
                break;
            }
            // Cannot be reached with the types ConvertMaterials passes; a type added there needs a
            // case here, or every material with such a texture fails the import.
            default:
                return false;
        }
        atom->BlendMode = BlendModeOf(op);
        atom->Wrap[0] = WrapOf(modes[0]);
        atom->Wrap[1] = WrapOf(modes[1]);
        atom->Filter = Texture::LINEAR_NEAREST;
        // Added before the image is looked up, so the continue below skips only the steps that
        // need the picture itself.
        record.Atoms.push_back(atom.Get());

        ImageCatalog* catalog = ImageCatalog::GetActive();
        Image* image = catalog ? catalog->Find(imageName) : nullptr;
        if (!image || !image->IsCatalogImage()) continue;
        // A picture with an alpha channel needs blending even on an opaque material. The blend
        // factor starts at 0, so a texture that stores none adds no state; one that already exists
        // is kept.
        if (record.Material->Alpha * blend > 0.0f && image && Image::HasAlpha(image->GetFormat()) &&
            !record.Alpha) {
            record.Alpha = new AlphaState;
            record.Alpha->SetName(record.Name + "_AS");
            record.Alpha->BlendEnabled = true;
        }
        const int width = image->GetWidth();
        const int height = image->GetHeight();
        // Keeps the proportions: 8192 by 2048 becomes 4096 by 1024, and a square picture 4096 by
        // 4096. The products are formed as doubles because the int product could overflow for
        // large sides. Without a scaling hook the picture keeps its size.
        if ((width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) && ImageHooks::ScaleImage) {
            int newWidth = MAX_TEXTURE_SIDE, newHeight = MAX_TEXTURE_SIDE;
            if (width > height)
                newHeight = int(double(height) * MAX_TEXTURE_SIDE / width);
            else if (height > width)
                newWidth = int(double(width) * MAX_TEXTURE_SIDE / height);
            ImageHooks::ScaleImage(*image, newWidth, newHeight, false);
        }
    }
    return true;
}

bool AssimpAdapter::ConvertMeshes(const aiScene* scene) {
    // Nothing after this reads a mesh: the geometries hold all of it.
    aiScene* releasable = scene == m_releasable ? m_releasable : nullptr;
    // Counts in step with ConvertEach, so it is the index of the mesh just converted when the step
    // runs.
    unsigned int converted = 0;
    return ConvertEach(
        scene->mMeshes, scene->mNumMeshes, m_geometries,
        [&](const aiMesh* mesh) { return ConvertMesh(scene, mesh); },
        [&] {
            if (releasable) {
                // The faces of a plain OBJ mesh share one index block; deleting the mesh without
                // this would make each face free a part of it.
                if (m_releasablePlain) DetachPlainFaces(releasable->mMeshes[converted]);
                delete releasable->mMeshes[converted];
                // The scene still deletes its mesh array entries at its own end, and deleting null
                // does nothing.
                releasable->mMeshes[converted] = nullptr;
            }
            ++converted;
            Step();
        });
}

namespace {

// The segments of a mesh of lines, each as its own pair of vertices (a line's segments are
// told by vertex number): a face of n vertices is an open line of n - 1 segments (the library
// gives two-vertex faces), a shorter face adds none. Null, with the fault's text, when a face
// names a vertex the mesh does not have or when there are no segments at all.
ObjectPointer<VertexBuffer> LineSegmentVertices(const aiMesh* mesh, const VertexBuffer* shared,
                                                std::string& fault) {
    // Works in two passes: the first checks each index and counts, the second copies into a buffer
    // of exactly that size and needs no further checks. A face of 4 vertices gives 3 segments and
    // so 6 vertices.
    uint64_t total = 0;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 2 || !face.mIndices) continue;
        for (unsigned int k = 0; k < face.mNumIndices; ++k) {
            if (face.mIndices[k] >= mesh->mNumVertices) {
                fault = " names vertex " + std::to_string(face.mIndices[k]) + " of " +
                        std::to_string(mesh->mNumVertices) + "!";
                return nullptr;
            }
        }
        total += 2 * uint64_t(face.mNumIndices - 1);
    }
    if (total == 0 || total > uint64_t(INT32_MAX)) {
        fault = total == 0 ? " has no line segments!" : " has too many line segments!";
        return nullptr;
    }
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(shared->GetAttributes(), int(total));
    int out = 0;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 2 || !face.mIndices) continue;
        // Written with k + 1 on the left. Inner vertices are copied twice, as the end of one
        // segment and the start of the next: 5, 6, 7 gives 5, 6 and 6, 7.
        for (unsigned int k = 0; k + 1 < face.mNumIndices; ++k) {
            VertexBuffer::CopyVertex(shared, int(face.mIndices[k]), vertices, out++);
            VertexBuffer::CopyVertex(shared, int(face.mIndices[k + 1]), vertices, out++);
        }
    }
    return vertices;
}

}  // namespace

// Checks each index before it is used and reports the first that is out of range; null then fails
// the import. The vertices are copied into the engine's buffers, which is what lets ConvertMeshes
// delete the library's mesh afterwards.
ObjectPointer<Geometry> AssimpAdapter::ConvertMesh(const aiScene*, const aiMesh* mesh) {
    const std::string meshName = mesh->mName.C_Str();
    if (mesh->mMaterialIndex >= m_materials.size()) {
        Report("Mesh " + meshName + " names material " + std::to_string(mesh->mMaterialIndex) +
               " of " + std::to_string(m_materials.size()) + "!");
        return nullptr;
    }
    // The entry is not null, because ConvertMaterials stops at a material it cannot convert.
    const MaterialRecord& record = *m_materials[mesh->mMaterialIndex];
    const std::string name = meshName.empty() ? record.Name : meshName;
    if (mesh->mNumVertices == 0 || !mesh->mVertices || mesh->mNumVertices > uint32_t(INT32_MAX)) {
        Report("Mesh " + name + " has no vertices!");
        return nullptr;
    }
    const int vertexCount = int(mesh->mNumVertices);

    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    std::vector<unsigned int> sets;
    // Set 0 decides whether the mesh has texture coordinates at all. The sets found are packed
    // without gaps, and two components of each are kept.
    if (mesh->HasTextureCoords(0)) {
        for (unsigned int s = 0; s < MAX_TEXTURE_SETS; ++s)
            if (mesh->HasTextureCoords(s)) sets.push_back(s);
    }
    for (size_t unit = 0; unit < sets.size(); ++unit) attributes.SetTChannels(int(unit), 2);

    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, vertexCount);
    vertices->SetName(name + "_VB");
    for (int v = 0; v < vertexCount; ++v) {
        const aiVector3D& p = mesh->mVertices[v];
        float* position = vertices->Position3(v);
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
        float* normal = vertices->Normal3(v);
        if (mesh->mNormals) {
            normal[0] = mesh->mNormals[v].x;
            normal[1] = mesh->mNormals[v].y;
            normal[2] = mesh->mNormals[v].z;
        } else {
            // Normal3 is written for each vertex because the buffer has normals in any case;
            // without library normals they point along +z.
            normal[0] = normal[1] = 0.0f;
            normal[2] = 1.0f;
        }
        for (size_t unit = 0; unit < sets.size(); ++unit) {
            const aiVector3D& uv = mesh->mTextureCoords[sets[unit]][v];
            float* t = vertices->TCoord(int(unit), v);
            t[0] = uv.x;
            t[1] = uv.y;
        }
    }

    ObjectPointer<Geometry> geometry;
    // A mesh that is flagged with several kinds is taken as the first that matches here: points
    // before lines before triangles.
    if (mesh->mPrimitiveTypes & aiPrimitiveType_POINT) {
        geometry = new Polypoint(vertices);
    } else if (mesh->mPrimitiveTypes & aiPrimitiveType_LINE) {
        // The faces say which vertices each segment joins: lines share their ends.
        if (!mesh->mFaces) {
            // Without faces the vertices are taken in the order they stand in.
            geometry = new Polyline(vertices, false, false);
        } else {
            std::string fault;
            ObjectPointer<VertexBuffer> segments = LineSegmentVertices(mesh, vertices, fault);
            if (!segments) {
                Report("Mesh " + name + fault);
                return nullptr;
            }
            segments->SetName(name + "_VB");
            geometry = new Polyline(segments, false, false);
        }
    } else if (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) {
        // Three indices per face have to fit an int, which allows 715827882 faces.
        if (mesh->mNumFaces > uint32_t(INT32_MAX / 3) || !mesh->mFaces) {
            Report("Mesh " + name + " has too many faces!");
            return nullptr;
        }
        ObjectPointer<IndexBuffer> indices = new IndexBuffer(int(mesh->mNumFaces) * 3);
        indices->SetName(name + "_IB");
        int32_t* out = indices->GetIndices();
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // The buffer has room for exactly three indices per face; a longer face would write
            // past its end and a shorter one would leave entries unset.
            if (face.mNumIndices != 3 || !face.mIndices) {
                Report("Mesh " + name + " has a face of " + std::to_string(face.mNumIndices) +
                       " vertices among its triangles!");
                return nullptr;
            }
            for (unsigned int k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= mesh->mNumVertices) {
                    Report("Mesh " + name + " names vertex " + std::to_string(face.mIndices[k]) +
                           " of " + std::to_string(mesh->mNumVertices) + "!");
                    return nullptr;
                }
                *out++ = int32_t(face.mIndices[k]);
            }
        }
        geometry = new TriMesh(vertices, indices);
        // Set before CreateSkin, which builds the controller's name and its reports from the
        // geometry's name.
        geometry->SetName(name);
        if (mesh->HasBones()) {
            ObjectPointer<SkinController> skin = CreateSkin(mesh, geometry);
            if (!skin) return nullptr;
            geometry->AttachController(skin);
        }
    } else {
        Report("Mesh " + name + " holds polygons!");
        return nullptr;
    }
    geometry->SetName(name);
    // The states and atoms are shared with the other meshes of this material; only the copies that
    // ConvertNode makes for repeated use get their own.
    if (record.Alpha) geometry->AttachGlobalState(record.Alpha);
    if (record.Cull) geometry->AttachGlobalState(record.Cull);
    if (record.Material) geometry->AttachGlobalState(record.Material);
    if (record.Wireframe) geometry->AttachGlobalState(record.Wireframe);
    for (const ObjectPointer<ShadingAtom>& atom : record.Atoms) geometry->AttachShadingAtom(atom);
    return geometry;
}

bool AssimpAdapter::ConvertCameras(const aiScene* scene) {
    return ConvertEach(
        scene->mCameras, scene->mNumCameras, m_cameraNodes,
        [&](const aiCamera* camera) { return ConvertCamera(camera); }, [&] { Step(); });
}

// The node gets the camera's name, by which FindOrCreateNode puts it in place of the library node
// of that name.
ObjectPointer<CameraNode> AssimpAdapter::ConvertCamera(const aiCamera* source) {
    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetName(source->mName.C_Str());
    const Vector3f d = Normalized(source->mLookAt);
    const Vector3f u = Normalized(source->mUp);
    const Vector3f r = d.UnitCross(u);
    camera->SetFrame(ToVector(source->mPosition), d, u, r);
    const float aspect = source->mAspect > 0.0f ? source->mAspect : 1.0f;
    // Turns the horizontal angle into the vertical one. At 90 degrees and an aspect of 4/3,
    // tan(45) / 1.333 is 0.75, whose arc tangent is 36.87 degrees, so the result is 73.74. It is
    // held between 1 and 179 degrees.
    const float fov =
        std::clamp(2.0f * std::atan(std::tan(source->mHorizontalFOV / 2.0f) / aspect) * 180.0f / PI,
                   1.0f, 179.0f);
    // Many files store a near distance of 0 (no frustum can start at the eye): the camera
    // then sees from a thousandth of its far distance.
    const float far = std::isfinite(source->mClipPlaneFar) && source->mClipPlaneFar > 0.0f
                          ? source->mClipPlaneFar
                          : 1000.0f;
    // A near distance at or beyond the far one is replaced as well: near 5 with far 2 gives 0.002.
    const float near = std::isfinite(source->mClipPlaneNear) && source->mClipPlaneNear > 0.0f &&
                               source->mClipPlaneNear < far
                           ? source->mClipPlaneNear
                           : far * 0.001f;
    // std::clamp lets a value that is not a number through, so it is caught here and becomes 45
    // degrees.
    camera->SetFrustum(std::isnan(fov) ? 45.0f : fov, aspect, near, far);
    ObjectPointer<CameraNode> node = new CameraNode(camera);
    node->SetName(source->mName.C_Str());
    return node;
}

bool AssimpAdapter::ConvertLights(const aiScene* scene) {
    return ConvertEach(
        scene->mLights, scene->mNumLights, m_lightNodes,
        [&](const aiLight* light) { return ConvertLight(light); }, [&] { Step(); });
}

ObjectPointer<LightNode> AssimpAdapter::ConvertLight(const aiLight* source) {
    // Also the result for kinds the switch does not name, such as an undefined one.
    int32_t type = Light::LT_AMBIENT;
    switch (source->mType) {
        case aiLightSource_DIRECTIONAL:
            type = Light::LT_DIRECTIONAL;
            break;
        case aiLightSource_POINT:
            type = Light::LT_POINT;
            break;
        case aiLightSource_SPOT:
        case aiLightSource_AREA:
            type = Light::LT_SPOT;
            break;
        default:
            break;
    }
    ObjectPointer<Light> light = new Light(type);
    if (source->mType == aiLightSource_AREA) {
        // An area light lights the half space in front of it: a spot of the widest cone.
        light->SetAngle(PI / 2.0f);
        light->SetSoftRange(0.0f);
    } else if (type == Light::LT_SPOT) {
        float angle = source->mAngleOuterCone;
        // The negation also catches an angle that is not a number; the smallest cone used is
        // FLT_EPSILON, the widest a quarter turn.
        if (!(angle > 0.0f)) angle = FLT_EPSILON;
        light->SetAngle(std::min(angle, PI / 2.0f));
        // The width of the soft edge: an outer angle of 0.6 and an inner one of 0.4 give 0.2.
        light->SetSoftRange(source->mAngleOuterCone - source->mAngleInnerCone);
    }
    light->SetName(source->mName.C_Str());
    light->Ambient = ToColor(source->mColorAmbient);
    light->Diffuse = ToColor(source->mColorDiffuse);
    light->Specular = ToColor(source->mColorSpecular);
    light->Constant = source->mAttenuationConstant;
    light->Linear = source->mAttenuationLinear;
    light->Quadratic = source->mAttenuationQuadratic;
    light->Position = ToVector(source->mPosition);
    // The library gives the direction the light shines in; a light's D vector points back
    // towards the light (it shines along -D).
    light->SetDirection(-Normalized(source->mDirection));
    ObjectPointer<LightNode> node = new LightNode(light);
    node->SetName(source->mName.C_Str());
    return node;
}

// Cameras and lights are matched first, so they win over a bone of the same name. One that already
// hangs in the tree is passed over. The caller sets the name and the transformation.
ObjectPointer<Node> AssimpAdapter::FindOrCreateNode(const std::string& name) {
    for (const ObjectPointer<CameraNode>& camera : m_cameraNodes)
        if (!camera->GetParent() && camera->GetName() == name) return camera.Get();
    for (const ObjectPointer<LightNode>& light : m_lightNodes)
        if (!light->GetParent() && light->GetName() == name) return light.Get();
    const std::string stripped = StripBoneName(name);
    // m_boneNames holds names without their prefix, so the node's name is stripped for the
    // look-up, while the Bone keeps the full one.
    if (m_boneNames.count(stripped)) return new Bone(name);
    return new Node;
}

// Nodes carry one averaged scale, so a stretched node would lose its proportions. This gives the
// per-axis factor that a geometry below the node needs to regain them.
Vector3f AssimpAdapter::ScaleCorrection(const aiNode* node) const {
    Vector3f correction(1.0f, 1.0f, 1.0f);
    if (!m_kmlLink) {
        aiMatrix4x4 chain;
        Transformation averaged;
        for (const aiNode* n = node; n; n = n->mParent) {
            chain = chain * n->mTransformation;
            Transformation product;
            product.Product(MatrixToTransformation(n->mTransformation, true), averaged);
            averaged = product;
        }
        const Vector3f kept = MatrixToTransformation(chain.Transpose(), false).GetScale();
        const Vector3f average = averaged.GetScale();
        for (int i = 0; i < 3; ++i) {
            // For an unrotated node scaled by (1, 2, 3) under unscaled parents the average is 2:
            // the relative differences are -0.5, 0 and 0.5, the correction is (0.5, 1, 1.5), and
            // times 2 that is (1, 2, 3) again. An average of 0 cannot be divided by and leaves the
            // factor at 1.
            const float relative = average[i] != 0.0f ? (kept[i] - average[i]) / average[i] : 0.0f;
            correction[i] = 1.0f + AwayFromZero(relative);
        }
    } else {
        aiMatrix4x4 global = node->mTransformation;
        float ancestors = 1.0f;
        for (const aiNode* n = node->mParent; n; n = n->mParent) {
            // Each ancestor is multiplied on the left, so that the matrix leads from the node's
            // space to that of the scene.
            global = n->mTransformation * global;
            const aiVector3D s = ScalingOf(n->mTransformation);
            ancestors *= (s.x + s.y + s.z) / 3.0f;
        }
        const aiVector3D s = ScalingOf(global);
        // An ancestor whose scales average 0 makes the product 0; the correction then stays at 1
        // on each axis.
        if (ancestors != 0.0f) {
            correction = Vector3f(AwayFromZero(s.x / ancestors), AwayFromZero(s.y / ancestors),
                                  AwayFromZero(s.z / ancestors));
        }
    }
    return Vector3f::SnapMagnitudes(correction, Vector3f(1.0f, 1.0f, 1.0f), FLT_EPSILON);
}

// Builds the node, attaches its geometries and descends to its children. Null has two meanings, a
// node that is missing and a tree that is broken; m_failed tells them apart, so a missing child is
// skipped but a broken one ends the whole recursion.
ObjectPointer<Node> AssimpAdapter::ConvertNode(const aiScene* scene, const aiNode* source) {
    if (!source) return nullptr;
    std::string name = source->mName.C_Str();
    if (name.empty()) {
        char text[32];
        // Counted over the whole scene from 1, so unnamed nodes get different numbers. The buffer
        // has room for the largest 32-bit number.
        std::snprintf(text, sizeof text, "untitled_%u", ++m_untitled);
        name = text;
    }
    ObjectPointer<Node> node = FindOrCreateNode(name);
    node->SetName(name);
    // Saved before the library's transformation overwrites it; a light node needs it again below.
    const Transformation frame = node->Local;
    node->Local = MatrixToTransformation(source->mTransformation, true);
    // A light's position and direction are given in the frame of the node it takes the place
    // of: the node's transformation carries them, it does not replace them.
    if (node->IsDerived(LightNode::TYPE)) {
        Transformation combined;
        combined.Product(node->Local, frame);
        node->Local = combined;
    }
    const Vector3f correction = ScaleCorrection(source);

    for (unsigned int i = 0; i < source->mNumMeshes; ++i) {
        // A missing mesh array gives the largest index, which fails the range test below and is
        // reported like any other bad one.
        const unsigned int index = source->mMeshes ? source->mMeshes[i] : ~0u;
        if (index >= scene->mNumMeshes) {
            Report("Node " + name + " names mesh " + std::to_string(index) + " of " +
                   std::to_string(scene->mNumMeshes) + "!");
            m_failed = true;
            return nullptr;
        }
        if (index >= m_geometries.size()) continue;
        ObjectPointer<Geometry> geometry = m_geometries[index];
        // A parent means that the geometry is already in the tree, as the same mesh may be named
        // by several nodes or twice by one. Attaching it again would give it two places, so a copy
        // is made.
        if (geometry->GetParent()) {
            // Each instance gets its own states and atoms, so that editing one instance's
            // material leaves the others alone; a skinned one deforms its own buffers.
            const bool skinned = geometry->FindController<SkinController>() != nullptr;
            // These switches are global to all cloning, so they are set just around this one and
            // cleared before anything can leave the loop. Buffers are copied only for a skinned
            // geometry; the others go on sharing their vertices.
            Spatial::DeepCloneStates = true;
            Geometry::DeepCloneBuffers = skinned;
            SceneIO::SuspendProgress(true);
            ObjectPointer<Object> clone;
            Object::Clone(geometry, clone);
            SceneIO::ResumeProgress();
            Geometry::DeepCloneBuffers = false;
            Spatial::DeepCloneStates = false;
            geometry = DynamicCast<Geometry>(clone.Get());
            if (!geometry) continue;
        }
        // The correction goes on the geometry and not on the node, because child nodes would
        // inherit it there.
        if (correction != Vector3f(1.0f, 1.0f, 1.0f)) geometry->Local.SetScale(correction);
        node->AttachChild(geometry);
    }
    for (unsigned int i = 0; i < source->mNumChildren; ++i) {
        ObjectPointer<Node> child =
            source->mChildren ? ConvertNode(scene, source->mChildren[i]) : nullptr;
        // Tested before the child is used: the error has been reported where it was found, and the
        // callers only pass the null on.
        if (m_failed) return nullptr;
        if (child) node->AttachChild(child);
    }
    return node;
}

}  // namespace QOR
