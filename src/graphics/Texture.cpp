/*
 * Keeps a texture's image, type and sampling parameters, and the flags that tell which of them
 * have changed. Setters check a value, store it and clear m_upToDate; MarkUpToDate resets that
 * bookkeeping once the changes are dealt with. The type is either requested or derived from the
 * image, so it is worked out again when the image changes or is linked. Loading takes two steps:
 * Load reads the values and Link finds the image by link ID or by name. The active TextureCatalog,
 * when there is one, is kept in step with creation, renaming and destruction.
 */
#include "graphics/Texture.h"

#include <cstdio>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Texture, "QOR.Texture", Object)
QOR_IMPLEMENT_FACTORY(Texture)
QOR_REGISTER_FACTORY(Texture)

const char* const Texture::FILTER_NAMES[FILTER_QUANTITY] = {
    "NEAREST", "LINEAR", "NEAREST_NEAREST", "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR"};
const char* const Texture::ANISO_NAMES[ANISO_QUANTITY] = {"OFF", "X2", "X4", "X8", "X16"};
const char* const Texture::WRAP_NAMES[WRAP_QUANTITY] = {"CLAMP", "REPEAT", "MIRRORED_REPEAT",
                                                        "CLAMP_BORDER", "CLAMP_EDGE"};
// The list is sized by DC_NONE, so DC_NONE itself has no name; SaveStrings leaves the line out for
// it.
const char* const Texture::DEPTH_COMPARE_NAMES[DC_NONE] = {"DC_NEVER",  "DC_LESS",    "DC_EQUAL",
                                                           "DC_LEQUAL", "DC_GREATER", "DC_NOTEQUAL",
                                                           "DC_GEQUAL", "DC_ALWAYS"};
const char* const Texture::TYPE_NAMES[6] = {"TEXTURE_1D",   "TEXTURE_2D",   "TEXTURE_3D",
                                            "TEXTURE_CUBE", "TEXTURE_RECT", DEFAULT_NAME};

namespace {

// The stream version from which the record carries anisotropy, type and image reference.
constexpr StreamVersion IMAGE_VERSION(4, 10);

// The type request of each sampler type of a program.
constexpr int32_t SAMPLER_TYPES[10] = {0, 1, 2, 3, 1, 0, 1, 2, 3, 5};

// Only logs; keeping the old value is up to the caller, which must not store the refused one. It
// returns void so that setters can return it directly.
void RefuseValue(const Texture& texture, const char* what, int32_t value) {
    System::LogFunction("%s: %d is no %s value; the texture keeps its own\n",
                        texture.GetQualifiedName(QN_LOG).c_str(), value, what);
}

}  // namespace

// ---- Life ------------------------------------------------------------------------------

Texture::Texture(const char* name, Image* image, int32_t typeRequest) : m_image(image) {
    // A derived request reads m_image, so the image has to be set before this call, as the
    // initializer list does.
    SetType(typeRequest);
    // The given name comes first, then the image's name, then DEFAULT_NAME.
    Object::SetName(name    ? std::string(name)
                    : image ? image->GetName()
                            : std::string(DEFAULT_NAME));
    // A texture without an image is not listed here; Create lists such a texture itself.
    if (image) {
        if (TextureCatalog* active = TextureCatalog::GetActive()) active->Insert(this);
    }
}

Texture::~Texture() {
    // The hook runs first, while the texture is still listed and has not yet been released.
    if (ImageHooks::TextureDestroyed) ImageHooks::TextureDestroyed(*this);
    if (TextureCatalog* active = TextureCatalog::GetActive()) active->Remove(this);
    Release();
}

Texture* Texture::Create(const char* name, const char* imageName) {
    if (!name) return nullptr;
    ImageCatalog* images = ImageCatalog::GetActive();
    // Without an image name the texture's own name is looked up. A missing image or catalog is no
    // failure: the texture is still created, and its derived type is then TEXTURE_2D.
    Image* image = images ? images->Find(imageName ? imageName : name, false) : nullptr;
    auto* texture = new Texture(name, image, TEXTURE_DERIVED);
    // Listed even without an image, so that the catalog's answer stays findable.
    if (TextureCatalog* active = TextureCatalog::GetActive()) active->Insert(texture);
    return texture;
}

int32_t Texture::TypeForSampler(int32_t samplerType) {
    // The bound must match the table's ten entries. Sampler type 4 gives 1 and 9 gives 5, while -1
    // or 10 gives TEXTURE_DERIVED.
    return samplerType >= 0 && samplerType < 10 ? SAMPLER_TYPES[samplerType] : TEXTURE_DERIVED;
}

void Texture::SetName(const std::string& name) {
    TextureCatalog* active = TextureCatalog::GetActive();
    // The texture is taken out under its old name and put back under the new one. One that was not
    // listed stays unlisted.
    const bool listed = active && active->Remove(this);
    Object::SetName(name);
    if (listed) active->Insert(this);
}

// ---- Type and image --------------------------------------------------------------------

void Texture::SetType(int32_t request) {
    // An explicit request is stored as it is, without being compared with the image.
    if (request >= TEXTURE_1D && request <= TEXTURE_RECT) {
        m_type = request;
        return;
    }
    if (request != TEXTURE_DERIVED) {
        RefuseValue(*this, "texture type", request);
        return;
    }
    // The cube test comes before the size test, so a cube image is never turned into a rectangle
    // texture. A 640 by 480 image that is no cube becomes TEXTURE_2D only if both the image and
    // the renderer allow such sizes; otherwise it becomes TEXTURE_RECT. A 256 by 256 one is
    // TEXTURE_2D in any case.
    const Image* image = m_image.Get();
    if (!image) {
        m_type = TEXTURE_2D;
    } else if (image->IsCubeImage()) {
        m_type = TEXTURE_CUBE;
    } else if (image->IsNonPowerOfTwo()) {
        m_type = image->AllowsNPOT() && Renderer::SupportsNonPowerOfTwoTextures() ? TEXTURE_2D
                                                                                  : TEXTURE_RECT;
    } else {
        m_type = TEXTURE_2D;
    }
}

void Texture::SetImage(Image* image) {
    if (image != m_image.Get()) m_image = image;
    // Set even when the same image is passed again. m_fixedType keeps the present type; otherwise
    // the new image decides it, and a null image gives TEXTURE_2D.
    m_imageReplaced = true;
    if (!m_fixedType) SetType(TEXTURE_DERIVED);
}

bool Texture::IsDepthTexture() const {
    // An image alone decides when there is one, whatever the depth comparison says. Without an
    // image, any comparison other than DC_NONE makes it a depth texture.
    return m_image ? m_image->IsDepthImage() : m_depthCompare != DC_NONE;
}

// ---- Sampling parameters and change bookkeeping ----------------------------------------

void Texture::MarkChanged(int32_t bit) {
    // Bits add up until MarkUpToDate clears them, so changing the filter and then the wrap leaves
    // both PT_FILTER and PT_WRAP set.
    m_changes |= bit;
    m_upToDate = false;
}

void Texture::SetFilterType(int32_t filter) {
    if (!IsValidFilter(filter)) return RefuseValue(*this, "filter", filter);
    // An equal value returns before MarkChanged, so setting the same value again causes no update.
    // The other sampling setters do the same.
    if (filter == m_filter) return;
    m_filter = filter;
    MarkChanged(PT_FILTER);
}

void Texture::SetAnisotropicLevel(int32_t level) {
    if (!IsValidAnisotropicLevel(level)) return RefuseValue(*this, "anisotropic", level);
    if (level == m_anisotropic) return;
    m_anisotropic = level;
    MarkChanged(PT_ANISO);
}

void Texture::SetWrapType(int axis, int32_t wrap) {
    if (axis < 0 || axis > 2) {
        System::LogFunction("%s: %d is no texture axis\n", GetQualifiedName(QN_LOG).c_str(), axis);
        return;
    }
    if (!IsValidWrap(wrap)) return RefuseValue(*this, "wrap", wrap);
    if (wrap == m_wrap[axis]) return;
    m_wrap[axis] = wrap;
    // One bit stands for all three axes; it does not tell which of them changed.
    MarkChanged(PT_WRAP);
}

void Texture::SetBorderColor(const ColorRGBA& color) {
    if (color == m_borderColor) return;
    m_borderColor = color;
    MarkChanged(PT_BORDER_COLOR);
}

void Texture::SetDepthCompare(int32_t compare) {
    if (!IsValidDepthCompare(compare)) return RefuseValue(*this, "depth compare", compare);
    if (compare == m_depthCompare) return;
    m_depthCompare = compare;
    // No PT_ bit is set for the depth comparison, so m_changes alone does not reveal this change.
    m_upToDate = false;
}

void Texture::RequestCopy(int32_t copyMode, bool reallocate) {
    if (!IsValidCopyMode(copyMode)) return RefuseValue(*this, "copy mode", copyMode);
    // There is no test for an equal value here: asking for the same copy mode again is a new
    // request. It stays pending until MarkUpToDate sets CM_NONE.
    m_copyMode = copyMode;
    m_reallocate = reallocate;
    m_upToDate = false;
}

void Texture::MarkUpToDate() {
    // Resets the copy request and the change bits together, so call it only after both have been
    // handled. m_imageReplaced is not touched.
    m_copyMode = CM_NONE;
    m_reallocate = false;
    m_changes = 0;
    m_upToDate = true;
}

void Texture::InvalidateFrameBuffer() {
    if (m_frameBuffer) m_frameBuffer->OnTextureChanged(this);
}

// ---- Streams ---------------------------------------------------------------------------

void Texture::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    const bool current = stream.GetVersion().IsAtLeast(IMAGE_VERSION);

    // Everything is read into locals first, so a record that ends early leaves this class's fields
    // unchanged. The initial values of anisotropic and type are what records before version 4.10
    // get, since those carry neither.
    int32_t filter = 0, anisotropic = OFF, compare = 0, type = TEXTURE_2D;
    int32_t wrap[3] = {0, 0, 0};
    ColorRGBA border;
    bool offscreen = false, byName = false;
    std::string imageName;
    // Reading stops at the first failure, and the order has to match Save.
    bool complete = stream.ReadInt(filter) && (!current || stream.ReadInt(anisotropic)) &&
                    stream.ReadInts(3, wrap) && stream.ReadColorRGBA(border) &&
                    stream.ReadInt(compare) && stream.ReadBool(offscreen);
    if (complete && current) {
        // byName is read only to stay in step with the record; Link goes by the link ID and the
        // name instead.
        complete = stream.ReadInt(type) && stream.ReadBool(byName) &&
                   stream.ReadString(imageName) && stream.ReadLink(link);
    }
    if (!complete) {
        stream.Fail("a texture record ends early");
        return;
    }

    // A value outside its family keeps the default, so files with stray values still load.
    auto take = [&](int32_t& field, int32_t value, bool valid, const char* what) {
        if (valid)
            field = value;
        else
            RefuseValue(*this, what, value);
    };
    take(m_filter, filter, IsValidFilter(filter), "filter");
    take(m_anisotropic, anisotropic, IsValidAnisotropicLevel(anisotropic), "anisotropic");
    for (int i = 0; i < 3; ++i) take(m_wrap[i], wrap[i], IsValidWrap(wrap[i]), "wrap");
    take(m_depthCompare, compare, IsValidDepthCompare(compare), "depth compare");
    // Only a concrete type is accepted here; a stored TEXTURE_DERIVED is refused and the field
    // keeps its value.
    take(m_type, type, type >= TEXTURE_1D && type <= TEXTURE_RECT, "texture type");
    m_borderColor = border;
    m_offscreen = offscreen;
    m_imageName = imageName;

    // Listed only now, after Object::Load and the complete record have been read. The image is
    // still to come in Link.
    if (TextureCatalog* active = TextureCatalog::GetActive()) active->Insert(this);
}

void Texture::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    // Older records carry no image link, so Load queued none and there is no ID to take here.
    if (!stream.GetVersion().IsAtLeast(IMAGE_VERSION)) return;
    const uint32_t id = stream.ReadLinkID(link);
    Image* image = nullptr;
    if (id != 0) {
        // The cast gives null when the ID leads to no object or to one that is not an image. That
        // is logged, and the name is still tried below.
        image = DynamicCast<Image>(stream.GetFromMap(id));
        if (!image) {
            System::LogFunction("Stream::Load: %s names no image under link %u\n",
                                GetQualifiedName(QN_LOG).c_str(), id);
        }
    }
    // A record without a link or a name had no image: an empty name names nothing, so a
    // nameless image of the catalog is not taken for it.
    if (!image && !m_imageName.empty()) {
        if (ImageCatalog* images = ImageCatalog::GetActive())
            image = images->Find(m_imageName, false);
    }
    m_image = image;
    // Replaces the type that Load took from the record with one derived from the image just found,
    // or TEXTURE_2D when none was.
    SetType(TEXTURE_DERIVED);
}

bool Texture::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    // This condition has to agree with Save: an image that Save refers to by link ID must be
    // registered, or the ID would lead to nothing in the file.
    if (stream.GetVersion().IsAtLeast(IMAGE_VERSION) && m_image && m_image->IsCatalogImage()) {
        m_image->Register(stream);
    }
    return true;
}

void Texture::Save(Stream& stream) const {
    Object::Save(stream);
    const bool current = stream.GetVersion().IsAtLeast(IMAGE_VERSION);
    stream.WriteValue(m_filter);
    if (current) stream.WriteValue(m_anisotropic);
    stream.WriteInts(3, m_wrap);
    stream.WriteColorRGBA(m_borderColor);
    stream.WriteValue(m_depthCompare);
    stream.WriteBool(m_offscreen);
    if (!current) return;

    // A catalog image is saved in the same file and linked; a private one is found again
    // by its name.
    const bool byName = m_image && !m_image->IsCatalogImage();
    // A private image named "wood" is written as true, "wood" and a null link. A catalog image is
    // written as false, an empty name and its link ID, and no image as false, an empty name and a
    // null link.
    m_imageName = byName ? m_image->GetName() : std::string();
    stream.WriteValue(m_type);
    stream.WriteBool(byName);
    stream.WriteString(m_imageName);
    stream.WriteLinkID(m_image && !byName ? m_image.Get() : nullptr);
}

uint64_t Texture::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = Object::GetDiskUsed(version) +
                    Stream::SizeOf(m_filter, m_wrap, m_borderColor, m_depthCompare, m_offscreen);
    if (version.IsAtLeast(IMAGE_VERSION)) {
        // Uses the same test as Save and asks the image for its name, because m_imageName may be
        // out of date until Save sets it.
        const bool byName = m_image && !m_image->IsCatalogImage();
        size += Stream::SizeOf(m_anisotropic, m_type, byName) +
                Stream::GetDiskUsed(byName ? m_image->GetName() : std::string()) +
                Stream::LINK_ID_SIZE;
    }
    return size;
}

std::unique_ptr<StringTree> Texture::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    // A value outside its list prints as empty text instead of reading past the array.
    auto name = [](const char* const* names, int quantity, int32_t value) {
        return value >= 0 && value < quantity ? names[value] : "";
    };
    tree->Append(
        StringTree::FormatString("filter =", name(FILTER_NAMES, FILTER_QUANTITY, m_filter)));
    tree->Append(StringTree::FormatString("anisotropic =",
                                          name(ANISO_NAMES, ANISO_QUANTITY, m_anisotropic)));
    for (int i = 0; i < 3; ++i) {
        // The longest label, such as "wrap[2] =", takes 9 characters and the terminator, so 16
        // bytes are enough.
        char label[16];
        std::snprintf(label, sizeof label, "wrap[%d] =", i);
        tree->Append(StringTree::FormatString(label, name(WRAP_NAMES, WRAP_QUANTITY, m_wrap[i])));
    }
    tree->Append(StringTree::FormatColorRGBA("border color =", m_borderColor));
    if (m_depthCompare != DC_NONE) {
        tree->Append(StringTree::FormatString("depth compare =",
                                              name(DEPTH_COMPARE_NAMES, DC_NONE, m_depthCompare)));
    }
    tree->Append(StringTree::FormatBool("offscreen =", m_offscreen));
    tree->AppendChild(Object::SaveStrings());
    return tree;
}

}  // namespace QOR
