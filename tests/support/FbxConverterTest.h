// A fixture with an SDK manager (FbxTest) and a geometry converter over it.
#pragma once

#include <memory>

#include "fbx/geometry/KFbxGeometryConverter.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx::Test {

class FbxConverterTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        converter = std::make_unique<KFbxGeometryConverter>(manager);
    }
    void TearDown() override {
        converter.reset();
        FbxTest::TearDown();
    }

    std::unique_ptr<KFbxGeometryConverter> converter;
};

}  // namespace QOR::Fbx::Test
