// Tessellated parametric surfaces: their numbers and tables through a stream (zero samples
// keep one table entry each), table counts checked against the data, clones that keep their
// kind and mesh, and the topology names of the dump.
#include <gtest/gtest.h>

#include <string>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/StringTree.h"
#include "scene/ParametricSurfaces.h"
#include "support/RecordBytes.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// Each sample block fills an object the macro supplies, while the two tests build their own
// surfaces. The first saves surfaces to bytes, loads them back and then damages a table count
// inside those bytes. The second clones surfaces, checks the copies through a cast to the expected
// class, and reads a topology name from a dump. The fixture's SetUp runs before each test, so the
// scene is initialized before a test creates its first object.
QOR_STREAM_SAMPLE(BoxSurface) {
    object.USamples = 4;
    object.VSamples = 5;
    object.WSamples = 6;
    object.SortingEnabled = true;
    object.AttachChild(new Node);
}
QOR_STREAM_SAMPLE(RectangleSurface) {
    object.USamples = 8;
    object.VSamples = 9;
}
QOR_STREAM_SAMPLE(RevolutionSurface) {
    object.XCenter = 1.5f;
    object.TopologyKind = RevolutionSurface::REV_TORUS_TOPOLOGY;
    object.CurveSamples = 7;
    object.Radial.Resize(3);
    object.Radial.Sin[2] = 0.5f;
    object.SampleByArcLength = true;
}
QOR_STREAM_SAMPLE(TubeSurface) {
    object.MedialSamples = 12;
    object.Slices.Resize(4);
    // Four slices give tables of five entries, 0 to 4, so index 4 is valid only after Resize(4).
    object.Slices.Cos[4] = 1.0f;
    object.UpVector = Vector3f(0, 0, 1);
    object.Closed = true;
}

class ParametricSurfacesTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(ParametricSurfacesTest, TablesTravelWithTheirCountsAndBadCountsFailTheLoad) {
    RevolutionSurface empty;
    EXPECT_EQ(empty.Radial.Sin.size(), 1u);
    const std::string bytes = QOR::Test::SaveRecords({&empty}, false);
    ASSERT_FALSE(bytes.empty());
    auto loaded = QOR::Test::LoadObjects(bytes);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(DynamicCast<RevolutionSurface>(loaded[0].Get())->Radial.Cos.size(), 1u);

    TubeSurface tube;
    tube.Slices.Resize(2);
    // Two slices need three entries, one more than the count.
    tube.Slices.Sin = {0.0f, 1.0f, 0.0f};
    tube.MedialSamples = 77;
    StreamVersion uncompressed;
    // The intact and the damaged bytes are loaded with this same version, so an empty result below
    // comes from the changed count alone.
    uncompressed.Compress = false;
    std::string tubeBytes = QOR::Test::SaveRecords({&tube}, false);
    loaded = QOR::Test::LoadObjects(tubeBytes, uncompressed);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(DynamicCast<TubeSurface>(loaded[0].Get())->Slices.Sin, tube.Slices.Sin);
    // The slice count (2) comes right after the medial samples (77).
    const std::string pattern = std::string("\x4d\0\0\0\x02\0\0\0", 8);
    const size_t found = tubeBytes.find(pattern);
    ASSERT_NE(found, std::string::npos);
    // Skips the four bytes of the medial samples, so that the replacement hits the slice count and
    // leaves its neighbour intact.
    const size_t at = found + 4;
    // Read as little-endian signed integers these are 2147483647 and -2. The first overflows when
    // one is added for the extra table entry; the second stays negative even then.
    for (const char* count : {"\xff\xff\xff\x7f", "\xfe\xff\xff\xff"}) {
        std::string bad = tubeBytes;
        bad.replace(at, 4, count, 4);
        EXPECT_TRUE(QOR::Test::LoadObjects(bad, uncompressed).empty());
    }
}

TEST_F(ParametricSurfacesTest, ClonesKeepTheirKindTheirMeshAndTheirNumbers) {
    Attributes attributes;
    attributes.SetPChannels(3);
    ObjectPointer<RectangleSurface> surface = new RectangleSurface;
    surface->SetVertices(new VertexBuffer(attributes, 3));
    surface->SetIndices(new IndexBuffer(3));
    surface->USamples = 3;
    surface->SetName("sheet");
    ObjectPointer<Object> clone;
    Object::Clone(surface, clone);
    auto* copy = DynamicCast<RectangleSurface>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->USamples, 3);
    EXPECT_EQ(copy->GetVertices()->GetVertexQuantity(), 3);
    EXPECT_EQ(copy->GetName(), "sheet");

    ObjectPointer<BoxSurface> box = new BoxSurface;
    box->WSamples = 2;
    box->AttachChild(new Node);
    // The same pointer receives the second clone, so copy, a raw pointer taken from it, must not
    // be used from here on.
    Object::Clone(box, clone);
    auto* boxCopy = DynamicCast<BoxSurface>(clone.Get());
    ASSERT_NE(boxCopy, nullptr);
    EXPECT_EQ(boxCopy->WSamples, 2);
    EXPECT_EQ(boxCopy->GetFilledQuantity(), 1);

    RevolutionSurface odd;
    // 9 matches no named topology, so the dump has to fall back to its text for unknown values.
    odd.TopologyKind = 9;
    const auto dump = odd.SaveStrings();
    EXPECT_NE(dump->ToText().find("UNKNOWN_TOPOLOGY"), std::string::npos);
}

}  // namespace
}  // namespace QOR
