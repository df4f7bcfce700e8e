// KFCurveNodeLayers: baking the layer chains of curve nodes into plain curves. Layer values
// combine by the node's layer type (added, composed as Euler rotations, multiplied, multiplied
// as quaternions); a stack is evaluated with some layers left out, sampled at its key times
// and at a fixed period into new curves, refined against the dense samples within a tolerance,
// its keys' tangents fitted to them, and the result written back into a layer. The FBX 5 and
// 6 readers flatten layered takes this way and register their time warps here.
#pragma once

#include <cstdint>
#include <vector>

#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFCurve;
class KFCurveNode;
struct KFbxTimeWarpSet;

// The options of MergeLayers; without them nothing is merged by keys.
struct KFCurveNodeMergeOptions {
    bool mMergeByKeys = false;
    bool mFitTangents = false;
    double mFitTolerance = 0.0;
    // Samples taken around key times, and the fitting's step.
    KTime mDelta;
    bool mReduceKeys = false;
    double mReduceTolerance = 0.0;
    int mReduceFit = 0;
    int mReduceStepCount = 0;
    bool mUseDenseResult = false;
};

// What MergeLayers does with its result curves.
enum EMergeLayerFlags : int {
    eMERGE_REMOVE_LAYERS = 0x2,
    eMERGE_NEUTRALISE_LAYERS = 0x4,
    eMERGE_REPLACE_SPAN = 0x8,
    eMERGE_REPLACE_CURVES = 0x10
};

// One layer's channel curves with their running key index, for NextStackKeyTime.
struct KFCurveNodeKeySource {
    KFCurve* mCurves[4] = {nullptr, nullptr, nullptr, nullptr};
    int mIndex[4] = {0, 0, 0, 0};
};

// The time NextStackKeyTime answers when no key follows.
constexpr int64_t NO_STACK_KEY = INT64_MAX;

// ----- Process-wide settings -----
KTime GetLegacyPlotPeriod();
double GetUnrollFilterPrecision();
bool GetUnrollFilterFlag();
bool GetReduceConstantKeysAfterMerge();
int GetLegacyRotationFilterMode();

// ----- Time warps of the take being read (not owned) -----
void SetTimeWarpSet(KFbxTimeWarpSet* set);
KFbxTimeWarpSet* GetTimeWarpSet();
KFCurveNode* FindTimeWarpById(int id);
bool FindTimeWarpId(const KFCurveNode* node, int& id);

// ----- Layer values (one per channel of the node) -----
int LayerChannelCount(const KFCurveNode* node);
void AddLayerValues(const KFCurveNode* node, double* out, const double* a, const double* v);
void MultiplyLayerValues(const KFCurveNode* node, double* out, const double* a, const double* v);
void ComposeLayerRotation(const KFCurveNode* node, double* out, const double* a, const double* v);
void ComposeLayerQuaternion(const KFCurveNode* node, double* out, const double* a, const double* v);
// By the node's layer type.
void CombineLayerValues(const KFCurveNode* node, double* out, const double* a, const double* v);
void InvertLayerValues(const KFCurveNode* node, double* out, const double* v);

// layers: the accepted layer IDs (NULL: every layer).
void EvaluateLayerStack(KFCurveNode* node, double* out, KTime time, const std::vector<int>* layers,
                        int depth = 0);
void EvaluateWithoutLayers(KFCurveNode* node, double* out, const double* base, KTime time,
                           const std::vector<int>& before, const std::vector<int>& after);
void SplitLayersAround(KFCurveNode* node, const std::vector<int>* layers, int layerId,
                       std::vector<int>& before, std::vector<int>& after);
bool CurveNodeUsesOnlyInterpolation(const KFCurveNode* node, uint32_t mask, bool withLayers);
void ApplyLegacyRotationFilter(KFCurveNode* node, KTime start, KTime stop);

// ----- Fitting and refinement -----
void FitKeyTangents(int index, KFCurve* curve, KFCurve* reference, KTime delta, double tolerance);
void FitNodeTangents(KFCurveNode* node, KFCurveNode* reference, KTime delta, double tolerance);
void InsertFittedKey(KTime time, float value, KFCurve* curve, KFCurve* reference, bool fit,
                     KTime delta, double tolerance);
// further: pairs (curve, reference) that take keys at the same times.
void RefineSegment(KTime start, KTime stop, KFCurve* curve, KFCurve* reference, double tolerance,
                   int stepCount, bool fit, KTime delta, double fitTolerance,
                   const std::vector<KFCurve*>* further = nullptr, int depth = 0);
void RefineNode(KFCurveNode* node, KFCurveNode* reference, double tolerance, int stepCount,
                bool fit, KTime delta, double fitTolerance, bool allChannelsTogether);

// ----- Merging -----
KTime NextStackKeyTime(KTime after, std::vector<KFCurveNodeKeySource>& sources,
                       std::vector<int>& channels);
void MergeLayersAtKeys(KFCurveNode* target, KFCurveNode* layered, KTime start, KTime stop);
void MergeLayers(KFCurveNode* node, const std::vector<int>* layers, int layerId, int flags,
                 KTime start, KTime stop, KTime period, KFCurveNode* result,
                 KFCurveNode* secondNode, bool useTimeWarp, const KFCurveNodeMergeOptions* options);

}  // namespace QOR::Fbx
