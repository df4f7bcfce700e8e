// Scenes: what a new scene holds, the evaluator, Clear, Copy with shared time-warp sets,
// typed queries over the scene's objects (which forget destroyed ones), the legacy inherit
// type pass, and the light, camera, time and global settings.
#include "fbx/scene/KFbxScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/PropertyPage.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxAnimationDoubles.h"

namespace QOR::Fbx {
namespace {

using Test::FbxAnimationTest;
using Test::FbxTest;
using Test::TestGuard;

class KFbxSceneTest : public FbxAnimationTest {};

TEST_F(KFbxSceneTest, ANewSceneHoldsItsRootAndSettings) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    ASSERT_NE(scene->GetRootNode(), nullptr);
    EXPECT_STREQ(scene->GetRootNode()->GetName(), "RootNode");
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCountAny(), 2);
    EXPECT_EQ(scene->RootProperty.GetSrcObjectAny(0), scene->GetRootNode());
    EXPECT_EQ(scene->RootProperty.GetSrcObjectAny(1), scene->GetGlobalSettings());
    EXPECT_EQ(scene->GetNodeCount(), 1);
    EXPECT_EQ(scene->GetRootNode()->GetScene(), scene);
    EXPECT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_NE(scene->GetGlobalCameraSettings()->GetCameraProducerTop(), nullptr);

    KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
    ASSERT_NE(evaluator, nullptr);
    EXPECT_STREQ(evaluator->GetName(), "FbxSdkDefaultEvaluator");
    EXPECT_EQ(scene->GetEvaluator(), evaluator);
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCountAny(), 3);
    // An evaluator that leaves the scene is forgotten.
    evaluator->Destroy();
    EXPECT_EQ(scene->FindEvaluator(), nullptr);
    EXPECT_NE(scene->GetEvaluator(), nullptr);
}

TEST_F(KFbxSceneTest, ClearKeepsTheRootAndResetsTheRest) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    scene->GetRootNode()->AddChild(node);
    scene->RootProperty.ConnectSrcObject(node);
    KFbxGlobalSettings* settings = scene->GetGlobalSettings();
    const KString take("Take 001");
    scene->ActiveAnimStackName.Set(&take, eFbxKString);
    AddStack(scene, "Take 001");
    KFbxTakeInfo info;
    info.mName = take;
    EXPECT_TRUE(scene->SetTakeInfo(info));
    scene->GetGlobalLightSettings()->SetFogEnable(true);
    scene->GetGlobalTimeSettings()->SetTimeMode(KTime::ePAL);
    KFbxCamera* top = scene->GetGlobalCameraSettings()->GetCameraProducerTop();
    const double moved[3] = {1, 2, 3};
    top->Position.Set(moved, eFbxVector);
    EXPECT_NE(scene->GetEvaluator(), nullptr);

    const int objects = manager->GetObjectCount();
    scene->Clear();
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(scene->RootProperty.GetSrcObjectCountAny(), 2);
    EXPECT_NE(scene->GetGlobalSettings(), settings) << "a fresh one";
    EXPECT_STREQ(scene->GetGlobalSettings()->GetName(), "GlobalSettings");
    EXPECT_EQ(scene->ActiveAnimStackName.GetStringValue(), "");
    EXPECT_EQ(scene->GetTakeInfo(take), nullptr);
    EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
    EXPECT_FALSE(scene->GetGlobalLightSettings()->GetFogEnable());
    EXPECT_EQ(scene->GetGlobalTimeSettings()->GetTimeMode(), KTime::eFRAMES30);
    EXPECT_EQ(scene->GetGlobalCameraSettings()->GetCameraProducerTop(), top) << "reset, kept";
    EXPECT_EQ(top->Position.GetDouble3().mData[1], 4000.0);
    EXPECT_LT(manager->GetObjectCount(), objects);
    EXPECT_NE(scene->GetEvaluator(), nullptr) << "found or made again";
}

// The manager's lists of scenes, nodes and documents hold, in the order of its object list,
// the objects of their class: a scene is a document too, a camera is none of them.
TEST_F(KFbxSceneTest, TheManagersClassListsFollowItsObjects) {
    const auto expectLists = [this](const char* when) {
        std::vector<KFbxObject*> scenes, nodes, documents;
        for (int i = 0; i < manager->GetObjectCount(); ++i) {
            KFbxObject* object = manager->GetObject(i);
            if (object->IsKindOf(KFbxScene::ClassId)) scenes.push_back(object);
            if (object->IsKindOf(KFbxNode::ClassId)) nodes.push_back(object);
            if (object->IsKindOf(KFbxDocument::ClassId)) documents.push_back(object);
        }
        const auto listed = [](int count, auto entry) {
            std::vector<KFbxObject*> objects;
            for (int i = 0; i < count; ++i) objects.push_back(entry(i));
            return objects;
        };
        EXPECT_EQ(listed(KFbxSdkManager::GetSceneCount(manager),
                         [this](int i) { return KFbxSdkManager::GetScene(manager, i); }),
                  scenes)
            << when;
        EXPECT_EQ(listed(KFbxSdkManager::GetNodeCount(manager),
                         [this](int i) { return KFbxSdkManager::GetNode(manager, i); }),
                  nodes)
            << when;
        EXPECT_EQ(listed(KFbxSdkManager::GetDocumentCount(manager),
                         [this](int i) { return KFbxSdkManager::GetDocument(manager, i); }),
                  documents)
            << when;
    };
    expectLists("at the start");
    KFbxScene* first = KFbxScene::Create(manager, "first");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxCamera* camera = KFbxCamera::Create(manager, "camera");
    KFbxScene* second = KFbxScene::Create(manager, "second");
    EXPECT_GE(KFbxSdkManager::GetNodeCount(manager), 2 * 8 + 1) << "roots and producers";
    expectLists("with two scenes");
    camera->Destroy();
    first->Destroy(true);
    expectLists("without the first scene");
    node->Destroy();
    second->Destroy(true);
    expectLists("at the end");
}

TEST_F(KFbxSceneTest, QueriesForgetDestroyedObjects) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* a = KFbxNode::Create(manager, "a");
    KFbxNode* b = KFbxNode::Create(manager, "b");
    KFbxVideo* video = KFbxVideo::Create(manager, "clip");
    for (KFbxObject* object : {static_cast<KFbxObject*>(a), static_cast<KFbxObject*>(b),
                               static_cast<KFbxObject*>(video)})
        scene->RootProperty.ConnectSrcObject(object);
    EXPECT_EQ(scene->GetNodeCount(), 3);
    EXPECT_EQ(scene->FindNodeByName(KString("b")), b);
    EXPECT_EQ(scene->GetVideoCount(), 1);
    EXPECT_EQ(scene->GetVideo(0), video);
    EXPECT_EQ(scene->GetVideo(1), nullptr);
    b->Destroy();
    video->Destroy();
    EXPECT_EQ(scene->GetNodeCount(), 2);
    EXPECT_EQ(scene->FindNodeByName(KString("b")), nullptr);
    EXPECT_EQ(scene->GetVideoCount(), 0);
    EXPECT_EQ(scene->GetMaterialCount(), 0) << "no class, no objects";
    EXPECT_EQ(scene->CreateCharacter("hero"), 0);
    EXPECT_EQ(scene->GetCharacterCount(), 1);
    scene->GetCharacter(0)->Destroy();
    EXPECT_EQ(scene->GetCharacterCount(), 0);
    scene->DestroyCharacterPose(0);
}

TEST_F(KFbxSceneTest, CopiesShareTimeWarpSets) {
    KFbxScene* source = KFbxScene::Create(manager, "source");
    KFbxScene* copy = KFbxScene::Create(manager, "copy");
    KFbxTimeWarpSet* set = source->AddTakeTimeWarpSet("Take 001");
    ASSERT_NE(set, nullptr);
    int warp = 0;
    set->mMap.Add(7, &warp);
    source->GetGlobalLightSettings()->SetShadowIntensity(50);
    source->GetGlobalSettings()->SetDefaultCamera("Producer Top");
    copy->Copy(*source);
    EXPECT_EQ(set->mReferenceCount, 2);
    EXPECT_EQ(copy->GetTakeTimeWarpSets().GetAt(0), set);
    EXPECT_EQ(copy->GetGlobalLightSettings()->GetShadowIntensity(), 50.0);
    EXPECT_EQ(copy->GetGlobalSettings()->GetDefaultCamera(), "Producer Top");
    EXPECT_STREQ(copy->GetName(), "copy") << "names are not copied";
    source->Destroy();
    EXPECT_EQ(set->mReferenceCount, 1);
    EXPECT_EQ(set->mMap.Find(7), &warp) << "the copy's set is still there";

    // A clone is a new scene under the empty name with the settings of this one.
    KFbxScene* clone = static_cast<KFbxScene*>(copy->Clone(nullptr, KFbxObject::eDeepClone));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "");
    EXPECT_EQ(clone->GetGlobalLightSettings()->GetShadowIntensity(), 50.0);
    EXPECT_EQ(copy->Clone(nullptr, 0), nullptr);
}

TEST_F(KFbxSceneTest, LegacySkeletonsInheritThroughRotation) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    auto bone = [&](const char* name, bool legacy) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        node->SetNodeAttribute(KFbxSkeleton::Create(manager, name));
        node->SetInheritType(KFbxNodeTransformData::eRrs);
        node->SetLegacyModel(legacy);
        return node;
    };
    KFbxNode* group = KFbxNode::Create(manager, "group");
    KFbxNode* hip = bone("hip", true);
    KFbxNode* knee = bone("knee", true);
    KFbxNode* fresh = bone("fresh", false);
    scene->GetRootNode()->AddChild(group);
    group->AddChild(hip);
    hip->AddChild(knee);
    group->AddChild(fresh);
    scene->FixLegacyInheritType(scene->GetRootNode());
    int inherit = -1;
    hip->GetInheritType(inherit);
    EXPECT_EQ(inherit, KFbxNodeTransformData::eRSrs) << "under a node without skeleton";
    knee->GetInheritType(inherit);
    EXPECT_EQ(inherit, KFbxNodeTransformData::eRrs) << "under a skeleton";
    fresh->GetInheritType(inherit);
    EXPECT_EQ(inherit, KFbxNodeTransformData::eRrs) << "not read from an old model";
}

// Textures held only by materials' properties (not by the scene) while the scene, a material
// or the whole manager goes away, or the scene is cleared. Destroying a mesh with materials by
// polygon brings these textures into the scene while the scene destroys its objects: every
// order of teardown leaves no object touching a destroyed one (the sanitizers watch the
// manager's own teardown).
TEST(KFbxSceneTeardownTest, TexturesHeldOnlyByMaterialProperties) {
    for (int order = 0; order < 5; ++order) {
        SCOPED_TRACE(order);
        KFbxSdkManager* manager = KFbxSdkManager::Create();
        KFbxScene* scene = KFbxScene::Create(manager, "scene");
        KFbxNode* node = KFbxNode::Create(manager, "node");
        scene->GetRootNode()->AddChild(node);
        KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(3);
        mesh->InitMaterialIndices(KFbxLayerElement::MappingByPolygon);
        mesh->BeginPolygon(1);
        for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
        node->SetNodeAttribute(mesh);
        KFbxSurfaceLambert* paint = KFbxSurfaceLambert::Create(manager, "paint");
        KFbxSurfaceLambert* coat = KFbxSurfaceLambert::Create(manager, "coat");
        node->AddMaterial(paint);
        node->AddMaterial(coat);
        KFbxTexture* wood = KFbxTexture::Create(manager, "wood");
        KFbxTexture* bark = KFbxTexture::Create(manager, "bark");
        KFbxLayeredTexture* layers = KFbxLayeredTexture::Create(manager, "layers");
        layers->RootProperty.ConnectSrcObject(bark);
        paint->Diffuse.ConnectSrcObject(wood);
        paint->Diffuse.ConnectSrcObject(layers);
        coat->Diffuse.ConnectSrcObject(wood);
        coat->Bump.ConnectSrcObject(bark);
        EXPECT_EQ(paint->Diffuse.GetSrcObjectCount(KFbxTexture::ClassId), 2);
        if (order == 1) scene->Destroy(true);
        if (order == 2) paint->Destroy();
        if (order == 3) {
            wood->Destroy();
            EXPECT_EQ(paint->Diffuse.GetSrcObjectCount(KFbxTexture::ClassId), 1);
        }
        if (order == 4) {
            scene->Clear();
            EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
        }
        manager->Destroy();
    }
}

// What an object of another scene, connected to one of the scene destroyed, sees of that
// teardown: a connection between roots is taken away with the three events of a disconnect,
// one to a property of a destroyed object goes with its page untold, and the object is left
// registered and in its own scene with its other connections. Destroying one object of a live
// scene tells a neighbour that stays the same.
class KFbxSceneNeighbourTest : public FbxTest {
protected:
    // How the neighbour (a guard in scene "outside") meets the node of scene "inside".
    enum Link {
        eGuardIsSourceOfRoot,
        eGuardIsSourceOfProperty,
        eGuardIsDestinationOfRoot
    };

    static void Join(Link link, TestGuard* guard, KFbxNode* node) {
        if (link == eGuardIsSourceOfRoot) node->RootProperty.ConnectSrcObject(guard);
        if (link == eGuardIsSourceOfProperty) node->Visibility.ConnectSrcObject(guard);
        if (link == eGuardIsDestinationOfRoot) node->RootProperty.ConnectDstObject(guard);
    }
    static bool Joined(Link link, TestGuard* guard, KFbxNode* node) {
        if (link == eGuardIsSourceOfRoot) return node->RootProperty.IsConnectedSrcObject(guard);
        if (link == eGuardIsSourceOfProperty) return node->Visibility.IsConnectedSrcObject(guard);
        return node->RootProperty.IsConnectedDstObject(guard);
    }
};

TEST_F(KFbxSceneNeighbourTest, ObjectsOfAnotherSceneSeeEachLinkIntoTheDestroyedSceneGo) {
    const std::vector<int> disconnect = {ConnectionEvent::eRequestDisconnect,
                                         ConnectionEvent::eAboutToDisconnect,
                                         ConnectionEvent::eDisconnected};
    struct Case {
        Link link;
        bool wholeScene;  // else only the node goes, in a scene that stays
    };
    const Case cases[] = {{eGuardIsSourceOfRoot, true},      {eGuardIsSourceOfProperty, true},
                          {eGuardIsDestinationOfRoot, true}, {eGuardIsSourceOfRoot, false},
                          {eGuardIsSourceOfProperty, false}, {eGuardIsDestinationOfRoot, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << c.link << " whole scene " << c.wholeScene);
        KFbxScene* outside = KFbxScene::Create(manager, "outside");
        TestGuard* guard = TestGuard::Create(manager, "guard");
        outside->RootProperty.ConnectSrcObject(guard);
        KFbxNode* kept = KFbxNode::Create(manager, "kept");
        outside->GetRootNode()->AddChild(kept);
        kept->RootProperty.ConnectSrcObject(guard);

        KFbxScene* inside = KFbxScene::Create(manager, "inside");
        KFbxNode* node = KFbxNode::Create(manager, "node");
        inside->GetRootNode()->AddChild(node);
        KFbxNode* child = KFbxNode::Create(manager, "child");
        node->AddChild(child);
        Join(c.link, guard, node);
        ASSERT_TRUE(Joined(c.link, guard, node));
        ASSERT_EQ(guard->GetDocument(), outside);
        const int guardSources = guard->RootProperty.GetSrcObjectCount(KFbxObject::ClassId) -
                                 (c.link == eGuardIsDestinationOfRoot ? 1 : 0);
        const int guardDestinations = guard->RootProperty.GetDstObjectCount(KFbxObject::ClassId) -
                                      (c.link == eGuardIsSourceOfRoot ? 1 : 0);
        // Every link, to a root or to a property, is in the guard's own list.
        const int guardLinks = guard->RootProperty.GetConnectionPoint()->GetDstCount() -
                               (c.link == eGuardIsDestinationOfRoot ? 0 : 1);
        const int changes = guard->GetChangeCount();
        const int objects = manager->GetObjectCount();
        guard->connectionEvents.clear();

        if (c.wholeScene) {
            inside->Destroy(true);
        } else {
            node->Destroy();
            EXPECT_EQ(inside->GetRootNode()->GetChildCount(), 0);
            EXPECT_TRUE(manager->IsObjectRegistered(child));
            EXPECT_EQ(child->GetParent(), nullptr);
        }

        // A link to a property of the node goes with the node's page, untold; a link between
        // roots is disconnected, which counts one change.
        const bool told = c.link != eGuardIsSourceOfProperty;
        EXPECT_EQ(guard->connectionEvents, told ? disconnect : std::vector<int>{});
        EXPECT_EQ(guard->GetChangeCount(), changes + (told ? 1 : 0));
        EXPECT_TRUE(manager->IsObjectRegistered(guard));
        EXPECT_EQ(guard->GetDocument(), outside);
        EXPECT_EQ(guard->GetScene(), outside);
        EXPECT_TRUE(kept->RootProperty.IsConnectedSrcObject(guard));
        EXPECT_EQ(guard->RootProperty.GetSrcObjectCount(KFbxObject::ClassId), guardSources);
        EXPECT_EQ(guard->RootProperty.GetDstObjectCount(KFbxObject::ClassId), guardDestinations);
        EXPECT_EQ(guard->RootProperty.GetConnectionPoint()->GetDstCount(), guardLinks);
        // The whole scene takes the scene, its root, the node and its child, its settings and
        // everything else it made; one node takes itself.
        if (c.wholeScene) {
            EXPECT_LT(manager->GetObjectCount(), objects - 3);
            EXPECT_FALSE(manager->IsObjectRegistered(child));
        } else {
            EXPECT_EQ(manager->GetObjectCount(), objects - 1);
            inside->Destroy(true);
        }
        outside->Destroy(true);
        EXPECT_FALSE(manager->IsObjectRegistered(guard));
    }
}

// Objects that go with a whole scene and are linked only among themselves let go of their links
// whatever they are: several to the scene, both ways between two objects, to a property of the
// object itself and of another, with views by class made at either end. Nothing of them is left
// in another scene, nor in the manager.
TEST_F(KFbxSceneNeighbourTest, ObjectsLinkedOnlyInsideAWholeSceneLeaveNothingBehind) {
    KFbxScene* outside = KFbxScene::Create(manager, "outside");
    KFbxNode* kept = KFbxNode::Create(manager, "kept");
    outside->GetRootNode()->AddChild(kept);
    const int keptLinks = kept->RootProperty.GetConnectionPoint()->GetDstCount();
    const int objects = manager->GetObjectCount();

    KFbxScene* inside = KFbxScene::Create(manager, "inside");
    KFbxNode* a = KFbxNode::Create(manager, "a");
    KFbxNode* b = KFbxNode::Create(manager, "b");
    KFbxObject* thing = KFbxObject::Create(manager, "thing");
    inside->GetRootNode()->AddChild(a);
    a->AddChild(b);
    inside->RootProperty.ConnectSrcObject(thing);
    b->RootProperty.ConnectSrcObject(thing);
    thing->RootProperty.ConnectSrcObject(b);
    a->Visibility.ConnectSrcObject(a);
    b->Visibility.ConnectSrcObject(a);
    ASSERT_EQ(a->GetScene(), inside);
    ASSERT_EQ(thing->GetScene(), inside);
    EXPECT_EQ(inside->RootProperty.GetSrcObjectCount(KFbxNode::ClassId), 3);
    EXPECT_EQ(a->RootProperty.GetSrcObjectCount(KFbxNode::ClassId), 1);
    EXPECT_EQ(b->RootProperty.GetDstObjectCount(KFbxObject::ClassId), 3);
    EXPECT_EQ(thing->RootProperty.GetDstObjectCount(KFbxNode::ClassId), 1);

    inside->Destroy(true);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    EXPECT_EQ(outside->GetRootNode()->GetChildCount(), 1);
    EXPECT_EQ(kept->GetParent(), outside->GetRootNode());
    EXPECT_EQ(kept->RootProperty.GetConnectionPoint()->GetDstCount(), keptLinks);
    EXPECT_EQ(outside->RootProperty.GetSrcObjectCount(KFbxNode::ClassId), 2);
    outside->Destroy(true);
}

// A guard that refuses to let go keeps no link to a destroyed object: the destroyed side lets
// go anyway, and the guard's lists no longer name it.
TEST_F(KFbxSceneNeighbourTest, ARefusingNeighbourIsLeftWithoutTheDestroyedObjects) {
    for (const Link link : {eGuardIsSourceOfRoot, eGuardIsDestinationOfRoot}) {
        SCOPED_TRACE(link);
        KFbxScene* outside = KFbxScene::Create(manager, "outside");
        TestGuard* guard = TestGuard::Create(manager, "guard");
        outside->RootProperty.ConnectSrcObject(guard);
        KFbxScene* inside = KFbxScene::Create(manager, "inside");
        KFbxNode* node = KFbxNode::Create(manager, "node");
        inside->GetRootNode()->AddChild(node);
        Join(link, guard, node);
        guard->refuseDisconnect = true;
        guard->connectionEvents.clear();
        inside->Destroy(true);
        EXPECT_EQ(guard->connectionEvents, std::vector<int>{ConnectionEvent::eRequestDisconnect});
        EXPECT_EQ(guard->RootProperty.GetSrcObjectCount(KFbxObject::ClassId), 0);
        EXPECT_EQ(guard->RootProperty.GetDstObjectCount(KFbxObject::ClassId), 1);
        EXPECT_EQ(guard->GetDocument(), outside);
        guard->refuseDisconnect = false;
        outside->Destroy(true);
    }
}

// Writes down each connection event it is told, and its going, in a log that outlives it.
class Witness : public KFbxObject {
public:
    static inline KFbxClassId ClassId;
    static inline std::vector<std::string>* log = nullptr;
    KFbxClassId GetClassId() const override { return ClassId; }
    Witness(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    static std::string End(const KFbxProperty& property) {
        const KFbxObject* owner = property.GetFbxObject();
        std::string text = owner ? owner->GetName() : "?";
        if (property.GetId() != 0) text += std::string(".") + property.GetNameRaw();
        return text;
    }
    bool OnConnectionEvent(const ConnectionEvent& event) override {
        log->push_back(std::string(GetName()) + " " + std::to_string(event.mKind) + " " +
                       End(event.mSource) + ">" + End(event.mDestination));
        return KFbxObject::OnConnectionEvent(event);
    }
    void Destruct(bool recursive, bool dependents) override {
        log->push_back(std::string(GetName()) + " goes");
        KFbxObject::Destruct(recursive, dependents);
    }
};

// A scene destroyed with everything it holds: the objects of another scene linked to its
// objects (either way), and an object of an application class held by both scenes, are told
// each disconnection in the order they always were; objects that go with the scene let go of
// each other untold.
TEST_F(KFbxSceneNeighbourTest, WitnessesOfAWholeSceneTeardownAreToldEachLinkInOrder) {
    std::vector<std::string> log;
    Witness::log = &log;
    Witness::ClassId = manager->RegisterClass("Witness", KFbxObject::ClassId, &KFbxCreate<Witness>);
    auto witness = [this](const char* name) {
        return static_cast<Witness*>(manager->CreateObject(Witness::ClassId, name));
    };
    KFbxScene* outside = KFbxScene::Create(manager, "outside");
    Witness* out = witness("out");
    outside->RootProperty.ConnectSrcObject(out);
    KFbxNode* kept = KFbxNode::Create(manager, "kept");
    outside->GetRootNode()->AddChild(kept);
    KFbxTexture* tile = KFbxTexture::Create(manager, "tile");
    outside->RootProperty.ConnectSrcObject(tile);

    KFbxScene* inside = KFbxScene::Create(manager, "inside");
    KFbxNode* a = KFbxNode::Create(manager, "a");
    inside->GetRootNode()->AddChild(a);
    KFbxNode* b = KFbxNode::Create(manager, "b");
    a->AddChild(b);
    KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
    a->SetNodeAttribute(mesh);
    KFbxSurfaceLambert* paint = KFbxSurfaceLambert::Create(manager, "paint");
    a->AddMaterial(paint);
    KFbxTexture* wood = KFbxTexture::Create(manager, "wood");
    inside->RootProperty.ConnectSrcObject(wood);
    paint->Diffuse.ConnectSrcObject(wood);
    Witness* both = witness("both");
    inside->RootProperty.ConnectSrcObject(both);
    outside->RootProperty.ConnectSrcObject(both);

    a->RootProperty.ConnectSrcObject(out);
    out->RootProperty.ConnectSrcObject(b);
    out->RootProperty.ConnectSrcObject(wood);
    paint->Diffuse.ConnectSrcObject(out);
    both->RootProperty.ConnectSrcObject(a);
    b->RootProperty.ConnectSrcObject(both);
    kept->RootProperty.ConnectSrcObject(both);
    tile->RootProperty.ConnectSrcObject(wood);
    a->RootProperty.ConnectSrcObject(tile);
    const int keptChanges = kept->GetChangeCount();
    const int tileChanges = tile->GetChangeCount();
    const int outChanges = out->GetChangeCount();
    log.clear();

    inside->Destroy(true);

    // "name kind source>destination"; 3, 4, 5: asked, about to, disconnected. The link of
    // "out" to the material's property goes with the material's page, untold.
    const std::vector<std::string> expected = {
        "out 3 out>a",         "out 4 out>a",         "out 5 out>a",        "both 3 a>both",
        "both 4 a>both",       "both 5 a>both",       "both 3 both>b",      "both 4 both>b",
        "both 5 both>b",       "out 3 b>out",         "out 4 b>out",        "out 5 b>out",
        "out 3 wood>out",      "out 4 wood>out",      "out 5 wood>out",     "both goes",
        "both 3 both>kept",    "both 4 both>kept",    "both 5 both>kept",   "both 3 both>outside",
        "both 4 both>outside", "both 5 both>outside", "both 3 both>inside", "both 4 both>inside",
        "both 5 both>inside"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(out->GetChangeCount(), outChanges + 3);
    EXPECT_EQ(kept->GetChangeCount(), keptChanges + 1);
    // An object of a class of the toolkit is told too: one change for each link.
    EXPECT_EQ(tile->GetChangeCount(), tileChanges + 2);
    EXPECT_EQ(tile->RootProperty.GetSrcObjectCount(KFbxObject::ClassId), 0);
    EXPECT_EQ(tile->RootProperty.GetDstObjectCount(KFbxObject::ClassId), 1);
    EXPECT_TRUE(manager->IsObjectRegistered(out));
    EXPECT_FALSE(manager->IsObjectRegistered(both));
    EXPECT_EQ(out->RootProperty.GetSrcObjectCount(KFbxObject::ClassId), 0);
    EXPECT_EQ(out->RootProperty.GetDstObjectCount(KFbxObject::ClassId), 1);
    EXPECT_EQ(kept->RootProperty.GetSrcObjectCount(KFbxObject::ClassId), 0);
    outside->Destroy(true);
    Witness::log = nullptr;
}

TEST(KFbxGlobalLightSettingsTest, FogShadowsAndPlanes) {
    KFbxGlobalLightSettings light;
    EXPECT_EQ(light.GetFogStart(), 0.3);
    EXPECT_EQ(light.GetAmbientColor().mRed, 0.4);
    EXPECT_EQ(light.GetAmbientColor().mAlpha, 0.0);
    light.SetFogStart(2000);
    EXPECT_EQ(light.GetFogStart(), 1000.0) << "at most the end";
    light.SetFogStart(-5);
    EXPECT_EQ(light.GetFogStart(), 0.0);
    light.SetFogStart(0.3);
    light.SetFogEnd(0.1);
    EXPECT_EQ(light.GetFogEnd(), 0.3) << "at least the start";
    light.SetShadowIntensity(500);
    EXPECT_EQ(light.GetShadowIntensity(), 300.0);
    light.SetShadowIntensity(-1);
    EXPECT_EQ(light.GetShadowIntensity(), 0.0);
    KFbxShadowPlane plane;
    plane.mOrigin = KFbxVector4(0, 5, 0, 0);
    light.AddShadowPlane(plane);
    EXPECT_EQ(light.GetShadowPlane(0)->mOrigin[1], 5.0);
    EXPECT_EQ(light.GetShadowPlane(1), nullptr);
    EXPECT_STREQ(light.GetError().GetLastErrorString(), "Index out of range.");
    KFbxGlobalLightSettings other;
    other = light;
    EXPECT_EQ(other.GetShadowPlaneCount(), 1);
    EXPECT_NE(other.GetShadowPlane(0), light.GetShadowPlane(0)) << "a copy of the plane";
    light.RestoreDefaultSettings();
    EXPECT_EQ(light.GetShadowPlaneCount(), 0);
}

TEST(KFbxGlobalTimeSettingsTest, MarkersReferenceAndFormats) {
    KFbxGlobalTimeSettings time;
    EXPECT_FALSE(time.SetReferenceTimeIndex(0));
    EXPECT_EQ(time.GetReferenceTimeIndex(), -1);
    EXPECT_STREQ(time.GetError().GetLastErrorString(), "Index out of range.");
    KFbxTimeMarker marker;
    marker.mName = "start";
    time.AddTimeMarker(marker);
    EXPECT_TRUE(time.SetReferenceTimeIndex(0));
    time.SetTimeFormat(KTime::eDEFAULT_FORMAT);
    EXPECT_EQ(time.GetTimeFormat(), KTime::eFRAME_COUNT);
    time.SetTimeMode(KTime::eDEFAULT_MODE);
    EXPECT_EQ(time.GetTimeMode(), KTime::eFRAMES30);

    KFbxGlobalTimeSettings other;
    other.SetTimelineDefaultTimeSpan(KTimeSpan(KTime(5), KTime(9)));
    other = time;
    EXPECT_EQ(other.GetTimelineDefaultTimeSpan().GetStop().Get(), 9) << "the span stays";
    EXPECT_EQ(other.GetTimeMarkerCount(), 1);
    EXPECT_EQ(other.GetReferenceTimeIndex(), 0);
    EXPECT_EQ(other.GetTimeMarker(0)->mName, "start");
    other.Reset();
    EXPECT_EQ(other.GetTimeMarkerCount(), 0);
    EXPECT_EQ(other.GetReferenceTimeIndex(), -1);
    EXPECT_EQ(other.GetTimelineDefaultTimeSpan().GetStop().Get(), 9);
}

class KFbxGlobalCameraSettingsTest : public FbxTest {};

TEST_F(KFbxGlobalCameraSettingsTest, ProducerCamerasAndTheDefaultCamera) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxGlobalCameraSettings& cameras = *scene->GetGlobalCameraSettings();
    KFbxCamera* perspective = cameras.GetCameraProducerPerspective();
    KFbxCamera* top = cameras.GetCameraProducerTop();
    ASSERT_TRUE(perspective && top);
    EXPECT_STREQ(top->GetNode()->GetName(), "Producer Top");
    EXPECT_FALSE(top->GetNode()->GetVisibility());
    EXPECT_EQ(top->GetNode()->GetScene(), nullptr) << "not part of the scene";
    EXPECT_EQ(top->ProjectionType.GetIntValue(), KFbxCamera::eORTHOGONAL);
    EXPECT_EQ(top->GetFarPlane(), 30000.0);
    EXPECT_EQ(top->UpVector.GetDouble3().mData[2], -1.0);
    EXPECT_EQ(top->GetNode()->LclTranslation.GetDouble3().mData[1], 4000.0);
    EXPECT_EQ(perspective->Position.GetDouble3().mData[2], 287.5);
    EXPECT_EQ(perspective->GetNode()->LclTranslation.GetDouble3().mData[2], 0.0);
    EXPECT_DOUBLE_EQ(perspective->FieldOfView.GetDoubleValue(), 40.0);

    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Perspective");
    EXPECT_TRUE(cameras.SetDefaultCamera("Camera Switcher")) << "even without a switcher";
    KFbxNode* mine = KFbxNode::Create(manager, "Mine");
    scene->RootProperty.ConnectSrcObject(mine);
    EXPECT_TRUE(cameras.SetDefaultCamera("Mine"));
    EXPECT_FALSE(cameras.SetDefaultCamera("Nobody"));
    EXPECT_STREQ(cameras.GetError().GetLastErrorString(), "Unknown camera name.");
    EXPECT_FALSE(cameras.SetDefaultCamera(nullptr));
    EXPECT_STREQ(cameras.GetError().GetLastErrorString(), "Null parameter.");
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Mine");

    KFbxCamera* read = KFbxCamera::Create(manager, "read");
    read->SetNearPlane(50.0);
    EXPECT_TRUE(cameras.CopyProducerCamera(KString("Producer Bottom"), read));
    EXPECT_EQ(cameras.GetCameraProducerBottom()->GetNearPlane(), 50.0);
    EXPECT_FALSE(cameras.CopyProducerCamera(KString("Producer Side"), read));
    EXPECT_FALSE(cameras.CopyProducerCamera(KString(""), read));

    KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(manager, "switch");
    KFbxNode* holder = KFbxNode::Create(manager, "holder");
    holder->SetNodeAttribute(switcher);
    cameras.SetCameraSwitcher(switcher);
    const int before = manager->GetObjectCount();
    cameras.SetCameraSwitcher(nullptr);
    EXPECT_EQ(manager->GetObjectCount(), before - 2) << "its node went, and with it the switcher";

    // Destroying the scene destroys the producer cameras and their nodes.
    const int withScene = manager->GetObjectCount();
    scene->Destroy();
    EXPECT_LT(manager->GetObjectCount(), withScene - 14);
}

// One line per property of the object, in property order: name, value code, value, flags, the
// flag bits the object overrides and whether the value is the class's.
std::vector<std::string> PropertyLines(const KFbxObject* object) {
    std::vector<std::string> lines;
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        const int code = property.GetTypeCode();
        std::string value;
        char number[64];
        const auto add = [&](double x) {
            std::snprintf(number, sizeof number, " %.17g", x);
            value += number;
        };
        switch (code) {
            case eFbxVector:
                for (double x : property.GetDouble3().mData) add(x);
                break;
            case eFbxVector4:
                for (double x : property.GetDouble4().mData) add(x);
                break;
            case eFbxKString:
                value = " \"" + std::string(property.GetStringValue().GetBuffer()) + "\"";
                break;
            case eFbxTime:
                add(double(property.GetTimeValue().Get()));
                break;
            case eFbxBool:
            case eFbxInteger:
            case eFbxEnum:
            case eFbxNumber:
                add(property.GetDoubleValue());
                break;
            default:
                break;
        }
        uint32_t overridden = 0;
        for (uint32_t bit = 1; bit < 0x10000u; bit <<= 1)
            if (property.IsFlagOverridden(bit)) overridden |= bit;
        lines.push_back(std::string(property.GetName().GetBuffer()) + " " + std::to_string(code) +
                        value + " flags " + std::to_string(property.GetFlags()) + " overrides " +
                        std::to_string(overridden) +
                        (property.IsValueInherited() ? " inherited" : " own"));
    }
    return lines;
}

// The producer cameras as a caller sees them: the change counts of each camera and its node,
// every property of the perspective camera and what differs in the others (same properties,
// same order), the node's translation, and the names of the properties each camera announced
// as changed since the listeners were added.
std::string ProducerState(const KFbxGlobalCameraSettings& cameras,
                          const std::vector<std::vector<std::string>>& announced) {
    std::string state;
    std::vector<std::string> perspective;
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++i) {
        const KFbxCamera* camera = cameras.GetCameraProducer(i);
        const KFbxNode* node = camera->GetNode();
        const KFbxDouble3 translation = node->LclTranslation.GetDouble3();
        char line[256];
        std::snprintf(line, sizeof line, "camera %d changes %d node changes %d at %g %g %g\n", i,
                      camera->GetChangeCount(), node->GetChangeCount(), translation.mData[0],
                      translation.mData[1], translation.mData[2]);
        state += line;
        const std::vector<std::string> lines = PropertyLines(camera);
        if (i == 0) perspective = lines;
        for (size_t k = 0; k < lines.size(); ++k)
            if (i == 0 || k >= perspective.size() || lines[k] != perspective[k])
                state += "  " + lines[k] + "\n";
        if (i < int(announced.size())) {
            state += "  announced " + std::to_string(announced[i].size()) + ":";
            for (const std::string& name : announced[i]) state += " " + name;
            state += "\n";
        }
    }
    return state;
}

TEST_F(KFbxGlobalCameraSettingsTest, ProducerCamerasKeepTheirRecordedState) {
    // The recorded state of the producer cameras of a new scene, then after a clear of the
    // scene with some of them changed: values, flags, inheritance, change counts and the
    // notifications of the reset. Making creation or the reset cheaper must not move any of it.
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxGlobalCameraSettings& cameras = *scene->GetGlobalCameraSettings();
    std::string state = "created\n" + ProducerState(cameras, {});

    std::vector<std::vector<std::string>> announced(KFbxGlobalCameraSettings::ePRODUCER_COUNT);
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++i)
        cameras.GetCameraProducer(i)->AddListener<KFbxObjectPropertyChanged>(
            [&announced, i](const KFbxObjectPropertyChanged& event) {
                announced[i].push_back(event.mProperty.GetName().GetBuffer());
            });
    KFbxCamera* read = KFbxCamera::Create(manager, "read");
    read->SetNearPlane(50.0);
    read->SetFormat(KFbxCamera::ePAL);
    ASSERT_TRUE(cameras.CopyProducerCamera(KString("Producer Front"), read));
    KFbxCamera* perspective = cameras.GetCameraProducerPerspective();
    perspective->SetApertureFormat(3);
    perspective->FieldOfView.ModifyFlag(PropertyFlag::Hidden, true);
    for (std::vector<std::string>& names : announced) names.clear();
    scene->Clear();
    state += "cleared\n" + ProducerState(cameras, announced);

    const std::string path =
        std::string(QOR_TEST_SOURCE_DIR) + "/fbx/scene/golden/ProducerCameras.txt";
    std::ifstream golden(path);
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(state, expected.str()) << "recorded in " << path;
}

TEST_F(KFbxGlobalCameraSettingsTest, LaterScenesMakeTheSameProducersUntilTheirClassChanges) {
    // The first scene's producers are made write by write; a scene made beside it, and one made
    // after both went (the class pages kept aside and taken up again), end exactly the same.
    // A camera made before each keeps the producers from being the first object of their class,
    // which counts the writes of the class's defaults among its changes.
    KFbxCamera* before = KFbxCamera::Create(manager, "before");
    KFbxScene* first = KFbxScene::Create(manager, "first");
    const std::string made = ProducerState(*first->GetGlobalCameraSettings(), {});
    KFbxScene* beside = KFbxScene::Create(manager, "beside");
    EXPECT_EQ(ProducerState(*beside->GetGlobalCameraSettings(), {}), made) << "beside";
    beside->Destroy();
    first->Destroy();
    before->Destroy();
    before = KFbxCamera::Create(manager, "before again");
    KFbxScene* after = KFbxScene::Create(manager, "after");
    EXPECT_EQ(ProducerState(*after->GetGlobalCameraSettings(), {}), made) << "after";

    // The class's up vector is now the perspective producer's own: a later perspective producer
    // holds its up vector as its own value rather than inheriting the class's.
    KFbxCamera* perspective = after->GetGlobalCameraSettings()->GetCameraProducerPerspective();
    ASSERT_TRUE(perspective->UpVector.IsValueInherited());
    KFbxProperty classUp = perspective->GetClassRootProperty().Find("UpVector");
    ASSERT_TRUE(classUp.IsValid());
    const double down[3] = {0.0, -1.0, 0.0};
    classUp.Set(down, eFbxVector);
    KFbxScene* changed = KFbxScene::Create(manager, "changed");
    KFbxCamera* later = changed->GetGlobalCameraSettings()->GetCameraProducerPerspective();
    EXPECT_FALSE(later->UpVector.IsValueInherited());
    EXPECT_EQ(later->UpVector.GetDouble3().mData[1], 1.0);
    EXPECT_TRUE(perspective->UpVector.IsValueInherited()) << "the earlier one still inherits";
    EXPECT_EQ(perspective->UpVector.GetDouble3().mData[1], -1.0);
}

TEST_F(KFbxGlobalCameraSettingsTest, ProducersOfScenesSideBySideChangeApart) {
    // The producers of every scene after the first read the same reset values: a change to
    // those of one scene, even after the first scene went, shows in no other scene.
    KFbxCamera* before = KFbxCamera::Create(manager, "before");
    KFbxScene* first = KFbxScene::Create(manager, "first");
    KFbxScene* second = KFbxScene::Create(manager, "second");
    KFbxScene* third = KFbxScene::Create(manager, "third");
    const std::string made = ProducerState(*second->GetGlobalCameraSettings(), {});
    const double grey[3] = {0.5, 0.5, 0.5};
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++i) {
        KFbxCamera* camera = second->GetGlobalCameraSettings()->GetCameraProducer(i);
        camera->BackgroundColor.Set(grey, eFbxVector);
        camera->FieldOfView.ModifyFlag(PropertyFlag::Hidden, true);
    }
    first->Destroy();
    EXPECT_EQ(ProducerState(*third->GetGlobalCameraSettings(), {}), made);
    KFbxCamera* top = third->GetGlobalCameraSettings()->GetCameraProducerTop();
    top->SetNearPlane(2.5);
    second->Destroy();
    EXPECT_EQ(top->GetNearPlane(), 2.5);
    KFbxScene* fourth = KFbxScene::Create(manager, "fourth");
    EXPECT_EQ(ProducerState(*fourth->GetGlobalCameraSettings(), {}), made);
    fourth->Destroy();
    third->Destroy();
    before->Destroy();
}

TEST_F(KFbxGlobalCameraSettingsTest, ReleasedProducersLeaveTheSettingsWorking) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxScene* beside = KFbxScene::Create(manager, "beside");
    KFbxGlobalCameraSettings& cameras = *scene->GetGlobalCameraSettings();
    const std::string besideMade = ProducerState(*beside->GetGlobalCameraSettings(), {});
    const int before = manager->GetObjectCount();
    cameras.ReleaseProducerCameras();
    EXPECT_EQ(manager->GetObjectCount(), before - 14) << "seven cameras and their nodes";
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++i)
        EXPECT_EQ(cameras.GetCameraProducer(i), nullptr) << i;
    cameras.ReleaseProducerCameras();
    EXPECT_EQ(manager->GetObjectCount(), before - 14) << "a second release finds nothing";

    // What readers and a clear of the scene ask of the settings still answers.
    KFbxCamera* read = KFbxCamera::Create(manager, "read");
    EXPECT_FALSE(cameras.CopyProducerCamera(KString("Producer Top"), read));
    EXPECT_TRUE(cameras.SetDefaultCamera("Producer Top"));
    scene->Clear();
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(ProducerState(*beside->GetGlobalCameraSettings(), {}), besideMade)
        << "the producers of another scene stay";
    scene->Destroy();
    read->Destroy();
    EXPECT_EQ(ProducerState(*beside->GetGlobalCameraSettings(), {}), besideMade);
    beside->Destroy();
}

TEST_F(KFbxGlobalCameraSettingsTest, ScenesMadeWithoutProducersGetThemOnRequest) {
    // The scenes after the first make the same producers (the first counts more changes).
    KFbxScene* first = KFbxScene::Create(manager, "first");
    KFbxScene* whole = KFbxScene::Create(manager, "whole");
    const std::string made = ProducerState(*whole->GetGlobalCameraSettings(), {});
    KFbxScene* bare = nullptr;
    {
        const KFbxGlobalCameraSettings::WithoutProducers outer;
        { const KFbxGlobalCameraSettings::WithoutProducers inner; }
        const int before = manager->GetObjectCount();
        bare = KFbxScene::Create(manager, "bare");
        const int objects = manager->GetObjectCount() - before;
        KFbxScene* other = KFbxScene::Create(manager, "other");
        EXPECT_EQ(manager->GetObjectCount() - before, 2 * objects) << "the inner scope ended alone";
        other->Destroy();
    }
    KFbxGlobalCameraSettings& cameras = *bare->GetGlobalCameraSettings();
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++i)
        EXPECT_EQ(cameras.GetCameraProducer(i), nullptr) << i;
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(cameras.GetDefaultViewingMode(), 0);

    // Made later, they are those of any scene; the name and mode set meanwhile stay.
    cameras.SetDefaultViewingMode(2);
    ASSERT_TRUE(cameras.SetDefaultCamera("Producer Left"));
    cameras.MakeProducerCameras();
    EXPECT_EQ(ProducerState(cameras, {}), made);
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Left");
    EXPECT_EQ(cameras.GetDefaultViewingMode(), 2);
    KFbxCamera* top = cameras.GetCameraProducerTop();
    cameras.MakeProducerCameras();
    EXPECT_EQ(cameras.GetCameraProducerTop(), top) << "present ones stay";
    KFbxScene* after = KFbxScene::Create(manager, "after");
    EXPECT_NE(after->GetGlobalCameraSettings()->GetCameraProducerTop(), nullptr);
    after->Destroy();
    bare->Destroy();
    whole->Destroy();
    first->Destroy();
}

class KFbxSceneGlobalSettingsTest : public FbxTest {};

// What new settings show: their properties and change count, and with edits their page's edits.
std::string SettingsState(const KFbxGlobalSettings* settings, bool edits = true) {
    std::string state;
    for (const std::string& line : PropertyLines(settings)) state += line + "\n";
    state += "changes " + std::to_string(settings->GetChangeCount());
    if (edits)
        state += " edits " + std::to_string(settings->RootProperty.GetPage()->GetEditCount());
    return state;
}

TEST_F(KFbxSceneGlobalSettingsTest, NewSettingsReadAlikeWhetherWrittenOrTakenUp) {
    // New settings are written property by property when their class page changed since the
    // last new ones; otherwise they take up what those ended with. Either way they end the
    // same: the first of their class, alone and again after every scene went (the class page
    // kept aside and taken up again, as between two imports); and the later ones, beside other
    // scenes, after an edit of the class page and after a change to earlier settings. The first
    // of the class counts the writes of the class's defaults among its changes.
    // (The page edits of the first of a class depend on how its class page was kept.)
    KFbxScene* alone = KFbxScene::Create(manager, "alone");
    const std::string firstMade = SettingsState(alone->GetGlobalSettings(), false);
    for (const char* again : {"alone again", "alone once more"}) {
        alone->Destroy();
        alone = KFbxScene::Create(manager, again);
        EXPECT_EQ(SettingsState(alone->GetGlobalSettings(), false), firstMade) << again;
    }

    KFbxScene* first = KFbxScene::Create(manager, "first");
    const std::string made = SettingsState(first->GetGlobalSettings());
    KFbxScene* beside = KFbxScene::Create(manager, "beside");
    EXPECT_EQ(SettingsState(beside->GetGlobalSettings()), made) << "beside";

    KFbxProperty classScale =
        first->GetGlobalSettings()->GetClassRootProperty().Find("UnitScaleFactor");
    ASSERT_TRUE(classScale.IsValid());
    const double scale = classScale.GetDoubleValue(), twice = 2.0 * scale;
    classScale.Set(&twice, eFbxNumber);
    classScale.Set(&scale, eFbxNumber);
    KFbxScene* written = KFbxScene::Create(manager, "written");
    EXPECT_EQ(SettingsState(written->GetGlobalSettings()), made) << "after a class edit";

    KFbxGlobalSettings* settings = written->GetGlobalSettings();
    settings->SetAxisSystem(KFbxAxisSystem(0));
    settings->SetDefaultCamera("Producer Top");
    settings->SetTimeMode(KTime::eFRAMES60);
    KFbxScene* next = KFbxScene::Create(manager, "next");
    KFbxGlobalSettings* fresh = next->GetGlobalSettings();
    EXPECT_EQ(SettingsState(fresh), made) << "after a change to others";
    EXPECT_EQ(fresh->GetAxisSystem(), KFbxAxisSystem(3));
    EXPECT_EQ(fresh->GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(fresh->GetTimelineDefaultTimeSpan().GetStop(), KTime(KTime::ONE_SECOND));
    EXPECT_EQ(settings->GetDefaultCamera(), "Producer Top") << "the changed ones keep theirs";
    for (KFbxScene* scene : {next, written, beside, first, alone}) scene->Destroy();
}

}  // namespace
}  // namespace QOR::Fbx
