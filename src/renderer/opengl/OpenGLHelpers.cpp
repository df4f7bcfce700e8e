// Helper drawing of the OpenGL back end: the helper display lists of the master, bounding
// volumes, the wireframe overlay, solid-colour drawing, the sky, the depth view, screen
// rectangles, images and text, and image scaling.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "math/Transformation.h"
#include "renderer/HelperFigures.h"
#include "renderer/OverlayOffset.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "renderer/opengl/OpenGLTextureFont.h"
#include "renderer/opengl/OpenGLTextureFormats.h"
#include "renderer/text/Font.h"
#include "renderer/text/TextureFont.h"
#include "scene/Bone.h"
#include "scene/BoundingVolume.h"
#include "scene/BoxBV.h"
#include "scene/Camera.h"
#include "scene/SkyBackground.h"
#include "scene/Spatial.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/RenderingCaps.h"

namespace QOR {

namespace {

// The gap between 1 and the next larger float, 2 to the power of -23. It serves as the smallest
// scale a placed helper gets and as the limit below which the axes cross is not drawn.
constexpr float EPSILON = 1.1920929e-7f;

// Sends the points in immediate mode, so the result depends on their order. With texture set, each
// point's x and y double as its texture coordinates, which suits shapes within the unit square;
// the coordinate has to come before glVertex3f, because the vertex takes whatever is current at
// that call.
void Corners(GLenum mode, std::initializer_list<std::array<float, 3>> points, bool texture) {
    glBegin(mode);
    for (const auto& p : points) {
        if (texture) glTexCoord2f(p[0], p[1]);
        glVertex3f(p[0], p[1], p[2]);
    }
    glEnd();
}

// The eight corners of the cube +-1 and its six faces, counter-clockwise from outside.
constexpr float CUBE[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// The faces come in the order -z, +z, -y, +y, -x, +x, and the normals of NormalCube are indexed
// the same way. Face 0 runs through corners 0, 3, 2, 1: up the left side, then across to the
// right, which is counter-clockwise when seen from -z. Reordering a row's corners would turn that
// face inside out for culling.
constexpr int CUBE_FACES[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
// Four edges of the ring at z = -1, four of the ring at z = +1, then the four that join them. The
// two corners of an entry differ in one coordinate, so each edge of the cube is drawn once and no
// diagonal appears.
constexpr int CUBE_EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Sends the faces either as plain positions or, with directions set, as points at infinity whose
// texture coordinate is the direction itself. HL_CUBE_FACES and HL_SKY_BOX are the two lists made
// from it.
void CubeFaces(bool directions) {
    glBegin(GL_QUADS);
    for (const auto& face : CUBE_FACES) {
        for (int corner : face) {
            const float* p = CUBE[corner];
            if (directions) {
                glTexCoord3f(p[0], p[1], p[2]);
                // With w = 0 a translation in the matrices has no effect, so the box stays centred
                // on the eye. Such points lie beyond a finite far plane, which is why DrawSkyBox
                // sets an infinite projection before it calls the list.
                glVertex4f(p[0], p[1], p[2], 0.0f);
            } else {
                glVertex3f(p[0], p[1], p[2]);
            }
        }
    }
    glEnd();
}

// The directions of one cube face at a point (u, v) of [-1, 1]^2, in the GL face order.
void FaceDirection(int face, float u, float v, float out[3]) {
    // The rows stand for +x, -x, +y, -y, +z and -z. Face 4 at u = 0.5, v = -1, for example, gives
    // (0.5, 1, 1). The result is not normalised, since a cube map lookup uses the direction and
    // ignores the length.
    const float table[6][3] = {{1, -v, -u}, {-1, -v, u}, {u, 1, v},
                               {u, -1, -v}, {u, -v, 1},  {-u, -v, -1}};
    std::copy(table[face], table[face] + 3, out);
}

// The sky cross: the six faces laid out as a cross on z = -1, 8 units wide and high, the
// centre face opaque and the arms fading to transparent at their ends.
void SkyCross() {
    struct Cell {
        int face;
        float x, y;
    };
    // Cell centres are 2 apart because a face spans -1 to 1 around its centre. Face 5 is the
    // middle, and face 4 continues the row beyond face 0, so that the cross reaches from x = -3 to
    // x = 5.
    const Cell cells[6] = {{5, 0, 0}, {0, 2, 0}, {1, -2, 0}, {2, 0, 2}, {3, 0, -2}, {4, 4, 0}};
    glBegin(GL_QUADS);
    for (const Cell& cell : cells) {
        for (const auto& [u, v] :
             {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            // v grows downwards in a cube face while y grows upwards, hence the minus sign.
            const float x = cell.x + u, y = cell.y - v;
            const float reach = std::max(std::fabs(x), std::fabs(y));
            // Alpha depends on the corner's distance from the middle along the longer axis. The
            // centre face has corners at reach 1 and stays opaque, an arm's outer corners at reach
            // 3 get 0.5, and the far corners of face 4 at x = 5 get 0. GL interpolates between
            // them.
            const float alpha = reach <= 1.0f ? 1.0f : reach <= 3.0f ? 0.5f : 0.0f;
            float d[3];
            FaceDirection(cell.face, u, v, d);
            glColor4f(1, 1, 1, alpha);
            glTexCoord3f(d[0], d[1], d[2]);
            glVertex3f(x, y, -1.0f);
        }
    }
    glEnd();
    // The current colour outlives the list. The last corner, at x = 3 and y = -1, leaves alpha 0.5
    // behind, and without this reset a later draw that sets no colour of its own would come out
    // half transparent.
    glColor4f(1, 1, 1, 1);
}

// The six faces of a cube texture laid out as a cross on z = -1, 6 units wide and 8 high,
// counter-clockwise seen from +z, so that 2D drawing, which culls back faces, shows it.
void CubeCross() {
    struct Cell {
        int face;
        float x, y;
    };
    // Here face 4 hangs below face 3 instead of continuing the row, which makes the cross 6 by 8.
    // Starting the corners at v = 1 puts the first one at the bottom left, and that gives the
    // counter-clockwise winding; the corner order of SkyCross runs the other way.
    const Cell cells[6] = {{5, 0, 1}, {0, 2, 1}, {1, -2, 1}, {2, 0, 3}, {3, 0, -1}, {4, 0, -3}};
    glBegin(GL_QUADS);
    for (const Cell& cell : cells) {
        for (const auto& [u, v] :
             {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}}) {
            float d[3];
            FaceDirection(cell.face, u, v, d);
            glTexCoord3f(d[0], d[1], d[2]);
            glVertex3f(cell.x + u, cell.y - v, -1.0f);
        }
    }
    glEnd();
}

// The cube +-1 as quads, each face with its normal.
void NormalCube() {
    // Row n is the outward normal of row n in CUBE_FACES, so the two tables have to be changed
    // together.
    constexpr float NORMALS[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                     {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; ++face) {
        glNormal3fv(NORMALS[face]);
        for (int corner : CUBE_FACES[face]) glVertex3fv(CUBE[corner]);
    }
    glEnd();
}

// The triangles of a mesh with positions and normals.
void MeshTriangles(TriMesh* mesh) {
    // A missing mesh or buffer sends nothing, so the list being compiled around this call ends up
    // empty but valid.
    if (!mesh || !mesh->GetVertices() || !mesh->GetIndices()) return;
    VertexBuffer& vertices = *mesh->GetVertices();
    const IndexBuffer& indices = *mesh->GetIndices();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < indices.GetIndexQuantity(); ++i) {
        const int index = indices.GetIndices()[i];
        if (index < 0 || index >= vertices.GetVertexQuantity()) continue;
        glNormal3fv(vertices.Normal3(index));
        glVertex3fv(vertices.Position3(index));
    }
    glEnd();
}

}  // namespace

void OpenGLRenderer::DrawFigure(const HelperFigure& figure) {
    for (const HelperRun& run : figure) {
        // Indexed directly by the run's type, so the entries have to follow the order of the type
        // values in HelperRun. A new type needs its GL mode at the matching place.
        static constexpr GLenum MODES[] = {GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                           GL_TRIANGLE_FAN};
        // Triangles ignore the line width, so it is changed just for the two line types. The
        // change has to stay outside glBegin and glEnd, where GL does not accept it, and it is set
        // back to 1 so that the next run starts from the default.
        const bool wide = run.Width != 1.0f &&
                          (run.Type == HelperRun::LINES || run.Type == HelperRun::LINE_STRIP);
        if (wide) glLineWidth(run.Width);
        glBegin(MODES[run.Type]);
        // Points holds x, y, z in a flat row. Testing i + 2 rather than subtracting from the size
        // keeps an empty run from wrapping the unsigned count, and it leaves out an incomplete
        // last triple: 7 floats give two vertices.
        for (std::size_t i = 0; i + 2 < run.Points.size(); i += 3) glVertex3fv(&run.Points[i]);
        glEnd();
        if (wide) glLineWidth(1.0f);
    }
}

void OpenGLRenderer::CreateHelperGeometry() {
    // ReleaseHelperGeometry tests the same condition, so the renderer that generates the lists is
    // also the one that deletes them.
    if (!OwnsCaps()) return;
    // On a GeForce FX the commands also run while they are recorded, so each shape is drawn once
    // during creation with the matrices and state current at that time. In the other case they are
    // just recorded.
    const GLenum mode = IsGeForceFX() ? GL_COMPILE_AND_EXECUTE : GL_COMPILE;
    // Records what draw sends into a new list. GL allows no list to be opened inside another, so
    // draw must not call this lambda itself. Vertex values are copied into the list as they are
    // sent, which is why the pyramid and the disk can be locals of this method.
    auto list = [&](HelperList which, auto&& draw) {
        m_lists[which] = glGenLists(1);
        glNewList(m_lists[which], mode);
        draw();
        glEndList();
    };
    list(HL_UNIT_QUAD, [] {
        // The corners run clockwise with y up. DrawRectangle mirrors the quad with a negative y
        // scale and so makes it counter-clockwise; DrawDepthBuffer does not mirror it and switches
        // the front face to clockwise instead. Changing the order here would get the quad culled
        // in both.
        Corners(GL_TRIANGLE_FAN, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, true);
    });
    list(HL_UNIT_QUAD_OUTLINE, [] {
        Corners(GL_LINE_LOOP, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, false);
    });
    list(HL_UNIT_LINE, [] { Corners(GL_LINES, {{0, 0, 0}, {1, 0, 0}}, false); });
    list(HL_CUBE_FACES, [] { CubeFaces(false); });
    list(HL_CUBE_EDGES, [] {
        glBegin(GL_LINES);
        for (const auto& edge : CUBE_EDGES) {
            glVertex3fv(CUBE[edge[0]]);
            glVertex3fv(CUBE[edge[1]]);
        }
        glEnd();
    });
    const HelperFigure pyramid = HelperFigures::Pyramid();
    // The first two runs of the figure share one list and the third gets its own, so that either
    // part can be called without the other. The figure must therefore have at least three runs.
    list(HL_PYRAMID, [&] { DrawFigure({pyramid[0], pyramid[1]}); });
    list(HL_PYRAMID_EDGES, [&] { DrawFigure({pyramid[2]}); });
    list(HL_SKY_CROSS, [] { SkyCross(); });
    list(HL_SKY_BOX, [] { CubeFaces(true); });
    list(HL_CUBE_CROSS, [] { CubeCross(); });
    CreateGridLists(mode);
    // Without the editing context the method ends here, and the axes cross, sphere, disk and cube
    // are not recorded. DrawPlaced copes with that by drawing nothing for a list number of zero.
    if (GetCaps()->GetCapability(CT_EDITINGCONTEXT) <= 0) return;
    CreateEditingHelpers(mode);
    list(HL_AXES_CROSS, [] {
        // Two crosses lie on top of each other, the inner half of each arm at width 2 and the full
        // arm at width 1. The thin one comes last so that calling the list leaves the line width
        // at 1.
        for (const auto& [width, h] : {std::pair{2.0f, 0.5f}, {1.0f, 1.0f}}) {
            glLineWidth(width);
            Corners(GL_LINES, {{-h, 0, 0}, {h, 0, 0}, {0, -h, 0}, {0, h, 0}, {0, 0, -h}, {0, 0, h}},
                    false);
        }
    });
    list(HL_SPHERE, [] {
        GLUquadric* quadric = gluNewQuadric();
        gluQuadricNormals(quadric, GLU_SMOOTH);
        // Radius 1 lets DrawBoundingVolume use the bound's radius as the scale without any
        // conversion.
        gluSphere(quadric, 1.0, 32, 16);
        gluDeleteQuadric(quadric);
    });
    Attributes positionsNormals;
    positionsNormals.SetPChannels(3);
    positionsNormals.SetNChannels(3);
    // MeshTriangles reads a three-component position and normal for each vertex, so the generator
    // has to be given both channels before it makes the disk.
    StandardMesh generator(positionsNormals);
    ObjectPointer<TriMesh> disk = generator.Disk(2, 33, 1.0f);
    list(HL_DISK, [&] { MeshTriangles(disk); });
    list(HL_CUBE, [] { NormalCube(); });
    CreateSymbolShapes(mode);
}

void OpenGLRenderer::ReleaseHelperGeometry() {
    if (!OwnsCaps()) return;
    ReleaseEditingHelpers();
    // Zeroing the entry after the deletion makes a second release harmless and keeps a stale
    // number from being called, since GL may hand the same number out again for another list.
    for (uint32_t& list : m_lists) {
        if (list) glDeleteLists(list, 1);
        list = 0;
    }
}

void OpenGLRenderer::DrawUnitCube(bool faces, float edgeWidth) {
    LeaveTextRun();
    if (faces && GetHelperList(HL_CUBE_FACES)) glCallList(GetHelperList(HL_CUBE_FACES));
    // A width of zero or less means no edges. GL would reject such a width with an error and keep
    // the old one, so the edges would otherwise appear at whatever width was set before.
    if (edgeWidth <= 0.0f) return;
    if (edgeWidth != 1.0f) glLineWidth(edgeWidth);
    if (GetHelperList(HL_CUBE_EDGES)) glCallList(GetHelperList(HL_CUBE_EDGES));
}

// ---- Bounding volumes -----------------------------------------------------------------------

namespace {

// A helper list placed by rotation (columns), scale and translation; a scale component
// near zero is kept at the float epsilon so the matrix stays invertible.
void DrawPlaced(uint32_t list, const Matrix3f& rotation, Vector3f scale,
                const Vector3f& translation) {
    // Zero is never a valid list number, so it marks a helper that does not exist and the call
    // draws nothing.
    if (!list) return;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(scale[i]) < EPSILON) scale[i] = EPSILON;
    }
    // The placement is multiplied onto the current model-view matrix, so that matrix has to hold
    // the view when the method is given world positions. The push and pop around the call keep one
    // helper's placement from moving the next.
    Transformation placement;
    placement.SetRotate(rotation);
    placement.SetScale(scale);
    placement.SetTranslate(translation);
    Matrix4f m;
    placement.GetHomogeneous(m);
    glPushMatrix();
    glMultMatrixf(m.Data());
    glCallList(list);
    glPopMatrix();
}

}  // namespace

// Draws a bound with a positive radius as a sphere or box at its true size. A bound without size
// would be invisible, so a line overlay shows an axes cross of nearly constant screen size in its
// place; this needs m_overlayLines, which BeginWireframeOverlay sets, and a camera.
void OpenGLRenderer::DrawBoundingVolume(Spatial* spatial) {
    LeaveTextRun();
    const BoundingVolume* bound = spatial ? spatial->WorldBound.Get() : nullptr;
    if (!bound) return;
    const float r = bound->GetRadius();
    // The type number decides the cast: 1 is taken as a BoxBV, and 0 is drawn below as a sphere.
    // Any other type with a positive radius draws nothing.
    const auto* box = bound->GetBVType() == 1 ? static_cast<const BoxBV*>(bound) : nullptr;
    const Matrix3f axes =
        box ? Matrix3f(box->GetBox().Axis[0], box->GetBox().Axis[1], box->GetBox().Axis[2], true)
            : Matrix3f::IDENTITY;
    if (r > 0.0f) {
        if (bound->GetBVType() == 0) {
            DrawPlaced(GetHelperList(HL_SPHERE), Matrix3f::IDENTITY, Vector3f(r, r, r),
                       bound->GetCenter());
        } else if (box) {
            DrawPlaced(
                GetHelperList(HL_CUBE_FACES), axes,
                Vector3f(box->GetBox().Extent[0], box->GetBox().Extent[1], box->GetBox().Extent[2]),
                bound->GetCenter());
        }
        return;
    }
    // A bound without extent has no faces to fill, so the filled overlay skips it and just the
    // line overlay goes on to the cross.
    if (!m_overlayLines || !m_camera) return;
    float s = 0.33f;
    if (m_camera->Perspective) {
        float fov = 0, aspect = 0, dMin = 0, dMax = 0;
        m_camera->GetFrustum(fov, aspect, dMin, dMax);
        const Vector3f toObject = spatial->World.GetTranslate() - m_camera->GetLocation();
        // The camera's D vector points backwards, so its negative gives the depth of the object in
        // front of the eye. tan(fov / 2) times that depth is half the view's extent there, and s
        // is a third of it. With 90 degrees and depth 10, s is about 3.3; at depth 20 it doubles,
        // so the cross looks equally large on screen.
        s *= std::tan(fov * 3.14159265f / 180.0f * 0.5f) * toObject.Dot(-m_camera->GetDVector());
    } else {
        float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
        m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        // Without perspective the size on screen does not depend on distance, so the upper limit
        // of the view takes the place of the depth term.
        s *= uMax;
    }
    // An object level with the eye has a depth near zero. Stopping here avoids a matrix with no
    // extent, which DrawPlaced would otherwise stretch to the epsilon.
    if (std::fabs(s) < EPSILON) return;
    DrawPlaced(GetHelperList(HL_AXES_CROSS), axes, Vector3f(s, s, s), bound->GetCenter());
}

// A bone as its helper box placed at its bound's centre; a bone whose parent is no bone (the
// end of a chain) as a small cube. Any other object as its bounding volume.
void OpenGLRenderer::DrawBoneVolume(Spatial* spatial) {
    LeaveTextRun();
    auto* bone = DynamicCast<Bone>(spatial);
    if (!bone || !bone->GetParent()) {
        DrawBoundingVolume(spatial);
        return;
    }
    // A bone without a helper box draws nothing; it does not fall back to its bounding volume the
    // way a bone without a parent does.
    const BoxBV* helper = bone->GetHelper(true);
    if (!helper) return;
    const Box3f& box = helper->GetBox();
    Vector3f scale(box.Extent[0], box.Extent[1], box.Extent[2]);
    if (!DynamicCast<Bone>(bone->GetParent())) {
        // The cube's half-size follows the helper's radius so that it suits the size of the
        // skeleton: a radius of 4 gives 0.05. All three axes get the same value, whatever the
        // proportions of the box.
        const float s = 0.0125f * helper->GetRadius();
        scale = Vector3f(s, s, s);
    }
    // The centre of the helper box is added as an offset to the centre of the world bound, without
    // being turned by the box axes. A bone with no world bound is drawn at the box centre alone.
    Vector3f translation = box.Center;
    if (bone->WorldBound) translation = translation + bone->WorldBound->GetCenter();
    DrawPlaced(GetHelperList(HL_CUBE_FACES), Matrix3f(box.Axis[0], box.Axis[1], box.Axis[2], true),
               scale, translation);
}

// ---- Overlays -------------------------------------------------------------------------------

void OpenGLRenderer::BeginWireframeOverlay(bool lines, bool additive, bool keepCulling,
                                           bool depthTest, const Vector3f* offset,
                                           const ColorRGBA* color) {
    LeaveTextRun();
    // DrawBoundingVolume reads this flag later to decide whether a bound without size gets an axes
    // cross, so it has to be set before the objects of the overlay are drawn.
    m_overlayLines = lines;
    // The overlay takes its colour from glColor4f through the fixed pipeline. With programs still
    // on, the bound program would decide the colour instead.
    SetProgramEnables(false);
    OpenGLStateCache& cache = *m_stateCache;
    cache.Enable(GL_BLEND);
    // The overlay tests depth but does not write it, so lines and faces drawn over one another do
    // not hide each other and the scene's depth stays as it was.
    cache.DepthMask(false);
    cache.BlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    const ColorRGBA c = color ? *color : ColorRGBA(1, 1, 1, 1);
    if (lines) {
        cache.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glColor4f(c.r, c.g, c.b, c.a);
    } else {
        // A filled overlay gets half the alpha, so the object's own shading still shows through:
        // alpha 1 becomes 0.5. Lines above keep the full value.
        glColor4f(c.r, c.g, c.b, c.a * 0.5f);
    }
    if (!keepCulling) cache.Disable(GL_CULL_FACE);
    // Cleared before the early returns below, because EndWireframeOverlay takes a non-null value
    // as the sign that a preset has to be undone.
    m_savedPolygonOffsetState = nullptr;
    // With the depth test off nothing can fight with the surface beneath, so no polygon offset is
    // set up.
    if (!depthTest) {
        cache.Disable(GL_DEPTH_TEST);
        return;
    }
    cache.Enable(GL_DEPTH_TEST);
    PolygonOffsetState* preset = OverlayOffsetPreset(*this, lines, offset);
    if (!preset) return;
    // The state in force is remembered before the preset replaces it. After SetPolygonOffsetState
    // the same query would return the preset, and the scene's own offset would be lost.
    m_savedPolygonOffsetState =
        static_cast<PolygonOffsetState*>(GetState(GlobalState::POLYGONOFFSET));
    SetPolygonOffsetState(preset);
}

// Undoes BeginWireframeOverlay and belongs after each call of it. Blending, culling, polygon mode
// and depth writes go to fixed values and not to what was found before, so overlays cannot be
// nested and a caller that needs other settings has to set them again.
void OpenGLRenderer::EndWireframeOverlay() {
    if (m_savedPolygonOffsetState) {
        // While the overlay is active the current offset state is the preset, so it has to be
        // fetched before the saved one goes back in. It is reset last, once it is no longer the
        // state in force.
        auto* preset = static_cast<PolygonOffsetState*>(GetState(GlobalState::POLYGONOFFSET));
        SetPolygonOffsetState(m_savedPolygonOffsetState);
        m_savedPolygonOffsetState = nullptr;
        ResetOverlayOffsetPreset(preset);
    }
    SetProgramEnables(true);
    OpenGLStateCache& cache = *m_stateCache;
    cache.DepthMask(true);
    cache.Disable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    cache.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    cache.Enable(GL_CULL_FACE);
}

void OpenGLRenderer::BeginSolidColorDrawing(bool depthTest, bool blend, bool lines, bool additive,
                                            const ColorRGBA* color, bool keepVertexProgram,
                                            bool keepFragmentProgram, bool resetArrays) {
    LeaveTextRun();
    // Both choices are stored because EndSolidColorDrawing takes no arguments and has to know
    // which programs were switched off here. A second call before the end would overwrite them.
    m_keepVertexProgram = keepVertexProgram;
    m_keepFragmentProgram = keepFragmentProgram;
    // Where this holds, fragment programs exist and are switched off; below that level colour sum
    // is switched off in their place, so that no secondary colour is added to the flat one.
    // EndSolidColorDrawing branches the same way.
    const bool partial = IsAtLeastPartial();
    if (!keepVertexProgram) glDisable(GL_VERTEX_PROGRAM_ARB);
    if (!keepFragmentProgram && partial) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    if (!partial) glDisable(GL_COLOR_SUM);
    OpenGLStateCache& cache = *m_stateCache;
    depthTest ? cache.Enable(GL_DEPTH_TEST) : cache.Disable(GL_DEPTH_TEST);
    cache.DepthMask(false);
    if (blend) {
        cache.Enable(GL_BLEND);
        cache.BlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    } else {
        cache.Disable(GL_BLEND);
    }
    if (lines) {
        cache.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glEnable(GL_LINE_SMOOTH);
    }
    // A null colour keeps the current one, which lets the caller set colours for each vertex or
    // object itself.
    if (color) glColor4f(color->r, color->g, color->b, color->a);
    if (!resetArrays) return;
    // With a buffer bound, GL reads an array pointer as an offset into that buffer. Binding 0 lets
    // the caller pass plain memory addresses. The arrays disabled below would otherwise still be
    // read for each vertex, with pointers left over from an earlier mesh.
    cache.BindBuffer(GL_ARRAY_BUFFER, 0, false);
    cache.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0, false);
    for (GLenum array : {GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY})
        cache.DisableClientState(array);
    for (int unit = 0; unit < m_maxTCoords; ++unit) {
        cache.ClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        cache.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

// Closes BeginSolidColorDrawing. It switches on the programs that the stored flags say were
// switched off, and it does not ask whether they had been on before. The line width goes back to 1
// for callers that changed it in between.
void OpenGLRenderer::EndSolidColorDrawing() {
    const bool partial = IsAtLeastPartial();
    if (!m_keepVertexProgram) glEnable(GL_VERTEX_PROGRAM_ARB);
    if (!m_keepFragmentProgram && partial) glEnable(GL_FRAGMENT_PROGRAM_ARB);
    if (!partial) glEnable(GL_COLOR_SUM);
    OpenGLStateCache& cache = *m_stateCache;
    cache.DepthMask(true);
    cache.Disable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    cache.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
}

// ---- Sky ------------------------------------------------------------------------------------

void OpenGLRenderer::DrawSkyBackground(SkyBackground* sky, bool blend) {
    LeaveTextRun();
    Renderer::DrawSkyBackground(sky, true);
    DrawSkyBox(sky, blend);
    // The sky's rotation stays off unit 0: later drawing with the unit (cube previews, plain
    // textures) takes its coordinates unchanged.
    ResetTextureMatrix(*this, 0);
}

void OpenGLRenderer::DrawSkyBox(SkyBackground* sky, bool blend) {
    // Just sky type 0 is drawn here; any other type, like a missing sky or camera, returns before
    // any state is touched.
    if (!sky || sky->GetSkyType() != 0 || !m_camera) return;
    SetProgramEnables(false);
    OpenGLStateCache& cache = *m_stateCache;
    // Points at infinity end up at the greatest depth, which is also the usual clear value. A
    // strict less-than test would reject them there, while this one lets the sky fill pixels that
    // nothing has covered.
    cache.DepthFunc(GL_LEQUAL);
    cache.Enable(GL_CULL_FACE);
    cache.FrontFace(m_reverseCulling ? GL_CW : GL_CCW);
    cache.Disable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glColor3f(1, 1, 1);
    const bool oblique = m_obliqueNearPlane;
    // An oblique near plane alters the projection matrix, so the plain projection has to come back
    // before the infinite one is set. The plane is applied again at the end, after
    // RestoreProjection, which would otherwise wipe it out.
    if (oblique) RestoreProjection();
    const bool perspective = m_camera->Perspective;
    if (perspective) SetInfiniteProjection(true);
    glPushMatrix();
    // The sky is drawn in eye space, so neither the position nor the rotation of the camera enters
    // through the model-view matrix. The rotation comes from the texture matrix of unit 0, which
    // DrawSkyBackground resets afterwards.
    glLoadIdentity();
    if (perspective) {
        cache.Disable(GL_BLEND);
        // The box of directions is seen from inside.
        cache.FrontFace(m_reverseCulling ? GL_CCW : GL_CW);
        glCallList(GetHelperList(HL_SKY_BOX));
    } else {
        if (blend) {
            cache.Enable(GL_BLEND);
            cache.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
            m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
            // Scaled by the smallest limit, the opaque centre face just fits the view and the
            // cross stays in front of the far plane. With limits of 4 across, 3 up and 100 deep, m
            // is 3: the face covers -3 to 3 in both directions at z = -3, and the arms fill the
            // sides.
            const float m = std::min({rMax, uMax, dMax});
            glScalef(m, m, m);
        } else {
            cache.Disable(GL_BLEND);
        }
        glCallList(GetHelperList(HL_SKY_CROSS));
    }
    glPopMatrix();
    if (perspective) RestoreProjection();
    if (oblique) SetObliqueNearPlane(m_obliquePlane, m_obliqueFlipA, m_obliqueFlipB);
    cache.FrontFace(GL_CCW);
    glDisable(GL_TEXTURE_CUBE_MAP);
    SetProgramEnables(true);
}

// ---- Depth view -----------------------------------------------------------------------------

void OpenGLRenderer::DrawDepthBuffer(uint32_t& texture, int width, int height, int precision) {
    LeaveTextRun();
    // The copy, the bind and the enable below all act on the active unit, so unit 0 is chosen
    // before any of them.
    m_stateCache->ActiveTexture(GL_TEXTURE0);
    // Sizes that are no power of two go to a rectangle texture where these exist. GL ties a
    // texture name to the target it was first bound to, so a name passed in again has to belong to
    // the target that the present size selects.
    const GLenum target = Image::IsNonPowerOfTwoSize(width, height) && SupportsRectTextures()
                              ? GL_TEXTURE_RECTANGLE_ARB
                              : GL_TEXTURE_2D;
    const GLenum internal = precision == 1 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
    if (texture != 0) {
        m_stateCache->BindTexture(target, texture, false);
        // The copy defines the image anew on each call, so the texture follows the size given. The
        // filter and depth parameters belong to the texture object and are set once, when it is
        // made.
        glCopyTexImage2D(target, 0, internal, 0, 0, width, height, 0);
    } else {
        glGenTextures(1, &texture);
        // The new name goes back to the caller through the reference and also into this list,
        // which is what makes ReleaseScreenTexture accept it later.
        m_screenTextures.push_back(texture);
        m_stateCache->BindTexture(target, texture, true);
        glCopyTexImage2D(target, 0, internal, 0, 0, width, height, 0);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Intensity spreads the depth value to red, green, blue and alpha alike, so it appears as
        // grey. With comparison off the texture returns the stored depth and not the outcome of a
        // test.
        glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    glPushMatrix();
    glLoadIdentity();
    // Moves the unit quad to cover the clip space: 0 becomes -1 and 1 becomes 2 - 1 = 1. With an
    // identity projection that is the whole viewport.
    glTranslatef(-1, -1, 0);
    glScalef(2, 2, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (target == GL_TEXTURE_RECTANGLE_ARB) {
        // Rectangle textures are addressed in texels, while the quad's coordinates run from 0 to
        // 1. The size is handed to the bound vertex program as its local parameter 0.
        const GLfloat size[4] = {float(width), float(height), 1, 1};
        GL::ProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, 0, size);
    }
    m_stateCache->Disable(GL_DEPTH_TEST);
    // The unit quad is clockwise and is not mirrored here, so with the usual front face it would
    // be culled.
    m_stateCache->FrontFace(GL_CW);
    glEnable(target);
    glCallList(GetHelperList(HL_UNIT_QUAD));
    glDisable(target);
    m_stateCache->FrontFace(GL_CCW);
    m_stateCache->Enable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Deletes a texture made by DrawDepthBuffer. Zero or a name missing from the list is ignored, so a
// repeated release does nothing, and the context is restored in either case.
void OpenGLRenderer::ReleaseScreenTexture(uint32_t texture) {
    const bool switched = SwitchContext();
    const auto found = std::find(m_screenTextures.begin(), m_screenTextures.end(), texture);
    if (texture != 0 && found != m_screenTextures.end()) {
        glDeleteTextures(1, &texture);
        // GL may give the deleted name to the next texture created. If the cache still took it for
        // bound, it could skip binding the new one.
        m_stateCache->ForgetTexture(texture);
        m_screenTextures.erase(found);
    }
    if (switched) RestoreContext();
}

// ---- Screen rectangles, images, text ----------------------------------------------------------

namespace {

// The area in pixels from which an opaque rectangle is cleared rather than drawn.
constexpr int64_t CLEARED_RECTANGLE_AREA = 128 * 128;

// Fills the window rectangle (from the top left of a target height pixels high) with an
// opaque colour by a clear limited to it, when the drawing state makes that the very pixels a
// flat quad would give: the pixel-space transforms, no test, texture, program, lighting or fog
// that would change or drop a fragment, the pixel-space culling (back faces, counter-clockwise
// fronts) that keeps the quad. A clear writes whole tiles without shading or reading them.
// A clear of the whole target takes clientRows rows (the window's rows above a client drawn
// into the window). False when it was not done.
bool ClearOpaqueRectangle(const Rectangle& rectangle, int width, int height, int clientRows,
                          const ColorRGBA& color) {
    // All the tests run before any state is changed, so a refusal leaves GL as it was and the
    // caller can go on to draw the quad.
    for (GLenum capability :
         {GLenum(GL_DEPTH_TEST), GLenum(GL_STENCIL_TEST), GLenum(GL_ALPHA_TEST),
          GLenum(GL_TEXTURE_1D), GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_3D),
          GLenum(GL_TEXTURE_CUBE_MAP), GLenum(GL_TEXTURE_RECTANGLE_ARB), GLenum(GL_LIGHTING),
          GLenum(GL_FOG), GLenum(GL_COLOR_LOGIC_OP), GLenum(GL_POLYGON_STIPPLE),
          GLenum(GL_VERTEX_PROGRAM_ARB), GLenum(GL_FRAGMENT_PROGRAM_ARB), GLenum(GL_COLOR_SUM)})
        if (glIsEnabled(capability)) return false;
    for (int plane = 0; plane < 6; ++plane)
        if (glIsEnabled(GLenum(GL_CLIP_PLANE0 + plane))) return false;
    // The quad arrives counter-clockwise. With other culling settings it might be dropped, and a
    // clear in its place would paint pixels the quad would not have.
    if (glIsEnabled(GL_CULL_FACE)) {
        GLint face = 0, front = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &face);
        glGetIntegerv(GL_FRONT_FACE, &front);
        if (face != GL_BACK || front != GL_CCW) return false;
    }
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    if (modes[0] != GL_FILL || modes[1] != GL_FILL) return false;
    GLfloat modelView[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The indices divisible by 5, which are 0, 5, 10 and 15, form the diagonal of a 4 by 4 matrix,
    // so this accepts nothing but the exact identity.
    for (int i = 0; i < 16; ++i)
        if (modelView[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    // The pixel-space projection: glOrtho(0, width, 0, height, -1, 1).
    GLfloat ortho[16] = {
        2.0f / float(width), 0, 0, 0, 0, 2.0f / float(height), 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    // The projection may carry rounding from the way it was computed, so it gets a small
    // tolerance. That is still fine enough to tell neighbouring sizes apart: 2/800 and 2/801
    // differ by about 0.000003, three times the limit.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(projection[i] - ortho[i]) > 1e-6f * std::max(1.0f, std::fabs(ortho[i])))
            return false;
    // Read from GL, and put back there as found, whatever a cache holds.
    GLint viewport[4] = {0, 0, 0, 0}, box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != width || viewport[3] != height)
        return false;
    int x0 = std::max(rectangle.x, 0), x1 = std::min(rectangle.x + rectangle.width, width);
    // Turns the rows from top-down to bottom-up. In a target 600 high, a rectangle at y = 100 with
    // height 200 covers 300 to 500. All four edges are clamped to the target.
    int y0 = std::max(height - rectangle.y - rectangle.height, 0);
    int y1 = std::min(height - rectangle.y, height);
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    if (scissored) {
        x0 = std::max(x0, box[0]);
        y0 = std::max(y0, box[1]);
        x1 = std::min(x1, box[0] + box[2]);
        y1 = std::min(y1, box[1] + box[3]);
    }
    // Nothing of the rectangle is visible, so a quad would not have drawn anything either.
    // Returning true counts it as done and saves the caller the whole draw.
    if (x1 <= x0 || y1 <= y0) return true;
    // The extra rows are added just when the clipped rectangle still covers the full target, so a
    // scissor that cuts it anywhere prevents this. With a target 600 high and clientRows at 620,
    // the clear runs up to row 620; a smaller value changes nothing.
    if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) y1 = std::max(y1, clientRows);
    // A clear ignores geometry but obeys the scissor and the colour mask. The scissor therefore
    // has to be on to keep the fill within the rectangle.
    if (!scissored) glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(color.r, color.g, color.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    // The box, the enable and the clear colour go back as they were read, by direct GL calls, so
    // what the state cache believes about them stays true.
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissored) glDisable(GL_SCISSOR_TEST);
    return true;
}

}  // namespace

// Tries the cheapest way first: a plain fill joins the text run, a plain textured one joins the
// picture run, a large opaque one becomes a clear. What is left is drawn at once with the unit
// quad. Before each step that draws, the pending runs are finished, so rectangles appear in the
// order of the calls.
void OpenGLRenderer::DrawRectangle(const Rectangle& rectangle, const ColorRGBA& color, bool invert,
                                   bool textured, bool rectangleTexture, bool filled,
                                   float outlineWidth, bool premultiplied, bool depthView,
                                   float depthExponent, bool scaledTexture, float scale) {
    if (!filled && outlineWidth <= 0.0f) return;
    if (color.a <= 0.0f && !invert) return;
    const bool plain =
        filled && outlineWidth <= 0.0f && !textured && !invert && !scaledTexture && !depthView;
    // The product is taken in 64 bits so that large sides cannot overflow. A rectangle of 200 by
    // 100 has 20000 pixels, more than 16384, and is held back for the clear, while one of 100 by
    // 100 joins the run.
    const bool cleared =
        plain && color.a >= 1.0f &&
        int64_t(rectangle.width) * int64_t(rectangle.height) >= CLEARED_RECTANGLE_AREA;
    if (plain && !cleared && JoinTextRun(rectangle, color, premultiplied)) return;
    // A run's state would change what any other drawing draws.
    FinishTextRun();
    const GLenum target =
        rectangleTexture && SupportsRectTextures() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    if (textured && filled && outlineWidth <= 0.0f && !invert && !scaledTexture && !depthView &&
        JoinPictureRun(rectangle, color, premultiplied, target))
        return;
    // Pictures gathered earlier lie beneath this rectangle, so they have to be drawn before it.
    FinishPictureRun();
    OpenGLStateCache& cache = *m_stateCache;
    if (filled && outlineWidth <= 0.0f && !textured && !invert && !scaledTexture && !depthView &&
        color.a >= 1.0f && m_drawingMode == 2 && !m_renderTarget && rectangle.width > 0 &&
        rectangle.height > 0 &&
        int64_t(rectangle.width) * int64_t(rectangle.height) >= CLEARED_RECTANGLE_AREA) {
        int width = 0, height = 0;
        GetTargetSize(width, height);
        const int rows = WindowRowsOfClient(0, 0, width, height);
        if (ClearOpaqueRectangle(rectangle, width, height, rows, color)) return;
    }
    bool opaqueBlended = false;
    // For a scaled texture the blending is left as the caller set it.
    if (!scaledTexture) {
        // Inverting always blends: it takes the colours beneath, whatever the colour's alpha.
        if (color.a < 1.0f || textured || invert) {
            cache.Enable(GL_BLEND);
            bool r = false, g = false, b = false, a = false;
            GetColorMask(r, g, b, a);
            if (a && !r && !g && !b) {
                // When just the alpha channel is written, the alpha already there is multiplied by
                // the incoming one: 0.8 under 0.5 becomes 0.4. The usual blending would mix the
                // two instead.
                cache.BlendFunc(GL_ZERO, GL_SRC_ALPHA);
            } else if (invert) {
                // With a white source this yields one minus the colour beneath, so 0.2 becomes
                // 0.8. Drawing the same rectangle twice brings the old picture back.
                cache.BlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
            } else {
                cache.BlendFunc(premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
        } else if (!m_renderTarget) {
            // An opaque colour blended over the window's 8-bit channels is that colour in
            // every channel, whatever the colour mask: opaque and translucent rectangles
            // share one blending, which the driver then prepares once. Blending is off again
            // afterwards, as an opaque rectangle leaves it.
            cache.Enable(GL_BLEND);
            cache.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            opaqueBlended = true;
        } else {
            cache.Disable(GL_BLEND);
        }
    }
    invert ? glColor4f(1, 1, 1, 0) : glColor4f(color.r, color.g, color.b, color.a);
    if (textured) glEnable(target);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    const float H = float(height);
    const float x = float(rectangle.x), y = float(rectangle.y);
    const float w = float(rectangle.width), h = float(rectangle.height);
    if (filled) {
        glPushMatrix();
        // Puts the quad's (0, 0) at the top left and lets its y run downwards. With a height of
        // 600, a rectangle at (10, 20) of size 100 by 50 goes from (10, 580) to (110, 530). The
        // negative scale also turns the clockwise quad counter-clockwise, so it survives culling.
        glTranslatef(x, H - y, 0);
        glScalef(w, -h, 1);
        const bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
        // Asked only when wanted: a helper program is compiled at its first use.
        const uint32_t depthProgram =
            depthView ? GetHelperProgram(rect ? HP_DEPTH_RECT : HP_DEPTH_2D) : 0;
        const uint32_t scaledProgram =
            scaledTexture ? GetHelperProgram(rect ? HP_SCALED_RECT : HP_SCALED_2D) : 0;
        // The depth view wins when both are asked for. If the program is missing or the hardware
        // has no fragment programs, both flags are false and the quad is drawn through the fixed
        // pipeline.
        const bool viewDepth = depthView && depthProgram && IsAtLeastPartial();
        const bool viewScaled = !viewDepth && scaledTexture && scaledProgram && IsAtLeastPartial();
        if (viewDepth || viewScaled) {
            // A depth texture is read as values, not compared, while it is shown.
            const bool compare = viewDepth && GetCaps()->GetCapability(CT_TEXDEPTH) > 0;
            if (compare) glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
            glEnable(GL_FRAGMENT_PROGRAM_ARB);
            m_stateCache->BindProgram(GL_FRAGMENT_PROGRAM_ARB,
                                      viewDepth ? depthProgram : scaledProgram, false);
            // One local parameter serves both programs: the exponent for the depth view, the
            // factor for the scaled one.
            const GLfloat local[4] = {viewDepth ? depthExponent : scale, 0, 0, 1};
            GL::ProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, 0, local);
            glCallList(GetHelperList(HL_UNIT_QUAD));
            glDisable(GL_FRAGMENT_PROGRAM_ARB);
            if (compare)
                glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
        } else {
            glCallList(GetHelperList(HL_UNIT_QUAD));
        }
        glPopMatrix();
    }
    if (outlineWidth > 0.0f) {
        glPushMatrix();
        // Half a pixel inwards puts the lines on pixel centres. With x = 10 and a width of 100
        // they run from 10.5 to 109.5, which are the first and last pixel columns of the
        // rectangle, so a thin outline does not spill over its edge.
        glTranslatef(x + 0.5f, H - y - 0.5f, 0);
        glScalef(w - 1, 1 - h, 1);
        if (outlineWidth != 1.0f) glLineWidth(outlineWidth);
        glCallList(GetHelperList(HL_UNIT_QUAD_OUTLINE));
        if (outlineWidth != 1.0f) glLineWidth(1.0f);
        glPopMatrix();
    }
    if (textured) glDisable(target);
    // Blending was switched on for an opaque colour just to share one setting with translucent
    // ones, so it is switched off again to leave what an opaque rectangle is expected to leave.
    if (opaqueBlended) cache.Disable(GL_BLEND);
}

// Adds a textured rectangle to arrays that FinishPictureRun draws in one call. True means the
// rectangle has been taken over, false that the caller must draw it. It works while a text run is
// open, drawing pixels to the window, and where the cache can tell the texture and matrix of unit
// 0.
bool OpenGLRenderer::JoinPictureRun(const Rectangle& rectangle, const ColorRGBA& color,
                                    bool premultiplied, uint32_t target) {
    PictureRun& run = m_pictureRun;
    OpenGLStateCache& cache = *m_stateCache;
    if (!m_textRun.open || m_drawingMode != 2 || m_renderTarget || !IsAtLeastPartial() ||
        !cache.IsEnabled() || cache.GetActiveUnit() != 0 || rectangle.width <= 0 ||
        rectangle.height <= 0)
        return false;
    bool r = false, g = false, b = false, a = false;
    GetColorMask(r, g, b, a);
    // A mask that lets just alpha through needs the multiplying blend of DrawRectangle, which the
    // batch does not use.
    if (a && !r && !g && !b) return false;
    GLuint texture = 0;
    const GLfloat* m = cache.GetActiveTextureMatrix();
    if (!m || !cache.GetActiveTexture(target, texture)) return false;
    // Coordinates that stay 2D (no projective divide) are computed here as GL would.
    if (m[3] != 0.0f || m[7] != 0.0f || m[15] != 1.0f) return false;
    // One draw has one texture and one blending. A rectangle that differs in either first sends
    // off what was gathered, then starts a run of its own.
    if (run.pending &&
        (run.target != target || run.texture != texture || run.premultiplied != premultiplied))
        FinishPictureRun();
    if (!run.pending) {
        // Window pixels: the pixel space Begin2D set, nothing moved since.
        GLfloat modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        for (int i = 0; i < 16; ++i)
            if (modelView[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
        run.pending = true;
        run.target = target;
        run.texture = texture;
        run.premultiplied = premultiplied;
        run.positions.clear();
        run.coordinates.clear();
        run.colors.clear();
        run.indices.clear();
    }
    int width = 0, height = 0;
    GetTargetSize(width, height);
    const float x = float(rectangle.x), y = float(height) - float(rectangle.y);
    const float w = float(rectangle.width), h = float(rectangle.height);
    // The unit square's corners in the order of its fan, placed as the single draw's
    // translation and scale place them.
    constexpr float CORNERS[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const uint32_t first = uint32_t(run.positions.size() / 3);
    for (const auto& corner : CORNERS) {
        const float u = corner[0], v = corner[1];
        run.positions.insert(run.positions.end(), {x + w * u, y - h * v, 0.0f});
        // The texture matrix is applied here, with its columns stored one after another, because
        // the batch is drawn under an identity matrix. A matrix that scales u by 0.5 and shifts it
        // by 0.25 turns u = 1 into 0.75.
        run.coordinates.insert(run.coordinates.end(),
                               {m[0] * u + m[4] * v + m[12], m[1] * u + m[5] * v + m[13]});
        run.colors.insert(run.colors.end(), {color.r, color.g, color.b, color.a});
    }
    // Splits the fan into two triangles with the same winding. The second rectangle starts at
    // vertex 4 and gets 4, 5, 6 and 4, 6, 7.
    for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) run.indices.push_back(first + corner);
    return true;
}

// Draws the gathered rectangles and puts back the unit, texture binding and texture matrix that
// were current. Does nothing without a pending run, so it can be called ahead of any other
// drawing.
void OpenGLRenderer::FinishPictureRun() {
    PictureRun& run = m_pictureRun;
    if (!run.pending) return;
    // Cleared before the GL work, so a call that reaches this method again on the way returns at
    // once and the batch is not drawn twice.
    run.pending = false;
    OpenGLStateCache& cache = *m_stateCache;
    // The state a textured rectangle drawn alone sets.
    cache.Enable(GL_BLEND);
    cache.BlendFunc(run.premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int unit = cache.GetActiveUnit();
    cache.ActiveTexture(GL_TEXTURE0);
    // A glyph made meanwhile may have bound its atlas: that binding is the one left after.
    GLuint bound = 0;
    const bool rebind = cache.GetActiveTexture(run.target, bound) && bound != run.texture;
    cache.BindTexture(run.target, run.texture, false);
    // The coordinates are final: a matrix loaded since stays for what comes next.
    const GLfloat* matrix = cache.GetActiveTextureMatrix();
    // The comparison is bit by bit, and an unknown matrix counts as different. A false alarm just
    // costs a push and a pop, whereas a matrix wrongly taken for the identity would transform the
    // coordinates a second time.
    const bool identity =
        matrix && std::memcmp(matrix, Matrix4f::IDENTITY.Data(), 16 * sizeof(float)) == 0;
    if (!identity) {
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
    }
    glEnable(run.target);
    PushBatchClientArrays();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, run.positions.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, run.coordinates.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, run.colors.data());
    // The arrays are read from the run's own vectors before this call returns, so the next run can
    // clear and refill them.
    glDrawElements(GL_TRIANGLES, GLsizei(run.indices.size()), GL_UNSIGNED_INT, run.indices.data());
    glPopClientAttrib();
    glDisable(run.target);
    // The arrays leave the current colour undefined: the last rectangle's, as drawn alone.
    glColor4fv(run.colors.data() + run.colors.size() - 4);
    if (!identity) {
        glPopMatrix();
        // When texture matrices are being edited, the matrix mode stays on texture as that code
        // expects; otherwise it goes back to model-view.
        if (!m_textureModeEntered) glMatrixMode(GL_MODELVIEW);
    }
    if (rebind) cache.BindTexture(run.target, bound, false);
    cache.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
}

// Prepares the client arrays for a batch read from plain memory. It leaves one pushed attribute
// group behind, so the caller has to call glPopClientAttrib after its draw.
void OpenGLRenderer::PushBatchClientArrays() {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // The buffers are unbound past the cache on purpose of the pushed group: the pop brings the
    // old bindings back, so what the cache holds is true again.
    GL::BindBuffer(GL_ARRAY_BUFFER, 0);
    GL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (GLenum array : {GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY,
                         GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY})
        glDisableClientState(array);
    const int units = GetMaxTCoords();
    // Counts down so that unit 0 is left out, since the batch supplies coordinates for it. With 4
    // units this handles 3, 2 and 1, and the call below then selects 0 for the pointers that
    // follow.
    for (int unit = units - 1; unit > 0; --unit) {
        GL::ClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (units > 1) GL::ClientActiveTexture(GL_TEXTURE0);
}

void OpenGLRenderer::DrawImage(const Rectangle& rectangle, Image* image) {
    LeaveTextRun();
    if (!image || !image->GetData() || image->GetWidth() < 1 || image->GetHeight() < 1) return;
    m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT,
                             UnpackAlignment(image->GetBytesPerPixel(), image->GetWidth()));
    // The formats listed are blended by their own alpha. The others replace what lies beneath.
    switch (image->GetFormat()) {
        case Image::IT_RGBA8888:
        case Image::IT_CUBE_RGBA8888:
        case Image::IT_RGBA32:
        case Image::IT_ARGB8888:
        case Image::IT_ALPHA8:
        case Image::IT_RGBA16:
        case Image::IT_CUBE_RGBA16:
        case Image::IT_CUBE_RGBA32:
            m_stateCache->Enable(GL_BLEND);
            m_stateCache->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        default:
            m_stateCache->Disable(GL_BLEND);
            break;
    }
    int width = 0, height = 0;
    GetTargetSize(width, height);
    const int px = rectangle.x;
    const int py = height - (rectangle.y + rectangle.height);
    // A raster position outside the view becomes invalid, and GL would then drop the whole image.
    // It is set at the nearest visible point and moved on by an empty bitmap, which does not
    // invalidate it: for px = -20 it is set at 0 and moved by -20, so the visible part still
    // appears.
    glRasterPos2i(std::max(px, 0), std::max(py, 0));
    if (px < 0 || py < 0)
        glBitmap(0, 0, 0, 0, float(std::min(px, 0)), float(std::min(py, 0)), nullptr);
    // Stretches the image to the rectangle: 100 pixels drawn into a width of 200 get a zoom of 2.
    glPixelZoom(float(rectangle.width) / float(image->GetWidth()),
                float(rectangle.height) / float(image->GetHeight()));
    const TextureFormat& f = TextureFormatOf(image->GetFormat());
    glDrawPixels(image->GetWidth(), image->GetHeight(), f.Format, f.Type, image->GetData());
}

void OpenGLRenderer::DrawImageAtOrigin(const uint8_t* pixels) {
    LeaveTextRun();
    if (!pixels) return;
    // Drawing mode 1 already has the screen space needed here. In any other mode it is begun for
    // this call and ended at the bottom; if it cannot begin, nothing is drawn.
    const bool bracket = m_drawingMode != 1;
    if (bracket && !BeginScreenSpace()) return;
    m_stateCache->Disable(GL_DEPTH_TEST);
    glRasterPos3f(0, 0, 0);
    static constexpr GLubyte ONE_BYTE = 0;
    // Moves the raster position up to the top edge without making it invalid. Together with the
    // zoom of -1 the rows then run downwards, so the first row in memory is the top one.
    glBitmap(0, 0, 0, 0, 0, float(m_height), &ONE_BYTE);
    glPixelZoom(1, -1);
    // The rows are packed without padding, three bytes a pixel: a width of 5 takes 15 bytes. GL's
    // default alignment of 4 would skip a byte after each such row and skew the image. The buffer
    // has to hold m_width by m_height pixels.
    m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(m_width, m_height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    glPixelZoom(1, 1);
    if (bracket) EndScreenSpace();
}

// Sets up the state shared by all the texts of a run and records the values later texts are
// compared with. It pushes one model-view matrix and keeps the alpha state, both of which
// FinishTextRun puts back, so each start needs exactly one finish.
void OpenGLRenderer::StartTextRun(OpenGLTextureFont* font, bool additive, int x, int y, int height,
                                  bool scissored, const float scissor[4]) {
    TextRun& run = m_textRun;
    run.keptAlpha = GetState(GlobalState::ALPHA);
    const bool blends = GetStateEnable(GlobalState::ALPHA);
    ApplyNamedState("AlphaTransparency");
    // Comes after the named state, which would otherwise put its own blending over the additive
    // one.
    if (additive) m_stateCache->BlendFunc(GL_ONE, GL_ONE);
    BeginTextureMatrices();
    LoadIdentityTextureMatrix(-1);
    EndTextureMatrices();
    glPushMatrix();
    // The run's origin is the position of its first text, counted from the bottom. Whatever joins
    // later is placed relative to it, because this matrix stays loaded until the run ends.
    glTranslatef(float(x), float(height - y), 0.0f);
    glEnable(GL_TEXTURE_2D);
    run.pending = true;
    run.font = font;
    // The texts of an open run go to the driver together.
    if (font && run.open) font->KeepBatches(true);
    run.additive = additive;
    run.height = height;
    run.x = x;
    run.y = y;
    run.scissored = scissored;
    std::copy(scissor, scissor + 4, run.scissor);
    // These start out false and are raised below once the checks have passed, so after the early
    // return the run takes no rectangles and uses the scissor as it is.
    run.rectangles = false;
    run.lazyScissor = false;
    run.scissorKnown = false;
    if (!font || !run.open || m_drawingMode != 2) return;
    // Window pixels: the pixel space Begin2D set, nothing moved since.
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    bool pixels = true;
    for (int i = 0; i < 16; ++i) {
        // Expects the identity apart from the translation just made, which sits at 12 and 13. For
        // x = 10, y = 20 and a height of 600 these are 10 and 580. Any other matrix means run
        // coordinates are not window pixels, and scissor boxes could not be compared with them.
        const float expected = i == 12 ? float(x) : i == 13 ? float(height - y) : i % 5 == 0;
        pixels = pixels && modelView[i] == expected;
    }
    run.lazyScissor = pixels && m_stateCache->IsEnabled();
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    // A rectangle in the run is drawn with the font's texture and blending, so its colour comes
    // out right just with alpha blending and a texture that multiplies it.
    run.rectangles = blends && !additive && mode == GL_MODULATE;
}

// The boxes count even when both scissors are off. A changed box is then still passed on by
// ApplyRunScissor and is in place once the test is switched on.
bool OpenGLRenderer::TextRun::ScissorState::operator==(const ScissorState& other) const {
    return enabled == other.enabled && std::equal(box, box + 4, other.box);
}

// Reads the scissor from GL once and takes it both as the one held, meaning set in GL, and as the
// one wanted. A difference between the two is what PlaceInTextRun and ApplyRunScissor act on. The
// reading lasts until scissorKnown is cleared.
void OpenGLRenderer::KnowRunScissor() {
    TextRun& run = m_textRun;
    if (run.scissorKnown) return;
    run.held.enabled = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, run.held.box);
    run.wanted = run.held;
    run.scissorKnown = true;
}

// Brings GL to the scissor wanted. Anything gathered under the old one has to be drawn before this
// call, or it would be cut by the wrong box.
void OpenGLRenderer::ApplyRunScissor() {
    TextRun& run = m_textRun;
    if (!run.scissorKnown || run.held == run.wanted) return;
    const TextRun::ScissorState& w = run.wanted;
    w.enabled ? m_stateCache->Enable(GL_SCISSOR_TEST) : m_stateCache->Disable(GL_SCISSOR_TEST);
    m_stateCache->Scissor(w.box[0], w.box[1], w.box[2], w.box[3]);
    run.held = w;
}

// Decides how the quads gathered from firstVertex on get their scissor while staying in the batch
// if possible. The box holds their window pixels as left, bottom, right, top. The choices are to
// do nothing, to cut the quads on the CPU, or to draw the earlier part and change the scissor.
void OpenGLRenderer::PlaceInTextRun(size_t firstVertex, const int box[4]) {
    TextRun& run = m_textRun;
    if (!run.lazyScissor || !run.scissorKnown || run.held == run.wanted) return;
    // A scissor that is off holds everything, and an empty box fits anywhere because it draws no
    // pixel.
    const auto inside = [](const int b[4], const TextRun::ScissorState& s) {
        return !s.enabled || b[0] >= b[2] || b[1] >= b[3] ||
               (b[0] >= s.box[0] && b[1] >= s.box[1] && b[2] <= s.box[0] + s.box[2] &&
                b[3] <= s.box[1] + s.box[3]);
    };
    // When neither scissor would cut these quads, it makes no difference which is set, and the
    // batch can go on.
    if (inside(box, run.held) && inside(box, run.wanted)) return;
    if (!inside(box, run.wanted)) {
        // The draw cut on the CPU to the scissor asked for needs none from GL when what is
        // left of it lies inside the one held.
        const int* w = run.wanted.box;
        const int scissor[4] = {w[0], w[1], w[0] + w[2], w[1] + w[3]};
        int cut[4];
        for (int i = 0; i < 4; ++i)
            cut[i] = std::clamp(box[i], scissor[i & 1], scissor[2 + (i & 1)]);
        // The batch's coordinates: window pixels from the run's origin.
        const int originX = run.x, originY = run.height - run.y;
        const int local[4] = {scissor[0] - originX, scissor[1] - originY, scissor[2] - originX,
                              scissor[3] - originY};
        if (inside(cut, run.held) && run.font->ClipGathered(firstVertex, local)) return;
    }
    const bool wasInside = std::exchange(run.inside, true);
    // The quads before firstVertex belong to the scissor still held, so they are drawn first. The
    // new scissor is then set for the ones that remain. The inside flag gets its former value back
    // in between, since the caller may have raised it already.
    run.font->FlushBefore(firstVertex);
    run.inside = wasInside;
    ApplyRunScissor();
}

// Adds a plain rectangle to the font's batch, so that boxes and texts drawn in turn need no change
// of state. On false the rectangle has not been added and the caller draws it alone.
bool OpenGLRenderer::JoinTextRun(const Rectangle& rectangle, const ColorRGBA& color,
                                 bool premultiplied) {
    TextRun& run = m_textRun;
    if (!run.open || m_drawingMode != 2 || rectangle.width <= 0 || rectangle.height <= 0)
        return false;
    // Textured rectangles gathered before this one have to appear beneath it.
    FinishPictureRun();
    // The blending a plain rectangle gets: an opaque one over the window's 8-bit channels,
    // a translucent one by its alpha into every channel the mask lets through.
    if (color.a >= 1.0f) {
        if (m_renderTarget) return false;
    } else {
        bool r = false, g = false, b = false, a = false;
        GetColorMask(r, g, b, a);
        if (premultiplied || (a && !r && !g && !b)) return false;
    }
    int width = 0, height = 0;
    GetTargetSize(width, height);
    // A run begun under conditions that allow no rectangles, or for a target of another height,
    // cannot take this one. It is finished, and a fresh one is tried below.
    if (run.pending && (!run.rectangles || run.height != height)) FinishTextRun();
    if (!run.pending) {
        auto* font = dynamic_cast<OpenGLTextureFont*>(GetTextureFont());
        // Without an atlas there is no texture for the batch to draw the rectangle with.
        if (!font || font->GetTextureQuantity() == 0) return false;
        float scissor[4] = {0, 0, 0, 0};
        const bool scissored = GetScissorRect(scissor);
        StartTextRun(font, false, rectangle.x, rectangle.y, height, scissored, scissor);
        if (!run.rectangles) {
            FinishTextRun();
            return false;
        }
    }
    // Window pixels, from the bottom left.
    const int box[4] = {rectangle.x, height - rectangle.y - rectangle.height,
                        rectangle.x + rectangle.width, height - rectangle.y};
    if (run.lazyScissor) KnowRunScissor();
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    // Coordinates count from the run's origin. With a height of 600, a run begun at (10, 20) and a
    // rectangle at (30, 40) of size 100 by 50, left and right are 20 and 120, and bottom and top
    // are 510 - 580 = -70 and 560 - 580 = -20.
    const float left = float(box[0] - run.x), right = float(box[2] - run.x);
    const float bottom = float(box[1] - (height - run.y)), top = float(box[3] - (height - run.y));
    run.inside = true;
    const bool added = run.font->AddRectangle(left, bottom, right, top, rgba);
    run.inside = false;
    // Placed once gathered: the scissor asked for may cut it on the CPU.
    if (added && run.lazyScissor)
        PlaceInTextRun(run.font->GatheredVertices() - OpenGLTextureFont::VERTICES_PER_QUAD, box);
    return added;
}

// Text at window pixel (x, y) from the top left, in the colour, with alpha blending (or
// adding), through the given texture font or the renderer's.
template <class Char>
void OpenGLRenderer::DrawTextWith(int x, int y, const ColorRGBA& color, const Char* text,
                                  Font* font, bool additive) {
    // A font of another kind, or none at all, draws nothing and leaves the pending runs alone.
    auto* textureFont = dynamic_cast<TextureFont*>(font ? font : GetTextureFont());
    if (!text || !textureFont) return;
    FinishPictureRun();
    auto* batching = dynamic_cast<OpenGLTextureFont*>(textureFont);
    const bool bracket = m_drawingMode != 1 && m_drawingMode != 2;
    int width = 0, height = 0;
    GetTargetSize(width, height);
    float scissor[4] = {0, 0, 0, 0};
    const bool scissored = GetScissorRect(scissor);
    // A text joins the run when the state the run's first text set is the one it would set;
    // a scissor that waits is decided by where the text's glyphs fall.
    TextRun& run = m_textRun;
    const bool joins =
        run.pending && batching && run.font == batching && run.additive == additive && !bracket &&
        run.height == height &&
        (run.lazyScissor || (run.scissored == scissored &&
                             (!scissored || std::equal(scissor, scissor + 4, run.scissor))));
    // The old run has to end before screen space begins, since its end pops a matrix and restores
    // the alpha state that belong to the drawing mode in force until now.
    if (!joins) FinishTextRun();
    if (!joins) {
        if (bracket && !BeginScreenSpace()) return;
        // Taken again now: the drawing mode above may have changed the target.
        GetTargetSize(width, height);
    }
    // A font that does not batch draws with the current colour. A batching one receives it through
    // BeginBatch.
    if (!batching) glColor4f(color.r, color.g, color.b, color.a);
    if (!joins) StartTextRun(batching, additive, x, y, height, scissored, scissor);
    // The flag is raised in StartTextRun just when a batching font was given, so batching is not
    // null in this block.
    if (run.lazyScissor) {
        KnowRunScissor();
        // Glyphs on more than one atlas may be drawn in the middle of the text: the scissor
        // asked for is set before it.
        if (batching->GetTextureQuantity() > 1) {
            run.inside = true;
            batching->Flush();
            run.inside = false;
            ApplyRunScissor();
        }
    }
    const size_t first = batching ? batching->GatheredVertices() : 0;
    // Glyphs start at the baseline position counted from the bottom of the target, as GL counts.
    const float start[2] = {float(x), float(height - y)};
    // The text's glyphs go to the GPU in one draw rather than one for each glyph; a text
    // that joined the run is placed from the first one's origin.
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    run.inside = run.pending;
    // The offset moves this text from the run's origin to its own place. In a run begun at (10,
    // 20), a text at (10, 50) gets (0, -30), downwards because y points up here.
    if (batching) batching->BeginBatch(float(x - run.x), float(run.y - y), rgba);
    if constexpr (std::is_same_v<Char, char16_t>) {
        textureFont->DrawTextW(text, start);
    } else {
        textureFont->DrawTextA(text, start);
    }
    float drawn[4];
    // Known once the glyphs are gathered, the box lets PlaceInTextRun judge by what is really
    // drawn. A text that gathered no box leaves the scissor waiting.
    if (run.lazyScissor && batching->GatheredBox(first, drawn)) {
        // Snapped to the rasteriser's grid a vertex moves far less than half a pixel: the
        // pixels whose centres the glyphs can cover lie within the whole pixels around them.
        const float originX = float(run.x), originY = float(height - run.y);
        const int box[4] = {int(std::floor(drawn[0] + originX)),
                            int(std::floor(drawn[1] + originY)), int(std::ceil(drawn[2] + originX)),
                            int(std::ceil(drawn[3] + originY))};
        PlaceInTextRun(first, box);
    }
    if (batching) {
        batching->EndBatch();
        // A text without a glyph drawn still leaves its colour current.
        if (!batching->SentColor()) glColor4f(color.r, color.g, color.b, color.a);
    }
    run.inside = false;
    // A text that began screen space itself ends it: it stays alone.
    if (!run.open || !batching || bracket) FinishTextRun();
    if (bracket) EndScreenSpace();
}

// Ends the run and undoes StartTextRun: matrix, texture and alpha state. It does nothing without a
// pending run, but it does not close the run for good, so while open is set the next text starts
// another.
void OpenGLRenderer::FinishTextRun() {
    TextRun& run = m_textRun;
    if (!run.pending) return;
    run.inside = true;
    // The font is released from keeping batches while the scissor they were gathered under is
    // still the one in GL. The scissor wanted is set just after that.
    if (run.font) run.font->KeepBatches(false);
    run.inside = false;
    ApplyRunScissor();
    run.pending = false;
    run.scissorKnown = false;
    run.font = nullptr;
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    // Moved into a local so that the run no longer holds the state when it is set again, while the
    // pointer keeps it alive until the end of the method.
    const ObjectPointer<GlobalState> kept = std::move(run.keptAlpha);
    if (auto* alpha = DynamicCast<AlphaState>(kept.Get())) SetAlphaState(alpha);
}

// Draws what has been gathered but keeps the run pending with its matrix and state, where
// FinishTextRun would take these down. Pictures go first, then the text batch, then the scissor
// wanted.
void OpenGLRenderer::FlushTextRun() {
    FinishPictureRun();
    TextRun& run = m_textRun;
    if (!run.pending) return;
    run.inside = true;
    if (run.font) run.font->Flush();
    run.inside = false;
    ApplyRunScissor();
    // What comes next may set the scissor itself.
    run.scissorKnown = false;
}

// Just allows gathering; no GL state changes until the first text or rectangle starts a run.
// EndTextRun has to follow, or gathered drawing may wait for the next method that finishes it.
void OpenGLRenderer::BeginTextRun() { m_textRun.open = true; }

void OpenGLRenderer::EndTextRun() {
    FinishPictureRun();
    FinishTextRun();
    m_textRun.open = false;
}

void OpenGLRenderer::DrawTextW(int x, int y, const ColorRGBA& color, const char16_t* text,
                               Font* font, bool additive) {
    DrawTextWith(x, y, color, text, font, additive);
}

void OpenGLRenderer::DrawTextA(int x, int y, const ColorRGBA& color, const char* text, Font* font,
                               bool additive) {
    DrawTextWith(x, y, color, text, font, additive);
}

Font* OpenGLRenderer::CreateTextureFont(const char* face, int size, bool bold, bool italic) {
    return TextureFont::Create<OpenGLTextureFont>(this, face, size, bold, italic);
}

// ---- Edge overlay, grid, tools ----------------------------------------------------------------

// Rows of cells in the plane y = 0 of the frame (columns A, B and the origin O), each row r
// over its column range [s, e) from columnRanges; cell (r, c) is the unit square at x = c,
// z = r, scaled by the cell size. The axis lines run along the row and column through 0.
void OpenGLRenderer::DrawGrid(int firstRow, int rowCount, const int* columnRanges,
                              const Matrix3f& frame, bool noCells, float cellSize,
                              const ColorRGBA& cellColor, bool cull, bool flip,
                              const ColorRGBA& rowAxisColor, const ColorRGBA& columnAxisColor,
                              const Plane3f& plane) {
    LeaveTextRun();
    constexpr float TINY = 1.1920929e-7f;
    // Negative counts choose a marker instead of a grid: -1 the origin marker, -2 the triangle,
    // and anything lower draws nothing. The column ranges are not read in this case and may be
    // null.
    if (rowCount < 0) {
        const uint32_t marker =
            GetHelperList(rowCount == -1 ? HL_ORIGIN_MARKER : HL_MARKER_TRIANGLE);
        if (rowCount >= -2 && marker) {
            glColor4f(cellColor.r, cellColor.g, cellColor.b, cellColor.a);
            glCallList(marker);
        }
        return;
    }
    if (!columnRanges) return;
    const Vector3f A = frame.GetColumn(0), B = frame.GetColumn(1), O = frame.GetColumn(2);
    const Vector3f N = A.Cross(B);
    bool rowLine = rowAxisColor.a > 0.0f, columnLine = columnAxisColor.a > 0.0f;
    if (noCells && !rowLine && !columnLine) return;
    // With culling and the origin on the ground, an axis line that lies in the ground is left out.
    // The row line lies there when the rows are stacked straight up or down along B, the column
    // line when the columns are stacked that way along N.
    if (cull && std::fabs(O.y) < TINY) {
        if (std::fabs(std::fabs(B.y) - 1.0f) < TINY) rowLine = false;
        if (std::fabs(std::fabs(N.y) - 1.0f) < TINY) columnLine = false;
    }
    bool facing = true;
    if (m_camera) {
        facing = m_camera->Perspective ? (m_camera->GetLocation() - O).Dot(N) < 0.0f
                                       : m_camera->GetDVector().Dot(N) > 0.0f;
    }
    const bool offset = m_edgeOverlayActive && m_edgeSavedOffset;
    glColor4f(cellColor.r, cellColor.g, cellColor.b, offset ? cellColor.a * 0.5f : cellColor.a);
    glPushMatrix();
    glTranslatef(O.x, O.y, O.z);
    // Maps the grid's x to N, y to A and z to B, so a cell at column c and row r lies at O +
    // cellSize * (c * N + r * B). The height test further down uses the same formula.
    const Matrix4f rows(N.x, N.y, N.z, 0, A.x, A.y, A.z, 0, B.x, B.y, B.z, 0, 0, 0, 0, 1);
    glMultMatrixf(rows.Data());
    glScalef(cellSize, cellSize, cellSize);
    const uint32_t cell = offset ? GetHelperList(facing ? HL_GRID_FILL_FRONT : HL_GRID_FILL_BACK)
                                 : GetHelperList(HL_GRID_LINES);
    // A first row above the last one marks an empty span, so no column line is drawn unless some
    // row touches column 0.
    int spanFirst = 1, spanLast = 0;
    // The columns of the cells drawn, [drawnFirst, drawnEnd).
    int drawnFirst = 0, drawnEnd = 0;
    bool anyDrawn = false;
    for (int i = 0; i < rowCount; ++i) {
        const int r = firstRow + i, s = columnRanges[2 * i], e = columnRanges[2 * i + 1];
        // A range counts when 0 is its left or right edge as well, since the line runs along the
        // border of a cell there.
        if (columnLine && s <= 0 && 0 <= e) {
            if (spanFirst > spanLast) spanFirst = spanLast = r;
            spanFirst = std::min(spanFirst, r);
            spanLast = std::max(spanLast, r);
        }
        if (noCells || !cell) continue;
        for (int c = s; c < e; ++c) {
            if (cull) {
                // The height of the cell's corner decides. With a cell size of 1 and rows stacked
                // upwards from 0, row 1 is kept and row 2 is skipped; with flip set it is row -2
                // and below that are skipped.
                const float height = O.y + cellSize * (float(c) * N.y + float(r) * B.y);
                if (flip ? height <= -1.5f * cellSize : height >= 1.5f * cellSize) continue;
            }
            // Collects the columns really drawn, after culling, because DrawPlaneTrace draws its
            // line along these and not along the full ranges.
            drawnFirst = anyDrawn ? std::min(drawnFirst, c) : c;
            drawnEnd = anyDrawn ? std::max(drawnEnd, c + 1) : c + 1;
            anyDrawn = true;
            glPushMatrix();
            glTranslatef(float(c), 0, float(r));
            glCallList(cell);
            glPopMatrix();
        }
    }
    auto line = [&](const ColorRGBA& colour, float x0, float z0, float x1, float z1) {
        glLineWidth(2.5f);
        glColor4f(colour.r, colour.g, colour.b, colour.a);
        glBegin(GL_LINES);
        glVertex3f(x0, 0, z0);
        glVertex3f(x1, 0, z1);
        glEnd();
        glLineWidth(1.0f);
    };
    if (rowLine && firstRow <= 0 && 0 <= firstRow + rowCount) {
        // Takes the row just below z = 0 if there is one, as its far edge lies on the axis, and
        // otherwise row 0. For firstRow = -3 the index is 2, which is row -1. A grid ending at 0
        // thus still gets its axis line.
        const int i = firstRow < 0 ? -1 - firstRow : -firstRow;
        if (i >= 0 && i < rowCount)
            line(rowAxisColor, float(columnRanges[2 * i]), 0, float(columnRanges[2 * i + 1]), 0);
    }
    // A row covers z from r to r + 1, so the line has to go one beyond the last row to reach its
    // far edge.
    if (columnLine && spanFirst <= spanLast)
        line(columnAxisColor, 0, float(spanFirst), 0, float(spanLast + 1));
    // The trace is computed in the outer space, so the grid's matrix has to be gone before it is
    // drawn.
    glPopMatrix();
    DrawPlaneTrace(plane, firstRow, rowCount, cellSize, anyDrawn, drawnFirst, drawnEnd);
}

// The line where the plane meets y = 0, in the space the grid was given in, 2.5 pixels wide:
// along the columns drawn when it runs along x, else along the rows, a row's stretch cut into
// more segments where the line is steep. A plane parallel to y = 0 meets it nowhere.
void OpenGLRenderer::DrawPlaneTrace(const Plane3f& plane, int firstRow, int rowCount,
                                    float cellSize, bool anyDrawn, int drawnFirst, int drawnEnd) {
    constexpr float TINY = 1.1920929e-7f;
    // With y = 0 the plane becomes a * x + c * z + d = 0, where d is the negated constant. The two
    // branches solve this for z or for x.
    const float a = plane.Normal.x, c = plane.Normal.z, d = -plane.Constant;
    if (a == 0.0f && plane.Normal.y == 0.0f && c == 0.0f && d == 0.0f) return;
    std::vector<float> points;
    // The line runs along x here, so it needs columns to follow and a usable c to divide by. The
    // normal (0, 0, 1) with constant 3 gives the line z = 3.
    if (std::fabs(a) < TINY) {
        // z = k x + q.
        if (std::fabs(c) < TINY || !anyDrawn) return;
        const float k = -a / c, q = -d / c;
        for (int i = drawnFirst; i < drawnEnd; ++i) {
            for (int end = 0; end < 2; ++end) {
                const float x = cellSize * float(i + end);
                points.insert(points.end(), {x, 0, k * x + q});
            }
        }
    } else {
        // x = k z + q.
        const float k = -c / a, q = -d / a;
        // Limits how far x moves within one segment to a cell. A slope of 2.5 gives 3 pieces for
        // each row, and x moves about 0.83 cells in each.
        const int n = std::fabs(k) > 1.0f ? int(std::fabs(k)) + 1 : 1;
        for (int i = 0; i < rowCount; ++i) {
            const float z0 = cellSize * float(firstRow + i);
            for (int j = 0; j < n; ++j) {
                for (int end = 0; end < 2; ++end) {
                    const float z = z0 + cellSize * float(j + end) / float(n);
                    points.insert(points.end(), {k * z + q, 0, z});
                }
            }
        }
    }
    glLineWidth(2.5f);
    // The line is white at a third of full alpha, so it appears translucent when the caller has
    // blending on.
    glColor4f(1, 1, 1, 0.33f);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) glVertex3fv(&points[i]);
    glEnd();
    glLineWidth(1.0f);
}

// ---- Image scaling ------------------------------------------------------------------------------

Image* OpenGLRenderer::ScaleImage(Image* image, int width, int height, bool sizeOnly) {
    return ScaleImage(image, width, height, true, sizeOnly, nullptr, false);
}

// Resizes an image or makes a resized copy. Byte formats go through GLU, float formats through
// Image::Resample on the CPU, and cube images face by face. Null comes back for a missing image,
// for a size below 1, or when there are no pixels to scale.
Image* OpenGLRenderer::ScaleImage(Image* image, int width, int height, bool inPlace, bool sizeOnly,
                                  const char* name, bool toBytes) {
    if (!image || width < 1 || height < 1) return nullptr;
    // Handled before the pixels are looked at, so it also works for an image that has none. The
    // image takes the new size with its data set to null.
    if (sizeOnly) {
        image->SetData(nullptr, width, height);
        return image;
    }
    const int format = image->GetFormat();
    const int bytes = image->GetBytesPerPixel();
    const int faces = image->IsCubeImage() ? 6 : 1;
    const int sourceWidth = image->GetWidth(), sourceHeight = image->GetHeight();
    if (!image->GetData() || sourceWidth < 1 || sourceHeight < 1) return nullptr;
    const bool floats = IsFloatFormat(format);
    const bool narrow = floats && toBytes;
    // Turning floats into bytes leaves one byte for each channel: 16 bytes a pixel are four floats
    // and become 4, anything smaller becomes 3.
    const int outBytes = narrow ? (bytes >= 16 ? 4 : 3) : bytes;
    // Each factor is widened before the multiplication, so a large image does not overflow int.
    const size_t outFace = size_t(width) * size_t(height) * size_t(outBytes);
    const size_t inFace = size_t(sourceWidth) * size_t(sourceHeight) * size_t(bytes);
    // Holds all the faces one after another. It is not freed in this method; the image that
    // receives it takes the pointer.
    auto* pixels = new unsigned char[outFace * size_t(faces)];
    OpenGLRenderer* active = GetScalingRenderer();
    // GLU reads the pixel storage modes from the current context, so the byte path needs one.
    // Resampling floats makes no GL call and leaves the context alone.
    const bool switched = active && !floats ? active->SwitchContext() : false;
    if (!floats) {
        const TextureFormat& f = TextureFormatOf(format);
        // The result is written without gaps between rows, as the size of the buffer assumes. With
        // GL's default of 4, rows of 5 three-byte pixels would take 16 bytes and not 15, and run
        // past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const int alignment = UnpackAlignment(bytes, sourceWidth);
        // Going through the cache keeps its record of the unpack alignment right. Without a
        // renderer there is no record to keep, and GL is told directly.
        if (active && active->m_stateCache) {
            active->m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, alignment);
        } else {
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        }
        for (int face = 0; face < faces; ++face) {
            gluScaleImage(f.Format, sourceWidth, sourceHeight, f.Type,
                          image->GetData() + inFace * size_t(face), width, height, f.Type,
                          pixels + outFace * size_t(face));
        }
    } else {
        for (int face = 0; face < faces; ++face) {
            // Four bytes make one float channel, so bytes / 4 is the channel count. The flag
            // before the target asks for float output unless the result is to be bytes.
            Image::Resample(bytes / 4, sourceWidth, sourceHeight, true,
                            image->GetData() + inFace * size_t(face), width, height, !narrow,
                            pixels + outFace * size_t(face));
        }
    }
    if (switched) active->RestoreContext();
    if (inPlace) {
        image->SetData(pixels, width, height);
        return image;
    }
    int newFormat = format;
    // The copy gets the byte format that matches the pixel size chosen above. A copy that was not
    // narrowed keeps the source's format.
    if (narrow) newFormat = outBytes == 4 ? Image::IT_RGBA8888 : Image::IT_RGB888;
    const std::string newName = name ? name : "scaled_" + image->GetName();
    return new Image(newFormat, width, height, pixels, newName, true, !SupportsRectTextures());
}

}  // namespace QOR
