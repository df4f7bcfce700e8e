#include "fbx/animation/KFCurve.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

using Fbx::KFCurve;

TEST(KFCurve, Smoke) {
    KFCurve curve;
    EXPECT_EQ(curve.KeyGetCount(), 0);
}

}  // namespace
}  // namespace QOR
