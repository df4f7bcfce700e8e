// KFbxAnimEvalClassic: the animation evaluator. Node transforms take the static local
// translation, rotation and scaling, apply the base layer's curves directly and blend every
// later unmuted layer by its blend mode and weight (rotations as quaternions or per channel,
// scalings as powers or sums), clamp by the node's limits and compose the global matrix under
// the parent's; property values blend every unmuted layer.
#pragma once

#include <vector>

#include "fbx/animation/KFbxAnimEvaluator.h"

namespace QOR::Fbx {

class KFbxAnimLayer;

class KFbxAnimEvalClassic : public KFbxAnimEvaluator {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimEvalClassic];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimEvalClassic(KFbxSdkManager* manager, const char* name);
    static KFbxAnimEvalClassic* Create(KFbxSdkManager* manager, const char* name);
    static KFbxAnimEvalClassic* CreateInContainer(KFbxObject* container, const char* name);

    void ComputeNodeTransform(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time,
                              KFbxAnimStack* stack, int pivotSet, bool applyTarget) override;
    void EvaluateProperty(KFbxAnimCurveNode* curveNode, KFbxProperty& property, KTime time,
                          KFbxAnimStack* stack) override;

    // v = the running values, layer the layer's, w the weight (0 .. 1).
    static void BlendValues(double* v, const double* layer, int count, double w, int mode);
    static void BlendScaling(double* v, const double* layer, int count, double w, int mode,
                             int accumulation);
    static void BlendRotation(double* v, const double* layer, int count, double w, int mode,
                              int accumulation, int rotationOrder);
    // Quaternions are (x, y, z, w).
    static KFbxVector4 EulerToQuaternion(const KFbxVector4& angles, int order);
    static KFbxVector4 ScaleQuaternion(const KFbxVector4& q, double w);
    static KFbxVector4 SlerpQuaternion(const KFbxVector4& a, const KFbxVector4& b, double t);

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    // Whether a layer of the stack (muted or not) has a curve node for the node's local
    // translation, rotation or scaling.
    static bool Animated(const KFbxNodeEvalRecord& record, KFbxNode* node, KFbxAnimStack* stack);
    void EvaluateNodeTRS(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time,
                         KFbxAnimStack* stack);
    void EvaluateTRSLayer(KFbxNodeEvalRecord& record, KFbxNode* node, KFbxVector4& t,
                          KFbxVector4& r, KFbxVector4& s, KTime time, KFbxAnimLayer* layer,
                          bool blend);
    // The global rotation turned toward the node's look-at target (and up node).
    void AimAtTarget(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time, int pivotSet);
    void BlendLayer(double* values, int count, KFbxProperty& property,
                    const KFbxNodeEvalRecord* record, KTime time, KFbxAnimLayer* layer, int kind);

    std::vector<double> mPropertyBuffer;
    std::vector<double> mLayerBuffer;
};

}  // namespace QOR::Fbx
