#include "platform/PolygonTessellator.h"

#include <GL/glu.h>

#include <cstddef>
#include <cstdint>

namespace QOR::Platform {

namespace {

struct Session {
    TessellationSink* sink;
    bool failed = false;
};

// The vertex data GLU carries is the point index itself.
void* DataOf(int index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index)); }
int IndexOf(void* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

void OnBegin(GLenum kind, void* polygon) {
    auto* session = static_cast<Session*>(polygon);
    TessellationSink::Primitive primitive = TessellationSink::OTHER;
    if (kind == GL_TRIANGLES) primitive = TessellationSink::TRIANGLES;
    if (kind == GL_TRIANGLE_FAN) primitive = TessellationSink::TRIANGLE_FAN;
    if (kind == GL_TRIANGLE_STRIP) primitive = TessellationSink::TRIANGLE_STRIP;
    session->sink->Begin(primitive);
}

void OnVertex(void* vertex, void* polygon) {
    static_cast<Session*>(polygon)->sink->Vertex(IndexOf(vertex));
}

void OnCombine(GLdouble coordinates[3], void* [4], GLfloat[4], void** out, void* polygon) {
    auto* session = static_cast<Session*>(polygon);
    const int index = session->sink->Combine(coordinates);
    // A refused crossing leaves GLU without a vertex: it reports the error and gives up.
    *out = index >= 0 ? DataOf(index) : nullptr;
}

void OnEnd(void*) {}

void OnError(GLenum, void* polygon) { static_cast<Session*>(polygon)->failed = true; }

// GLU takes its callbacks as void (*)() and calls them with the arguments of their kind.
template <class F> _GLUfuncptr Callback(F function) {
    return reinterpret_cast<_GLUfuncptr>(function);
}

}  // namespace

bool TessellatePolygon(const std::vector<double>& points,
                       const std::vector<std::vector<int>>& contours, bool evenOdd,
                       TessellationSink& sink) {
    GLUtesselator* tess = gluNewTess();
    if (!tess) return false;
    Session session{&sink};
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, Callback(&OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, Callback(&OnVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, Callback(&OnCombine));
    gluTessCallback(tess, GLU_TESS_END_DATA, Callback(&OnEnd));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, Callback(&OnError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                    evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessProperty(tess, GLU_TESS_TOLERANCE, 0);
    gluTessNormal(tess, 0, 0, 1);

    const int count = static_cast<int>(points.size() / 3);
    // GLU reads the coordinates through the pointers it is given: a copy of each point.
    std::vector<GLdouble> coordinates(points.begin(), points.begin() + 3 * size_t(count));
    gluTessBeginPolygon(tess, &session);
    for (const std::vector<int>& contour : contours) {
        gluTessBeginContour(tess);
        for (int index : contour) {
            if (index < 0 || index >= count) continue;
            gluTessVertex(tess, &coordinates[3 * size_t(index)], DataOf(index));
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return !session.failed;
}

}  // namespace QOR::Platform
