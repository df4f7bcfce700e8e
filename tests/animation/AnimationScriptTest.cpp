// Runs every script in tests/animation/lua/ (QOR.Controller and its subclasses) in a fresh
// script machine. Controllers have no script constructors; besides the shared assertions the
// scripts see these makers, each answering a new controller owned by the script:
//   new_keyframe()        an empty keyframe controller
//   new_skin(classic)     a skin of two bones named "hip" and "knee" (classic or local storage)
//                         over a mesh of four vertices, attached; the mesh and bones stay alive
//   new_morph()           a morph controller of 4 vertices, 3 targets and 2 keys
//   new_ik()              an IK controller without joints
//   new_particles()       a particle controller;  new_points()  a point controller
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/IKController.h"
#include "animation/KeyframeController.h"
#include "animation/MorphController.h"
#include "animation/ParticleController.h"
#include "animation/PointController.h"
#include "animation/SkinController.h"
#include "scene/Node.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/SceneTestSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "animation/lua";

int NewKeyframe(lua_State* L) { return PushObject(L, new KeyframeController, true); }

// The scene objects the skins of one script refer to.
std::vector<ObjectPointer<Object>>& Kept() {
    static std::vector<ObjectPointer<Object>> kept;
    return kept;
}

int NewSkin(lua_State* L) {
    const bool classic = lua_toboolean(L, 1) != 0;
    ObjectPointer<QOR::Test::TestMesh> mesh = QOR::Test::MakeBoxMesh(1.0f, "skin mesh");
    ObjectPointer<Node> hip = new Node, knee = new Node;
    hip->SetName("hip");
    knee->SetName("knee");
    Kept().insert(Kept().end(), {mesh.Get(), hip.Get(), knee.Get()});
    ObjectPointer<SkinController> skin;
    if (classic) {
        skin = new SkinController;
        skin->SetClassic(4, 2);
        skin->Bone(0) = hip;
        skin->Bone(1) = knee;
    } else {
        SkinBone a, b;
        a.NodeName = "hip";
        a.BoneNode = hip;
        a.Weights = {{0, 1.0f}, {1, 0.5f}};
        b.NodeName = "knee";
        b.BoneNode = knee;
        b.Weights = {{1, 0.5f}};
        skin = new SkinController({a, b}, 0);
    }
    mesh->AttachController(skin);
    return PushObject(L, skin.Get(), true);
}

int NewMorph(lua_State* L) { return PushObject(L, new MorphController(4, 3, 2), true); }
int NewIK(lua_State* L) { return PushObject(L, new IKController, true); }
int NewParticles(lua_State* L) { return PushObject(L, new ParticleController, true); }
int NewPoints(lua_State* L) { return PushObject(L, new PointController, true); }

class AnimationScript : public testing::TestWithParam<std::string> {};

TEST_P(AnimationScript, Passes) {
    QOR::Test::EnsureSceneInitialized();
    QOR::Test::LogCapture log;
    {
        VirtualMachine machine;
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        QOR::Test::RegisterLuaFunctions(L, {{"new_keyframe", &NewKeyframe},
                                            {"new_skin", &NewSkin},
                                            {"new_morph", &NewMorph},
                                            {"new_ik", &NewIK},
                                            {"new_particles", &NewParticles},
                                            {"new_points", &NewPoints}});
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
    Kept().clear();
}

INSTANTIATE_TEST_SUITE_P(Scripts, AnimationScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
