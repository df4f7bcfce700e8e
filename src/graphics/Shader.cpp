/*
 * Keeps a shader's program name apart from the program itself: the names and texture links are
 * streamed, while the program, the floats of its user constants and the sampler types are filled
 * in later by OnLoadProgram. Reading takes two steps, Load sizing the texture list with empty
 * slots and Link filling them in the same order, so both must agree with Save. A slot may
 * therefore be empty, and code that uses one has to test for that.
 */
#include "graphics/Shader.h"

#include "graphics/Program.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Shader, "QOR.Shader", Object)

bool Shader::ms_factoryQueued = false;

Object* Shader::Factory(Stream&) { return nullptr; }

void Shader::InitializeFactory() { InsertFactory(TYPE.GetShortName(), &Shader::Factory); }

bool Shader::RegisterFactory() {
    if (!ms_factoryQueued) {
        Main::AddInitializer(&Shader::InitializeFactory);
        ms_factoryQueued = true;
    }
    return true;
}

QOR_REGISTER_FACTORY(Shader)

namespace {

// A texture with no name, no image and its type derived from the image: the placeholder of
// a sampler slot until a name resolves it.
Texture* NewDefaultTexture() { return new Texture(nullptr, nullptr, Texture::TEXTURE_DERIVED); }

// Caps a count read from a stream: a shader never has more samplers or image names than
// this, and nothing is allocated for a count the data cannot hold.
constexpr int32_t MAX_SLOTS = 4096;

// The name of a shader made without one.
const Shader::SharedName& NoName() {
    // The name points at text without owning it, so text has to be static as well; being built
    // first, it is also destroyed after name.
    static const std::string text;
    static const Shader::SharedName name = Shader::LastingName(text);
    return name;
}

}  // namespace

Shader::Shader() : m_shaderName(NoName()) {}

Shader::Shader(const std::string& shaderName)
    : m_shaderName(std::make_shared<const std::string>(shaderName)) {}

// A null pointer is swapped for the shared empty name, because the other methods dereference
// m_shaderName without a test.
Shader::Shader(SharedName shaderName)
    : m_shaderName(shaderName ? std::move(shaderName) : NoName()) {}

Shader::~Shader() = default;

Program* Shader::GetProgram() const { return m_program.Get(); }

Texture* Shader::GetTexture(int i) const {
    return i >= 0 && i < GetTextureQuantity() ? m_textures[size_t(i)].Get() : nullptr;
}

void Shader::SetTextureQuantity(int n) {
    m_textures.clear();
    if (n <= 0) return;
    m_textures.reserve(size_t(n));
    for (int i = 0; i < n; ++i) m_textures.emplace_back(NewDefaultTexture());
}

void Shader::SetTexture(int i, Texture* texture) {
    if (i >= 0 && i < GetTextureQuantity()) m_textures[size_t(i)] = texture;
}

// An equal name keeps the bound program. A different one gets a new string, since clones may share
// the old one, and the textures stay as they are.
void Shader::SetShaderName(const std::string& name) {
    if (name == *m_shaderName) return;
    m_shaderName = std::make_shared<const std::string>(name);
    m_program = nullptr;
}

// The name goes to the texture, not to m_imageNames. With two slots, i = 4 adds slots 2, 3 and 4
// and names only the last; i = 4096 is refused, which bounds the growth.
void Shader::SetImageName(int i, const std::string& name) {
    if (i < 0 || i >= MAX_SLOTS) return;
    while (GetTextureQuantity() <= i) m_textures.emplace_back(NewDefaultTexture());
    // SetTexture or Link may have left the slot empty.
    if (!m_textures[size_t(i)]) m_textures[size_t(i)] = NewDefaultTexture();
    m_textures[size_t(i)]->SetName(name);
}

void Shader::OnLoadProgram(Program* program) {
    m_program = program;
    if (!program) return;
    // Going on would resize the texture list to the program's zero samplers and lose the textures.
    if (program->GetSamplerQuantity() == 0 && !m_textures.empty()) return;

    // User constants: 4 floats per register, one block per constant in list order.
    size_t floats = 0;
    // The total is summed first so that the vector is resized once, before any pointer into it is
    // handed out; a later resize could move the floats. Quantities 1, 0 and 3 give 16 floats:
    // blocks at 0 and 4, and a null Data for the middle constant.
    for (const Program::UserConstant& constant : program->GetUserConstants()) {
        if (constant.RegisterQuantity > 0) floats += 4 * size_t(constant.RegisterQuantity);
    }
    // Values already present survive a second binding; only added floats start at 0.
    m_userData.resize(floats, 0.0f);
    size_t next = 0;
    for (Program::UserConstant& constant : program->GetUserConstants()) {
        const size_t size =
            constant.RegisterQuantity > 0 ? 4 * size_t(constant.RegisterQuantity) : 0;
        constant.Data = size > 0 ? m_userData.data() + next : nullptr;
        next += size;
    }

    // One texture per sampler; existing slots keep theirs.
    const int samplers = program->GetSamplerQuantity();
    // With 3 slots and 5 samplers, slots 3 and 4 get default textures; with 5 slots and 2
    // samplers, the last three are dropped.
    const size_t kept = m_textures.size();
    m_textures.resize(size_t(samplers));
    for (size_t k = kept; k < m_textures.size(); ++k) m_textures[k] = NewDefaultTexture();

    TextureCatalog* catalog = TextureCatalog::GetActive();
    for (int k = 0; k < samplers; ++k) {
        Texture* old = m_textures[size_t(k)].Get();
        if (!old) continue;
        std::string name = old->GetName();
        // The texture's own name comes first; the image name of the same index serves only when it
        // is empty.
        if (name.empty() && k < GetImageNameQuantity()) name = m_imageNames[size_t(k)];
        Texture* found = catalog ? catalog->Find(name) : nullptr;
        if (found && found != old) {
            // The catalogued texture samples the way the slot's texture did.
            found->SetBorderColor(old->GetBorderColor());
            found->SetDepthCompare(old->GetDepthCompare());
            found->SetFilterType(old->GetFilterType());
            found->SetAnisotropicLevel(old->GetAnisotropicLevel());
            found->SetOffscreen(old->IsOffscreen());
            for (int axis = 0; axis < 3; ++axis) found->SetWrapType(axis, old->GetWrapType(axis));
            // The slot may hold the last reference to old, so its settings are read before this
            // assignment. They were written to the catalogued texture itself, so its other holders
            // see them too.
            m_textures[size_t(k)] = found;
        }
        const Program::Sampler* sampler = program->GetSampler(k);
        m_textures[size_t(k)]->SetType(Texture::TypeForSampler(sampler->Type));
    }
}

void Shader::OnReleaseProgram() { m_program = nullptr; }

void Shader::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    // Read over the name held so far, as a failed reading leaves it.
    std::string name = *m_shaderName;
    const bool read = stream.ReadString(name);
    // Unchanged text keeps the shared string instead of making a private copy.
    if (name != *m_shaderName) m_shaderName = std::make_shared<const std::string>(std::move(name));
    if (!read) return;
    int32_t names = 0;
    // Each name takes at least its 4-byte length.
    if (!stream.ReadCount(names, sizeof(int32_t), "a shader's image-name count exceeds the data",
                          MAX_SLOTS)) {
        return;
    }
    m_imageNames.assign(size_t(names), std::string());
    for (std::string& name : m_imageNames) {
        if (!stream.ReadString(name)) return;
    }
    int32_t textures = 0;
    if (!stream.ReadCount(textures, Stream::LINK_ID_SIZE,
                          "a shader's texture count exceeds the data", MAX_SLOTS)) {
        return;
    }
    m_textures.assign(size_t(textures), nullptr);
    stream.ReadLinks(textures, link);
}

void Shader::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    for (ObjectPointer<Texture>& texture : m_textures) {
        Object* found = stream.GetFromMap(stream.ReadLinkID(link));
        // An ID that finds no object empties the slot silently; only an object of another class is
        // logged.
        texture = DynamicCast<Texture>(found);
        if (found && !texture) {
            System::LogFunction(
                "Stream::Load: %s names a %s as its texture; the slot stays empty\n",
                GetQualifiedName(QN_LOG).c_str(), found->GetType()->GetName());
        }
    }
}

bool Shader::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    for (const ObjectPointer<Texture>& texture : m_textures) {
        if (texture) texture->Register(stream);
    }
    return true;
}

// The order is the one Load reads. An empty slot still writes its link ID, which keeps the texture
// count true.
void Shader::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteString(*m_shaderName);
    stream.WriteValue(int32_t(m_imageNames.size()));
    for (const std::string& name : m_imageNames) stream.WriteString(name);
    stream.WriteValue(int32_t(m_textures.size()));
    for (const ObjectPointer<Texture>& texture : m_textures) stream.WriteLinkID(texture.Get());
}

uint64_t Shader::GetDiskUsed(const StreamVersion& version) const {
    // The shader name, the image names and the texture links, each list after its count.
    uint64_t size =
        Object::GetDiskUsed(version) + Stream::GetDiskUsed(*m_shaderName) + sizeof(int32_t);
    for (const std::string& name : m_imageNames) size += Stream::GetDiskUsed(name);
    return size + sizeof(int32_t) + Stream::LINK_ID_SIZE * uint64_t(m_textures.size());
}

std::unique_ptr<StringTree> Shader::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatString("shader name =", m_shaderName->c_str()));
    // The longest label, with a ten-digit index, takes 19 characters and the end mark, so 32 is
    // enough.
    char label[32];
    for (size_t i = 0; i < m_imageNames.size(); ++i) {
        std::snprintf(label, sizeof label, "image[%d] =", int(i));
        tree->Append(StringTree::FormatString(label, m_imageNames[i].c_str()));
    }
    tree->AppendChild(Object::SaveStrings(nullptr));
    for (const ObjectPointer<Texture>& texture : m_textures) {
        if (texture) tree->AppendChild(texture->SaveStrings(nullptr));
    }
    return tree;
}

void Shader::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    auto* copy = DynamicCast<Shader>(clone);
    if (!copy) return;
    // The clone gets textures of its own, so naming them leaves this shader's alone. Only the
    // names are copied; OnLoadProgram can then find the textures in the catalog.
    copy->SetTextureQuantity(GetTextureQuantity());
    for (int i = 0; i < GetTextureQuantity(); ++i) {
        // An empty slot leaves the clone's default texture unnamed.
        if (const Texture* texture = m_textures[size_t(i)].Get()) {
            copy->m_textures[size_t(i)]->SetName(texture->GetName());
        }
    }
}

}  // namespace QOR
