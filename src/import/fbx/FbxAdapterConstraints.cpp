// FbxAdapter: position, rotation and scale constraints are baked into keys of the constrained
// node's keyframe controller. The offset curves and the sources' weight curves give the key
// times (filled to the frame rate between keys); at each time the source's global transform,
// turned by the offset, is blended by the weight with the node's own resting transform and
// brought into the placed object's parent space.
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/KeyframeController.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "import/fbx/FbxAdapter.h"
#include "math/Matrix3.h"
#include "scene/Node.h"

namespace QOR {

using namespace Fbx;

namespace {

// The constraint types that are baked: the property of their offset, its value where the
// property is missing, and the component they drive.
struct OffsetKind {
    int Type;
    const char* Property;
    // Neutral value for how BakeConstraints uses the offset: translations are added and rotations
    // multiplied in, so 0 changes nothing, while scales are multiplied, so a missing "Scaling"
    // must count as 1 or the source's scale would collapse to 0.
    double Default;
};
// A type listed here passes CollectConstraints, but it also needs its own case in
// ConvertConstraintKeys, which ignores types it has no case for, and in SetOffset, whose default
// branch treats the type as a scale.
constexpr OffsetKind OFFSET_KINDS[] = {{KFbxConstraint::ePOSITION, "Translation", 0.0},
                                       {KFbxConstraint::eROTATION, "Rotation", 0.0},
                                       {KFbxConstraint::eSCALE, "Scaling", 1.0}};
// The position in this array is also the component index in EvaluateOffset, so the order must stay
// x, y, z.
constexpr const char* AXES[3] = {"X", "Y", "Z"};
// Most times that the frame-rate fill adds for one constraint: a damaged file's far-apart keys
// stop there.
constexpr size_t MAX_FILL_TIMES = 1u << 16;

// Null marks a type that is not baked. CollectConstraints filters on it and ConvertOffsetKeys
// returns early; EvaluateOffset dereferences the result untested, so it may only be given a type
// from the table.
const OffsetKind* FindOffsetKind(int type) {
    for (const OffsetKind& kind : OFFSET_KINDS)
        if (kind.Type == type) return &kind;
    return nullptr;
}

// Sets the key's component of the constraint type to the offset value.
void SetOffset(TransformKey& key, int type, const double value[3]) {
    const Vector3f v(static_cast<float>(value[0]), static_cast<float>(value[1]),
                     static_cast<float>(value[2]));
    // Only the component of the given type and its flag are touched. Constraints of different
    // types on one node can therefore share a key at the same time without wiping each other's
    // part.
    switch (type) {
        case KFbxConstraint::ePOSITION:
            key.Transform.SetTranslate(v);
            key.HasTranslation = true;
            break;
        case KFbxConstraint::eROTATION: {
            // The offset property holds degrees and the matrix call takes radians: 90 becomes
            // about 1.5708.
            constexpr float RADIANS = float(M_PI / 180.0);
            Matrix3f rotation;
            rotation.FromEulerAnglesXYZ(v.x * RADIANS, v.y * RADIANS, v.z * RADIANS);
            key.Transform.SetRotate(rotation);
            key.HasRotation = true;
            break;
        }
        default:
            key.Transform.SetScale(v);
            key.HasScale = true;
            break;
    }
}

// A rotation-and-scale transformation as a toolkit matrix (the reverse of
// FbxAdapter::MatrixToTransformation).
KFbxMatrix TransformationToMatrix(const Vector3f& translation, const Matrix3f& rotation,
                                  const Vector3f& scale) {
    KFbxMatrix matrix;
    // Row and column are swapped on purpose: the toolkit matrix keeps the translation in row 3, so
    // the engine rotation goes in transposed, and each toolkit row carries the scale of its own
    // axis. With scale (2, 1, 1), row 0 is twice column 0 of the engine rotation.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix.Set(row, column, double(rotation(column, row)) * double(scale[row]));
    for (int column = 0; column < 3; ++column) matrix.Set(3, column, double(translation[column]));
    return matrix;
}

}  // namespace

// Rebuilds the map from constrained node to constraint that BakeConstraints reads, so it has to
// run before any node is baked. A node with several constraints gets an entry for each, and the
// return value counts entries, not nodes.
int FbxAdapter::CollectConstraints() {
    m_constraints.clear();
    std::vector<KFbxObject*> constraints;
    SceneObjectsOfClass(*m_scene, KFbxConstraint::ClassId, constraints);
    for (KFbxObject* object : constraints) {
        auto* constraint = static_cast<KFbxConstraint*>(object);
        const int type = constraint->GetConstraintType();
        if (!FindOffsetKind(type)) {
            System::LogFunction("\tUnsupported constraint '%s' with type %u!\n",
                                constraint->GetName(), unsigned(type));
            continue;
        }
        // A constraint whose constrained object is null or not a node is dropped without a
        // message, because keys can only be baked for a node.
        if (auto* node = dynamic_cast<KFbxNode*>(constraint->GetConstrainedObject()))
            m_constraints.emplace(node, constraint);
    }
    return int(m_constraints.size());
}

// Adds times one frame apart inside each gap and keeps the given keys. With keys at 0 s and 1 s
// and a frame rate of 4 it adds 0.25, 0.5 and 0.75. Fewer than two times, or a rate that is not
// positive, leave the set as it is.
int FbxAdapter::FillKeyGaps(std::set<KTime>& times) const {
    if (times.size() < 2 || !(m_frameRate > 0.0f)) return int(times.size());
    // The gaps are taken from a copy, since the loop inserts into the set and would otherwise walk
    // over its own additions.
    const std::vector<KTime> keys(times.begin(), times.end());
    const double step = 1.0 / double(m_frameRate);
    size_t added = 0;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const double end = keys[i + 1].GetSecondDouble();
        // Stepping restarts at each original key. The tolerance stops a sum that lands a rounding
        // error short of the next key from adding a near duplicate of it.
        for (double t = keys[i].GetSecondDouble() + step; end - t > 1e-8; t += step) {
            // The count runs over all gaps of the call, not per gap. Once it is used up, the
            // remaining gaps keep just their own end keys.
            if (++added > MAX_FILL_TIMES) {
                System::LogFunction("Constraint keys stop filling at %g s of %g s\n", t, end);
                return int(times.size());
            }
            KTime time;
            time.SetSecondDouble(t);
            times.insert(time);
        }
    }
    return int(times.size());
}

// The counts returned by the three converters are dropped here; BakeConstraints judges success by
// whether the key map is empty.
void FbxAdapter::ConvertConstraintKeys(KFbxConstraint* constraint, TransformKeyMap& keys) {
    switch (constraint->GetConstraintType()) {
        case KFbxConstraint::ePOSITION:
            ConvertPositionConstraint(constraint, keys);
            break;
        case KFbxConstraint::eROTATION:
            ConvertRotationConstraint(constraint, keys);
            break;
        case KFbxConstraint::eSCALE:
            ConvertScaleConstraint(constraint, keys);
            break;
        default:
            break;
    }
}

int FbxAdapter::ConvertPositionConstraint(KFbxConstraint* constraint, TransformKeyMap& keys) {
    return ConvertOffsetKeys(constraint, keys, KFbxConstraint::ePOSITION);
}

int FbxAdapter::ConvertRotationConstraint(KFbxConstraint* constraint, TransformKeyMap& keys) {
    return ConvertOffsetKeys(constraint, keys, KFbxConstraint::eROTATION);
}

int FbxAdapter::ConvertScaleConstraint(KFbxConstraint* constraint, TransformKeyMap& keys) {
    return ConvertOffsetKeys(constraint, keys, KFbxConstraint::eSCALE);
}

// The offset at a time: its curves where they exist, else the property's own value.
void FbxAdapter::EvaluateOffset(KFbxConstraint* constraint, int type, KTime time, double out[3]) {
    const OffsetKind* kind = FindOffsetKind(type);
    KFbxProperty property = constraint->FindProperty(kind->Property);
    const bool valid = property.IsValid();
    const KFbxDouble3 value = valid ? property.GetDouble3() : KFbxDouble3{};
    // Each axis decides for itself: X can follow a curve while Y and Z keep the property's fixed
    // value. A curve without keys counts as no curve.
    for (int i = 0; i < 3; ++i) {
        KFbxAnimCurve* curve = valid && m_currentLayer
                                   ? property.GetCurveForChannel(m_currentLayer, AXES[i], false)
                                   : nullptr;
        if (curve && curve->KeyGetCount() > 0)
            out[i] = curve->Evaluate(time);
        else
            out[i] = valid ? value.mData[i] : kind->Default;
    }
}

// Writes the offset keys first and the weights second. The order matters, because
// ConvertConstraintWeights fills in an offset only for times that have no key yet. The result is
// the largest key count of the three axis curves, before gaps are filled.
int FbxAdapter::ConvertOffsetKeys(KFbxConstraint* constraint, TransformKeyMap& keys, int type) {
    const OffsetKind* kind = FindOffsetKind(type);
    if (!kind) return 0;
    KFbxProperty property = constraint->FindProperty(kind->Property);
    std::set<KTime> times;
    int largest = 0;
    for (const char* axis : AXES) {
        KFbxAnimCurve* curve = property.IsValid() && m_currentLayer
                                   ? property.GetCurveForChannel(m_currentLayer, axis, false)
                                   : nullptr;
        const int count = curve ? curve->KeyGetCount() : 0;
        largest = std::max(largest, count);
        // The set merges the axes: X keys at 0 and 1 with Y keys at 0 and 2 give the times 0, 1
        // and 2.
        for (int k = 0; k < count; ++k) times.insert(curve->KeyGetTime(k));
    }
    FillKeyGaps(times);
    for (const KTime& time : times) {
        double value[3];
        EvaluateOffset(constraint, type, time, value);
        // An existing key, for instance from another constraint on the same node, is kept and
        // extended rather than replaced.
        const auto [entry, added] = keys.try_emplace(time);
        SetOffset(entry->second, type, value);
    }
    // The sources' weights, each under the source's name.
    for (int i = 0; i < constraint->GetConstraintSourceCount(); ++i) {
        auto* source = dynamic_cast<KFbxNode*>(constraint->GetConstraintSource(i));
        // The weight property is found through the source's name, "Hand" giving "Hand.Weight", so
        // a source that is not a node or has no name cannot be looked up.
        if (!source || !source->GetName()[0]) continue;
        KFbxProperty weight =
            constraint->FindProperty((std::string(source->GetName()) + ".Weight").c_str());
        if (!weight.IsValid()) continue;
        KFbxAnimCurve* curve = m_currentLayer ? weight.GetCurve(m_currentLayer, false) : nullptr;
        ConvertConstraintWeights(constraint, keys, curve, source, weight.GetDoubleValue());
    }
    return largest;
}

// Marks keys with their source and weight, without which BakeConstraints skips them. A key holds
// one source, so the last call to reach a time decides both values. Needs m_keyframes, which
// BakeConstraints tests beforehand.
int FbxAdapter::ConvertConstraintWeights(KFbxConstraint* constraint, TransformKeyMap& keys,
                                         KFbxAnimCurve* curve, KFbxNode* source, double weight) {
    std::set<KTime> times;
    if (curve && curve->KeyGetCount() > 0) {
        for (int k = 0; k < curve->KeyGetCount(); ++k) times.insert(curve->KeyGetTime(k));
    } else {
        // Clearing the pointer makes the loop below use the constant weight. The controller's two
        // end times then stand in for keys, and filling between them lets the bake follow a source
        // that moves under a fixed weight.
        curve = nullptr;
        for (double seconds : {m_keyframes->MinTime, m_keyframes->MaxTime}) {
            KTime time;
            time.SetSecondDouble(seconds);
            times.insert(time);
        }
    }
    FillKeyGaps(times);
    const int type = constraint->GetConstraintType();
    for (const KTime& time : times) {
        const auto [entry, added] = keys.try_emplace(time);
        TransformKey& key = entry->second;
        // A key of the weights alone carries the constraint's offset at its time.
        if (added) {
            double value[3];
            EvaluateOffset(constraint, type, time, value);
            SetOffset(key, type, value);
        }
        const double value[3] = {0.0, 0.0, 0.0};
        if (!added) {
            // The type's component flag, keeping the offset already there.
            TransformKey flags;
            SetOffset(flags, type, value);
            key.HasTranslation = key.HasTranslation || flags.HasTranslation;
            key.HasRotation = key.HasRotation || flags.HasRotation;
            key.HasScale = key.HasScale || flags.HasScale;
        }
        // The weight is a percentage; BakeConstraints divides it by 100.
        key.Weight = curve ? curve->Evaluate(time) : weight;
        key.HasSource = true;
        key.Source = source;
    }
    return int(times.size());
}

int FbxAdapter::BakeConstraints(KFbxNode* node) {
    const Placement* placed = m_placements.Find(node);
    if (!m_keyframes || !placed) return 0;
    TransformKeyMap keys;
    const auto range = m_constraints.equal_range(node);
    // A constraint without sources could only yield keys that the loop below skips, so it is left
    // out at once.
    for (auto entry = range.first; entry != range.second; ++entry)
        if (entry->second->GetConstraintSourceCount() > 0)
            ConvertConstraintKeys(entry->second, keys);
    if (keys.empty()) return 0;

    // The interval can grow but not shrink: an interval of 0 to 2 with keys from -1 to 1 is set to
    // -1 to 2. The longest values are updated after the call so that they see the widened
    // interval.
    SetInterval(std::min(m_start, keys.begin()->first.GetSecondDouble()),
                std::max(m_stop, keys.rbegin()->first.GetSecondDouble()));
    m_longestLength = std::max(m_longestLength, m_length);
    m_longestStop = std::max(m_longestStop, m_stop);

    // The node's own global transform at rest, which a weight below 100 keeps in part.
    const Transformation base =
        MatrixToTransformation(KFbxMatrix(m_evaluator->GetNodeGlobalTransform(node, KTime(0))));
    Quaternionf baseRotation;
    baseRotation.FromRotationMatrix(base.GetRotate());
    Quaternionf previous;
    int index = 0;
    for (auto entry = keys.begin(); entry != keys.end(); ++entry) {
        const TransformKey& key = entry->second;
        // Offset times that no weight reached carry no source to follow, so they produce no key.
        if (!key.HasSource || !key.Source) continue;
        const KTime time = entry->first;
        const float k = float(key.Weight / 100.0);
        const Transformation source = MatrixToTransformation(
            KFbxMatrix(m_evaluator->GetNodeGlobalTransform(key.Source, time)));
        const Transformation& offset = key.Transform;
        // The blended global transform; what the keys do not drive follows the node.
        const Transformation own =
            MatrixToTransformation(KFbxMatrix(m_evaluator->GetNodeGlobalTransform(node, time)));
        Vector3f translation = own.GetTranslate();
        Quaternionf rotation;
        rotation.FromRotationMatrix(own.GetRotate());
        Vector3f scale = own.GetScale();
        // The offset is added to the source's global position before blending. With a resting x of
        // 0, a source x of 10, an offset of 2 and a weight of 25, the result is 0 * 0.75 + 12 *
        // 0.25 = 3.
        if (key.HasTranslation)
            translation = base.GetTranslate() * (1.0f - k) +
                          (source.GetTranslate() + offset.GetTranslate()) * k;
        if (key.HasRotation) {
            Quaternionf followed, turn;
            followed.FromRotationMatrix(source.GetRotate());
            turn.FromRotationMatrix(offset.GetRotate());
            // A weight of 0 gives the resting rotation and 100 gives the source's rotation
            // combined with the offset turn. The factors do not commute, so their order must stay.
            rotation.Slerp(k, baseRotation, followed * turn);
        }
        if (key.HasScale)
            for (int i = 0; i < 3; ++i)
                scale[i] = base.GetScale()[i] * (1.0f - k) +
                           offset.GetScale()[i] * source.GetScale()[i] * k;
        // Into the space of the engine parent, which stands for the placement's frame.
        KFbxMatrix global = TransformationToMatrix(translation, rotation.ToRotationMatrix(), scale);
        const Placement& placement = *placed;
        if (placement.Frame)
            global =
                KFbxMatrix(m_evaluator->GetNodeGlobalTransform(placement.Frame, time)).Inverse() *
                global;
        const Transformation local = MatrixToTransformation(global);
        Quaternionf localRotation(1.0f, 0.0f, 0.0f, 0.0f);
        if (key.HasRotation) {
            localRotation.FromRotationMatrix(local.GetRotate());
            // A quaternion and its negative are the same rotation. Choosing the sign nearer to the
            // previous key keeps interpolation from taking the long way round; the first key has
            // no predecessor to compare with.
            if (index > 0 && localRotation.Dot(previous) < 0.0f) localRotation = -localRotation;
        }
        Vector3f localScale = key.HasScale ? local.GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
        // An engine Node gets one scale for all axes, here the mean: (1, 2, 3) becomes (2, 2, 2).
        if (key.HasScale && dynamic_cast<Node*>(placement.Object))
            localScale =
                Vector3f(1.0f, 1.0f, 1.0f) * ((localScale.x + localScale.y + localScale.z) / 3.0f);
        ++index;
        // Keys arrive in ascending time, and the second argument tells whether this is the map's
        // last entry. Undriven components pass neutral values with their flag off. A refused key
        // ends the bake with 0.
        if (!InsertKey(time.GetSecondDouble(), std::next(entry) == keys.end(), key.HasRotation,
                       key.HasScale, key.HasTranslation, localRotation, localScale,
                       key.HasTranslation ? local.GetTranslate() : Vector3f(0.0f, 0.0f, 0.0f)))
            return 0;
        // Stored after the sign choice, so each key is aligned with the one actually written
        // before it.
        previous = localRotation;
    }
    return int(keys.size());
}

}  // namespace QOR
