/*
 * Checks how an image catalog finds, lists, names and deletes images, and what the built-in fixed
 * images contain. In the tests that open a CatalogScope, an image constructed with its catalog
 * flag set lists itself in scope.Images, while one built with the flag clear has to be inserted by
 * hand. An ObjectPointer counts as a reference, which is what keeps an image alive through
 * DeleteUnreferenced. The last test starts and stops the whole program in a child process, because
 * the active catalogs are state shared by the process.
 */
#include "graphics/ImageCatalog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "support/ImageTestSupport.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using Test::CatalogScope;
using Test::Pattern;
using Test::TempDir;

using Rgb = std::array<int, 3>;

// Rows lie one after another without padding, three bytes to a pixel. In a 16-wide image, row 7,
// column 8 starts at byte (7 * 16 + 8) * 3 = 360. There is no range check, and a format with
// another pixel size would give wrong offsets.
Rgb Texel(const Image& image, int row, int column) {
    const unsigned char* p =
        image.GetData() + (size_t(row) * size_t(image.GetWidth()) + size_t(column)) * 3;
    return {p[0], p[1], p[2]};
}

TEST(ImageCatalogTest, FixedImagesHaveTheirTexels) {
    ImageCatalog catalog("Fixed");
    const Image* fine = catalog.GetFixedImage("");
    const Image* checker = catalog.GetFixedImage("DefaultCHECKER");
    const Image* bump = catalog.GetFixedImage("DefaultBUMP");
    const Image* magenta = catalog.GetFixedImage("Default");
    const Image* cube = catalog.GetFixedImage("DefaultCUBE");
    const Image* selector = catalog.GetFixedImage("CubemapFaceSelector");
    ASSERT_TRUE(fine && checker && bump && magenta && cube && selector);
    for (const Image* image : {fine, checker, bump, magenta, cube, selector}) {
        // Fixed images carry no catalog flag although the catalog hands them out, so Image::Save
        // refuses them like other private images.
        EXPECT_FALSE(image->IsCatalogImage()) << image->GetName();
    }

    EXPECT_EQ(fine->GetWidth(), 16);
    EXPECT_EQ(Texel(*fine, 0, 0), (Rgb{255, 255, 255}));
    // The sampled texels fit a pattern that alternates pixel by pixel: row + column is 0 for the
    // white one and 1 and 29 for the gray ones.
    EXPECT_EQ(Texel(*fine, 0, 1), (Rgb{128, 128, 128}));
    EXPECT_EQ(Texel(*fine, 15, 14), (Rgb{128, 128, 128}));
    // Here the squares are 8 pixels wide. (7, 7) and (15, 15) lie in squares on the diagonal and
    // share a gray; (7, 8) and (8, 0) are one step across an edge and take the other gray.
    EXPECT_EQ(Texel(*checker, 7, 7), (Rgb{128, 128, 128}));
    EXPECT_EQ(Texel(*checker, 7, 8), (Rgb{192, 192, 192}));
    EXPECT_EQ(Texel(*checker, 8, 0), (Rgb{192, 192, 192}));
    EXPECT_EQ(Texel(*checker, 15, 15), (Rgb{128, 128, 128}));
    EXPECT_EQ(Texel(*magenta, 0, 0), (Rgb{255, 0, 255}));

    // The bump map: a 16 x 16 ring tile repeated over 128 x 128.
    ASSERT_EQ(bump->GetWidth(), 128);
    ASSERT_EQ(bump->GetHeight(), 128);
    EXPECT_EQ(Texel(*bump, 3, 6), (Rgb{125, 120, 254}));
    EXPECT_EQ(Texel(*bump, 7, 5), (Rgb{75, 117, 243}));
    // Five tiles down and seven across, at (87, 117), the same place within the tile must give the
    // same texel as (7, 5).
    EXPECT_EQ(Texel(*bump, 7 + 16 * 5, 5 + 16 * 7), (Rgb{75, 117, 243}));
    EXPECT_EQ(Texel(*bump, 7, 7), (Rgb{128, 128, 255}));
    // The ring does not reach the three outer rows at the top and bottom of the tile, so they hold
    // the flat normal, straight up, over the full width.
    for (int row : {0, 1, 2, 13, 14, 15}) {
        for (int column = 0; column < 16; ++column) {
            EXPECT_EQ(Texel(*bump, row, column), (Rgb{128, 128, 255})) << row << ", " << column;
        }
    }

    EXPECT_EQ(cube->GetFormat(), Image::IT_CUBE_RGB888);
    // The 18 bytes are six RGB triples, one for each face, in equal pairs: yellow, cyan, magenta.
    EXPECT_EQ(std::vector<unsigned char>(cube->GetData(), cube->GetData() + 18),
              (std::vector<unsigned char>{255, 255, 0, 255, 255, 0, 0, 255, 255, 0, 255, 255, 255,
                                          0, 255, 255, 0, 255}));
    EXPECT_EQ(selector->GetFormat(), Image::IT_CUBE_RGBA8888);
    // Six RGBA pixels, two for each colour channel: the channel is 255 with alpha 0 in the first
    // of a pair and 64 with alpha 255 in the second, so all six faces can be told apart.
    EXPECT_EQ(
        std::vector<unsigned char>(selector->GetData(), selector->GetData() + 24),
        (std::vector<unsigned char>{255, 192, 192, 0,   64,  192, 192, 255, 192, 255, 192, 0,
                                    192, 64,  192, 255, 192, 192, 255, 0,   192, 192, 64,  255}));
}

TEST(ImageCatalogTest, FindPrefersFixedThenNewestThenLoadsThenFallsBack) {
    CatalogScope scope;
    ImageCatalog& catalog = scope.Images;
    TempDir dir;
    // Find can load "ondisk" by its bare name only if the folder is on the search list.
    System::InsertDirectory(dir.Path().c_str());

    // A catalog image named "Default" is refused: the fixed magenta pixel stays the answer.
    const ObjectPointer<Image> impostor =
        new Image(Image::IT_RGB888, 1, 1, Pattern(3), "Default", true);
    // The count covers listed images, so fixed images do not add to it.
    EXPECT_EQ(catalog.GetQuantity(), 0);
    EXPECT_EQ(catalog.Find("Default"), catalog.GetFixedImage("Default"));
    EXPECT_EQ(catalog.Find(""), catalog.GetFixedImage(""));

    const ObjectPointer<Image> first = new Image(Image::IT_RGB888, 1, 1, Pattern(3), "twice", true);
    const ObjectPointer<Image> second =
        new Image(Image::IT_RGB888, 1, 1, Pattern(3), "twice", true);
    // Two images may share a name. Both stay listed, and the one listed last answers.
    EXPECT_EQ(catalog.Find("twice"), second.Get());
    EXPECT_TRUE(catalog.Insert(first));  // already listed: nothing changes
    EXPECT_EQ(catalog.GetQuantity("twice"), 2);
    // Had the repeated insert moved the first image to the newest place, this lookup would answer
    // it instead.
    EXPECT_EQ(catalog.Find("twice"), second.Get());

    // Lookup only: nothing is loaded, even when a file exists.
    ASSERT_TRUE(second->Save((dir / "ondisk.qori").c_str()));
    // The second argument restricts Find to images already known, and a miss is then null, not the
    // fallback image.
    EXPECT_EQ(catalog.Find("ondisk", true), nullptr);
    EXPECT_EQ(catalog.GetQuantity("ondisk"), 0);
    // Without the restriction Find loads the file, and the new image lists itself, so the next
    // restricted lookup succeeds. The test holds no reference to it, so a call to
    // DeleteUnreferenced here would leave the pointer dangling.
    Image* loaded = catalog.Find("ondisk");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsCatalogImage());
    EXPECT_EQ(catalog.Find("ondisk", true), loaded);
    // With neither a listed image nor a file, a full Find answers the magenta pixel, so callers
    // get an image to draw with.
    EXPECT_EQ(catalog.Find("nowhere"), catalog.GetFixedImage("Default"));

    EXPECT_FALSE(catalog.Insert(nullptr));
    EXPECT_FALSE(catalog.Remove(nullptr));
    const ObjectPointer<Image> loose =
        new Image(Image::IT_RGB888, 1, 1, Pattern(3), "loose", false);
    // The image was built with its catalog flag clear and never inserted, so there is nothing to
    // remove.
    EXPECT_FALSE(catalog.Remove(loose));
    // The search list belongs to System and not to this test, so the folder must come off it
    // again.
    System::RemoveDirectory(dir.Path().c_str());
}

TEST(ImageCatalogTest, AlphaNamesMakeDecals) {
    CatalogScope scope;
    {
        // Listing an IT_ALPHA8 image records its name. The record must outlive the image, which is
        // released at the end of this block.
        const ObjectPointer<Image> decal =
            new Image(Image::IT_ALPHA8, 1, 1, Pattern(1), "decal", true);
        EXPECT_TRUE(scope.Images.IsAlphaName("decal"));
    }
    // Loaded again in another format under the same name, the image stays a decal.
    const ObjectPointer<Image> again = new Image(Image::IT_RGB888, 2, 1, Pattern(6), "decal", true);
    // The constructor was asked for IT_RGB888 with two pixels of three bytes, but the remembered
    // name overrides the format.
    EXPECT_EQ(again->GetFormat(), Image::IT_ALPHA8);
    const ObjectPointer<Image> other = new Image(Image::IT_RGB888, 2, 1, Pattern(6), "other", true);
    EXPECT_EQ(other->GetFormat(), Image::IT_RGB888);
}

TEST(ImageCatalogTest, DeleteUnreferencedKeepsHeldAndFixedImages) {
    CatalogScope scope;
    // Nothing keeps the pointer: the image is reachable through the catalog alone and has no
    // references, which is what DeleteUnreferenced looks for.
    new Image(Image::IT_RGB888, 1, 1, Pattern(3), "orphan", true);
    const ObjectPointer<Image> held = new Image(Image::IT_RGB888, 1, 1, Pattern(3), "held", true);
    Image* fixed = scope.Images.GetFixedImage("DefaultCHECKER");
    scope.Images.DeleteUnreferenced();
    // The lookup has to be restricted. A full Find would fall back to the "Default" image and
    // never be null.
    EXPECT_EQ(scope.Images.Find("orphan", true), nullptr);
    EXPECT_EQ(scope.Images.Find("held", true), held.Get());
    EXPECT_EQ(scope.Images.GetFixedImage("DefaultCHECKER"), fixed);

    // Unreferenced images under a kept name stay, every image of that name; the others go.
    new Image(Image::IT_RGB888, 1, 1, Pattern(3), "named", true);
    new Image(Image::IT_RGB888, 1, 1, Pattern(3), "named", true);
    new Image(Image::IT_RGB888, 1, 1, Pattern(3), "unnamed", true);
    // Keeping a name that no image has, such as "absent", is harmless.
    scope.Images.DeleteUnreferenced({"named", "absent"});
    EXPECT_EQ(scope.Images.GetQuantity("named"), 2);
    EXPECT_EQ(scope.Images.GetQuantity("unnamed"), 0);
    // The kept names hold for one call. Here "named" is no longer among them, so both its images
    // go, while "held" survives through its reference.
    scope.Images.DeleteUnreferenced({"unnamed"});
    EXPECT_EQ(scope.Images.GetQuantity("named"), 0);
    EXPECT_EQ(scope.Images.Find("held", true), held.Get());

    // An inactive catalog lets go of its images before it deletes them.
    ImageCatalog inactive("Inactive");
    // The flag is clear so that the image does not enter the active catalog of the scope; it
    // belongs to the inactive one alone.
    auto* image = new Image(Image::IT_RGB888, 1, 1, Pattern(3), "spare", false);
    ASSERT_TRUE(inactive.Insert(image));
    inactive.DeleteUnreferenced();
    EXPECT_EQ(inactive.GetQuantity(), 0);
}

TEST(ImageCatalogTest, FixedImagesOutliveTheCatalogWhileHeld) {
    // Declared outside the block so that this reference outlives the catalog.
    ObjectPointer<Image> kept;
    {
        ImageCatalog catalog("Short");
        kept = catalog.GetFixedImage("DefaultBUMP");
        // One reference is the catalog's own, the other is kept. Destroying the catalog gives up
        // the first and must not delete the image.
        EXPECT_EQ(kept->GetReferences(), 2);
    }
    EXPECT_EQ(kept->GetReferences(), 1);
    EXPECT_EQ(kept->GetName(), "DefaultBUMP");
}

TEST(ImageCatalogTest, UniqueNames) {
    CatalogScope scope;
    std::vector<ObjectPointer<Image>> images;
    // The vector holds a reference to each image. Without it a name would become free again as
    // soon as its image was released. The pixels do not matter here, so none are passed.
    auto list = [&](const std::string& name) {
        images.push_back(new Image(Image::IT_RGB888, 1, 1, nullptr, name, true));
    };
    list("a/b.tga");
    list("a/b_00.tga");
    struct Case {
        const char* name;
        bool copy;
        const char* expected;
    };
    // "a/b.tga" and "a/b_00.tga" are taken, so the counter stops at 01. The suffix goes before the
    // extension. A backslash is turned into a slash before the comparison, so "a\b.tga" counts as
    // taken too. A free name comes back unchanged, even with a dot in its folder.
    for (const Case& c :
         {Case{"a/b.tga", false, "a/b_01.tga"}, Case{"a/b.tga", true, "a/b_copy.tga"},
          Case{"a\\b.tga", false, "a/b_01.tga"}, Case{"free", false, "free"},
          Case{"dir.x/plain", false, "dir.x/plain"}}) {
        EXPECT_EQ(scope.Images.MakeUniqueName(c.name, c.copy), c.expected) << c.name;
    }
    list("n");
    // Without an extension the suffix goes at the end of the name.
    EXPECT_EQ(scope.Images.MakeUniqueName("n", false), "n_00");

    // Past 99 the counter goes on instead of answering a name that is taken.
    list("images/CRFL.tga");
    char name[64];
    // Takes _00 to _99, so that every two-digit suffix is used up along with the plain name.
    for (int i = 0; i <= 99; ++i) {
        std::snprintf(name, sizeof name, "images/CRFL_%02d.tga", i);
        list(name);
    }
    EXPECT_EQ(scope.Images.MakeUniqueName("images/CRFL.tga", false), "images/CRFL_100.tga");
}

// Start-up makes the catalogs named "Main" active; shut-down deletes the catalog images
// nobody holds, then the catalogs. Run in a child process: Main changes process-wide state.
TEST(ImageCatalogTest, MainCatalogsLiveFromStartUpToShutDown) {
    // In this style the child runs the test program afresh up to this statement instead of going
    // on from a fork, so Main starts in a process without leftovers from other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks made in the child do not reach the parent, so they are gathered in ok and passed on
    // as the exit code, 0 or 1. The log prefix is set before Initialize so that start-up already
    // logs into the temporary folder. _Exit ends the child at once, without running destructors or
    // exit handlers after Terminate.
    EXPECT_EXIT(
        {
            TempDir logs;
            System::Strcpy(System::LogPrefix, System::PATH_BUFFER_SIZE,
                           (logs.Path() + "/").c_str());
            Main::Initialize();
            ImageCatalog* images = ImageCatalog::GetActive();
            TextureCatalog* textures = TextureCatalog::GetActive();
            bool ok =
                images && textures && images->GetName() == "Main" && textures->GetName() == "Main";
            new Image(Image::IT_RGB888, 1, 1, Pattern(3), "orphan", true);
            ok = ok && images->GetQuantity() == 1;
            Main::Terminate();
            ok = ok && !ImageCatalog::GetActive() && !TextureCatalog::GetActive();
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace QOR
