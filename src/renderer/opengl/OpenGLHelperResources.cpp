// The helper resources of the OpenGL master that every renderer sharing it uses: the ARB
// helper programs (depth fading and clipping of edge overlays, texture and channel views),
// the lists of the editing helpers and the named helper shapes; and the drawing that uses
// them: texture previews, edge overlays, grids and the translate and rotate tools.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include "graphics/PolygonOffsetState.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "renderer/opengl/OpenGLTextureFont.h"
#include "scene/Camera.h"
#include "shading/RenderingCaps.h"

namespace QOR {

namespace {

constexpr float PI = 3.14159265f;

// The shared start of the two fade programs, a macro so that the literals join at compile time and
// more instructions can follow before END. It takes the absolute eye-space depth of the vertex,
// turns it into a factor with local[0].x and .y, caps that at local[0].w and scales the colour's
// alpha by it. The position-invariant option gives the lines the depths of the fixed-function
// transform, so depth tests against geometry drawn that way agree.
#define QOR_FADE_PREFIX                                                                       \
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nTEMP tmp;\n"                                 \
    "DP4 tmp.w, state.matrix.modelview.row[2], vertex.position;\nMAX tmp.w, tmp.w, -tmp.w;\n" \
    "MAD tmp.w, tmp.w, program.local[0].x, program.local[0].y;\n"                             \
    "MIN tmp.w, tmp.w, program.local[0].w;\nMOV result.color.xyz, vertex.color;\n"            \
    "MUL result.color.w, vertex.color.w, tmp.w;\n"
const char* const FADE_TEXT = QOR_FADE_PREFIX "END";
// Fades as above and also carries the eye-space plane in local[1] back to object space: each DP4
// with a column of the modelview matrix gives one coefficient. The dot product with the vertex is
// its signed distance from the plane, multiplied by the side in local[0].z and handed on in
// texcoord[0].z for CLIP_TEXT.
const char* const FADE_CLIP_TEXT = QOR_FADE_PREFIX
    "DP4 tmp.x, state.matrix.modelview.transpose.row[0], program.local[1];\n"
    "DP4 tmp.y, state.matrix.modelview.transpose.row[1], program.local[1];\n"
    "DP4 tmp.z, state.matrix.modelview.transpose.row[2], program.local[1];\n"
    "DP4 tmp.w, state.matrix.modelview.transpose.row[3], program.local[1];\n"
    "DP4 tmp.z, vertex.position, tmp;\nMUL result.texcoord[0].z, tmp.z, program.local[0].z;\nEND";
#undef QOR_FADE_PREFIX
// KIL drops a fragment whose value is below zero. As the vertex program multiplied the height by
// the side, side 1 keeps what lies on or above the plane and side -1 what lies on or below it.
const char* const CLIP_TEXT =
    "!!ARBfp1.0\nKIL fragment.texcoord[0].z;\nMOV result.color, fragment.color;\nEND";
const char* const SCALED_TEXT =
    "!!ARBfp1.0\nTEMP Tex;\nTEX Tex, fragment.texcoord[0], texture[0], {target};\n"
    "MUL result.color.xyz, Tex, program.local[0].x;\nMOV result.color.w, program.local[0].w;\nEND";
// Raises the stored depth to the power local[0].x and shows it as grey, the alpha coming from
// local[0].w. A power above 1 spreads out the depths close to 1: 0.9 to the power 10 is about
// 0.35, while 0.99 stays at about 0.90.
const char* const DEPTH_TEXT =
    "!!ARBfp1.0\nTEMP Tex;\nTEX Tex.x, fragment.texcoord[0], texture[0], {target};\n"
    "POW result.color.xyz, Tex.x, program.local[0].x;\nMOV result.color.w, "
    "program.local[0].w;\nEND";
// Sums two ways of showing a texel: local[0] picks a channel to spread as grey over red, green and
// blue, and local[1] masks the channels shown in their own places. The constant part of the alpha
// is 1 - local[1].w, so the result is opaque unless the texture's alpha is itself let through.
// SetChannelView fills one of the two vectors and leaves the other zero.
const char* const CHANNEL_TEXT =
    "!!ARBfp1.0\nTEMP Tex;\nTEMP Mux;\nTEX Tex, fragment.texcoord[0], texture[0], {target};\n"
    "DP4 Mux.xyz, Tex, program.local[0];\nADD Mux.w, 1.0, -program.local[1].w;\n"
    "MUL Tex, Tex, program.local[1];\nADD result.color, Mux, Tex;\nEND";
// The channel view with contrast and brightness put on red, green and blue first, around the
// middle grey: add local[2].z, multiply by local[2].y, add local[2].x. The texel's alpha is not
// adjusted, and the constant part of the alpha arrives ready in local[2].w.
const char* const ADJUSTED_TEXT =
    "!!ARBfp1.0\nTEMP Tex;\nTEMP Mux;\nTEX Tex, fragment.texcoord[0], texture[0], {target};\n"
    "ADD Tex.xyz, Tex, program.local[2].z;\nMUL Tex.xyz, Tex, program.local[2].y;\n"
    "ADD Tex.xyz, Tex, program.local[2].x;\nDP4 Mux.xyz, Tex, program.local[0];\n"
    "MOV Mux.w, program.local[2].w;\nMUL Tex, Tex, program.local[1];\nADD result.color, Mux, "
    "Tex;\nEND";
// Four comparisons give 1 for each bound the coordinate breaks, local[0] holding the least s, the
// greatest s, the least t and the greatest t. Their sum is 0 only inside. With local[1] = (1, 1,
// 1, 0.5) the alpha factor is then 1 * 0.5 + 0.5 = 1 inside and 0 * 0.5 + 0.5 = 0.5 outside.
const char* const REGION_TEXT =
    "!!ARBfp1.0\nTEMP Tex;\nTEMP Mul;\nTEX Tex, fragment.texcoord[0], texture[0], {target};\n"
    "SLT Mul.x, fragment.texcoord[0].x, program.local[0].x;\n"
    "SGE Mul.y, fragment.texcoord[0].x, program.local[0].y;\n"
    "SLT Mul.z, fragment.texcoord[0].y, program.local[0].z;\n"
    "SGE Mul.w, fragment.texcoord[0].y, program.local[0].w;\nDP4 Mul.y, Mul, program.local[1].x;\n"
    "SLT Mul.w, Mul.y, program.local[1].y;\nMAD Mul.w, Mul.w, program.local[1].w, "
    "program.local[1].w;\n"
    "MOV Mul.xyz, program.local[1];\nMUL result.color, Mul, Tex;\nEND";

// The assembly language names the texture target as a literal in each TEX instruction, so one text
// cannot serve several targets and is copied and filled in for each.
std::string ForTarget(const char* text, const char* target) {
    std::string result = text;
    Renderer::ReplaceText(result, "{target}", target);
    return result;
}

// What a helper program needs of the capabilities.
enum HelperNeed {
    HN_ANY,      // vertex programs
    HN_PARTIAL,  // fragment programs
    HN_EDITING   // the texture and channel views of an editing context
};

// The source of each helper program, by HelperProgram; {target} in the text is replaced by
// the texture target.
const struct {
    GLenum type;
    HelperNeed need;
    const char* text;
    // Null for the texts without {target}; GetHelperProgram then loads the text as it stands.
    const char* target;
} HELPER_SOURCES[] = {
    {GL_VERTEX_PROGRAM_ARB, HN_ANY, FADE_TEXT, nullptr},
    {GL_VERTEX_PROGRAM_ARB, HN_ANY, FADE_CLIP_TEXT, nullptr},
    {GL_FRAGMENT_PROGRAM_ARB, HN_PARTIAL, CLIP_TEXT, nullptr},
    {GL_FRAGMENT_PROGRAM_ARB, HN_PARTIAL, SCALED_TEXT, "2D"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_PARTIAL, SCALED_TEXT, "RECT"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, DEPTH_TEXT, "2D"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, DEPTH_TEXT, "RECT"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, CHANNEL_TEXT, "2D"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, CHANNEL_TEXT, "RECT"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, CHANNEL_TEXT, "CUBE"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, ADJUSTED_TEXT, "2D"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, ADJUSTED_TEXT, "RECT"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, ADJUSTED_TEXT, "CUBE"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, REGION_TEXT, "2D"},
    {GL_FRAGMENT_PROGRAM_ARB, HN_EDITING, REGION_TEXT, "RECT"},
};
// The table is indexed by HelperProgram, and this checks the number of rows but not their order. A
// new row goes to the place of its enumerator, and the 2D, RECT and CUBE rows of the channel and
// adjusted views stay next to each other, because SetChannelView counts on from the 2D one.
static_assert(std::size(HELPER_SOURCES) == OpenGLRenderer::HP_QUANTITY);

// A new program of the text; 0 when the driver refuses it (the helpers then draw without).
// The program bound to the target before is bound again.
uint32_t LoadHelper(GLenum target, const std::string& text) {
    GLint bound = 0;
    // The binding is asked of GL and given back through GL, past the state cache, so what the
    // cache believes to be bound is still true afterwards.
    GL::GetProgramiv(target, GL_PROGRAM_BINDING_ARB, &bound);
    GLuint name = 0;
    GL::GenPrograms(1, &name);
    GL::BindProgram(target, name);
    GL::ProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    GLint position = -1;
    // GL reports -1 after a text it accepted and otherwise the offset of the error. A refused
    // program's name is deleted again below, so that nothing is left of the attempt.
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    GL::BindProgram(target, GLuint(bound));
    if (position < 0) return name;
    GL::DeletePrograms(1, &name);
    return 0;
}

// Takes any primitive mode, not only lines: the tool planes pass GL_TRIANGLE_FAN and the origin
// marker GL_QUADS. It makes its own glBegin and glEnd, so it cannot be called between another
// pair.
void Lines(std::initializer_list<std::array<float, 3>> points, GLenum mode = GL_LINES) {
    glBegin(mode);
    for (const auto& p : points) glVertex3f(p[0], p[1], p[2]);
    glEnd();
}

// A circle of radius 1 around an axis (0 x, 1 y, 2 z), 48 segments.
void Ring(int axis) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 48; ++i) {
        const float a = 2.0f * PI * float(i) / 48.0f;
        float p[3] = {0, 0, 0};
        // The two coordinates after the axis, counted round, carry the circle, and the axis itself
        // stays 0. For axis 1 the cosine goes to z and the sine to x. The line loop joins the last
        // point to the first, so the angle of 360 degrees is not given again.
        p[(axis + 1) % 3] = std::cos(a);
        p[(axis + 2) % 3] = std::sin(a);
        glVertex3fv(p);
    }
    glEnd();
}

// The corner piece of a translate or scale tool near (1, 1) in the plane z = 0.
void Corner(bool full) {
    glBegin(GL_TRIANGLE_FAN);
    if (full) glVertex3f(0.75f, 0.75f, 0);
    for (const auto& [x, y] :
         {std::pair{1.0f, 1.0f}, {1.0f, 0.8f}, {0.95f, 0.75f}, {0.75f, 0.95f}, {0.8f, 1.0f}})
        glVertex3f(x, y, 0);
    glEnd();
}

// A shaft from x = 0.2 to 1 (2.5 pixels wide).
void Shaft() {
    glLineWidth(2.5f);
    Lines({{0.2f, 0, 0}, {1, 0, 0}});
    // The width goes back to 1 and not to what it was before. The edges of an arrow's head, called
    // after the shaft, therefore come out thin, and a shape that wants other lines sets its width
    // itself.
    glLineWidth(1.0f);
}

}  // namespace

// Loads a helper program at its first use and keeps it in the resource owner, so renderers that
// share the owner share the name. The result is 0 for a program out of range, not wanted, refused
// by the driver or not loadable yet; callers take 0 as no program.
uint32_t OpenGLRenderer::GetHelperProgram(HelperProgram program) {
    OpenGLRenderer& owner = *m_resourceOwner;
    if (program < 0 || program >= HP_QUANTITY) return 0;
    // A stored 0 is an answer as well: a program that was refused or not wanted is not tried again
    // at every draw.
    if (owner.m_programsTried[program]) return owner.m_programs[program];
    const auto& source = HELPER_SOURCES[program];
    const bool wanted = source.need == HN_ANY ||
                        (source.need == HN_PARTIAL && IsAtLeastPartial()) ||
                        (source.need == HN_EDITING && IsAtLeastPartial() &&
                         GetCaps()->GetCapability(CT_EDITINGCONTEXT) > 0);
    // A renderer without a current context (or before the master made its resources) leaves
    // the program for a later call.
    if (!IsCurrent() || !owner.m_helpersLoaded) return 0;
    // Marked before the test of wanted, so that an unwanted program is settled too, but after the
    // test of the context, so that a call made too early settles nothing.
    owner.m_programsTried[program] = true;
    if (!wanted) return 0;
    owner.m_programs[program] = LoadHelper(
        source.type, source.target ? ForTarget(source.text, source.target) : source.text);
    return owner.m_programs[program];
}

// No program is loaded here. The flag only allows GetHelperProgram to load them on demand, and it
// is set after the base class has done its loading, on the renderer that owns the capabilities
// alone.
void OpenGLRenderer::LoadResources() {
    Renderer::LoadResources();
    if (OwnsCaps()) m_helpersLoaded = true;
}

void OpenGLRenderer::ReleaseResources() {
    if (OwnsCaps()) {
        for (uint32_t& program : m_programs) {
            if (program) GL::DeletePrograms(1, &program);
            program = 0;
        }
        // With the names gone the tried marks must go as well, or after the next LoadResources
        // GetHelperProgram would answer 0 for each program tried before.
        std::fill(std::begin(m_programsTried), std::end(m_programsTried), false);
        m_helpersLoaded = false;
    }
    Renderer::ReleaseResources();
}

// The grid cells and the tool planes (every master).
void OpenGLRenderer::CreateGridLists(unsigned mode) {
    // Draw runs once, while the list is being recorded: the GL calls it makes are kept, and what
    // it computes is fixed from then on. The mode is handed straight to glNewList, so the caller
    // decides whether the list is also executed while it is compiled.
    auto list = [&](HelperList which, auto&& draw) {
        m_lists[which] = glGenLists(1);
        glNewList(m_lists[which], mode);
        draw();
        glEndList();
    };
    list(HL_GRID_LINES, [] {
        glBegin(GL_LINES);
        // Eleven steps, both borders included, at tenths of the unit cell in the plane y = 0. Each
        // step gives a line along z at x = t and one along x at z = t, 22 lines in all.
        for (int i = 0; i <= 10; ++i) {
            const float t = float(i) / 10.0f;
            glVertex3f(t, 0, 0), glVertex3f(t, 0, 1), glVertex3f(0, 0, t), glVertex3f(1, 0, t);
        }
        glEnd();
    });
    for (const auto& [which, front] :
         {std::pair{HL_GRID_FILL_FRONT, true}, {HL_GRID_FILL_BACK, false}}) {
        // The flag is captured under a name of its own because a structured binding cannot be
        // captured directly before C++20.
        list(which, [front = front] {
            glBegin(GL_QUADS);
            auto quad = [&](float x, float z, float s) {
                if (front) {
                    glVertex3f(x, 0, z), glVertex3f(x, 0, z + s), glVertex3f(x + s, 0, z + s),
                        glVertex3f(x + s, 0, z);
                } else {
                    // The same square with the opposite winding. The front list runs
                    // counter-clockwise seen from +y and this one seen from -y, so with back faces
                    // culled each list shows from one side only.
                    glVertex3f(x, 0, z), glVertex3f(x + s, 0, z), glVertex3f(x + s, 0, z + s),
                        glVertex3f(x, 0, z + s);
                }
            };
            // The cell is covered twice in the same plane, once by a single quad and once by 100
            // quads of side 0.1; a blended fill can therefore land twice on a point.
            quad(0, 0, 1);
            for (int i = 0; i < 10; ++i) {
                for (int j = 0; j < 10; ++j) quad(float(i) / 10.0f, float(j) / 10.0f, 0.1f);
            }
            glEnd();
        });
    }
    // The three planes belong to the axes they are perpendicular to, YZ to 0, XZ to 1 and XY to 2.
    // DrawTranslateTool adds its plane axis to HL_PLANE_YZ, so the enumerators have to stay
    // consecutive in this order.
    list(HL_PLANE_YZ, [] { Lines({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, GL_TRIANGLE_FAN); });
    list(HL_PLANE_XZ, [] { Lines({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, GL_TRIANGLE_FAN); });
    list(HL_PLANE_XY, [] { Lines({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, GL_TRIANGLE_FAN); });
}

// Records the markers, kept by index in m_lists, and the tool shapes, kept by name in m_shapes.
// The shapes call the cube and pyramid lists, whose names are read from m_lists while recording:
// those lists must have been made before this runs and must live as long as the shapes do.
void OpenGLRenderer::CreateEditingHelpers(unsigned mode) {
    auto list = [&](HelperList which, auto&& draw) {
        m_lists[which] = glGenLists(1);
        glNewList(m_lists[which], mode);
        draw();
        glEndList();
    };
    // Like list above, but filed under a name for DrawHelperShape. An entry already there is
    // overwritten without its list being deleted, so ReleaseEditingHelpers has to come before the
    // shapes are made a second time.
    auto shape = [&](const char* name, auto&& draw) {
        const uint32_t id = glGenLists(1);
        glNewList(id, mode);
        draw();
        glEndList();
        m_shapes[name] = id;
    };
    // About 0.866, the x of the lower corners of an equilateral triangle whose corners lie at
    // distance 1 from the origin: (0.866, -0.5), (0, 1) and (-0.866, -0.5) in x and z.
    const float h = std::sqrt(3.0f) / 2.0f;
    list(HL_MARKER_TRIANGLE, [h] {
        Lines({{h, 0, -0.5f}, {0, 0, 1}, {-h, 0, -0.5f}}, GL_LINE_LOOP);
    });
    list(HL_ORIGIN_MARKER, [] {
        Lines({{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}, GL_QUADS);
        glLineWidth(2.0f);
        Lines({{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0, -0.5f}, {0, 0, 0.5f}});
        Lines({{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}},
              GL_LINE_LOOP);
        glLineWidth(1.0f);
        Lines({{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}});
        Lines({{-0.3f, 0, -0.3f}, {-0.3f, 0, 0.3f}, {0.3f, 0, 0.3f}, {0.3f, 0, -0.3f}},
              GL_LINE_LOOP);
    });
    // The corner pieces and arrows of the tools, in the plane of their names.
    const struct {
        const char* suffix;
        // Degrees that turn the corner piece out of the plane z = 0. For XZ, 90 degrees around x
        // takes (x, y, 0) to (x, 0, y), so the corner near (1, 1) lies near x = 1, z = 1.
        float angle;
        float axis[3];
    } planes[] = {{"XY", 0, {1, 0, 0}}, {"XZ", 90, {1, 0, 0}}, {"YZ", 90, {0, 1, 0}}};
    for (const auto& plane : planes) {
        for (bool full : {false, true}) {
            const std::string name =
                std::string(full ? "ScaleTool" : "TranslateTool") + plane.suffix;
            shape(name.c_str(), [&] {
                // The push and pop are recorded in the list too, so calling the shape leaves the
                // caller's matrix as it was.
                glPushMatrix();
                glRotatef(plane.angle, plane.axis[0], plane.axis[1], plane.axis[2]);
                Corner(full);
                glPopMatrix();
            });
        }
    }
    const struct {
        const char* axis;
        // The arrow is built along +x and turned into place: 90 degrees around z takes (1, 0, 0)
        // to (0, 1, 0), and -90 degrees around y takes it to (0, 0, 1).
        float angle;
        float around[3];
    } arrows[] = {{"X", 0, {0, 0, 1}}, {"Y", 90, {0, 0, 1}}, {"Z", -90, {0, 1, 0}}};
    for (const auto& arrow : arrows) {
        for (bool cube : {false, true}) {
            const std::string name = std::string(cube ? "ScaleTool" : "TranslateTool") + arrow.axis;
            shape(name.c_str(), [&] {
                glPushMatrix();
                glRotatef(arrow.angle, arrow.around[0], arrow.around[1], arrow.around[2]);
                Shaft();
                // The head at x = 1: the pyramid, or a cube of half size 0.1.
                glTranslatef(1, 0, 0);
                if (cube) {
                    glScalef(0.1f, 0.1f, 0.1f);
                    glCallList(m_lists[HL_CUBE_FACES]);
                    glCallList(m_lists[HL_CUBE_EDGES]);
                } else {
                    glScalef(0.1f, 0.05f, 0.05f);
                    glCallList(m_lists[HL_PYRAMID]);
                    glCallList(m_lists[HL_PYRAMID_EDGES]);
                }
                glPopMatrix();
            });
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        const std::string name = std::string("RotateTool") + "XYZ"[axis];
        shape(name.c_str(), [axis] {
            glLineWidth(2.5f);
            Ring(axis);
            glLineWidth(1.0f);
        });
    }
    // A second name for the same list, not a copy. It has to follow the loop that makes
    // RotateToolZ, since looking up a name not yet there would store 0, and ReleaseEditingHelpers
    // passes over it.
    m_shapes["RotateToolVIEWVECTOR"] = m_shapes["RotateToolZ"];
    shape("ScaleToolSCALAR", [this] {
        glPushMatrix();
        glScalef(0.1f, 0.1f, 0.1f);
        glCallList(m_lists[HL_CUBE_FACES]);
        glCallList(m_lists[HL_CUBE_EDGES]);
        glPopMatrix();
    });
    shape("UnitCube", [this] {
        glCallList(m_lists[HL_CUBE_FACES]);
        glLineWidth(2.5f);
        glCallList(m_lists[HL_CUBE_EDGES]);
        glLineWidth(1.0f);
    });
}

// Files its figures in m_shapes beside the tools, so DrawHelperShape finds them in the same way
// and ReleaseEditingHelpers deletes them with the rest.
void OpenGLRenderer::CreateSymbolShapes(unsigned mode) {
    const auto shape = [&](const char* name, const HelperFigure& figure) {
        const uint32_t id = glGenLists(1);
        glNewList(id, mode);
        DrawFigure(figure);
        glEndList();
        m_shapes[name] = id;
    };
    shape("UnitZCone", HelperFigures::UnitZCone());
    shape("UnitLightSphere", HelperFigures::UnitLightSphere(GetVendor() == RV_INTEL ? 1 : 5));
    shape("DirLight", HelperFigures::DirLight());
    shape("Camera", HelperFigures::Camera());
}

void OpenGLRenderer::ReleaseEditingHelpers() {
    for (auto& [name, list] : m_shapes) {
        // RotateToolVIEWVECTOR holds the list of RotateToolZ. Deleting through both names would
        // delete the number twice, and the second time it could already belong to another list.
        if (name != "RotateToolVIEWVECTOR" && list) glDeleteLists(list, 1);
    }
    m_shapes.clear();
}

// Looks the shape up in the resource owner, where the shapes shared by its renderers are kept. A
// null or unknown name draws nothing and leaves the current colour alone; otherwise the colour set
// here stays current after the call.
void OpenGLRenderer::DrawHelperShape(const char* name, const ColorRGBA& color) {
    if (!name) return;
    const auto& shapes = m_resourceOwner->m_shapes;
    const auto found = shapes.find(name);
    if (found == shapes.end()) return;
    glColor4f(color.r, color.g, color.b, color.a);
    glCallList(found->second);
}

// ---- Texture previews -----------------------------------------------------------------------

void OpenGLRenderer::SetChannelView(bool red, bool green, bool blue, bool alpha, float brightness,
                                    float contrast, unsigned target) {
    const bool adjusted = brightness != 0.0f || contrast != 1.0f;
    // 0 for 2D, 1 for a rectangle texture (the comparison's true) and 2 for a cube map, added to
    // the 2D program of either family. An adjusted view of a rectangle texture thus takes
    // HP_ADJUSTED_2D + 1.
    const int variant = target == GL_TEXTURE_CUBE_MAP ? 2 : target == GL_TEXTURE_RECTANGLE_ARB;
    const uint32_t program =
        GetHelperProgram(HelperProgram((adjusted ? HP_ADJUSTED_2D : HP_CHANNEL_2D) + variant));
    m_stateCache->BindProgram(GL_FRAGMENT_PROGRAM_ARB, program, false);
    const bool show[4] = {red, green, blue, alpha};
    const int shown = int(red) + int(green) + int(blue) + int(alpha);
    GLfloat local0[4] = {0, 0, 0, 0}, local1[4] = {0, 0, 0, 0};
    // A single channel is shown as grey: green alone gives local0 = (0, 1, 0, 0) and an opaque
    // picture. Several keep their own colours: red, green and blue give local1 = (1, 1, 1, 0),
    // opaque again, and with alpha added the texture's alpha is used. With none the picture is
    // opaque black.
    if (shown == 1) {
        for (int i = 0; i < 4; ++i) local0[i] = show[i] ? 1.0f : 0.0f;
    } else {
        for (int i = 0; i < 4; ++i) local1[i] = show[i] ? 1.0f : 0.0f;
    }
    GL::ProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, 0, local0);
    GL::ProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, 1, local1);
    if (adjusted) {
        // In the order ADJUSTED_TEXT reads them. With brightness 0.1 and contrast 2 a value of 0.6
        // becomes (0.6 - 0.5) * 2 + 0.6 = 0.8. The last number makes the result opaque unless
        // alpha is shown among several channels.
        const GLfloat local2[4] = {brightness + 0.5f, contrast, -0.5f, 1.0f - local1[3]};
        GL::ProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, 2, local2);
    }
}

void OpenGLRenderer::DrawTexturePreview(const Rectangle& rectangle, bool rectangleTexture, bool red,
                                        bool green, bool blue, bool alpha, float brightness,
                                        float contrast, const float* region) {
    LeaveTextRun();
    // The preview exists only as fragment programs, so without them nothing is drawn.
    if (!IsAtLeastPartial()) return;
    int width = 0, height = 0;
    GetTargetSize(width, height);
    const GLenum target = rectangleTexture ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    glPushMatrix();
    // The rectangle counts y from the top, GL from the bottom, and the negative scale makes the
    // quad grow downwards. In a target 600 high, y = 50 and height = 100 put the quad's y = 0 at
    // 550 and its y = 1 at 450.
    glTranslatef(float(rectangle.x), float(height - rectangle.y), 0);
    glScalef(float(rectangle.width), -float(rectangle.height), 1);
    if (m_unit0RenderTarget) {
        // A render target's first row is its bottom one: shown upright, as the image of a
        // file is and as the Direct3D 9 back end shows its targets.
        m_stateCache->ActiveTexture(GL_TEXTURE0);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        // Together the translation and the scale turn t into 1 - t, so 0.25 reads at 0.75. The
        // texture matrix belongs to the active unit, which must still be unit 0 when the matrix is
        // popped at the end.
        glLoadIdentity();
        glTranslatef(0, 1, 0);
        glScalef(1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
    }
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    // A region takes the place of the channel view: the channel flags, the brightness and the
    // contrast are then not used. It points to four floats, the least and greatest s and the least
    // and greatest t, in the coordinates the quad is textured with.
    if (region) {
        m_stateCache->BindProgram(
            GL_FRAGMENT_PROGRAM_ARB,
            GetHelperProgram(rectangleTexture ? HP_REGION_RECT : HP_REGION_2D), false);
        const GLfloat half[4] = {1, 1, 1, 0.5f};
        GL::ProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, 0, region);
        GL::ProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, 1, half);
    } else {
        SetChannelView(red, green, blue, alpha, brightness, contrast, target);
    }
    m_stateCache->Enable(GL_BLEND);
    m_stateCache->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCallList(GetHelperList(HL_UNIT_QUAD));
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glPopMatrix();
    if (m_unit0RenderTarget) {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

void OpenGLRenderer::DrawCubeTexturePreview(int, const Rectangle& rectangle, bool usePrograms,
                                            bool red, bool green, bool blue, bool alpha,
                                            float brightness, float contrast) {
    LeaveTextRun();
    const float rect[4] = {float(rectangle.x), float(rectangle.y), float(rectangle.width),
                           float(rectangle.height)};
    PushScissor(rect, true);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glPushMatrix();
    glTranslatef(rect[0] + rect[2] / 2, float(height) - rect[1] - rect[3] / 2, 0);
    // A figure 6 units wide and 8 high around the origin just fills the rectangle; one of 300 by
    // 400 pixels gives a scale of 50 both ways, and faces stay square only at that ratio of 3 to
    // 4.
    glScalef(rect[2] / 6, rect[3] / 8, 1);
    glColor4f(1, 1, 1, 1);
    // Without programs the cube map goes through the fixed-function stage, in white and unblended,
    // and the channel flags, brightness and contrast have no effect. That path is the one that
    // needs GL_TEXTURE_CUBE_MAP enabled, as a fragment program ignores the enable.
    const bool programs = usePrograms && IsAtLeastPartial();
    if (programs) {
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        SetChannelView(red, green, blue, alpha, brightness, contrast, GL_TEXTURE_CUBE_MAP);
        m_stateCache->Enable(GL_BLEND);
        m_stateCache->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        m_stateCache->Disable(GL_BLEND);
    }
    glCallList(GetHelperList(HL_CUBE_CROSS));
    if (programs) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glPopMatrix();
    glDisable(GL_TEXTURE_CUBE_MAP);
    PopScissor();
}

// ---- Edge overlay -------------------------------------------------------------------------------

void OpenGLRenderer::BeginEdgeOverlay(float bias, float scale, bool flag) {
    LeaveTextRun();
    const bool partial = IsAtLeastPartial();
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(partial ? GL_FRAGMENT_PROGRAM_ARB : GL_COLOR_SUM);
    // These mirror the two enables just switched off. DrawEdgeOverlay toggles by comparing with
    // them and EndEdgeOverlay restores by them, so they have to change together with the GL state.
    m_fadeProgramOn = m_clipProgramOn = false;
    OpenGLStateCache& cache = *m_stateCache;
    cache.Enable(GL_DEPTH_TEST);
    cache.DepthFunc(GL_LESS);
    cache.DepthMask(false);
    cache.Enable(GL_BLEND);
    cache.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    // The flag overrides both arguments with -1, an offset that draws the lines towards the
    // viewer, so that they pass the GL_LESS test against the surfaces they lie on.
    if (flag) bias = scale = -1.0f;
    m_edgeSavedOffset = nullptr;
    if (bias != 0.0f || scale != 0.0f) {
        if (auto* preset = DynamicCast<PolygonOffsetState>(FindNamedState("PolygonOffset"))) {
            preset->FillEnabled = false;
            // The line offset acts on polygons rasterised as lines, not on line primitives, which
            // is why the polygon mode is set to GL_LINE in the same branch.
            preset->LineEnabled = true;
            preset->PointEnabled = false;
            preset->Scale = scale;
            preset->Bias = bias;
            m_edgeSavedOffset = GetState(GlobalState::POLYGONOFFSET);
            // A null saved state means that no offset was set, so with no current state the
            // default one is kept instead; otherwise EndEdgeOverlay would leave the offset and the
            // line mode in place.
            if (!m_edgeSavedOffset)
                m_edgeSavedOffset = GlobalState::Default[GlobalState::POLYGONOFFSET];
            SetPolygonOffsetState(preset);
            cache.PolygonMode(GL_FRONT, GL_LINE);
        }
    }
    m_edgeOverlayActive = true;
    // The world plane y = 0 in eye coordinates: the second column of the inverse view.
    const Matrix4f inverse = m_viewMatrix.Inverse();
    // Multiplied with an eye-space point these four numbers give its world y, which is positive
    // above the ground. They are taken from the view at this moment, so the view has to be set
    // before the overlay begins.
    for (int i = 0; i < 4; ++i) m_groundPlane[i] = inverse(i, 1);
}

// Draws nothing itself: it sets up the programs for the edges that follow, and can be called again
// between BeginEdgeOverlay and EndEdgeOverlay for edges with another range or side. A range that
// is empty, reversed or starts at 0 or less, or a side outside -1 to 1, turns fading and clipping
// off.
void OpenGLRenderer::DrawEdgeOverlay(float nearDistance, float farDistance, int side) {
    LeaveTextRun();
    bool fade = false, clip = false;
    if (nearDistance > 0.0f && nearDistance < farDistance && (side >= -1 && side <= 1)) {
        const float d = farDistance - nearDistance;
        // The factor is (far - depth) / (far - near). With near 10 and far 30 the first two
        // numbers are -0.05 and 1.5, so the alpha is kept whole at depth 10, halved at 20 and gone
        // at 30. The last number caps the factor at 1 for anything nearer.
        const GLfloat local0[4] = {-1.0f / d, farDistance / d, float(side), 1.0f};
        const uint32_t vertex = GetHelperProgram(side == 0 ? HP_FADE : HP_FADE_CLIP);
        m_stateCache->BindProgram(GL_VERTEX_PROGRAM_ARB, vertex, false);
        GL::ProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, 0, local0);
        // When the driver refused the program, or it cannot be loaded yet, the vertex stage stays
        // fixed-function and the edges are drawn unfaded.
        fade = vertex != 0;
        if (side != 0) {
            GL::ProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, 1, m_groundPlane);
            if (IsAtLeastPartial() && GetHelperProgram(HP_CLIP)) {
                m_stateCache->BindProgram(GL_FRAGMENT_PROGRAM_ARB, GetHelperProgram(HP_CLIP),
                                          false);
                clip = true;
            }
        }
    }
    if (fade != m_fadeProgramOn)
        fade ? glEnable(GL_VERTEX_PROGRAM_ARB) : glDisable(GL_VERTEX_PROGRAM_ARB);
    if (clip != m_clipProgramOn)
        clip ? glEnable(GL_FRAGMENT_PROGRAM_ARB) : glDisable(GL_FRAGMENT_PROGRAM_ARB);
    m_fadeProgramOn = fade;
    m_clipProgramOn = clip;
}

void OpenGLRenderer::EndEdgeOverlay() {
    m_edgeOverlayActive = false;
    if (m_edgeSavedOffset) {
        m_stateCache->PolygonMode(GL_FRONT, GL_FILL);
        // Fetched before the saved state goes back, because until then the current state is the
        // preset BeginEdgeOverlay installed. Nothing drawn in between may leave another offset
        // state in its place.
        auto* preset = static_cast<PolygonOffsetState*>(GetState(GlobalState::POLYGONOFFSET));
        SetPolygonOffsetState(static_cast<PolygonOffsetState*>(m_edgeSavedOffset.Get()));
        if (preset) {
            // The preset is found by name and so shared with others who look it up; its switches
            // return to offsetting filled polygons.
            preset->FillEnabled = true;
            preset->LineEnabled = preset->PointEnabled = false;
        }
        m_edgeSavedOffset = nullptr;
    }
    glDisable(GL_LINE_SMOOTH);
    m_stateCache->Disable(GL_BLEND);
    // Outside the overlay the programs are expected to be enabled, and the colour sum where
    // fragment programs are lacking. Only what DrawEdgeOverlay did not leave enabled needs
    // switching on.
    if (!m_fadeProgramOn) glEnable(GL_VERTEX_PROGRAM_ARB);
    if (IsAtLeastPartial()) {
        if (!m_clipProgramOn) glEnable(GL_FRAGMENT_PROGRAM_ARB);
    } else {
        glEnable(GL_COLOR_SUM);
    }
}

// ---- Tools --------------------------------------------------------------------------------------

namespace {
// The axes' colours where the caller gives none.
const ColorRGBA TOOL_COLORS[3] = {{1, 0.5f, 0.25f, 1}, {0.25f, 1, 0.5f, 1}, {0.25f, 0.5f, 1, 1}};
}  // namespace

// Tools over everything: no programs, no depth, blended smooth lines.
void OpenGLRenderer::BeginToolOverlay() {
    OpenGLStateCache& cache = *m_stateCache;
    SetProgramEnables(false);
    cache.DepthMask(false);
    cache.Disable(GL_DEPTH_TEST);
    cache.Enable(GL_BLEND);
    cache.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
}

// Sets fixed values rather than those found by BeginToolOverlay: depth test and depth writes on,
// blending off, programs on. Tool overlays therefore cannot be nested.
void OpenGLRenderer::EndToolOverlay() {
    OpenGLStateCache& cache = *m_stateCache;
    glDisable(GL_LINE_SMOOTH);
    cache.Disable(GL_BLEND);
    cache.Enable(GL_DEPTH_TEST);
    cache.DepthMask(true);
    SetProgramEnables(true);
}

// Draws the optional plane first and the three axes over it. A plane axis outside 0 to 2 or a
// plane colour without alpha leaves the plane out. Bits 0, 1 and 2 of the flags give the X, Y and
// Z axis the caller's colour.
void OpenGLRenderer::DrawTranslateTool(int planeAxis, bool centred, int colorFlags,
                                       const ColorRGBA& color, const ColorRGBA& planeColor,
                                       bool overlay) {
    LeaveTextRun();
    OpenGLStateCache& cache = *m_stateCache;
    if (overlay) BeginToolOverlay();
    if (centred) {
        glPushMatrix();
        glTranslatef(-0.5f, -0.5f, -0.5f);
    }
    if (planeAxis >= 0 && planeAxis <= 2 && planeColor.a > 0.0f) {
        // The plane is a single layer of triangles, and with culling on it would vanish when seen
        // from behind.
        cache.Disable(GL_CULL_FACE);
        glColor4f(planeColor.r, planeColor.g, planeColor.b, planeColor.a);
        glCallList(GetHelperList(HelperList(HL_PLANE_YZ + planeAxis)));
        cache.Enable(GL_CULL_FACE);
    }
    // The three axes in one draw, each line's colour at both its ends.
    static constexpr GLfloat AXES[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0},
                                           {0, 1, 0}, {0, 0, 0}, {0, 0, 1}};
    GLfloat colors[6][4];
    for (int axis = 0; axis < 3; ++axis) {
        // Flags of 5 (bits 0 and 2) draw X and Z in the caller's colour and leave Y its own.
        const ColorRGBA& c = (colorFlags & (1 << axis)) ? color : TOOL_COLORS[axis];
        for (int end = 0; end < 2; ++end) {
            GLfloat* rgba = colors[2 * axis + end];
            rgba[0] = c.r, rgba[1] = c.g, rgba[2] = c.b, rgba[3] = c.a;
        }
    }
    // Each end also takes the current texture coordinates from an array: what the lines
    // show is the same, and the driver picks its fixed-function vertex stage by the arrays
    // enabled, so the lines share the stage of the rectangles drawn with coordinate arrays.
    // The array feeds unit 0, whose coordinates the query reads while it is the active unit.
    GLfloat coordinates[6][4];
    const int unit = cache.GetActiveUnit();
    if (unit != 0) cache.ActiveTexture(GL_TEXTURE0);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coordinates[0]);
    if (unit != 0) cache.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    GLfloat drawn[6][4];
    for (int end = 0; end < 6; ++end) std::copy_n(coordinates[0], 4, drawn[end]);
    // Through the white texel the coordinates are (u, v, 0, 1), which two components give as
    // well: the arrays then have the texts' formats, and the driver draws the lines with the
    // vertex stage it prepared for the texts instead of preparing another before the first
    // frame.
    GLfloat white2D[6][2];
    // Over everything and with nothing textured, the axes sample the opaque white texel of
    // the text atlas: the colours stay as they are, and the driver draws the lines with the
    // fragment stage it prepared for the texts instead of one for colours alone.
    uint32_t white = 0;
    GLuint bound = 0;
    GLint matrixMode = GL_MODELVIEW, envMode = GL_MODULATE;
    bool rebind = false, throughWhite = false;
    auto* font = overlay ? dynamic_cast<OpenGLTextureFont*>(GetTextureFont()) : nullptr;
    if (font && font->GetTextureQuantity() > 0) {
        cache.ActiveTexture(GL_TEXTURE0);
        throughWhite = true;
        // A texture enabled on unit 0 would colour the axes, and generated coordinates would
        // replace the array's, so either of them rules the white texel out.
        for (GLenum state :
             {GLenum(GL_TEXTURE_1D), GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_3D),
              GLenum(GL_TEXTURE_CUBE_MAP), GLenum(GL_TEXTURE_GEN_S), GLenum(GL_TEXTURE_GEN_T),
              GLenum(GL_TEXTURE_GEN_R), GLenum(GL_TEXTURE_GEN_Q)})
            throughWhite = throughWhite && !glIsEnabled(state);
        // Asked only where the target exists, as glIsEnabled raises an error for a name the driver
        // does not know.
        if (SupportsRectTextures())
            throughWhite = throughWhite && !glIsEnabled(GL_TEXTURE_RECTANGLE_ARB);
        float u = 0.0f, v = 0.0f;
        throughWhite = throughWhite && font->WhiteTexel(white, u, v);
        cache.ActiveTexture(GL_TEXTURE0);
        if (throughWhite) {
            for (auto& end : white2D) end[0] = u, end[1] = v;
            // The earlier texture is bound again afterwards only if the cache could tell which it
            // was and it is not the white one already.
            rebind = cache.GetActiveTexture(GL_TEXTURE_2D, bound) && bound != white;
            cache.BindTexture(GL_TEXTURE_2D, white, false);
            glEnable(GL_TEXTURE_2D);
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
            // Modulating multiplies the line's colour by the texel, and white leaves it unchanged;
            // under another mode, such as replace, the axes would turn white.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            // A texture matrix left by earlier drawing would move (u, v) away from the white
            // texel, so the identity stands in for it until the lines are drawn.
            glLoadIdentity();
            glMatrixMode(GLenum(matrixMode));
        }
        cache.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    }
    PushBatchClientArrays();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (throughWhite) {
        glTexCoordPointer(2, GL_FLOAT, 0, white2D);
    } else {
        glTexCoordPointer(4, GL_FLOAT, 0, drawn);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, AXES);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colors);
    // Six vertices taken in pairs make the three lines. The arrays are local to this method, which
    // is enough because client arrays are read before the call returns; the pop that follows takes
    // their pointers out of the client state.
    glDrawArrays(GL_LINES, 0, 6);
    glPopClientAttrib();
    if (throughWhite) {
        // The enable, the environment mode, the binding and the texture matrix all belong to a
        // unit, so unit 0 is made active to undo them and the caller's unit is selected again at
        // the end.
        cache.ActiveTexture(GL_TEXTURE0);
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
        if (rebind) cache.BindTexture(GL_TEXTURE_2D, bound, false);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GLenum(matrixMode));
        cache.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    }
    // The arrays leave the current colour and coordinates undefined: the last axis's colour,
    // as drawn one by one, and the coordinates as they were.
    glColor4fv(colors[5]);
    glTexCoord4fv(coordinates[0]);
    if (centred) glPopMatrix();
    if (overlay) EndToolOverlay();
}

// Draws the rings by name through DrawHelperShape, so a ring whose shape was not made is left out.
// With onlyFlagged set, flags of 2 draw the Y ring alone in the caller's colour; without it the X
// and Z rings appear as well in their own colours.
void OpenGLRenderer::DrawRotateTool(int colorFlags, const ColorRGBA& color, bool onlyFlagged) {
    BeginToolOverlay();
    const char* const rings[3] = {"RotateToolX", "RotateToolY", "RotateToolZ"};
    for (int axis = 0; axis < 3; ++axis) {
        const bool flagged = (colorFlags & (1 << axis)) != 0;
        if (!flagged && onlyFlagged) continue;
        DrawHelperShape(rings[axis], flagged ? color : TOOL_COLORS[axis]);
    }
    EndToolOverlay();
}

}  // namespace QOR
