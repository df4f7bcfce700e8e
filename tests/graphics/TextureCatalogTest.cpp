/*
 * Checks how textures are found by name and how they are marked stale when their image changes.
 * Both tests work inside a CatalogScope, whose texture and image catalogs act together: a failed
 * lookup builds a texture over the image of that name, or over the fall-back image. Textures
 * constructed with an image are listed without an Insert call, which is how InvalidateImage
 * reaches them.
 */
#include "graphics/TextureCatalog.h"

#include <gtest/gtest.h>

#include "graphics/Bindable.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "support/ImageTestSupport.h"

namespace QOR {
namespace {

using Test::CatalogScope;
using Test::Pattern;

TEST(TextureCatalogTest, FindCountsHitsAndMisses) {
    CatalogScope scope;
    TextureCatalog& catalog = scope.Textures;
    // With true as second argument the lookup neither creates a texture nor touches the counters.
    EXPECT_EQ(catalog.Find("x", true), nullptr);
    EXPECT_EQ(catalog.GetHits(), 0);
    EXPECT_EQ(catalog.GetMisses(), 0);

    // "x" has no file: the new texture uses the image catalog's fall-back image.
    const ObjectPointer<Texture> created = catalog.Find("x");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetName(), "x");
    EXPECT_EQ(created->GetImage(), scope.Images.GetFixedImage("Default"));
    EXPECT_EQ(catalog.GetMisses(), 1);
    EXPECT_EQ(catalog.Find("x"), created.Get());
    EXPECT_EQ(catalog.GetHits(), 1);
    EXPECT_EQ(catalog.GetMisses(), 1);

    // With a catalog image of that name the texture is made over it.
    const ObjectPointer<Image> image = new Image(Image::IT_RGB888, 4, 4, Pattern(48), "y", true);
    const ObjectPointer<Texture> overImage = catalog.Find("y");
    EXPECT_EQ(overImage->GetImage(), image.Get());

    EXPECT_FALSE(catalog.Insert(nullptr));
    // Inserting a texture that is already listed succeeds without a second entry, so the quantity
    // stays at "x" and "y".
    EXPECT_TRUE(catalog.Insert(overImage));
    EXPECT_EQ(catalog.GetQuantity(), 2);
    const ObjectPointer<Texture> loose = new Texture("loose");
    EXPECT_FALSE(catalog.Remove(loose));
}

TEST(TextureCatalogTest, InvalidateImageTreatsTheTexturesOfAnImage) {
    CatalogScope scope;
    const ObjectPointer<Image> image = new Image(Image::IT_RGB888, 4, 4, Pattern(48), "pic", false);
    // A different object with other pixels, matched only through the name "pic".
    const ObjectPointer<Image> sameName =
        new Image(Image::IT_RGB888, 3, 5, Pattern(45), "pic", false);
    const ObjectPointer<Image> other =
        new Image(Image::IT_RGB888, 4, 4, Pattern(48), "other", false);
    const ObjectPointer<Texture> direct = new Texture("a", image);
    const ObjectPointer<Texture> byName = new Texture("b", sameName);
    const ObjectPointer<Texture> unrelated = new Texture("c", other);
    // Uses the very image that is invalidated, yet is expected to stay untouched because of its
    // name.
    const ObjectPointer<Texture> defaultTexture = new Texture("Default", image);

    struct Case {
        int mode;
        bool reallocate;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        // Clears the marks of the previous round, which would otherwise satisfy the checks.
        for (Texture* t : {direct.Get(), byName.Get(), unrelated.Get(), defaultTexture.Get()})
            t->MarkUpToDate();
        EXPECT_TRUE(scope.Textures.InvalidateImage(image, c.mode));
        for (Texture* t : {direct.Get(), byName.Get()}) {
            EXPECT_FALSE(t->IsUpToDate()) << t->GetName();
            EXPECT_EQ(t->GetCopyMode(), Texture::CM_COPY_FROM_IMAGE);
            EXPECT_EQ(t->GetReallocate(), c.reallocate);
        }
        EXPECT_TRUE(unrelated->IsUpToDate());
        EXPECT_TRUE(defaultTexture->IsUpToDate());
    }

    // Mode 2 drops renderer copies and derives the type again (the 3 x 5 image is no
    // power of two).
    byName->SetType(Texture::TEXTURE_2D);
    EXPECT_TRUE(scope.Textures.InvalidateImage(image, TextureCatalog::IM_RELEASE));
    EXPECT_EQ(byName->GetTextureType(), Texture::TEXTURE_RECT);
    EXPECT_EQ(byName->GetEntryQuantity(), 0);

    // Mode 3 is refused only when some texture uses the image. With a null image or an unused one
    // there is nothing to treat, and the call succeeds whatever the mode.
    EXPECT_FALSE(scope.Textures.InvalidateImage(image, 3));
    EXPECT_TRUE(scope.Textures.InvalidateImage(nullptr, 3));
    const ObjectPointer<Image> unused =
        new Image(Image::IT_RGB888, 1, 1, Pattern(3), "unused", false);
    EXPECT_TRUE(scope.Textures.InvalidateImage(unused, 3));
}

}  // namespace
}  // namespace QOR
