/*
 * Draws geometry in passes, each pairing a vertex shader and a pixel shader with a blending state,
 * held in parallel lists indexed by pass. LoadPrograms turns the shaders' names into a matching
 * pair of programs within the renderer's limits; Apply and LoadResources both call it, so
 * preloading is optional, and ReleaseResources unbinds the programs so that the next use looks
 * them up again. SetGlobalState and RestoreGlobalState work as a pair around a draw, swapping the
 * pass's blending state with the renderer's. Clones share the shaders until RelinkClone exchanges
 * them, but own their blending states.
 */
#include "graphics/ShaderEffect.h"

#include <algorithm>

#include "graphics/EffectServices.h"
#include "graphics/PixelProgram.h"
#include "graphics/PixelProgramCatalog.h"
#include "graphics/Program.h"
#include "graphics/Texture.h"
#include "graphics/VertexProgram.h"
#include "graphics/VertexProgramCatalog.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ShaderEffect, "QOR.ShaderEffect", Effect)
QOR_IMPLEMENT_FACTORY(ShaderEffect)
QOR_REGISTER_FACTORY(ShaderEffect)

namespace {

const char* const FALLBACK_NAME = "Default";

// A layout exactly at a limit still fits: with 8 texture coordinate sets allowed, 8 pass and 9
// exceed. One count over its limit is enough.
bool ExceedsLayout(const Attributes& layout, int maxColors, int maxTCoords) {
    return layout.GetMaxColors() > maxColors || layout.GetMaxTCoords() > maxTCoords;
}

bool IsNamedDefault(const Program* program) {
    return program && program->GetName() == FALLBACK_NAME;
}

// Uploads a program's constants: renderer constants (kind 0) after the renderer filled
// them, numerical constants (kind 1), user constants (kind 2) that have storage.
template <class Upload> void UploadConstants(Renderer* renderer, Program* program, Upload upload) {
    const EffectServices& services = EffectServices::Get();
    // SetConstant writes into the program's own record, so it has to run before the upload of the
    // same constant. Without that service the constant goes up with the values it already holds.
    for (ProgramConstant& constant : program->GetConstants()) {
        if (services.SetConstant) services.SetConstant(renderer, constant);
        upload(0, constant.BaseRegister, constant.RegisterQuantity, constant.Data);
    }
    for (const Program::NumericalConstant& constant : program->GetNumericalConstants()) {
        upload(1, constant.Register, 1, constant.Data);
    }
    for (const Program::UserConstant& constant : program->GetUserConstants()) {
        if (constant.Data)
            upload(2, constant.BaseRegister, constant.RegisterQuantity, constant.Data);
    }
}

}  // namespace

ShaderEffect::ShaderEffect() = default;

ShaderEffect::ShaderEffect(int passQuantity) { SetPassQuantity(std::max(passQuantity, 1)); }

ShaderEffect::~ShaderEffect() = default;

// Shaders of the passes that remain are kept, but every blending state is replaced by a default
// one, so custom states have to be set after this call.
void ShaderEffect::SetPassQuantity(int n) {
    m_passQuantity = std::clamp(n, 0, MAX_PASSES);
    m_vertexShaders.resize(size_t(m_passQuantity));
    m_pixelShaders.resize(size_t(m_passQuantity));
    m_blending.resize(size_t(m_passQuantity));
    SetDefaultAlphaState();
}

// The list gets its own length here, whatever the pass quantity. Passes beyond it have no blending
// state, and SetGlobalState leaves the renderer alone for them.
void ShaderEffect::SetBlendingQuantity(int n) {
    m_blending.assign(size_t(std::max(n, 0)), nullptr);
    SetDefaultAlphaState();
}

// Pass 0 keeps the blend factors AlphaState starts with. Later passes multiply into the picture:
// source times destination colour plus destination times zero, so 0.5 drawn over 0.8 gives 0.4.
void ShaderEffect::SetDefaultAlphaState() {
    for (size_t pass = 0; pass < m_blending.size(); ++pass) {
        auto* state = new AlphaState;
        state->BlendEnabled = true;
        if (pass > 0) {
            state->SrcBlend = AlphaState::SBF_DST_COLOR;
            state->DstBlend = AlphaState::DBF_ZERO;
        }
        m_blending[pass] = state;
    }
}

VertexShader* ShaderEffect::GetVShader(int pass) const {
    return pass >= 0 && pass < int(m_vertexShaders.size()) ? m_vertexShaders[size_t(pass)].Get()
                                                           : nullptr;
}

PixelShader* ShaderEffect::GetPShader(int pass) const {
    return pass >= 0 && pass < int(m_pixelShaders.size()) ? m_pixelShaders[size_t(pass)].Get()
                                                          : nullptr;
}

AlphaState* ShaderEffect::GetBlending(int pass) const {
    return pass >= 0 && pass < int(m_blending.size()) ? m_blending[size_t(pass)].Get() : nullptr;
}

// The list does not grow: the pass must exist already. A null shader empties the slot. Whether the
// two shaders of a pass fit each other is tested in LoadPrograms, not here.
bool ShaderEffect::SetVShader(int pass, VertexShader* shader) {
    if (pass < 0 || pass >= int(m_vertexShaders.size())) return false;
    m_vertexShaders[size_t(pass)] = shader;
    return true;
}

bool ShaderEffect::SetPShader(int pass, PixelShader* shader) {
    if (pass < 0 || pass >= int(m_pixelShaders.size())) return false;
    m_pixelShaders[size_t(pass)] = shader;
    return true;
}

bool ShaderEffect::SetBlending(int pass, AlphaState* state) {
    if (pass < 0 || pass >= int(m_blending.size())) return false;
    m_blending[size_t(pass)] = state;
    return true;
}

Program* ShaderEffect::GetVProgram(int pass) const {
    const VertexShader* shader = GetVShader(pass);
    return shader ? shader->GetProgram() : nullptr;
}

Program* ShaderEffect::GetPProgram(int pass) const {
    const PixelShader* shader = GetPShader(pass);
    return shader ? shader->GetProgram() : nullptr;
}

Texture* ShaderEffect::GetPTexture(int pass, int i) const {
    const PixelShader* shader = GetPShader(pass);
    return shader ? shader->GetTexture(i) : nullptr;
}

// The count comes from the bound program's samplers, not from the shader's texture list, so it is
// 0 before the programs are loaded and after their release.
int ShaderEffect::GetPTextureQuantity(int pass) const {
    const Program* program = GetPProgram(pass);
    return program ? program->GetSamplerQuantity() : 0;
}

bool ShaderEffect::IsPassDrawable(int pass) const {
    return IsPass(pass) && GetVProgram(pass) && GetPProgram(pass);
}

// Picks the two programs in three steps: look up both names, replace the pair when they do not fit
// each other, replace it when it goes beyond the limits. Both shaders must be set. A replacement
// changes this effect's slots, not the former shader objects, which clones may share.
void ShaderEffect::LoadPrograms(int pass, int maxColors, int maxTCoords, int maxVShaderImages,
                                int maxPShaderImages) {
    if (!IsPass(pass) || !GetVShader(pass) || !GetPShader(pass)) return;
    // Only the vertex side is asked, since both sides are bound together below. This keeps the
    // call in each Apply cheap; a pass left without a vertex program is looked up again every
    // time.
    if (GetVShader(pass)->GetProgram()) return;

    VertexProgramCatalog* vertexCatalog = VertexProgramCatalog::GetActive();
    PixelProgramCatalog* pixelCatalog = PixelProgramCatalog::GetActive();
    // Counted while chosen: a program made here and then replaced goes away with them.
    const ObjectPointer<Program> vertexFound =
        vertexCatalog ? vertexCatalog->Find(GetVShader(pass)->GetShaderName()) : nullptr;
    const ObjectPointer<Program> pixelFound =
        pixelCatalog ? pixelCatalog->Find(GetPShader(pass)->GetShaderName()) : nullptr;
    // The choice may change below, while vertexFound and pixelFound keep the first lookup for the
    // limit tests.
    ObjectPointer<Program> vertex = vertexFound;
    ObjectPointer<Program> pixel = pixelFound;

    // A side falls back to a shader named "Default" once; the catalogs answer no program
    // for that name, so such a pass stays without programs and is not drawn.
    auto fallBackVertex = [&] {
        // Makes a second call do nothing, so the fit test and the limit test can both ask for the
        // fallback.
        if (IsNamedDefault(vertex) || GetVShader(pass)->GetShaderName() == FALLBACK_NAME) return;
        m_vertexShaders[size_t(pass)] = new VertexShader(FALLBACK_NAME);
        vertex = vertexCatalog ? vertexCatalog->Find(FALLBACK_NAME) : nullptr;
    };
    auto fallBackPixel = [&] {
        if (IsNamedDefault(pixel) || GetPShader(pass)->GetShaderName() == FALLBACK_NAME) return;
        m_pixelShaders[size_t(pass)] = new PixelShader(FALLBACK_NAME);
        pixel = pixelCatalog ? pixelCatalog->Find(FALLBACK_NAME) : nullptr;
    };

    // Fit: what the vertex program writes is what the pixel program reads (positions
    // aside). A missing program fits nothing.
    if (!vertex || !pixel ||
        !vertex->GetOutputAttributes().MatchesParts(pixel->GetInputAttributes(), false, true, true,
                                                    true)) {
        // If only the pixel program is missing, the vertex shader is replaced too: half a pair
        // cannot be drawn.
        fallBackVertex();
        fallBackPixel();
    }

    // Limits of the renderer.
    bool exceeds = false;
    if (vertex) {
        exceeds |= ExceedsLayout(vertex->GetInputAttributes(), maxColors, maxTCoords);
        exceeds |= vertex->GetSamplerQuantity() > maxVShaderImages;
    }
    if (vertexFound)
        exceeds |= ExceedsLayout(vertexFound->GetOutputAttributes(), maxColors, maxTCoords);
    if (pixelFound)
        exceeds |= ExceedsLayout(pixelFound->GetInputAttributes(), maxColors, maxTCoords);
    if (pixel) exceeds |= pixel->GetSamplerQuantity() > maxPShaderImages;
    // For example, a pixel program with 6 samplers on a renderer that allows 4 sets exceeds and
    // costs the pass both its shaders.
    if (exceeds) {
        fallBackVertex();
        fallBackPixel();
    }

    // The shaders are fetched again, because a fallback may have put new ones in the slots. A null
    // program is allowed here and leaves the shader unbound.
    GetVShader(pass)->OnLoadProgram(vertex);
    GetPShader(pass)->OnLoadProgram(pixel);
    OnLoadPrograms(pass, vertex, pixel);
}

// Takes each pass through the same steps: load, set the blending state, enable the programs and
// upload their constants, enable textures and buffer, draw, then undo it from the buffer back to
// the blending state. The primary flag is not changed before the last pass is done, so
// SetGlobalState and RestoreGlobalState take the same branch.
void ShaderEffect::Apply(Renderer* renderer, VertexBuffer* vertexBuffer, bool& primary) {
    if (!renderer) return;
    const int savedUnit = renderer->GetTextureUnit();
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        LoadPrograms(pass, renderer->GetMaxColors(), renderer->GetMaxTCoords(),
                     renderer->GetMaxVShaderImages(), renderer->GetMaxPShaderImages());
        if (!IsPassDrawable(pass)) continue;
        // Counted for the pass: a script or hook may rebuild the effect meanwhile.
        const ObjectPointer<Program> vertex = GetVProgram(pass);
        const ObjectPointer<Program> pixel = GetPProgram(pass);
        const ObjectPointer<PixelShader> pixelShader = GetPShader(pass);

        SetGlobalState(pass, renderer, primary);

        // The program is loaded before its identifier is asked for; an identifier of 0 means that
        // the device refused it.
        renderer->LoadVertexProgram(vertex);
        const ResourceId vertexId = vertex->GetIdentifier(renderer);
        if (vertexId) {
            renderer->OnEnableVertexProgram(vertexId);
            UploadConstants(renderer, vertex,
                            [&](int kind, int base, int count, const float* data) {
                                renderer->SetVertexProgramConstants(kind, base, count, data);
                            });
        }
        renderer->LoadPixelProgram(pixel);
        const ResourceId pixelId = pixel->GetIdentifier(renderer);
        if (pixelId) {
            renderer->OnEnablePixelProgram(pixelId);
            UploadConstants(renderer, pixel, [&](int kind, int base, int count, const float* data) {
                renderer->SetPixelProgramConstants(kind, base, count, data);
            });
        }

        // A program the device refused leaves nothing to draw with.
        if (vertexId && pixelId) {
            // The shader may hold fewer textures than the program has samplers, or more: 4
            // samplers and 2 textures enable 2.
            const int textures =
                std::min(pixel->GetSamplerQuantity(), pixelShader->GetTextureQuantity());
            for (int i = 0; i < textures; ++i) {
                if (Texture* texture = pixelShader->GetTexture(i)) {
                    // The sampler's unit is selected before the texture is enabled, and again
                    // before it is disabled below, so that both calls act on the same unit.
                    renderer->SetTextureUnit(pixel->GetSamplerUnit(i));
                    renderer->EnableTexture(texture);
                }
            }
            const ResourceId buffer =
                vertexBuffer
                    ? renderer->EnableVertexBuffer(vertex->GetInputAttributes(),
                                                   vertex->GetOutputAttributes(), vertexBuffer)
                    : 0;
            // Drawing goes ahead without a vertex buffer too; then nothing is enabled or disabled
            // for it.
            renderer->DrawElements();
            if (vertexBuffer) renderer->DisableVertexBuffer(buffer);
            for (int i = 0; i < textures; ++i) {
                if (Texture* texture = pixelShader->GetTexture(i)) {
                    renderer->SetTextureUnit(pixel->GetSamplerUnit(i));
                    renderer->DisableTexture(texture);
                }
            }
        }
        // These stand outside the drawing block: when one program was refused, the other was still
        // enabled and has to be disabled.
        if (pixelId) renderer->OnDisablePixelProgram(pixelId);
        if (vertexId) renderer->OnDisableVertexProgram(vertexId);
        RestoreGlobalState(pass, renderer, primary);
    }
    renderer->SetTextureUnit(savedUnit);
    // A later effect given the same flag blends from its pass 0 on.
    primary = false;
}

// First half of the swap. If the renderer holds A and the slot B, the renderer ends with B and the
// slot with A. Pass 0 of the primary effect draws with the state the renderer already has.
void ShaderEffect::SetGlobalState(int pass, Renderer* renderer, bool primaryEffect) {
    if (primaryEffect && pass <= 0) return;
    AlphaState* state = GetBlending(pass);
    if (!state || !renderer) return;
    // Forced on, whatever the state was loaded or set with; the state object itself is changed.
    state->BlendEnabled = true;
    const EffectServices& services = EffectServices::Get();
    // Counted: installing the pass's state may drop the renderer's hold on its former one.
    const ObjectPointer<AlphaState> former =
        services.GetAlphaState ? services.GetAlphaState(renderer) : nullptr;
    const ObjectPointer<AlphaState> own = state;
    renderer->SetAlphaState(state);
    // Without a former state to keep, the slot keeps the pass's own state.
    if (former && former != own) m_blending[size_t(pass)] = former.Get();
}

// Second half: the slot now holds the renderer's former A and the renderer holds B, and this puts
// each back. The first test must match the one in SetGlobalState, or a swap would be left half
// done.
void ShaderEffect::RestoreGlobalState(int pass, Renderer* renderer, bool primaryEffect) {
    if (primaryEffect && pass <= 0) return;
    AlphaState* saved = GetBlending(pass);
    if (!saved || !renderer) return;
    const EffectServices& services = EffectServices::Get();
    const ObjectPointer<AlphaState> current =
        services.GetAlphaState ? services.GetAlphaState(renderer) : nullptr;
    // Equal states mean that SetGlobalState swapped nothing, so there is nothing to put back.
    if (!current || current.Get() == saved) return;
    const ObjectPointer<AlphaState> keep = saved;
    renderer->SetAlphaState(saved);
    m_blending[size_t(pass)] = current.Get();
}

void ShaderEffect::OnLoadPrograms(int, Program*, Program*) {}

void ShaderEffect::OnReleasePrograms(int, Program*, Program*) {}

// The geometry may be null or the vertex-buffer service absent: programs and textures are then
// loaded without a buffer.
void ShaderEffect::LoadResources(Renderer* renderer, Geometry* geometry) {
    if (!renderer) return;
    const EffectServices& services = EffectServices::Get();
    VertexBuffer* vertexBuffer =
        geometry && services.GetVertexBuffer ? services.GetVertexBuffer(geometry) : nullptr;
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        LoadPrograms(pass, renderer->GetMaxColors(), renderer->GetMaxTCoords(),
                     renderer->GetMaxVShaderImages(), renderer->GetMaxPShaderImages());
        Program* vertex = GetVProgram(pass);
        Program* pixel = GetPProgram(pass);
        renderer->LoadVertexProgram(vertex);
        renderer->LoadPixelProgram(pixel);
        for (int i = 0; i < GetPTextureQuantity(pass); ++i) {
            if (Texture* texture = GetPTexture(pass, i)) renderer->LoadTexture(texture);
        }
        if (vertex && vertexBuffer) {
            renderer->LoadVertexBuffer(vertex->GetInputAttributes(), vertex->GetOutputAttributes(),
                                       vertexBuffer);
        }
    }
}

// Textures go first, while the pixel program is still bound, because GetPTextureQuantity answers 0
// once it is dropped. Without a renderer the programs are still unbound.
void ShaderEffect::ReleaseResources(Renderer* renderer, Geometry*) {
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        const ObjectPointer<Program> vertex = GetVProgram(pass);
        const ObjectPointer<Program> pixel = GetPProgram(pass);
        if (renderer) {
            for (int i = 0; i < GetPTextureQuantity(pass); ++i) {
                if (Texture* texture = GetPTexture(pass, i)) renderer->ReleaseTexture(texture);
            }
            renderer->ReleasePixelProgram(pixel.Get());
            renderer->ReleaseVertexProgram(vertex.Get());
        }
        OnReleasePrograms(pass, vertex, pixel);
        // An unbound vertex program is what LoadPrograms tests for, so the next Apply looks the
        // pass up again.
        if (VertexShader* shader = GetVShader(pass)) shader->OnReleaseProgram();
        if (PixelShader* shader = GetPShader(pass)) shader->OnReleaseProgram();
    }
}

// ---- Object search -----------------------------------------------------------------------

Object* ShaderEffect::GetObjectByName(const std::string& name) {
    // The base class answers first, then the passes in order, vertex shader before pixel shader.
    // The first match ends the search, and the blending states are not searched here.
    if (Object* found = Effect::GetObjectByName(name)) return found;
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        if (VertexShader* shader = GetVShader(pass)) {
            if (Object* found = shader->GetObjectByName(name)) return found;
        }
        if (PixelShader* shader = GetPShader(pass)) {
            if (Object* found = shader->GetObjectByName(name)) return found;
        }
    }
    return nullptr;
}

void ShaderEffect::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Effect::GetAllObjectsByName(name, objects);
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        if (VertexShader* shader = GetVShader(pass)) shader->GetAllObjectsByName(name, objects);
        if (PixelShader* shader = GetPShader(pass)) shader->GetAllObjectsByName(name, objects);
    }
}

Object* ShaderEffect::GetObjectByID(uint32_t id) {
    if (Object* found = Effect::GetObjectByID(id)) return found;
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        if (VertexShader* shader = GetVShader(pass)) {
            if (Object* found = shader->GetObjectByID(id)) return found;
        }
        if (PixelShader* shader = GetPShader(pass)) {
            if (Object* found = shader->GetObjectByID(id)) return found;
        }
    }
    return nullptr;
}

// ---- Streams -----------------------------------------------------------------------------

void ShaderEffect::Load(Stream& stream, StreamLink* link) {
    Effect::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t passes = 0;
    // Two link IDs per pass must be in the data.
    if (!stream.ReadCount(passes, 2 * Stream::LINK_ID_SIZE,
                          "a shader effect's pass quantity exceeds the data", MAX_PASSES)) {
        return;
    }
    // The pass quantity and both shader lists change together: Save indexes the lists up to
    // m_passQuantity without a range test.
    m_passQuantity = passes;
    m_vertexShaders.assign(size_t(passes), nullptr);
    m_pixelShaders.assign(size_t(passes), nullptr);
    // The IDs alternate between vertex and pixel shader: 3 passes give 6 links, two for pass 0,
    // then two for pass 1, then two for pass 2.
    if (!stream.ReadLinks(2 * passes, link)) return;
    int32_t states = 0;
    if (!stream.ReadCount(states, Stream::LINK_ID_SIZE,
                          "a shader effect's blending-state count exceeds the data", MAX_PASSES)) {
        return;
    }
    m_blending.assign(size_t(states), nullptr);
    stream.ReadLinks(states, link);
}

// Takes the IDs in the order Save wrote them: the base class's, then vertex and pixel by turns,
// then the blending states.
void ShaderEffect::Link(Stream& stream, StreamLink* link) {
    Effect::Link(stream, link);
    // The loaded object of the next link ID when it is of class T; anything else is logged
    // and leaves the slot empty.
    auto next = [&](auto* typeTag, const char* role) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        // The ID is read before anything is tested, so an object of the wrong class costs only its
        // own slot and the next one stays in step.
        Object* found = stream.GetFromMap(stream.ReadLinkID(link));
        T* object = DynamicCast<T>(found);
        if (found && !object) {
            System::LogFunction("Stream::Load: %s names a %s as its %s; the slot stays empty\n",
                                GetQualifiedName(QN_LOG).c_str(), found->GetType()->GetName(),
                                role);
        }
        return object;
    };
    for (size_t pass = 0; pass < m_vertexShaders.size(); ++pass) {
        m_vertexShaders[pass] = next(static_cast<VertexShader*>(nullptr), "vertex shader");
        m_pixelShaders[pass] = next(static_cast<PixelShader*>(nullptr), "pixel shader");
    }
    for (ObjectPointer<AlphaState>& state : m_blending) {
        state = next(static_cast<AlphaState*>(nullptr), "blending state");
    }
}

bool ShaderEffect::Register(Stream& stream) const {
    if (!Effect::Register(stream)) return false;
    for (size_t pass = 0; pass < m_vertexShaders.size(); ++pass) {
        if (m_vertexShaders[pass]) m_vertexShaders[pass]->Register(stream);
        if (m_pixelShaders[pass]) m_pixelShaders[pass]->Register(stream);
    }
    for (const ObjectPointer<AlphaState>& state : m_blending) {
        if (state) state->Register(stream);
    }
    return true;
}

// Empty slots write a link ID as well, so the counts stay true and Link can assign by position.
void ShaderEffect::Save(Stream& stream) const {
    Effect::Save(stream);
    stream.WriteValue(m_passQuantity);
    for (size_t pass = 0; pass < size_t(m_passQuantity); ++pass) {
        stream.WriteLinkID(m_vertexShaders[pass].Get());
        stream.WriteLinkID(m_pixelShaders[pass].Get());
    }
    stream.WriteValue(int32_t(m_blending.size()));
    for (const ObjectPointer<AlphaState>& state : m_blending) stream.WriteLinkID(state.Get());
}

uint64_t ShaderEffect::GetDiskUsed(const StreamVersion& version) const {
    // The pass count, two shader links per pass, the blending count and its links.
    return Effect::GetDiskUsed(version) + Stream::SizeOf(m_passQuantity) +
           Stream::LINK_ID_SIZE * 2 * uint64_t(m_passQuantity) + sizeof(int32_t) +
           Stream::LINK_ID_SIZE * uint64_t(m_blending.size());
}

std::unique_ptr<StringTree> ShaderEffect::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("pass quantity =", m_passQuantity));
    tree->AppendChild(Effect::SaveStrings(nullptr));
    if (m_passQuantity > 0) {
        auto shaders = std::make_unique<StringTree>();
        shaders->Append(StringTree::FormatTitle("shaders"));
        for (int pass = 0; pass < m_passQuantity; ++pass) {
            if (const VertexShader* shader = GetVShader(pass))
                shaders->AppendChild(shader->SaveStrings(nullptr));
            if (const PixelShader* shader = GetPShader(pass))
                shaders->AppendChild(shader->SaveStrings(nullptr));
        }
        tree->AppendChild(std::move(shaders));
    }
    if (!m_blending.empty()) {
        auto states = std::make_unique<StringTree>();
        states->Append(StringTree::FormatTitle("blending states"));
        for (const ObjectPointer<AlphaState>& state : m_blending) {
            if (state) states->AppendChild(state->SaveStrings(nullptr));
        }
        tree->AppendChild(std::move(states));
    }
    return tree;
}

// ---- Cloning -----------------------------------------------------------------------------

void ShaderEffect::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<ShaderEffect> copy = new ShaderEffect;
    // Sized before CloneData, which copies no more passes than the clone has room for. The clone's
    // default blending states are then overwritten.
    copy->SetPassQuantity(m_passQuantity);
    CloneData(copy, map);
    clone = copy.Get();
}

void ShaderEffect::CloneData(Object* clone, CloneMap* map) const {
    Effect::CloneData(clone, map);
    auto* copy = DynamicCast<ShaderEffect>(clone);
    if (!copy) return;
    const size_t passes = std::min(size_t(m_passQuantity), copy->m_vertexShaders.size());
    for (size_t pass = 0; pass < passes; ++pass) {
        // The shaders are shared, not copied; RelinkClone exchanges them for clones where the map
        // has some.
        copy->m_vertexShaders[pass] = m_vertexShaders[pass];
        copy->m_pixelShaders[pass] = m_pixelShaders[pass];
    }
    // A loaded effect may list more blending states than passes: the clone gets them all.
    if (copy->m_blending.size() < m_blending.size()) copy->m_blending.resize(m_blending.size());
    for (size_t i = 0; i < m_blending.size(); ++i) {
        ObjectPointer<Object> state;
        if (m_blending[i]) m_blending[i]->CreateClone(state, map);
        // An empty source slot also empties the clone's, taking away its default state.
        copy->m_blending[i] = DynamicCast<AlphaState>(state.Get());
    }
}

// Runs on the clone, whose slots still point at the source's shaders: these are the keys looked up
// in the map. Without a map the shaders stay shared.
void ShaderEffect::RelinkClone(CloneMap* map) {
    Effect::RelinkClone(map);
    if (!map) return;
    for (int pass = 0; pass < m_passQuantity; ++pass) {
        VertexShader* vertex = GetVShader(pass);
        PixelShader* pixel = GetPShader(pass);
        if (!vertex || !pixel) continue;
        Object** vertexClone = map->Find(vertex);
        Object** pixelClone = map->Find(pixel);
        // Both shaders of a pass are exchanged or neither, so a cloned vertex shader is not paired
        // with a shared pixel shader.
        if (!vertexClone || !pixelClone) continue;
        auto* newVertex = DynamicCast<VertexShader>(*vertexClone);
        auto* newPixel = DynamicCast<PixelShader>(*pixelClone);
        if (newVertex && newPixel) {
            m_vertexShaders[size_t(pass)] = newVertex;
            m_pixelShaders[size_t(pass)] = newPixel;
        }
    }
}

}  // namespace QOR
