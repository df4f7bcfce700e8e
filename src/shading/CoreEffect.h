// CoreEffect: the shader effect that stands at the front of a geometry's effect list while
// shading atoms apply to it. It gathers the geometry's atoms, gives lighting atoms light
// indices and texture atoms texture slots, owns the shaders whose program text the
// program generator writes, and falls back to per-vertex lighting when a per-pixel program
// fails. A core effect named "" is compiled before it is next drawn.
//
// Declared here with what the render-state update of a geometry uses: construction for a
// geometry (which copies the geometry's four shading options), reuse (RefreshCapability
// Flags and Revalidate) and the flags they touch. The atom lists, the generator, the
// programs and the constants follow with the shading atoms.
#pragma once

#include "graphics/ShaderEffect.h"

namespace QOR {

class Geometry;
class Renderer;

class CoreEffect : public ShaderEffect {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(CoreEffect)

public:
    // The factory's: no passes, no geometry.
    CoreEffect();
    // One pass of placeholder shaders; with a geometry its four shading options.
    CoreEffect(const std::string& name, Geometry* geometry);
    ~CoreEffect() override;

    // With a profile of at least Partial: PerPixelLocked and RetryPending cleared.
    void RefreshCapabilityFlags();
    // Valid again; with a profile of at least Partial RetryPending cleared too.
    void Revalidate();
    bool IsValid() const { return Valid; }
    Geometry* GetGeometry() const { return m_geometry; }

    // Whether the current renderer's capability profile is at least Partial. Installed by
    // the renderer's profile; without one every profile counts as capable.
    using ProfileTest = bool (*)();
    static void SetProfileTest(ProfileTest test) { ms_profileTest = test; }
    static bool IsProfileAtLeastPartial() { return !ms_profileTest || ms_profileTest(); }

    // The placeholder name of a shader without program text.
    static constexpr const char* PLACEHOLDER_NAME = "!!CoreShaderPlaceholder";

    bool PerPixel = true;
    bool PerPixelHalfPrecision = true;
    bool SpecularClamp = false;
    bool PlanarLODTexture = true;
    bool Valid = true;
    bool Configured = false;
    bool HasGeometry = true;
    bool PerPixelLocked = false;
    bool RetryPending = false;
    bool IsDirect3D9 = false;

private:
    // Both constructors end alike: a weak profile locks per-pixel lighting off.
    void ApplyProfile();

    Geometry* m_geometry = nullptr;
    static ProfileTest ms_profileTest;
};

}  // namespace QOR
