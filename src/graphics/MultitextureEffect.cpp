/*
 * Implements two single-pass effects that choose their shaders by name. DefaultShaderEffect names
 * them once, in its constructor. MultitextureEffect keeps a texture quantity with one image name
 * per texture, and BuildShaders derives the shader names from that quantity and the blending
 * factors. Changing names or blending does not rebuild anything, so callers set the quantity
 * first, then the names and blending, and call BuildShaders last. Cloning copies the names and
 * builds the clone's shaders itself.
 */
#include "graphics/MultitextureEffect.h"

#include <string>

#include "graphics/DefaultShaderEffect.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(DefaultShaderEffect, "QOR.DefaultShaderEffect", ShaderEffect)
QOR_IMPLEMENT_FACTORY(DefaultShaderEffect)
QOR_REGISTER_FACTORY(DefaultShaderEffect)
QOR_IMPLEMENT_RTTI(MultitextureEffect, "De4.MultitextureEffect", ShaderEffect)
QOR_IMPLEMENT_FACTORY(MultitextureEffect)
QOR_REGISTER_FACTORY(MultitextureEffect)

namespace {

constexpr const char* DEFAULT_SHADER = "Default";

// Pass 0's shaders, named; the pixel shader's textures take the names.
void SetShaders(ShaderEffect& effect, const std::string& vertexName, const std::string& pixelName,
                const std::vector<std::string>& images) {
    effect.SetVShader(0, new VertexShader(vertexName));
    auto* pixel = new PixelShader(pixelName);
    // The quantity is set before the names, so that each name has a texture entry to go to.
    pixel->SetTextureQuantity(int(images.size()));
    for (size_t i = 0; i < images.size(); ++i) pixel->SetImageName(int(i), images[i]);
    effect.SetPShader(0, pixel);
}

}  // namespace

// ---- DefaultShaderEffect ---------------------------------------------------------------------

DefaultShaderEffect::DefaultShaderEffect() : ShaderEffect(1) {
    SetShaders(*this, DEFAULT_SHADER, DEFAULT_SHADER, {});
}

DefaultShaderEffect::~DefaultShaderEffect() = default;

std::unique_ptr<StringTree> DefaultShaderEffect::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ShaderEffect::SaveStrings(nullptr));
    return tree;
}

void DefaultShaderEffect::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The constructor has already named the default shaders before CloneData fills in the rest.
    ObjectPointer<DefaultShaderEffect> copy = new DefaultShaderEffect;
    CloneData(copy, map);
    clone = copy.Get();
}

// ---- MultitextureEffect ------------------------------------------------------------------------

MultitextureEffect::MultitextureEffect(int textureQuantity) : ShaderEffect(1) {
    SetTextureQuantity(textureQuantity);
}

MultitextureEffect::~MultitextureEffect() = default;

// Keeps the name list as long as the quantity, which Save and Load depend on. All names are
// emptied, even when the quantity stays the same, so names have to be set afterwards. A negative n
// counts as 0.
void MultitextureEffect::SetTextureQuantity(int n) {
    m_textureQuantity = n > 0 ? n : 0;
    m_imageNames.assign(size_t(m_textureQuantity), std::string());
    SetBlendingQuantity(m_textureQuantity);
}

void MultitextureEffect::SetImageName(int i, const std::string& name) {
    if (i >= 0 && i < int(m_imageNames.size())) m_imageNames[size_t(i)] = name;
}

// Answers a reference, so an index out of range needs a string that outlives the call; the static
// empty one serves.
const std::string& MultitextureEffect::GetImageName(int i) const {
    static const std::string none;
    return i >= 0 && i < int(m_imageNames.size()) ? m_imageNames[size_t(i)] : none;
}

// Replaces the shaders of pass 0. No textures and one texture use fixed names; from two on, the
// names grow by one section per texture.
void MultitextureEffect::BuildShaders() {
    if (m_textureQuantity == 0) {
        SetShaders(*this, DEFAULT_SHADER, DEFAULT_SHADER, {});
        return;
    }
    if (m_textureQuantity == 1) {
        SetShaders(*this, "Texture", "Texture", m_imageNames);
        return;
    }
    // Texture 0 has a fixed section, so its blending state has no influence on the name. With two
    // textures, and factors numbered 4 and 1 in blending 1, the results are T0d2T1d2PassThrough
    // and T0s1d0T1s4d1.
    std::string vertexName = "T0d2";
    std::string pixelName = "T0s1d0";
    for (int i = 1; i < m_textureQuantity; ++i) {
        const AlphaState* state = GetBlending(i);
        // Without a blending state the section is written as for SBF_DST_COLOR and DBF_ZERO.
        const int src = state ? state->SrcBlend : AlphaState::SBF_DST_COLOR;
        const int dst = state ? state->DstBlend : AlphaState::DBF_ZERO;
        const std::string index = std::to_string(i);
        vertexName += "T" + index + "d2";
        pixelName += "T" + index + "s" + std::to_string(src) + "d" + std::to_string(dst);
    }
    vertexName += "PassThrough";
    SetShaders(*this, vertexName, pixelName, m_imageNames);
}

void MultitextureEffect::Load(Stream& stream, StreamLink* link) {
    ShaderEffect::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t quantity = 0;
    // The count is checked against the data before the name list is sized from it, so a damaged
    // quantity cannot cause a huge allocation.
    if (!stream.ReadCount(quantity, 4, "a multitexture effect's texture quantity exceeds the data"))
        return;
    // The names only: the blending states of the record arrive in the link step.
    m_textureQuantity = quantity;
    m_imageNames.assign(size_t(quantity), std::string());
    for (std::string& name : m_imageNames) {
        // After a failed read the names not yet reached stay empty, and the list still matches the
        // quantity.
        if (!stream.ReadString(name)) return;
    }
}

void MultitextureEffect::Save(Stream& stream) const {
    ShaderEffect::Save(stream);
    // The quantity goes first because Load needs it to know how many names follow.
    stream.WriteValue(m_textureQuantity);
    for (const std::string& name : m_imageNames) stream.WriteString(name);
}

uint64_t MultitextureEffect::GetDiskUsed(const StreamVersion& version) const {
    // The 4 bytes are the texture quantity.
    uint64_t size = ShaderEffect::GetDiskUsed(version) + 4;
    for (const std::string& name : m_imageNames) size += Stream::GetDiskUsed(name);
    return size;
}

std::unique_ptr<StringTree> MultitextureEffect::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("texture quantity =", m_textureQuantity));
    for (size_t i = 0; i < m_imageNames.size(); ++i) {
        const std::string label = "image[" + std::to_string(i) + "] =";
        tree->Append(StringTree::FormatString(label.c_str(), m_imageNames[i].c_str()));
    }
    tree->AppendChild(ShaderEffect::SaveStrings(nullptr));
    return tree;
}

void MultitextureEffect::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // Passing the quantity to the constructor sizes the clone's blending list before CloneData
    // runs.
    ObjectPointer<MultitextureEffect> copy = new MultitextureEffect(m_textureQuantity);
    CloneData(copy, map);
    clone = copy.Get();
}

void MultitextureEffect::CloneData(Object* clone, CloneMap* map) const {
    ShaderEffect::CloneData(clone, map);
    auto* copy = DynamicCast<MultitextureEffect>(clone);
    if (!copy) return;
    // Names and quantity are set together, and before BuildShaders, which reads both. They are
    // assigned directly because SetTextureQuantity would empty the names.
    copy->m_imageNames = m_imageNames;
    copy->m_textureQuantity = m_textureQuantity;
    copy->BuildShaders();
}

}  // namespace QOR
