// Scene traversal: the typed lists in visit order, shared objects listed once where first
// met, the images that atoms and skies name, the nodes-and-skies list, the transparency
// test computed once per run, and the verbose log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Image.h"
#include "object/QualifiedName.h"
#include "scene/Bone.h"
#include "scene/Bound.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/SceneTraversal.h"
#include "scene/SkyBoxBackground.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/LogCapture.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeAlpha;
using Test::MakeBoxAt;

class SceneTraversalTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Comparing names instead of pointers checks contents and order together and makes a failed
// comparison readable.
template <class T> std::vector<std::string> Names(const std::deque<T*>& list) {
    std::vector<std::string> names;
    for (const T* entry : list) names.push_back(entry->GetName());
    return names;
}

using Names_ = std::vector<std::string>;

TEST_F(SceneTraversalTest, ListsFollowTheVisitOrderAndShareObjectsOnce) {
    const ObjectPointer<Image> picture =
        new Image(Image::IT_RGB888, 1, 1, new unsigned char[3]{1, 2, 3}, "traversal-picture", true);
    // The state and the texture atom below are each attached to both boxes, so the lists must show
    // them once, at the place of box a, which is visited first.
    const ObjectPointer<AlphaState> alpha = MakeAlpha(true, false);
    alpha->SetName("alpha");
    const ObjectPointer<TextureAtom> texture = new TextureAtom("texture", "traversal-picture", 0);
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<Node> inner = new Node;
    inner->SetName("inner");
    const ObjectPointer<TriMesh> a = MakeBoxAt({0, 0, 0}, {1, 1, 1}, "a");
    const ObjectPointer<TriMesh> b = MakeBoxAt({0, 0, 0}, {1, 1, 1}, "b");
    a->AttachGlobalState(alpha);
    b->AttachGlobalState(alpha);
    a->AttachShadingAtom(texture);
    b->AttachShadingAtom(texture);
    // A second atom naming the same image lists the image once.
    b->AttachShadingAtom(new TextureAtom("again", "traversal-picture", 1));
    ObjectPointer<CameraNode> eye = new CameraNode(new Camera);
    eye->SetName("eye");
    ObjectPointer<Light> light = new Light;
    ObjectPointer<LightNode> lamp = new LightNode(light);
    lamp->SetName("lamp");
    const ObjectPointer<Bone> bone = new Bone("bone");
    // A Bound is also a triangle mesh, so it is expected in three typed lists: geometries,
    // triangles and bounds.
    const ObjectPointer<Bound> region = new Bound(Box3f());
    region->SetName("region");
    root->AttachChild(a);
    root->AttachChild(inner);
    inner->AttachChild(b);
    inner->AttachChild(eye);
    // The index lies past the end, so the lamp takes the next slot after a and inner. The bone
    // attached afterwards follows it, which gives the order lamp, bone in the lists.
    root->SetChild(5, lamp);
    root->AttachChild(bone);
    bone->AttachChild(region);

    // The constructor already runs the walk, so the lists can be read without a call to Traverse.
    SceneTraversal all(root, SceneTraversal::TO_ALL);
    // The walk is depth first with parents before children: after inner come its children b and
    // eye, and only then the lamp, the next child of root.
    EXPECT_EQ(Names(all.GetSpatials()),
              (Names_{"root", "a", "inner", "b", "eye", "lamp", "bone", "region"}));
    // Camera nodes, light nodes and bones count as nodes as well, so they appear here besides
    // their own lists.
    EXPECT_EQ(Names(all.GetNodes()), (Names_{"root", "inner", "eye", "lamp", "bone"}));
    EXPECT_EQ(Names(all.GetGeometries()), (Names_{"a", "b", "region"}));
    EXPECT_EQ(Names(all.GetTriangles()), (Names_{"a", "b", "region"}));
    EXPECT_EQ(Names(all.GetBounds()), (Names_{"region"}));
    EXPECT_EQ(Names(all.GetBones()), (Names_{"bone"}));
    EXPECT_EQ(Names(all.GetCameraNodes()), (Names_{"eye"}));
    EXPECT_EQ(Names(all.GetLightNodes()), (Names_{"lamp"}));
    EXPECT_EQ(Names(all.GetGlobalStates()), (Names_{"alpha"}));
    EXPECT_EQ(Names(all.GetShadingAtoms()), (Names_{"texture", "again"}));
    EXPECT_EQ(Names(all.GetImages()), (Names_{"traversal-picture"}));
    // These are the objects carried by the special nodes. The eye is visited before the lamp, so
    // its camera comes first and the light second.
    ASSERT_EQ(all.GetObjects().size(), 2u);
    EXPECT_EQ(all.GetObjects()[1], light.Get());
    // Traverse returns the number of geometries: a, b and region make 3. Below inner there is only
    // b, so the next call gives 1 and also changes the root.
    EXPECT_EQ(all.Traverse(), 3);
    EXPECT_EQ(all.Traverse(inner), 1);
    EXPECT_EQ(all.GetRoot(), inner.Get());

    // Only what the flags ask for.
    SceneTraversal nodes(root, SceneTraversal::TO_NODES);
    EXPECT_TRUE(nodes.GetSpatials().empty());
    EXPECT_TRUE(nodes.GetGeometries().empty());
    EXPECT_EQ(nodes.GetNodes().size(), 5u);
    // A copy walks the same root with the same options.
    SceneTraversal copy(nodes);
    EXPECT_EQ(copy.GetNodes(), nodes.GetNodes());
}

TEST_F(SceneTraversalTest, ImagesComeFromCatalogAtomsAndSkies) {
    // The vector keeps the images alive, since the atoms and the sky refer to them by name alone.
    std::vector<ObjectPointer<Image>> images;
    for (const char* name :
         {"traversal-cube", "traversal-planar", "traversal-dynamic", "traversal-projected"}) {
        images.push_back(
            new Image(Image::IT_RGB888, 1, 1, new unsigned char[3]{1, 2, 3}, name, true));
    }
    ObjectPointer<Node> root = new Node;
    ObjectPointer<SkyBackground> sky = new SkyBoxBackground("traversal-cube");
    root->SetSkyBackground(sky);
    root->AttachShadingAtom(new PlanarReflectionAtom("planar", "traversal-planar"));
    ObjectPointer<CubicReflectionAtom> dynamic =
        new CubicReflectionAtom("dynamic", "traversal-dynamic");
    dynamic->Dynamic = true;
    root->AttachShadingAtom(dynamic);
    ObjectPointer<LightingAtom> projector = new LightingAtom("projector", new Light);
    projector->SetProjectionImage("traversal-projected");
    root->AttachShadingAtom(projector);
    // An atom naming no catalogued image finds "Default", which the catalog does not list.
    root->AttachShadingAtom(new TextureAtom("missing", "no such image", 0));
    ObjectPointer<Node> child = new Node;
    // Root and child share one sky, which must be listed a single time.
    child->SetSkyBackground(sky);
    root->AttachChild(child);

    SceneTraversal traversal(root, SceneTraversal::TO_IMAGES | SceneTraversal::TO_SKYBACKGROUNDS);
    // Four catalogued images are named but two are listed: the planar reflection's image is left
    // out, and so is the cubic one while its atom is marked dynamic.
    EXPECT_EQ(Names(traversal.GetImages()), (Names_{"traversal-cube", "traversal-projected"}));
    EXPECT_EQ(traversal.GetSkyBackgrounds().size(), 1u);
    dynamic->Dynamic = false;
    // Clearing the flag changes the list only through a new run. The image then appears between
    // the other two because its atom is attached before the projector.
    traversal.Traverse();
    EXPECT_EQ(Names(traversal.GetImages()),
              (Names_{"traversal-cube", "traversal-dynamic", "traversal-projected"}));

    SceneTraversal both(root, SceneTraversal::TO_NODES_AND_SKYBACKGROUNDS);
    // Nodes come first and skies after them, so the sky stands at index 2 although the root that
    // carries it is visited first.
    ASSERT_EQ(both.GetNodesAndSkyBackgrounds().size(), 3u);
    EXPECT_EQ(both.GetNodesAndSkyBackgrounds()[0], root.Get());
    EXPECT_EQ(both.GetNodesAndSkyBackgrounds()[1], child.Get());
    EXPECT_EQ(both.GetNodesAndSkyBackgrounds()[2], sky.Get());
    EXPECT_EQ(both.GetNodes().size(), 2u);
}

TEST_F(SceneTraversalTest, TransparencyIsFoundOncePerRun) {
    ObjectPointer<Node> root = new Node;
    const ObjectPointer<TriMesh> glass = MakeBoxAt({0, 0, 0}, {1, 1, 1}, "glass");
    root->AttachChild(MakeBoxAt({0, 0, 0}, {1, 1, 1}));
    root->AttachChild(glass);
    root->UpdateRS();
    SceneTraversal traversal(root, SceneTraversal::TO_GEOMETRIES);
    EXPECT_FALSE(traversal.ContainsTransparent());
    glass->AttachGlobalState(MakeAlpha(true, false));
    root->UpdateRS();
    // The first query stored its answer for this run, so even an updated render state does not
    // change it.
    EXPECT_FALSE(traversal.ContainsTransparent()) << "kept until the next run";
    traversal.Traverse();
    EXPECT_TRUE(traversal.ContainsTransparent());
    SceneTraversal withoutGeometries(root, SceneTraversal::TO_NODES);
    // Without the geometry option there are no geometries to test, so the answer is false although
    // the glass box is in the scene.
    EXPECT_FALSE(withoutGeometries.ContainsTransparent());
    // A null root is allowed and yields an empty walk with a count of 0.
    SceneTraversal empty(nullptr, SceneTraversal::TO_ALL);
    EXPECT_EQ(empty.Traverse(), 0);
}

TEST_F(SceneTraversalTest, AVerboseRunLogsItsWalk) {
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    root->AttachChild(MakeBoxAt({0, 0, 0}, {1, 1, 1}, "leaf"));
    // Created after the scene is built, so that the captured entries are those of the traversal.
    QOR::Test::LogCapture log;
    SceneTraversal traversal(root, SceneTraversal::TO_NODES | SceneTraversal::TO_GEOMETRIES, true);
    // Each level is indented by four more spaces: four for the root, eight for its leaf. Every
    // option name is followed by a space, which is why one stands before the line break.
    const std::vector<std::string> expected = {
        "Traversing '" + root->GetQualifiedName(QN_LOG) +
            "' with options: TO_NODES TO_GEOMETRIES \n",
        "    '" + root->GetQualifiedName(QN_LOG) + "'\n",
        "        '" + root->GetChild(0)->GetQualifiedName(QN_LOG) + "'\n",
        "Traversing complete with 1 geometries\n"};
    EXPECT_EQ(QOR::Test::LogCapture::Entries(), expected);
    // The entries must be cleared so that front() below is the first line of the second run.
    QOR::Test::LogCapture::Entries().clear();
    SceneTraversal every(root, SceneTraversal::TO_ALL, true);
    std::string names;
    for (const char* name : SceneTraversal::OPTION_NAMES) names += std::string(name) + " ";
    EXPECT_EQ(QOR::Test::LogCapture::Entries().front(),
              "Traversing '" + root->GetQualifiedName(QN_LOG) + "' with options: " + names + "\n");
}

}  // namespace
}  // namespace QOR
