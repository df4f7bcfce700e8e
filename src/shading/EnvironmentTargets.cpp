/*
 * Implements the parts of the environment targets that draw nothing themselves: the gate in front
 * of a pass, changes of plane and image format, streaming, cloning and the string tree. Loading
 * takes two steps: LoadTargets reads link identifiers and fields in the order SaveTargets wrote
 * them, and LinkTargets later turns the identifiers into objects, in that same order. Cloning is
 * alike: CopyTargets shares the original's links, then RelinkTargets swaps in the clones the map
 * holds. SaveTargets, LoadTargets and TargetsSize describe one record, so a field or version
 * condition changed in one must change in all three.
 */
#include "shading/EnvironmentTargets.h"

#include <utility>

#include "object/Stream.h"
#include "object/StreamVersion.h"
#include "object/StringTree.h"
#include "scene/Triangles.h"
#include "system/System.h"

namespace QOR {

namespace {

// The versions that added the sky inheritance and the cube's own depth range.
constexpr StreamVersion VERSION_INHERIT_SKY(4, 16);
// In the record this version guards only the CustomNearFar flag; the two range values are written
// for older versions too.
constexpr StreamVersion VERSION_NEAR_FAR(4, 18);

// Null covers no map, an empty link, an object that was not cloned and a clone of another type.
// The callers treat them alike and keep the link they have.
template <class T> T* CloneOf(CloneMap* map, const Object* object) {
    if (!map || !object) return nullptr;
    Object** found = map->Find(object);
    return found ? DynamicCast<T>(*found) : nullptr;
}

// Each call takes the next identifier, so the order of the calls decides which link gets which
// object. An object that is not a Spatial gives null.
Spatial* NextSpatial(Stream& stream, StreamLink* link) {
    return DynamicCast<Spatial>(stream.GetFromMap(stream.ReadLinkID(link)));
}

// A side the record gives, checked before anything is allocated for it.
bool CheckSide(Stream& stream, int32_t side, int32_t limit, const char* failure) {
    // Only the upper bound fails the stream: a planar side of 4096 passes and 4097 does not. Zero
    // and negative sides pass here and are turned down when the image is made.
    if (side <= limit) return true;
    stream.Fail(failure);
    return false;
}

}  // namespace

// Null means either an empty link or an object that is not a Triangles, so IsReady covers both
// with one test.
Triangles* PlanarTargets::GetPlane() const { return DynamicCast<Triangles>(Plane.Get()); }

bool CubicTargets::BeginPass() {
    if (UpToDate) return false;
    // Set before the readiness test, so a cube without scene or origin also counts as done and
    // needs the flag cleared once they are set. It also makes a nested call during the draw return
    // false instead of starting the same pass again.
    UpToDate = true;
    return Dynamic && IsReady();
}

bool PlanarTargets::BeginPass() {
    if (UpToDate) return false;
    UpToDate = true;
    return IsReady();
}

bool PlanarTargets::SetPlane(Triangles* plane) {
    // Null skips the test and goes on to clear the link. LinkTargets and RelinkTargets assign
    // Plane directly and so bypass this check.
    if (plane && plane->GetTriangleQuantity() <= 0) return false;
    Plane = plane;
    return true;
}

bool EnvironmentTargets::UpdateImageFormat(bool hdr, int32_t format) {
    // ImageHDR describes the existing image, so without one it stays as it is and nothing counts
    // as changed.
    if (ImageHDR == hdr || !TargetImage) return false;
    // The target was made over the texture in the old format, so it has to go before the image
    // changes; a later pass makes a new one.
    Target.Leave();
    ImageHDR = hdr;
    TargetImage->SetFormat(format);
    // Null data with the old width and height drops the pixels and keeps the size.
    TargetImage->SetData(nullptr, TargetImage->GetWidth(), TargetImage->GetHeight());
    // Every renderer's copy of the texture goes, to be made in the new format when the next
    // target is made over it. (A copy kept for upload later would be uploaded from the
    // image's pixels after the pass drew into it.)
    if (TargetTexture) TargetTexture->Release();
    return true;
}

void EnvironmentTargets::SetTexture(Texture* texture) {
    // The mark is set only on a real texture; null is accepted and empties the pointer.
    if (texture) texture->SetOffscreen(true);
    TargetTexture = texture;
}

}  // namespace QOR

namespace QOR {

// ---- Records ------------------------------------------------------------------------------

void PlanarTargets::LoadTargets(TextureAtom& atom, Stream& stream, StreamLink* link,
                                const char* prefix, bool hdr) {
    // Only identifiers are read here, as the objects may not exist yet. Every failed read returns
    // at once, leaving the later fields untouched and no image made.
    if (stream.HasFailed() || !stream.ReadLinks(2, link)) return;
    if (!stream.ReadInt(Width) || !stream.ReadInt(Height)) return;
    // The positions in this array must match the flags array in SaveTargets, since the record
    // holds nothing to tell one flag from another.
    bool flags[5] = {};
    if (!stream.ReadBools(5, flags)) return;
    FalloffPixel = flags[0];
    FalloffIntersect = flags[1];
    PlaneSideCheck = flags[2];
    Sorted = flags[3];
    ZPass = flags[4];
    // For an older file the left side is false and nothing is read, so InheritSky keeps its value
    // and the stream position stays right.
    if (stream.GetVersion().IsAtLeast(VERSION_INHERIT_SKY) && !stream.ReadBool(InheritSky)) return;
    // Checked before the image is made, so an oversized record fails without allocating. A width
    // over the limit ends the test, and the height is then not looked at.
    if (!CheckSide(stream, Width, MAX_LOADED_TARGET_SIDE, "a planar target is too wide") ||
        !CheckSide(stream, Height, MAX_LOADED_TARGET_SIDE, "a planar target is too high")) {
        return;
    }
    Carve = false;
    // A size below 1, such as 0 x 64, is logged but does not fail the stream: the rest of the file
    // still loads, and this atom has no image.
    if (!CreateTargetImage(atom, prefix, hdr)) {
        System::LogFunction("Stream::Load: %s has a render target of %d x %d: it draws nothing\n",
                            atom.GetName().c_str(), Width, Height);
    }
}

void PlanarTargets::SaveTargets(Stream& stream) const {
    stream.WriteLinkID(Scene.Get());
    stream.WriteLinkID(Plane.Get());
    stream.WriteValue(Width);
    stream.WriteValue(Height);
    const bool flags[5] = {FalloffPixel, FalloffIntersect, PlaneSideCheck, Sorted, ZPass};
    stream.WriteBools(5, flags);
    if (stream.GetVersion().IsAtLeast(VERSION_INHERIT_SKY)) stream.WriteBool(InheritSky);
}

// With int32 sides and one-byte bools this is 8 + 5 = 13 bytes besides the two link identifiers,
// and 14 from 4.16 on.
uint64_t PlanarTargets::TargetsSize(const StreamVersion& version) const {
    return 2 * Stream::LINK_ID_SIZE + Stream::SizeOf(Width, Height) + 5 * sizeof(bool) +
           (version.IsAtLeast(VERSION_INHERIT_SKY) ? sizeof(bool) : 0);
}

void PlanarTargets::LinkTargets(Stream& stream, StreamLink* link) {
    Scene = NextSpatial(stream, link);
    // A plane without triangles is kept: the pass draws nothing while it has none.
    Plane = DynamicCast<Triangles>(NextSpatial(stream, link));
}

// The links own nothing, so a scene or plane reachable only from here has to be registered to be
// in the file its identifier refers to.
void PlanarTargets::RegisterTargets(Stream& stream) const {
    if (Spatial* scene = Scene.Get()) scene->Register(stream);
    if (Spatial* plane = Plane.Get()) plane->Register(stream);
}

void CubicTargets::LoadTargets(TextureAtom& atom, Stream& stream, StreamLink* link,
                               const char* prefix, bool hdr) {
    if (stream.HasFailed() || !stream.ReadLinks(2, link)) return;
    if (!stream.ReadInt(CubeSide) || !stream.ReadBool(Dynamic)) return;
    if (!stream.ReadInt(UpdateMask) || !stream.ReadBool(Sorted) || !stream.ReadBool(ZPass)) return;
    // The range is in the record whatever the version, so it is read before the version test to
    // keep the following fields in place. For files before 4.18 the values are then thrown away.
    float range[2] = {};
    if (!stream.ReadInts(2, range)) return;
    const StreamVersion& version = stream.GetVersion();
    if (version.IsAtLeast(VERSION_NEAR_FAR)) {
        Near = range[0];
        Far = range[1];
        if (!stream.ReadBool(CustomNearFar)) return;
    }
    if (version.IsAtLeast(VERSION_INHERIT_SKY) && !stream.ReadBool(InheritSky)) return;
    ActualCubeSide = CubeSide;
    // A static cube ends here with the image name it read. It allocates no faces, so its side is
    // not checked against the limit; ActualCubeSide is set above because both sorts need it.
    if (!Dynamic) return;
    if (!CheckSide(stream, CubeSide, MAX_LOADED_CUBE_SIDE, "a cube face is too large")) return;
    if (!CreateCubeImage(atom, prefix, hdr)) {
        System::LogFunction("Stream::Load: %s has cube faces of side %d: it draws nothing\n",
                            atom.GetName().c_str(), CubeSide);
    }
}

void CubicTargets::SaveTargets(Stream& stream) const {
    stream.WriteLinkID(Scene.Get());
    stream.WriteLinkID(Origin.Get());
    stream.WriteValue(CubeSide);
    stream.WriteBool(Dynamic);
    stream.WriteValue(UpdateMask);
    stream.WriteBool(Sorted);
    stream.WriteBool(ZPass);
    stream.WriteValue(Near);
    stream.WriteValue(Far);
    const StreamVersion& version = stream.GetVersion();
    if (version.IsAtLeast(VERSION_NEAR_FAR)) stream.WriteBool(CustomNearFar);
    if (version.IsAtLeast(VERSION_INHERIT_SKY)) stream.WriteBool(InheritSky);
}

// Four 4-byte values and three one-byte bools make 19 bytes besides the links, 20 from 4.16 on and
// 21 from 4.18 on.
uint64_t CubicTargets::TargetsSize(const StreamVersion& version) const {
    return 2 * Stream::LINK_ID_SIZE + Stream::SizeOf(CubeSide, UpdateMask, Near, Far) +
           3 * sizeof(bool) + (version.IsAtLeast(VERSION_NEAR_FAR) ? sizeof(bool) : 0) +
           (version.IsAtLeast(VERSION_INHERIT_SKY) ? sizeof(bool) : 0);
}

void CubicTargets::LinkTargets(Stream& stream, StreamLink* link) {
    Scene = NextSpatial(stream, link);
    Origin = NextSpatial(stream, link);
}

void CubicTargets::RegisterTargets(Stream& stream) const {
    if (Spatial* scene = Scene.Get()) scene->Register(stream);
    if (Spatial* origin = Origin.Get()) origin->Register(stream);
}

const std::string& CubicTargets::SavedImageName(const TextureAtom& atom) const {
    // Static because the method returns a reference, which must stay valid after the call.
    static const std::string NONE;
    return Dynamic ? NONE : atom.ImageName;
}

}  // namespace QOR

namespace QOR {

// ---- Clones -------------------------------------------------------------------------------

void PlanarTargets::CopyTargets(PlanarTargets& copy) const {
    copy.FalloffPixel = FalloffPixel;
    copy.FalloffIntersect = FalloffIntersect;
    copy.PlaneSideCheck = PlaneSideCheck;
    copy.Carve = Carve;
    copy.Sorted = Sorted;
    copy.ZPass = ZPass;
    // An empty link leaves the copy's own scene alone instead of clearing it.
    if (Scene.Get()) copy.Scene = Scene.Get();
    // SetPlane repeats the triangle check, so a plane that has no triangles by now is not handed
    // to the copy.
    if (Triangles* plane = GetPlane()) copy.SetPlane(plane);
}

// The link's present object is the key of the lookup, so this runs on a clone whose links still
// point to the originals. Objects outside the cloned part are not in the map and stay shared.
void PlanarTargets::RelinkTargets(CloneMap* map) {
    if (Spatial* scene = CloneOf<Spatial>(map, Scene.Get())) Scene = scene;
    if (Triangles* plane = CloneOf<Triangles>(map, Plane.Get())) Plane = plane;
}

void CubicTargets::CopyTargets(CubicTargets& copy) const {
    copy.UpdateMask = UpdateMask;
    copy.Sorted = Sorted;
    copy.ZPass = ZPass;
    copy.Near = Near;
    copy.Far = Far;
    copy.CustomNearFar = CustomNearFar;
    // The copy's own Dynamic decides: a static copy gets the mask and depth range above but no
    // links, as it renders nothing.
    if (!copy.Dynamic) return;
    if (Scene.Get()) copy.Scene = Scene.Get();
    if (Origin.Get()) copy.Origin = Origin.Get();
}

void CubicTargets::RelinkTargets(CloneMap* map) {
    // Scene and origin are looked up separately: if only the origin was cloned, the clone renders
    // the original scene around the new origin.
    if (Spatial* scene = CloneOf<Spatial>(map, Scene.Get())) Scene = scene;
    if (Spatial* origin = CloneOf<Spatial>(map, Origin.Get())) Origin = origin;
}

}  // namespace QOR

namespace QOR {

// ---- String trees -------------------------------------------------------------------------

namespace {

// The name and identifier lines of a linked object, when there is one.
void AppendLink(StringTree& tree, const char* nameLabel, const char* idLabel,
                const Spatial* object) {
    // An empty link adds no lines at all, so the number of lines varies: with both links set each
    // kind appends 14, otherwise two fewer per empty link.
    if (!object) return;
    tree.Append(StringTree::FormatString(nameLabel, object->GetName().c_str()));
    tree.Append(StringTree::FormatUnsigned(idLabel, unsigned(object->GetID())));
}

}  // namespace

void PlanarTargets::AppendTargetLines(StringTree& tree) const {
    AppendLink(tree, "SceneName =", "SceneID =", Scene.Get());
    AppendLink(tree, "PlaneName =", "PlaneID =", Plane.Get());
    // The first pair is the size asked for, the second the rounded size of the image, so the two
    // can differ.
    const std::pair<const char*, int> sizes[] = {{"width =", Width},
                                                 {"height =", Height},
                                                 {"actualWidth =", ActualWidth},
                                                 {"actualHeight =", ActualHeight}};
    for (const auto& [label, value] : sizes) tree.Append(StringTree::FormatInt(label, value));
    const std::pair<const char*, bool> flags[] = {{"falloffPixel =", FalloffPixel},
                                                  {"falloffIntersect =", FalloffIntersect},
                                                  {"planeSideCheck =", PlaneSideCheck},
                                                  {"sorted =", Sorted},
                                                  {"zPass =", ZPass},
                                                  {"inheritSky =", InheritSky}};
    for (const auto& [label, value] : flags) tree.Append(StringTree::FormatBool(label, value));
}

void CubicTargets::AppendTargetLines(StringTree& tree) const {
    AppendLink(tree, "sceneName =", "sceneID =", Scene.Get());
    AppendLink(tree, "originName =", "originID =", Origin.Get());
    tree.Append(StringTree::FormatInt("cubeSide =", CubeSide));
    tree.Append(StringTree::FormatInt("actualCubeSide =", ActualCubeSide));
    tree.Append(StringTree::FormatBool("dynamic =", Dynamic));
    tree.Append(StringTree::FormatInt("updateMask =", UpdateMask));
    tree.Append(StringTree::FormatBool("sorted =", Sorted));
    tree.Append(StringTree::FormatBool("zPass =", ZPass));
    // The range is listed even while customNearFar is false, when the face cameras use the scene
    // camera's range instead.
    tree.Append(StringTree::FormatFloat("near =", Near));
    tree.Append(StringTree::FormatFloat("far =", Far));
    tree.Append(StringTree::FormatBool("customNearFar =", CustomNearFar));
    tree.Append(StringTree::FormatBool("inheritSky =", InheritSky));
}

}  // namespace QOR
