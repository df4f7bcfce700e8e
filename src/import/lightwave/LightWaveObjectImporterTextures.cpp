// LightWaveObjectImporter: a surface's texture layers into texture, bump and alter-material
// atoms on its builder, with coordinates from UV maps or from planar and cubic projection.
#include <cmath>

#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "math/Matrix3.h"
#include "math/Transformation.h"
#include "media/MediaManager.h"
#include "scene/Node.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "system/System.h"

namespace QOR {

namespace {

using Kind = LightWaveObjectImporter::TextureKind;

// The surface's texture lists in the order their units are counted, with their kinds.
struct Channel {
    // A pointer to member, so that one loop can visit the ten lists of any surface.
    std::vector<LightWaveTexture> LightWaveSurface::*textures;
    Kind kind;
};
// The order fixes the unit numbers. FindTextureUnit and ConvertTextureChannels both count through
// this table, so two colour textures and one bump texture get units 0, 1 and 2. A change of order
// must also be carried over to TRANSPARENCY_CHANNEL.
constexpr Channel CHANNELS[] = {
    {&LightWaveSurface::colorTextures, Kind::PLAIN},
    {&LightWaveSurface::luminosityTextures, Kind::PLAIN},
    {&LightWaveSurface::diffuseTextures, Kind::PLAIN},
    {&LightWaveSurface::specularityTextures, Kind::SPECULAR},
    {&LightWaveSurface::glossinessTextures, Kind::GLOSSINESS},
    {&LightWaveSurface::reflectionTextures, Kind::PLAIN},
    {&LightWaveSurface::transparencyTextures, Kind::PLAIN},
    {&LightWaveSurface::refractiveIndexTextures, Kind::PLAIN},
    {&LightWaveSurface::translucencyTextures, Kind::PLAIN},
    {&LightWaveSurface::bumpTextures, Kind::PLAIN},
};
// Index of transparencyTextures in CHANNELS, counted from 0.
constexpr size_t TRANSPARENCY_CHANNEL = 6;

// Values of a texture's opacityType. ApplyTextureLayer leaves the atom's blend mode alone for
// numbers not listed here.
constexpr int16_t BLEND_NORMAL = 0;
constexpr int16_t BLEND_MULTIPLY = 3;
constexpr int16_t BLEND_ALPHA = 5;
constexpr int16_t BLEND_BUMP = 6;
constexpr int16_t BLEND_ADDITIVE = 7;

constexpr int32_t PROJECTION_PLANAR = 0;
constexpr int32_t PROJECTION_CYLINDRICAL = 1;
constexpr int32_t PROJECTION_SPHERICAL = 2;
constexpr int32_t PROJECTION_CUBIC = 3;
constexpr int32_t PROJECTION_FRONT = 4;
constexpr int32_t PROJECTION_UV = 5;

// Serves the error message for projections that cannot be applied. Planar, cubic and UV have no
// name here because the caller does not report them.
const char* ProjectionName(int32_t projection) {
    switch (projection) {
        case PROJECTION_CYLINDRICAL:
            return "cylindrical";
        case PROJECTION_SPHERICAL:
            return "spherical";
        case PROJECTION_FRONT:
            return "front";
        default:
            return "unknown";
    }
}

std::string Quoted(const LightWaveSurface& surface, const Node* node) {
    return "Surface '" + surface.name + "' in layer '" +
           LightWaveObjectImporter::GetLayerName(node) + "'";
}

constexpr const char* NOT_APPLIED =
    "  Processing will continue but this texture will not be applied.";

// A file's wrap value as a texture wrap mode; -1 for values without one.
int32_t WrapOf(int32_t value) {
    switch (value) {
        case 0:
            return Texture::CLAMP;
        case 1:
            return Texture::REPEAT;
        case 2:
            return Texture::MIRRORED_REPEAT;
        case 3:
            return Texture::CLAMP_EDGE;
        default:
            return -1;
    }
}

// Gives null without an active catalog, so callers test the result before they ask for a format.
Image* FindLoadedImage(const std::string& name) {
    ImageCatalog* catalog = ImageCatalog::GetActive();
    return catalog ? catalog->Find(name, true) : nullptr;
}

}  // namespace

// Counts through the surface's textures in channel order and returns the position of the first
// image map that uses this vertex map, or -1. Disabled and non-image textures are counted too,
// just as ConvertTextureList counts them, so both agree on the numbers. The result can exceed the
// last unit; ReadVertexMaps checks for that.
int32_t LightWaveObjectImporter::FindTextureUnit(const LightWaveSurface* surface,
                                                 const LightWaveVertexMap* map) {
    if (!surface || !map || map->name.empty()) return -1;
    int32_t position = 0;
    for (const Channel& channel : CHANNELS) {
        for (const LightWaveTexture& texture : surface->*channel.textures) {
            if (texture.type == LightWaveId("IMAP") && texture.imageMap.vertexMapName == map->name)
                return position;
            ++position;
        }
    }
    return -1;
}

std::string LightWaveObjectImporter::GetLayerName(const Node* node) {
    return node && !node->GetName().empty() ? node->GetName() : std::string("(untitled)");
}

// Converts the ten lists in order with one running unit number. The result is false only without a
// node: a texture that cannot be used is reported and skipped, and the surface is still built.
bool LightWaveObjectImporter::ConvertTextureChannels(Node* node, const LightWaveSurface& surface,
                                                     SurfaceMeshBuilder& builder, ClipMap& clips) {
    if (!node) return false;
    int32_t unit = 0;
    for (size_t c = 0; c < std::size(CHANNELS); ++c) {
        const int32_t before = unit;
        ConvertTextureList(unit, surface.*CHANNELS[c].textures, node, surface, builder, clips,
                           CHANNELS[c].kind);
        if (c == TRANSPARENCY_CHANNEL)
            TransparencyPass(builder, surface, size_t(before), size_t(unit));
    }
    // With this preference, a surface that has any atom gives up its own material values for the
    // defaults. This has to follow the loop, which is what fills TextureAtoms.
    if ((!builder.TextureAtoms.empty() || !builder.EnvironmentAtoms.empty()) &&
        MediaManager::GetBoolPref("LW_DEFAULT_MATERIAL")) {
        for (const ObjectPointer<GlobalState>& state : builder.GlobalStates)
            if (auto* material = DynamicCast<MaterialState>(state.Get())) material->SetDefaults();
    }
    return true;
}

// Turns one list of textures into atoms on the builder. The unit number is passed by reference and
// goes on from list to list; once all units are used, the remaining textures are dropped.
void LightWaveObjectImporter::ConvertTextureList(int32_t& unit,
                                                 const std::vector<LightWaveTexture>& textures,
                                                 Node* node, const LightWaveSurface& surface,
                                                 SurfaceMeshBuilder& builder, ClipMap& clips,
                                                 TextureKind kind) {
    for (const LightWaveTexture& texture : textures) {
        if (unit >= SurfaceMeshBuilder::MAX_UNITS) return;
        // The unit is used up before any check, so a skipped texture does not shift the ones after
        // it and the numbers keep matching FindTextureUnit.
        const int32_t counter = unit++;
        if (texture.enabled == 0) {
            System::LogFunction(
                "\tTexture unit %d on surface %s in layer %s is disabled.  Processing will "
                "continue but this texture will not be applied.\n",
                counter, surface.name.c_str(), GetLayerName(node).c_str());
            continue;
        }
        if (texture.type != LightWaveId("IMAP")) {
            ReportError(
                Quoted(surface, node) + " references a non-image map texture." + NOT_APPLIED, 0);
            continue;
        }
        const int32_t clip = texture.imageMap.clip;
        const auto found = clips.find(clip);
        if (found == clips.end() || !found->second) {
            ReportError(Quoted(surface, node) + " references image map '" + std::to_string(clip) +
                            "' which does not exist." + NOT_APPLIED,
                        0);
            continue;
        }
        // The unit the atom will read its coordinates from: its own, unless the UV map is already
        // held by another unit.
        int32_t layerUnit = counter;
        const std::string& mapName = texture.imageMap.vertexMapName;
        const int32_t projection = texture.imageMap.projection;
        // FindTextureUnit gives a UV map the unit of the first texture that uses it. If units 0
        // and 2 use the same map, the corners filled unit 0 alone, so the second texture finds its
        // own unit incomplete and looks up unit 0 by the map's name.
        if (!builder.IsUnitComplete(counter) && !mapName.empty() && projection == PROJECTION_UV) {
            int32_t shared = -1;
            for (int32_t i = 0; i < SurfaceMeshBuilder::MAX_UNITS && shared < 0; ++i)
                if (builder.UVMapNames[i] == mapName) shared = i;
            if (shared < 0) {
                ReportError(Quoted(surface, node) + " references shared UV map '" + mapName +
                                "' which couldn't be found.  This may happen if the UV map has "
                                "a different set of vertices or polygons from the surface, or "
                                "if the UV map does not contain all the polygons that represent "
                                "this surface." +
                                NOT_APPLIED,
                            0);
                continue;
            }
            if (shared != 0 && shared == counter && builder.TCoords[shared - 1].empty()) {
                ReportError(Quoted(surface, node) + " references image map '" + mapName +
                                "' but it does not contain enough UV coordinates." + NOT_APPLIED,
                            0);
                continue;
            }
            layerUnit = shared;
        }
        // Coordinates are projected only if the polygons did not fill the unit already.
        if (!builder.IsUnitComplete(counter) && projection != PROJECTION_UV) {
            // Only planar and cubic projections give texture coordinates here.
            if (projection != PROJECTION_PLANAR && projection != PROJECTION_CUBIC) {
                ReportError(Quoted(surface, node) + " uses a " + ProjectionName(projection) +
                                " projection (" + std::to_string(projection) +
                                "), which is not supported." + NOT_APPLIED,
                            0);
                continue;
            }
            // Fills the texture's own unit, so layerUnit can stay at counter.
            ProjectTextureCoordinates(texture, counter, builder);
        }

        ObjectPointer<TextureAtom> atom = ChooseAtom(found->second, clip, texture, clips, kind);
        const bool invert = texture.negative != 0;
        // Textures of one clip start from the same atom, which may already be in use with other
        // settings; changing it would change those uses too, so a copy is made. An atom on unit 0
        // that is wanted on unit 1 is copied, while a unit of -1 counts as not yet taken. A
        // difference in negation or in additive against multiplying blending also calls for a
        // copy.
        if ((atom->CoordUnit != -1 && atom->CoordUnit != layerUnit) || atom->Negate != invert ||
            (atom->BlendMode == TextureAtom::BM_MULTIPLY &&
             texture.opacityType == BLEND_ADDITIVE) ||
            (atom->BlendMode == TextureAtom::BM_ADD && texture.opacityType != BLEND_ADDITIVE)) {
            // If the copy fails, the shared atom is used after all.
            ObjectPointer<TextureAtom> copy = CloneQuietly<TextureAtom>(atom);
            if (copy) atom = copy;
        }
        // Marks the atom as taken for this unit, which is what the test above sees when the clip
        // comes up again.
        atom->CoordUnit = layerUnit;
        ApplyTextureLayer(atom, texture, builder, surface);
        builder.TextureAtoms.push_back(atom);
    }
}

// Returns the atom a texture needs for its clip: the clip's own, a bump atom or an alter-material
// atom. A newly made one takes the clip's place in both maps, so later textures of that clip find
// it there. Those maps also keep the returned plain pointer alive.
TextureAtom* LightWaveObjectImporter::ChooseAtom(TextureAtom* clipAtom, int32_t clip,
                                                 const LightWaveTexture& texture, ClipMap& clips,
                                                 TextureKind kind) {
    // Replacing the clip's atom in the maps may release it.
    const ObjectPointer<TextureAtom> keep = clipAtom;
    if (kind == TextureKind::PLAIN) {
        // Bump blending needs a BumpAtom; for any other blending, or if the clip has been
        // converted before, the clip's atom serves as it is.
        if (texture.opacityType != BLEND_BUMP || DynamicCast<BumpAtom>(clipAtom)) return clipAtom;
        // The new atom takes over the name and the image, so lookups by image name lead to it from
        // now on.
        auto* bump = new BumpAtom(clipAtom->GetName(), clipAtom->GetImageName());
        bump->Filter = Texture::LINEAR_NEAREST;
        clips[clip] = bump;
        m_textureAtoms[clipAtom->GetImageName()] = bump;
        return bump;
    }
    const Image* image = FindLoadedImage(clipAtom->GetImageName());
    const bool alpha8 = image && image->GetFormat() == Image::IT_ALPHA8;
    const bool hasAlpha = image && Image::HasAlpha(image->GetFormat());
    const int32_t target = kind == TextureKind::SPECULAR ? AlterMaterialAtom::AT_SPECULAR
                                                         : AlterMaterialAtom::AT_SHININESS;
    // Specular takes the alpha of an alpha-only image and otherwise the colour, even if the image
    // has alpha as well. Glossiness is a single number, so it prefers alpha where there is any and
    // else reads red. An image that is not loaded counts as one without alpha.
    const int32_t source =
        kind == TextureKind::SPECULAR
            ? (alpha8 ? AlterMaterialAtom::AS_A : AlterMaterialAtom::AS_RGB)
            : (alpha8 || hasAlpha ? AlterMaterialAtom::AS_A : AlterMaterialAtom::AS_R);
    auto* alter = DynamicCast<AlterMaterialAtom>(clipAtom);
    if (!alter) {
        alter = new AlterMaterialAtom(clipAtom->GetName(), clipAtom->GetImageName());
        clips[clip] = alter;
        m_textureAtoms[clipAtom->GetImageName()] = alter;
        alter->SetAlterSource(source, target);
    } else if (alter->GetAlterSource(target) == AlterMaterialAtom::AS_NONE) {
        alter->SetAlterSource(source, target);
    }
    return alter;
}

// Writes the texture's wrap, negation and blending into the atom, and for alpha blending also sets
// up the surface's alpha state. The caller has made a copy beforehand if the atom's settings
// conflicted.
void LightWaveObjectImporter::ApplyTextureLayer(TextureAtom* atom, const LightWaveTexture& texture,
                                                SurfaceMeshBuilder& builder,
                                                const LightWaveSurface& surface) {
    const int32_t wraps[2] = {WrapOf(texture.imageMap.widthWrap),
                              WrapOf(texture.imageMap.heightWrap)};
    // Axis 0 is the width and axis 1 the height. A wrap value without a matching mode leaves the
    // atom's own setting.
    for (int axis = 0; axis < 2; ++axis)
        if (wraps[axis] >= 0) atom->Wrap[axis] = wraps[axis];
    if (texture.negative != 0) atom->Negate = true;

    const bool blendModes = MediaManager::GetBoolPref("LW_USE_BLENDMODE");
    switch (texture.opacityType) {
        case BLEND_NORMAL:
            // With the preference off, the atom keeps the blend mode it came with.
            if (blendModes) atom->BlendMode = TextureAtom::BM_REPLACE;
            break;
        case BLEND_MULTIPLY:
            atom->BlendMode = TextureAtom::BM_MULTIPLY;
            break;
        case BLEND_ALPHA: {
            atom->BlendMode = TextureAtom::BM_MULTIPLY;
            const std::string name = surface.name + "_AS";
            AlphaState* alpha = PrepareAlphaState(builder, name);
            // With pixel blending the texture's alpha fades the surface. Without it, and if the
            // preference allows, alpha cuts it out instead: a texel of alpha 0.6 passes the test
            // against 0.5 and one of 0.4 is dropped.
            if (texture.imageMap.pixelBlending != 0) {
                alpha->BlendEnabled = true;
            } else if (MediaManager::GetBoolPref("LW_USE_ALPHATEST")) {
                alpha->BlendEnabled = false;
                alpha->TestEnabled = true;
                alpha->Test = AlphaState::TF_GREATER;
                alpha->Reference = 0.5f;
            }
            StoreAlphaState(builder, alpha);
            break;
        }
        case BLEND_BUMP:
            atom->BlendMode = TextureAtom::BM_MULTIPLY;
            // Takes effect on a BumpAtom alone. A specularity or glossiness texture with this
            // opacity type has an alter-material atom from ChooseAtom and gets no strength. A
            // surface bump of 0 leaves the atom's own strength.
            if (surface.bump.value != 0.0f)
                if (auto* bump = DynamicCast<BumpAtom>(atom))
                    bump->SetBumpStrength(surface.bump.value);
            break;
        case BLEND_ADDITIVE:
            if (blendModes) atom->BlendMode = TextureAtom::BM_ADD;
            break;
        default:
            break;
    }
}

// Gives the alpha state to change: the one the builder already holds, so that settings from
// several textures add up, or else the importer's own, set to ordinary alpha blending factors. The
// name is used in the second case only. Callers hand the state to StoreAlphaState afterwards,
// which puts it on the builder.
AlphaState* LightWaveObjectImporter::PrepareAlphaState(SurfaceMeshBuilder& builder,
                                                       const std::string& name) {
    for (const ObjectPointer<GlobalState>& state : builder.GlobalStates)
        if (auto* alpha = DynamicCast<AlphaState>(state.Get())) return alpha;
    AlphaState* alpha = m_alphaState;
    alpha->SetName(name);
    alpha->ConstantColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    alpha->SrcBlend = AlphaState::SBF_SRC_ALPHA;
    alpha->DstBlend = AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
    alpha->TestEnabled = false;
    alpha->Test = AlphaState::TF_ALWAYS;
    alpha->Reference = 0.0f;
    return alpha;
}

// Registers the state under its name and puts the result in place of the alpha state the builder
// holds, or appends it if there is none. The surface thus does not collect several alpha states.
void LightWaveObjectImporter::StoreAlphaState(SurfaceMeshBuilder& builder, AlphaState* alpha) {
    GlobalState* state = RegisterState(alpha->GetName(), alpha);
    for (ObjectPointer<GlobalState>& held : builder.GlobalStates) {
        if (DynamicCast<AlphaState>(held.Get())) {
            held = state;
            return;
        }
    }
    builder.GlobalStates.push_back(state);
}

// Makes the surface blend where its transparency textures say so. The range is given in positions
// of the builder's atom list, with last excluded.
void LightWaveObjectImporter::TransparencyPass(SurfaceMeshBuilder& builder,
                                               const LightWaveSurface& surface, size_t first,
                                               size_t last) {
    // Skipped textures use up a unit but add no atom, so the end of the range is held to the
    // length of the list.
    last = std::min(last, builder.TextureAtoms.size());
    for (size_t i = first; i < last; ++i) {
        TextureAtom* atom = builder.TextureAtoms[i];
        // Bump and alter-material atoms are passed over: the exact type is asked for, not a
        // derived one.
        if (!atom || !atom->IsExactly(TextureAtom::TYPE)) continue;
        Image* image = FindLoadedImage(atom->GetImageName());
        if (!image || !image->IsCatalogImage()) continue;
        AlphaState* alpha = PrepareAlphaState(builder, surface.name + "_AS");
        alpha->BlendEnabled = true;
        const int32_t format = image->GetFormat();
        if (format == Image::IT_ALPHA8 || format == Image::IT_LUMINANCE8) {
            // Brightness is read as alpha from here on. The format is changed on the catalog's
            // image itself, so whatever else uses that image sees the change.
            image->SetFormat(Image::IT_ALPHA8);
            // The surface adds no colour of its own and dims what lies behind it by its alpha: at
            // alpha 0.25, 75 percent of the background remains.
            alpha->SrcBlend = AlphaState::SBF_ZERO;
            alpha->DstBlend = AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
        }
        StoreAlphaState(builder, alpha);
    }
}

// Gives the unit one coordinate per vertex by carrying the positions into the texture's own frame
// and dropping one axis. Planar projection drops the axis named by the texture, cubic one chosen
// per vertex from its normal. Needs the builder's positions, so it has to run before they are
// released.
void LightWaveObjectImporter::ProjectTextureCoordinates(const LightWaveTexture& texture,
                                                        int32_t unit, SurfaceMeshBuilder& builder) {
    const int32_t projection = texture.imageMap.projection;
    if (projection != PROJECTION_PLANAR && projection != PROJECTION_CUBIC) return;
    if (unit < 0 || unit >= SurfaceMeshBuilder::MAX_UNITS) return;
    const LightWaveTextureMapping& mapping = texture.mapping;
    const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");
    // The sign for z, used for the angles, the centre and the projected coordinate alike, so that
    // they follow the mirrored positions.
    const float s = swapZ ? -1.0f : 1.0f;

    Matrix3f rotation;
    rotation.FromEulerAnglesYXZ(s * mapping.rotation[0], mapping.rotation[1], mapping.rotation[2]);
    rotation.Orthonormalize();
    // Flips the sign of the third row and column except where they cross, which equals mirroring z
    // before and after the rotation.
    if (swapZ) {
        rotation(0, 2) = -rotation(0, 2);
        rotation(1, 2) = -rotation(1, 2);
        rotation(2, 0) = -rotation(2, 0);
        rotation(2, 1) = -rotation(2, 1);
    }
    Transformation frame;
    frame.SetRotate(rotation);
    frame.SetTranslate(Vector3f(mapping.center[0], mapping.center[1], s * mapping.center[2]));
    frame.SetScale(Vector3f(mapping.size[0], mapping.size[1], mapping.size[2]));

    std::vector<Vector2f>& coordinates = builder.TCoords[unit];
    // Values that covered just some of the vertices are thrown away; the loop then gives every
    // vertex one, in the order of the positions.
    coordinates.clear();
    coordinates.reserve(builder.Positions.size());
    for (size_t v = 0; v < builder.Positions.size(); ++v) {
        // The inverse takes a position back into the texture's frame. Without rotation, x = 2 with
        // centre 1 and size 2 becomes (2 - 1) / 2 = 0.5. The positions still include the layer's
        // pivot, which is subtracted later, when the vertex buffer is written.
        const Vector3f p = frame.ApplyInverse(builder.Positions[v]);
        int32_t axis = texture.imageMap.axis;
        if (projection == PROJECTION_CUBIC) {
            const Vector3f n = v < builder.Normals.size() ? builder.Normals[v] : Vector3f();
            const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
            // The largest component of the normal decides which side of the cube the vertex
            // belongs to. An exact tie for the largest goes to z: the normal (1, 1, 0) gives axis
            // 2.
            axis = ax > ay && ax > az ? 0 : (ay > ax && ay > az ? 1 : 2);
        }
        // Axis 0 projects onto z and y, axis 1 onto x and z, and any other value onto x and y.
        Vector2f uv = axis == 0 ? Vector2f(s * p.z, p.y)
                                : (axis == 1 ? Vector2f(p.x, s * p.z) : Vector2f(p.x, p.y));
        // Moves the centre of the frame to the middle of the image: a vertex at the centre gets
        // (0.5, 0.5), and frame coordinates from -0.5 to 0.5 cover the image once.
        coordinates.push_back(Vector2f(uv.x + 0.5f, uv.y + 0.5f));
    }
}

}  // namespace QOR
