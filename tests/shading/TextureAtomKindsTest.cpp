// The texture atoms that alter the material and bend the normal: the alteration sources per
// channel, the effective parallax ratio by the image's alpha channel, and their clones.
#include <gtest/gtest.h>

#include "graphics/Image.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"

namespace QOR {
namespace {

TEST(AlterMaterialAtomTest, SourcesFollowTheChannelRules) {
    using A = AlterMaterialAtom;
    struct Case {
        int32_t source, channel;
        int32_t specular, shininess;  // from a fresh atom
    };
    // Single channels suit both targets, RGB suits specular alone. Asking for RGB on both
    // therefore sets specular to RGB and leaves shininess at none. The last two rows use a source
    // (9) and a channel (7) that do not exist; such calls change nothing.
    const Case cases[] = {
        {A::AS_G, A::AT_BOTH, A::AS_G, A::AS_G},
        {A::AS_RGB, A::AT_BOTH, A::AS_RGB, A::AS_NONE},
        {A::AS_RGB, A::AT_SHININESS, A::AS_NONE, A::AS_NONE},
        {A::AS_A, A::AT_SHININESS, A::AS_NONE, A::AS_A},
        {9, A::AT_SPECULAR, A::AS_NONE, A::AS_NONE},
        {A::AS_R, 7, A::AS_NONE, A::AS_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " on " << c.channel);
        // A new atom per row, so that a refused call shows as none and not as the previous row's
        // source.
        AlterMaterialAtom atom("alter", "gloss.png");
        EXPECT_EQ(atom.CoordUnit, -1);
        atom.SetAlterSource(c.source, c.channel);
        EXPECT_EQ(atom.GetAlterSource(A::AT_SPECULAR), c.specular);
        EXPECT_EQ(atom.GetAlterSource(A::AT_SHININESS), c.shininess);
    }

    AlterMaterialAtom atom("alter", "gloss.png");
    atom.CoordUnit = 2;
    // The two sources differ, so a clone that copied one of them into both fields would fail
    // below.
    atom.SetAlterSource(A::AS_RGB, A::AT_SPECULAR);
    atom.SetAlterSource(A::AS_B, A::AT_SHININESS);
    ObjectPointer<Object> clone;
    Object::Clone(&atom, clone);
    auto* copy = DynamicCast<AlterMaterialAtom>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetImageName(), "gloss.png");
    EXPECT_EQ(copy->CoordUnit, 2);
    EXPECT_EQ(copy->GetAlterSource(A::AT_SPECULAR), A::AS_RGB);
    EXPECT_EQ(copy->GetAlterSource(A::AT_SHININESS), A::AS_B);
}

TEST(BumpAtomTest, ParallaxNeedsAnImageWithAlpha) {
    // No image of this name is made here, so the ratio is read without an alpha channel to support
    // it.
    BumpAtom fresh("bump", "none.png");
    EXPECT_EQ(fresh.GetBumpStrength(), 1.0f);
    EXPECT_EQ(fresh.GetParallaxRatio(), 0.0f);

    // The atoms below receive a name only and find the image by it, so these pointers must keep
    // the images alive until the end of the test.
    ObjectPointer<Image> rgb =
        new Image(Image::IT_RGB888, 1, 1, new unsigned char[3]{}, "bump_rgb", true);
    ObjectPointer<Image> rgba =
        new Image(Image::IT_RGBA8888, 1, 1, new unsigned char[4]{}, "bump_rgba", true);
    BumpAtom flat("bump", "bump_rgb");
    flat.SetParallaxRatio(0.05f);
    // The 0.05 that was set does not take effect, because an RGB image has no alpha channel to
    // hold heights.
    EXPECT_EQ(flat.GetParallaxRatio(), 0.0f);
    BumpAtom height("bump", "bump_rgba");
    height.SetParallaxRatio(0.05f);
    height.SetBumpStrength(2.0f);
    EXPECT_EQ(height.GetParallaxRatio(), 0.05f);

    ObjectPointer<Object> clone;
    Object::Clone(&height, clone);
    auto* copy = DynamicCast<BumpAtom>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // The clone carries the image name too, so its ratio is effective as well and does not fall
    // back to 0.
    EXPECT_EQ(copy->GetParallaxRatio(), 0.05f);
    EXPECT_EQ(copy->GetBumpStrength(), 2.0f);
}

}  // namespace
}  // namespace QOR
