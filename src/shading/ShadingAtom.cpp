/*
 * Implements the enabled switch that shading atoms share and the list of images that a save of one
 * atom can take with it. Register fills the list if SetSaveImages was turned on beforehand, and
 * Save and GetDiskUsed then read that same list, so registration has to come before both. Load
 * keeps only the image count and passes over the links. ImageSource decides which texture atom
 * supplies the image, and FindSavedImage looks that image up in the active catalog.
 */
#include "shading/ShadingAtom.h"

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/LightingAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ShadingAtom, "QOR.ShadingAtom", Object)
QOR_IMPLEMENT_FACTORY(ShadingAtom)
QOR_REGISTER_FACTORY(ShadingAtom)

namespace {

// The version that added the image list.
constexpr StreamVersion VERSION_IMAGES(4, 12);

// The texture atom whose image a save carries for an atom, or null.
const TextureAtom* ImageSource(const ShadingAtom* atom) {
    // A lighting atom answers with the texture it projects, so the tests below see just the other
    // kinds of atom.
    if (const auto* lighting = DynamicCast<LightingAtom>(atom)) return lighting->GetProjection();
    const auto* texture = DynamicCast<TextureAtom>(atom);
    if (!texture) return nullptr;
    const bool reflection = texture->IsDerived(ReflectionAtom::TYPE);
    const bool refraction = texture->IsDerived(RefractionAtom::TYPE);
    // Plain texture atoms end here; what remains is a reflection or refraction that must still
    // prove to be a cubic one that is not dynamic.
    if (!reflection && !refraction) return texture;
    // Planar and dynamic cubic atoms make their images again when loaded.
    if (const auto* cubic = DynamicCast<CubicReflectionAtom>(atom)) {
        return cubic->IsDynamic() ? nullptr : texture;
    }
    if (const auto* cubic = DynamicCast<CubicRefractionAtom>(atom)) {
        return cubic->IsDynamic() ? nullptr : texture;
    }
    return nullptr;
}

}  // namespace

ShadingAtom::~ShadingAtom() { m_images.clear(); }

Image* ShadingAtom::FindSavedImage(const ShadingAtom* atom) {
    const TextureAtom* source = ImageSource(atom);
    ImageCatalog* catalog = ImageCatalog::GetActive();
    if (!source || !catalog) return nullptr;
    Image* image = catalog->Find(source->GetImageName(), false);
    return image && image->IsCatalogImage() ? image : nullptr;
}

void ShadingAtom::ReleaseResources(Renderer*) {}

bool ShadingAtom::GetImages(std::deque<Image*>& images) const {
    images.insert(images.end(), m_images.begin(), m_images.end());
    // The test covers the caller's whole deque, so entries it held before the call also make the
    // result true.
    return !images.empty();
}

void ShadingAtom::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadBool(Enabled)) return;
    if (!stream.GetVersion().IsAtLeast(VERSION_IMAGES)) return;
    int32_t count = 0;
    if (!stream.ReadInt(count)) return;
    // The count is checked against the remaining data, at four bytes per link, before the loop
    // relies on it.
    if (!stream.CanRead(count, 4)) {
        stream.Fail("a shading atom's image count exceeds the data");
        return;
    }
    m_imageCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t dropped = 0;
        if (!stream.ReadInt(dropped)) return;
    }
}

bool ShadingAtom::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (!stream.GetVersion().IsAtLeast(VERSION_IMAGES)) return true;
    // The list is rebuilt here, so a second save with the switch turned off does not repeat the
    // images of the first.
    m_images.clear();
    if (m_saveImages) {
        if (Image* image = FindSavedImage(this)) m_images.push_back(image);
    }
    m_imageCount = int32_t(m_images.size());
    for (Image* image : m_images) image->Register(stream);
    return true;
}

void ShadingAtom::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteBool(Enabled);
    // The list as it is: the count always matches the link IDs that follow.
    stream.WriteValue(int32_t(m_images.size()));
    for (Image* image : m_images) stream.WriteLinkID(image);
}

uint64_t ShadingAtom::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = Object::GetDiskUsed(version) + 1;
    // Two images add 4 + 4 * 2 = 12 bytes, next to the one byte for Enabled.
    if (version.IsAtLeast(VERSION_IMAGES)) size += 4 + 4 * m_images.size();
    return size;
}

std::unique_ptr<StringTree> ShadingAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatBool("enabled =", Enabled));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

void ShadingAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    if (!IsExactly(TYPE)) {
        // A class that does not make its own clones is copied through a stream.
        Object::CreateClone(clone, map);
        return;
    }
    ObjectPointer<ShadingAtom> copy = new ShadingAtom(GetName());
    CloneData(copy, map);
    clone = copy.Get();
}

void ShadingAtom::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    // The save switch and the image list are not copied, so a new clone keeps its defaults for
    // both.
    if (auto* copy = DynamicCast<ShadingAtom>(clone)) copy->Enabled = Enabled;
}

}  // namespace QOR
