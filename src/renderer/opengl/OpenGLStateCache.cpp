/*
 * Keeps redundant state changes from reaching OpenGL by shadowing the context's state in records.
 * A setter compares its arguments with the record, hands the outcome to Pass and returns early if
 * that refuses; otherwise it makes the call and updates the record while Recording() holds. The
 * comparisons mean something once Reset has put record and context on the same values, as SwitchOn
 * does. Texture bindings, texture matrices and coordinate arrays are filed under the recorded
 * unit, so GL calls made around the cache must restore what they touch, as
 * OpenGLResolveProgram::Resolve does by pushing and popping attributes.
 */
#include "renderer/opengl/OpenGLStateCache.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"

namespace QOR {

namespace {

// Serves both as the value stored by a reset and as the pattern a caller's matrix is compared
// with, bit for bit.
constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Maps a capability to its bit in m_capabilities. Zero means that it has no record: SetCapability
// then never reports it as already set, and storing it changes nothing. GL_LIGHTING is such a
// case.
uint32_t CapabilityBit(GLenum capability) {
    switch (capability) {
        case GL_BLEND:
            return OpenGLStateCache::C_BLEND;
        case GL_CULL_FACE:
            return OpenGLStateCache::C_CULL_FACE;
        case GL_POLYGON_OFFSET_FILL:
            return OpenGLStateCache::C_POLYGON_OFFSET_FILL;
        case GL_POLYGON_OFFSET_LINE:
            return OpenGLStateCache::C_POLYGON_OFFSET_LINE;
        case GL_POLYGON_OFFSET_POINT:
            return OpenGLStateCache::C_POLYGON_OFFSET_POINT;
        case GL_ALPHA_TEST:
            return OpenGLStateCache::C_ALPHA_TEST;
        case GL_DEPTH_TEST:
            return OpenGLStateCache::C_DEPTH_TEST;
        case GL_SCISSOR_TEST:
            return OpenGLStateCache::C_SCISSOR_TEST;
        case GL_STENCIL_TEST:
            return OpenGLStateCache::C_STENCIL_TEST;
        default:
            return 0;
    }
}

// Gives the index into a unit's Slots, since each texture target of a unit has a binding of its
// own. -1 marks a target without a slot, such as GL_TEXTURE_2D_MULTISAMPLE, which BindTexture
// forwards unrecorded.
int TextureSlotOf(GLenum target) {
    switch (target) {
        case GL_TEXTURE_1D:
            return OpenGLStateCache::TS_1D;
        case GL_TEXTURE_2D:
            return OpenGLStateCache::TS_2D;
        case GL_TEXTURE_3D:
            return OpenGLStateCache::TS_3D;
        case GL_TEXTURE_CUBE_MAP:
            return OpenGLStateCache::TS_CUBE;
        case GL_TEXTURE_RECTANGLE_ARB:
            return OpenGLStateCache::TS_RECT;
        default:
            return -1;
    }
}

// Compares representations, not values: 0.0 and -0.0 count as different, which costs at most a
// repeated call, while a NaN equals itself when its bits match. n counts floats of four bytes.
bool SameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, n * 4) == 0; }

}  // namespace

// Sizes the records without calling OpenGL. There is at least one image unit and one texture
// matrix, so unit 0 has a record even where the driver reports none. The matrices cover the larger
// of the two unit counts: 16 image units and 8 coordinate sets give 16 matrices. Negative light
// and coordinate set counts become 0.
OpenGLStateCache::OpenGLStateCache(OpenGLRenderer* renderer, int lights, int imageUnits,
                                   int coordinateSets)
    : m_renderer(renderer),
      m_lights(size_t(std::max(lights, 0))),
      m_units(size_t(std::max(imageUnits, 1))),
      m_textureMatrices(size_t(std::max({imageUnits, coordinateSets, 1}))),
      m_coordinateSets(std::max(coordinateSets, 0)) {}

// Resets on the change from off to on, because the records may not match the context until then. A
// call while already on keeps the records. The context has to be current, as Reset calls OpenGL.
void OpenGLStateCache::SwitchOn() {
    if (m_enabled) return;
    m_enabled = true;
    Reset();
}

// Writes each tracked value to the record and to OpenGL side by side, without asking Pass: the old
// records can't be relied on here, so nothing may be skipped on their word. A value added to the
// cache needs its pair of writes here too.
void OpenGLStateCache::Reset() {
    ++m_depthWrites;
    static constexpr float BLACK[4] = {0, 0, 0, 1}, WHITE[4] = {1, 1, 1, 1};
    static constexpr float POSITION[4] = {0, 0, 1, 0}, DIRECTION[3] = {0, 0, -1};
    for (size_t i = 0; i < m_lights.size(); ++i) {
        const GLenum light = GLenum(GL_LIGHT0 + i);
        LightRecord& r = m_lights[i];
        std::fill(std::begin(r.Ambient), std::end(r.Ambient), 0.0f);
        std::fill(std::begin(r.Diffuse), std::end(r.Diffuse), 1.0f);
        std::fill(std::begin(r.Specular), std::end(r.Specular), 1.0f);
        r.SpotExponent = 0.0f;
        r.SpotCutoff = 180.0f;
        r.Constant = 1.0f;
        r.Linear = r.Quadratic = 0.0f;
        glLightfv(light, GL_AMBIENT, BLACK);
        glLightfv(light, GL_DIFFUSE, WHITE);
        glLightfv(light, GL_SPECULAR, WHITE);
        glLightfv(light, GL_POSITION, POSITION);
        glLightfv(light, GL_SPOT_DIRECTION, DIRECTION);
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
        glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
    }
    // The rectangle slot is recorded as 0 in either case, but the bind is sent only where the
    // renderer supports that target, as elsewhere it would be an invalid enum.
    const bool rectangles = m_renderer->SupportsRectangleTargets();
    for (size_t j = 0; j < m_units.size(); ++j) {
        for (Binding& slot : m_units[j].Slots) slot = {0, true};
        GL::ActiveTexture(GLenum(GL_TEXTURE0 + j));
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
            glBindTexture(target, 0);
        if (rectangles) glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    }
    m_unpackAlignment = 4;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The loop above left the last unit active in the context, so record and context are brought
    // back to unit 0 together.
    m_activeUnit = m_clientUnit = 0;
    GL::ActiveTexture(GL_TEXTURE0);
    GL::ClientActiveTexture(GL_TEXTURE0);
    // glLoadIdentity acts on the active unit's texture matrix while GL_TEXTURE is the matrix mode,
    // hence the unit switch before each load. The mode is left at GL_MODELVIEW afterwards.
    glMatrixMode(GL_TEXTURE);
    for (int i = int(m_textureMatrices.size()) - 1; i >= 0; --i) {
        std::memcpy(m_textureMatrices[size_t(i)].Values, IDENTITY, sizeof IDENTITY);
        m_textureMatrices[size_t(i)].Identity = true;
        GL::ActiveTexture(GLenum(GL_TEXTURE0 + i));
        glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
    GL::ActiveTexture(GL_TEXTURE0);
    // These are OpenGL's initial material values. The fill sets the diffuse alpha to 0.8 as well,
    // so it is put to 1 separately; it is the one material alpha that takes part in later
    // comparisons.
    for (MaterialRecord* r : {&m_front, &m_back}) {
        std::fill(std::begin(r->Ambient), std::end(r->Ambient), 0.2f);
        std::fill(std::begin(r->Diffuse), std::end(r->Diffuse), 0.8f);
        r->Diffuse[3] = 1.0f;
        std::fill(std::begin(r->Specular), std::end(r->Specular), 0.0f);
        std::fill(std::begin(r->Emission), std::end(r->Emission), 0.0f);
        r->Shininess = 0.0f;
    }
    static constexpr float AMBIENT[4] = {0.2f, 0.2f, 0.2f, 1}, DIFFUSE[4] = {0.8f, 0.8f, 0.8f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, AMBIENT);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, DIFFUSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, BLACK);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, BLACK);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    GL::SecondaryColorPointer(3, GL_FLOAT, 0, nullptr);
    for (int i = m_coordinateSets - 1; i >= 0; --i) {
        GL::ClientActiveTexture(GLenum(GL_TEXTURE0 + i));
        glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
    }
    GL::ClientActiveTexture(GL_TEXTURE0);
    m_vertexProgram = {0, true};
    GL::BindProgram(GL_VERTEX_PROGRAM_ARB, 0);
    m_fragmentProgram = {0, true};
    // The fragment program target is touched only where the renderer reports at least partial
    // support; the record says 0 regardless.
    if (m_renderer->IsAtLeastPartial()) GL::BindProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    m_arrayBuffer = m_elementBuffer = {0, true};
    GL::BindBuffer(GL_ARRAY_BUFFER, 0);
    GL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    m_alphaFunction = GL_ALWAYS;
    m_alphaReference = 0.0f;
    glAlphaFunc(GL_ALWAYS, 0.0f);
    m_blendSource = GL_ONE;
    m_blendDestination = GL_ZERO;
    glBlendFunc(GL_ONE, GL_ZERO);
    std::fill(std::begin(m_blendColor), std::end(m_blendColor), 0.0f);
    GL::BlendColor(0, 0, 0, 0);
    std::fill(std::begin(m_colorMask), std::end(m_colorMask), true);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_cullFace = GL_BACK;
    glCullFace(GL_BACK);
    m_depthFunction = GL_LESS;
    glDepthFunc(GL_LESS);
    m_depthNear = 0.0;
    m_depthFar = 1.0;
    glDepthRange(0.0, 1.0);
    m_depthMask = true;
    glDepthMask(GL_TRUE);
    m_frontFace = GL_CCW;
    glFrontFace(GL_CCW);
    m_offsetFactor = m_offsetUnits = 0.0f;
    glPolygonOffset(0.0f, 0.0f);
    m_polygonFront = m_polygonBack = GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Scissor and viewport both start as the whole target, with the size asked of the renderer at
    // this moment. A later change of the target's size doesn't reach the records by itself.
    int width = 0, height = 0;
    m_renderer->GetTargetSize(width, height);
    const GLint box[4] = {0, 0, width, height};
    std::copy(box, box + 4, m_scissor);
    std::copy(box, box + 4, m_viewport);
    glScissor(0, 0, width, height);
    glViewport(0, 0, width, height);
    m_stencilFunction = GL_ALWAYS;
    m_stencilReference = 0;
    m_stencilMask = m_stencilWriteMask = ~0u;
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    m_stencilFail = m_stencilDepthFail = m_stencilPass = GL_KEEP;
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

    // The arrays disabled below have to cover what ClientBit maps. One left out would be recorded
    // as off while the context might still have it on, and a later disable would then be dropped.
    m_clientStates = 0;
    for (GLenum array :
         {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY})
        glDisableClientState(array);
    for (int i = m_coordinateSets - 1; i >= 0; --i) {
        GL::ClientActiveTexture(GLenum(GL_TEXTURE0 + i));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    GL::ClientActiveTexture(GL_TEXTURE0);
    // The list matches the cases of CapabilityBit for the same reason: clearing all the bits is
    // right only if each capability with a bit is really disabled here.
    m_capabilities = 0;
    for (GLenum capability :
         {GL_BLEND, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
          GL_POLYGON_OFFSET_POINT, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST})
        glDisable(capability);
}

// Shared by Enable and Disable. The bit test is turned into a bool before it is compared with the
// wanted state, since the masked value may be any power of two.
void OpenGLStateCache::SetCapability(GLenum capability, bool on) {
    const uint32_t bit = CapabilityBit(capability);
    // Counted before the redundancy check, so a request to turn depth testing on moves the counter
    // even when the call itself is dropped.
    if (on && capability == GL_DEPTH_TEST) ++m_depthWrites;
    if (!Pass(bit && bool(m_capabilities & bit) == on)) return;
    on ? glEnable(capability) : glDisable(capability);
    if (Recording()) m_capabilities = on ? (m_capabilities | bit) : (m_capabilities & ~bit);
}
void OpenGLStateCache::Enable(GLenum capability) { SetCapability(capability, true); }
void OpenGLStateCache::Disable(GLenum capability) { SetCapability(capability, false); }

// Coordinate arrays belong to the client unit, so their bit depends on m_clientUnit: unit 0 uses
// bit 8, unit 3 bit 11 and unit 23 bit 31, the last of the word. From unit 24 on the result is 0
// and the change is forwarded without a record.
uint32_t OpenGLStateCache::ClientBit(GLenum array) const {
    switch (array) {
        case GL_VERTEX_ARRAY:
            return CS_VERTEX;
        case GL_NORMAL_ARRAY:
            return CS_NORMAL;
        case GL_COLOR_ARRAY:
            return CS_COLOR;
        case GL_SECONDARY_COLOR_ARRAY:
            return CS_SECONDARY_COLOR;
        case GL_TEXTURE_COORD_ARRAY:
            return m_clientUnit < 24 ? 1u << (8 + m_clientUnit) : 0u;
        default:
            return 0;
    }
}

// For GL_TEXTURE_COORD_ARRAY the client unit must have been selected through ClientActiveTexture
// first; otherwise the change is recorded for another unit than the one it affects.
void OpenGLStateCache::SetClientState(GLenum array, bool on) {
    const uint32_t bit = ClientBit(array);
    if (!Pass(bit && bool(m_clientStates & bit) == on)) return;
    on ? glEnableClientState(array) : glDisableClientState(array);
    if (Recording()) m_clientStates = on ? (m_clientStates | bit) : (m_clientStates & ~bit);
}
void OpenGLStateCache::EnableClientState(GLenum array) { SetClientState(array, true); }
void OpenGLStateCache::DisableClientState(GLenum array) { SetClientState(array, false); }

// Selects the unit under which BindTexture and the texture matrix methods file their records. The
// index is stored even if it lies beyond those records, so the users check its range themselves.
void OpenGLStateCache::ActiveTexture(GLenum unit) {
    const int index = int(unit) - GL_TEXTURE0;
    if (!Pass(index == m_activeUnit)) return;
    GL::ActiveTexture(unit);
    if (Recording()) m_activeUnit = index;
}

// The client unit is separate from the active one in OpenGL: it steers the coordinate arrays and
// leaves texture bindings and matrices alone.
void OpenGLStateCache::ClientActiveTexture(GLenum unit) {
    const int index = int(unit) - GL_TEXTURE0;
    if (!Pass(index == m_clientUnit)) return;
    GL::ClientActiveTexture(unit);
    if (Recording()) m_clientUnit = index;
}

// Decides and records a bind but leaves the GL call to the caller, which must make it when the
// result is true. An invalid binding matches no name, not even its own old Id, and force skips the
// comparison.
bool OpenGLStateCache::Bind(Binding& binding, GLuint id, bool force) {
    if (!Pass(!force && binding.Valid && binding.Id == id)) return false;
    if (Recording()) binding = {id, true};
    return true;
}

// A target without a slot or a unit without a record goes straight to the driver and is counted in
// m_passed. No record changes then, so the same bind is sent again next time.
void OpenGLStateCache::BindTexture(GLenum target, GLuint id, bool force) {
    const int slot = TextureSlotOf(target);
    if (slot < 0 || m_activeUnit < 0 || size_t(m_activeUnit) >= m_units.size()) {
        ++m_passed;
        glBindTexture(target, id);
        return;
    }
    if (Bind(m_units[size_t(m_activeUnit)].Slots[size_t(slot)], id, force))
        glBindTexture(target, id);
}

// Any target but the vertex program is filed as the fragment program, so no third program target
// may be passed.
void OpenGLStateCache::BindProgram(GLenum target, GLuint id, bool force) {
    Binding& binding = target == GL_VERTEX_PROGRAM_ARB ? m_vertexProgram : m_fragmentProgram;
    if (Bind(binding, id, force)) GL::BindProgram(target, id);
}

// The result is the reverse of Bind's: true means that the buffer was already bound and nothing
// was sent, false that the call was made. Targets other than GL_ARRAY_BUFFER share the element
// buffer's record, so only these two may be passed.
bool OpenGLStateCache::BindBuffer(GLenum target, GLuint id, bool force) {
    Binding& binding = target == GL_ARRAY_BUFFER ? m_arrayBuffer : m_elementBuffer;
    if (!Bind(binding, id, force)) return true;
    GL::BindBuffer(target, id);
    return false;
}

// Only the unpack alignment has a record. Other parameters never count as unchanged and are
// forwarded.
void OpenGLStateCache::PixelStore(GLenum parameter, GLint value) {
    if (!Pass(parameter == GL_UNPACK_ALIGNMENT && m_unpackAlignment == value)) return;
    glPixelStorei(parameter, value);
    if (Recording() && parameter == GL_UNPACK_ALIGNMENT) m_unpackAlignment = value;
}

// Function and reference are set by one GL call, so a difference in either sends both. The
// reference is compared by value: a NaN never matches and is sent again.
void OpenGLStateCache::AlphaFunc(GLenum function, GLfloat reference) {
    if (!Pass(m_alphaFunction == function && m_alphaReference == reference)) return;
    glAlphaFunc(function, reference);
    if (Recording()) m_alphaFunction = function, m_alphaReference = reference;
}

void OpenGLStateCache::BlendFunc(GLenum source, GLenum destination) {
    if (!Pass(m_blendSource == source && m_blendDestination == destination)) return;
    glBlendFunc(source, destination);
    if (Recording()) m_blendSource = source, m_blendDestination = destination;
}

// The components are compared as given, before any clamping by OpenGL, so 1.0 and 2.0 count as
// different colours.
void OpenGLStateCache::BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    const GLfloat c[4] = {r, g, b, a};
    if (!Pass(std::equal(c, c + 4, m_blendColor))) return;
    GL::BlendColor(r, g, b, a);
    if (Recording()) std::copy(c, c + 4, m_blendColor);
}

void OpenGLStateCache::ColorMask(bool r, bool g, bool b, bool a) {
    const bool m[4] = {r, g, b, a};
    if (!Pass(std::equal(m, m + 4, m_colorMask))) return;
    glColorMask(r, g, b, a);
    if (Recording()) std::copy(m, m + 4, m_colorMask);
}

void OpenGLStateCache::CullFace(GLenum face) {
    if (!Pass(m_cullFace == face)) return;
    glCullFace(face);
    if (Recording()) m_cullFace = face;
}

void OpenGLStateCache::DepthFunc(GLenum function) {
    if (!Pass(m_depthFunction == function)) return;
    glDepthFunc(function);
    if (Recording()) m_depthFunction = function;
}

void OpenGLStateCache::DepthMask(bool write) {
    if (!Pass(m_depthMask == write)) return;
    glDepthMask(write);
    if (Recording()) m_depthMask = write;
}

void OpenGLStateCache::DepthRange(double nearValue, double farValue) {
    if (!Pass(m_depthNear == nearValue && m_depthFar == farValue)) return;
    glDepthRange(nearValue, farValue);
    if (Recording()) m_depthNear = nearValue, m_depthFar = farValue;
}

void OpenGLStateCache::FrontFace(GLenum face) {
    if (!Pass(m_frontFace == face)) return;
    glFrontFace(face);
    if (Recording()) m_frontFace = face;
}

void OpenGLStateCache::PolygonOffset(GLfloat factor, GLfloat units) {
    if (!Pass(m_offsetFactor == factor && m_offsetUnits == units)) return;
    glPolygonOffset(factor, units);
    if (Recording()) m_offsetFactor = factor, m_offsetUnits = units;
}

// A face that the call doesn't name counts as matching. With front at GL_FILL and back at GL_LINE,
// setting GL_LINE for GL_BACK is redundant, while setting it for GL_FRONT_AND_BACK is sent because
// the front differs. The record is then updated for the named faces alone.
void OpenGLStateCache::PolygonMode(GLenum face, GLenum mode) {
    const bool front = face == GL_FRONT || face == GL_FRONT_AND_BACK;
    const bool back = face == GL_BACK || face == GL_FRONT_AND_BACK;
    if (!Pass((!front || m_polygonFront == mode) && (!back || m_polygonBack == mode))) return;
    glPolygonMode(face, mode);
    if (!Recording()) return;
    if (front) m_polygonFront = mode;
    if (back) m_polygonBack = mode;
}

void OpenGLStateCache::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint box[4] = {x, y, width, height};
    if (!Pass(std::equal(box, box + 4, m_scissor))) return;
    glScissor(x, y, width, height);
    if (Recording()) std::copy(box, box + 4, m_scissor);
}

void OpenGLStateCache::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint box[4] = {x, y, width, height};
    if (!Pass(std::equal(box, box + 4, m_viewport))) return;
    glViewport(x, y, width, height);
    if (Recording()) std::copy(box, box + 4, m_viewport);
}

// The mask here is the one applied in the comparison; the write mask is recorded apart, under
// StencilMask.
void OpenGLStateCache::StencilFunc(GLenum function, GLint reference, GLuint mask) {
    if (!Pass(m_stencilFunction == function && m_stencilReference == reference &&
              m_stencilMask == mask))
        return;
    glStencilFunc(function, reference, mask);
    if (Recording())
        m_stencilFunction = function, m_stencilReference = reference, m_stencilMask = mask;
}

void OpenGLStateCache::StencilMask(GLuint mask) {
    if (!Pass(m_stencilWriteMask == mask)) return;
    glStencilMask(mask);
    if (Recording()) m_stencilWriteMask = mask;
}

void OpenGLStateCache::StencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
    if (!Pass(m_stencilFail == fail && m_stencilDepthFail == depthFail && m_stencilPass == pass))
        return;
    glStencilOp(fail, depthFail, pass);
    if (Recording()) m_stencilFail = fail, m_stencilDepthFail = depthFail, m_stencilPass = pass;
}

// Null when the active unit has no matrix record. The load methods then forward the call and store
// nothing.
OpenGLStateCache::MatrixRecord* OpenGLStateCache::ActiveMatrix() {
    if (m_activeUnit < 0 || size_t(m_activeUnit) >= m_textureMatrices.size()) return nullptr;
    return &m_textureMatrices[size_t(m_activeUnit)];
}

// False means that the binding isn't known. id stays untouched if the cache is off or there is no
// slot, but receives the stale name if the binding was forgotten, so it may be used only after
// true.
bool OpenGLStateCache::GetActiveTexture(GLenum target, GLuint& id) const {
    const int slot = TextureSlotOf(target);
    if (!m_enabled || slot < 0 || m_activeUnit < 0 || size_t(m_activeUnit) >= m_units.size())
        return false;
    const Binding& binding = m_units[size_t(m_activeUnit)].Slots[size_t(slot)];
    id = binding.Id;
    return binding.Valid;
}

// Points into the record itself, so the contents change with the next recorded load for that unit.
// Null when the cache is off or the unit has no record.
const GLfloat* OpenGLStateCache::GetActiveTextureMatrix() const {
    if (!m_enabled || m_activeUnit < 0 || size_t(m_activeUnit) >= m_textureMatrices.size())
        return nullptr;
    return m_textureMatrices[size_t(m_activeUnit)].Values;
}

// Foretells whether LoadTextureMatrix would find a difference, without sending or storing
// anything. It follows the same two paths, the Identity flag for an identity and the bits for
// other matrices; with no record to compare it answers true.
bool OpenGLStateCache::WouldLoadTextureMatrix(const GLfloat* matrix) {
    if (!m_enabled) return true;
    const MatrixRecord* record = ActiveMatrix();
    if (!record) return true;
    return SameBits(matrix, IDENTITY, 16) ? !record->Identity
                                          : !SameBits(record->Values, matrix, 16);
}

// The matrix mode must already be GL_TEXTURE: it isn't set here or in LoadTextureMatrix, and under
// another mode the load would hit a different stack while the record claims a texture matrix.
void OpenGLStateCache::LoadTextureIdentity() {
    MatrixRecord* record = ActiveMatrix();
    if (!Pass(record && record->Identity)) return;
    glLoadIdentity();
    if (Recording() && record) {
        std::memcpy(record->Values, IDENTITY, sizeof IDENTITY);
        record->Identity = true;
    }
}

void OpenGLStateCache::LoadTextureMatrix(const GLfloat* matrix) {
    // An identity takes the other path, so that the Identity flag stays in step with Values. The
    // test is by bits: a matrix with -0.0 in place of a zero is loaded as an ordinary one.
    if (SameBits(matrix, IDENTITY, 16)) return LoadTextureIdentity();
    MatrixRecord* record = ActiveMatrix();
    if (!Pass(record && SameBits(record->Values, matrix, 16))) return;
    glLoadMatrixf(matrix);
    if (Recording() && record) {
        std::memcpy(record->Values, matrix, sizeof record->Values);
        record->Identity = false;
    }
}

// Handles the scalar parameters. Those without a field are forwarded and not recorded.
void OpenGLStateCache::Light(GLenum light, GLenum parameter, GLfloat value) {
    // The subtraction is unsigned: GL_LIGHT2 gives 2, and a value below GL_LIGHT0 wraps to a huge
    // index, so the one range check catches both ends.
    const size_t index = size_t(light - GL_LIGHT0);
    float* field = nullptr;
    if (index < m_lights.size()) {
        LightRecord& r = m_lights[index];
        switch (parameter) {
            case GL_SPOT_EXPONENT:
                field = &r.SpotExponent;
                break;
            case GL_SPOT_CUTOFF:
                field = &r.SpotCutoff;
                break;
            case GL_CONSTANT_ATTENUATION:
                field = &r.Constant;
                break;
            case GL_LINEAR_ATTENUATION:
                field = &r.Linear;
                break;
            case GL_QUADRATIC_ATTENUATION:
                field = &r.Quadratic;
                break;
            default:
                break;
        }
    }
    if (!Pass(field && SameBits(field, &value, 1))) return;
    glLightf(light, parameter, value);
    if (Recording() && field) *field = value;
}

// Handles the vector parameters. The three colours need only three floats from the caller, as the
// alpha is replaced by 1 and left out of the comparison.
void OpenGLStateCache::Lightv(GLenum light, GLenum parameter, const GLfloat* values) {
    const size_t index = size_t(light - GL_LIGHT0);
    float* field = nullptr;
    if (index < m_lights.size()) {
        LightRecord& r = m_lights[index];
        if (parameter == GL_AMBIENT) field = r.Ambient;
        if (parameter == GL_DIFFUSE) field = r.Diffuse;
        if (parameter == GL_SPECULAR) field = r.Specular;
    }
    if (!Pass(field && SameBits(field, values, 3))) return;
    if (field) {
        const GLfloat color[4] = {values[0], values[1], values[2], 1.0f};
        glLightfv(light, parameter, color);
        if (Recording()) std::memcpy(field, values, 3 * sizeof(float));
        return;
    }
    // Position and spot direction arrive here and are never skipped. OpenGL transforms them by the
    // modelview matrix current at the call, so equal values can mean a different light.
    glLightfv(light, parameter, values);
}

// Compares one face's record with the values and, with store set, overwrites it. Materialv calls
// it first to compare and again to store, since whether to record is settled only after the GL
// call. A parameter without a field reports a change and is never stored.
bool OpenGLStateCache::MaterialChanged(MaterialRecord& r, GLenum parameter, const GLfloat* values,
                                       bool store) {
    float* field = nullptr;
    // Three floats count for the colours, four for diffuse, whose alpha matters, and one for the
    // shininess; the caller's array must hold that many.
    int n = 3;
    switch (parameter) {
        case GL_AMBIENT:
            field = r.Ambient;
            break;
        case GL_DIFFUSE:
            field = r.Diffuse, n = 4;
            break;
        case GL_SPECULAR:
            field = r.Specular;
            break;
        case GL_EMISSION:
            field = r.Emission;
            break;
        case GL_SHININESS:
            field = &r.Shininess, n = 1;
            break;
        default:
            return true;
    }
    const bool changed = !SameBits(field, values, n);
    if (store) std::memcpy(field, values, size_t(n) * sizeof(float));
    return changed;
}

void OpenGLStateCache::Materialv(GLenum face, GLenum parameter, const GLfloat* values) {
    // Split so that each half is compared with its own field: if only the diffuse part changed,
    // the ambient call can still be dropped. The ambient half loses its alpha on the way.
    if (parameter == GL_AMBIENT_AND_DIFFUSE) {
        Materialv(face, GL_AMBIENT, values);
        Materialv(face, GL_DIFFUSE, values);
        return;
    }
    const bool front = face == GL_FRONT || face == GL_FRONT_AND_BACK;
    const bool back = face == GL_BACK || face == GL_FRONT_AND_BACK;
    // One call serves both faces, so it is redundant only if neither named face differs.
    bool changed = false;
    if (front) changed |= MaterialChanged(m_front, parameter, values, false);
    if (back) changed |= MaterialChanged(m_back, parameter, values, false);
    if (!Pass(!changed)) return;
    // The driver reads four floats for a colour, but the caller may supply three, so the values
    // are copied into a full array with alpha 1. For the shininess only values[0] is read.
    GLfloat padded[4] = {values[0], 0, 0, 1};
    if (parameter != GL_SHININESS) std::copy(values, values + 3, padded);
    if (parameter == GL_DIFFUSE) padded[3] = values[3];
    glMaterialfv(face, parameter, padded);
    if (!Recording()) return;
    if (front) MaterialChanged(m_front, parameter, values, true);
    if (back) MaterialChanged(m_back, parameter, values, true);
}

// Sends the shininess through Materialv, so that the scalar and vector forms share one record.
// With the cache off, or for another parameter, the call goes straight to the driver and is
// counted in m_passed.
void OpenGLStateCache::Material(GLenum face, GLenum parameter, GLfloat value) {
    // The shininess is the only scalar material parameter.
    if (parameter != GL_SHININESS || !m_enabled) {
        ++m_passed;
        glMaterialf(face, parameter, value);
        return;
    }
    const GLfloat padded[4] = {value, 0, 0, 0};
    Materialv(face, parameter, padded);
}

// Answers from the record, without a query to the driver, in the order x, y, width, height.
void OpenGLStateCache::GetViewport(float out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = float(m_viewport[i]);
}
void OpenGLStateCache::GetScissor(float out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = float(m_scissor[i]);
}

// For use when a program is deleted. OpenGL then drops the binding and may hand the same name out
// again; with the record still valid, binding the new program 7 would look redundant after the old
// 7 was deleted. Clearing Valid lets the next bind through.
void OpenGLStateCache::ForgetVertexProgram(GLuint id) {
    if (m_enabled && m_vertexProgram.Id == id) m_vertexProgram.Valid = false;
}
void OpenGLStateCache::ForgetPixelProgram(GLuint id) {
    if (m_enabled && m_fragmentProgram.Id == id) m_fragmentProgram.Valid = false;
}
// Index buffers are looked up in the element binding alone; a buffer that is bound to both targets
// needs ForgetVertexBuffer as well.
void OpenGLStateCache::ForgetIndexBuffer(GLuint id) {
    if (m_enabled && m_elementBuffer.Id == id) m_elementBuffer.Valid = false;
}
void OpenGLStateCache::ForgetVertexBuffer(GLuint id) {
    if (m_enabled && m_arrayBuffer.Id == id) m_arrayBuffer.Valid = false;
}
// Goes through all units and slots, because one texture may be bound on several units and the name
// alone doesn't tell its target. Id is kept; the cleared Valid is what makes Bind send the next
// one.
void OpenGLStateCache::ForgetTexture(GLuint id) {
    if (!m_enabled) return;
    for (UnitRecord& unit : m_units) {
        for (Binding& slot : unit.Slots) {
            if (slot.Id == id) slot.Valid = false;
        }
    }
}

}  // namespace QOR
