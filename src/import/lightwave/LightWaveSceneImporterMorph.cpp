// LightWaveSceneImporter: morph targets. An object item morphs towards another item by an
// amount envelope; each paired child geometry gets a MorphController sampled once a frame.
#include <algorithm>

#include "animation/MorphController.h"
#include "graphics/VertexBuffer.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "object/SharedArray.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "scene/Triangles.h"
#include "shading/LightingAtom.h"

namespace QOR {

namespace {

// Pairs the children of an item with the children at the same positions under its morph target,
// and gives each usable pair a controller that blends from one shape to the other. ApplyMorph
// resolves and hides the target, turns the amount channels into envelopes and walks the listed
// children; BuildMorphController does the work for one pair. Each controller draws its keys from
// the importer's shared sample budget through TakeSamples, so earlier pairs can use up what later
// ones need.
constexpr int QUALIFIED_NAME = 2 | 4 | 8;

Vector3f PositionOf(VertexBuffer& vertices, int i) {
    const float* p = vertices.Position3(i);
    return Vector3f(p[0], p[1], p[2]);
}

}  // namespace

void LightWaveSceneImporter::ApplyMorph(const LightWaveMorph& morph, Spatial* item) {
    Node* node = DynamicCast<Node>(item);
    if (!node) return;
    ObjectPointer<Spatial> found = FindItem(uint32_t(morph.target));
    Node* target = DynamicCast<Node>(found.Get());
    // Children are matched by index, so both nodes need the same number of them. An item that
    // names itself is refused too, since the next lines would hide it.
    if (!target || target == node || target->GetQuantity() != node->GetQuantity()) return;
    // The target serves only as a shape to morph towards. It is hidden before the envelopes are
    // looked at, so it disappears even when the amount has no channels.
    target->Culling = Spatial::CULL_ALWAYS;
    target->Visibility = Spatial::VM_HIDDEN;
    const EnvelopeList envelopes = ChannelsToEnvelopes(morph.amount);
    if (envelopes.empty()) return;
    for (const int32_t child : morph.children) {
        if (child < 0 || child >= node->GetQuantity()) continue;
        Geometry* source = DynamicCast<Geometry>(node->GetChild(child));
        Geometry* goal = DynamicCast<Geometry>(target->GetChild(child));
        if (!source || !goal) continue;
        ObjectPointer<MorphController> controller = BuildMorphController(source, goal, envelopes);
        if (controller) source->AttachController(controller);
    }
}

ObjectPointer<MorphController> LightWaveSceneImporter::BuildMorphController(
    Geometry* source, Geometry* target, const EnvelopeList& envelopes) const {
    if (!source || !target || source->GetGeometryType() != target->GetGeometryType())
        return nullptr;
    // Unsharing comes before the buffers are fetched, so the pointers and the count below describe
    // the unshared geometry.
    for (Geometry* geometry : {source, target})
        if (Triangles* triangles = DynamicCast<Triangles>(geometry)) triangles->UnshareVertices();
    VertexBuffer* from = source->GetVertices();
    VertexBuffer* to = target->GetVertices();
    const int count = from ? from->GetVertexQuantity() : 0;
    // Offsets are taken vertex by vertex, so both buffers must exist and have equal length.
    if (!from || !to || count != to->GetVertexQuantity()) {
        System::LogFunction("Different number of morphing vertices between %s and %s!\n",
                            source->GetQualifiedName(QUALIFIED_NAME).c_str(),
                            target->GetQualifiedName(QUALIFIED_NAME).c_str());
        return nullptr;
    }
    // The first envelope that has keys drives the morph; later ones are ignored.
    const auto amount = std::find_if(envelopes.begin(), envelopes.end(),
                                     [](const auto& e) { return !e->keys.empty(); });
    if (amount == envelopes.end()) {
        System::LogFunction("No valid morphing keys between %s and %s!\n",
                            source->GetQualifiedName(QUALIFIED_NAME).c_str(),
                            target->GetQualifiedName(QUALIFIED_NAME).c_str());
        return nullptr;
    }
    // Samples at i / fps for i below the frame count, fixed before the first one.
    const int32_t keys = std::clamp(m_lastFrame, 0, MAX_MORPH_KEYS);
    // With a last frame of 60 at 30 frames a second, 60 keys are asked for, the last at 59 / 30 s,
    // while MaxTime is 2 s.
    if (!TakeSamples(keys)) return nullptr;
    ObjectPointer<MorphController> controller = new MorphController(count, 2, keys);
    controller->SetName(source->GetName());
    controller->MinTime = 0.0;
    controller->MaxTime = double(float(m_lastFrame) * (1.0f / float(m_framesPerSecond)));
    controller->Phase = 0.0;
    controller->Frequency = 1.0;
    controller->Repeat = Controller::RT_WRAP;
    controller->Active = false;

    Vector3f* base = new Vector3f[size_t(count)];
    Vector3f* offsets = new Vector3f[size_t(count)];
    for (int i = 0; i < count; ++i) {
        base[i] = PositionOf(*from, i);
        // Target 1 holds differences, not positions: a coordinate of 2 whose goal is 5 gives base
        // 2 and offset 3.
        offsets[i] = PositionOf(*to, i) - base[i];
    }
    controller->SetTarget(0, new Vector3fArray(count, base));
    controller->SetTarget(1, new Vector3fArray(count, offsets));

    float* times = keys > 0 ? new float[size_t(keys)] : nullptr;
    for (int32_t i = 0; i < keys; ++i) {
        // Each time is computed from its index instead of by adding steps, so rounding does not
        // build up.
        times[i] = float(double(i) / double(m_framesPerSecond));
        float* weight = new float[1];
        weight[0] = (*amount)->Evaluate(times[i]);
        controller->SetWeights(i, new FloatArray(1, weight));
    }
    controller->SetTimes(new FloatArray(keys, times));
    return controller;
}

}  // namespace QOR
