// Effect preparation: what a core effect's programs read besides constants. The extra
// passes that must be current first (shadow maps, planar and cubic reflection and
// refraction images, each drawn by its atom through this renderer again, never nested), the
// light slots from the effect's lighting atoms, and one texture matrix per texture slot that
// needs one.
#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "math/Math.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "shading/CoreEffect.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// Keeps the current geometry across an atom's pass and restores it afterwards, with the
// renderer's pass flag set meanwhile.
class PassScope {
public:
    PassScope(Geometry*& current, bool& flag) : m_current(current), m_kept(current), m_flag(flag) {
        m_flag = true;
    }
    ~PassScope() {
        m_flag = false;
        m_current = m_kept;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    Geometry*& m_current;
    Geometry* m_kept;
    bool& m_flag;
};

// The bias from clip space to the texture space of a projected texture or a shadow map. On
// Direct3D 9 the rows are stored top first and depth is already 0..1; the map is drawn with
// the projection's half-pixel shift, so its pixel centres are where OpenGL puts them and the
// lookup takes no half-texel offset.
Matrix4f TextureBias(bool shadow, bool direct3D) {
    Matrix4f bias;
    if (!shadow) {
        bias(0, 0) = 0.5f;
        bias(1, 1) = 0.5f;
        bias(2, 2) = 1.0f;
        bias(3, 0) = 0.5f;
        bias(3, 1) = 0.5f;
    } else if (!direct3D) {
        bias(0, 0) = bias(1, 1) = bias(2, 2) = 0.5f;
        bias(3, 0) = bias(3, 1) = bias(3, 2) = 0.5f;
    } else {
        bias(0, 0) = 0.5f;
        bias(1, 1) = -0.5f;
        bias(2, 2) = 1.0f;
        bias(3, 0) = 0.5f;
        bias(3, 1) = 0.5f;
    }
    bias(3, 3) = 1.0f;
    return bias;
}

}  // namespace

bool Renderer::IsPassBlocked() const {
    if (m_renderTarget && m_renderTarget->HasOuterTarget()) return true;
    return m_drawingShadowMaps || m_drawingRefraction || m_drawingReflection;
}

void Renderer::ReapplyState(int type) {
    if (type < 0 || type >= GlobalState::QUANTITY) return;
    ObjectPointer<GlobalState> current = m_states[type];
    if (!current) return;
    const bool enabled = m_stateEnables[size_t(type)];
    m_stateEnables[size_t(type)] = true;
    m_states[type] = nullptr;
    GlobalState* states[GlobalState::QUANTITY] = {};
    states[type] = current;
    SetGlobalStates(states);
    if (!m_states[type]) m_states[type] = current;
    m_stateEnables[size_t(type)] = enabled;
}

void Renderer::ApplyReverseCulling(bool reverse) {
    m_reverseCulling = reverse;
    ReapplyState(GlobalState::CULL);
}

void Renderer::UpdateShadowMaps(CoreEffect* effect) {
    if (!effect || IsPassBlocked()) return;
    for (int slot = 0; slot < effect->GetTextureSlotQuantity(); ++slot) {
        if (effect->IsSlotUnbound(slot)) continue;
        const int light = effect->GetShadowLight(slot);
        if (light < 0) continue;
        auto* atom = DynamicCast<ShadowLightingAtom>(effect->GetLightingAtom(light));
        if (!atom || atom->UpToDate) continue;
        PassScope pass(m_currentGeometry, m_drawingShadowMaps);
        atom->RenderShadowMap(this);
    }
}

void Renderer::UpdateRefraction(CoreEffect* effect) { UpdateEnvironment(effect, false); }

void Renderer::UpdateReflection(CoreEffect* effect) { UpdateEnvironment(effect, true); }

void Renderer::UpdateEnvironment(CoreEffect* effect, bool reflection) {
    if (!effect || IsPassBlocked()) return;
    TextureAtom* atom = reflection ? static_cast<TextureAtom*>(effect->GetReflectionAtom())
                                   : static_cast<TextureAtom*>(effect->GetRefractionAtom());
    const int slot = reflection ? effect->ReflectionSlot : effect->RefractionSlot;
    if (!atom || effect->IsSlotUnbound(slot)) return;
    bool& flag = reflection ? m_drawingReflection : m_drawingRefraction;

    CubicTargets* cubic = reflection
                              ? static_cast<CubicTargets*>(DynamicCast<CubicReflectionAtom>(atom))
                              : static_cast<CubicTargets*>(DynamicCast<CubicRefractionAtom>(atom));
    if (cubic) {
        if (!cubic->IsDynamic() || cubic->UpToDate) return;
        // Nothing to redraw: only marked up to date.
        if (cubic->UpdateMask <= 0) {
            cubic->UpToDate = true;
            return;
        }
        PassScope pass(m_currentGeometry, flag);
        m_planarPass = false;
        if (reflection) {
            static_cast<CubicReflectionAtom*>(atom)->RenderCubeMap(this);
        } else {
            static_cast<CubicRefractionAtom*>(atom)->RenderCubeMap(this);
        }
        return;
    }
    PlanarTargets* planar =
        reflection ? static_cast<PlanarTargets*>(DynamicCast<PlanarReflectionAtom>(atom))
                   : static_cast<PlanarTargets*>(DynamicCast<PlanarRefractionAtom>(atom));
    if (!planar || planar->UpToDate) return;
    PassScope pass(m_currentGeometry, flag);
    m_planarPass = true;
    if (reflection) {
        static_cast<PlanarReflectionAtom*>(atom)->RenderReflection(this);
    } else {
        static_cast<PlanarRefractionAtom*>(atom)->RenderRefraction(this);
    }
}

void Renderer::SetupLights(CoreEffect* effect) {
    if (!effect) return;
    for (int i = 0; i < effect->GetLightQuantity(); ++i) {
        if (effect->OmittedLights.count(i)) continue;
        const Light* light = effect->GetLight(i);
        if (!light) continue;
        // Every value of the slot is sent, black colours and default terms included, so that
        // a slot reused from another light keeps none of its values.
        const ColorRGB ambient = light->GetEffectiveAmbient();
        SetLightAmbient(i, &ambient);
        const bool lit = light->Type != Light::LT_AMBIENT;
        const ColorRGB diffuse = lit ? light->GetEffectiveDiffuse() : ColorRGB::BLACK;
        const ColorRGB specular = lit ? light->GetEffectiveSpecular() : ColorRGB::BLACK;
        SetLightDiffuse(i, &diffuse);
        SetLightSpecular(i, &specular);
        switch (light->Type) {
            case Light::LT_DIRECTIONAL:
                SetLightAttenuation(i, light->Constant, 0.0f, 0.0f);
                SetLightPosition(i, &light->DVector, 0.0f);
                break;
            case Light::LT_POINT:
            case Light::LT_SPOT:
                SetLightAttenuation(i, light->Constant, light->Linear, light->Quadratic);
                SetLightPosition(i, &light->Position, 1.0f);
                break;
            default:
                SetLightAttenuation(i, 1.0f, 0.0f, 0.0f);
                break;
        }
        if (light->Type == Light::LT_SPOT) {
            const Vector3f direction = -light->DVector;
            SetLightSpotDirection(i, &direction);
            SetLightSpotExponent(i, light->Exponent);
            // The cutoff goes in degrees, as the fixed-function lights take it.
            SetLightSpotCutoff(i, light->AngleDegrees);
        } else {
            // No cone (180 degrees): a slot that held a spot light lights in every direction
            // again.
            SetLightSpotExponent(i, 0.0f);
            SetLightSpotCutoff(i, 180.0f);
        }
    }
}

void Renderer::SetupTextureMatrices(CoreEffect* effect) {
    if (!effect) return;
    Geometry* geometry = effect->GetGeometry();
    const Matrix4f& world = geometry ? geometry->GetHomogeneousWorld() : Matrix4f::IDENTITY;
    const CoreEffect* applied = m_appliedEffect ? m_appliedEffect : effect;
    const bool direct3D = m_apiKind == RA_D3D;
    bool loaded = false;
    for (int slot = 0; slot < effect->GetTextureSlotQuantity(); ++slot) {
        if (effect->IsSlotUnbound(slot)) continue;
        if (m_applyingFencePass && !applied->FenceMatrixSlots.count(slot)) continue;
        const Texture* texture = effect->GetPTexture(0, slot);
        const TextureAtom* atom = effect->GetTextureAtom(slot);
        const int type = texture ? texture->GetTextureType() : -1;
        Matrix4f matrix;
        bool has = false;

        int light = effect->GetProjectorLight(slot);
        const bool projector = light >= 0;
        if (!projector) light = effect->GetShadowLight(slot);
        if (light >= 0) {
            Camera* camera = nullptr;
            bool cubicShadow = false;
            if (projector) {
                const LightingAtom* lighting = effect->GetLightingAtom(light);
                camera = lighting ? lighting->GetProjectionCamera() : nullptr;
            } else {
                const auto* shadow =
                    DynamicCast<ShadowLightingAtom>(effect->GetLightingAtom(light));
                camera = shadow ? shadow->GetShadowCamera() : nullptr;
                cubicShadow = shadow && shadow->IsCubic();
            }
            // A projector or shadow without its camera gets no matrix.
            if (!camera || !texture) continue;
            matrix = world;
            if (type == Texture::TEXTURE_2D || type == Texture::TEXTURE_RECT) {
                if (cubicShadow) {
                    const Vector3f& location = camera->GetLocation();
                    matrix(3, 0) -= location.x;
                    matrix(3, 1) -= location.y;
                    matrix(3, 2) -= location.z;
                } else {
                    matrix = world * camera->GetViewMatrix() * camera->GetProjectionMatrix() *
                             TextureBias(!projector, direct3D);
                }
                has = true;
            } else if (type == Texture::TEXTURE_CUBE) {
                matrix = world * camera->GetViewMatrix();
                has = true;
            }
        } else if (type == Texture::TEXTURE_CUBE) {
            const bool environment =
                DynamicCast<CubicReflectionAtom>(atom) || DynamicCast<CubicRefractionAtom>(atom);
            if (environment || (atom && atom->CubemapProfile == TextureAtom::CP_EYENORMAL)) {
                // The view's rotation inverted, without translation.
                matrix = m_viewMatrix.Transpose();
                float* e = matrix.Data();
                e[3] = e[7] = e[11] = e[12] = e[13] = e[14] = 0.0f;
                has = true;
            }
        } else if (atom && atom->GetCoordUnit(effect) >= 0) {
            int channel = atom->CoordUnit;
            if (channel < 0) channel = atom->GetAlternateCoordSet(effect);
            if (geometry && geometry->HasTCoordChannel(channel)) {
                const TCoordChannel* entry = geometry->GetTCoordChannel(channel);
                matrix = entry->ComposeMatrix ? entry->Matrix.Inverse() : entry->Matrix;
            }
            has = true;
        }
        if (!has) continue;
        if (!loaded) {
            BeginTextureMatrices();
            loaded = true;
        }
        LoadTextureMatrix(&matrix, atom ? atom->GetCoordUnit(effect) : -1, false);
    }
    if (loaded) EndTextureMatrices();
}

}  // namespace QOR
