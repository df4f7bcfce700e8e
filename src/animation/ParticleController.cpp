/*
 * Moves and resizes the particles of an attached Particles object by rates multiplied by elapsed
 * control time. PointMotionController::Update calls UpdateSystemMotion and then UpdatePointMotion;
 * both look the object up again and do nothing if it is not a Particles. The per-point arrays hold
 * m_pointQuantity entries, sized when an object is attached or a record is loaded, and the loops
 * index them on that assumption. Load, Save and GetDiskUsed have to agree on the order and size of
 * the fields.
 */
#include "animation/ParticleController.h"

#include <algorithm>

#include "object/Main.h"
#include "object/SharedArray.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Particles.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ParticleController, "De4.ParticleController", Controller)
QOR_IMPLEMENT_FACTORY(ParticleController)
QOR_REGISTER_FACTORY(ParticleController)

namespace {

// Per particle: speed, axis, size change.
constexpr uint64_t POINT_SIZE = 4 + 12 + 4;

}  // namespace

ParticleController::ParticleController() = default;
ParticleController::~ParticleController() = default;

// An object of another type counts as 0 points, so attaching it leaves the arrays empty.
int ParticleController::CountPoints(Object* object) const {
    auto* particles = DynamicCast<Particles>(object);
    return particles ? particles->GetParticleQuantity() : 0;
}

void ParticleController::Reallocate(int quantity) {
    // The base has to run first: it clamps the count into m_pointQuantity, which sizes the arrays,
    // so a quantity of -3 gives empty ones.
    PointMotionController::Reallocate(quantity);
    SystemSizeChange = 0.0f;
    PointLinearSpeed.assign(size_t(m_pointQuantity), 0.0f);
    PointLinearAxis.assign(size_t(m_pointQuantity), Vector3f(0.0f, 0.0f, 1.0f));
    PointSizeChange.assign(size_t(m_pointQuantity), 0.0f);
}

void ParticleController::UpdateSystemMotion(float elapsed) {
    auto* particles = DynamicCast<Particles>(GetObject());
    if (!particles) return;
    // The clamp stops shrinking at 0: a factor of 0.5 with a change of -2 over 1 unit of time
    // gives -1.5, stored as 0.
    particles->SizeAdjust = std::max(particles->SizeAdjust + SystemSizeChange * elapsed, 0.0f);
    MoveSystem(*particles, elapsed);
}

void ParticleController::UpdatePointMotion(float elapsed) {
    auto* particles = DynamicCast<Particles>(GetObject());
    if (!particles || elapsed == 0.0f) return;
    const int active = std::min(particles->GetActiveQuantity(), m_pointQuantity);
    if (FloatArray* sizes = particles->GetSizes(); sizes && sizes->GetData()) {
        // With 100 active particles, 80 controller points and 60 sizes, 60 sizes change; positions
        // are limited separately by their own array.
        const int n = std::min(active, sizes->GetQuantity());
        for (int i = 0; i < n; ++i) (*sizes)[i] += elapsed * PointSizeChange[size_t(i)];
    }
    if (Vector3fArray* positions = particles->GetPositions(); positions && positions->GetData()) {
        const int n = std::min(active, positions->GetQuantity());
        for (int i = 0; i < n; ++i) {
            (*positions)[i] += (elapsed * PointLinearSpeed[size_t(i)]) * PointLinearAxis[size_t(i)];
        }
    }
}

void ParticleController::Load(Stream& stream, StreamLink* link) {
    PointMotionController::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadInt(SystemSizeChange)) return;
    if (!ReadPointQuantity(stream, POINT_SIZE)) return;
    const size_t q = size_t(m_pointQuantity);
    // The arrays get their full length before the reads, so a read that fails midway still leaves
    // them matching m_pointQuantity.
    PointLinearSpeed.assign(q, 0.0f);
    PointLinearAxis.assign(q, Vector3f(0.0f, 0.0f, 1.0f));
    PointSizeChange.assign(q, 0.0f);
    const int n = m_pointQuantity;
    if (stream.ReadInts(n, PointLinearSpeed.data()) &&
        stream.ReadVector3s(n, PointLinearAxis.data()))
        stream.ReadInts(n, PointSizeChange.data());
}

void ParticleController::Save(Stream& stream) const {
    PointMotionController::Save(stream);
    stream.WriteValue(SystemSizeChange);
    stream.WriteValue(m_pointQuantity);
    stream.WriteInts(m_pointQuantity, PointLinearSpeed.data());
    stream.WriteVector3s(m_pointQuantity, PointLinearAxis.data());
    stream.WriteInts(m_pointQuantity, PointSizeChange.data());
}

uint64_t ParticleController::GetDiskUsed(const StreamVersion& version) const {
    // The 8 bytes are SystemSizeChange and the point count; 10 points add 200 more, 208 in all
    // after the base record.
    return PointMotionController::GetDiskUsed(version) + 8 + POINT_SIZE * uint64_t(m_pointQuantity);
}

std::unique_ptr<StringTree> ParticleController::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    AppendSystemStrings(*tree);
    tree->Append(StringTree::FormatFloat("sys size change =", SystemSizeChange));
    tree->AppendChild(Controller::SaveStrings(nullptr));
    tree->AppendChild(
        StringTree::FormatFloatArray("point lin speed", m_pointQuantity, PointLinearSpeed.data()));
    tree->AppendChild(
        StringTree::FormatVector3Array("point lin axis", m_pointQuantity, PointLinearAxis.data()));
    tree->AppendChild(
        StringTree::FormatFloatArray("point size change", m_pointQuantity, PointSizeChange.data()));
    return tree;
}

}  // namespace QOR
