// ShaderEffect: draws a geometry in one or more passes. Each pass has a vertex shader, a
// pixel shader and an AlphaState that says how the pass blends with what earlier passes
// drew: by default pass 0 blends by source alpha and every later pass multiplies onto the
// result. The programs are resolved through the program catalogs on first use; a pair
// that does not fit together or exceeds the renderer's limits is replaced by shaders named
// "Default". The catalogs list nothing under that name, so a pass that falls back has no
// program and draws nothing (its state is not touched either).
//
// Every pass accessor checks its index, and a pass with an empty shader slot or without
// both programs is skipped by the drawing, so an effect loaded from a file whose lists are
// shorter than its pass quantity draws what it can instead of reading past the lists.
//
// Record (after the Object record): the pass quantity; per pass the link IDs of the vertex
// and the pixel shader; the blending-state count; one link ID per blending state.
#pragma once

#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Effect.h"
#include "graphics/PixelShader.h"
#include "graphics/VertexShader.h"
#include "object/ObjectPointer.h"

namespace QOR {

class Program;
class Texture;
class VertexBuffer;

class ShaderEffect : public Effect {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ShaderEffect)

public:
    // Upper bound of the pass quantity and the blending-state count of a record.
    static constexpr int32_t MAX_PASSES = 4096;

    // Passes below 1 count as 1.
    explicit ShaderEffect(int passQuantity);
    // The factory's: no passes, empty lists.
    ShaderEffect();
    ~ShaderEffect() override;

    // n passes (at least 0): the three lists take n entries (new entries empty, surplus
    // released), then SetDefaultAlphaState.
    void SetPassQuantity(int n);
    int GetPassQuantity() const { return m_passQuantity; }
    // A new AlphaState for every pass: pass 0 the defaults with blending on, later passes
    // blending on with SBF_DST_COLOR and DBF_ZERO.
    void SetDefaultAlphaState();

    // Pass accessors: null outside the lists.
    VertexShader* GetVShader(int pass) const;
    PixelShader* GetPShader(int pass) const;
    AlphaState* GetBlending(int pass) const;
    int GetBlendingQuantity() const { return int(m_blending.size()); }
    // Store into a pass's slot; false outside the lists.
    bool SetVShader(int pass, VertexShader* shader);
    bool SetPShader(int pass, PixelShader* shader);
    bool SetBlending(int pass, AlphaState* state);
    Program* GetVProgram(int pass) const;
    Program* GetPProgram(int pass) const;
    Texture* GetPTexture(int pass, int i) const;
    // The sampler count of the pass's pixel program; 0 without one.
    int GetPTextureQuantity(int pass) const;
    // Both shaders are present and hold their programs.
    bool IsPassDrawable(int pass) const;

    // Resolves the pass's programs through the catalogs (nothing when its vertex shader
    // has a program already), replaces a pair that does not fit or exceeds the limits by
    // "Default" shaders, binds them to the shaders and calls OnLoadPrograms.
    void LoadPrograms(int pass, int maxColors, int maxTCoords, int maxVShaderImages,
                      int maxPShaderImages);

    // Draws every pass as the renderer does for one geometry: load the programs, install
    // the blending, enable the programs with their constants, the pixel shader's textures
    // on their samplers' units and the vertex buffer, draw, disable in reverse, restore
    // the blending. primary says whether this is the geometry's first effect; it is false
    // afterwards.
    void Apply(Renderer* renderer, VertexBuffer* vertexBuffer, bool& primary);

    // ---- Operations of Object, Effect and its own ----------------------------------------

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;

    // Programs, textures and (with a geometry) the vertex buffer of every pass.
    void LoadResources(Renderer* renderer, Geometry* geometry) override;
    // Frees the renderer-side resources of every pass and unbinds the programs.
    void ReleaseResources(Renderer* renderer, Geometry* geometry) override;

    // Installs the pass's blending (nothing for pass 0 of the primary effect): the pass's
    // state becomes the renderer's current one and its slot keeps the renderer's former
    // state until RestoreGlobalState swaps them back.
    virtual void SetGlobalState(int pass, Renderer* renderer, bool primaryEffect);
    virtual void RestoreGlobalState(int pass, Renderer* renderer, bool primaryEffect);
    // Hooks around binding and unbinding a pass's programs; empty here.
    virtual void OnLoadPrograms(int pass, Program* vertexProgram, Program* pixelProgram);
    virtual void OnReleasePrograms(int pass, Program* vertexProgram, Program* pixelProgram);

protected:
    // n blending states (at least 0) independent of the passes (an effect that blends
    // per texture), refilled by SetDefaultAlphaState.
    void SetBlendingQuantity(int n);

private:
    bool IsPass(int pass) const { return pass >= 0 && pass < m_passQuantity; }

    int32_t m_passQuantity = 0;
    std::vector<ObjectPointer<VertexShader>> m_vertexShaders;
    std::vector<ObjectPointer<PixelShader>> m_pixelShaders;
    std::vector<ObjectPointer<AlphaState>> m_blending;
};

}  // namespace QOR
