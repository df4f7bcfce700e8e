/*
 * Checks a texture's whole life: construction over an image, parameter changes, saving and
 * loading, and destruction. The image drives much of it, giving the texture its type, a name when
 * none is passed, and its place in the catalog. Setters record what changed until MarkUpToDate
 * clears it. The stream tests save through SaveRecords or build records byte by byte, then read
 * them with LoadTexture. Each test opens a CatalogScope first, because textures and images
 * register themselves in the active catalogs and must be released before these go away.
 */
#include "graphics/Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::Capabilities;
using Test::CatalogScope;
using Test::LogCapture;
using Test::Pattern;
using Test::Pixels;
using Test::RecordBytes;
using Test::SaveRecords;

// A loaded texture always has an image (the catalog's default one when the record names
// none), so both samples have a catalog image, which is saved with them and linked: one with
// the default parameters, one with every parameter changed.
ObjectPointer<Texture> MakeImageTexture() {
    // The image is handed straight to the texture, which keeps it alive from then on. Its 2 x 2
    // pixels of 4 bytes use the 16 bytes of pattern.
    return new Texture("tex", new Image(Image::IT_RGBA8888, 2, 2, Pattern(16), "shared", true));
}
// Starts from the plain sample, so the two differ in parameters only. Wrap axis 1 keeps its
// default, which shows on loading that the axes are not mixed up.
ObjectPointer<Texture> MakeTunedTexture() {
    ObjectPointer<Texture> texture = MakeImageTexture();
    Texture& object = *texture;
    object.SetFilterType(Texture::NEAREST_LINEAR);
    object.SetAnisotropicLevel(Texture::X4);
    object.SetWrapType(0, Texture::REPEAT);
    object.SetWrapType(2, Texture::MIRRORED_REPEAT);
    object.SetBorderColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    object.SetDepthCompare(Texture::DC_GREATER);
    object.SetOffscreen(true);
    return texture;
}
// The initialiser registers both makers at start-up; the constant exists only to make that call
// happen.
[[maybe_unused]] const bool TEXTURE_SAMPLE =
    Test::RegisterStreamSample<Texture>(&MakeImageTexture, &MakeTunedTexture);

TEST(TextureTest, DefaultsOfATextureWithoutNameOrImage) {
    CatalogScope scope;
    const ObjectPointer<Texture> texture = new Texture;
    EXPECT_EQ(texture->GetName(), "Default");
    EXPECT_EQ(texture->GetImage(), nullptr);
    EXPECT_EQ(texture->GetTextureType(), Texture::TEXTURE_2D);
    EXPECT_EQ(texture->GetFilterType(), Texture::LINEAR);
    EXPECT_EQ(texture->GetAnisotropicLevel(), Texture::OFF);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(texture->GetWrapType(axis), Texture::CLAMP_EDGE);
    EXPECT_EQ(texture->GetDepthCompare(), Texture::DC_LEQUAL);
    EXPECT_EQ(texture->GetBorderColor(), ColorRGBA(0, 0, 0, 1));
    EXPECT_TRUE(texture->IsUpToDate());
    EXPECT_EQ(texture->GetChanges(), 0);
    EXPECT_TRUE(texture->IsDepthTexture());  // no image, and a depth comparison is set
    // Without an image the texture was not listed, even though it has the name "Default".
    EXPECT_EQ(scope.Textures.GetQuantity(), 0);

    // With an image the texture takes the image's name and enters the catalog.
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 2, 2, Pattern(12), "wall", false);
    // A null name asks for the image's name; a name passed here would take precedence.
    const ObjectPointer<Texture> named = new Texture(nullptr, image);
    EXPECT_EQ(named->GetName(), "wall");
    EXPECT_EQ(scope.Textures.Find("wall", true), named.Get());
    EXPECT_FALSE(named->IsDepthTexture());
}

TEST(TextureTest, TypeFollowsTheImage) {
    CatalogScope scope;
    // One row gives the image's format and sides, whether the image and the renderer accept sides
    // that are no power of two, and the type expected from them.
    struct Case {
        const char* what;
        int32_t format;
        int width, height;
        bool allowNPOT, rendererNPOT;
        int32_t type;
    };
    // 256 x 128 is 2D with no permission at all. With a side of 300 either permission alone still
    // gives a rectangle texture, and only both together give 2D. The cube format decides by
    // itself, even with sides of 3.
    const Case cases[] = {
        {"power of two", Image::IT_RGB888, 256, 128, false, false, Texture::TEXTURE_2D},
        {"not power of two", Image::IT_RGB888, 300, 128, false, true, Texture::TEXTURE_RECT},
        {"image allows, renderer does not", Image::IT_RGB888, 300, 128, true, false,
         Texture::TEXTURE_RECT},
        {"image and renderer allow", Image::IT_RGB888, 300, 128, true, true, Texture::TEXTURE_2D},
        {"cube", Image::IT_CUBE_RGB888, 3, 3, false, false, Texture::TEXTURE_CUBE},
    };
    for (const Case& c : cases) {
        // Must be in place before the texture is made, since the constructor already derives the
        // type from it. It lasts for one round, so each case sets its own.
        Capabilities capabilities(c.rendererNPOT, true);
        // No pixels are needed, because the type depends on the format, the sides and the two
        // permissions.
        const ObjectPointer<Image> image =
            new Image(c.format, c.width, c.height, nullptr, "img", true, c.allowNPOT);
        const ObjectPointer<Texture> texture = new Texture("t", image);
        EXPECT_EQ(texture->GetTextureType(), c.type) << c.what;
    }
}

TEST(TextureTest, SamplerTypesRequestTextureTypes) {
    CatalogScope scope;
    // Sampler types 0 to 3 sample the four texture types and 5 to 8 the same four again;
    // 4 samples a 2D texture, and 9 leaves the type to the image, as does any other value.
    const int32_t four[] = {Texture::TEXTURE_1D, Texture::TEXTURE_2D, Texture::TEXTURE_3D,
                            Texture::TEXTURE_CUBE};
    // Both halves of the range are checked against the same table: 0 and 5 give 1D, and 3 and 8
    // give a cube texture.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Texture::TypeForSampler(i), four[i]) << i;
        EXPECT_EQ(Texture::TypeForSampler(5 + i), four[i]) << 5 + i;
    }
    EXPECT_EQ(Texture::TypeForSampler(4), Texture::TEXTURE_2D);
    for (const int32_t imageDecides : {9, 10, -1})
        EXPECT_EQ(Texture::TypeForSampler(imageDecides), Texture::TEXTURE_DERIVED) << imageDecides;

    // A texture takes each request: its own type, or for 9 the type of its image (here a
    // rectangle texture, the image's sides not being powers of two).
    Capabilities capabilities(false, true);
    const ObjectPointer<Texture> texture =
        new Texture("t", new Image(Image::IT_RGB888, 300, 128, nullptr, "img", true));
    // One texture takes all requests in turn. It comes to sampler 9 as a cube texture from sampler
    // 8, so ending as a rectangle proves that the type was derived from the image again and not
    // just kept.
    for (int32_t sampler = 0; sampler < 10; ++sampler) {
        texture->SetType(Texture::TypeForSampler(sampler));
        EXPECT_EQ(texture->GetTextureType(),
                  sampler == 9 ? Texture::TEXTURE_RECT : Texture::TypeForSampler(sampler))
            << sampler;
    }
}

TEST(TextureTest, ReplacingTheImage) {
    CatalogScope scope;
    // The 4 x 4 image gives a 2D texture and the 3 x 5 one a rectangle, so the type shows which
    // image was used last.
    const ObjectPointer<Image> square = new Image(Image::IT_RGB888, 4, 4, nullptr, "sq", false);
    const ObjectPointer<Image> odd = new Image(Image::IT_RGB888, 3, 5, nullptr, "odd", false);
    const ObjectPointer<Texture> texture = new Texture("t", square);
    texture->SetImage(odd);
    EXPECT_EQ(texture->GetImage(), odd.Get());
    EXPECT_EQ(texture->GetTextureType(), Texture::TEXTURE_RECT);
    EXPECT_TRUE(texture->IsImageReplaced());
    // Replacing the image must release the old one, or the count would still be 2.
    EXPECT_EQ(square->GetReferences(), 1);  // only the test's handle is left

    // A fixed type stays; the replacement is still flagged.
    texture->SetImageReplaced(false);
    // Fixed while the type is a rectangle. The 4 x 4 image set next would otherwise turn it back
    // into 2D.
    texture->SetFixedType(true);
    texture->SetImage(square);
    EXPECT_EQ(texture->GetTextureType(), Texture::TEXTURE_RECT);
    EXPECT_TRUE(texture->IsImageReplaced());
}

TEST(TextureTest, SettersMarkTheirChangesOnce) {
    CatalogScope scope;
    // All cases share this texture. That works because each changes a different parameter, so its
    // first call still finds the default value.
    const ObjectPointer<Texture> texture = new Texture;
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(Texture&);
        // The exact mask expected after the change. It is 0 for the depth comparison, which makes
        // the texture stale without having a bit of its own.
        int32_t bit;
    };
    const Case cases[] = {
        {"filter", [](Texture& t) { t.SetFilterType(Texture::NEAREST); }, Texture::PT_FILTER},
        {"anisotropy", [](Texture& t) { t.SetAnisotropicLevel(Texture::X8); }, Texture::PT_ANISO},
        {"wrap", [](Texture& t) { t.SetWrapType(1, Texture::REPEAT); }, Texture::PT_WRAP},
        {"border", [](Texture& t) { t.SetBorderColor(ColorRGBA(1, 0, 0, 1)); },
         Texture::PT_BORDER_COLOR},
        {"depth compare", [](Texture& t) { t.SetDepthCompare(Texture::DC_NONE); }, 0},
    };
    for (const Case& c : cases) {
        // Clears both the stale state and the bits, so that what is seen afterwards comes from
        // this case alone.
        texture->MarkUpToDate();
        c.change(*texture);
        EXPECT_FALSE(texture->IsUpToDate()) << c.what;
        EXPECT_EQ(texture->GetChanges(), c.bit) << c.what;
        // The same value again changes nothing.
        texture->MarkUpToDate();
        // Setting an equal value must not make the texture stale, or repeated calls would cause
        // needless updates.
        c.change(*texture);
        EXPECT_TRUE(texture->IsUpToDate()) << c.what;
        EXPECT_EQ(texture->GetChanges(), 0) << c.what;
    }

    // Values outside their families are refused and logged.
    LogCapture log;
    // The last case left the texture up to date already; this keeps the block independent of the
    // loop.
    texture->MarkUpToDate();
    texture->SetFilterType(6);
    texture->SetAnisotropicLevel(-1);
    // Here the axis is wrong, as only 0 to 2 exist; in the next call the axis is fine and the
    // value is not.
    texture->SetWrapType(3, Texture::CLAMP);
    texture->SetWrapType(0, 5);
    texture->SetDepthCompare(9);
    texture->SetType(6);
    // One log line for each of the six refused calls.
    EXPECT_EQ(log.Entries().size(), 6u);
    EXPECT_TRUE(texture->IsUpToDate());
    // NEAREST is left over from the filter case above, not the default. Axis 0 still has its
    // default because the wrap case changed axis 1.
    EXPECT_EQ(texture->GetFilterType(), Texture::NEAREST);
    EXPECT_EQ(texture->GetWrapType(0), Texture::CLAMP_EDGE);
    EXPECT_EQ(texture->GetTextureType(), Texture::TEXTURE_2D);

    // Asks for the image to be copied again into newly allocated storage. MarkUpToDate must clear
    // both parts of the request, or the copy would be repeated.
    texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, true);
    EXPECT_FALSE(texture->IsUpToDate());
    EXPECT_TRUE(texture->GetReallocate());
    texture->MarkUpToDate();
    EXPECT_EQ(texture->GetCopyMode(), Texture::CM_NONE);
    EXPECT_FALSE(texture->GetReallocate());
}

// Gives the first texture in the stream, or null when the load fails or holds none. The returned
// handle is made before the local stream is destroyed, so the texture outlives it.
ObjectPointer<Texture> LoadTexture(const std::string& bytes,
                                   StreamVersion version = StreamVersion()) {
    Stream stream;
    // Must come before Load, because the version decides which fields a record is expected to
    // have.
    stream.SetVersion(version);
    if (!stream.Load(bytes.data(), uint32_t(bytes.size()))) return nullptr;
    // The stream may also list the image saved with the texture, so the objects are searched by
    // type instead of taking the first.
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
        if (Texture* texture = DynamicCast<Texture>(stream.GetObjectAt(i))) return texture;
    }
    return nullptr;
}

// Compares the name and the saved parameters but not the image, which the tests check in their own
// ways.
void ExpectSameParameters(const Texture& a, const Texture& b) {
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetFilterType(), b.GetFilterType());
    EXPECT_EQ(a.GetAnisotropicLevel(), b.GetAnisotropicLevel());
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(a.GetWrapType(axis), b.GetWrapType(axis));
    EXPECT_EQ(a.GetBorderColor(), b.GetBorderColor());
    EXPECT_EQ(a.GetDepthCompare(), b.GetDepthCompare());
    EXPECT_EQ(a.IsOffscreen(), b.IsOffscreen());
    EXPECT_EQ(a.GetTextureType(), b.GetTextureType());
}

TEST(TextureTest, StreamRoundTripWithACatalogImage) {
    CatalogScope scope;
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGBA8888, 2, 2, Pattern(16), "shared", true);
    const ObjectPointer<Texture> texture = new Texture("tex", image);
    texture->SetFilterType(Texture::NEAREST_LINEAR);
    texture->SetAnisotropicLevel(Texture::X4);
    texture->SetWrapType(0, Texture::REPEAT);
    texture->SetWrapType(2, Texture::MIRRORED_REPEAT);
    texture->SetBorderColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    texture->SetDepthCompare(Texture::DC_GREATER);
    texture->SetOffscreen(true);

    const std::string bytes = SaveRecords({texture.Get()});
    ASSERT_FALSE(bytes.empty());
    // Saving fills this name only for an image outside the catalog; this one is listed and goes
    // into the stream as an object.
    EXPECT_TRUE(texture->GetImageName().empty());

    const ObjectPointer<Texture> copy = LoadTexture(bytes);
    ASSERT_TRUE(copy);
    ExpectSameParameters(*copy, *texture);
    // The image was saved in the same stream and linked, not looked up by name.
    ASSERT_TRUE(copy->GetImage());
    // The original image is still listed under the same name, so a different address shows that
    // the name was not used to find it.
    EXPECT_NE(copy->GetImage(), image.Get());
    EXPECT_EQ(copy->GetImage()->GetName(), "shared");
    EXPECT_EQ(Pixels(*copy->GetImage()), Pixels(*image));
    // The loaded texture is listed after the original.
    EXPECT_EQ(scope.Textures.GetQuantity(), 2);
    // Two textures are now called "tex", and the lookup answers the one listed last.
    EXPECT_EQ(scope.Textures.Find("tex", true), copy.Get());
}

TEST(TextureTest, PrivateImagesAreSavedByName) {
    CatalogScope scope;
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 1, 1, Pattern(3), "brick.png", false);
    // The image was created with false as its last argument, so it is not in the catalog and only
    // its name will be written.
    const ObjectPointer<Texture> texture = new Texture("tex", image);
    const std::string bytes = SaveRecords({texture.Get()});
    // The name is stored on the texture by the save itself.
    EXPECT_EQ(texture->GetImageName(), "brick.png");
    // The record ends with: type, image by name, the name, link ID 0.
    const std::string tail =
        RecordBytes().I32(Texture::TEXTURE_2D).Bool(true).Text("brick.png").I32(0).data;
    ASSERT_GE(bytes.size(), tail.size());
    // Only the end of the record is compared, which leaves the layout of the fields before it to
    // other tests.
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    // After loading, the image comes from the catalog by name...
    const ObjectPointer<Image> listed =
        new Image(Image::IT_RGB888, 4, 4, nullptr, "brick.png", true);
    // The listed image is 4 x 4 without pixels, unlike the 1 x 1 image that was saved, so nothing
    // but the name connects them.
    ObjectPointer<Texture> copy = LoadTexture(bytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetImage(), listed.Get());
    EXPECT_EQ(copy->GetImageName(), "brick.png");
    // Releases the first copy before the same record is loaded a second time.
    copy.Reset();
    // ... or is the catalog's default image when nothing of that name can be found.
    listed->SetName("moved");
    // The image renamed to "moved" no longer answers to "brick.png", so the lookup fails and the
    // fall-back takes over.
    copy = LoadTexture(bytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetImage(), scope.Images.GetFixedImage("Default"));
}

TEST(TextureTest, OlderAndStrayRecords) {
    CatalogScope scope;
    // Appends the fields that both layouts share, in reading order: three wraps, four border
    // floats, the depth comparison and the offscreen flag. The caller writes the filter itself,
    // because in the newer layout the anisotropy stands between it and the wraps.
    auto common = [](RecordBytes& r, int32_t filter, int32_t wrap, int32_t compare) {
        r.I32(wrap).I32(Texture::REPEAT).I32(Texture::CLAMP);
        r.F32(1).F32(0).F32(0).F32(1).I32(compare).Bool(true);
        (void)filter;
    };
    // 4.05: no anisotropy, type or image reference; the texture has no image.
    RecordBytes old;
    // This layout goes straight from the header to the filter and then to the shared fields, with
    // no compress flag in front.
    old.TopLevelHeader("QOR.Texture", 1, "old").I32(Texture::NEAREST);
    common(old, Texture::NEAREST, Texture::CLAMP_BORDER, Texture::DC_ALWAYS);
    const ObjectPointer<Texture> fromOld = LoadTexture(old.data, StreamVersion(4, 5));
    ASSERT_TRUE(fromOld);
    EXPECT_EQ(fromOld->GetFilterType(), Texture::NEAREST);
    EXPECT_EQ(fromOld->GetWrapType(0), Texture::CLAMP_BORDER);
    EXPECT_EQ(fromOld->GetDepthCompare(), Texture::DC_ALWAYS);
    EXPECT_TRUE(fromOld->IsOffscreen());
    EXPECT_EQ(fromOld->GetImage(), nullptr);
    EXPECT_EQ(scope.Textures.Find("old", true), fromOld.Get());

    // Values outside their families keep the defaults, with log lines.
    RecordBytes stray;
    stray.Bool(true);  // the compress flag that opens a current stream
    // Five fields hold values outside their families: filter 17, anisotropy 9, first wrap 42,
    // depth comparison 12 and type 7. Each is logged, which accounts for the minimum of five log
    // lines below.
    stray.TopLevelHeader("QOR.Texture", 1, "stray").I32(17).I32(9);
    common(stray, 17, 42, 12);
    // After the type come the image-by-name flag, the name and link ID 0, so this record refers to
    // no image in either way.
    stray.I32(7).Bool(false).Text("").I32(0);
    LogCapture log;
    const ObjectPointer<Texture> fromStray = LoadTexture(stray.data);
    ASSERT_TRUE(fromStray);
    EXPECT_EQ(fromStray->GetFilterType(), Texture::LINEAR);
    EXPECT_EQ(fromStray->GetAnisotropicLevel(), Texture::OFF);
    EXPECT_EQ(fromStray->GetWrapType(0), Texture::CLAMP_EDGE);
    // A refused value is still consumed in full, so the fields after it are read from the right
    // place.
    EXPECT_EQ(fromStray->GetWrapType(1), Texture::REPEAT);
    EXPECT_EQ(fromStray->GetDepthCompare(), Texture::DC_LEQUAL);
    EXPECT_GE(log.Entries().size(), 5u);
    // It named no image, so it has none, even while the catalog lists a nameless one.
    EXPECT_EQ(fromStray->GetImage(), nullptr);
    const ObjectPointer<Image> nameless = new Image(Image::IT_RGB888, 1, 1, nullptr, "", true);
    const ObjectPointer<Texture> again = LoadTexture(stray.data);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetImage(), nullptr);

    // A record cut inside its fields fails the load.
    EXPECT_FALSE(LoadTexture(stray.data.substr(0, stray.data.size() - 3)));
}

TEST(TextureTest, StringTree) {
    CatalogScope scope;
    const ObjectPointer<Texture> texture = new Texture("t");
    // Without a depth comparison its line is left out, which gives the eight lines below.
    texture->SetDepthCompare(Texture::DC_NONE);
    const auto tree = texture->SaveStrings();
    const std::vector<std::string> expected = {
        "QOR.Texture <t>",
        "filter = LINEAR",
        "anisotropic = OFF",
        "wrap[0] = CLAMP_EDGE",
        "wrap[1] = CLAMP_EDGE",
        "wrap[2] = CLAMP_EDGE",
        "border color = (r: 0.000000, g: 0.000000, b: 0.000000, a: 1.000000)",
        "offscreen = false"};
    // Asserted before the loop, so that no line is asked for beyond the end of the tree.
    ASSERT_EQ(tree->GetLineQuantity(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tree->GetLine(int(i)), expected[i]);
    texture->SetDepthCompare(Texture::DC_LESS);
    // The depth line follows the border colour, taking index 7, where "offscreen" stood before.
    EXPECT_EQ(texture->SaveStrings()->GetLine(7), "depth compare = DC_LESS");
}

TEST(TextureTest, DestructionCallsTheHookAndLeavesTheCatalog) {
    CatalogScope scope;
    // Static, so the lambda can use it without a capture and it stays valid should the hook run
    // after this test has ended.
    static std::vector<std::string> destroyed;
    // A static keeps its contents when the test is repeated in one process, so it has to be
    // emptied here.
    destroyed.clear();
    ImageHooks::TextureDestroyed = [](Texture& texture) { destroyed.push_back(texture.GetName()); };
    const ObjectPointer<Image> image = new Image(Image::IT_RGB888, 1, 1, Pattern(3), "i", false);
    {
        const ObjectPointer<Texture> texture = new Texture("movie", image);
        // One reference is the test's handle and the other belongs to the texture.
        EXPECT_EQ(image->GetReferences(), 2);
        // Renaming moves the catalog entry.
        texture->SetName("film");
        EXPECT_EQ(scope.Textures.Find("movie", true), nullptr);
        EXPECT_EQ(scope.Textures.Find("film", true), texture.Get());
    }
    // The hook ran exactly once and saw the new name, so the name must still be intact when it is
    // called.
    EXPECT_EQ(destroyed, std::vector<std::string>{"film"});
    EXPECT_EQ(scope.Textures.GetQuantity(), 0);
    // The destroyed texture has given up its reference to the image.
    EXPECT_EQ(image->GetReferences(), 1);
}

}  // namespace
}  // namespace QOR
