// Icons: the two forms and how they draw (stretched or at natural size, clipped, tinted),
// their bounds, an icon without a picture, the record and its round trip, and the records of
// every streamable toolkit class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/ImageImportPowerOfTwo.h"
#include "graphics/TextureCatalog.h"
#include "object/StringTree.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"
#include "support/StyleTestSupport.h"
#include "ui/Icon.h"

namespace QOR {
namespace {

// The picture is 2 x 2 pixels of four bytes, hence the 16 bytes of pattern. The explicit bounds
// differ from each other, so a record that swapped width and height would not pass unnoticed.
ObjectPointer<Icon> MakePopulatedIcon() {
    // A loaded texture always has an image: a catalog image is saved with it and linked.
    ObjectPointer<Icon> icon = Icon::IconFromTexture(new Texture(
        "sample", new Image(Image::IT_RGBA8888, 2, 2, QOR::Test::Pattern(16), "iconsample", true)));
    icon->SetName("populated");
    icon->SetExplicitBounds(24, 12);
    return icon;
}
ObjectPointer<Icon> MakeDefaultIcon() { return new Icon; }

// The sample is registered while the program's static objects are initialised, before any test
// runs. Only the function pointers are stored at that point; the icons themselves are made when a
// test calls them. The variable exists just to run the call.
[[maybe_unused]] const bool g_iconSample =
    QOR::Test::RegisterStreamSample<Icon>(&MakeDefaultIcon, &MakePopulatedIcon);
QOR_STREAM_SAMPLE(Style) { object.SetName("style"); }
QOR_STREAM_SAMPLE(StyleFace) { object.SetName("face"); }
QOR_STREAM_SAMPLE(StyleBackground) { object.SetName("background"); }

class IconTest : public testing::Test {
protected:
    // The constructor's body runs after the members are initialised, so the scope is ready to take
    // the image. Its 16 x 16 size is the natural size that the tests below expect.
    IconTest() { scope.AddImage("pic", Image::IT_RGBA8888, 16, 16, {}); }

    // The factories and the main catalogs first, so that the scope's catalogs replace them.
    const bool initialized = (QOR::Test::EnsureFactories(), true);
    QOR::Test::StyleScope scope;
    QOR::Test::StyleRenderer renderer;
};

TEST_F(IconTest, TextureFormStretchesOrKeepsTheNaturalSize) {
    // The second argument chooses the form: false gives a texture and no style, true a style and
    // no texture. The third is the clip flag, which keeps the natural size instead of stretching.
    ObjectPointer<Icon> stretched = new Icon("pic", false, false);
    ASSERT_NE(stretched->GetTexture(), nullptr);
    EXPECT_EQ(stretched->GetStyle(), nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "Icon".
    EXPECT_EQ(stretched->GetName().rfind("Icon", 0), 0u);
    EXPECT_TRUE(ImageImportPowerOfTwo) << "set again after the lookup";
    const Rectangle dest(10, 20, 40, 10), clip(0, 0, 640, 480);
    const ColorRGBA tint(1, 0.5f, 0.25f, 1);
    stretched->Draw(dest, clip, renderer, true, tint);
    // Fatal, because the lines below index the first draw and would read past an empty vector.
    ASSERT_EQ(renderer.Draws.size(), 1u);
    EXPECT_EQ(renderer.Draws[0].rect, dest);
    EXPECT_EQ(renderer.Draws[0].color, tint);
    EXPECT_FLOAT_EQ(renderer.Draws[0].su, 1.0f);
    EXPECT_FLOAT_EQ(renderer.Draws[0].v, 1.0f) << "rows run bottom-up: flipped";
    EXPECT_FLOAT_EQ(renderer.Draws[0].sv, -1.0f);
    EXPECT_EQ(renderer.Draws[0].texture, stretched->GetTexture());
    EXPECT_GT(renderer.IdentityLoads, 0);

    ObjectPointer<Icon> natural = new Icon("pic", false, true);
    renderer.Reset();
    natural->Draw(dest, clip, renderer, false, tint);
    ASSERT_EQ(renderer.Draws.size(), 1u);
    // The picture is cut to what fits: 16 of the 40 pixels across and 10 of its 16 rows. The full
    // width keeps su at 1, while the rows shown give 10 / 16 = 0.625, negative because of the
    // flip.
    EXPECT_EQ(renderer.Draws[0].rect, Rectangle(10, 20, 16, 10));
    EXPECT_FLOAT_EQ(renderer.Draws[0].su, 1.0f);
    EXPECT_FLOAT_EQ(renderer.Draws[0].sv, -10.0f / 16);
    // The fourth argument of Draw was false this time, and no identity matrix is loaded; with
    // true, above, at least one was.
    EXPECT_EQ(renderer.IdentityLoads, 0);

    renderer.Reset();
    natural->Draw(dest, Rectangle(100, 100, 5, 5), renderer, true, tint);
    EXPECT_TRUE(renderer.Draws.empty()) << "wholly outside the clip";
    int32_t width = 0, height = 0;
    // The bounds are the picture's full size, not the 16 x 10 part that was drawn.
    natural->GetBounds(width, height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
}

TEST_F(IconTest, ImageFormDrawsItsStyleTintedAndRestoresTheTint) {
    for (const bool clip : {false, true}) {
        ObjectPointer<Icon> icon = new Icon("pic", true, clip);
        ASSERT_NE(icon->GetStyle(), nullptr);
        EXPECT_EQ(icon->GetTexture(), nullptr);
        FaceElement* element = icon->GetPictureElement();
        ASSERT_NE(element, nullptr);
        // The clip flag decides which element of the face holds the picture: the north-west corner
        // keeps it at 16 x 16, the centre stretches it over the 40 x 40 target.
        EXPECT_EQ(icon->GetStyle()->GetFace(0)->GetElement(clip ? StyleFace::FC_NW
                                                                : StyleFace::FC_CENTER),
                  element);
        int32_t width = 0, height = 0;
        icon->GetBounds(width, height);
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 16);
        renderer.Reset();
        const ColorRGBA tint(0, 1, 0, 0.5f);
        icon->Draw(Rectangle(0, 0, 40, 40), Rectangle(0, 0, 640, 480), renderer, false, tint);
        ASSERT_EQ(renderer.Draws.size(), 1u);
        EXPECT_EQ(renderer.Draws[0].color, tint);
        EXPECT_EQ(renderer.Draws[0].rect, clip ? Rectangle(0, 0, 16, 16) : Rectangle(0, 0, 40, 40));
        // The tint belongs to one Draw call. The element must be white again afterwards, or the
        // colour would stay in the icon's style.
        EXPECT_EQ(element->GetTint(), ColorRGBA(1, 1, 1, 1));
    }
}

TEST_F(IconTest, AnIconWithoutPictureDrawsAndMeasuresNothing) {
    Icon empty;
    empty.Draw(Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10), renderer, true,
               ColorRGBA(1, 1, 1, 1));
    empty.DrawImage(Rectangle(0, 0, 10, 10), renderer);
    EXPECT_TRUE(renderer.Draws.empty());
    // Starting from 7 shows that GetBounds really writes the zeros and does not just leave the
    // arguments alone.
    int32_t width = 7, height = 7;
    empty.GetBounds(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(empty.GetExplicitBounds(width, height));
    // One negative side is enough to make the explicit bounds count as not set. Zero is a valid
    // size, so (3, 0) is reported.
    empty.SetExplicitBounds(3, -1);
    EXPECT_FALSE(empty.GetExplicitBounds(width, height));
    empty.SetExplicitBounds(3, 0);
    ASSERT_TRUE(empty.GetExplicitBounds(width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 0);
}

TEST_F(IconTest, RecordKeepsClipBoundsAndTextureButNoStyle) {
    ObjectPointer<Icon> textured = new Icon("pic", false, true);
    textured->SetExplicitBounds(32, 8);
    ObjectPointer<Icon> imaged = new Icon("pic", true, false);
    // Both icons go into one stream and come back in the order they were given, so the first
    // loaded object is the textured one.
    const std::string bytes = QOR::Test::SaveRecords({textured.Get(), imaged.Get()});
    ASSERT_FALSE(bytes.empty());
    const auto loaded = QOR::Test::LoadObjects(bytes);
    ASSERT_EQ(loaded.size(), 2u);
    auto* first = DynamicCast<Icon>(loaded[0].Get());
    auto* second = DynamicCast<Icon>(loaded[1].Get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->GetClip());
    EXPECT_EQ(first->GetExplicitWidth(), 32);
    EXPECT_EQ(first->GetExplicitHeight(), 8);
    ASSERT_NE(first->GetTexture(), nullptr);
    EXPECT_EQ(first->GetTexture()->GetName(), "pic");
    // The second icon's picture was in its style, which the record leaves out, so it comes back
    // with neither style nor texture.
    EXPECT_EQ(second->GetStyle(), nullptr);
    EXPECT_EQ(second->GetTexture(), nullptr);
    EXPECT_EQ(first->GetObjectByName("pic"), first->GetTexture()) << "searches reach the texture";

    const std::string text = textured->SaveStrings()->ToText();
    for (const char* line : {"clip = true", "explicitWidth = 32", "explicitHeight = 8"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Styles, faces and backgrounds store only their Object record; icons add theirs.
TEST_F(IconTest, EveryToolkitRecordSizesItselfAndLoadsBack) {
    // Each class runs through its registered sample twice, once as made by default and once
    // populated. The factory is looked up by the same name as the sample.
    for (const char* name : {"Style", "StyleFace", "StyleBackground", "Icon"}) {
        SCOPED_TRACE(name);
        const auto found = QOR::Test::StreamSamples().find(name);
        ASSERT_NE(found, QOR::Test::StreamSamples().end());
        ASSERT_NE(Object::FindFactory(name), nullptr);
        for (const bool populated : {false, true}) {
            const ObjectPointer<Object> object =
                populated ? found->second.makePopulated() : found->second.makeDefault();
            const std::string bytes = QOR::Test::SaveSample(object.Get(), false);
            ASSERT_FALSE(bytes.empty()) << "GetDiskUsed differs from what Save writes";
            const auto loaded = QOR::Test::LoadObjects(bytes);
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_EQ(loaded[0]->GetType(), object->GetType());
            // Saving the loaded object again must give the same bytes, which also catches a stored
            // field that loading drops or changes, where the type alone would still match.
            EXPECT_EQ(QOR::Test::SaveSample(loaded[0].Get(), false), bytes);
        }
    }
    // The fuzz target's seeds, written when asked for.
    if (const char* folder = std::getenv("QOR_WRITE_ICON_SEEDS")) {
        ObjectPointer<Icon> textured = new Icon("pic", false, true);
        ObjectPointer<Icon> plain = new Icon;
        // The lists hold bare pointers, so the two icons above must live until the loop has saved
        // them.
        const std::pair<const char*, std::vector<Object*>> seeds[] = {
            {"textured.qors", {textured.Get()}}, {"plain.qors", {plain.Get()}}};
        for (const auto& [file, objects] : seeds) {
            // Binary mode keeps the bytes as they are; text mode may translate line ends on some
            // platforms.
            std::ofstream out(std::string(folder) + "/" + file, std::ios::binary);
            const std::string bytes = QOR::Test::SaveFile(objects);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
    }
}

}  // namespace
}  // namespace QOR
