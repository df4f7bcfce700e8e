// A manager with a scene holding one node under its root, for the tests of the animation
// objects, the evaluator and the FBX 7 animation records.
#pragma once

#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx::Test {

class FbxAnimationSceneTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
        node = KFbxNode::Create(manager, "node");
        scene->GetRootNode()->AddChild(node);
    }

    KFbxScene* scene = nullptr;
    KFbxNode* node = nullptr;
};

}  // namespace QOR::Fbx::Test
