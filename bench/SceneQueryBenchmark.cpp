// The scene queries against OpenSceneGraph, in the same executable:
//   Culling: 100,000 box meshes under 100 group nodes on a 100 x 100 x 10 grid (every
//     tenth one transparent, every tenth one alpha-tested), seen from a corner by a
//     60-degree camera that keeps 86,477 of them. The engine's culler files what it
//     keeps into its buckets; the peer runs its cull traversal (osgUtil::CullVisitor into a
//     render stage, no near/far computation) over the same grid of transforms and
//     geometries, with blended state sets going to its depth-sorted bin.
//   Picking: one ray through a flat mesh of 1,000,000 triangles (all hits, so every
//     triangle is tested), against osgUtil::LineSegmentIntersector on the same vertices
//     and indices.
//   Transparency order: n transparent boxes on a grid (n = 250 to 2,000; 1,000 is the
//     reference figure): the pair relations (once per scene) and the per-frame order of the
//     TRANSPARENT bucket; both are quadratic in n. No peer: OpenSceneGraph orders
//     transparent drawables by distance only.
#include <benchmark/benchmark.h>

#include <osg/BlendFunc>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/CullVisitor>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>

#include <cmath>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Node.h"
#include "scene/Picker.h"
#include "scene/StandardMesh.h"
#include "scene/TransparencySorter.h"
#include "scene/TriMesh.h"

namespace {

using QOR::ObjectPointer;
using QOR::Vector3f;

// A registered "Node" factory shows that start-up has already run, so the cases can each call
// this, in whatever order or selection they are run.
void Initialize() {
    if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
}

// ---- Culling -------------------------------------------------------------------------------

constexpr int kGroups = 100;
// Together with kGroups this gives 100,000 objects; Place puts 10,000 in a layer, which makes the
// ten layers.
constexpr int kPerGroup = 1000;
constexpr float kSpacing = 4.0f;

// Object i of group g: its grid place and its kind (0 opaque, 1 transparent, 2 fenced).
Vector3f Place(int g, int i) {
    // Numbers the objects through all groups, column first, then row, then layer. Object 234 of
    // group 1 has index 1234: column 34, row 12, layer 0, so it lies at (136, 48, 0). A group
    // fills ten whole rows of one layer, which keeps its bounds compact.
    const int index = g * kPerGroup + i;
    return Vector3f(kSpacing * float(index % 100), kSpacing * float((index / 100) % 100),
                    -kSpacing * float(index / 10000));
}
int Kind(int g, int i) {
    const int index = g * kPerGroup + i;
    // Both grids take the kind from here, so they hold the same mix. As 100 is a multiple of 10, a
    // kind fills whole columns: 3, 13, 23 and so on are transparent.
    return index % 10 == 3 ? 1 : index % 10 == 7 ? 2 : 0;
}

// The camera at a corner of the grid looking across it.
const Vector3f kEye(-40.0f, -40.0f, 30.0f);
// From this eye the whole grid lies between about 60 and 620 units deep, well within the near and
// far distances of 1 and 1000, so it is the side planes that reject boxes. Both cameras must use
// the same eye and target for the kept counts to be comparable.
const Vector3f kTarget(200.0f, 200.0f, -20.0f);

// Builds the camera's axes by hand. The frame's direction d points backwards, against the view;
// right is the world's up (0, 0, 1) crossed with d, and up is d crossed with right. Here right
// comes out as about (0.71, -0.71, 0). A view straight along z would leave right with no length.
ObjectPointer<QOR::Camera> EngineCamera() {
    ObjectPointer<QOR::Camera> camera = new QOR::Camera;
    Vector3f view = kTarget - kEye;
    view.Normalize();
    const Vector3f d = -view;
    Vector3f r = Vector3f(0, 0, 1).Cross(d);
    // The cross product of two unit vectors that are not perpendicular is shorter than 1, so right
    // needs its own scaling before up is derived from it.
    r.Normalize();
    camera->SetFrame(kEye, d, d.Cross(r), r, false);
    camera->SetFrustum(60.0f, 1.0f, 1.0f, 1000.0f, false);
    return camera;
}

// The meshes share one box's vertex and index buffers and two alpha states, so the grid's size
// lies in its nodes and not in vertex data.
ObjectPointer<QOR::Node> BuildEngineGrid() {
    QOR::Attributes positions;
    positions.SetPChannels(3);
    QOR::StandardMesh generator(positions);
    ObjectPointer<QOR::TriMesh> box = generator.Box(1, 1, 1, true);
    ObjectPointer<QOR::AlphaState> blend = new QOR::AlphaState, test = new QOR::AlphaState;
    blend->BlendEnabled = true;
    test->TestEnabled = true;
    ObjectPointer<QOR::Node> root = new QOR::Node;
    for (int g = 0; g < kGroups; ++g) {
        auto* group = new QOR::Node;
        for (int i = 0; i < kPerGroup; ++i) {
            auto* mesh = new QOR::TriMesh(box->GetVertices(), box->GetIndices());
            mesh->Local.SetTranslate(Place(g, i));
            if (Kind(g, i) == 1) mesh->AttachGlobalState(blend);
            if (Kind(g, i) == 2) mesh->AttachGlobalState(test);
            group->AttachChild(mesh);
        }
        root->AttachChild(group);
    }
    // Both updates run once, after the whole tree is attached and placed; nothing moves
    // afterwards, so the timed loop leaves them out.
    root->UpdateGS();
    root->UpdateRS();
    return root;
}

// Mirrors BuildEngineGrid with one geometry shared by all transforms; the place sits in a
// transform above the geometry, since a geometry has no matrix of its own.
osg::ref_ptr<osg::Group> BuildPeerGrid() {
    osg::ref_ptr<osg::Geometry> box = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    for (int c = 0; c < 8; ++c) {
        // The three bits of c choose the signs of x, y and z: corner 5 is (1, -1, 1).
        vertices->push_back(osg::Vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1));
    }
    box->setVertexArray(vertices);
    // The first six triangles are the three faces that meet at corner 0, the other six those that
    // meet at corner 7; all are wound counterclockwise seen from outside.
    const GLuint triangles[36] = {0, 3, 1, 0, 2, 3, 0, 1, 5, 0, 5, 4, 0, 4, 6, 0, 6, 2,
                                  7, 4, 5, 7, 6, 4, 7, 5, 1, 7, 1, 3, 7, 3, 2, 7, 2, 6};
    box->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, 36, triangles));
    osg::ref_ptr<osg::StateSet> blended = new osg::StateSet;
    blended->setMode(GL_BLEND, osg::StateAttribute::ON);
    // The hint is what sends these boxes to the depth-sorted bin; the blend mode alone would leave
    // them in the stage's own bin.
    blended->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    osg::ref_ptr<osg::StateSet> fenced = new osg::StateSet;
    fenced->setMode(GL_ALPHA_TEST, osg::StateAttribute::ON);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    for (int g = 0; g < kGroups; ++g) {
        auto* group = new osg::Group;
        for (int i = 0; i < kPerGroup; ++i) {
            auto* transform = new osg::MatrixTransform;
            const Vector3f p = Place(g, i);
            transform->setMatrix(osg::Matrix::translate(p.x, p.y, p.z));
            transform->addChild(box);
            if (Kind(g, i) == 1) transform->setStateSet(blended);
            if (Kind(g, i) == 2) transform->setStateSet(fenced);
            group->addChild(transform);
        }
        root->addChild(group);
    }
    // Bounds are computed on demand and then cached, so asking for them here keeps that work out
    // of the first timed traversal.
    root->getBound();
    return root;
}

void EngineCullIntoBuckets(benchmark::State& state) {
    Initialize();
    const ObjectPointer<QOR::Node> root = BuildEngineGrid();
    const ObjectPointer<QOR::Camera> camera = EngineCamera();
    QOR::Culler culler(0, 0, camera, true);
    int kept = 0;
    for (auto _ : state) {
        culler.ComputeVisibleSet(root);
        // Counted anew in each pass, so the counter holds one pass's result and not a sum over the
        // iterations.
        kept = 0;
        for (int b = 0; b < QOR::BucketManager::BUCKET_QUANTITY; ++b)
            kept += culler.Buckets->GetQuantity(b);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["objects"] = double(kGroups * kPerGroup);
    state.counters["kept"] = double(kept);
}

// Runs the cull traversal alone, without a viewer or a graphics context: the visitor files leaves
// into the state graph and the render stage, and nothing is sorted or drawn. Its kept counter is
// the check against EngineCullIntoBuckets.
void PeerCullTraversal(benchmark::State& state) {
    const osg::ref_ptr<osg::Group> root = BuildPeerGrid();
    const osg::Matrixd view =
        osg::Matrixd::lookAt(osg::Vec3d(kEye.x, kEye.y, kEye.z),
                             osg::Vec3d(kTarget.x, kTarget.y, kTarget.z), osg::Vec3d(0, 0, 1));
    // The same angle, aspect ratio and near and far distances as in EngineCamera; the square
    // viewport agrees with the ratio of 1.
    const osg::Matrixd projection = osg::Matrixd::perspective(60.0, 1.0, 1.0, 1000.0);
    osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 1024, 1024);
    osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
    osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
    cull->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    cull->setStateGraph(graph);
    cull->setRenderStage(stage);
    stage->setViewport(viewport);
    size_t kept = 0;
    for (auto _ : state) {
        // The visitor, the graph and the stage are reused between passes, so all three are emptied
        // first; otherwise the leaves of earlier passes would be counted again.
        cull->reset();
        graph->clean();
        stage->reset();
        // The viewport and projection go on before the model-view matrix because the visitor
        // combines them into the culling state for the traversal. The pops below undo the pushes
        // in reverse order.
        cull->pushViewport(viewport);
        cull->pushProjectionMatrix(new osg::RefMatrix(projection));
        cull->pushModelViewMatrix(new osg::RefMatrix(view), osg::Transform::ABSOLUTE_RF);
        root->accept(*cull);
        cull->popModelViewMatrix();
        cull->popProjectionMatrix();
        cull->popViewport();
        // The leaves kept: those of the stage's own bin and of its depth-sorted bin.
        kept = 0;
        for (const auto& bin : stage->getRenderBinList()) {
            // A bin's leaves stay in its state graphs until sorting moves them into its leaf list,
            // so adding up both counts them whether or not the bin has been sorted.
            kept += bin.second->getRenderLeafList().size();
            for (const osgUtil::StateGraph* leafGraph : bin.second->getStateGraphList()) {
                kept += leafGraph->_leaves.size();
            }
        }
        // The stage is itself a bin and is not in its own list of bins, so the opaque and
        // alpha-tested leaves are counted here.
        for (const osgUtil::StateGraph* leafGraph : stage->getStateGraphList()) {
            kept += leafGraph->_leaves.size();
        }
        benchmark::DoNotOptimize(kept);
    }
    state.counters["objects"] = double(kGroups * kPerGroup);
    state.counters["kept"] = double(kept);
}

// ---- Picking -------------------------------------------------------------------------------

// 500 x 1000 cells of two triangles: 1,000,000 triangles in z = 0 over [-1, 1] x [-1, 1].
constexpr int kColumns = 501;
// Both constants count vertices, one more than the cells along that side.
constexpr int kRows = 1001;

// Both picking cases take their triangles from here, and the start-up check runs here for both of
// them.
ObjectPointer<QOR::TriMesh> LargeMesh() {
    Initialize();
    QOR::Attributes positions;
    positions.SetPChannels(3);
    QOR::StandardMesh generator(positions);
    ObjectPointer<QOR::TriMesh> mesh = generator.Rectangle(kColumns, kRows, 1, 1);
    mesh->UpdateGS();
    return mesh;
}

void EnginePickLargeMesh(benchmark::State& state) {
    const ObjectPointer<QOR::TriMesh> mesh = LargeMesh();
    QOR::Picker picker;
    // A cell measures 0.004 by 0.002, so the ray passes 280.85 cells along x and 783.9 along y:
    // inside one triangle, clear of edges and diagonals, where rounding could change the number of
    // hits. The range of 20 ends at z = -10, like the peer's segment.
    const Vector3f origin(0.1234f, 0.5678f, 10.0f), direction(0, 0, -1);
    for (auto _ : state) {
        picker.Execute(mesh, origin, direction, 0.0f, 20.0f, QOR::Picker::PICK_ALL_HITS);
        benchmark::DoNotOptimize(picker.GetClosestNonnegative().T);
    }
    state.counters["triangles"] = double(mesh->GetTriangleQuantity());
    state.counters["hits"] = double(picker.Records.size());
}

void PeerLineSegmentIntersector(benchmark::State& state) {
    const ObjectPointer<QOR::TriMesh> mesh = LargeMesh();
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    for (int v = 0; v < mesh->GetVertices()->GetVertexQuantity(); ++v) {
        const Vector3f p = mesh->GetVertices()->GetPosition(v);
        vertices->push_back(osg::Vec3(p.x, p.y, p.z));
    }
    geometry->setVertexArray(vertices);
    const int indexCount = mesh->GetIndices()->GetIndexQuantity();
    // Read as 32-bit indices; the mesh has 501,501 vertices, more than 16 bits can number. The
    // primitive set copies them.
    const auto* indices = reinterpret_cast<const GLuint*>(mesh->GetIndices()->GetIndices());
    geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, indexCount, indices));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(geometry);
    root->getBound();
    size_t hits = 0;
    for (auto _ : state) {
        // An intersector collects its hits in itself, so each pass starts with a new one; building
        // it and the visitor is part of the time.
        osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
            new osgUtil::LineSegmentIntersector(osg::Vec3d(0.1234, 0.5678, 10.0),
                                                osg::Vec3d(0.1234, 0.5678, -10.0));
        osgUtil::IntersectionVisitor visitor(intersector);
        root->accept(visitor);
        hits = intersector->getIntersections().size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["triangles"] = double(indexCount / 3);
    state.counters["hits"] = double(hits);
}

// ---- Transparency order ---------------------------------------------------------------------

// n transparent boxes of half-size 1 on a grid of spacing 3, seen from a corner.
struct TransparentGrid {
    ObjectPointer<QOR::Node> root = new QOR::Node;
    // The same boxes that hang under root, in a flat list, so that a bucket can be filled without
    // traversing or culling the scene.
    std::vector<ObjectPointer<QOR::TriMesh>> boxes;

    explicit TransparentGrid(int n) {
        QOR::Attributes positions;
        positions.SetPChannels(3);
        QOR::StandardMesh generator(positions);
        ObjectPointer<QOR::AlphaState> blend = new QOR::AlphaState;
        blend->BlendEnabled = true;
        // The smallest cube that holds n boxes: n = 250 has a cube root of about 6.3, so side is
        // 7, with 49 boxes to a layer and 5 in the sixth and last one.
        const int side = int(std::ceil(std::cbrt(double(n))));
        for (int i = 0; i < n; ++i) {
            ObjectPointer<QOR::TriMesh> box = generator.Box(1, 1, 1, true);
            // With side 7, box 100 is at column 2, row 0, layer 2, which is (6, 0, -6). Boxes 2
            // wide at a spacing of 3 leave gaps of 1, so none overlap.
            box->Local.SetTranslate(Vector3f(3.0f * float(i % side),
                                             3.0f * float((i / side) % side),
                                             -3.0f * float(i / (side * side))));
            box->AttachGlobalState(blend);
            root->AttachChild(box);
            boxes.push_back(box);
        }
        root->UpdateGS();
        root->UpdateRS();
    }
};

void EngineTransparencyPairs(benchmark::State& state) {
    Initialize();
    const TransparentGrid grid(int(state.range(0)));
    for (auto _ : state) {
        // A new sorter for each pass makes SetScene work out the relations from nothing; the grid
        // is built once, outside the time.
        QOR::TransparencySorter sorter;
        sorter.SetScene(grid.root, true, true);
        benchmark::DoNotOptimize(sorter.GetSlabQuantity());
    }
    state.counters["boxes"] = double(state.range(0));
}

void EngineTransparencyOrder(benchmark::State& state) {
    Initialize();
    const TransparentGrid grid(int(state.range(0)));
    QOR::TransparencySorter sorter;
    // The once-per-scene part, done ahead of the loop so that it stays out of the per-frame time.
    sorter.SetScene(grid.root, true, true);
    ObjectPointer<QOR::Camera> camera = new QOR::Camera;
    camera->SetFrame(Vector3f(-20, -20, 20), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                     Vector3f(1, 0, 0), false);
    // Holds a pointer to the sorter, which is declared first and so is destroyed after the
    // buckets.
    QOR::BucketManager buckets(&sorter);
    buckets.ViewCamera = camera;
    for (auto _ : state) {
        buckets.Clear();
        for (const auto& box : grid.boxes) buckets.Insert(box);
        buckets.BeginIteration(QOR::BucketManager::TRANSPARENT, true);
        // Takes just the first mesh of the iteration; stepping through the rest is not measured.
        benchmark::DoNotOptimize(buckets.Next());
    }
    state.counters["boxes"] = double(state.range(0));
}

BENCHMARK(EngineCullIntoBuckets)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerCullTraversal)->Unit(benchmark::kMillisecond);
BENCHMARK(EnginePickLargeMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerLineSegmentIntersector)->Unit(benchmark::kMillisecond);
// Each count is twice the one before, so a quadratic cost shows as about four times the time from
// line to line, and 64 times from 250 to 2,000.
BENCHMARK(EngineTransparencyPairs)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EngineTransparencyOrder)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
