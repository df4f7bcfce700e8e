// Feeds arbitrary FBX field files to the function-curve reader: every "Curve" block of the
// main section (key arrays, key lists of every version, extrapolation blocks and colours) is
// read into a curve, which is then evaluated and its tangents read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FbxFieldWalk.h"
#include "fbx/animation/KFCurve.h"

namespace {

void Exercise(QOR::Fbx::KFCurve& curve) {
    using QOR::Fbx::KTime;
    const int count = curve.KeyGetCount();
    if (count < 0) std::abort();
    int hint = 0;
    const int64_t first = count > 0 ? curve.KeyGetTime(0).Get() : 0;
    for (int i = -4; i < 24; ++i) {
        const KTime time(first + int64_t(i) * (KTime::ONE_SECOND / 4));
        (void)curve.Evaluate(time, &hint);
        (void)curve.EvaluateLeftDerivative(time, &hint);
        (void)curve.EvaluateRightDerivative(time);
    }
    for (int i = 0; i < count && i < 64; ++i) {
        (void)curve.KeyGetLeftTangentInfo(i);
        (void)curve.KeyGetRightTangentInfo(i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    QOR::Fuzz::InputFile input(data, size);
    QOR::Fbx::KFbx fbx;
    fbx.SetFbx7Mode(true);
    if (!fbx.ProjectOpenStream(&input, nullptr, true, false, nullptr)) return 0;
    QOR::Fbx::KFCurve curve;
    for (int index = 0; index < 8 && fbx.FieldReadBeginAt("Curve", index); ++index) {
        if (fbx.FieldReadBlockBegin()) {
            if (curve.Retrieve(&fbx, false, true)) Exercise(curve);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
    fbx.ProjectClose();
    return 0;
}
