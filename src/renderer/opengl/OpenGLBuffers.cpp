// Vertex and index buffers of the OpenGL back end in GL buffer objects, the indexed draw of
// the current geometry and the immediate drawing operations. Vertex arrays are planar (one
// block per attribute) in layout mode 1, else interleaved in the input layout; indices shrink
// to 16 bits whenever they all fit.
//
// Where the driver rasterises in software, a triangle list much denser than the pixels it
// covers (100 grids of 10,000 triangles in a 256-pixel view have some 20 triangles to a pixel)
// is drawn without the triangles that cover no pixel centre. Such a triangle draws nothing in a single-sampled, filled frame, yet a
// software rasteriser sets each one up, which was nearly all of such a frame's time. A
// triangle is left out only when the box of its window points, widened by PIXEL_MARGIN, holds
// no pixel centre (k + 0.5) across or no pixel centre down; its points are placed by the same
// model-view and projection matrices and viewport that GL uses, so the picture stays the same
// bit for bit. A vertex at or behind the eye plane keeps its triangles (GL clips them).
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "scene/BoundingVolume.h"
#include "scene/Geometry.h"
#include "scene/Polyline.h"
#include "shading/CoreEffect.h"

namespace QOR {

namespace {

constexpr GLenum PRIMITIVES[] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,  GL_LINE_LOOP,
                                 GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};

struct VertexBufferId {
    Attributes Input;
    Attributes Output;
    GLuint Name = 0;
    bool Dirty = true;
    bool FenceLayout = false;
    VertexBuffer* Buffer = nullptr;
};

VertexBufferId* Record(ResourceId identifier) {
    return reinterpret_cast<VertexBufferId*>(identifier);
}

const void* Offset(size_t floats) { return reinterpret_cast<const void*>(floats * sizeof(float)); }

// Lists of fewer triangles are drawn whole: looking costs more than it saves.
constexpr int DENSE_TRIANGLES = 2048;
// The most pixels of the model bound's projected disc per triangle for a list to be dense.
constexpr float DENSE_PIXELS_PER_TRIANGLE = 0.5f;
// The kept triangles go to the driver in draws of at most this many, so the scratch stays small
// whatever the list's size.
constexpr int KEPT_BATCH = 1 << 15;
// Far wider than the rasteriser's snapping (1/256 pixel) and the rounding of our transform.
constexpr float PIXEL_MARGIN = 1.0f / 8.0f;

int32_t Floor(float v) {
    const auto i = int32_t(v);
    return float(i) > v ? i - 1 : i;
}

int32_t Ceil(float v) {
    const auto i = int32_t(v);
    return float(i) < v ? i + 1 : i;
}

// Beyond this (or NaN) a coordinate's span holds every centre: its triangles are kept.
constexpr float FAR_PIXELS = 1 << 24;

// The pixel centres k + 0.5 within the margin of a window coordinate, as the first and last k
// (first > last when none is). A triangle's box holds a centre across exactly when the least
// first of its corners is at most their greatest last, and the same down.
// Spans are kept in 16 bits: clamping both ends to that range can only keep a triangle that
// would have been left out (a clamped first > a clamped last implies first > last), never the
// reverse, so the picture stays the same.
void SpanOf(float coordinate, int16_t span[2]) {
    if (!(std::abs(coordinate) < FAR_PIXELS)) {
        span[0] = INT16_MIN;
        span[1] = INT16_MAX;
        return;
    }
    const auto clamp = [](int32_t k) {
        return int16_t(std::clamp<int32_t>(k, INT16_MIN, INT16_MAX));
    };
    span[0] = clamp(Ceil(coordinate - PIXEL_MARGIN - 0.5f));
    span[1] = clamp(Floor(coordinate + PIXEL_MARGIN - 0.5f));
}

// c = a x b for GL's column-major matrices.
void Multiply(const GLfloat a[16], const GLfloat b[16], GLfloat c[16]) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            c[column * 4 + row] = sum;
        }
    }
}

// The bound's disc on the window in pixels, from its eye-space centre and radius; infinite
// when the eye is inside or close to the bound.
float ProjectedPixels(const GLfloat modelView[16], const GLfloat projection[16],
                      const GLint viewport[4], const BoundingVolume& bound) {
    const Vector3f c = bound.GetCenter();
    const float eyeZ =
        modelView[2] * c.x + modelView[6] * c.y + modelView[10] * c.z + modelView[14];
    float scale = 0.0f;  // the model-view's largest column length
    for (int column = 0; column < 3; ++column) {
        const GLfloat* m = modelView + column * 4;
        scale = std::max(scale, std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
    }
    const float radius = bound.GetRadius() * scale;
    const bool perspective = projection[11] != 0.0f;
    const float depth = perspective ? -eyeZ - radius : 1.0f;
    if (!(depth > 0.0f)) return INFINITY;
    const float perPixel = std::max(std::abs(projection[0]) * float(viewport[2]),
                                    std::abs(projection[5]) * float(viewport[3])) *
                           0.5f / (perspective ? depth : 1.0f);
    const float pixels = radius * perPixel;
    return 3.14159265f * pixels * pixels;
}

// Where each attribute starts (in floats) and the stride (bytes) of a buffer's array.
struct ArrayLayout {
    const Attributes* Layout;
    GLsizei Stride;
    size_t Normal, Color[2];
    std::vector<size_t> TCoord;
};

ArrayLayout LayoutOf(const VertexBufferId& id, int mode) {
    const VertexBuffer& buffer = *id.Buffer;
    ArrayLayout result{};
    if (mode == 1) {
        const Attributes& a = buffer.GetAttributes();
        const size_t n = size_t(buffer.GetVertexQuantity());
        const bool noColors = buffer.AreColorsLeftOut();
        const size_t p = size_t(a.GetPChannels()), nc = size_t(a.GetNChannels());
        const size_t c0 = noColors ? 0 : size_t(a.GetCChannels(0));
        const size_t c1 = noColors ? 0 : size_t(a.GetCChannels(1));
        result.Layout = &a;
        result.Stride = 0;
        result.Normal = p * n;
        result.Color[0] = (p + nc) * n;
        result.Color[1] = (p + nc + c0) * n;
        size_t at = p + nc + c0 + c1;
        for (int unit = 0; unit < a.GetMaxTCoords(); ++unit) {
            result.TCoord.push_back(at * n);
            at += size_t(a.GetTChannels(unit));
        }
        return result;
    }
    const Attributes& a = id.Input.GetChannelQuantity() > 0 ? id.Input : buffer.GetAttributes();
    result.Layout = &a;
    result.Stride = GLsizei(a.GetChannelQuantity() * int(sizeof(float)));
    result.Normal = size_t(a.GetNOffset());
    for (int unit = 0; unit < 2; ++unit)
        result.Color[unit] = a.HasColor(unit) ? size_t(a.GetColorOffset(unit)) : 0;
    for (int unit = 0; unit < a.GetMaxTCoords(); ++unit)
        result.TCoord.push_back(a.HasTCoord(unit) ? size_t(a.GetTCoordOffset(unit)) : 0);
    return result;
}

}  // namespace

void OpenGLRenderer::OnLoadVertexBuffer(ResourceId& identifier, const Attributes& input,
                                        const Attributes& output, VertexBuffer* buffer) {
    auto* id = new VertexBufferId;
    id->Input = input;
    id->Output = output;
    id->Buffer = buffer;
    identifier = ResourceId(id);
    const bool fixedFunction = !IsAtLeastPartial();
    const bool planar = m_vertexLayoutMode == 1;
    buffer->SetColorsLeftOut(planar && fixedFunction);
    // The array is built once, in the device layout, straight into the buffer's storage when
    // it can be mapped, else in a block of memory that goes once it is uploaded.
    const auto build = [&](int& count, float*& array) {
        if (planar)
            buffer->BuildPlanarArray(false, count, array, fixedFunction);
        else
            buffer->BuildInterleavedArray(input, false, count, array);
    };
    const int count = planar ? buffer->GetPlanarCount(false, fixedFunction)
                             : buffer->GetInterleavedCount(input, false);
    const GLsizeiptr bytes = GLsizeiptr(count) * GLsizeiptr(sizeof(float));
    const GLenum usage = buffer->GetUpdateMode() == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    GL::GenBuffers(1, &id->Name);
    m_stateCache->BindBuffer(GL_ARRAY_BUFFER, id->Name, true);
    id->Dirty = true;
    bool filled = false;
    if (count > 0) {
        GL::BufferData(GL_ARRAY_BUFFER, bytes, nullptr, usage);
        if (auto* storage = static_cast<float*>(GL::MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY))) {
            int written = 0;
            build(written, storage);
            filled = GL::UnmapBuffer(GL_ARRAY_BUFFER) && written == count;
        }
    }
    if (!filled) {
        int written = 0;
        float* array = nullptr;
        build(written, array);
        const std::unique_ptr<float[]> owned(array);
        GL::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(written) * GLsizeiptr(sizeof(float)), array,
                       usage);
    }
    buffer->SetDataCurrent(true);
}

void OpenGLRenderer::OnEnableVertexBuffer(ResourceId identifier) {
    VertexBufferId* id = Record(identifier);
    if (!id) return;
    OpenGLStateCache& cache = *m_stateCache;
    const bool bound = cache.BindBuffer(GL_ARRAY_BUFFER, id->Name, false);
    VertexBuffer* buffer = m_currentGeometry ? m_currentGeometry->GetVertices() : id->Buffer;
    if (buffer && buffer->GetUpdateMode() == 1 && !buffer->IsDataCurrent()) {
        const bool planar = m_vertexLayoutMode == 1;
        const int count = planar ? buffer->GetPlanarCount(false, buffer->AreColorsLeftOut())
                                 : buffer->GetInterleavedCount(m_renderAttributes, false);
        if (buffer->GetConvertedCount() != count)
            buffer->SetConvertedArray(std::make_unique<float[]>(size_t(std::max(count, 1))), count);
        float* scratch = buffer->GetConvertedArray();
        int written = 0;
        if (planar) {
            buffer->BuildPlanarArray(false, written, scratch, buffer->AreColorsLeftOut());
        } else {
            buffer->BuildInterleavedArray(m_renderAttributes, false, written, scratch);
        }
        GL::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(written) * GLsizeiptr(sizeof(float)), scratch,
                       GL_DYNAMIC_DRAW);
        buffer->SetDataCurrent(true);
    }
    // A fence layout is set again each time: its texture units follow the applied effect.
    if (id->Input.GetChannelQuantity() == 0 && bound && !id->Dirty &&
        id->FenceLayout == m_fencePass && !m_fencePass)
        return;
    id->Dirty = false;
    const ArrayLayout layout = LayoutOf(*id, m_vertexLayoutMode);
    const Attributes& a = *layout.Layout;
    const GLsizei stride = layout.Stride;
    const int tcoordUnits = std::min(m_maxTCoords, int(layout.TCoord.size()));
    if (m_fencePass) {
        glVertexPointer(a.GetPChannels(), GL_FLOAT, stride, Offset(0));
        for (GLenum array : {GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY})
            cache.DisableClientState(array);
        // Besides positions, the texture coordinates that the applied effect's fence pass
        // reads (its alpha-tested textures); the bare depth pass feeds none.
        const CoreEffect* applied = IsApplyingFencePass() ? GetAppliedEffect() : nullptr;
        for (int unit = 0; unit < m_maxTCoords; ++unit) {
            cache.ClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
            if (applied && applied->FenceTexCoordUnits.count(unit) && unit < tcoordUnits &&
                a.HasTCoord(unit)) {
                cache.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(a.GetTChannels(unit), GL_FLOAT, stride,
                                  Offset(layout.TCoord[size_t(unit)]));
            } else {
                cache.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        id->FenceLayout = true;
        return;
    }
    id->FenceLayout = false;
    const bool fixedFunction = id->Buffer->AreColorsLeftOut();
    bool secondaryDone = false;
    if (!fixedFunction && a.HasColor(0)) {
        cache.EnableClientState(GL_COLOR_ARRAY);
        glColorPointer(a.GetCChannels(0), GL_FLOAT, stride, Offset(layout.Color[0]));
    } else {
        cache.DisableClientState(GL_COLOR_ARRAY);
        if (fixedFunction) {
            cache.DisableClientState(GL_SECONDARY_COLOR_ARRAY);
            secondaryDone = true;
        }
    }
    if (!secondaryDone) {
        if (a.HasColor(1)) {
            cache.EnableClientState(GL_SECONDARY_COLOR_ARRAY);
            GL::SecondaryColorPointer(a.GetCChannels(1), GL_FLOAT, stride, Offset(layout.Color[1]));
        } else {
            cache.DisableClientState(GL_SECONDARY_COLOR_ARRAY);
        }
    }
    if (a.HasNormal()) {
        cache.EnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, Offset(layout.Normal));
    } else {
        cache.DisableClientState(GL_NORMAL_ARRAY);
    }
    for (int unit = 0; unit < m_maxTCoords; ++unit) {
        cache.ClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        if (unit < tcoordUnits && a.HasTCoord(unit)) {
            cache.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(a.GetTChannels(unit), GL_FLOAT, stride,
                              Offset(layout.TCoord[size_t(unit)]));
        } else {
            cache.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glVertexPointer(a.GetPChannels(), GL_FLOAT, stride, Offset(0));
}

void OpenGLRenderer::OnDisableVertexBuffer(ResourceId) {}

void OpenGLRenderer::OnReleaseVertexBuffer(ResourceId identifier, bool deleteBuffer) {
    VertexBufferId* id = Record(identifier);
    if (!id) return;
    const bool switched = SwitchContext();
    if (deleteBuffer) GL::DeleteBuffers(1, &id->Name);
    id->Buffer->SetConvertedArray(nullptr, 0);
    delete id;
    if (switched) RestoreContext();
}

void OpenGLRenderer::ForgetVertexBuffer(ResourceId identifier) {
    if (const VertexBufferId* id = Record(identifier)) m_stateCache->ForgetVertexBuffer(id->Name);
}

void OpenGLRenderer::OnLoadIndexBuffer(ResourceId& identifier, IndexBuffer* buffer) {
    GLuint name = 0;
    GL::GenBuffers(1, &name);
    identifier = name;
    m_stateCache->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name, true);
    const GLsizeiptr quantity = buffer->GetIndexQuantity();
    if (buffer->GetIndexWidth() < 4) {
        const std::unique_ptr<uint16_t[]> shorts = buffer->GetShortIndices();
        GL::BufferData(GL_ELEMENT_ARRAY_BUFFER, quantity * 2, shorts.get(), GL_STATIC_DRAW);
    } else {
        GL::BufferData(GL_ELEMENT_ARRAY_BUFFER, quantity * 4, buffer->GetIndices(), GL_STATIC_DRAW);
    }
}

void OpenGLRenderer::OnEnableIndexBuffer(ResourceId identifier) {
    m_stateCache->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(identifier), false);
}

void OpenGLRenderer::OnDisableIndexBuffer(ResourceId) {}

void OpenGLRenderer::OnReleaseIndexBuffer(ResourceId identifier) {
    const bool switched = SwitchContext();
    const GLuint name = GLuint(identifier);
    GL::DeleteBuffers(1, &name);
    if (switched) RestoreContext();
}

void OpenGLRenderer::ForgetIndexBuffer(ResourceId identifier) {
    m_stateCache->ForgetIndexBuffer(GLuint(identifier));
}

void OpenGLRenderer::DrawElements() {
    LeaveTextRun();
    Geometry* geometry = m_currentGeometry;
    if (!geometry || !geometry->GetVertices() || !geometry->GetIndices()) return;
    const int type = geometry->GetGeometryType();
    const GLenum mode = PRIMITIVES[type >= 0 && type < 7 ? type : Geometry::GT_TRIMESH];
    const bool lines = mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
    const auto* polyline = lines ? DynamicCast<Polyline>(geometry) : nullptr;
    const bool smooth = polyline && polyline->IsSmooth();
    if (smooth) {
        m_stateCache->Enable(GL_BLEND);
        m_stateCache->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
    }
    if (polyline) glLineWidth(polyline->GetWidth());
    const IndexBuffer& indices = *geometry->GetIndices();
    if (mode == GL_TRIANGLES && DrawCoveringTriangles(*geometry)) {
        ++m_drawCount;
        return;
    }
    GL::DrawRangeElements(
        mode, 0, GLuint(std::max(geometry->GetVertices()->GetVertexQuantity() - 1, 0)),
        indices.GetIndexQuantity(),
        indices.GetIndexWidth() < 4 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    ++m_drawCount;
    if (polyline) glLineWidth(1.0f);
    if (smooth) {
        glDisable(GL_LINE_SMOOTH);
        m_stateCache->Disable(GL_BLEND);
    }
}

bool OpenGLRenderer::DrawCoveringTriangles(Geometry& geometry) {
    if (m_dropUncoveredTriangles == 0) return false;
    const IndexBuffer& indices = *geometry.GetIndices();
    const VertexBuffer& vertices = *geometry.GetVertices();
    const int triangles = indices.GetIndexQuantity() / 3;
    const BoundingVolume* bound = geometry.GetModelBound();
    const int32_t* index = indices.GetIndices();
    if (triangles < DENSE_TRIANGLES || !bound || !index || !vertices.GetData() ||
        vertices.GetAttributes().GetPChannels() != 3)
        return false;
    if (m_dropUncoveredTriangles < 0) m_dropUncoveredTriangles = RasterisesInSoftware() ? 1 : 0;
    if (m_dropUncoveredTriangles == 0) return false;
    GLfloat modelView[16], projection[16];
    GLint viewport[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!(ProjectedPixels(modelView, projection, viewport, *bound) <
          DENSE_PIXELS_PER_TRIANGLE * float(triangles)))
        return false;
    // Only where a pixel is one sample at its centre, covered by filled triangles placed by
    // the fixed transform (no program of ours, or one of ours that keeps that placement).
    GLint sampleBuffers = 0, renderMode = GL_RENDER, program = 0, polygonMode[2] = {0, 0};
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (sampleBuffers != 0 || renderMode != GL_RENDER || polygonMode[0] != GL_FILL ||
        polygonMode[1] != GL_FILL || program != 0 || glIsEnabled(GL_POLYGON_SMOOTH))
        return false;
    if (glIsEnabled(GL_VERTEX_PROGRAM_ARB)) {
        GLint bound = 0;
        GL::GetProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
        const std::vector<uint32_t>& invariant = m_resourceOwner->m_invariantVertexPrograms;
        if (std::find(invariant.begin(), invariant.end(), uint32_t(bound)) == invariant.end())
            return false;
    }

    GLfloat toClip[16];
    Multiply(projection, modelView, toClip);
    const int count = vertices.GetVertexQuantity();
    const int stride = vertices.GetVertexSize();
    const float* position = vertices.GetData() + vertices.GetAttributes().GetPOffset();
    const float halfWidth = 0.5f * float(viewport[2]), halfHeight = 0.5f * float(viewport[3]);
    m_centreSpans.resize(size_t(count) * 4);
    for (int i = 0; i < count; ++i, position += stride) {
        const float x = position[0], y = position[1], z = position[2];
        const float cx = toClip[0] * x + toClip[4] * y + toClip[8] * z + toClip[12];
        const float cy = toClip[1] * x + toClip[5] * y + toClip[9] * z + toClip[13];
        const float cw = toClip[3] * x + toClip[7] * y + toClip[11] * z + toClip[15];
        // A vertex at or behind the eye plane spans everything (NaN).
        const float inverse = cw > 1e-6f ? 1.0f / cw : NAN;
        int16_t* span = &m_centreSpans[size_t(i) * 4];
        SpanOf(float(viewport[0]) + (cx * inverse + 1.0f) * halfWidth, span);
        SpanOf(float(viewport[1]) + (cy * inverse + 1.0f) * halfHeight, span + 2);
    }
    // First which triangles may cover a centre, a bit each, so that a bad index leaves the whole
    // list to the driver before anything is drawn; then the kept ones go out in batches, in
    // their order.
    m_keptTriangles.assign((size_t(triangles) + 63) / 64, 0);
    const int16_t* spans = m_centreSpans.data();
    int kept = 0;
    for (int t = 0; t < triangles; ++t, index += 3) {
        const uint32_t a = uint32_t(index[0]), b = uint32_t(index[1]), c = uint32_t(index[2]);
        if (a >= uint32_t(count) || b >= uint32_t(count) || c >= uint32_t(count))
            return false;  // drawn whole, as the driver would take it
        const int16_t* pa = spans + size_t(a) * 4;
        const int16_t* pb = spans + size_t(b) * 4;
        const int16_t* pc = spans + size_t(c) * 4;
        if (std::min(pa[0], std::min(pb[0], pc[0])) > std::max(pa[1], std::max(pb[1], pc[1])) ||
            std::min(pa[2], std::min(pb[2], pc[2])) > std::max(pa[3], std::max(pb[3], pc[3])))
            continue;
        m_keptTriangles[size_t(t) >> 6] |= uint64_t(1) << (t & 63);
        ++kept;
    }
    m_droppedTriangles += uint64_t(triangles - kept);
    if (kept == 0) return true;
    // The kept indices go from memory; the geometry's buffer is bound again for what follows.
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    m_stateCache->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0, false);
    const bool shorts = indices.GetIndexWidth() < 4;
    const size_t room = size_t(std::min(kept, KEPT_BATCH)) * 3;
    m_keptShorts.resize(shorts ? room : 0);
    m_keptIndices.resize(shorts ? 0 : room);
    const GLuint last = GLuint(std::max(count - 1, 0));
    const int32_t* all = indices.GetIndices();
    int batch = 0;
    const auto draw = [&] {
        const void* data = shorts ? static_cast<const void*>(m_keptShorts.data())
                                  : static_cast<const void*>(m_keptIndices.data());
        GL::DrawRangeElements(GL_TRIANGLES, 0, last, batch * 3,
                              shorts ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, data);
        batch = 0;
    };
    for (size_t word = 0; word < m_keptTriangles.size(); ++word) {
        for (uint64_t bits = m_keptTriangles[word]; bits != 0; bits &= bits - 1) {
            const int32_t* corner = all + (word * 64 + size_t(__builtin_ctzll(bits))) * 3;
            const size_t at = size_t(batch) * 3;
            if (shorts) {
                m_keptShorts[at] = uint16_t(corner[0]);
                m_keptShorts[at + 1] = uint16_t(corner[1]);
                m_keptShorts[at + 2] = uint16_t(corner[2]);
            } else {
                m_keptIndices[at] = uint32_t(corner[0]);
                m_keptIndices[at + 1] = uint32_t(corner[1]);
                m_keptIndices[at + 2] = uint32_t(corner[2]);
            }
            if (++batch == KEPT_BATCH) draw();
        }
    }
    if (batch > 0) draw();
    m_stateCache->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer), false);
    return true;
}

// ---- Immediate drawing ----------------------------------------------------------------------

void OpenGLRenderer::BeginTriangles(int) {
    m_drawingMode = 3;
    glBegin(GL_TRIANGLES);
}

void OpenGLRenderer::EndTriangles() {
    glEnd();
    m_drawingMode = 0;
}

void OpenGLRenderer::AddVertex(const float position[3], const void* color, bool byteColour) {
    if (color && byteColour) glColor4ubv(static_cast<const GLubyte*>(color));
    if (color && !byteColour) glColor4fv(static_cast<const GLfloat*>(color));
    glVertex3fv(position);
}

namespace {

// Client-side points drawn with the array-buffer binding out of the way.
void DrawClientPoints(OpenGLStateCache& cache, GLenum mode, int count, const float* points,
                      const int* indices) {
    cache.BindBuffer(GL_ARRAY_BUFFER, 0, false);
    glVertexPointer(3, GL_FLOAT, 0, points);
    if (indices) {
        cache.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0, false);
        GL::DrawRangeElements(mode, 0, GLuint(count - 1), count, GL_UNSIGNED_INT, indices);
    } else {
        glDrawArrays(mode, 0, count);
    }
}

}  // namespace

void OpenGLRenderer::DrawLineStrip(int count, const float* points, const int* indices, float width,
                                   const ColorRGBA& color) {
    LeaveTextRun();
    if (count < 2 || !points) return;
    glColor4f(color.r, color.g, color.b, color.a);
    glLineWidth(width);
    DrawClientPoints(*m_stateCache, GL_LINE_STRIP, count, points, indices);
}

void OpenGLRenderer::DrawPoints(int count, const float* points, const int* indices, float size,
                                const ColorRGBA& color) {
    if (count < 1 || !points) return;
    glColor4f(color.r, color.g, color.b, color.a);
    glPointSize(size);
    DrawClientPoints(*m_stateCache, GL_POINTS, count, points, indices);
}

}  // namespace QOR
