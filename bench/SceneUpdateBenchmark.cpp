// The geometric update of a generated scene: UpdateGS from the root (world placements down,
// world bounds up) against OpenSceneGraph's update traversal plus its bound computation on
// the same tree, in the same executable.
//
// The tree: a root and six levels of six children each (55,987 nodes), every leaf node
// holding one geometry (46,656 box meshes of 8 vertices): 102,643 scene objects. Every
// node has its own translation and rotation, so no placement is the identity. On the peer
// side each node is an osg::MatrixTransform and each geometry an osg::Geometry; every
// transform's bound is dirtied before the pass, so the whole tree is bounded again, as
// UpdateGS bounds it again every frame (the meshes' own boxes stay cached on both sides).
// OpenSceneGraph's update traversal computes no world matrices (its cull traversal does);
// UpdateGS computes every world placement. A third case adds that work to the peer: a
// visitor that composes and stores each transform's local-to-world matrix.
#include <benchmark/benchmark.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/UpdateVisitor>

#include <cmath>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "scene/BoundingVolume.h"
#include "scene/Geometry.h"
#include "scene/Node.h"

namespace {

constexpr int kFanout = 6;
constexpr int kDepth = 6;

// A box mesh: a concrete geometry with the eight corners of [-0.5, 0.5]^3.
class BoxMesh : public QOR::Geometry {
public:
    BoxMesh(QOR::VertexBuffer* vertices, QOR::IndexBuffer* indices)
        : QOR::Geometry(vertices, indices) {}
};

const float kCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                              {0.5f, 0.5f, -0.5f},   {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                              {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f}};

// The placement of child i at a level: a step along the ring and a turn about z.
void Placement(int level, int i, float translate[3], float& angle) {
    const float step = 20.0f / float(level + 1);
    angle = 0.3f * float(i + 1);
    translate[0] = step * std::cos(angle);
    translate[1] = step * std::sin(angle);
    translate[2] = 0.5f * float(i);
}

QOR::Node* BuildEngine(int level, int& nodes, int& geometries) {
    auto* node = new QOR::Node;
    ++nodes;
    if (level == kDepth) {
        QOR::Attributes attributes;
        attributes.SetPChannels(3);
        auto* vertices = new QOR::VertexBuffer(attributes, 8);
        for (int v = 0; v < 8; ++v) {
            float* p = vertices->Position3(v);
            p[0] = kCorners[v][0];
            p[1] = kCorners[v][1];
            p[2] = kCorners[v][2];
        }
        node->AttachChild(new BoxMesh(vertices, new QOR::IndexBuffer(36)));
        ++geometries;
        return node;
    }
    for (int i = 0; i < kFanout; ++i) {
        QOR::Node* child = BuildEngine(level + 1, nodes, geometries);
        float t[3], angle;
        Placement(level, i, t, angle);
        child->Local.SetTranslate(QOR::Vector3f(t[0], t[1], t[2]));
        child->Local.SetRotate(QOR::Matrix3f(QOR::Vector3f(0, 0, 1), angle));
        node->AttachChild(child);
    }
    return node;
}

osg::MatrixTransform* BuildPeer(int level, std::vector<osg::Node*>& transforms) {
    auto* node = new osg::MatrixTransform;
    transforms.push_back(node);
    if (level == kDepth) {
        auto* geometry = new osg::Geometry;
        auto* vertices = new osg::Vec3Array;
        for (const auto& c : kCorners) vertices->push_back(osg::Vec3(c[0], c[1], c[2]));
        geometry->setVertexArray(vertices);
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 8));
        node->addChild(geometry);
        return node;
    }
    for (int i = 0; i < kFanout; ++i) {
        osg::MatrixTransform* child = BuildPeer(level + 1, transforms);
        float t[3], angle;
        Placement(level, i, t, angle);
        child->setMatrix(osg::Matrix::rotate(angle, osg::Vec3(0, 0, 1)) *
                         osg::Matrix::translate(t[0], t[1], t[2]));
        node->addChild(child);
    }
    return node;
}

// Composes and keeps the local-to-world matrix of every transform, in traversal order.
class WorldMatrixVisitor : public osg::NodeVisitor {
public:
    explicit WorldMatrixVisitor(size_t transforms)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_worlds(transforms) {}
    void Reset() {
        m_next = 0;
        m_stack.assign(1, osg::Matrixd::identity());
    }
    void apply(osg::MatrixTransform& transform) override {
        m_stack.push_back(transform.getMatrix() * m_stack.back());
        m_worlds[m_next++] = m_stack.back();
        traverse(transform);
        m_stack.pop_back();
    }
    const osg::Matrixd& Last() const { return m_worlds.back(); }

private:
    std::vector<osg::Matrixd> m_worlds;
    std::vector<osg::Matrixd> m_stack;
    size_t m_next = 0;
};

void EngineUpdateGS(benchmark::State& state) {
    if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
    int nodes = 0, geometries = 0;
    QOR::ObjectPointer<QOR::Node> root = BuildEngine(0, nodes, geometries);
    for (auto _ : state) {
        root->UpdateGS();
        benchmark::DoNotOptimize(root->WorldBound->GetRadius(false));
    }
    state.counters["objects"] = double(nodes + geometries);
}

void PeerUpdateAndBound(benchmark::State& state) {
    std::vector<osg::Node*> transforms;
    osg::ref_ptr<osg::MatrixTransform> root = BuildPeer(0, transforms);
    osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
    for (auto _ : state) {
        for (osg::Node* node : transforms) node->dirtyBound();
        root->accept(*visitor);
        benchmark::DoNotOptimize(root->getBound().radius());
    }
    state.counters["objects"] = double(transforms.size() * 2 - transforms.size() / kFanout);
}

void PeerUpdateWorldAndBound(benchmark::State& state) {
    std::vector<osg::Node*> transforms;
    osg::ref_ptr<osg::MatrixTransform> root = BuildPeer(0, transforms);
    osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
    WorldMatrixVisitor worlds(transforms.size());
    for (auto _ : state) {
        for (osg::Node* node : transforms) node->dirtyBound();
        root->accept(*visitor);
        worlds.Reset();
        root->accept(worlds);
        benchmark::DoNotOptimize(root->getBound().radius());
        benchmark::DoNotOptimize(worlds.Last()(3, 0));
    }
}

BENCHMARK(EngineUpdateGS)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerUpdateAndBound)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerUpdateWorldAndBound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
