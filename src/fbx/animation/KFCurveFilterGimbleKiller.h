// KFCurveFilterGimbleKiller: rebuilds an Euler rotation compound so that no step between keys
// is a large Euler jump: where two successive keys are far apart in Euler space it inserts
// keys interpolated through quaternions, halving the step down to a 1/1200 s minimum.
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterGimbleKiller : public KFCurveFilter {
public:
    KFCurveFilterGimbleKiller();

    bool Apply(KFCurve& curve) override;
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    void Reset() override;

    bool GetKeySync() const { return mKeySync; }
    void SetKeySync(bool on) { mKeySync = on; }

private:
    bool mKeySync = true;
};

}  // namespace QOR::Fbx
