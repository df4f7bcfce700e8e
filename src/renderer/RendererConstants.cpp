// Program constants: the values of the renderer's constant ids 0 to 116 (matrices, material,
// camera and projector frames, eight lights), the generated-program ids the renderer can
// compute from its own state, and the upload of a core effect's constant lists with the
// per-program register cache that skips values a program already holds.
#include <algorithm>
#include <cstring>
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
#include "shading/CoreEffect.h"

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
        const Matrix4f& p = m_projectionMatrix;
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

bool Renderer::SetProgramConstant(int id, float* values) {
    if (!values) return false;
    // Texture slot sizes: an empty slot or one without an image reads as a 1 x 1 texture,
    // so that programs that scale coordinates by the size keep them.
    if (id >= 141 && id <= 156) {
        const Texture* texture =
            m_appliedEffect ? m_appliedEffect->GetPTexture(0, id - 141) : nullptr;
        const Image* image = texture ? texture->GetImage() : nullptr;
        if (image) {
            Put(values, float(image->GetWidth()), float(image->GetHeight()), 0.0f, 1.0f);
        } else {
            Put(values, 1.0f, 1.0f, 0.0f, 1.0f);
        }
        return true;
    }
    if (id == 253) {
        const AlphaState* alpha = GetAlphaState();
        const float v = alpha ? alpha->Reference : 0.0f;
        const int32_t test = alpha ? alpha->Test : AlphaState::TF_ALWAYS;
        if (test == AlphaState::TF_GREATER || test == AlphaState::TF_GEQUAL) {
            Put(values, -v, -v, -v, 1.0f);
        } else {
            Put(values, v, v, v, -1.0f);
        }
        return true;
    }
    if (id == 254) {
        const auto* offset =
            static_cast<const PolygonOffsetState*>(GetState(GlobalState::POLYGONOFFSET));
        const float z =
            offset && offset->FillEnabled ? (offset->Scale + offset->Bias) * 0.0015f : 0.0f;
        Put(values, 0.0f, 0.0f, z, 0.0f);
        return true;
    }
    // The ids that depend on the effect's atoms and constant cache are computed by the
    // generated-program constants of the shading code; unknown ids leave the values alone.
    return false;
}

// ---- Upload -------------------------------------------------------------------------------

void Renderer::UploadConstantList(std::deque<ProgramConstant>& list, Program* program, bool vertex,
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

void Renderer::UploadFixedList(std::deque<TaggedVector4>& list, Program* program, bool vertex,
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
    const bool sent = effect->FixedConstantsLoaded;
    if (sent && !cache) return;
    UploadFixedList(effect->VNCs, vertex, true, sent, cache);
    UploadFixedList(effect->PNCs, pixel, false, sent, cache);
    // Without the cache (Direct3D 9) they are sent at every application.
    if (cache) effect->FixedConstantsLoaded = true;
}

}  // namespace QOR
