// Dx9Renderer: loading generated programs (translation, assembly, shader creation and the
// failure paths that make the effect regenerate), releasing and binding them.
#include <cinttypes>

#include "graphics/Program.h"
#include "renderer/d3d9/Dx9FixedPrograms.h"
#include "renderer/d3d9/Dx9ProgramTranslator.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "shading/CoreEffect.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace {

// Turns generated program text into Direct3D 9 shaders and binds or releases them. A loaded shader
// lives in a heap record whose address serves as the resource identifier, with 0 for none.
// LoadProgram translates the text if the program has no translation yet, assembles it and creates
// the shader; a failure on the way generally invalidates the effect concerned so that it
// regenerates. The enable methods bind a record's shader unless solid-colour drawing has claimed
// that stage. The fixed programs are loaded by the device owner, and other renderers reach them
// through it.
Dx9ProgramId* RecordOf(ResourceId identifier) {
    return reinterpret_cast<Dx9ProgramId*>(identifier);
}

}  // namespace

void Dx9Renderer::LoadResources() {
    Renderer::LoadResources();
    if (!IsDeviceOwner() || !m_device || !m_deviceCreated) return;
    // The container is made once and kept by ReleaseResources, so a later load fills the same
    // object again.
    if (!m_fixedPrograms) m_fixedPrograms = std::make_unique<Dx9FixedPrograms>();
    m_fixedPrograms->Load(*m_device, GetCaps(), IsVertexShader11Only(), m_lastResult);
}

void Dx9Renderer::ReleaseResources() {
    // The fixed programs need the device for their release, so they go before the base class frees
    // its resources.
    if (m_fixedPrograms && m_device) m_fixedPrograms->Release(*m_device);
    Renderer::ReleaseResources();
}

const Dx9FixedPrograms* Dx9Renderer::GetFixedPrograms() const {
    // The result is null when there is no owner or when the owner has not loaded its programs, so
    // callers must check it.
    return m_owner ? m_owner->m_fixedPrograms.get() : nullptr;
}

CoreEffect* Dx9Renderer::GetSourceEffect() const {
    CoreEffect* enabled = GetEnabledEffect();
    // During a fence pass the enabled effect is passed over, and the applied effect supplies the
    // constants and flags.
    if (enabled && !IsApplyingFencePass()) return enabled;
    return GetAppliedEffect();
}

void Dx9Renderer::SetSolidColorPrograms(bool active, bool keepVertex, bool keepPixel) {
    // These flags are only stored; a bound shader stays bound. They take effect at the next enable
    // call: with active and keepVertex set but keepPixel clear, vertex programs are still bound
    // and pixel programs are skipped.
    m_solidColorActive = active;
    m_solidKeepsVertexProgram = keepVertex;
    m_solidKeepsPixelProgram = keepPixel;
}

bool Dx9Renderer::TranslateProgram(std::string& text, Program* program, bool isVertex) {
    // Clearing first means that a failed translation leaves the text empty, and LoadProgram will
    // then translate again on its next try.
    text.clear();
    if (!program) return false;
    TranslationContext context;
    context.IsVertex = isVertex;
    context.Fence = IsApplyingFencePass();
    CoreEffect* effect = GetSourceEffect();
    if (effect) {
        context.NeedsScreenPosition = effect->UsesFragmentPosition;
        context.DepthAdjust = effect->FenceDepthFromPosition;
        for (const TaggedVector4& entry : isVertex ? effect->VNCs : effect->PNCs)
            context.EffectLocalIndices.push_back(entry.Key);
        for (const ProgramConstant& entry : isVertex ? effect->VRCs : effect->PRCs)
            context.EffectConstants.push_back(entry);
    }
    // A fence pass needs the screen position whatever the effect says.
    context.NeedsScreenPosition = context.NeedsScreenPosition || context.Fence;
    context.VertexShader11Only = IsVertexShader11Only();
    if (RenderingCaps* caps = GetCaps()) {
        context.VertexExtended = caps->GetCapability(CT_PP_VSEXTENDED) > 0;
        context.PixelExtended = caps->GetCapability(CT_PP_PSEXTENDED) > 0;
    }
    TranslationResult result;
    if (!Dx9ProgramTranslator::Translate(context, program->GetProgramText(), result)) {
        System::LogFunction("*** Program not translated: %s\n", result.Refusal.c_str());
        return false;
    }
    // A fence translation must not replace the register map and constants that belong to the
    // normal pass, so it delivers only its text.
    if (!context.Fence) {
        program->GetRegisterMap() = result.LocalRegisters;
        if (effect) effect->ResetConstants(isVertex, result.Constants, result.LocalRegisters);
        program->GetConstants() = result.Constants;
    }
    text = std::move(result.Text);
    return true;
}

void Dx9Renderer::TrapProgram(bool isVertex, Dx9::HRESULT result, const void* code,
                              const std::string& messages) {
    System::LogFunction(isVertex ? "\n*** Trapped invalid vertex shader (%p %p)\n%s\n"
                                 : "\n*** Trapped invalid pixel shader (%p %p)\n%s\n",
                        reinterpret_cast<void*>(static_cast<std::intptr_t>(result)), code,
                        messages.c_str());
    // The failure has been logged and is handled by invalidating the effect, so it does not remain
    // as the renderer's last result.
    m_lastResult = 0;
    // An enabled effect takes the blame before the applied one, and the method then returns
    // without touching the latter.
    if (CoreEffect* uber = GetEnabledEffect()) {
        System::LogFunction(isVertex ? "### UberEffect VProgram FAILED!\n"
                                     : "### UberEffect PProgram FAILED!\n");
        uber->Invalidate(false);
        return;
    }
    CoreEffect* current = GetAppliedEffect();
    if (!current) return;
    if (isVertex) {
        System::LogFunction("### VProgram FAILED!\n");
        current->Invalidate(false);
        return;
    }
    if (IsApplyingFencePass()) System::LogFunction("### Fence PProgram FAILED!\n");
    // This only adds a message; the effect is invalidated below whether or not it was per pixel.
    if (!current->PerPixel) System::LogFunction("### Invalidate reverted CoreEffect!\n");
    current->Invalidate(true);
}

bool Dx9Renderer::LoadProgram(ResourceId& identifier, Program* program, bool isVertex) {
    // The identifier stays 0 unless everything succeeds. Until then the record belongs to the
    // unique_ptr, so the early returns free it.
    identifier = 0;
    if (!program || !m_device) return false;
    auto record = std::make_unique<Dx9ProgramId>();
    // This refers to the program's own stored text, so a translation made here is kept and a later
    // load of the same program skips that step.
    std::string& text = program->GetTranslatedText();
    if (text.empty() && !TranslateProgram(text, program, isVertex)) {
        // A refused translation takes the path of a refused shader: the effect regenerates,
        // per vertex when it can.
        m_lastResult = 0;
        if (CoreEffect* current = GetAppliedEffect()) current->Invalidate(true);
        return false;
    }
    CoreEffect* applied = GetAppliedEffect();
    if (!isVertex && !(GetCaps() && GetCaps()->IsAtLeastPartial())) {
        // Without programs in the profile a per-pixel effect is refused; any other pixel
        // program is not needed and fails quietly.
        if (applied && applied->PerPixel) TrapProgram(false, m_lastResult, nullptr, "");
        return false;
    }
    std::vector<Dx9::DWORD> code;
    std::string messages;
    const Dx9::HRESULT assembled = m_device->AssembleShader(text, &code, &messages);
    m_lastResult = assembled;
    // Any assembler message counts as a failure, even when the call itself succeeded and produced
    // code.
    if (Dx9::FAILED(assembled) || code.empty() || !messages.empty()) {
        TrapProgram(isVertex, assembled, code.empty() ? nullptr : code.data(), messages);
        return false;
    }
    const Dx9::HRESULT created = isVertex
                                     ? m_device->CreateVertexShader(code.data(), &record->Shader)
                                     : m_device->CreatePixelShader(code.data(), &record->Shader);
    m_lastResult = created;
    // A null shader is a failure too, even with a success code. Unlike the assembler path, this
    // one writes no message and turns only to the applied effect.
    if (Dx9::FAILED(created) || !record->Shader) {
        if (record->Shader) m_device->ReleaseShader(record->Shader);
        m_lastResult = 0;
        if (applied) applied->Invalidate(true);
        return false;
    }
    // Ownership passes to the identifier here; OnReleaseVertexProgram takes it back.
    identifier = reinterpret_cast<ResourceId>(record.release());
    return true;
}

bool Dx9Renderer::OnLoadVertexProgram(ResourceId& identifier, Program* program) {
    return LoadProgram(identifier, program, true);
}

bool Dx9Renderer::OnLoadPixelProgram(ResourceId& identifier, Program* program) {
    return LoadProgram(identifier, program, false);
}

void Dx9Renderer::OnReleaseVertexProgram(ResourceId identifier) {
    // The record is deleted even when the device is gone, and an identifier of 0 does nothing. A
    // real identifier must be released only once, as it dangles afterwards.
    std::unique_ptr<Dx9ProgramId> record(RecordOf(identifier));
    if (record && record->Shader && m_device) m_device->ReleaseShader(record->Shader);
}

void Dx9Renderer::OnReleasePixelProgram(ResourceId identifier) {
    // Both kinds of program share the same record type and ReleaseShader call.
    OnReleaseVertexProgram(identifier);
}

void Dx9Renderer::ForgetVertexProgram(ResourceId) {}
void Dx9Renderer::ForgetPixelProgram(ResourceId) {}

void Dx9Renderer::OnEnableVertexProgram(ResourceId identifier) {
    if (!m_device) return;
    // This comes before the solid-colour test, so texture transforms are switched off even if the
    // program is then not bound.
    if (m_stateCache) m_stateCache->DisableTextureTransforms();
    if (m_solidColorActive && !m_solidKeepsVertexProgram) return;
    const Dx9ProgramId* record = RecordOf(identifier);
    // An identifier of 0 binds null, which returns vertex processing to the fixed-function
    // pipeline.
    m_lastResult = m_device->SetVertexShader(record ? record->Shader : nullptr);
}

void Dx9Renderer::OnDisableVertexProgram(ResourceId) {
    if (m_device) m_lastResult = m_device->SetVertexShader(nullptr);
}

void Dx9Renderer::OnEnablePixelProgram(ResourceId identifier) {
    if (!m_device || (m_solidColorActive && !m_solidKeepsPixelProgram)) return;
    const Dx9ProgramId* record = RecordOf(identifier);
    m_lastResult = m_device->SetPixelShader(record ? record->Shader : nullptr);
}

void Dx9Renderer::OnDisablePixelProgram(ResourceId) {
    // Unbinding does not look at the solid-colour flags, so it also removes a pixel shader bound
    // for solid-colour drawing.
    if (m_device) m_lastResult = m_device->SetPixelShader(nullptr);
}

}  // namespace QOR
