// Programs and the program catalogs: creation from text, the catalog lookups and their
// reserved names, lifetimes in the catalog, the register cache and the stream record.
#include "graphics/Program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/PixelProgram.h"
#include "graphics/VertexProgram.h"
#include "object/StringTree.h"
#include "support/EffectTestSupport.h"
#include "support/ImageTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::PIXEL_TEXT;
using QOR::Test::VERTEX_TEXT;

QOR_STREAM_SAMPLE(Program) {
    object.SetProgramText("!!ARBvp1.0 plain");
    object.SetName("plain");
}
ObjectPointer<VertexProgram> MakeVertexProgram() { return VertexProgram::Create(VERTEX_TEXT); }
ObjectPointer<PixelProgram> MakePixelProgram() { return PixelProgram::Create(PIXEL_TEXT); }
ObjectPointer<VertexProgram> MakeEmptyVertexProgram() { return new VertexProgram; }
ObjectPointer<PixelProgram> MakeEmptyPixelProgram() { return new PixelProgram; }
[[maybe_unused]] const bool PROGRAM_SAMPLES =
    Test::RegisterStreamSample<VertexProgram>(&MakeEmptyVertexProgram, &MakeVertexProgram) &&
    Test::RegisterStreamSample<PixelProgram>(&MakeEmptyPixelProgram, &MakePixelProgram);

TEST(Program, CreateChecksTheHeaderAtPositionZero) {
    QOR::Test::ProgramCatalogScope catalogs;
    struct Case {
        std::string text;
        bool vertex;
        bool pixel;
    };
    const Case cases[] = {
        {VERTEX_TEXT, true, false}, {PIXEL_TEXT, false, true}, {" " + VERTEX_TEXT, false, false},
        {"!!ARBv", false, false},   {"", false, false},        {"!!arbvp1.0", false, false},
    };
    for (const Case& c : cases) {
        ObjectPointer<VertexProgram> vertex = VertexProgram::Create(c.text);
        ObjectPointer<PixelProgram> pixel = PixelProgram::Create(c.text);
        EXPECT_EQ(vertex.Get() != nullptr, c.vertex) << c.text;
        EXPECT_EQ(pixel.Get() != nullptr, c.pixel) << c.text;
        if (vertex) {
            EXPECT_EQ(vertex->GetName(), c.text);
            EXPECT_EQ(vertex->GetProgramText(), c.text);
            EXPECT_EQ(catalogs.Vertex.GetQuantity(), 1);
        }
    }
    // Every program made above has died and left its catalog.
    EXPECT_EQ(catalogs.Vertex.GetQuantity(), 0);
    EXPECT_EQ(catalogs.Pixel.GetQuantity(), 0);

    // The name stops at the text's first zero character; the text is kept whole.
    const std::string withZero = VERTEX_TEXT + std::string(1, '\0') + "tail";
    ObjectPointer<VertexProgram> cut = VertexProgram::Create(withZero);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetName(), VERTEX_TEXT);
    EXPECT_EQ(cut->GetProgramText(), withZero);
}

TEST(ProgramCatalog, LookupsInsertsAndRemovals) {
    QOR::Test::ProgramCatalogScope catalogs;
    bool found = true;

    // Reserved names find and create nothing.
    for (const char* reserved : {"", "Default"}) {
        found = true;
        EXPECT_EQ(catalogs.Vertex.Find(reserved, &found), nullptr);
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(catalogs.Vertex.GetQuantity(), 0);

    // An unlisted program text is compiled on the spot, then found.
    ObjectPointer<VertexProgram> made = catalogs.Vertex.Find(VERTEX_TEXT, &found);
    ASSERT_TRUE(made);
    EXPECT_FALSE(found);
    EXPECT_EQ(catalogs.Vertex.Find(VERTEX_TEXT, &found), made.Get());
    EXPECT_TRUE(found);
    // Text of the other kind, and plain names, give nothing.
    EXPECT_EQ(catalogs.Vertex.Find(PIXEL_TEXT, &found), nullptr);
    EXPECT_EQ(catalogs.Vertex.Find("Material", &found), nullptr);
    EXPECT_FALSE(found);

    // Two programs under one name: the later one answers.
    ObjectPointer<VertexProgram> first = new VertexProgram;
    ObjectPointer<VertexProgram> second = new VertexProgram;
    first->SetName("Shared");
    second->SetName("Shared");
    EXPECT_TRUE(catalogs.Vertex.Insert(first));
    EXPECT_TRUE(catalogs.Vertex.Insert(second));
    EXPECT_TRUE(catalogs.Vertex.Insert(second));  // listed once
    EXPECT_EQ(catalogs.Vertex.GetQuantity(), 3);
    EXPECT_EQ(catalogs.Vertex.Find("Shared", &found), second.Get());
    EXPECT_TRUE(found);
    EXPECT_TRUE(catalogs.Vertex.Remove(second));
    EXPECT_FALSE(catalogs.Vertex.Remove(second));
    EXPECT_EQ(catalogs.Vertex.Find("Shared"), first.Get());

    // "Default" is never listed.
    ObjectPointer<VertexProgram> fallback = new VertexProgram;
    fallback->SetName("Default");
    EXPECT_FALSE(catalogs.Vertex.Insert(fallback));
    EXPECT_FALSE(catalogs.Vertex.Remove(fallback));
    EXPECT_FALSE(catalogs.Vertex.Insert(nullptr));
    EXPECT_FALSE(catalogs.Vertex.Remove(nullptr));
}

TEST(ProgramCatalog, RenamedProgramLeavesNoEntryBehind) {
    QOR::Test::ProgramCatalogScope catalogs;
    {
        ObjectPointer<PixelProgram> program = PixelProgram::Create(PIXEL_TEXT);
        ASSERT_TRUE(program);
        program->SetName("Renamed");
        EXPECT_EQ(catalogs.Pixel.GetQuantity(), 1);
    }
    // The destructor removed the entry kept under the old name.
    EXPECT_EQ(catalogs.Pixel.GetQuantity(), 0);
    bool found = true;
    ObjectPointer<PixelProgram> again = catalogs.Pixel.Find(PIXEL_TEXT, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(again);
}

TEST(ProgramCatalog, MainCatalogsComeWithStartUp) {
    QOR::Test::EnsureEffectsStarted();
    ASSERT_NE(VertexProgramCatalog::GetActive(), nullptr);
    ASSERT_NE(PixelProgramCatalog::GetActive(), nullptr);
    EXPECT_EQ(VertexProgramCatalog::GetActive()->GetName(), "Main");
    EXPECT_EQ(PixelProgramCatalog::GetActive()->GetName(), "Main");
}

TEST(Program, RegisterCacheGrowsByDoubling) {
    ObjectPointer<Program> program = new Program;
    EXPECT_EQ(program->GetRegisterCache(0, 0, false), nullptr);
    float* slots = program->GetRegisterCache(10, 4, true);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(program->GetRegisterCacheCapacity(), 14u);
    float* base = program->GetRegisterCache(0, 0, false);
    for (int i = 0; i < 14 * 4; ++i) base[i] = float(i);
    EXPECT_EQ(slots, base + 40);

    ASSERT_NE(program->GetRegisterCache(30, 4, true), nullptr);
    EXPECT_EQ(program->GetRegisterCacheCapacity(), 56u);
    base = program->GetRegisterCache(0, 0, false);
    for (int i = 0; i < 14 * 4; ++i) ASSERT_EQ(base[i], float(i));

    // Small requests get four slots; slots beyond the cache and bad sizes give null.
    ObjectPointer<Program> small = new Program;
    ASSERT_NE(small->GetRegisterCache(0, 1, true), nullptr);
    EXPECT_EQ(small->GetRegisterCacheCapacity(), 4u);
    EXPECT_EQ(small->GetRegisterCache(4, 0, false), nullptr);
    EXPECT_EQ(small->GetRegisterCache(-1, 1, true), nullptr);
    EXPECT_EQ(small->GetRegisterCache(0, 1 << 30, true), nullptr);
    EXPECT_EQ(small->GetRegisterCacheCapacity(), 4u);
}

TEST(Program, ListAccessorsAnswerNullOutside) {
    ObjectPointer<Program> program = new Program;
    program->GetSamplers().push_back(Program::Sampler{"s", 1, 3, 0});
    EXPECT_EQ(program->GetSamplerUnit(0), 3);
    EXPECT_EQ(program->GetSamplerUnit(1), -1);
    EXPECT_EQ(program->GetSamplerUnit(-1), -1);
    EXPECT_NE(program->GetSampler(0), nullptr);
    EXPECT_EQ(program->GetSampler(1), nullptr);
    EXPECT_EQ(program->GetConstant(0), nullptr);
    EXPECT_EQ(program->GetNumericalConstant(-1), nullptr);
    EXPECT_EQ(program->GetUserConstant(0), nullptr);

    std::deque<int32_t> order{3, 1, 2};
    program->SetTranslatedConstants(order);
    program->SetTranslatedConstants(program->GetTranslatedConstants());
    EXPECT_EQ(program->GetTranslatedConstants(), order);
}

TEST(Program, StreamRoundTripEntersTheCatalogOfItsKind) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::ProgramCatalogScope catalogs;
    std::string bytes;
    uint64_t diskUsed = 0;
    {
        ObjectPointer<VertexProgram> vertex = VertexProgram::Create(VERTEX_TEXT);
        ObjectPointer<PixelProgram> pixel = PixelProgram::Create(PIXEL_TEXT);
        ObjectPointer<Program> plain = new Program;
        plain->SetProgramText("!!ARBvp1.0 plain");
        plain->SetName("plain");
        diskUsed = vertex->GetDiskUsed(StreamVersion());
        // The Object record (its name is the text), then the text as a string.
        EXPECT_EQ(diskUsed, 16 + std::strlen("QOR.VertexProgram") + VERTEX_TEXT.size() + 4 +
                                VERTEX_TEXT.size());
        bytes = QOR::Test::SaveRecords({vertex, pixel, plain});
        ASSERT_FALSE(bytes.empty());
    }
    EXPECT_EQ(catalogs.Vertex.GetQuantity(), 0);

    QOR::Test::RecordLoader loader;
    ASSERT_NE(loader.Load(bytes), nullptr);
    Stream& stream = loader.GetStream();
    ASSERT_EQ(stream.GetObjectCount(), 3);
    auto* vertex = DynamicCast<VertexProgram>(stream.GetObjectAt(0));
    auto* pixel = DynamicCast<PixelProgram>(stream.GetObjectAt(1));
    auto* plain = DynamicCast<Program>(stream.GetObjectAt(2));
    ASSERT_TRUE(vertex && pixel && plain);
    EXPECT_TRUE(plain->IsExactly(Program::TYPE));
    EXPECT_EQ(vertex->GetProgramText(), VERTEX_TEXT);
    EXPECT_EQ(vertex->GetName(), VERTEX_TEXT);
    EXPECT_EQ(pixel->GetProgramText(), PIXEL_TEXT);
    EXPECT_EQ(plain->GetProgramText(), "!!ARBvp1.0 plain");
    EXPECT_EQ(vertex->GetConstantQuantity() + vertex->GetSamplerQuantity() +
                  vertex->GetUserConstantQuantity() + vertex->GetNumericalConstantQuantity(),
              0);
    // The loaded kinds are catalogued; the plain program is not.
    EXPECT_EQ(catalogs.Vertex.Find(VERTEX_TEXT), vertex);
    EXPECT_EQ(catalogs.Pixel.Find(PIXEL_TEXT), pixel);
    EXPECT_EQ(catalogs.Vertex.GetQuantity(), 1);

    // The dump names the kind, then the program, then the object.
    const std::unique_ptr<StringTree> tree = vertex->SaveStrings();
    ASSERT_EQ(tree->GetChildQuantity(), 1);
    EXPECT_EQ(tree->GetLine(0).rfind("QOR.VertexProgram <", 0), 0u);
    EXPECT_EQ(tree->GetChild(0)->GetLine(0).rfind("QOR.Program <", 0), 0u);
}

}  // namespace
}  // namespace QOR
