// OpenGLStateCache: the record of the OpenGL state one window renderer set last. While it is
// on, each operation compares the request with the record and reaches OpenGL only when they
// differ; while it is off, every call passes straight through and nothing is recorded.
// Switching it on drives GL to a known state (Reset) and records that.
//
// Per-unit records are sized by what indexes them: texture bindings by the image units, the
// texture matrices by the larger of the image units and the coordinate sets (the matrix of
// the active unit is the one a load changes, and a driver may have more image units than
// coordinate sets), and a unit outside every record reaches GL unrecorded.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace QOR {

class OpenGLRenderer;

class OpenGLStateCache {
public:
    // Capability bits.
    enum Capability : uint32_t {
        C_BLEND = 0x001,
        C_CULL_FACE = 0x002,
        C_POLYGON_OFFSET_FILL = 0x004,
        C_POLYGON_OFFSET_LINE = 0x008,
        C_POLYGON_OFFSET_POINT = 0x010,
        C_ALPHA_TEST = 0x020,
        C_DEPTH_TEST = 0x040,
        C_SCISSOR_TEST = 0x080,
        C_STENCIL_TEST = 0x100
    };
    // Client-state bits; texture coordinate arrays are 1 << (8 + client unit).
    enum ClientState : uint32_t {
        CS_VERTEX = 0x1,
        CS_NORMAL = 0x2,
        CS_COLOR = 0x4,
        CS_SECONDARY_COLOR = 0x8
    };
    // Texture binding slots of a unit.
    enum TextureSlot : int {
        TS_1D,
        TS_2D,
        TS_3D,
        TS_CUBE,
        TS_RECT,
        TS_QUANTITY
    };

    // The counts are the renderer's light count, texture image units and coordinate sets.
    OpenGLStateCache(OpenGLRenderer* renderer, int lights, int imageUnits, int coordinateSets);

    bool IsEnabled() const { return m_enabled; }
    // Off to on resets; on to on does nothing.
    void SwitchOn();
    void SwitchOff() {
        m_enabled = false;
        ++m_depthWrites;
    }
    void Reset();
    // Whether the cache records the depth test as off (without which drawing writes no depth).
    bool IsDepthTestOff() const { return m_enabled && !(m_capabilities & C_DEPTH_TEST); }
    // Grows whenever the depth buffer may be written from then on: the depth test switched
    // on (or maybe on: a reset, the cache switched off), or a copy into a depth buffer noted.
    uint64_t GetDepthWrites() const { return m_depthWrites; }
    void NoteDepthWrites() { ++m_depthWrites; }

    void Enable(GLenum capability);
    void Disable(GLenum capability);
    void EnableClientState(GLenum array);
    void DisableClientState(GLenum array);
    void ActiveTexture(GLenum unit);
    void ClientActiveTexture(GLenum unit);
    void BindTexture(GLenum target, GLuint id, bool force);
    void BindProgram(GLenum target, GLuint id, bool force);
    // True when the call was skipped (the buffer was bound already).
    bool BindBuffer(GLenum target, GLuint id, bool force);
    void PixelStore(GLenum parameter, GLint value);
    void AlphaFunc(GLenum function, GLfloat reference);
    void BlendFunc(GLenum source, GLenum destination);
    void BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void ColorMask(bool r, bool g, bool b, bool a);
    void CullFace(GLenum face);
    void DepthFunc(GLenum function);
    void DepthMask(bool write);
    void DepthRange(double nearValue, double farValue);
    void FrontFace(GLenum face);
    void PolygonOffset(GLfloat factor, GLfloat units);
    void PolygonMode(GLenum face, GLenum mode);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void StencilFunc(GLenum function, GLint reference, GLuint mask);
    void StencilMask(GLuint mask);
    void StencilOp(GLenum fail, GLenum depthFail, GLenum pass);
    void LoadTextureIdentity();
    // Whether LoadTextureMatrix(matrix) would reach GL (the identity: LoadTextureIdentity).
    bool WouldLoadTextureMatrix(const GLfloat* matrix);
    void LoadTextureMatrix(const GLfloat* matrix);
    void Light(GLenum light, GLenum parameter, GLfloat value);
    void Lightv(GLenum light, GLenum parameter, const GLfloat* values);
    void Materialv(GLenum face, GLenum parameter, const GLfloat* values);
    void Material(GLenum face, GLenum parameter, GLfloat value);

    void GetViewport(float out[4]) const;
    void GetScissor(float out[4]) const;

    void ForgetVertexProgram(GLuint id);
    void ForgetPixelProgram(GLuint id);
    void ForgetTexture(GLuint id);
    void ForgetIndexBuffer(GLuint id);
    void ForgetVertexBuffer(GLuint id);

    // Calls that reached OpenGL since construction (what the cache exists to keep low).
    uint64_t GetPassedCalls() const { return m_passed; }
    int GetActiveUnit() const { return m_activeUnit; }
    // The texture bound to the target on the active unit, as recorded; false while none is.
    bool GetActiveTexture(GLenum target, GLuint& id) const;
    // The active unit's texture matrix, as recorded (column-major); null while none is.
    const GLfloat* GetActiveTextureMatrix() const;
    int GetTextureMatrixRecords() const { return int(m_textureMatrices.size()); }

private:
    struct Binding {
        GLuint Id = 0;
        bool Valid = false;
    };
    struct LightRecord {
        float Ambient[3], Diffuse[3], Specular[3];
        float SpotExponent, SpotCutoff, Constant, Linear, Quadratic;
    };
    struct UnitRecord {
        std::array<Binding, TS_QUANTITY> Slots;
    };
    struct MatrixRecord {
        float Values[16];
        bool Identity = true;
    };
    struct MaterialRecord {
        float Ambient[3], Diffuse[4], Specular[3], Emission[3], Shininess;
    };

    // Whether the call must reach GL; counts it when it does.
    bool Pass(bool same) {
        if (m_enabled && same) return false;
        ++m_passed;
        return true;
    }
    bool Recording() const { return m_enabled; }
    void SetCapability(GLenum capability, bool on);
    void SetClientState(GLenum array, bool on);
    uint32_t ClientBit(GLenum array) const;
    bool Bind(Binding& binding, GLuint id, bool force);
    MatrixRecord* ActiveMatrix();
    bool MaterialChanged(MaterialRecord& record, GLenum parameter, const GLfloat* values,
                         bool store);

    OpenGLRenderer* m_renderer;
    bool m_enabled = false;
    uint64_t m_passed = 0;
    uint64_t m_depthWrites = 0;
    std::vector<LightRecord> m_lights;
    std::vector<UnitRecord> m_units;
    std::vector<MatrixRecord> m_textureMatrices;
    int m_coordinateSets;
    MaterialRecord m_front{}, m_back{};
    int m_activeUnit = 0, m_clientUnit = 0;
    GLint m_unpackAlignment = 4;
    Binding m_vertexProgram, m_fragmentProgram, m_arrayBuffer, m_elementBuffer;
    GLenum m_alphaFunction = GL_ALWAYS;
    GLfloat m_alphaReference = 0.0f;
    GLenum m_blendSource = GL_ONE, m_blendDestination = GL_ZERO;
    GLfloat m_blendColor[4] = {0, 0, 0, 0};
    bool m_colorMask[4] = {true, true, true, true};
    GLenum m_cullFace = GL_BACK, m_depthFunction = GL_LESS, m_frontFace = GL_CCW;
    double m_depthNear = 0.0, m_depthFar = 1.0;
    bool m_depthMask = true;
    GLfloat m_offsetFactor = 0.0f, m_offsetUnits = 0.0f;
    GLint m_scissor[4] = {0, 0, 0, 0};
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLenum m_polygonFront = GL_FILL, m_polygonBack = GL_FILL;
    GLenum m_stencilFunction = GL_ALWAYS;
    GLint m_stencilReference = 0;
    GLuint m_stencilMask = ~0u, m_stencilWriteMask = ~0u;
    GLenum m_stencilFail = GL_KEEP, m_stencilDepthFail = GL_KEEP, m_stencilPass = GL_KEEP;
    uint32_t m_clientStates = 0;
    uint32_t m_capabilities = 0;
};

}  // namespace QOR
