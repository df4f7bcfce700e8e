// Program constants: the values of the renderer's constant ids 0 to 116 (matrices, material,
// camera and projector frames, eight lights), the generated-program ids (GeneratedConstant: light
// cones, shadow atlases and save-diffuse shares, texture sizes, window mappings of planar
// images, refraction and reflection parameters, bump strengths, and the state bindings the
// Direct3D 9 translation replaces by constants) with the core effect's cache of the derived
// ones, and the upload of a core effect's constant lists with the per-program register cache
// that skips values a program already holds. A division by zero in a set-up (an edge of no
// width, a viewport of no size, a camera without depth range, a falloff or index of 0) gives
// the largest float or a neutral value, never an infinity.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Program.h"
#include "graphics/Texture.h"
#include "math/Math.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Triangles.h"
#include "shading/BumpAtom.h"
#include "shading/CoreEffect.h"
#include "shading/GeneratedConstant.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// Registers of one constant record: its 16 floats hold at most four.
constexpr int MAX_RECORD_REGISTERS = ProgramConstant::DATA_SIZE / 4;

void Put(float* values, float x, float y, float z, float w) {
    values[0] = x;
    values[1] = y;
    values[2] = z;
    values[3] = w;
}

void PutVector(float* values, const Vector3f& v, float w) { Put(values, v.x, v.y, v.z, w); }

void PutColor(float* values, const ColorRGB& color, float w) {
    Put(values, color.r, color.g, color.b, w);
}

void PutMatrix(float* values, const Matrix4f& m) {
    std::memcpy(values, m.Data(), 16 * sizeof(float));
}

// The frame vectors of a camera (ids 28 to 43): location, direction, up, right, in world
// space or, through the world transformation's inverse, in model space. Without a camera
// the position is the origin and the vectors are zero.
void PutFrameVector(float* values, const Camera* camera, int component, bool model,
                    const Transformation& world) {
    if (!camera) {
        Put(values, 0.0f, 0.0f, 0.0f, component == 0 ? 1.0f : 0.0f);
        return;
    }
    if (component == 0) {
        const Vector3f& location = camera->GetLocation();
        PutVector(values, model ? world.ApplyInverse(location) : location, 1.0f);
        return;
    }
    const Vector3f& axis = component == 1   ? camera->GetDVector()
                           : component == 2 ? camera->GetUVector()
                                            : camera->GetRVector();
    PutVector(values, model ? world.InvertVector(axis) : axis, 0.0f);
}

// The bias from clip space to texture space of a projected texture.
Matrix4f ProjectionBias() {
    Matrix4f bias;
    bias(0, 0) = 0.5f;
    bias(1, 1) = 0.5f;
    bias(2, 2) = 1.0f;
    bias(3, 0) = 0.5f;
    bias(3, 1) = 0.5f;
    bias(3, 3) = 1.0f;
    return bias;
}

// The projector's view and projection (the direction is not negated, in either API).
Matrix4f ProjectorViewProjection(const Camera& camera) {
    const Vector3f& e = camera.GetLocation();
    const Vector3f& d = camera.GetDVector();
    const Vector3f& u = camera.GetUVector();
    const Vector3f& r = camera.GetRVector();
    const Matrix4f view(r.x, u.x, d.x, 0.0f, r.y, u.y, d.y, 0.0f, r.z, u.z, d.z, 0.0f, -r.Dot(e),
                        -u.Dot(e), -d.Dot(e), 1.0f);
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    Matrix4f projection;
    projection(0, 0) = 2.0f * dMin / (rMax - rMin);
    projection(1, 1) = 2.0f * dMin / (uMax - uMin);
    projection(2, 0) = -(rMin + rMax) / (rMax - rMin);
    projection(2, 1) = -(uMin + uMax) / (uMax - uMin);
    projection(2, 2) = dMax / (dMax - dMin);
    projection(2, 3) = 1.0f;
    projection(3, 2) = -dMin * dMax / (dMax - dMin);
    return view * projection;
}

}  // namespace

void Renderer::CopyMatrixConstant(const Matrix4f& m, int form, float* values) {
    switch (form) {
        case 1:
            PutMatrix(values, m.Transpose());
            break;
        case 2:
            PutMatrix(values, m.Inverse());
            break;
        case 3:
            PutMatrix(values, m.Inverse().Transpose());
            break;
        default:
            PutMatrix(values, m);
            break;
    }
}

Light* Renderer::ConstantLight(int light) const {
    if (m_appliedEffect) return m_appliedEffect->GetLight(light);
    return GetLight(light);
}

bool Renderer::SetConstant(int id, float* values) {
    if (!values || id < 0) return false;
    if (id >= ProgramConstant::MAX_TYPES) return SetProgramConstant(id, values);

    if (id < ProgramConstant::MATERIAL_EMISSIVE) {
        const Matrix4f& w = m_worldMatrix;
        const Matrix4f& v = m_viewMatrix;
        const Matrix4f p = GetDeviceProjectionMatrix();
        const int form = id / ProgramConstant::MATRIX_KINDS;
        switch (id % ProgramConstant::MATRIX_KINDS) {
            case 0:
                CopyMatrixConstant(w, form, values);
                break;
            case 1:
                CopyMatrixConstant(v, form, values);
                break;
            case 2:
                CopyMatrixConstant(p, form, values);
                break;
            case 3:
                CopyMatrixConstant(w * v, form, values);
                break;
            case 4:
                CopyMatrixConstant(v * p, form, values);
                break;
            default:
                CopyMatrixConstant(w * v * p, form, values);
                break;
        }
        return true;
    }

    if (id <= ProgramConstant::MATERIAL_SPECULAR) {
        const MaterialState* material = GetMaterialState();
        if (!material)
            material =
                static_cast<MaterialState*>(GlobalState::Default[GlobalState::MATERIAL].Get());
        if (!material) {
            Put(values, 0.0f, 0.0f, 0.0f, 1.0f);
        } else if (id == ProgramConstant::MATERIAL_EMISSIVE) {
            PutColor(values, material->Emissive, 1.0f);
        } else if (id == ProgramConstant::MATERIAL_AMBIENT) {
            PutColor(values, material->Ambient, 1.0f);
        } else if (id == ProgramConstant::MATERIAL_DIFFUSE) {
            PutColor(values, material->Diffuse, material->Alpha);
        } else {
            PutColor(values, material->Specular, material->Shininess);
        }
        return true;
    }

    static const Transformation IDENTITY_WORLD;
    const Transformation& world = m_currentGeometry ? m_currentGeometry->World : IDENTITY_WORLD;
    if (id < ProgramConstant::PROJECTOR_MATRIX) {
        const int group = (id - ProgramConstant::FRAME_FIRST) / 4;
        const int component = (id - ProgramConstant::FRAME_FIRST) % 4;
        const Camera* camera = group < 2 ? m_camera : m_projector;
        PutFrameVector(values, camera, component, group % 2 == 0, world);
        return true;
    }

    if (id == ProgramConstant::PROJECTOR_MATRIX) {
        // Without a projector the texture coordinates pass unchanged.
        if (!m_projector) {
            PutMatrix(values, Matrix4f::IDENTITY);
        } else {
            PutMatrix(values,
                      m_worldMatrix * ProjectorViewProjection(*m_projector) * ProjectionBias());
        }
        return true;
    }

    const int light = (id - ProgramConstant::LIGHT_FIRST) / ProgramConstant::LIGHT_PROPERTIES;
    const int item = (id - ProgramConstant::LIGHT_FIRST) % ProgramConstant::LIGHT_PROPERTIES;
    const Light* source = ConstantLight(light);
    if (!source) {
        static constexpr float MISSING[ProgramConstant::LIGHT_PROPERTIES][4] = {
            {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0},
            {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {Math<float>::PI, -1, 0, 1},
            {1, 0, 0, 1}};
        std::memcpy(values, MISSING[item], 4 * sizeof(float));
        return true;
    }
    switch (item) {
        case 0:
            PutVector(values, world.ApplyInverse(source->Position), 1.0f);
            break;
        case 1:
            PutVector(values, world.InvertVector(source->DVector), 0.0f);
            break;
        case 2:
            PutVector(values, source->Position, 1.0f);
            break;
        case 3:
            PutVector(values, source->DVector, 0.0f);
            break;
        case 4:
            PutColor(values, source->Ambient, 1.0f);
            break;
        case 5:
            PutColor(values, source->Diffuse, 1.0f);
            break;
        case 6:
            PutColor(values, source->Specular, 1.0f);
            break;
        case 7:
            Put(values, source->Angle, source->CosAngle, source->SinAngle, source->Exponent);
            break;
        default:
            Put(values, source->Constant, source->Linear, source->Quadratic, source->Exponent);
            break;
    }
    return true;
}

// ---- Generated-program constants -------------------------------------------------------------

namespace {

// One use of a derived constant's cache entry: keys compared exactly; a match
// answers false (the entry's output restored when asked), a miss computes and stores.
class CacheUse {
public:
    CacheUse(CoreEffect::ConstantCacheEntry* entry, bool cache, bool restore, float* values,
             int floats)
        : m_entry(cache ? entry : nullptr),
          m_restore(restore),
          m_values(values),
          m_floats(floats) {}

    // Keys from index first on; true when they match the entry's (the output is restored).
    bool Matches(std::initializer_list<float> keys, int first = 0) {
        if (!m_entry) return false;
        int i = first;
        for (float key : keys) {
            if (m_entry->Keys[i++] != key) return false;
        }
        if (m_restore) std::memcpy(m_values, m_entry->Output, size_t(m_floats) * sizeof(float));
        return true;
    }
    void Store(std::initializer_list<float> keys, int first = 0) {
        if (!m_entry) return;
        int i = first;
        for (float key : keys) m_entry->Keys[i++] = key;
    }
    // After computing: the output kept for later matches.
    bool Computed() {
        if (m_entry && m_restore)
            std::memcpy(m_entry->Output, m_values, size_t(m_floats) * sizeof(float));
        return true;
    }

private:
    CoreEffect::ConstantCacheEntry* m_entry;
    bool m_restore;
    float* m_values;
    int m_floats;
};

// x within the finite float range.
float Finite(double x) { return float(std::clamp(x, -double(FLT_MAX), double(FLT_MAX))); }
// 1 / x within the float range (its largest value for 0, or for an x so small that the
// quotient would be infinite).
float Reciprocal(float x) { return x != 0.0f ? Finite(1.0 / double(x)) : FLT_MAX; }

// The mipmap levels below the largest of a texture's image: floor(log2(largest side)); 0
// without mipmaps or image.
int MaxMipLevel(const Texture* texture) {
    const Image* image = texture ? texture->GetImage() : nullptr;
    if (!image || !image->GetMipmaps()) return 0;
    const int largest = std::max({image->GetBound(0), image->GetBound(1), image->GetBound(2), 1});
    return int(std::floor(std::log(double(largest)) * (1.0 / std::log(2.0))));
}

const MaterialState& MaterialOf(const Geometry* geometry) {
    const auto* material =
        geometry ? DynamicCast<MaterialState>(geometry->GetState(GlobalState::MATERIAL)) : nullptr;
    return material
               ? *material
               : *static_cast<MaterialState*>(GlobalState::Default[GlobalState::MATERIAL].Get());
}

// Texture slot sizes: an empty slot or one without an image reads as a 1 x 1 texture, so that
// programs that scale coordinates by the size keep them.
void PutTextureSize(const CoreEffect* effect, int slot, float* values) {
    const Texture* texture = effect ? effect->GetPTexture(0, slot) : nullptr;
    const Image* image = texture ? texture->GetImage() : nullptr;
    if (image) {
        Put(values, float(image->GetWidth()), float(image->GetHeight()), 0.0f, 1.0f);
    } else {
        Put(values, 1.0f, 1.0f, 0.0f, 1.0f);
    }
}

// The alpha test as a signed reference: the sign of w says which side passes.
void PutAlphaReference(const AlphaState* alpha, float* values) {
    const float v = alpha ? alpha->Reference : 0.0f;
    const int32_t test = alpha ? alpha->Test : AlphaState::TF_ALWAYS;
    if (test == AlphaState::TF_GREATER || test == AlphaState::TF_GEQUAL) {
        Put(values, -v, -v, -v, 1.0f);
    } else {
        Put(values, v, v, v, -1.0f);
    }
}

void PutPolygonOffset(const PolygonOffsetState* offset, float* values) {
    const float z = offset && offset->FillEnabled ? (offset->Scale + offset->Bias) * 0.0015f : 0.0f;
    Put(values, 0.0f, 0.0f, z, 0.0f);
}

// What the derived constants of one effect read: the effect, the material in force and how
// the effect's cache is used.
struct DerivedConstants {
    CoreEffect& effect;
    const MaterialState& material;
    bool cache;
    bool restore;

    CacheUse Use(CoreEffect::ConstantCacheEntry* entry, float* values, int floats) const {
        return CacheUse(entry, cache, restore, values, floats);
    }
    CacheUse UseMaterial(int index, float* values) const {
        return Use(&effect.MaterialConstants[index], values, 4);
    }

    bool SpotCone(int light, float* values) const;
    bool ShadowAtlas(int light, float* values) const;
    bool SaveDiffuse(int light, float* values) const;
    bool Environment(int id, float* values) const;
    bool Bump(int id, float* values) const;
    void LightProduct(int id, float* values) const;
};

// The cone's edge: -cos(outer), 1 / (cos(inner) - cos(outer)), 1, cos(outer); only w for a
// cone without soft range.
bool DerivedConstants::SpotCone(int light, float* values) const {
    LightingAtom* atom = effect.GetLightingAtom(light);
    const Light* source = atom ? atom->GetLight() : nullptr;
    if (!source) return false;
    const float cosOuter = std::cos(source->Angle);
    CacheUse use = Use(&effect.LightConstants[light].Spot, values, 4);
    if (use.Matches({cosOuter, source->SoftRange})) return false;
    use.Store({cosOuter, source->SoftRange});
    if (source->SoftRange > 0.0f) {
        const float cosInner = std::cos(std::max(source->Angle - source->SoftRange, 0.0f));
        // An edge of no width cuts hard.
        Put(values, -cosOuter, Reciprocal(cosInner - cosOuter), 1.0f, cosOuter);
    } else {
        values[3] = cosOuter;
    }
    return use.Computed();
}

// Two registers: the shadow camera's depth range and the cube atlas side.
bool DerivedConstants::ShadowAtlas(int light, float* values) const {
    CoreEffect::LightConstantCache& entry = effect.LightConstants[light];
    const auto* shadow = DynamicCast<ShadowLightingAtom>(effect.GetLightingAtom(light));
    const Camera* camera = shadow ? shadow->GetShadowCamera() : nullptr;
    if (!camera) return false;
    float rMin, rMax, uMin, uMax, n, f;
    camera->GetFrustumExtents(rMin, rMax, uMin, uMax, n, f);
    const float s = float(shadow->ActualCubeSide);
    CacheUse use = Use(&entry.Shadow, values, 8);
    if (entry.CubeSide == shadow->ActualCubeSide && use.Matches({n, f})) return false;
    entry.CubeSide = cache ? shadow->ActualCubeSide : -1;
    use.Store({n, f});
    const float k = 1.5e-5f;
    const float depth = f - n;
    // A camera without depth range keeps depth as it is.
    const float scale = depth != 0.0f ? f / depth : 1.0f;
    const float offset = depth != 0.0f ? -n * f / depth : 0.0f;
    Put(values, 3.0f * s, 2.0f * s, offset, 1.0f - 3.0f * s * k);
    Put(values + 4, 0.0f, 0.0f, scale, 2.0f * s * k - 1.0f);
    return use.Computed();
}

bool DerivedConstants::SaveDiffuse(int light, float* values) const {
    const LightingAtom* atom = effect.GetLightingAtom(light);
    if (!atom) return false;
    const float d = atom->SaveDiffuse;
    CacheUse use = Use(&effect.LightConstants[light].SaveDiffuse, values, 4);
    if (use.Matches({d})) return false;
    use.Store({d});
    Put(values, 0.0f, 0.0f, d, 1.0f - d);
    return use.Computed();
}

// Refraction and reflection: the planar planes, index, dispersion, colours, wobbles and the
// Fresnel term.
bool DerivedConstants::Environment(int id, float* values) const {
    const auto planarOf = [&](bool reflection) -> const PlanarTargets* {
        if (reflection) return DynamicCast<PlanarReflectionAtom>(effect.GetReflectionAtom());
        return DynamicCast<PlanarRefractionAtom>(effect.GetRefractionAtom());
    };
    switch (id) {
        case GC_PLANAR_REFRACTION_FALLOFF:
        case GC_PLANAR_REFLECTION_FALLOFF: {
            const PlanarTargets* planar = planarOf(id == GC_PLANAR_REFLECTION_FALLOFF);
            const MaterialState& plane = MaterialOf(planar ? planar->GetPlane() : nullptr);
            values[3] = Reciprocal(id == GC_PLANAR_REFRACTION_FALLOFF ? plane.RefractFalloff
                                                                      : plane.ReflectFalloff);
            return true;
        }
        case GC_REFRACTION_CLIP_PLANE:
        case GC_REFRACTION_PLANE_ORIGIN:
        case GC_REFLECTION_CLIP_PLANE:
        case GC_REFLECTION_PLANE_ORIGIN: {
            const PlanarTargets* planar = planarOf(id >= GC_REFLECTION_CLIP_PLANE);
            if (!planar) return false;
            const bool clip = id == GC_REFRACTION_CLIP_PLANE || id == GC_REFLECTION_CLIP_PLANE;
            std::memcpy(values, clip ? planar->ClipPlane : planar->PlaneOrigin, 4 * sizeof(float));
            return true;
        }
        case GC_REFRACTION_INDEX: {
            const float r = material.Refraction;
            CacheUse use = UseMaterial(CoreEffect::MC_REFRACTION, values);
            if (use.Matches({r})) return false;
            use.Store({r});
            const double inverse = Reciprocal(r);
            Put(values, Finite(inverse), Finite(inverse * inverse), Finite(1.0 - inverse * inverse),
                Finite(1.0 - inverse));
            return use.Computed();
        }
        case GC_DISPERSION: {
            const float d = material.Dispersion;
            CacheUse use = UseMaterial(CoreEffect::MC_DISPERSION, values);
            if (use.Matches({d})) return false;
            use.Store({d});
            const Texture* texture = effect.GetPTexture(0, effect.RefractionSlot);
            const Image* image = texture ? texture->GetImage() : nullptr;
            switch (texture ? texture->GetTextureType() : -1) {
                case Texture::TEXTURE_2D:
                    Put(values, 0.0f, 0.0f, d / 4.0f, d / 4.0f);
                    break;
                case Texture::TEXTURE_RECT:
                    Put(values, 0.0f, 0.0f, d / 4.0f * float(image ? image->GetWidth() : 1),
                        d / 4.0f * float(image ? image->GetHeight() : 1));
                    break;
                case Texture::TEXTURE_CUBE:
                    Put(values, 0.1f * d, -0.1f * d, 0.0f, -2.0f);
                    break;
                default:
                    break;
            }
            return use.Computed();
        }
        case GC_REFRACTION_COLOR:
        case GC_REFLECTION_COLOR: {
            const bool reflection = id == GC_REFLECTION_COLOR;
            const ColorRGB& color = reflection ? material.ReflectColor : material.RefractColor;
            const float falloff = reflection ? material.ReflectFalloff : material.RefractFalloff;
            CacheUse use = UseMaterial(
                reflection ? CoreEffect::MC_REFLECT_COLOR : CoreEffect::MC_REFRACT_COLOR, values);
            if (use.Matches({color.r, color.g, color.b, falloff})) return false;
            use.Store({color.r, color.g, color.b, falloff});
            PutColor(values, color, falloff);
            return use.Computed();
        }
        case GC_REFRACTION_WOBBLE:
        case GC_REFLECTION_WOBBLE: {
            const bool reflection = id == GC_REFLECTION_WOBBLE;
            const BumpAtom* firstBump = effect.GetBumpAtom(0);
            const float wobbleScale = firstBump && firstBump->BumpStrength != 1.0f
                                          ? firstBump->BumpStrength * 0.1f
                                          : 1.0f;
            const float wobble =
                (reflection ? material.ReflectWobble : material.RefractWobble) * wobbleScale;
            CacheUse use = UseMaterial(
                reflection ? CoreEffect::MC_REFLECT_WOBBLE : CoreEffect::MC_REFRACT_WOBBLE, values);
            if (use.Matches({wobble})) return false;
            use.Store({wobble});
            values[0] = values[1] = wobble;
            return use.Computed();
        }
        default: {  // GC_FRESNEL
            CacheUse use = UseMaterial(CoreEffect::MC_FRESNEL, values);
            if (use.Matches({material.Fresnel, material.Reflectance})) return false;
            use.Store({material.Fresnel, material.Reflectance});
            Put(values, material.Fresnel, material.Reflectance, 1.0f - material.Reflectance, 1.0f);
            return use.Computed();
        }
    }
}

// The first bump atom's parallax (with its strength), or one atom's strength.
bool DerivedConstants::Bump(int id, float* values) const {
    if (id == GC_BUMP_PARALLAX) {
        const BumpAtom* firstBump = effect.GetBumpAtom(0);
        if (!firstBump) return false;
        const float p = firstBump->GetParallaxRatio();
        const float b = firstBump->BumpStrength;
        CacheUse use = Use(&effect.BumpConstants[0], values, 4);
        if (use.Matches({p, b})) return false;
        use.Store({p, b});
        values[0] = p;
        values[1] = -0.5f * p;
        values[2] = b > 0.0f ? 1.0f / b : FLT_MAX;
        return use.Computed();
    }
    const int k = id - GC_BUMP_STRENGTH_FIRST;
    const BumpAtom* bump = effect.GetBumpAtom(k);
    if (!bump) return false;
    const float b = bump->BumpStrength;
    CacheUse use = Use(&effect.BumpConstants[k], values, 4);
    if (use.Matches({b}, 1)) return false;
    use.Store({b}, 1);
    values[2] = b > 0.0f ? 1.0f / b : FLT_MAX;
    return use.Computed();
}

// The material's ambient, diffuse or specular colour times the light's, with the material's
// alpha; black without the light.
void DerivedConstants::LightProduct(int id, float* values) const {
    const int light = (id - GC_LIGHT_PRODUCT_FIRST) / 3;
    const int part = (id - GC_LIGHT_PRODUCT_FIRST) % 3;
    const Light* source = effect.GetLight(light);
    if (!source) {
        Put(values, 0.0f, 0.0f, 0.0f, material.Alpha);
        return;
    }
    const ColorRGB& own = part == 0   ? material.Ambient
                          : part == 1 ? material.Diffuse
                                      : material.Specular;
    const ColorRGB lit = part == 0   ? source->GetEffectiveAmbient()
                         : part == 1 ? source->GetEffectiveDiffuse()
                                     : source->GetEffectiveSpecular();
    Put(values, own.r * lit.r, own.g * lit.g, own.b * lit.b, material.Alpha);
}

// A light's position (even ids) or spot direction with its cone's cosine (odd ids) in eye
// space; zero without the light.
void PutEyeLight(const CoreEffect& effect, const Matrix4f& view, int id, float* values) {
    const Light* source = effect.GetLight((id - GC_EYE_LIGHT_FIRST) / 2);
    if (!source) {
        Put(values, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    if ((id - GC_EYE_LIGHT_FIRST) % 2 == 1) {
        const Vector4f direction = view.Inverse() * Vector4f(-source->DVector.x, -source->DVector.y,
                                                             -source->DVector.z, 0.0f);
        Put(values, direction.x, direction.y, direction.z,
            std::cos(source->AngleDegrees * Math<float>::PI / 180.0f));
    } else if (source->Type == Light::LT_DIRECTIONAL) {
        const Vector4f direction = view.Inverse() * Vector4f(source->DVector.x, source->DVector.y,
                                                             source->DVector.z, 0.0f);
        Put(values, direction.x, direction.y, direction.z, 0.0f);
    } else {
        const Vector4f position =
            view.Transpose() *
            Vector4f(source->Position.x, source->Position.y, source->Position.z, 1.0f);
        Put(values, position.x, position.y, position.z, 1.0f);
    }
}

// The window the constants of a planar image map into.
struct WindowTarget {
    float left = 0.0f, right = 1.0f, top = 1.0f, bottom = 0.0f;  // the camera's viewport
    int width = 0, height = 0;                                   // the target in pixels
    bool direct3d = false;
    bool nested = false;  // drawing a planar image inside another's pass
    bool planarPass = false;
};

// The viewport's offset, or a window mapping: the pixel size in the window (OpenGL only),
// then the blend amount and the blur level of the refraction or reflection image, when
// nested.
bool PutWindowMapping(const CoreEffect& effect, int id, const WindowTarget& target, float* values) {
    const float left = target.left, right = target.right, top = target.top, bottom = target.bottom;
    if (id == GC_VIEWPORT_OFFSET) {
        Put(values, right != left ? -left / (right - left) : 0.0f,
            top != bottom ? -bottom / (top - bottom) : 0.0f, 0.0f, 0.0f);
        return true;
    }
    if (!target.direct3d) {
        values[0] = Reciprocal((right - left) * float(target.width));
        values[1] = Reciprocal((top - bottom) * float(target.height));
    }
    values[2] = 1.0f;
    values[3] = 0.0f;
    if (!target.nested) return true;
    if (id == GC_WINDOW_MAPPING ||
        (id == GC_REFRACTION_WINDOW_MAPPING && effect.UsesDispersion())) {
        values[2] = 0.0f;
        return true;
    }
    const Texture* texture = effect.GetPTexture(
        0, id == GC_REFRACTION_WINDOW_MAPPING ? effect.RefractionSlot : effect.ReflectionSlot);
    const Image* image = texture ? texture->GetImage() : nullptr;
    if (image && image->GetMipmaps()) {
        values[3] = float(MaxMipLevel(texture)) * (target.planarPass ? 0.75f : 1.0f);
    } else {
        values[2] = 0.0f;
    }
    return true;
}

}  // namespace

bool Renderer::SetProgramConstant(int id, float* values) {
    if (!values) return false;
    // Constants that need no effect being drawn.
    if (id >= GC_TEXTURE_SIZE_FIRST && id <= GC_TEXTURE_SIZE_LAST) {
        PutTextureSize(m_appliedEffect, id - GC_TEXTURE_SIZE_FIRST, values);
        return true;
    }
    if (id == GC_ALPHA_REFERENCE) {
        PutAlphaReference(GetAlphaState(), values);
        return true;
    }
    if (id == GC_POLYGON_OFFSET) {
        PutPolygonOffset(
            static_cast<const PolygonOffsetState*>(GetState(GlobalState::POLYGONOFFSET)), values);
        return true;
    }
    if (id < GC_FIRST || id > GC_TEXTURE_MATRIX_LAST) return false;

    // Everything below reads the effect being drawn; without one the values stay.
    CoreEffect* effect = m_appliedEffect ? m_appliedEffect : m_enabledEffect;
    if (!effect) return false;
    const MaterialState* current = GetMaterialState();
    const MaterialState& material =
        current ? *current
                : *static_cast<MaterialState*>(GlobalState::Default[GlobalState::MATERIAL].Get());
    const DerivedConstants derived{*effect, material, m_cacheConstants, m_compareConstants};

    if (id < GC_SHADOW_ATLAS_FIRST) return derived.SpotCone(id - GC_SPOT_CONE_FIRST, values);
    if (id < GC_SAVE_DIFFUSE_FIRST) return derived.ShadowAtlas(id - GC_SHADOW_ATLAS_FIRST, values);
    if (id < GC_TEXTURE_SIZE_FIRST) return derived.SaveDiffuse(id - GC_SAVE_DIFFUSE_FIRST, values);
    if (id <= GC_REFLECTION_WINDOW_MAPPING) {
        WindowTarget target;
        if (m_camera) m_camera->GetViewport(target.left, target.right, target.top, target.bottom);
        if (id != GC_VIEWPORT_OFFSET) GetTargetSize(target.width, target.height);
        target.direct3d = m_apiKind == RA_D3D;
        target.nested =
            (m_drawingRefraction && !m_planarPass) || (m_drawingReflection && !m_drawingRefraction);
        target.planarPass = m_planarPass;
        return PutWindowMapping(*effect, id, target, values);
    }
    if (id < GC_BUMP_PARALLAX) return derived.Environment(id, values);
    if (id <= GC_BUMP_STRENGTH_LAST) return derived.Bump(id, values);
    if (id == GC_SCENE_COLOR) {
        PutColor(values, material.Emissive, material.Alpha);
        return true;
    }
    if (id <= GC_LIGHT_PRODUCT_LAST) {
        derived.LightProduct(id, values);
        return true;
    }
    if (id <= GC_EYE_LIGHT_LAST) {
        PutEyeLight(*effect, m_viewMatrix, id, values);
        return true;
    }
    if (id == GC_SHININESS) {
        Put(values, material.Shininess, material.Shininess, material.Shininess, material.Shininess);
        return true;
    }
    const int unit = (id - GC_TEXTURE_MATRIX_FIRST) / 4;
    const Matrix4f& matrix = m_lightMatrices ? m_lightMatrices[unit] : Matrix4f::IDENTITY;
    CopyMatrixConstant(matrix, (id - GC_TEXTURE_MATRIX_FIRST) % 4, values);
    return true;
}

// ---- Upload -------------------------------------------------------------------------------

void Renderer::UploadConstantList(std::vector<ProgramConstant>& list, Program* program, bool vertex,
                                  int idFilter) {
    const bool cache = m_cacheConstants && m_compareConstants;
    for (ProgramConstant& constant : list) {
        const bool matrix = constant.Type < ProgramConstant::MATERIAL_EMISSIVE;
        if (idFilter != -1 && !(idFilter & (matrix ? 1 : 2))) continue;
        const int base = constant.BaseRegister;
        const int count = std::clamp(int(constant.RegisterQuantity), 0, MAX_RECORD_REGISTERS);
        if (base < 0 || count == 0) continue;
        const bool changed = SetConstant(constant.Type, constant.Data);
        const size_t bytes = size_t(count) * 4 * sizeof(float);
        if (!changed) {
            if (!m_compareConstants) continue;
            const bool reached =
                program && uint64_t(base) + uint64_t(count) <= program->GetRegisterCacheCapacity();
            const float* held = reached ? program->GetRegisterCache(base, count, false) : nullptr;
            if (held && std::memcmp(held, constant.Data, bytes) == 0) continue;
        }
        if (cache && program) {
            if (float* held = program->GetRegisterCache(base, count, true))
                std::memcpy(held, constant.Data, bytes);
        }
        if (vertex) {
            SetVertexProgramConstants(0, base, count, constant.Data);
        } else {
            SetPixelProgramConstants(0, base, count, constant.Data);
        }
    }
}

void Renderer::UploadFixedList(std::vector<TaggedVector4>& list, Program* program, bool vertex,
                               bool sent, bool cache) {
    for (TaggedVector4& constant : list) {
        if (constant.Key < 0) continue;
        const float* data = constant.Value.Data();
        if (sent && program && uint32_t(constant.Key) < program->GetRegisterCacheCapacity()) {
            const float* held = program->GetRegisterCache(constant.Key, 1, false);
            if (held && std::memcmp(held, data, 4 * sizeof(float)) == 0) continue;
        }
        if (cache && program) {
            if (float* held = program->GetRegisterCache(constant.Key, 1, true))
                std::memcpy(held, data, 4 * sizeof(float));
        }
        if (vertex) {
            SetVertexProgramConstants(-1, constant.Key, 1, data);
        } else {
            SetPixelProgramConstants(-1, constant.Key, 1, data);
        }
    }
}

void Renderer::UploadEffectConstants(CoreEffect* effect, int idFilter) {
    if (!effect) return;
    const bool cache = m_cacheConstants && m_compareConstants;
    Program* vertex = effect->GetVProgram(0);
    Program* pixel = effect->GetPProgram(0);
    if (!m_applyingFencePass) {
        UploadConstantList(effect->VRCs, vertex, true, idFilter);
        UploadConstantList(effect->PRCs, pixel, false, idFilter);
    } else if (effect->HasFenceConstant) {
        ProgramConstant& constant = effect->FenceConstant;
        const int count = std::clamp(int(constant.RegisterQuantity), 0, MAX_RECORD_REGISTERS);
        if (SetConstant(constant.Type, constant.Data) && constant.BaseRegister >= 0 && count > 0)
            SetPixelProgramConstants(0, constant.BaseRegister, count, constant.Data);
    }
    // In the fence pass the fixed values go only to fence programs that take them.
    if (m_applyingFencePass && !effect->UsesFixedTextureSize) return;
    // The flag is kept by caching renderers only: one that does not cache (Direct3D 9) sends
    // the fixed values at every application, even after an OpenGL renderer drew the effect.
    const bool sent = cache && effect->FixedConstantsLoaded;
    UploadFixedList(effect->VNCs, vertex, true, sent, cache);
    UploadFixedList(effect->PNCs, pixel, false, sent, cache);
    // Without the cache (Direct3D 9) they are sent at every application.
    if (cache) effect->FixedConstantsLoaded = true;
}

}  // namespace QOR
