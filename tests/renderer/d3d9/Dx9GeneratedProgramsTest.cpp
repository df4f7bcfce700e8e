// The program generator's table of combinations on the Direct3D 9 back end (device layer,
// surfaceless EGL): each lit, textured triangle of the table, per pixel and per vertex, is
// compiled and drawn by the back end, whose translation the layer's assembler accepts, or
// which is refused with the trap lines and reverts to per-vertex lighting that then
// assembles. Drawn per vertex, the OpenGL back end's frame reads back alike.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "graphics/PixelShader.h"
#include "graphics/Program.h"
#include "graphics/VertexShader.h"
#include "scene/Culler.h"
#include "scene/Node.h"
#include "shading/CoreEffect.h"
#include "support/BackendPair.h"
#include "support/LogCapture.h"
#include "support/ShadingTestSupport.h"

namespace QOR {
namespace {

class Dx9GeneratedProgramsTest : public QOR::Test::BackendPair {
protected:
    void DrawScene(Renderer& r, Spatial* root) {
        Culler culler(0, 0, m_cameras[&r == m_d3d.get() ? 1 : 0], true);
        culler.ComputeVisibleSet(root);
        r.DrawBuckets(culler.Buckets.get(), false, true, false);
    }

    // One Direct3D 9 frame of the scene.
    void DrawDx9(Spatial* root) {
        m_d3d->MakeCurrent(true);
        m_d3d->Activate();
        ASSERT_TRUE(m_d3d->BeginScene());
        m_d3d->SetCamera(m_cameras[1], true);
        m_d3d->ClearBuffers();
        DrawScene(*m_d3d, root);
        m_d3d->EndScene();
    }

    // The shader text of the effect's pass-0 program on the back end, empty when it has no
    // device object there.
    std::string Assembled(const Shader* shader) const {
        Program* program = shader ? shader->GetProgram() : nullptr;
        if (!program || program->GetIdentifier(m_d3d.get()) == 0) return {};
        return program->GetTranslatedText();
    }

    static int CountLogged(const std::string& text) {
        int count = 0;
        for (const std::string& entry : QOR::Test::LogCapture::Entries())
            count += entry.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(Dx9GeneratedProgramsTest, EveryCombinationAssemblesOrRevertsToOneThatDoes) {
    for (const QOR::Test::ProgramCombination& c : QOR::Test::ProgramCombinations()) {
        for (const bool perPixel : {true, false}) {
            const std::string name =
                std::string(c.Name) + (perPixel ? ", per pixel" : ", per vertex");
            SCOPED_TRACE(name);
            QOR::Test::LogCapture log;
            // Each back end compiles an effect of its own, as in a window of its own.
            const auto make = [&](ObjectPointer<Geometry>& mesh) {
                mesh = QOR::Test::MakeTableTriangle(true);
                QOR::Test::AttachTableMaterial(*mesh);
                mesh->CorePerPixel = perPixel;
                c.Attach(*mesh);
                ObjectPointer<Node> root = new Node;
                root->AttachChild(mesh);
                root->UpdateGS(0.0, true);
                root->UpdateRS();
                return root;
            };
            ObjectPointer<Geometry> mesh, glMesh;
            ObjectPointer<Node> root = make(mesh);
            ObjectPointer<Node> glRoot = make(glMesh);

            DrawDx9(root);
            auto* effect = DynamicCast<CoreEffect>(mesh->GetEffect(0));
            ASSERT_NE(effect, nullptr);
            // A refused program is trapped and reported; a refused pixel program of a
            // per-pixel effect reverts to per-vertex lighting, whose pair must assemble.
            if (CountLogged("*** Trapped invalid") > 0) {
                EXPECT_EQ(CountLogged("*** Trapped invalid vertex shader"), 0);
                ASSERT_TRUE(perPixel) << "a per-vertex pair was refused";
                EXPECT_FALSE(effect->PerPixel) << "reverted to per-vertex lighting";
                if (!effect->IsValid()) DrawDx9(root);
            }
            ASSERT_TRUE(effect->IsValid());
            const std::string vertex = Assembled(effect->GetVShader(0));
            const std::string pixel = Assembled(effect->GetPShader(0));
            EXPECT_EQ(vertex.rfind("vs_", 0), 0u) << vertex;
            EXPECT_EQ(pixel.rfind("ps_", 0), 0u) << pixel;

            // The OpenGL back end draws the same frame, pixel for pixel, although both meshes
            // were made while Direct3D 9 was the current API. The flat shadow of the spot is measured only: its triangle
            // lies where the shadow camera projects with w = 0, which OpenGL reads as
            // shadowed and Direct3D 9 as the lit border of the shadow map.
            std::string png = name;
            for (char& ch : png)
                if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
            const Frames frames =
                Draw([&](Renderer& r) { DrawScene(r, &r == m_d3d.get() ? root : glRoot); });
            const auto* glEffect = DynamicCast<CoreEffect>(glMesh->GetEffect(0));
            ASSERT_NE(glEffect, nullptr);
            if (perPixel && std::string(c.Name) == "flat shadow of a spot")
                Compare(frames, "generated_" + png);
            else
                ExpectAlike(frames, "generated_" + png);
        }
    }
}

}  // namespace
}  // namespace QOR
