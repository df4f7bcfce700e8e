// Animation controllers, in Release.
//
// Skinning against Eigen, in the same executable: a mesh of 100,000 vertices, each named by
// all 4 bones of a local-bone skin with the weight 0.25, deformed from the bones' world
// placements. The engine's SkinController::Update builds each bone's skinning matrix
// (offset, bone world, inverse mesh world), sums the weighted positions, keeps the vertices
// no bone names and divides by weight sums (deformation type 1), then updates the model
// bound. The peer does the same sums with Eigen types: each bone's affine matrix from the
// same products, then for every (vertex, weight) pair the weighted transformed bind position,
// the same final pass, and the bounding box of the result.
//
// Keyframe sampling: 10,000 keyframe controllers, each on a node of its own, with translation,
// rotation and scale keys baked at 30 samples per unit over [0, 10]; one frame updates every
// controller at the next time step of 1/60. The peer samples the same arrays with Eigen
// types into an affine placement per controller.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cfloat>
#include <cmath>
#include <vector>

#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"

namespace {

using QOR::ObjectPointer;

constexpr int kVertices = 100000;
constexpr int kBones = 4;
constexpr int kControllers = 10000;

void Start() {
    if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
}

QOR::Transformation Placement(float angle, const QOR::Vector3f& axis, const QOR::Vector3f& t) {
    QOR::Transformation p;
    p.SetRotate(QOR::Matrix3f(axis, angle));
    p.SetTranslate(t);
    return p;
}

// The mesh, its bones and the skin's bone list, shared by both sides.
struct Rig {
    ObjectPointer<QOR::TriMesh> mesh;
    std::vector<ObjectPointer<QOR::Node>> nodes;
    std::vector<QOR::SkinBone> bones;
    std::vector<QOR::Vector3f> bind;
};

const Rig& MakeRig() {
    static const Rig rig = [] {
        Start();
        Rig r;
        QOR::Attributes layout;
        layout.SetPChannels(3);
        ObjectPointer<QOR::VertexBuffer> vertices = new QOR::VertexBuffer(layout, kVertices);
        for (int i = 0; i < kVertices; ++i) {
            float* p = vertices->Position3(i);
            p[0] = float(i % 100) * 0.1f;
            p[1] = float((i / 100) % 100) * 0.1f;
            p[2] = float(i / 10000) * 0.1f;
            r.bind.emplace_back(p[0], p[1], p[2]);
        }
        ObjectPointer<QOR::IndexBuffer> indices = new QOR::IndexBuffer(3);
        r.mesh = new QOR::TriMesh(vertices, indices);
        r.mesh->World = Placement(0.3f, QOR::Vector3f(0, 1, 0), QOR::Vector3f(1, 2, 3));
        for (int b = 0; b < kBones; ++b) {
            ObjectPointer<QOR::Node> node = new QOR::Node;
            node->World = Placement(0.2f * float(b + 1), QOR::Vector3f(0, 0, 1),
                                    QOR::Vector3f(float(b), 0, 1));
            r.nodes.push_back(node);
            QOR::SkinBone bone;
            bone.BoneNode = node;
            bone.BindTransformation =
                Placement(-0.1f * float(b), QOR::Vector3f(1, 0, 0), QOR::Vector3f(0, float(b), 0));
            for (int i = 0; i < kVertices; ++i) bone.Weights.emplace_back(i, 0.25f);
            r.bones.push_back(bone);
        }
        return r;
    }();
    return rig;
}

void BM_SkinEngine(benchmark::State& state) {
    const Rig& rig = MakeRig();
    ObjectPointer<QOR::SkinController> skin = new QOR::SkinController(rig.bones, 1);
    rig.mesh->AttachController(skin);
    double time = 0.0;
    for (auto _ : state) {
        skin->Update(time);
        time += 1.0;
        benchmark::DoNotOptimize(rig.mesh->GetVertices()->GetData());
    }
    rig.mesh->DetachController(skin);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinEngine)->Unit(benchmark::kMillisecond);

// The affine matrix of a placement (column vectors).
Eigen::Affine3f ToEigen(const QOR::Transformation& t) {
    QOR::Matrix4f h;
    t.GetHomogeneous(h);  // row-vector form: its transpose acts on columns
    Eigen::Matrix4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = h(c, r);
    return Eigen::Affine3f(m);
}

void BM_SkinEigen(benchmark::State& state) {
    const Rig& rig = MakeRig();
    Eigen::Matrix3Xf bind(3, kVertices);
    for (int i = 0; i < kVertices; ++i) bind.col(i) << rig.bind[i].x, rig.bind[i].y, rig.bind[i].z;
    Eigen::Matrix3Xf out(3, kVertices);
    std::vector<int> counts(kVertices, 0);
    std::vector<float> sums(kVertices, 0.0f);
    for (const QOR::SkinBone& bone : rig.bones) {
        for (const auto& [v, w] : bone.Weights) {
            ++counts[size_t(v)];
            sums[size_t(v)] += w;
        }
    }
    for (auto _ : state) {
        const Eigen::Affine3f meshInverse = ToEigen(rig.mesh->World).inverse();
        out.setZero();
        for (const QOR::SkinBone& bone : rig.bones) {
            const Eigen::Affine3f m =
                meshInverse * ToEigen(bone.BoneNode->World) * ToEigen(bone.BindTransformation);
            for (const auto& [v, w] : bone.Weights) out.col(v).noalias() += w * (m * bind.col(v));
        }
        for (int i = 0; i < kVertices; ++i) {
            if (counts[size_t(i)] == 0) {
                out.col(i) = bind.col(i);
            } else if (sums[size_t(i)] > 0.0f && sums[size_t(i)] != 1.0f) {
                out.col(i) /= sums[size_t(i)];
            }
        }
        const Eigen::Vector3f lo = out.rowwise().minCoeff(), hi = out.rowwise().maxCoeff();
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(hi.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinEigen)->Unit(benchmark::kMillisecond);

QOR::Quaternionf AboutAxis(float angle, const QOR::Vector3f& axis) {
    QOR::Quaternionf q;
    q.FromRotationMatrix(QOR::Matrix3f(axis, angle));
    return q;
}

// The 10,000 nodes with their baked controllers.
const std::vector<ObjectPointer<QOR::Node>>& MakeAnimated() {
    static const std::vector<ObjectPointer<QOR::Node>> nodes = [] {
        Start();
        std::vector<ObjectPointer<QOR::Node>> out;
        for (int c = 0; c < kControllers; ++c) {
            ObjectPointer<QOR::Node> node = new QOR::Node;
            ObjectPointer<QOR::KeyframeController> key = new QOR::KeyframeController;
            const QOR::Vector3f zero(0, 0, 0);
            for (int k = 0; k <= 10; ++k) {
                const float t = float(k);
                key->InsertKey(t, true, true, true,
                               AboutAxis(0.3f * t + 0.01f * float(c), QOR::Vector3f(0, 1, 0)),
                               QOR::Vector3f(1 + 0.1f * t, 1, 1),
                               QOR::Vector3f(t, float(c % 7), t * t), zero, zero, zero);
            }
            key->UpdateKeyArrays(30);
            key->Repeat = QOR::Controller::RT_WRAP;
            node->AttachController(key);
            out.push_back(node);
        }
        return out;
    }();
    return nodes;
}

void BM_KeyframeFrame(benchmark::State& state) {
    const auto& nodes = MakeAnimated();
    double time = 0.0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        for (const auto& node : nodes) node->UpdateControllers(time);
        benchmark::DoNotOptimize(nodes.front()->Local.GetTranslate());
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_KeyframeFrame)->Unit(benchmark::kMillisecond);

// The same sampling over the same baked arrays with Eigen types: the wrapped time, a search
// from the previous index in the shared times, the interpolated translation, rotation
// (spherical) and uniform scale, composed into an affine placement per controller.
void BM_KeyframeFrameEigen(benchmark::State& state) {
    struct Track {
        const float* times;
        int n;
        std::vector<Eigen::Vector3f> translations, scales;
        std::vector<Eigen::Quaternionf> rotations;
        int last = 0;
        double minTime, maxTime;
    };
    std::vector<Track> tracks;
    for (const auto& node : MakeAnimated()) {
        auto* key = QOR::DynamicCast<QOR::KeyframeController>(node->GetController(0));
        Track t;
        t.times = key->GetTranslationTimes()->GetData();
        t.n = key->GetTranslationTimes()->GetQuantity();
        for (int i = 0; i < t.n; ++i) {
            const QOR::Vector3f& p = (*key->GetTranslationData())[i];
            const QOR::Vector3f& s = (*key->GetScaleData())[i];
            const QOR::Quaternionf& q = (*key->GetRotationData())[i];
            t.translations.emplace_back(p.x, p.y, p.z);
            t.scales.emplace_back(s.x, s.y, s.z);
            t.rotations.emplace_back(q.w, q.x, q.y, q.z);
        }
        t.minTime = key->MinTime;
        t.maxTime = key->MaxTime;
        tracks.push_back(std::move(t));
    }
    std::vector<Eigen::Affine3f> placements(tracks.size());
    double time = 0.0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        for (size_t c = 0; c < tracks.size(); ++c) {
            Track& t = tracks[c];
            const double range = t.maxTime - t.minTime;
            const double f = (time - t.minTime) / range;
            const float s = float(t.minTime + (f - std::floor(f)) * range);
            int i0 = 0, i1 = 0;
            float u = 0.0f;
            if (s <= t.times[0]) {
                t.last = 0;
            } else if (s >= t.times[t.n - 1]) {
                i0 = i1 = t.last = t.n - 1;
            } else {
                int k = t.last;
                while (k + 1 < t.n && t.times[k + 1] <= s) ++k;
                while (k > 0 && t.times[k] > s) --k;
                i0 = k;
                i1 = k + 1;
                t.last = k;
                u = (s - t.times[i0]) / (t.times[i1] - t.times[i0]);
            }
            const Eigen::Vector3f p =
                t.translations[i0] + u * (t.translations[i1] - t.translations[i0]);
            const Eigen::Quaternionf q = t.rotations[i0].slerp(u, t.rotations[i1]);
            const float scale = t.scales[i0].x() + u * (t.scales[i1].x() - t.scales[i0].x());
            Eigen::Affine3f& a = placements[c];
            a.linear() = q.toRotationMatrix() * scale;
            a.translation() = p;
        }
        benchmark::DoNotOptimize(placements.data());
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_KeyframeFrameEigen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
