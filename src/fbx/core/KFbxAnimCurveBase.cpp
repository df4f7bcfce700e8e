/*
 * Gives curves that override neither operation fallback answers that depend on no stored keys.
 */
#include "fbx/core/KFbxAnimCurveBase.h"

namespace QOR::Fbx {

KTime KFbxAnimCurveBase::KeyGetTime(int) const { return KTime(KTime::INFINITE); }

bool KFbxAnimCurveBase::GetTimeInterval(KTime& start, KTime& stop) {
    start = KTime(0);
    stop = KTime(0);
    return false;
}

}  // namespace QOR::Fbx
