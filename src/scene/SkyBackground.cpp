/*
 * Implements a sky that is known by an image name and looks up its cube texture only when asked.
 * LoadSkyBackground checks the name against the image catalog and makes the concrete box;
 * GetTexture later resolves the name through the texture catalog and holds the result. The
 * searches look into that held texture as well, so their answers depend on whether GetTexture has
 * run. Only the type and the image name are streamed, which leaves a loaded sky to find its
 * texture again.
 */
#include "scene/SkyBackground.h"

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SkyBoxBackground.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SkyBackground, "QOR.SkyBackground", Spatial)
QOR_IMPLEMENT_ABSTRACT_FACTORY(SkyBackground)
QOR_REGISTER_FACTORY(SkyBackground)

QOR_IMPLEMENT_RTTI(SkyBoxBackground, "QOR.SkyBoxBackground", SkyBackground)
QOR_IMPLEMENT_FACTORY(SkyBoxBackground)
QOR_REGISTER_FACTORY(SkyBoxBackground)

namespace {

// The name of the default cube texture that a sky without its own texture shows.
constexpr const char* DEFAULT_CUBE = "DefaultCUBE";

// The image a name finds in the active catalog, loading allowed.
Image* FindImage(const std::string& name) {
    // Without an active catalog this answers null, the same as for an unknown name.
    ImageCatalog* catalog = ImageCatalog::GetActive();
    return catalog ? catalog->Find(name, false) : nullptr;
}

// "<type> <name>" with the brackets kept for an empty name.
std::string Title(const RuntimeType& type, const std::string& name) {
    return std::string(type.GetName()) + " <" + name + ">";
}

}  // namespace

SkyBackground::SkyBackground(const std::string& imageName, int32_t skyType)
    : m_imageName(imageName), m_skyType(skyType) {}

SkyBackground::~SkyBackground() {
    m_texture = nullptr;
    m_defaultTexture = nullptr;
}

SkyBoxBackground::~SkyBoxBackground() = default;

ObjectPointer<SkyBackground> SkyBackground::LoadSkyBackground(const std::string& name) {
    const Image* image = FindImage(name);
    // The format is tested only for a catalogued image; a missing or uncatalogued one passes on to
    // make a sky.
    if (image && image->IsCatalogImage() && !Image::IsCubeFormat(image->GetFormat())) {
        return nullptr;
    }
    return new SkyBoxBackground(name);
}

// The two textures are held apart, and the pointer answered is borrowed from the sky. A failed
// lookup is not remembered, so each call tries again until one succeeds.
Texture* SkyBackground::GetTexture(bool useDefault) {
    if (useDefault) {
        if (!m_defaultTexture) {
            if (TextureCatalog* catalog = TextureCatalog::GetActive()) {
                m_defaultTexture = catalog->Find(DEFAULT_CUBE, false);
            }
        }
        return m_defaultTexture;
    }
    if (!m_texture) {
        const Image* image = FindImage(m_imageName);
        TextureCatalog* catalog = TextureCatalog::GetActive();
        if (image && image->IsCatalogImage() && catalog) {
            m_texture = catalog->Find(m_imageName, false);
        }
    }
    return m_texture;
}

// ---- Searches ------------------------------------------------------------------------------

Object* SkyBackground::GetObjectByName(const std::string& name) {
    // The sky's own match comes first. The texture is searched only if already held, and the
    // default texture is not searched at all.
    if (Object* found = Spatial::GetObjectByName(name)) return found;
    return m_texture ? m_texture->GetObjectByName(name) : nullptr;
}

void SkyBackground::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Spatial::GetAllObjectsByName(name, objects);
    if (m_texture) m_texture->GetAllObjectsByName(name, objects);
}

Object* SkyBackground::GetObjectByID(uint32_t id) {
    if (Object* found = Spatial::GetObjectByID(id)) return found;
    return m_texture ? m_texture->GetObjectByID(id) : nullptr;
}

// ---- Stream and dump -----------------------------------------------------------------------

void SkyBackground::Load(Stream& stream, StreamLink* link) {
    Spatial::Load(stream, link);
    // The type must be read before the name, in the order Save writes them. A failure stops the
    // reading and leaves the name as it was.
    if (stream.HasFailed() || !stream.ReadInt(m_skyType)) return;
    stream.ReadString(m_imageName);
}

void SkyBackground::Save(Stream& stream) const {
    Spatial::Save(stream);
    stream.WriteValue(m_skyType);
    stream.WriteString(m_imageName);
}

uint64_t SkyBackground::GetDiskUsed(const StreamVersion& version) const {
    // The size follows the length of the name: 11 characters add 19 bytes to the Spatial size. A
    // change to the record in Save has to be matched here.
    return Spatial::GetDiskUsed(version) + 8 + m_imageName.size();
}

std::unique_ptr<StringTree> SkyBackground::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(Title(TYPE, GetName()));
    // A type without a name (only a file can bring one) shows its number.
    if (m_skyType >= 0 && m_skyType < ST_QUANTITY) {
        tree->Append(std::string("skyType ") + TYPE_NAMES[m_skyType]);
    } else {
        tree->Append("skyType " + std::to_string(m_skyType));
    }
    tree->AppendChild(Spatial::SaveStrings(nullptr));
    return tree;
}

std::unique_ptr<StringTree> SkyBoxBackground::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(Title(TYPE, GetName()));
    // Each level hangs the dump of its base below its own title, so a sky box shows the sky and
    // then the Spatial part nested inside.
    tree->AppendChild(SkyBackground::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
