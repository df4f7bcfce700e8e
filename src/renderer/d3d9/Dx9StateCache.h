// Dx9StateCache: one window renderer's shadow of the device states it sets. All window
// renderers share one device; each keeps its own values here so that a repeated value is
// not sent again and so that, when it becomes current again or after a reset, ApplyAll puts
// exactly its states back on the device.
//
// Render states (26 of them) are compared whether the cache is enabled or not; sampler and
// stage states, the viewport and the scissor rectangle only while it is enabled (while
// disabled they are sent as given and the shadow is left alone). Textures are always sent.
// Every device call stores its result as the renderer's last result.
#pragma once

#include <vector>

#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class ColorRGBA;
class Dx9Renderer;

class Dx9StateCache {
public:
    // Shadowed render states, in the order ApplyAll sends the first 24 of them.
    static constexpr int RENDER_STATE_COUNT = 26;
    static const Dx9::DWORD RENDER_STATES[RENDER_STATE_COUNT];

    // Sampler records for the renderer's texture images, stage records for its
    // texture-coordinate units; disabled, first enable pending.
    explicit Dx9StateCache(Dx9Renderer* renderer);

    // Resets the shadow to the defaults and, the first time only, sends it all; enabled.
    void Enable();
    void Disable() { m_enabled = false; }
    bool IsEnabled() const { return m_enabled; }
    // The defaults; D3DRS_ZENABLE, the scissor rectangle and the viewport read back from
    // the device. Nothing is sent.
    void ResetToDefaults();
    void ApplyAll();

    // A state outside the 26 is sent directly (logged as a caller error), not shadowed.
    void SetRenderState(Dx9::DWORD state, Dx9::DWORD value);
    // 0 for a state outside the 26.
    Dx9::DWORD GetRenderState(Dx9::DWORD state) const;
    void SetSamplerState(Dx9::DWORD sampler, Dx9::DWORD type, Dx9::DWORD value);
    void SetTextureStageState(Dx9::DWORD stage, Dx9::DWORD type, Dx9::DWORD value);
    Dx9::DWORD GetSamplerState(Dx9::DWORD sampler, Dx9::DWORD type) const;
    Dx9::DWORD GetTextureStageState(Dx9::DWORD stage, Dx9::DWORD type) const;
    void SetTexture(Dx9::DWORD sampler, void* texture);
    void* GetTexture(Dx9::DWORD sampler) const;
    // Unbinds the texture from every sampler holding it; whether any did.
    bool UnbindTexture(void* texture);
    // While enabled, forgets the texture wherever it is recorded (no device call).
    void ForgetTexture(void* texture);
    void DisableTextureTransforms();
    void SetViewport(Dx9::DWORD x, Dx9::DWORD y, Dx9::DWORD width, Dx9::DWORD height, float minZ,
                     float maxZ);
    void SetScissorRect(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom);
    // x, y, width, height.
    void GetViewport(float values[4]) const;
    void GetDepthRange(float& minZ, float& maxZ) const;
    // left, top, right − left, bottom − top.
    void GetScissorRect(float values[4]) const;
    const Dx9::D3DVIEWPORT9& GetViewportValue() const { return m_viewport; }
    const Dx9::RECT& GetScissorValue() const { return m_scissor; }
    void SetTextureFactor(const ColorRGBA& color);
    void SetTextureFactor(float red, float green, float blue, float alpha);

    int GetSamplerCount() const { return int(m_samplers.size()); }
    int GetStageCount() const { return int(m_stages.size()); }

private:
    struct SamplerRecord {
        Dx9::DWORD Values[Dx9::SAMPLER_STATES + 1] = {};
        void* Texture = nullptr;
    };
    struct StageRecord {
        Dx9::DWORD Values[Dx9::STAGE_STATES + 1] = {};
    };

    Dx9::Dx9Device& Device() const;
    void Store(Dx9::HRESULT result) const;

    Dx9Renderer* m_renderer;
    bool m_enabled = false;
    bool m_firstEnablePending = true;
    Dx9::DWORD m_renderStates[RENDER_STATE_COUNT] = {};
    std::vector<SamplerRecord> m_samplers;
    std::vector<StageRecord> m_stages;
    Dx9::D3DVIEWPORT9 m_viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    Dx9::RECT m_scissor = {0, 0, 0, 0};
};

}  // namespace QOR
