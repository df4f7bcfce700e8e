// Dx9Renderer over a recording device: loading, binding and releasing programs, and the
// failure paths that make the effect regenerate.
#include <gtest/gtest.h>

#include "graphics/Program.h"
#include "renderer/d3d9/Dx9FixedPrograms.h"
#include "scene/Camera.h"
#include "shading/CoreEffect.h"
#include "shading/RenderingCaps.h"
#include "support/Dx9TestSupport.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using Test::CountCalls;
using Test::LogCapture;

// The position comes from the invariant option and the colour from the material's diffuse, so the
// translated shader needs just one constant, which the first test looks up.
const char* const VERTEX_TEXT =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, state.material.diffuse;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\nEND\n";
// The parameter of four equal halves is chosen so that the translation can fold it into one
// component of its own constant register.
const char* const PIXEL_TEXT =
    "!!ARBfp1.0\nTEMP TexColor;\nPARAM _0_5 = {0.5,0.5,0.5,0.5};\nTEX TexColor, "
    "fragment.texcoord[0], texture[0], 2D;\nMUL result.color, TexColor, _0_5;\nEND\n";

// Gives each caller a new Program, so no translated text, identifier or shader carries over from
// one case to the next.
ObjectPointer<Program> MakeProgram(const std::string& text) {
    ObjectPointer<Program> program = new Program;
    program->SetProgramText(text);
    return program;
}

// Searches for a part of an entry, so a caller can pass just the beginning of a line whose end
// varies, such as a trap line that stops at its opening parenthesis. The callers keep a LogCapture
// alive while they ask.
bool Logged(const std::string& text) {
    for (const std::string& entry : LogCapture::Entries())
        if (entry.find(text) != std::string::npos) return true;
    return false;
}

class Dx9ProgramsTest : public Test::Dx9Fixture {};

TEST_F(Dx9ProgramsTest, ProgramsTranslateOnceAndBindTheirShaders) {
    ObjectPointer<Program> vertex = MakeProgram(VERTEX_TEXT);
    ObjectPointer<Program> pixel = MakeProgram(PIXEL_TEXT);
    ASSERT_TRUE(m_window->EnableVertexProgram(vertex));
    ASSERT_TRUE(m_window->EnablePixelProgram(pixel));
    // The recording device's profile has the extended versions.
    EXPECT_EQ(vertex->GetTranslatedText().substr(0, 53),
              "vs_2_x\ndcl_position v15\ndcl_texcoord0 v0\nmov oD0, c4\n");
    // The whole text is compared. The register c0 is defined as 0, 1, 0.5, 2.0, so the source's
    // factor of 0.5 becomes its third component, c0.z.
    EXPECT_EQ(pixel->GetTranslatedText(),
              "ps_2_x\ndcl t0\ndef c0, 0, 1, 0.5, 2.0\ndcl_2d s0 \n"
              "texld r0, t0, s0\nmul oC0, r0, c0.z\n");
    // The single constant is the diffuse colour. Its base register 4 must agree with the c4 that
    // the translated text reads, or the renderer would fill a register the shader ignores.
    ASSERT_EQ(vertex->GetConstants().size(), 1u);
    EXPECT_EQ(vertex->GetConstants()[0].Type, 26);
    EXPECT_EQ(vertex->GetConstants()[0].BaseRegister, 4);
    const std::vector<std::string> calls = Take();
    EXPECT_EQ(CountCalls(calls, "CreateVertexShader"), 1);
    EXPECT_EQ(CountCalls(calls, "CreatePixelShader"), 1);
    EXPECT_TRUE(QOR::Test::Contains(calls, "SetVertexShader(shader)"));
    EXPECT_TRUE(QOR::Test::Contains(calls, "SetPixelShader(shader)"));
    // Vertex and pixel shaders are counted together: 2 here, 1 after the vertex program is
    // released, and 2 again once it is reloaded.
    EXPECT_EQ(m_device->LiveShaders(), 2);

    // Loaded again, the program's stored text is assembled without a new translation.
    vertex->GetTranslatedText() += "; kept\n";
    m_window->ReleaseVertexProgram(vertex);
    EXPECT_EQ(m_device->LiveShaders(), 1);
    ASSERT_TRUE(m_window->EnableVertexProgram(vertex));
    // The marker appended above would be missing here if the source had been translated a second
    // time.
    EXPECT_EQ(m_device->AssembledTexts.back(), vertex->GetTranslatedText());
    EXPECT_EQ(m_device->LiveShaders(), 2);
    // Empties the record, because the comparison below expects the exact list of calls made by the
    // two disables.
    Take();

    // Disabling sends null shaders; releasing the programs releases every shader.
    m_window->OnDisableVertexProgram(0);
    m_window->OnDisablePixelProgram(0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"SetVertexShader(null)", "SetPixelShader(null)"}));
    vertex = nullptr;
    pixel = nullptr;
    EXPECT_EQ(m_device->LiveShaders(), 0);
}

TEST_F(Dx9ProgramsTest, SolidColourDrawingKeepsItsShadersButTurnsTextureTransformsOff) {
    ObjectPointer<Program> vertex = MakeProgram(VERTEX_TEXT);
    ObjectPointer<Program> pixel = MakeProgram(PIXEL_TEXT);
    ASSERT_TRUE(m_window->EnableVertexProgram(vertex));
    ASSERT_TRUE(m_window->EnablePixelProgram(pixel));
    // Stage 1 first gets a nonzero value. The cache drops a state equal to the one it holds, so
    // without this the write of 0 expected below might not reach the device.
    m_window->GetStateCache()->SetTextureStageState(1, Dx9::TSS_TEXTURETRANSFORMFLAGS,
                                                    Dx9::TTFF_COUNT2);
    Take();
    m_window->SetSolidColorPrograms(true, false, false);
    // Binding goes by the identifier stored when the program was loaded, so nothing is assembled
    // at this point.
    m_window->OnEnableVertexProgram(vertex->GetIdentifier(m_window));
    m_window->OnEnablePixelProgram(pixel->GetIdentifier(m_window));
    const std::vector<std::string> calls = Take();
    EXPECT_EQ(CountCalls(calls, "SetVertexShader"), 0);
    EXPECT_EQ(CountCalls(calls, "SetPixelShader"), 0);
    EXPECT_TRUE(
        QOR::Test::Contains(calls, QOR::Test::StageLine(1, Dx9::TSS_TEXTURETRANSFORMFLAGS, 0)));
    // The first flag is true in both calls, so the different result comes from the last two. The
    // exact list below also shows that the texture transform flags are not sent again.
    m_window->SetSolidColorPrograms(true, true, true);
    m_window->OnEnablePixelProgram(pixel->GetIdentifier(m_window));
    EXPECT_EQ(Take(), std::vector<std::string>{"SetPixelShader(shader)"});
}

TEST_F(Dx9ProgramsTest, RefusedProgramsLogTrapLinesAndInvalidateTheEffect) {
    // One way for a program to be refused: which Enable method loads it, its source, the
    // assembler's warning, and the start of the log line that must report it.
    struct Refusal {
        const char* Name;
        bool Vertex;
        std::string Text;
        std::string Warning;
        const char* Trap;
    };
    // The first row uses a well-formed text, so a warning alone is enough to refuse a shader. The
    // second depends on the translation passing the unknown operand through, where the recording
    // device rejects it.
    const Refusal cases[] = {
        {"vertex warning", true, VERTEX_TEXT, "warning: unused input",
         "\n*** Trapped invalid vertex shader ("},
        {"pixel error", false, "!!ARBfp1.0\nMOV result.color, fragment.bogus;\nEND\n", "",
         "\n*** Trapped invalid pixel shader ("},
    };
    for (const Refusal& c : cases) {
        LogCapture log;
        m_device->AssemblerWarning = c.Warning;
        // Set for both rows, but the vertex text holds no such instruction, so this rejection
        // cannot decide the first row.
        m_device->AssemblerRejects = {"mov oC0, fragment.bogus"};
        // The effect has to be enabled before the program is loaded, since a failed load marks the
        // effect that is enabled at that moment.
        ObjectPointer<CoreEffect> uber = new CoreEffect;
        m_window->EnableEffect(uber, false);
        ObjectPointer<Program> program = MakeProgram(c.Text);
        EXPECT_FALSE(c.Vertex ? m_window->EnableVertexProgram(program)
                              : m_window->EnablePixelProgram(program))
            << c.Name;
        EXPECT_EQ(program->GetIdentifier(m_window), 0u) << c.Name;
        EXPECT_TRUE(Logged(c.Trap)) << c.Name;
        // Besides the trap line, the assembler's own message must be logged: the row's warning, or
        // the operand named in the rejection.
        EXPECT_TRUE(Logged(c.Warning.empty() ? "fragment.bogus" : c.Warning)) << c.Name;
        EXPECT_TRUE(Logged(c.Vertex ? "### UberEffect VProgram FAILED!\n"
                                    : "### UberEffect PProgram FAILED!\n"))
            << c.Name;
        // The enabled effect is invalidated without revert.
        EXPECT_FALSE(uber->IsValid()) << c.Name;
        EXPECT_TRUE(uber->PerPixel) << c.Name;
        EXPECT_EQ(m_window->GetLastResult(), 0) << c.Name;
        EXPECT_EQ(m_device->LiveShaders(), 0) << c.Name;
        // Takes the effect out of the renderer before its pointer goes out of scope, so the next
        // row starts without one.
        m_window->EnableEffect(nullptr, false);
    }
}

TEST_F(Dx9ProgramsTest, RefusedDevicesAndTranslationsLeaveNoIdentifier) {
    // The device refuses the assembled shader: no identifier, no shader, result 0.
    m_device->FailingCalls = {"CreatePixelShader"};
    ObjectPointer<Program> pixel = MakeProgram(PIXEL_TEXT);
    EXPECT_FALSE(m_window->EnablePixelProgram(pixel));
    EXPECT_EQ(pixel->GetIdentifier(m_window), 0u);
    EXPECT_EQ(m_window->GetLastResult(), 0);
    // The same program object loads once the device accepts it, so a failed attempt does not mark
    // it as permanently bad.
    m_device->FailingCalls.clear();
    EXPECT_TRUE(m_window->EnablePixelProgram(pixel));

    // A light above 7 is refused before assembly, with a log line.
    LogCapture log;
    ObjectPointer<Program> vertex =
        MakeProgram("!!ARBvp1.0\nMOV result.color, state.light[8].diffuse;\nEND\n");
    // The pixel program above was assembled too, so the record is emptied before the assembler
    // calls are counted.
    Take();
    EXPECT_FALSE(m_window->EnableVertexProgram(vertex));
    EXPECT_EQ(CountCalls(Take(), "AssembleShader"), 0);
    EXPECT_TRUE(vertex->GetTranslatedText().empty());
    EXPECT_TRUE(Logged("*** Program not translated: unit index out of range"));
}

TEST_F(Dx9ProgramsTest, CameraChangesSetTheViewportFromTheBottomLeftAndTheMatrices) {
    Dx9Renderer* window = MakeWindow(400, 300);
    window->MakeCurrent(false);
    ObjectPointer<Camera> camera = new Camera;
    // The edges are fractions of the 400 by 300 window. From 0.25 to 0.75 across gives X 100 and
    // width 200. From 0 to 0.5 up from the bottom gives height 150, and measured from the top, Y
    // is 300 - 150 = 150.
    ASSERT_TRUE(camera->SetViewport(0.25f, 0.75f, 0.5f, 0.0f, false));
    Take();
    window->SetCamera(camera, true);
    const Dx9::D3DVIEWPORT9& viewport = window->GetStateCache()->GetViewportValue();
    EXPECT_EQ(viewport.X, 100u);
    EXPECT_EQ(viewport.Y, 150u);
    EXPECT_EQ(viewport.Width, 200u);
    EXPECT_EQ(viewport.Height, 150u);
    const std::vector<std::string> calls = Take();
    // Projection, then the projection again for the new viewport's size (its half-pixel
    // shift), view, world.
    EXPECT_EQ(CountCalls(calls, "SetTransform"), 4);
    // A depth-range change without a camera keeps the range in force.
    window->SetCamera(nullptr, false);
    window->OnDepthRangeChange();
    // Starts outside the valid range, so the 0 and 1 below must have been written by
    // GetDepthRange.
    float minZ = -1.0f, maxZ = -1.0f;
    window->GetStateCache()->GetDepthRange(minZ, maxZ);
    EXPECT_EQ(minZ, 0.0f);
    EXPECT_EQ(maxZ, 1.0f);
    EXPECT_EQ(window->GetStateCache()->GetViewportValue().X, 100u);
}

TEST(Dx9FixedProgramsTest, TextsEndEveryLineWithABlank) {
    EXPECT_EQ(Dx9FixedPrograms::Text(Dx9FixedPrograms::CLIP, false),
              "ps_2_0 \ndcl v0 \ndcl t0 \ntexkill t0 \nmov oC0, v0 \n");
    const std::string fade = Dx9FixedPrograms::Text(Dx9FixedPrograms::FADE, true);
    // The 24 characters are the version line, which has no blank before its line break, and the
    // position declaration, which has one.
    EXPECT_EQ(fade.substr(0, 24), "vs_1_1\ndcl_position v0 \n");
    // Dropping the six characters of the version leaves the body both programs share. The combined
    // program is that body under vs_2_0 with two more instructions, so an edit to the fade text
    // changes both.
    EXPECT_EQ(Dx9FixedPrograms::Text(Dx9FixedPrograms::FADE_AND_CLIP, false),
              "vs_2_0" + fade.substr(6) + "dp4 r0.z, v0, c7 \nmul oT0, r0.z, c5.z \n");
    EXPECT_NE(Dx9FixedPrograms::Text(Dx9FixedPrograms::CHANNEL_CUBE, false).find("dcl_cube s0 \n"),
              std::string::npos);
}

TEST_F(Dx9ProgramsTest, TheOwnerCreatesTheFixedProgramsItsProfileAllows) {
    m_owner->LoadResources();
    // The owner loads the fixed programs and the window hands out the same set. The pointer is
    // used again after the release and the reload below.
    const Dx9FixedPrograms* fixed = m_window->GetFixedPrograms();
    ASSERT_NE(fixed, nullptr);
    const bool editing = m_owner->GetCaps()->GetCapability(CT_EDITINGCONTEXT) > 0;
    for (int i = 0; i < Dx9FixedPrograms::QUANTITY; ++i) {
        const auto id = Dx9FixedPrograms::Id(i);
        // The order of the ids matters: those below CHANNEL_2D must exist on this device, those
        // from it onwards just with an editing context. An id added on the wrong side of that
        // boundary breaks this check.
        EXPECT_EQ(fixed->Exists(id), id < Dx9FixedPrograms::CHANNEL_2D || editing) << i;
    }
    // Every text assembled starts with its profile; a refused program stays null and its
    // message is logged.
    for (const std::string& text : m_device->AssembledTexts)
        EXPECT_TRUE(text.rfind("vs_2_0\n", 0) == 0 || text.rfind("ps_2_0 \n", 0) == 0);
    m_owner->ReleaseResources();
    EXPECT_EQ(m_device->LiveShaders(), 0);
    EXPECT_FALSE(fixed->Exists(Dx9FixedPrograms::FADE));

    LogCapture log;
    // The trailing blank is part of the instruction line as the fixed texts write it, and the log
    // message quotes it the same way.
    m_device->AssemblerRejects = {"texkill t0 "};
    m_owner->LoadResources();
    EXPECT_FALSE(fixed->Exists(Dx9FixedPrograms::CLIP));
    // A refusal stays with its own program, so the others of the set remain usable.
    EXPECT_TRUE(fixed->Exists(Dx9FixedPrograms::EXPOSURE));
    EXPECT_TRUE(Logged("invalid instruction 'texkill t0 '"));
}

}  // namespace
}  // namespace QOR
