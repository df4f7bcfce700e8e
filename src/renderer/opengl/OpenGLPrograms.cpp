// ARB vertex and fragment programs of the OpenGL back end, their constants, the
// fixed-function lights, the texture matrices and the camera-driven matrices, viewport and
// depth range.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "graphics/Program.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "shading/CoreEffect.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace {

// Sends the text to the bound program of the target; the driver's error position (-1 when
// it accepted the text).
GLint SendProgramText(GLenum target, const std::string& text) {
    // The text goes to whichever program is bound to the target, so the loaders bind their new
    // name first. The length is passed along, so GL does not look for a terminator.
    GL::ProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    // Position 0 is already an error, at the first character; only a negative value means the text
    // was accepted, and the loaders test for exactly that.
    GLint position = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    return position;
}

// GL owns the returned string and it describes the most recent program text sent, so it has to be
// read before another program is loaded. A null from GL becomes an empty string, because the
// callers hand the result to a %s.
const char* DriverErrorText() {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    return text ? text : "";
}

}  // namespace

// Asks about the program currently bound to the target, so it is only meaningful after the bind
// and the send. The result is 1 within the limits, 0 beyond them and -1 when fragment programs are
// not available here; the loaders accept only values above 0, so 0 and -1 both refuse.
int OpenGLRenderer::IsProgramUnderNativeLimits(bool pixel) {
    if (pixel && !IsAtLeastPartial()) return -1;
    GLint value = -1;
    GL::GetProgramiv(pixel ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB,
                     GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &value);
    return value;
}

// A program the driver refuses is a failure whatever is being drawn: its text and the
// driver's error position are in the log, the GL name is deleted and no identifier is left,
// so the resource layer tries again next time instead of binding a broken program.
bool OpenGLRenderer::OnLoadVertexProgram(ResourceId& identifier, Program* program) {
    GLuint name = 0;
    GL::GenPrograms(1, &name);
    // The bind has to come before the send, since neither the text call nor the limits query takes
    // a program name.
    m_stateCache->BindProgram(GL_VERTEX_PROGRAM_ARB, name, true);
    const GLint position = SendProgramText(GL_VERTEX_PROGRAM_ARB, program->GetProgramText());
    const int native = IsProgramUnderNativeLimits(false);
    if (position < 0 && native > 0) {
        identifier = name;
        // The search is for this exact spelling, semicolon included. The list belongs to the
        // resource owner, and OnReleaseVertexProgram takes the name out again.
        if (program->GetProgramText().find("OPTION ARB_position_invariant;") != std::string::npos)
            m_resourceOwner->m_invariantVertexPrograms.push_back(name);
        return true;
    }
    // A refusal has two causes with different logs. Position 57 prints the driver's message for
    // that place; position -1 with a native result of 0 has no syntax error to show, so the whole
    // program text is printed.
    if (position >= 0) {
        System::LogFunction("\n*** Trapped invalid VP string at position %d:\n***\n%s", position,
                            DriverErrorText());
    } else {
        System::LogFunction("\n*** Vertex program over the native limits:\n***\n%s",
                            program->GetProgramText().c_str());
    }
    // Only one effect is invalidated: the enabled one if there is one, otherwise the applied one.
    if (CoreEffect* effect = GetEnabledEffect()) {
        System::LogFunction("### UberEffect VProgram FAILED!\n");
        effect->Invalidate(false);
    } else if (CoreEffect* applied = GetAppliedEffect()) {
        System::LogFunction("### VProgram FAILED!\n");
        applied->Invalidate(false);
    }
    // The cache must drop the name before it is deleted. GL may hand the same number out again,
    // and a cache that still held it as bound could skip the bind of the new program.
    m_stateCache->ForgetVertexProgram(name);
    GL::DeletePrograms(1, &name);
    identifier = 0;
    return false;
}

// Follows the vertex loader when fragment programs are available. Without them no text is sent:
// the bare name counts as loaded, unless the applied effect needs per-pixel work, in which case
// the load fails so that the effect is invalidated.
bool OpenGLRenderer::OnLoadPixelProgram(ResourceId& identifier, Program* program) {
    GLuint name = 0;
    GL::GenPrograms(1, &name);
    // Stays -1 when no text is sent, so a failure on that path prints neither the driver's message
    // nor the native-limits message.
    GLint position = -1;
    bool loaded = false;
    if (IsAtLeastPartial()) {
        m_stateCache->BindProgram(GL_FRAGMENT_PROGRAM_ARB, name, true);
        position = SendProgramText(GL_FRAGMENT_PROGRAM_ARB, program->GetProgramText());
        loaded = position < 0 && IsProgramUnderNativeLimits(true) > 0;
    } else {
        CoreEffect* applied = GetAppliedEffect();
        // With no applied effect, or one whose PerPixel is false, this gives true; only an applied
        // effect with PerPixel set turns it into a failure.
        loaded = !(applied && applied->PerPixel);
    }
    if (loaded) {
        identifier = name;
        return true;
    }
    if (position >= 0) {
        System::LogFunction("\n*** Trapped invalid FP string at position %d:\n***\n%s", position,
                            DriverErrorText());
    } else if (IsAtLeastPartial()) {
        System::LogFunction("\n*** Fragment program over the native limits:\n***\n%s",
                            program->GetProgramText().c_str());
    }
    if (CoreEffect* effect = GetEnabledEffect()) {
        System::LogFunction("### UberEffect PProgram FAILED!\n");
        effect->Invalidate(false);
    } else if (CoreEffect* applied = GetAppliedEffect()) {
        if (IsApplyingFencePass()) System::LogFunction("### Fence PProgram FAILED!\n");
        // Only reached with a program that was sent and refused: without fragment programs, an
        // applied effect whose PerPixel is false has already counted as loaded above. The fence
        // message is independent, so both lines can appear for one failure.
        if (!applied->PerPixel) System::LogFunction("### Invalidate reverted CoreEffect!\n");
        applied->Invalidate(true);
    }
    // Same order as for vertex programs: forget first, then delete, because the number can be
    // reused.
    m_stateCache->ForgetPixelProgram(name);
    GL::DeletePrograms(1, &name);
    identifier = 0;
    return false;
}

// Serves both kinds of program. The context is restored only if SwitchContext reported a switch.
// On ATI, a renderer that does not own the caps queues the name on the resource owner instead of
// deleting it here.
void OpenGLRenderer::OnReleaseVertexProgram(ResourceId identifier) {
    const bool switched = SwitchContext();
    GLuint name = GLuint(identifier);
    std::erase(m_resourceOwner->m_invariantVertexPrograms, name);
    if (GetVendor() == RV_ATI && !OwnsCaps()) {
        m_resourceOwner->m_deferredProgramDeletions.push_back(name);
    } else {
        GL::DeletePrograms(1, &name);
    }
    if (switched) RestoreContext();
}

// ARB vertex and fragment programs share one set of names and the delete call takes no target, so
// the vertex path works unchanged. A fragment program's name is not in the invariant list, and the
// erase there then removes nothing.
void OpenGLRenderer::OnReleasePixelProgram(ResourceId identifier) {
    OnReleaseVertexProgram(identifier);
}

// Enabling is just a bind through the cache, with false as the last argument where the loaders
// pass true.
void OpenGLRenderer::OnEnableVertexProgram(ResourceId identifier) {
    m_stateCache->BindProgram(GL_VERTEX_PROGRAM_ARB, GLuint(identifier), false);
}
void OpenGLRenderer::OnEnablePixelProgram(ResourceId identifier) {
    m_stateCache->BindProgram(GL_FRAGMENT_PROGRAM_ARB, GLuint(identifier), false);
}
// Disabling sends nothing, so the program stays bound until another one is bound to the same
// target.
void OpenGLRenderer::OnDisableVertexProgram(ResourceId) {}
void OpenGLRenderer::OnDisablePixelProgram(ResourceId) {}

// Changes only the cache's record; the GL program itself is not deleted.
void OpenGLRenderer::ForgetVertexProgram(ResourceId identifier) {
    m_stateCache->ForgetVertexProgram(GLuint(identifier));
}
void OpenGLRenderer::ForgetPixelProgram(ResourceId identifier) {
    m_stateCache->ForgetPixelProgram(GLuint(identifier));
}

namespace {
// Local parameters belong to the program bound to the target, so that program must be enabled
// before its constants are set. Each register takes four floats: base 4 with count 3 fills locals
// 4 to 6 from 12 floats. Constants of kind 1 are dropped without a call.
void SetLocals(GLenum target, int kind, int baseRegister, int count, const float* data) {
    if (kind == 1) return;
    GL::ProgramLocalParameters4fv(target, GLuint(baseRegister), count, data);
}
}  // namespace

void OpenGLRenderer::SetVertexProgramConstants(int kind, int baseRegister, int registerCount,
                                               const float* data) {
    SetLocals(GL_VERTEX_PROGRAM_ARB, kind, baseRegister, registerCount, data);
}
void OpenGLRenderer::SetPixelProgramConstants(int kind, int baseRegister, int registerCount,
                                              const float* data) {
    SetLocals(GL_FRAGMENT_PROGRAM_ARB, kind, baseRegister, registerCount, data);
}

// ---- Lights -------------------------------------------------------------------------------

namespace {
// GL numbers its lights consecutively, so light 3 becomes GL_LIGHT3. The index is not checked
// against the number of lights GL offers.
GLenum LightOf(int light) { return GLenum(GL_LIGHT0 + light); }
}  // namespace

void OpenGLRenderer::SetLightAmbient(int light, const ColorRGB* color) {
    m_stateCache->Lightv(LightOf(light), GL_AMBIENT, &color->r);
}
void OpenGLRenderer::SetLightDiffuse(int light, const ColorRGB* color) {
    m_stateCache->Lightv(LightOf(light), GL_DIFFUSE, &color->r);
}
void OpenGLRenderer::SetLightSpecular(int light, const ColorRGB* color) {
    m_stateCache->Lightv(LightOf(light), GL_SPECULAR, &color->r);
}

void OpenGLRenderer::SetLightAttenuation(int light, float constant, float linear, float quadratic) {
    if (constant > 0.0f && constant != 1.0f)
        m_stateCache->Light(LightOf(light), GL_CONSTANT_ATTENUATION, constant);
    if (linear > 0.0f) m_stateCache->Light(LightOf(light), GL_LINEAR_ATTENUATION, linear);
    if (quadratic > 0.0f) m_stateCache->Light(LightOf(light), GL_QUADRATIC_ATTENUATION, quadratic);
}

// GL transforms the position by the model-view matrix loaded at the time of the call, so the
// matching matrix must be in place first. A w of 0 makes the light directional; 1 makes it a point
// in space.
void OpenGLRenderer::SetLightPosition(int light, const Vector3f* position, float w) {
    const GLfloat values[4] = {position->x, position->y, position->z, w};
    m_stateCache->Lightv(LightOf(light), GL_POSITION, values);
}

void OpenGLRenderer::SetLightSpotDirection(int light, const Vector3f* direction) {
    const GLfloat values[3] = {direction->x, direction->y, direction->z};
    m_stateCache->Lightv(LightOf(light), GL_SPOT_DIRECTION, values);
}

void OpenGLRenderer::SetLightSpotExponent(int light, float exponent) {
    m_stateCache->Light(LightOf(light), GL_SPOT_EXPONENT, exponent);
}
// The angle is passed on unconverted. GL expects degrees, from 0 to 90, or 180 for a light without
// a cone.
void OpenGLRenderer::SetLightSpotCutoff(int light, float angle) {
    m_stateCache->Light(LightOf(light), GL_SPOT_CUTOFF, angle);
}

// ---- Texture matrices -----------------------------------------------------------------------

// GL enters the texture matrix mode only when a load reaches it: most brackets load
// matrices the cache already holds, and then no mode switch is sent at all. Gathered
// pictures carry their texture coordinates: a matrix loaded after them changes none.
void OpenGLRenderer::BeginTextureMatrices() {
    LeaveTextRunKeepingPictures();
    // Only marks the bracket as open; GL's own mode is untouched until a load needs it.
    // EndTextureMatrices puts the value back to 0.
    m_matrixMode = 2;
}

// Must run after the unit is selected and before the load: GL keeps one texture matrix per unit,
// and neither the question to the cache nor the load names a unit. Once entered, the mode holds
// for the rest of the bracket.
void OpenGLRenderer::EnterTextureMatrixMode(const float* matrix) {
    if (m_textureModeEntered || !m_stateCache->WouldLoadTextureMatrix(matrix)) return;
    glMatrixMode(GL_TEXTURE);
    m_textureModeEntered = true;
}

void OpenGLRenderer::LoadTextureMatrix(const Matrix4f* matrix, int unit, bool) {
    LeaveTextRunKeepingPictures();
    // A negative unit keeps the active one; unit 2 selects GL_TEXTURE2.
    if (unit >= 0) m_stateCache->ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    EnterTextureMatrixMode(matrix->Data());
    m_stateCache->LoadTextureMatrix(matrix->Data());
}

void OpenGLRenderer::LoadIdentityTextureMatrix(int unit) {
    LeaveTextRunKeepingPictures();
    if (unit >= 0) m_stateCache->ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    EnterTextureMatrixMode(Matrix4f::IDENTITY.Data());
    m_stateCache->LoadTextureIdentity();
}

void OpenGLRenderer::EndTextureMatrices() {
    LeaveTextRunKeepingPictures();
    // The world and view loads below call glLoadMatrixf without choosing a mode, so they rely on
    // GL being back in model-view mode after each bracket.
    if (m_textureModeEntered) glMatrixMode(GL_MODELVIEW);
    m_textureModeEntered = false;
    m_matrixMode = 0;
}

// ---- Camera-driven state --------------------------------------------------------------------

void OpenGLRenderer::OnFrameChange(bool keepMatrix) {
    LeaveTextRun();
    Renderer::OnFrameChange(keepMatrix);
    // Loaded after the base class call, so that a view matrix changed there is the one sent. It
    // goes to the current matrix mode, which this class keeps at model-view between changes.
    if (m_loadFixedFunctionMatrices) glLoadMatrixf(m_viewMatrix.Data());
}

void OpenGLRenderer::OnFrustumChange(bool keepMatrix) {
    LeaveTextRun();
    Renderer::OnFrustumChange(keepMatrix);
    if (!m_loadFixedFunctionMatrices) return;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_projectionMatrix.Data());
    // Goes back to model-view because the other matrix loads do not set the mode themselves.
    glMatrixMode(GL_MODELVIEW);
}

// The model-view matrix is the view matrix outside a geometry's draw: a draw loads
// world x view and gives the view back afterwards (one call each, no stack).
void OpenGLRenderer::PushWorldTransformation() {
    Renderer::PushWorldTransformation();
    // The world matrix is refreshed even when no fixed-function matrices are loaded; only the GL
    // load below depends on that flag.
    if (m_currentGeometry) m_currentGeometry->World.GetHomogeneous(m_worldMatrix);
    if (!m_loadFixedFunctionMatrices) return;
    const Matrix4f modelView = m_worldMatrix * m_viewMatrix;
    glLoadMatrixf(modelView.Data());
}

void OpenGLRenderer::PopWorldTransformation() {
    if (m_loadFixedFunctionMatrices) glLoadMatrixf(m_viewMatrix.Data());
}

// The port's fractions all apply to one size: the render target's while one is enabled,
// else the window's (never the target's origin with the window's extent).
void OpenGLRenderer::OnViewportChange() {
    LeaveTextRun();
    // Without a state cache there is nowhere to send the viewport, so the change is skipped before
    // any context switch.
    if (!m_stateCache) return;
    const bool switched = SwitchContext();
    // Without a camera the port covers the whole target. Bottom is 0 and top 1 because GL counts
    // window rows upwards.
    float left = 0.0f, right = 1.0f, top = 1.0f, bottom = 0.0f;
    if (m_camera) m_camera->GetViewport(left, right, top, bottom);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    // Adding 0.5 before the cut to int rounds to the nearest pixel. With left 0.25, right 0.75 and
    // width 801, x is 200.75 cut to 200 and the extent is 401. The extent is rounded by itself,
    // not as a difference of rounded edges.
    m_stateCache->Viewport(int(left * float(width) + 0.5f), int(bottom * float(height) + 0.5f),
                           int((right - left) * float(width) + 0.5f),
                           int((top - bottom) * float(height) + 0.5f));
    if (switched) RestoreContext();
}

void OpenGLRenderer::OnDepthRangeChange() {
    // GL's full depth range is used when there is no camera.
    float nearDepth = 0.0f, farDepth = 1.0f;
    if (m_camera) m_camera->GetDepthRange(nearDepth, farDepth);
    m_stateCache->DepthRange(nearDepth, farDepth);
}

}  // namespace QOR
