// Environment objects, swatch scenes, exposure controls and camera manipulators; preview and
// thumbnail generators; user-interface definitions and widget kinds.
#include <gtest/gtest.h>

#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxEnvironment.h"
#include "fbx/scene/KFbxImage.h"
#include "fbx/scene/KFbxPreviewGenerator.h"
#include "fbx/scene/KFbxUIDefinition.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// Checks small scene objects through a shared fixture whose manager creates each one. The tests
// make an object, change it, clone it, and then read the clone to see which state was copied. Null
// is the expected answer for a clone type that is not supported, and for a preview asked for
// before a target is set.
TEST_F(FbxTest, SmallSceneObjectsCloneByType) {
    KFbxSwatchScene* swatch = KFbxSwatchScene::Create(manager, "swatch");
    ASSERT_NE(swatch, nullptr);
    for (const KFbxProperty* p : {&swatch->Scene, &swatch->Settings, &swatch->Description,
                                  &swatch->AssetType, &swatch->AssetRender})
        EXPECT_EQ(p->GetStringValue(), "");
    // The property reads as an empty string but carries the URL reference type, so type and value
    // are checked apart.
    EXPECT_EQ(swatch->Scene.GetPropertyDataType(), DTXRefUrl);

    // The order matters: objects[2] and objects[3] are cast below to the exposure control and the
    // manipulator.
    std::vector<KFbxObject*> objects = {swatch, KFbxEnvironment::Create(manager, "environment"),
                                        KFbxExposureControl::Create(manager, "exposure"),
                                        KFbxCameraManipulator::Create(manager, "manipulator")};
    for (KFbxObject* object : objects) {
        ASSERT_NE(object, nullptr);
        SCOPED_TRACE(object->GetName());
        // 3 is no clone type these classes accept, so the result is null rather than a default
        // kind of copy.
        EXPECT_EQ(object->Clone(nullptr, 3), nullptr);
        KFbxObject* deep = object->Clone(nullptr, KFbxObject::eDeepClone);
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(deep->GetClassId(), object->GetClassId());
        EXPECT_STREQ(deep->GetName(), object->GetName());
    }
    KFbxExposureControl* exposure = static_cast<KFbxExposureControl*>(objects[2]);
    EXPECT_NE(exposure->CloneAs(nullptr, KFbxObject::eReferenceClone), nullptr);

    // A clone's state is its own.
    auto* manipulator = static_cast<KFbxCameraManipulator*>(objects[3]);
    EXPECT_EQ(manipulator->GetState()->mVectors[4][3], 1.0);
    // Changed before cloning, so that 7.0 in the clone can only come from copied state and not
    // from a new object's defaults.
    manipulator->GetState()->mVector2[1] = 7.0;
    KFbxCameraManipulator* clone = manipulator->CloneAs(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetState(), manipulator->GetState());
    // The original goes first: a clone that shared its state would then be reading a destroyed
    // object's data.
    manipulator->Destroy();
    EXPECT_EQ(clone->GetState()->mVector2[1], 7.0);
}

TEST_F(FbxTest, ThumbnailGeneratorMakesAPreviewOfItsTarget) {
    KFbxObjectThumbnailGenerator* generator =
        KFbxObjectThumbnailGenerator::Create(manager, "thumbnails");
    ASSERT_NE(generator, nullptr);
    // Without a target there is nothing to preview, hence null.
    EXPECT_EQ(generator->GeneratePreview(), nullptr);
    generator->SetTarget(KFbxObject::Create(manager, "target"));
    auto* preview = static_cast<KFbxRawImage*>(generator->GeneratePreview());
    ASSERT_NE(preview, nullptr);
    EXPECT_STREQ(preview->GetName(), "ThumbnailPreview");
    EXPECT_EQ(preview->GetWidth(), 100);
    EXPECT_EQ(preview->GetHeight(), 100);
    preview->Lock();
    // 100 x 100 pixels of 4 bytes give 40000.
    EXPECT_EQ(preview->GetBufferSize(), 40000u);
    EXPECT_TRUE(generator->ReleasePreview(preview));

    // The clone copies every property; the base comparison walks them in step.
    KFbxProperty size = KFbxProperty::Create(generator, DTInteger, "Size");
    const int sixty = 60;
    size.Set(&sixty, eFbxInteger);
    KFbxObject* clone = generator->Clone(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(clone, nullptr);
    // This generator refuses reference clones, unlike the exposure control above.
    EXPECT_EQ(generator->Clone(nullptr, KFbxObject::eReferenceClone), nullptr);
    EXPECT_EQ(clone->FindProperty("Size").GetIntValue(), 60);
    // The qualified call bypasses the derived override and runs the base comparison, which looks
    // at property values.
    EXPECT_TRUE(generator->KFbxPreviewGenerator::IsEquivalent(clone));
    const int other = 61;
    // Only the clone moves to 61 while the generator keeps 60, so the base comparison must now
    // fail.
    clone->FindProperty("Size").Set(&other, eFbxInteger);
    EXPECT_FALSE(generator->KFbxPreviewGenerator::IsEquivalent(clone));
    EXPECT_TRUE(generator->IsEquivalent(clone)) << "any object thumbnail generator";
    EXPECT_FALSE(generator->IsEquivalent(KFbxObject::Create(manager, "plain")));
    EXPECT_FALSE(generator->IsEquivalent(nullptr));
}

TEST_F(FbxTest, WidgetKindsAreRunTimeClassesOfTheWidgetDefinition) {
    const KFbxClassId angle = KFbxDataType::FindClassByName("KFbxUIWidgetAlias");
    ASSERT_TRUE(angle.IsValid());
    EXPECT_TRUE(angle.Is(KFbxUIWidgetDefinition::ClassId));
    KFbxObject* widget = manager->CreateObject(angle, "alias");
    ASSERT_NE(widget, nullptr);
    // The object is made from a class id found by name, so its run-time class is what tells it
    // from a plain widget definition.
    EXPECT_EQ(widget->GetRuntimeClassId(), angle);
    KFbxObject* clone = widget->Clone(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRuntimeClassId(), angle);
    KFbxUIDefinition* definition = KFbxUIDefinition::Create(manager, "definition");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->Clone(nullptr, 5), nullptr);
}

}  // namespace
}  // namespace QOR::Fbx
