// LightWave scene comment commands: "lua" scripts joined per item, "proj" projectors on
// lights applied at assembly, "dlod" and "dlodLevel" switches with their levels, amounts and
// modes, and the messages of commands that fail.
#include <gtest/gtest.h>

#include <cfloat>

#include "LightWaveSceneTestSupport.h"
#include "graphics/Texture.h"
#include "scene/DlodNode.h"
#include "scene/LightNode.h"
#include "scripting/Script.h"
#include "shading/LightingAtom.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using namespace Test;

// Imports scenes whose items carry commands in comment lines and checks what each command leaves
// behind: a script on the item, a projected texture on a light's atom, or a switch node in the
// item's place. Null writes a null object around the given command lines, and Logged looks for the
// message of a command that failed. A failing command must not stop the import, so those tests
// check the resulting tree as well as the log. Tests that look at messages create their LogCapture
// before the import.
class LightWaveSceneCommand : public LightWaveSceneTest {
protected:
    // The whole entry must match, including its closing newline.
    static bool Logged(const std::string& line) {
        const auto& entries = LogCapture::Entries();
        return std::find(entries.begin(), entries.end(), line) != entries.end();
    }
    // The command lines stand between the motion and ShadowOptions, so they fall within the item's
    // own section. Each must end with a newline.
    static std::string Null(const std::string& name, const std::string& lines) {
        return "AddNullObject " + name + "\nObjectMotion\n" + MotionBlock() + lines +
               "ShadowOptions 0\n";
    }
};

TEST_F(LightWaveSceneCommand, LuaScriptsJoinPerItem) {
    LogCapture log;
    Put("a.lua", "print('a')");
    Put("b.lua", "print('b')");
    ObjectPointer<Node> root =
        ImportScene("LWSC\n3\n" + Null("N",
                                       "// lua a.lua\n// lua b.lua\n// lua\n"
                                       "// lua missing.lua\n// frobnicate x\n"));
    ASSERT_TRUE(root);
    Script* script = root->GetChild(0)->GetScript();
    ASSERT_TRUE(script);
    // Names are joined with a space and texts with a newline, in the order of the commands. The
    // three failing commands after them add nothing to either.
    EXPECT_EQ(script->GetName(), "a.lua b.lua");
    EXPECT_EQ(script->GetText(), "print('a')\nprint('b')");
    EXPECT_TRUE(Logged("Missing script name for object N\n"));
    EXPECT_TRUE(Logged("Cannot locate script missing.lua for object N!\n"));
    EXPECT_TRUE(Logged("Command 'frobnicate' is unknown for object N\n"));
}

TEST_F(LightWaveSceneCommand, ProjectorsTakeBlendWrapAndLinearFilter) {
    struct Case {
        const char* words;
        int32_t blend;
        int32_t wrap;
    };
    // Each case leaves something out to show the defaults: "edge x" names no blend mode and gets
    // BM_REPLACE, with the unknown word x passed over, and "add falloff 2" names no wrap and gets
    // CLAMP.
    const Case cases[] = {
        {"multiply repeat", TextureAtom::BM_MULTIPLY, Texture::REPEAT},
        {"edge x", TextureAtom::BM_REPLACE, Texture::CLAMP_EDGE},
        {"add falloff 2", TextureAtom::BM_ADD, Texture::CLAMP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string light = "AddLight\nLightName Spot\nLightMotion\n" + MotionBlock() +
                                  "LightType 2\nLightConeAngle 30\n// proj slide.tga " + c.words +
                                  "\nShadowType 0\n";
        // Parent 20000000 names the scene's first light, so the camera hangs below Spot.
        const std::string camera = "AddCamera\nCameraName Eye\nCameraMotion\n" +
                                   MotionBlock({}, 6) + "ParentItem 20000000\n" +
                                   "FrameSize 256 256\nPixelAspect 1\n";
        ObjectPointer<Node> root = ImportScene("LWSC\n3\n" + light + camera);
        ASSERT_TRUE(root);
        LightingAtom* atom = nullptr;
        // The light's atom sits on the root under the light's name with "_LA" added; other atoms
        // may be there, so it is searched for.
        for (int i = 0; i < root->GetShadingAtomQuantity(); ++i)
            if (root->GetShadingAtom(i)->GetName() == "Spot_LA")
                atom = DynamicCast<LightingAtom>(root->GetShadingAtom(i));
        ASSERT_TRUE(atom);
        EXPECT_TRUE(atom->RemoveBackProjection);
        TextureAtom* texture = atom->GetProjection();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->BlendMode, c.blend);
        EXPECT_EQ(texture->GetWrap(-1), c.wrap);
        EXPECT_EQ(texture->GetFilter(), Texture::LINEAR);
    }
}

TEST_F(LightWaveSceneCommand, ProjectorWithoutOptionsOrOnAnObjectRecordsNothing) {
    LogCapture log;
    Put("Objects/box.lwo", TriangleObject("box"));
    ObjectPointer<Node> root = ImportScene(
        "LWSC\n3\nLoadObjectLayer 1 Objects/box.lwo\n// proj slide.tga multiply repeat\n" +
        Null("N", "// proj slide.tga\n"));
    ASSERT_TRUE(root);
    EXPECT_TRUE(Logged("Command 'proj' is unknown for object N\n"));
    // Both the object and the null are still imported in spite of their commands.
    EXPECT_EQ(root->GetFilledQuantity(), 2);
}

// The null's command gives the mode, the file, the amount 50 and the range 10 to 100; dlodLevel
// adds a further layer of the same file. The box's command has its amount before the file name and
// no mode or range, so it shows the free word order and the defaults.
TEST_F(LightWaveSceneCommand, DlodSwitchesTakeTheirLevels) {
    Put("Objects/far.lwo", TriangleObject("far", 5.0f, 2));
    Put("Objects/box.lwo", TriangleObject("box"));
    ObjectPointer<Node> root = ImportScene(
        "LWSC\n3\n" +
        Null("N", "// dlod distance Objects/far.lwo 50 10 100\n// dlodLevel 40 layer2\n") +
        "LoadObjectLayer 1 Objects/box.lwo\nParentItem 10000000\n"
        "// dlod 20 Objects/far.lwo\n");
    ASSERT_TRUE(root);
    // One child, because the box has the null as its parent and the switch has taken the null's
    // place below the root.
    ASSERT_EQ(root->GetFilledQuantity(), 1);
    DlodNode* dlod = DynamicCast<DlodNode>(root->GetChild(0));
    ASSERT_TRUE(dlod);
    EXPECT_EQ(dlod->GetName(), "N_dlod");
    EXPECT_EQ(dlod->GetSelectMode(), DlodNode::SM_DISTANCE);
    EXPECT_FLOAT_EQ(dlod->GetMin(), 10.0f);
    EXPECT_FLOAT_EQ(dlod->GetMax(), 100.0f);
    ASSERT_EQ(dlod->GetQuantity(), 3);
    Node* level0 = DynamicCast<Node>(dlod->GetChild(0));
    ASSERT_TRUE(level0);
    EXPECT_EQ(level0->GetName(), "N");
    // The dlod command names no layer, so the file's first one becomes level 1.
    EXPECT_EQ(dlod->GetChild(1)->GetName(), "layer1");
    EXPECT_EQ(dlod->GetChild(2)->GetName(), "layer2");
    // An amount belongs to the level before the one its command adds: 50 from dlod goes to the
    // item itself, 40 from dlodLevel to layer1. The last level has no command after it and gets
    // FLT_MAX.
    EXPECT_FLOAT_EQ(dlod->GetAmount(0), 50.0f);
    EXPECT_FLOAT_EQ(dlod->GetAmount(1), 40.0f);
    EXPECT_FLOAT_EQ(dlod->GetAmount(2), FLT_MAX);

    // The object parented to the null hangs below level 0 as a switch of its own.
    Spatial* last = level0->GetChild(level0->GetQuantity() - 1);
    DlodNode* inner = DynamicCast<DlodNode>(last);
    ASSERT_TRUE(inner);
    // Without a mode word the switch selects by this mode, and without a range it runs from 0 to
    // FLT_MAX.
    EXPECT_EQ(inner->GetSelectMode(), DlodNode::SM_SCREENCOVERAGE_FROM_DISTANCE);
    EXPECT_FLOAT_EQ(inner->GetMin(), 0.0f);
    EXPECT_FLOAT_EQ(inner->GetMax(), FLT_MAX);
    EXPECT_FLOAT_EQ(inner->GetAmount(0), 20.0f);
}

TEST_F(LightWaveSceneCommand, FailingDlodLeavesTheItem) {
    LogCapture log;
    Put("Objects/far.lwo", TriangleObject("far"));
    // A names a file that does not exist; B names a file that loads but has no layer called
    // nolayer.
    ObjectPointer<Node> root =
        ImportScene("LWSC\n3\n" + Null("A", "// dlod distance Objects/none.lwo\n") +
                    Null("B", "// dlod 10 nolayer Objects/far.lwo\n"));
    ASSERT_TRUE(root);
    EXPECT_TRUE(Logged("Cannot load LOD file 'Objects/none.lwo'\n"));
    // This message gives the file name without its folder, unlike the one above, which repeats the
    // path as written in the scene.
    EXPECT_TRUE(Logged("Cannot get target layer in LOD object 'far.lwo'\n"));
    ASSERT_EQ(root->GetFilledQuantity(), 2);
    // Both nulls stay directly below the root, with no switch put in their place.
    EXPECT_FALSE(DynamicCast<DlodNode>(root->GetChild(0)));
    EXPECT_FALSE(DynamicCast<DlodNode>(root->GetChild(1)));
}

}  // namespace
}  // namespace QOR
