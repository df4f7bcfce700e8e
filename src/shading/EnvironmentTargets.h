// EnvironmentTargets: what the reflection and refraction twins that render their own
// images point to. A cubic atom renders a scene around an origin object (or, when it is not
// dynamic, samples a fixed cube image); a planar atom renders a scene mirrored in, or seen
// through, a plane geometry. The links hold no references and forget objects that die.
#pragma once

#include <cstdint>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "object/Object.h"
#include "object/StringTree.h"
#include "scene/SpatialLink.h"
#include "shading/PassTarget.h"
#include "shading/TextureAtom.h"

namespace QOR {

class Camera;
class Image;
class Renderer;
class ShadingAtom;
class Stream;
class StreamLink;
class StreamVersion;
class StringTree;
class Triangles;

// What both kinds share: the redraw flag, the scene drawn, the culler options, the render
// target and the image drawn into.
struct EnvironmentTargets {
    // The catalog texture a core effect samples the image through, marked as a render
    // target (given by the effect's compilation).
    void SetTexture(Texture* texture);

    // The image is drawn only while this is false; drawing sets it.
    bool UpToDate = true;
    bool Sorted = false;
    bool ZPass = false;
    // The sky of the scene's root is drawn when the scene has none of its own.
    bool InheritSky = true;
    PassTarget Target;
    SpatialLink Scene;
    ObjectPointer<Texture> TargetTexture;
    // The image of the render target (made by the atom).
    ObjectPointer<Image> TargetImage;
    // The image has 16-bit float channels (the atom's HDR when the image was made).
    bool ImageHDR = false;

protected:
    // A pass asks for the format: when the image was made in the other one, its target and
    // renderer registration go, and the image takes the format (new pixels, the same size)
    // for the textures to upload it again; false when nothing changed.
    bool UpdateImageFormat(bool hdr, int32_t format);
};

// The largest render-target side a loaded planar atom may ask for, and a loaded cube's face
// side: a record asking for more fails to load instead of allocating for it.
constexpr int32_t MAX_LOADED_TARGET_SIDE = 4096;
constexpr int32_t MAX_LOADED_CUBE_SIDE = 2048;

struct CubicTargets : EnvironmentTargets {
    // Cube faces, bit k for face k (POSITIVE_X, NEGATIVE_X, POSITIVE_Y, NEGATIVE_Y,
    // POSITIVE_Z, NEGATIVE_Z).
    static constexpr int32_t NO_FACES = 0;
    static constexpr int32_t ALL_FACES = 63;

    bool IsDynamic() const { return Dynamic; }
    // A dynamic cube needs a scene and an origin to render.
    bool IsReady() const { return Scene.Get() && Origin.Get(); }
    // The gate of a cube pass: false while the cube is up to date; otherwise marks it up
    // to date and answers whether there is anything to draw (a dynamic cube with scene and
    // origin).
    bool BeginPass();

    // The pass of a dynamic cube: the scene drawn six times (the faces of UpdateMask) into
    // the faces of TargetTexture, from the centre of the origin's world bound with 90-degree
    // face cameras; the origin itself is hidden meanwhile. The scene camera is borrowed as
    // the face camera and put back exactly, with every renderer state the pass touches. An
    // image made in the other format than hdr asks for is made again first.
    void RenderCube(ShadingAtom* atom, Renderer* renderer, bool hdr);
    // Makes the cube image of ActualCubeSide per face, named prefix + the atom's object
    // identifier + ".tga", with 16-bit float channels for hdr, and names it in the atom;
    // false (nothing changed) below 1.
    bool CreateCubeImage(TextureAtom& atom, const char* prefix, bool hdr);

    // The record after the texture record: scene and origin (links), CubeSide, Dynamic,
    // UpdateMask, Sorted, ZPass, Near, Far; from version 4.18 on CustomNearFar, from 4.16 on
    // InheritSky. Near and far are taken only from files of 4.18 and later. Loading makes a
    // dynamic atom's cube image (named after the atom); a static atom keeps the image name it
    // read. The links hold no references: the scene and the origin are saved with the atom.
    void LoadTargets(TextureAtom& atom, Stream& stream, StreamLink* link, const char* prefix,
                     bool hdr);
    void SaveTargets(Stream& stream) const;
    uint64_t TargetsSize(const StreamVersion& version) const;
    void LinkTargets(Stream& stream, StreamLink* link);
    void RegisterTargets(Stream& stream) const;
    // The image name the record carries: a dynamic cube's is made again when it loads.
    const std::string& SavedImageName(const TextureAtom& atom) const;

    // A clone's settings (the clone was made of the same kind, with a cube image of its own
    // when dynamic): the mask, culler options and depth range; the scene and origin are
    // shared by a dynamic clone only; InheritSky keeps the clone's own.
    void CopyTargets(CubicTargets& copy) const;
    // The scene and origin become their clones where the map holds them.
    void RelinkTargets(CloneMap* map);
    // The lines of the string tree after the base's.
    void AppendTargetLines(StringTree& tree) const;

    // Fixed at construction and by loading.
    bool Dynamic = true;
    // The faces to redraw; the renderer starts no pass while it is 0 or below.
    int32_t UpdateMask = ALL_FACES;
    int32_t CubeSide = 0;
    int32_t ActualCubeSide = 0;
    // The depth range of the face cameras while CustomNearFar is on (else the camera's).
    float Near = 0.01f;
    float Far = 100.0f;
    bool CustomNearFar = false;
    SpatialLink Origin;
};

struct PlanarTargets : EnvironmentTargets {
    Triangles* GetPlane() const;
    // Refuses (keeping the plane as it was) a Triangles without triangles; null clears.
    bool SetPlane(Triangles* plane);
    // A planar target needs a scene and a plane to render.
    bool IsReady() const { return Scene.Get() && GetPlane(); }
    // The gate of a planar pass: false while the image is up to date; otherwise marks it up
    // to date and answers whether there is anything to draw (scene and plane).
    bool BeginPass();

    // The pass of a planar reflection (the scene mirrored in the plane, culling reversed)
    // or refraction (the scene as the camera sees it) into TargetTexture, clipped at the
    // plane by an oblique near plane. Nothing is drawn while up to date, without scene,
    // plane (or its first triangle) or perspective camera, or while the camera is behind
    // the plane (PlaneSideCheck). Every renderer state the pass touches is put back. An
    // image made in the other format than hdr asks for is made again first.
    void RenderPlanar(ShadingAtom* atom, Renderer* renderer, bool reflection, bool hdr);
    // Makes the render-target image of the rounded size, named prefix + the atom's object
    // identifier, with 16-bit float channels for hdr, and names it in the atom; false
    // (nothing changed) below 1 x 1.
    bool CreateTargetImage(TextureAtom& atom, const char* prefix, bool hdr);

    // The record after the texture record: scene and plane (links), Width, Height,
    // FalloffPixel, FalloffIntersect, PlaneSideCheck, Sorted, ZPass, and from version 4.16 on
    // InheritSky (Carve is not streamed). Loading rounds the size and makes the image, named
    // after the atom, so the record carries no image name. The links hold no references: the
    // scene and the plane are saved with the atom.
    void LoadTargets(TextureAtom& atom, Stream& stream, StreamLink* link, const char* prefix,
                     bool hdr);
    void SaveTargets(Stream& stream) const;
    uint64_t TargetsSize(const StreamVersion& version) const;
    void LinkTargets(Stream& stream, StreamLink* link);
    void RegisterTargets(Stream& stream) const;

    // A clone's settings (the clone has a render target of its own): the falloff, side
    // check, carving and culler options; the scene is shared, and the plane while it has a
    // triangle; InheritSky keeps the clone's own.
    void CopyTargets(PlanarTargets& copy) const;
    // The scene and plane become their clones where the map holds them.
    void RelinkTargets(CloneMap* map);
    // The lines of the string tree after the base's.
    void AppendTargetLines(StringTree& tree) const;

    // The alpha falloff pass runs its per-pixel (else per-vertex) program, of the
    // intersection (else distance) kind.
    bool FalloffPixel = true;
    bool FalloffIntersect = true;
    bool PlaneSideCheck = true;
    // Drawing is restricted to the plane's pixels through the stencil buffer.
    bool Carve = false;
    int32_t Width = 64;
    int32_t Height = 64;
    int32_t ActualWidth = 64;
    int32_t ActualHeight = 64;
    // The frame buffer was made with a stencil attachment.
    bool StencilAvailable = false;
    SpatialLink Plane;
    // The plane in view space (for the oblique near plane and the program constants) and a
    // view-space point of it, as the last pass computed them.
    float ClipPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float PlaneOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The string tree of an environment atom: its type and name, the base's tree, its lines.
template <class Atom, class Base>
std::unique_ptr<StringTree> EnvironmentStrings(const Atom& atom, const Base& base) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(Atom::TYPE, atom.GetName().c_str()));
    tree->AppendChild(base.Base::SaveStrings(nullptr));
    atom.AppendTargetLines(*tree);
    return tree;
}

// The CreateClone of an environment atom: a new atom of the class made the way the original
// was (a render target or cube image of its own, or the same fixed image), filled by
// CloneData. The TextureAtom part of CloneData copies the image name, so the clone's own is
// put back afterwards.
template <class Atom> void CloneEnvironmentAtom(const Atom& atom, Atom* copy, CloneMap* map) {
    const std::string own = copy->ImageName;
    atom.CloneData(copy, map);
    copy->ImageName = own;
}

}  // namespace QOR
