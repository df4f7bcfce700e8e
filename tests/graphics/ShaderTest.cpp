// Shaders: binding a program (user-constant storage, textures per sampler resolved through
// the texture catalog), the stream record, the base class's empty factory, and clones.
#include "graphics/Shader.h"

#include <gtest/gtest.h>

#include "graphics/PixelShader.h"
#include "graphics/Program.h"
#include "graphics/VertexShader.h"
#include "object/StringTree.h"
#include "support/EffectTestSupport.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// The raw pointer becomes a counted ObjectPointer on return, so the caller holds the shader, still
// at its constructor defaults, from the start.
template <class T> ObjectPointer<T> MakeEmptyShader() { return new T; }
// A shader name, image names and named textures of catalog images (see the texture sample).
template <class T> ObjectPointer<T> MakeNamedShader() {
    ObjectPointer<T> shader = new T("L1d");
    // The object name is separate from the shader name given to the constructor, and both go into
    // the record.
    shader->SetName("shader");
    shader->GetImageNames() = {"a", "bb", "ccc"};
    // The slots must exist before the loop, because GetTexture answers null for an index outside
    // the quantity.
    shader->SetTextureQuantity(2);
    for (int i = 0; i < 2; ++i) {
        shader->GetTexture(i)->SetName("t" + std::to_string(i));
        // One RGB888 pixel takes 3 bytes of pattern. The final true lists the image in the
        // catalog, so it is saved as an object along with its texture.
        shader->GetTexture(i)->SetImage(
            new Image(Image::IT_RGB888, 1, 1, Test::Pattern(3), "i" + std::to_string(i), true));
    }
    return shader;
}
// Registration happens while this constant is initialised, before the tests run. The && stops at a
// failure, so PixelShader is registered only after VertexShader has succeeded.
[[maybe_unused]] const bool SHADER_SAMPLES =
    Test::RegisterStreamSample<VertexShader>(&MakeEmptyShader<VertexShader>,
                                             &MakeNamedShader<VertexShader>) &&
    Test::RegisterStreamSample<PixelShader>(&MakeEmptyShader<PixelShader>,
                                            &MakeNamedShader<PixelShader>);

// The order of the list matters: sampler i sets the type of the texture in slot i when a shader
// binds the program.
ObjectPointer<Program> ProgramWithSamplers(std::initializer_list<Program::Sampler> samplers) {
    ObjectPointer<Program> program = new Program;
    for (const Program::Sampler& sampler : samplers) program->GetSamplers().push_back(sampler);
    return program;
}

TEST(Shader, BindingResolvesSamplerTexturesThroughTheCatalog) {
    QOR::Test::EnsureEffectsStarted();
    // Declared before the shader and so destroyed after it, which keeps the catalogs alive until
    // the test's handles are gone.
    QOR::Test::CatalogScope catalogs;
    ObjectPointer<PixelShader> shader = new PixelShader("p");
    // No quantity is set beforehand: naming a slot past the end grows the texture list, so these
    // two calls leave two slots.
    shader->SetImageName(0, "wood");
    shader->SetImageName(1, "stone");
    // A raw pointer does not keep the texture alive. Once binding has refilled the slot, only the
    // address is compared.
    Texture* slot0 = shader->GetTexture(0);
    ASSERT_NE(slot0, nullptr);
    // These values differ from a new texture's LINEAR, CLAMP_EDGE and (0, 0, 0, 1), so finding
    // them on the catalog texture proves that binding carried them over.
    slot0->SetFilterType(Texture::NEAREST);
    slot0->SetWrapType(1, Texture::REPEAT);
    slot0->SetBorderColor(ColorRGBA(1, 0, 0, 1));

    // The first number of a sampler is its type: 1 asks for a 2D texture and 3 for a cube texture,
    // as checked below.
    ObjectPointer<Program> program = ProgramWithSamplers({{"s0", 1, 2, 0}, {"s1", 3, 5, 0}});
    shader->OnLoadProgram(program);
    EXPECT_EQ(shader->GetProgram(), program.Get());
    ASSERT_EQ(shader->GetTextureQuantity(), 2);
    // The slots now hold the catalogue's textures of those names.
    EXPECT_EQ(shader->GetTexture(0), catalogs.Textures.Find("wood", true));
    EXPECT_EQ(shader->GetTexture(1), catalogs.Textures.Find("stone", true));
    Texture* wood = shader->GetTexture(0);
    ASSERT_NE(wood, nullptr);
    EXPECT_NE(wood, slot0);
    // ... sampling as the slot's texture did, with the changes marked.
    EXPECT_EQ(wood->GetFilterType(), Texture::NEAREST);
    EXPECT_EQ(wood->GetWrapType(1), Texture::REPEAT);
    EXPECT_EQ(wood->GetBorderColor(), ColorRGBA(1, 0, 0, 1));
    EXPECT_FALSE(wood->IsUpToDate());
    // The changes form a bit mask. Masking first requires these three bits to be set while
    // ignoring whatever other bits binding may have marked.
    EXPECT_EQ(
        wood->GetChanges() & (Texture::PT_FILTER | Texture::PT_WRAP | Texture::PT_BORDER_COLOR),
        Texture::PT_FILTER | Texture::PT_WRAP | Texture::PT_BORDER_COLOR);
    // ... and typed by their samplers.
    EXPECT_EQ(wood->GetTextureType(), Texture::TEXTURE_2D);
    EXPECT_EQ(shader->GetTexture(1)->GetTextureType(), Texture::TEXTURE_CUBE);

    // Releasing clears only the program pointer here; the two texture slots filled by the binding
    // stay.
    shader->OnReleaseProgram();
    EXPECT_EQ(shader->GetProgram(), nullptr);
    EXPECT_EQ(shader->GetTextureQuantity(), 2);
}

TEST(Shader, UserConstantStorageAndTheNoSamplerShortcut) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::CatalogScope catalogs;
    ObjectPointer<Program> program = new Program;
    program->GetUserConstants().push_back({"a", 0, 2, nullptr});
    program->GetUserConstants().push_back({"b", 4, 1, nullptr});

    ObjectPointer<VertexShader> fresh = new VertexShader("v");
    fresh->OnLoadProgram(program);
    // The storage is packed in list order with four floats per unit of the third field: "a" takes
    // 2 * 4 = 8 and "b" takes 1 * 4 = 4, together 12. So "b" starts at float 8, although its
    // second field is 4.
    ASSERT_EQ(fresh->GetUserData().size(), 12u);
    // The program's constants point straight into the shader's vector, so resizing that vector
    // would leave them dangling.
    EXPECT_EQ(program->GetUserConstant(0)->Data, fresh->GetUserData().data());
    EXPECT_EQ(program->GetUserConstant(1)->Data, fresh->GetUserData().data() + 8);
    EXPECT_EQ(fresh->GetTextureQuantity(), 0);

    // A program without samplers bound to a shader that has textures changes only the
    // program pointer.
    ObjectPointer<VertexShader> textured = new VertexShader("v");
    textured->SetTextureQuantity(2);
    // One float is a marker: the program's constants would need 12, so any new allocation during
    // binding would show.
    textured->GetUserData() = {7.0f};
    Texture* kept = textured->GetTexture(1);
    textured->OnLoadProgram(program);
    EXPECT_EQ(textured->GetProgram(), program.Get());
    EXPECT_EQ(textured->GetUserData(), std::vector<float>{7.0f});
    EXPECT_EQ(textured->GetTexture(1), kept);

    // Out-of-range access answers null; a negative image index does nothing.
    EXPECT_EQ(textured->GetTexture(2), nullptr);
    EXPECT_EQ(textured->GetTexture(-1), nullptr);
    textured->SetImageName(-1, "x");
    // Slot 3 lies beyond the two existing ones, so the list grows to 3 + 1 = 4 textures.
    textured->SetImageName(3, "far");
    ASSERT_EQ(textured->GetTextureQuantity(), 4);
    EXPECT_EQ(textured->GetTexture(3)->GetName(), "far");
}

TEST(Shader, StreamRecordRoundTripAndSize) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::CatalogScope catalogs;
    ObjectPointer<VertexShader> shader = new VertexShader("L1d");
    shader->SetName("vs");
    shader->GetImageNames() = {"a", "bb", "ccc"};
    shader->SetTextureQuantity(2);
    shader->GetTexture(0)->SetName("t0");
    shader->GetTexture(1)->SetName("t1");
    // 16 fixed bytes, the 16 characters of the type name and the 2 of the object name "vs" make
    // 34.
    const uint64_t objectSize = 16 + std::strlen("QOR.VertexShader") + 2;
    // In order: length and text of "L1d" (4 + 3), the image name count (4), three lengths (12),
    // their 1 + 2 + 3 characters (6), the texture count (4) and two 4-byte links (8). That is 41,
    // so 75 in all. The textures' own records are not counted here.
    EXPECT_EQ(shader->GetDiskUsed(StreamVersion()), objectSize + 4 + 3 + 4 + 12 + 6 + 4 + 8);

    const std::string bytes = QOR::Test::SaveRecords({shader});
    ASSERT_FALSE(bytes.empty());
    QOR::Test::RecordLoader loader;
    auto* loaded = DynamicCast<VertexShader>(loader.Load(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetShaderName(), "L1d");
    EXPECT_EQ(loaded->GetImageNames(), (std::vector<std::string>{"a", "bb", "ccc"}));
    ASSERT_EQ(loaded->GetTextureQuantity(), 2);
    ASSERT_NE(loaded->GetTexture(1), nullptr);
    EXPECT_EQ(loaded->GetTexture(1)->GetName(), "t1");
    // The bound program is no part of the record, so a loaded shader has to be bound again.
    EXPECT_EQ(loaded->GetProgram(), nullptr);

    const std::unique_ptr<StringTree> tree = loaded->SaveStrings();
    EXPECT_EQ(tree->GetLine(0), "QOR.VertexShader <vs>");
    // The base class writes its strings into a node of its own, the first child of the derived
    // one.
    const StringTree* base = tree->GetChild(0);
    EXPECT_EQ(base->GetLine(0), "QOR.Shader <vs>");
    EXPECT_EQ(base->GetLineQuantity(), 5);   // title, shader name, three image names
    EXPECT_EQ(base->GetChildQuantity(), 3);  // Object, two textures
}

TEST(Shader, DamagedAndBaseClassRecords) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::CatalogScope catalogs;
    QOR::Test::LogCapture log;
    // The base class's factory creates nothing: the reading stops there.
    QOR::Test::RecordBytes base;
    // The leading byte is the compress flag that opens a current stream. The record itself is
    // complete, with no image names and no textures, so only the factory can make this load fail.
    base.Raw(std::string(1, '\1')).TopLevelHeader("QOR.Shader", 1, "s").Text("x").I32(0).I32(0);
    QOR::Test::RecordLoader baseLoader;
    EXPECT_EQ(baseLoader.Load(base.data), nullptr);

    // Counts larger than the data fail the load instead of allocating.
    for (int32_t count : {-1, 1000000, 0x7FFFFFFF}) {
        // The bad value stands where the number of image names is read, right after the shader
        // name.
        QOR::Test::RecordBytes names;
        names.Raw(std::string(1, '\1'))
            .TopLevelHeader("QOR.PixelShader", 1, "s")
            .Text("x")
            .I32(count);
        QOR::Test::RecordLoader namesLoader;
        EXPECT_EQ(namesLoader.Load(names.data), nullptr) << count;
        QOR::Test::RecordBytes textures;
        // A valid zero for the image names comes first, so that the bad value is read as the
        // texture count.
        textures.Raw(std::string(1, '\1'))
            .TopLevelHeader("QOR.PixelShader", 1, "s")
            .Text("x")
            .I32(0)
            .I32(count);
        QOR::Test::RecordLoader texturesLoader;
        EXPECT_EQ(texturesLoader.Load(textures.data), nullptr) << count;
    }
}

TEST(Shader, CloneSharesNamesNotPrograms) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::CatalogScope catalogs;
    ObjectPointer<PixelShader> shader = new PixelShader("PassThrough4");
    shader->SetImageName(0, "wood");
    // This list is independent of the texture slots that SetImageName fills, which is why the
    // clone can lose it and still have its "wood" texture.
    shader->GetImageNames() = {"img"};
    shader->OnLoadProgram(ProgramWithSamplers({{"s0", 1, 0, 0}}));
    // The handle owns the clone; the pointer cast from it below is only a typed view and must not
    // outlive it.
    ObjectPointer<Object> clone;
    Object::Clone(shader, clone);
    auto* copy = DynamicCast<PixelShader>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetShaderName(), "PassThrough4");
    EXPECT_EQ(copy->GetProgram(), nullptr);
    EXPECT_EQ(copy->GetImageNameQuantity(), 0);
    ASSERT_EQ(copy->GetTextureQuantity(), 1);
    EXPECT_EQ(copy->GetTexture(0)->GetName(), "wood");
    // The clone has a texture object of its own under the same name, so changing the sampling of
    // one shader's texture leaves the other's alone.
    EXPECT_NE(copy->GetTexture(0), shader->GetTexture(0));
}

}  // namespace
}  // namespace QOR
