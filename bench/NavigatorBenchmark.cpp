// The walking capsule of a navigator against Bullet, on the same triangles:
//   A rolling terrain of 100,352 triangles in 64 meshes of 1,568 (an 8 x 8 tiling of 28 x 28
//   quads, 1 unit each, hills of amplitude 1.5). 2,000 moves of one 25 ms tick each start a
//   little above the ground along a long diagonal walk: 0.1 across (4 units per second) and
//   0.3 down, so that most meet a slope.
//   - Sweep: one straight capsule sweep per move (Navigator::CollideStep: culling the meshes
//     by an oriented box, then the face, edge and vertex tests), against
//     btCollisionWorld::convexSweepTest with a btCapsuleShape over one btBvhTriangleMeshShape
//     of the same triangles.
//   - Walk: the whole per-tick move with sliding (Navigator::MoveWithCollision, up to five
//     sweeps), no peer. It also reports a checksum of the bits of every sweep's and every
//     walk's end point and contact over all moves, which any change to the collision code
//     must leave as it is.
// The Bullet benchmark also reports how well the first contacts agree: the share of moves on
// which both find a contact or both find none, and the largest and the mean difference of
// the distance travelled to the contact (in scene units) where both find one.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "navigation/Navigator.h"
#include "object/Main.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"

namespace {

using QOR::ObjectPointer;
using QOR::Vector3f;

constexpr int kTiles = 8;
constexpr int kQuads = 28;  // per tile side
constexpr float kRadius = 0.25f;
constexpr float kEyeHeight = 1.5f;
constexpr int kMoves = 2000;

float Height(float x, float z) {
    return 1.5f * std::sin(x * 0.35f) * std::cos(z * 0.27f) + 0.4f * std::sin(x * 1.3f + z * 0.9f);
}

struct Terrain {
    ObjectPointer<QOR::Node> root = new QOR::Node;
    std::vector<Vector3f> triangles;  // three points each, world space
};

Terrain& GetTerrain() {
    static Terrain* terrain = [] {
        if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
        auto* t = new Terrain;
        QOR::Attributes layout;
        layout.SetPChannels(3);
        const int side = kQuads + 1;
        for (int tx = 0; tx < kTiles; ++tx) {
            for (int tz = 0; tz < kTiles; ++tz) {
                ObjectPointer<QOR::VertexBuffer> vertices =
                    new QOR::VertexBuffer(layout, side * side);
                for (int i = 0; i < side; ++i) {
                    for (int k = 0; k < side; ++k) {
                        const float x = float(tx * kQuads + i), z = float(tz * kQuads + k);
                        float* p = vertices->Position3(i * side + k);
                        p[0] = x, p[1] = Height(x, z), p[2] = z;
                    }
                }
                ObjectPointer<QOR::IndexBuffer> indices = new QOR::IndexBuffer(kQuads * kQuads * 6);
                int* index = indices->GetIndices();
                for (int i = 0; i < kQuads; ++i) {
                    for (int k = 0; k < kQuads; ++k) {
                        const int a = i * side + k, b = a + 1, c = a + side, d = c + 1;
                        // Counter-clockwise seen from above: normals point up.
                        const int quad[6] = {a, b, d, a, d, c};
                        for (int q : quad) {
                            *index++ = q;
                            const float* p = vertices->Position3(q);
                            t->triangles.emplace_back(p[0], p[1], p[2]);
                        }
                    }
                }
                t->root->AttachChild(new QOR::TriMesh(vertices, indices));
            }
        }
        t->root->UpdateGS();
        return t;
    }();
    return *terrain;
}

struct Move {
    Vector3f from, to;
};

const std::vector<Move>& GetMoves() {
    static const std::vector<Move> moves = [] {
        std::vector<Move> list;
        const float extent = float(kTiles * kQuads);
        for (int i = 0; i < kMoves; ++i) {
            const float s = 0.05f * extent + 0.9f * extent * float(i) / kMoves;
            const float x = s, z = 0.5f * s + 20.0f * std::sin(s * 0.05f);
            const Vector3f from(x, Height(x, z) + kRadius + 0.2f, z);
            const float angle = float(i) * 0.37f;
            list.push_back(
                {from, from + Vector3f(0.1f * std::cos(angle), -0.3f, 0.1f * std::sin(angle))});
        }
        return list;
    }();
    return moves;
}

// A walking navigator: collision and gravity on, standing eye height, the plane far below.
ObjectPointer<QOR::Navigator> MakeWalker() {
    ObjectPointer<QOR::Navigator> navigator = new QOR::Navigator(nullptr, true, false, 0);
    navigator->AddTool("look", QOR::Navigator::TT_ROTATE, nullptr, false, QOR::Navigator::NM_FPS,
                       true, -1, 0, "");
    navigator->SetCollisionEnabled(true);
    navigator->GetCamera()->SetLocation(Vector3f(0, 10, 0));
    navigator->SetGravity(true, QOR::Plane3f(Vector3f(0, 1, 0), -100.0f), 9.8f, kEyeHeight);
    return navigator;
}

// The distance travelled to the first contact of one sweep, or -1 without one. A sweep stops
// at 0.99 of its contact; one that is refused stays at its start.
float NavigatorContact(QOR::Navigator& navigator, const Move& move, QOR::Spatial* scene) {
    const Vector3f reached = navigator.CollideStep(move.from, move.to, scene);
    if (reached.x == move.to.x && reached.y == move.to.y && reached.z == move.to.z) return -1.0f;
    return (reached - move.from).Length() / 0.99f;
}

struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btTriangleMesh mesh{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject object;
    // The capsule's cylinder runs between the sphere centres: eye height minus the radius.
    btCapsuleShape capsule{kRadius, kEyeHeight - kRadius};

    BulletWorld() {
        const std::vector<Vector3f>& t = GetTerrain().triangles;
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            mesh.addTriangle(btVector3(t[i].x, t[i].y, t[i].z),
                             btVector3(t[i + 1].x, t[i + 1].y, t[i + 1].z),
                             btVector3(t[i + 2].x, t[i + 2].y, t[i + 2].z));
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
        world.updateAabbs();
    }

    // The same quantity for the capsule whose lower sphere centre moves from -> to.
    float Contact(const Move& move) {
        const btVector3 lift(0, 0.5f * (kEyeHeight - kRadius), 0);
        const btVector3 from = btVector3(move.from.x, move.from.y, move.from.z) + lift;
        const btVector3 to = btVector3(move.to.x, move.to.y, move.to.z) + lift;
        btTransform start, end;
        start.setIdentity();
        end.setIdentity();
        start.setOrigin(from);
        end.setOrigin(to);
        btCollisionWorld::ClosestConvexResultCallback callback(from, to);
        world.convexSweepTest(&capsule, start, end, callback, 0.0f);
        if (!callback.hasHit()) return -1.0f;
        return callback.m_closestHitFraction * (to - from).length();
    }
};

BulletWorld& GetBullet() {
    static BulletWorld* world = new BulletWorld;
    return *world;
}

void BM_NavigatorCapsuleSweep(benchmark::State& state) {
    Terrain& terrain = GetTerrain();
    const std::vector<Move>& moves = GetMoves();
    ObjectPointer<QOR::Navigator> navigator = MakeWalker();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NavigatorContact(*navigator, moves[i], terrain.root));
        i = (i + 1) % moves.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NavigatorCapsuleSweep);

void BM_BulletCapsuleSweep(benchmark::State& state) {
    Terrain& terrain = GetTerrain();
    BulletWorld& bullet = GetBullet();
    const std::vector<Move>& moves = GetMoves();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bullet.Contact(moves[i]));
        i = (i + 1) % moves.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));

    // Agreement of the first contacts over every move.
    ObjectPointer<QOR::Navigator> navigator = MakeWalker();
    int same = 0, both = 0, onlyOurs = 0, onlyBullet = 0;
    double largest = 0.0, sum = 0.0;
    for (const Move& move : moves) {
        const float ours = NavigatorContact(*navigator, move, terrain.root);
        const float theirs = bullet.Contact(move);
        if ((ours >= 0.0f) == (theirs >= 0.0f)) ++same;
        if (ours >= 0.0f && theirs >= 0.0f) {
            ++both;
            const double difference = std::fabs(double(ours) - double(theirs));
            largest = std::max(largest, difference);
            sum += difference;
        } else if (ours >= 0.0f) {
            ++onlyOurs;
        } else if (theirs >= 0.0f) {
            ++onlyBullet;
        }
    }
    state.counters["agree"] = double(same) / double(moves.size());
    state.counters["both_hit"] = both;
    state.counters["only_ours"] = onlyOurs;
    state.counters["only_bullet"] = onlyBullet;
    state.counters["max_diff"] = largest;
    state.counters["mean_diff"] = both ? sum / both : 0.0;
}
BENCHMARK(BM_BulletCapsuleSweep);

// FNV-1a over the bits of the points.
struct Checksum {
    uint32_t value = 2166136261u;
    void Add(const Vector3f& p) {
        for (int i = 0; i < 3; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &p[i], sizeof bits);
            for (int k = 0; k < 4; ++k) value = (value ^ ((bits >> (8 * k)) & 0xFFu)) * 16777619u;
        }
    }
};

void BM_NavigatorWalkTick(benchmark::State& state) {
    Terrain& terrain = GetTerrain();
    const std::vector<Move>& moves = GetMoves();
    ObjectPointer<QOR::Navigator> navigator = MakeWalker();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            navigator->MoveWithCollision(moves[i].from, moves[i].to, terrain.root, 5, 25.0f));
        i = (i + 1) % moves.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));

    ObjectPointer<QOR::Navigator> fresh = MakeWalker();
    Checksum checksum;
    for (const Move& move : moves) {
        checksum.Add(fresh->CollideStep(move.from, move.to, terrain.root));
        checksum.Add(fresh->GetContactVolumePoint());
        checksum.Add(fresh->GetContactTrianglePoint());
        checksum.Add(fresh->MoveWithCollision(move.from, move.to, terrain.root, 5, 25.0f));
        checksum.Add(fresh->GetContactVolumePoint());
        checksum.Add(fresh->GetContactTrianglePoint());
    }
    state.counters["checksum"] = checksum.value;
}
BENCHMARK(BM_NavigatorWalkTick);

}  // namespace

BENCHMARK_MAIN();
