/*
 * Holds a light, an optional projected texture atom and an optional projection camera, and carries
 * them through naming, searching, streaming and cloning. Searches and streaming run the
 * ShadingAtom version first and then visit the parts. Loading takes two steps: Load reads the
 * plain values and the link IDs, and Link later turns the IDs into objects. Cloning does too: the
 * copy starts out sharing the light and the camera, and RelinkClone swaps in their clones.
 */
#include "shading/LightingAtom.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Camera.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(LightingAtom, "QOR.LightingAtom", ShadingAtom)
QOR_IMPLEMENT_FACTORY(LightingAtom)
QOR_REGISTER_FACTORY(LightingAtom)

namespace {

// The object of the next link ID when it is a T, else null.
template <class T> T* NextLinked(Stream& stream, StreamLink* link) {
    // Takes one ID per call, so callers must ask in the order in which Save wrote them. An object
    // of another type comes back as null rather than as a wrong cast.
    return DynamicCast<T>(stream.GetFromMap(stream.ReadLinkID(link)));
}

// The clone of an object in the map when it is a T, else null.
template <class T> T* CloneOf(CloneMap* map, const Object* object) {
    if (!map || !object) return nullptr;
    // Find gives the address of the map's entry, null when the object was not cloned, so it is
    // tested before it is read.
    Object** found = map->Find(object);
    return found ? DynamicCast<T>(*found) : nullptr;
}

}  // namespace

LightingAtom::LightingAtom(const std::string& name, Light* light)
    : ShadingAtom(name), m_light(light) {}

LightingAtom::~LightingAtom() = default;

void LightingAtom::SetName(const std::string& name) {
    ShadingAtom::SetName(name);
    if (m_projection) m_projection->SetName(name + "_Proj");
}

Camera* LightingAtom::GetProjectionCamera() const {
    // The member is typed Object; the static cast holds because SetProjection and Link take only a
    // Camera and RelinkClone tests for one. New code that assigns it must keep to that.
    return static_cast<Camera*>(m_projectionCamera.Get());
}

bool LightingAtom::IsProjector() const {
    return m_light && m_light->Type != Light::LT_AMBIENT && m_projectionCamera && m_projection;
}

void LightingAtom::SetProjectionImage(const std::string& imageName) {
    if (!m_projection) {
        // The name is a placeholder that the SetName call below replaces at once.
        m_projection = new TextureAtom("undefined", imageName, -1);
    } else {
        m_projection->SetImageName(imageName);
    }
    // Setting the atom's own name again passes it on: an atom called Lamp names its projected atom
    // Lamp_Proj.
    SetName(GetName());
}

bool LightingAtom::SetProjection(Camera* camera, const std::string& imageName) {
    m_projectionCamera = camera;
    SetProjectionImage(imageName);
    return true;
}

// ---- Searches -------------------------------------------------------------------------------

Object* LightingAtom::GetObjectByName(const std::string& name) {
    if (Object* found = ShadingAtom::GetObjectByName(name)) return found;
    // The casts give the list a single element type. The first match wins, in the order light,
    // projected atom, camera.
    for (Object* part : {static_cast<Object*>(m_light.Get()),
                         static_cast<Object*>(m_projection.Get()), m_projectionCamera.Get()}) {
        if (!part) continue;
        if (Object* found = part->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void LightingAtom::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    // Unlike the single search this one does not stop at a match; the parts are asked after the
    // atom itself.
    ShadingAtom::GetAllObjectsByName(name, objects);
    for (Object* part : {static_cast<Object*>(m_light.Get()),
                         static_cast<Object*>(m_projection.Get()), m_projectionCamera.Get()}) {
        if (part) part->GetAllObjectsByName(name, objects);
    }
}

Object* LightingAtom::GetObjectByID(uint32_t id) {
    if (Object* found = ShadingAtom::GetObjectByID(id)) return found;
    for (Object* part : {static_cast<Object*>(m_light.Get()),
                         static_cast<Object*>(m_projection.Get()), m_projectionCamera.Get()}) {
        if (!part) continue;
        if (Object* found = part->GetObjectByID(id)) return found;
    }
    return nullptr;
}

// ---- Record ---------------------------------------------------------------------------------

void LightingAtom::Load(Stream& stream, StreamLink* link) {
    ShadingAtom::Load(stream, link);
    // Read only to move past the reserved byte; the value is dropped.
    bool reserved = false;
    if (stream.HasFailed() || !stream.ReadBool(reserved) || !stream.ReadBool(RemoveBackProjection))
        return;
    if (!stream.ReadInt(SaveDiffuse)) return;
    // Three IDs, as many as Save writes and Link consumes.
    stream.ReadLinks(3, link);
}

void LightingAtom::Link(Stream& stream, StreamLink* link) {
    ShadingAtom::Link(stream, link);
    // Same order as the WriteLinkID calls in Save; with two of them swapped, the type test in
    // NextLinked would leave both members null.
    m_light = NextLinked<Light>(stream, link);
    m_projection = NextLinked<TextureAtom>(stream, link);
    m_projectionCamera = NextLinked<Camera>(stream, link);
}

bool LightingAtom::Register(Stream& stream) const {
    // A refusal by the base ends the call before the parts are visited. What the parts themselves
    // answer is ignored.
    if (!ShadingAtom::Register(stream)) return false;
    if (m_light) m_light->Register(stream);
    if (m_projection) m_projection->Register(stream);
    if (m_projectionCamera) m_projectionCamera->Register(stream);
    return true;
}

void LightingAtom::Save(Stream& stream) const {
    ShadingAtom::Save(stream);
    stream.WriteBool(false);
    stream.WriteBool(RemoveBackProjection);
    stream.WriteValue(SaveDiffuse);
    stream.WriteLinkID(m_light);
    stream.WriteLinkID(m_projection);
    stream.WriteLinkID(m_projectionCamera);
}

uint64_t LightingAtom::GetDiskUsed(const StreamVersion& version) const {
    // Here bool() stands for the reserved byte: 1 + 1 + 4 bytes of values, then three link IDs.
    // The sum must change together with Save.
    return ShadingAtom::GetDiskUsed(version) +
           Stream::SizeOf(bool(), RemoveBackProjection, SaveDiffuse) + 3 * Stream::LINK_ID_SIZE;
}

std::unique_ptr<StringTree> LightingAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ShadingAtom::SaveStrings(nullptr));
    // Adds a titled subtree for a part that is set; a null part leaves no entry in the tree.
    const auto titled = [&](const char* title, const Object* part) {
        if (!part) return;
        auto child = std::make_unique<StringTree>();
        child->Append(StringTree::FormatTitle(title));
        child->AppendChild(part->SaveStrings(nullptr));
        tree->AppendChild(std::move(child));
    };
    titled("Light", m_light);
    titled("ProjectionTexAtom", m_projection);
    titled("ProjectionCamera", m_projectionCamera);
    return tree;
}

// ---- Cloning --------------------------------------------------------------------------------

void LightingAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // Only an exact LightingAtom is built here; for a derived type that reaches this method, a
    // plain LightingAtom would lose the type.
    if (!IsExactly(TYPE)) {
        ShadingAtom::CreateClone(clone, map);
        return;
    }
    // The light is shared with the original until RelinkClone finds its clone in the map.
    ObjectPointer<LightingAtom> copy = new LightingAtom(GetName(), m_light);
    CloneData(copy, map);
    clone = copy.Get();
}

void LightingAtom::CloneData(Object* clone, CloneMap* map) const {
    ShadingAtom::CloneData(clone, map);
    auto* copy = DynamicCast<LightingAtom>(clone);
    if (!copy) return;
    // Needs both parts; with only one of them the copy gets neither. The camera is shared, while
    // the image name goes into a projected atom of the copy's own.
    if (m_projectionCamera && m_projection) {
        copy->m_projectionCamera = m_projectionCamera;
        copy->SetProjectionImage(m_projection->GetImageName());
    }
    copy->RemoveBackProjection = RemoveBackProjection;
    copy->SaveDiffuse = SaveDiffuse;
}

void LightingAtom::RelinkClone(CloneMap* map) {
    ShadingAtom::RelinkClone(map);
    // Without a clone in the map the pointer stays on the original light.
    if (Light* light = CloneOf<Light>(map, m_light)) m_light = light;
    if (TextureAtom* projection = CloneOf<TextureAtom>(map, m_projection))
        m_projection = projection;
    if (!m_projectionCamera) return;
    if (Camera* camera = CloneOf<Camera>(map, m_projectionCamera)) {
        m_projectionCamera = camera;
        return;
    }
    ObjectPointer<Object> copy;
    m_projectionCamera->CreateClone(copy, map);
    // The fresh copy is taken only when it is a Camera, which the cast in GetProjectionCamera
    // relies on.
    if (DynamicCast<Camera>(copy.Get())) m_projectionCamera = copy;
}

}  // namespace QOR
