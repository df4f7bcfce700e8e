// The 3D text objects: building and rebuilding, fonts set without a rebuild, refusals without
// a font or renderer, records, clones and string trees.
#include <gtest/gtest.h>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/StringTree.h"
#include "renderer/text/OutlineText.h"
#include "renderer/text/SolidText.h"
#include "renderer/text/VectorFont.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"
#include "support/TextTestSupport.h"

namespace QOR {
namespace {

// Samples carry the description; their geometry is what the base records hold.
QOR_STREAM_SAMPLE(OutlineText) {
    // The two escaped bytes are one character in UTF-8, so this text has 6 characters but 7 bytes.
    // A length counted in characters would not match its bytes.
    object.SetText("Text \xc3\xa9");
    object.SetScale(2.0f);
    object.SetWidth(3.0f);
}
QOR_STREAM_SAMPLE(SolidText) {
    // Scale, back faces and bevel radius differ here from the values a new text has (1, false and
    // 0), so a field lost on the way through a record would show.
    object.SetText("Solid");
    object.SetScale(0.5f);
    object.SetBackFaces(true);
    object.SetExtrudeDepth(40.0f);
    object.SetBevelRadius(4.0f);
}

// Adds no fonts of its own: each test makes the vector fonts it needs through the renderer or a
// text's constructor.
class TextObjectTest : public ::QOR::Test::TextTest {};

TEST_F(TextObjectTest, TextsBuildFromTheRenderersVectorFont) {
    ObjectPointer<OutlineText> outline =
        new OutlineText("Hi", &Renderer, "DejaVu Sans", 12, false, false);
    ASSERT_NE(outline->GetFont(), nullptr);
    EXPECT_EQ(outline->GetFont()->GetFontType(), Font::FT_VECTOR);
    // The one reference is the text's own; building a second text on the same font below raises
    // the count to 2.
    EXPECT_EQ(outline->GetFont()->GetReferences(), 1);
    ASSERT_NE(outline->GetVertices(), nullptr);
    EXPECT_EQ(outline->GetActiveQuantity(), outline->GetIndices()->GetIndexQuantity());
    // With scale 1 a 12-point text is about 0.77 units high.
    float top = 0.0f;
    for (int i = 0; i < outline->GetVertices()->GetVertexQuantity(); ++i)
        top = std::max(top, outline->GetVertices()->GetPosition(i).y);
    EXPECT_GT(top, 0.5f);
    EXPECT_LT(top, 0.77f);

    // This constructor takes an existing font instead of a description, and the text reads face
    // and size back from that font into its state.
    ObjectPointer<SolidText> solid = new SolidText("Hi", &Renderer, outline->GetFont());
    EXPECT_EQ(outline->GetFont()->GetReferences(), 2);
    EXPECT_EQ(solid->GetState().face, "DejaVu Sans");
    EXPECT_EQ(solid->GetState().size, 12);
    // Read before the update, which rebuilds the vertices. Without depth, bevel or back faces this
    // is just the front cap, P vertices per glyph.
    const int flat = solid->GetVertices()->GetVertexQuantity();
    EXPECT_TRUE(solid->HasTCoordChannel(0));
    solid->SetExtrudeDepth(100.0f);
    solid->SetBackFaces(true);
    ASSERT_TRUE(solid->Update());
    // With depth and a back cap each glyph has P + 2S + P vertices, S being its side positions, so
    // the total exceeds twice the flat count by the walls' 2S.
    EXPECT_GT(solid->GetVertices()->GetVertexQuantity(), 2 * flat);
    // Scale divides by 1000 and multiplies by the scale: the back cap at -100 glyph units.
    float lowest = 0.0f;
    for (int i = 0; i < solid->GetVertices()->GetVertexQuantity(); ++i)
        lowest = std::min(lowest, solid->GetVertices()->GetPosition(i).z);
    EXPECT_FLOAT_EQ(lowest, -0.1f);
}

TEST_F(TextObjectTest, SettingAFontChangesTheGeometryOnlyAtTheNextUpdate) {
    ObjectPointer<OutlineText> text =
        new OutlineText("ab", &Renderer, "DejaVu Sans", 12, false, false);
    VertexBuffer* before = text->GetVertices();
    Font* bigger = Renderer.CreateVectorFont("DejaVu Sans", 30, true, false);
    // Size and weight both change, so the state checks below show that the description follows the
    // new font at once while the old vertices stay in place.
    text->SetFont(bigger);
    EXPECT_EQ(text->GetVertices(), before);
    EXPECT_EQ(text->GetState().size, 30);
    EXPECT_TRUE(text->GetState().bold);
    ASSERT_TRUE(text->Update());
    EXPECT_NE(text->GetVertices(), before);
}

TEST_F(TextObjectTest, UpdatesWithoutAFontOrRendererAreRefused) {
    ::QOR::Test::LogCapture log;
    // A text made this way has no font, no renderer and an empty face, so an update has nothing to
    // build from.
    ObjectPointer<SolidText> loaded = new SolidText;
    loaded->SetText("x");
    EXPECT_FALSE(loaded->Update());
    EXPECT_EQ(loaded->GetVertices(), nullptr);
    // A face no file exists for gives no font, and nothing is built.
    ObjectPointer<OutlineText> faceless = new OutlineText("x", &Renderer, "", 12, false, false);
    EXPECT_EQ(faceless->GetFont(), nullptr);
    EXPECT_EQ(faceless->GetVertices(), nullptr);
    // A texture font is no vector font.
    ObjectPointer<OutlineText> wrong = new OutlineText(
        "x", &Renderer, Renderer.CreateTextureFont("DejaVu Sans", 12, false, false));
    EXPECT_EQ(wrong->GetVertices(), nullptr);
    // Given a renderer, the loaded text makes its font and builds.
    loaded->SetRenderer(&Renderer);
    EXPECT_FALSE(loaded->Update());  // its face is still empty
    ObjectPointer<SolidText> described = new SolidText;
    described->SetFont(Renderer.CreateVectorFont("DejaVu Sans", 10, false, true));
    // Dropping the font keeps the description copied from it: face, size 10 and italic stay in the
    // state. Once a renderer is set, the update makes an equal font from them, as the ID shows.
    described->SetFont(nullptr);
    described->SetText("y");
    described->SetRenderer(&Renderer);
    EXPECT_TRUE(described->Update());
    EXPECT_EQ(described->GetFont()->GetID(), "DejaVu Sans,10,false,true");
}

TEST_F(TextObjectTest, RecordsCarryTheDescriptionAndTheBuiltGeometry) {
    ObjectPointer<OutlineText> text = new OutlineText("abc", &Renderer, "Sans!", 12, false, false);
    // The qualified call measures the base class's part alone, so the 26 bytes are what the text's
    // description adds for these strings. A change to the fields written must change this number.
    const uint64_t base = text->Polyline::GetDiskUsed(StreamVersion());
    EXPECT_EQ(text->GetDiskUsed(StreamVersion()), base + 26);
    ObjectPointer<SolidText> solid =
        new SolidText("Solid", &Renderer, "DejaVu Sans", 14, true, false);
    solid->SetExtrudeDepth(20.0f);
    // The setter alone leaves the flat geometry from the constructor; without this update the
    // record would pair a depth of 20 with vertices that lack it.
    solid->Update();
    const std::string bytes = ::QOR::Test::SaveSample(solid.Get(), false);
    ASSERT_FALSE(bytes.empty());
    const std::vector<ObjectPointer<Object>> loaded =
        ::QOR::Test::LoadObjects(bytes, StreamVersion());
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<SolidText>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetText(), "Solid");
    EXPECT_EQ(copy->GetState().face, "DejaVu Sans");
    EXPECT_EQ(copy->GetState().size, 14);
    EXPECT_TRUE(copy->GetState().bold);
    EXPECT_EQ(copy->GetExtrudeDepth(), 20.0f);
    // The font is not restored with the record, but the built vertices are. The loaded text has
    // its geometry at once, yet cannot be rebuilt until it gets a renderer or a font.
    EXPECT_EQ(copy->GetFont(), nullptr);
    ASSERT_NE(copy->GetVertices(), nullptr);
    EXPECT_EQ(copy->GetVertices()->GetVertexQuantity(), solid->GetVertices()->GetVertexQuantity());
}

TEST_F(TextObjectTest, ClonesOwnTheirBuffersAndShareTheFont) {
    ObjectPointer<OutlineText> text =
        new OutlineText("q", &Renderer, "DejaVu Sans", 12, false, false);
    text->SetWidth(4.0f);
    ObjectPointer<Object> clone;
    text->CreateClone(clone, nullptr);
    auto* copy = DynamicCast<OutlineText>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // Different buffers with equal counts show a copy, so changing one text's vertices leaves the
    // other's alone.
    EXPECT_NE(copy->GetVertices(), text->GetVertices());
    EXPECT_EQ(copy->GetVertices()->GetVertexQuantity(), text->GetVertices()->GetVertexQuantity());
    EXPECT_EQ(copy->GetFont(), text->GetFont());
    EXPECT_EQ(copy->GetRenderer(), &Renderer);
    EXPECT_EQ(copy->GetWidth(), 4.0f);
    EXPECT_EQ(copy->GetActiveQuantity(), text->GetActiveQuantity());
    // This flag is static and so shared by all geometry: left on after cloning a text, it would
    // carry over into later clones.
    EXPECT_FALSE(Geometry::DeepCloneBuffers);

    const std::string outline = text->SaveStrings()->ToText();
    EXPECT_NE(outline.find("text =  q"), std::string::npos) << outline;
    // The spacing is part of the expected text: here one space follows the equals sign, while the
    // solid text's scale below has two.
    EXPECT_NE(outline.find("scale = 1.000000"), std::string::npos) << outline;
    // A new text without font or renderer can still be listed, and the tree then shows its default
    // values.
    ObjectPointer<SolidText> solid = new SolidText;
    const std::string tree = solid->SaveStrings()->ToText();
    EXPECT_NE(tree.find("scale =  1.000000"), std::string::npos) << tree;
    EXPECT_NE(tree.find("back faces =  false"), std::string::npos) << tree;
    EXPECT_NE(tree.find("bevel radius =  0.000000"), std::string::npos) << tree;
}

}  // namespace
}  // namespace QOR
