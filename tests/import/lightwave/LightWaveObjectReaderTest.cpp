// LightWaveObjectReader over LWO2 and LXOB forms: the form and its end, layers, points,
// polygons, tags, polygon tags, vertex maps and bounds; the derived data (bounds, normals,
// smoothing, links, surfaces); index checks; and failures of short, lying, truncated and
// mutated files.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "LightWaveFileWriter.h"
#include "LightWaveReaderTestSupport.h"
#include "import/lightwave/LightWaveChunkReader.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "media/MediaManager.h"

namespace QOR {
namespace {

using namespace Test;

using LightWaveObjectReaderTest = LightWaveReaderTest;

// A unit square of two triangles in the z = 0 plane and a line.
std::string SquareChunks() {
    // The points run counterclockwise seen from positive z, so both triangles get the normal (0,
    // 0, 1). The line {1, 3} adds a polygon of two corners, which gives no face normal. Other
    // tests count on this layout of 4 points and 3 polygons.
    return Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
           Polygons("FACE", {{0, 1, 2}, {0, 2, 3}, {1, 3}});
}

// Each case pairs the bytes with the two things the caller sees: whether an object comes back and
// where the read gave up. A rejected form type reports 12, the offset just after the ID, the
// length and the type. A header cut off after 8 bytes leaves the position as it was.
TEST_F(LightWaveObjectReaderTest, FormHeadersDecideWhatIsRead) {
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
        int32_t position;  // -1: left unset
    };
    const std::string chunks = SquareChunks();
    const Case cases[] = {
        {"LWO2", Form("LWO2", chunks), true, -1},
        {"LXOB", Form("LXOB", chunks), true, -1},
        {"unknown type", Form("LWO3", chunks), false, 12},
        {"not a form", Fields().Id("LIST").U4(4).Id("LWO2").Str(), false, 12},
        {"short header", Fields().Id("FORM").U4(4).Str(), false, -1},
        {"empty", "", false, -1},
    };
    for (const Case& c : cases) {
        // Starting from -1 makes an untouched output visible, since a real failure position is an
        // offset of zero or more.
        int32_t position = -1;
        const auto object = ReadObject(c.bytes, nullptr, &position);
        EXPECT_EQ(object != nullptr, c.read) << c.name;
        EXPECT_EQ(position, c.position) << c.name;
        if (object) {
            ASSERT_EQ(object->layers.size(), 1u) << c.name;
            EXPECT_EQ(object->layers[0]->points.points.size(), 4u) << c.name;
            EXPECT_EQ(object->layers[0]->polygons.polygons.size(), 3u) << c.name;
        }
    }
}

TEST_F(LightWaveObjectReaderTest, AFormOfTypeOnlyHasOneEmptyLayer) {
    const auto object = ReadObject(Form("LWO2", ""));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 1u);
    const LightWaveLayer& layer = *object->layers[0];
    EXPECT_TRUE(layer.name.empty());
    EXPECT_EQ(layer.index, 0);
    EXPECT_EQ(layer.parent, 0);
    EXPECT_TRUE(layer.points.points.empty());
    EXPECT_TRUE(object->surfaces.empty());
    // With no points to measure, the bounds stay at zero instead of keeping the start values of a
    // minimum and maximum search.
    for (float b : layer.bounds) EXPECT_EQ(b, 0.0f);
}

TEST_F(LightWaveObjectReaderTest, LayersTakeTheChunksThatFollowThem) {
    // The loose point ahead of the first LAYR ends up in "body", which therefore has 1 + 3 = 4
    // points. The second LAYR starts a new layer, and the chunks after it no longer add to "body".
    const std::string bytes = Form(
        "LWO2",
        Points({5, 5, 5}) +  // before the first layer: belongs to it
            Chunk("LAYR", Fields().U2(2).U2(1).F4s({1, 2, 3}).S0("body").U2(7)) +  // with a parent
            Points({0, 0, 0, 1, 0, 0, 0, 1, 0}) + Polygons("FACE", {{0, 1, 2}}) +
            Chunk("LAYR", Fields().U2(4).U2(0).F4s({0, 0, 0}).S0("wheel")) +  // no parent
            Points({0, 0, 0, 0, 0, 1}) + Polygons("FACE", {{0, 1}}));
    const auto object = ReadObject(bytes);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 2u);
    const LightWaveLayer& body = *object->layers[0];
    EXPECT_EQ(body.name, "body");
    EXPECT_EQ(body.index, 2);
    EXPECT_EQ(body.flags, 1);
    EXPECT_EQ(body.parent, 7);
    EXPECT_EQ(body.pivot[2], 3.0f);
    EXPECT_EQ(body.points.points.size(), 4u);
    // The offset is the number of points the layer held before its latest point chunk. It is added
    // to each corner index of the polygons that follow, so the file's {0, 1, 2} becomes {1, 2, 3}.
    EXPECT_EQ(body.points.offset, 1);
    // Corners of a later point chunk are offset by the points before it.
    EXPECT_EQ(body.polygons.polygons[0].vertices[0].index, 1);
    EXPECT_EQ(body.polygons.polygons[0].vertices[2].index, 3);
    const LightWaveLayer& wheel = *object->layers[1];
    EXPECT_EQ(wheel.name, "wheel");
    EXPECT_EQ(wheel.parent, 0);
    EXPECT_EQ(wheel.points.points.size(), 2u);
    EXPECT_EQ(wheel.polygons.polygons.size(), 1u);
}

TEST_F(LightWaveObjectReaderTest, PolygonsKeepTheirWordFlagsAndChunkType) {
    Fields pols;
    // The low bits of a polygon's leading word hold the corner count and the high bits hold flags:
    // 0x8003 splits into flags 0x8000 and 3 corners, and 0x0004 into no flags and 4 corners. One
    // PTCH chunk carries both polygons, so both take that type.
    pols.Id("PTCH").U2(0x8003).VX(0).VX(1).VX(2).U2(0x0004).VX(0).VX(1).VX(2).VX(3, true);
    const std::string bytes =
        Form("LWO2", Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) + Chunk("POLS", pols) +
                         Polygons("FACE", {{3, 2, 1}}) + Chunk("POLS", ""));
    const auto object = ReadObject(bytes);
    ASSERT_TRUE(object);
    const LightWavePolygonList& list = object->layers[0]->polygons;
    ASSERT_EQ(list.polygons.size(), 3u);
    EXPECT_EQ(list.vertices.size(), 10u);
    // Both offsets describe the state before the FACE chunk: 2 polygons and 3 + 4 = 7 corners. The
    // empty POLS chunk at the end leaves them alone; had it moved them, they would be 3 and 10.
    EXPECT_EQ(list.offset, 2);
    EXPECT_EQ(list.vertexOffset, 7);
    EXPECT_EQ(list.polygons[0].flags, 0x8000);
    EXPECT_EQ(list.polygons[0].vertexCount, 3);
    EXPECT_EQ(list.polygons[0].type, LightWaveId("PTCH"));
    EXPECT_EQ(list.polygons[1].vertices[3].index, 3);  // the four-byte index form
    EXPECT_EQ(list.polygons[2].type, LightWaveId("FACE"));
    // The corner runs lie in order in the one corner array, also after it grew.
    EXPECT_EQ(list.polygons[0].vertices, list.vertices.data());
    EXPECT_EQ(list.polygons[1].vertices, list.vertices.data() + 3);
    EXPECT_EQ(list.polygons[2].vertices, list.vertices.data() + 7);
    EXPECT_EQ(list.polygons[2].vertices[0].index, 3);
}

// A first byte of FF selects the four-byte index, whose other three bytes hold the value: FF 00 01
// 00 gives 0x000100 = 256. Otherwise the index is two bytes, high byte first, so 01 00 gives 256
// as well. The raw strings are built with explicit lengths because they contain zero bytes, which
// would end a plain literal early.
TEST(LightWaveChunkReader, ReadsBothIndexFormsAndPaddedStrings) {
    const std::string bytes = Fields()
                                  .Raw(std::string("\xFF\x00\x01\x00", 4))
                                  .Raw(std::string("\x01\x00", 2))
                                  .S0("ab")
                                  .S0("abc")
                                  .Raw(std::string("\xFF\x00", 2))
                                  .Str();
    ByteReader file(bytes.data(), int32_t(bytes.size()), true);
    LightWaveChunkReader reader(file);
    EXPECT_EQ(reader.VX(), 256);
    EXPECT_EQ(reader.Position(), 4);
    EXPECT_EQ(reader.VX(), 256);
    EXPECT_EQ(reader.Position(), 6);
    EXPECT_EQ(reader.S0(), "ab");
    EXPECT_EQ(reader.Position(), 10);  // "ab", its terminator and the pad byte
    EXPECT_EQ(reader.S0(), "abc");
    // Three letters and the terminator already make an even 4 bytes, so there is no pad byte and
    // the position goes from 10 to 14.
    EXPECT_EQ(reader.Position(), 14);
    // A wide index cut off by the end reads nothing and fails.
    EXPECT_EQ(reader.VX(), 0);
    EXPECT_TRUE(reader.Failed());
    // The position stays at the start of the field that could not be read, although two of its
    // bytes were there. The failure position therefore names the field and not the end of the
    // data.
    EXPECT_EQ(reader.Position(), 14);
    EXPECT_EQ(reader.FailurePosition(), 14);
}

TEST(LightWaveChunkReader, ChildReadersStayInsideTheirChunk) {
    const std::string bytes = Fields().U2(1).U2(2).U2(3).Str();
    ByteReader file(bytes.data(), int32_t(bytes.size()), true);
    LightWaveChunkReader reader(file);
    {
        // The inner scope ends the child reader's life before the parent is examined. The child is
        // limited to the first 2 of the 6 bytes, so its second read fails at offset 2 even though
        // the parent has more data there.
        LightWaveChunkReader chunk(reader, 2);
        EXPECT_EQ(chunk.U2(), 1);
        EXPECT_EQ(chunk.U2(), 0);  // the next field belongs to the parent
        EXPECT_TRUE(chunk.Failed());
    }
    EXPECT_TRUE(reader.Failed());  // the failure is passed on
    EXPECT_EQ(reader.FailurePosition(), 2);
    // The second half needs fresh readers, because the first parent has already failed and a
    // failure sticks to it.
    ByteReader again(bytes.data(), int32_t(bytes.size()), true);
    LightWaveChunkReader parent(again);
    {
        LightWaveChunkReader lying(parent, 100);  // longer than the data
        // Size keeps the claimed 100, while Remaining is cut to the 6 bytes that exist. Code that
        // sizes storage must go by Remaining, or a false length decides how much is allocated.
        EXPECT_EQ(lying.Remaining(), 6);
        EXPECT_EQ(lying.Size(), 100);
    }
    EXPECT_FALSE(parent.Failed());
    // Ending the child moves the parent to the claimed end, 100, whatever was read. An overlong
    // claim is no failure in itself; the next read from the parent is what fails.
    EXPECT_EQ(parent.Position(), 100);  // beyond the end: every later read fails
    EXPECT_EQ(parent.U2(), 0);
    EXPECT_TRUE(parent.Failed());
}

TEST_F(LightWaveObjectReaderTest, TagsAndPolygonTagsFollowTheirOffsets) {
    Fields tags;
    tags.S0("first").S0("").S0("third");
    const std::string bytes = Form(
        "LWO2", Chunk("TAGS", tags) + Points({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                    Polygons("FACE", {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}) +
                    PolygonTags("SURF", {{0, 1}, {1, 0}, {9, 0}}) +  // polygon 9 does not exist
                    PolygonTags("PART", {{2, 1}}) + PolygonTags("SMGP", {{0, 1}}) +
                    PolygonTags("COLR", {{0, 1}}) +  // a kind that is passed over
                    Tags({"fourth"}) +               // the tag offset becomes 2
                    PolygonTags("SURF", {{2, 0}}) + PolygonTags("BONE", {{1, 5}}));
    const auto object = ReadObject(bytes);
    ASSERT_TRUE(object);
    // The empty string in the first TAGS chunk takes no place in the list, so "third" has index 1
    // and the later "fourth" has index 2. Tag indices in the file count the list without it.
    ASSERT_EQ(object->tags.tags.size(), 3u);
    EXPECT_EQ(object->tags.tags[1], "third");
    EXPECT_EQ(object->tags.tags[2], "fourth");
    EXPECT_EQ(object->tags.offset, 2);
    const auto& polygons = object->layers[0]->polygons.polygons;
    EXPECT_EQ(polygons[0].surfaceTag, 1);
    EXPECT_EQ(polygons[1].surfaceTag, 0);
    // The second SURF chunk names tag 0, but it follows the second TAGS chunk, so the offset 2 is
    // added and the result is "fourth". The BONE value 5 in the next chunk gets no such offset,
    // otherwise it would be 7.
    EXPECT_EQ(polygons[2].surfaceTag, 2);
    EXPECT_EQ(polygons[2].part, 1);
    EXPECT_EQ(polygons[0].smoothingGroup, 1);
    EXPECT_EQ(polygons[1].bone, 5);  // bones keep the value as read
    // The file has no SURF chunk, so these surfaces are made from the tag names alone.
    EXPECT_EQ(polygons[0].surface->name, "third");
    EXPECT_EQ(polygons[1].surface->name, "first");
    EXPECT_EQ(polygons[2].surface->name, "fourth");
}

TEST_F(LightWaveObjectReaderTest, OddChunksArePaddedAndUnknownChunksSkipped) {
    const std::string bytes =
        Form("LWO2", Chunk("ZZZZ", "abcde") + Chunk("VRSN", "xy") + Points({1, 2, 3}));
    // Checks the writer first: 8 header bytes, 5 data bytes and 1 pad byte make 14. Without the
    // pad in the file, the test would not show that the reader steps over it; a reader that
    // ignored it would look for the next header one byte early.
    ASSERT_EQ(Chunk("ZZZZ", "abcde").size(), 14u);
    const auto object = ReadObject(bytes);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->layers[0]->points.points.size(), 1u);
}

TEST_F(LightWaveObjectReaderTest, SwappingTheZCoordinateNegatesIt) {
    // The preference reaches the reader through MediaManager and not through an argument, so it
    // has to be set before ReadObject is called.
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", true);
    const auto object = ReadObject(Form("LWO2", Points({1, 2, 3})));
    ASSERT_TRUE(object);
    const float* p = object->layers[0]->points.points[0].position;
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], -3.0f);
}

TEST_F(LightWaveObjectReaderTest, VertexMapsAndTheirLinks) {
    Fields uv;
    uv.Id("TXUV").U2(2).S0("uv");
    // Entries of this per-point map are a point index followed by two values. The one for point 40
    // is kept and counted but linked to nothing, as the layer has 4 points. The last one has 6 of
    // the 10 bytes it needs and is dropped without failing the read, which leaves a count of 3.
    uv.VX(0).F4s({0.1f, 0.2f}).VX(2).F4s({0.5f, 0.6f}).VX(40).F4s({1, 1});  // point 40: none
    uv.VX(1).F4(7);  // cut off by the chunk's end: not an entry
    Fields seam;
    seam.Id("TXUV").U2(2).S0("uv");
    // A VMAD entry names the point first and then the polygon: 2, 1 is point 2 in polygon 1. The
    // entry for point 3 in polygon 0 counts towards the 3 entries but finds no corner to attach
    // to.
    seam.VX(2).VX(1).F4s({0.9f, 0.8f}).VX(1).VX(0).F4s({0.3f, 0.4f});
    seam.VX(3).VX(0).F4s({0, 0});  // polygon 0 has no point 3
    Fields weight;
    weight.Id("WGHT").U2(1).S0("").VX(2).F4(0.25f);
    const std::string bytes =
        Form("LWO2", Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                         Polygons("FACE", {{0, 1, 2}, {0, 2, 3}}) + Chunk("VMAP", uv) +
                         Chunk("VMAD", seam) + Chunk("VMAP", weight));
    const auto object = ReadObject(bytes);
    ASSERT_TRUE(object);
    const LightWaveLayer& layer = *object->layers[0];
    ASSERT_EQ(layer.vertexMaps.size(), 3u);
    const LightWaveVertexMap& map = *layer.vertexMaps[0];
    EXPECT_EQ(map.type, LightWaveId("TXUV"));
    EXPECT_EQ(map.name, "uv");
    EXPECT_EQ(map.count, 3);
    EXPECT_FALSE(map.perPolygon);
    EXPECT_EQ(map.pointIndices[1], 2);
    EXPECT_EQ(map.Row(1)[1], 0.6f);
    const LightWaveVertexMap& discontinuous = *layer.vertexMaps[1];
    EXPECT_TRUE(discontinuous.perPolygon);
    EXPECT_EQ(discontinuous.count, 3);
    EXPECT_EQ(discontinuous.polygonIndices[0], 1);
    EXPECT_TRUE(layer.vertexMaps[2]->name.empty());

    // Per point: the entries of the per-point maps, in map order.
    const LightWavePoint& p2 = layer.points.points[2];
    // Point 2 is in the "uv" map as entry 1 and in the weight map as entry 0. The VMAD entry for
    // the same point is left out here, because it belongs to a single corner.
    ASSERT_EQ(p2.vertexMapCount, 2);
    EXPECT_EQ(p2.vertexMapRefs[0].vertexMap, &map);
    EXPECT_EQ(p2.vertexMapRefs[0].entry, 1);
    EXPECT_EQ(p2.vertexMapRefs[1].vertexMap, layer.vertexMaps[2].get());
    // Point 3 appears in the per-polygon map alone, so it has no per-point links.
    EXPECT_EQ(layer.points.points[3].vertexMapCount, 0);
    // Per corner: the corner of the entry's polygon that uses the entry's point.
    const LightWavePolygon& second = layer.polygons.polygons[1];
    // Polygon 1 has the corners {0, 2, 3}, so point 2 is its corner 1. The link is found by
    // searching the polygon's corners for the point, not by using the point index as a corner
    // number.
    ASSERT_EQ(second.vertices[1].vertexMapCount, 1);  // point 2 of polygon 1
    EXPECT_EQ(second.vertices[1].vertexMapRefs[0].vertexMap, &discontinuous);
    EXPECT_EQ(second.vertices[1].vertexMapRefs[0].entry, 0);
    const LightWavePolygon& first = layer.polygons.polygons[0];
    ASSERT_EQ(first.vertices[1].vertexMapCount, 1);
    EXPECT_EQ(first.vertices[1].vertexMapRefs[0].entry, 1);
    EXPECT_EQ(first.vertices[0].vertexMapCount, 0);
}

// Bounds are three minima followed by three maxima. The points (-1, 2, 3) and (4, -5, 6) give (-1,
// -5, 3) and (4, 2, 6). A box of six zeros counts as none given, while any other box is kept even
// if it does not fit the points, as the 9 shows.
TEST_F(LightWaveObjectReaderTest, BoundsAreComputedWhenTheFileGivesNone) {
    const std::string points = Points({-1, 2, 3, 4, -5, 6});
    const auto given =
        ReadObject(Form("LWO2", points + Chunk("BBOX", Fields().F4s({0, 0, 0, 9, 9, 9}))));
    const auto zeros =
        ReadObject(Form("LWO2", points + Chunk("BBOX", Fields().F4s({0, 0, 0, 0, 0, 0}))));
    const auto none = ReadObject(Form("LWO2", points));
    ASSERT_TRUE(given && zeros && none);
    EXPECT_EQ(given->layers[0]->bounds[3], 9.0f);
    for (const auto* object : {zeros.get(), none.get()}) {
        const float* b = object->layers[0]->bounds;
        EXPECT_EQ(b[0], -1.0f);
        EXPECT_EQ(b[1], -5.0f);
        EXPECT_EQ(b[2], 3.0f);
        EXPECT_EQ(b[3], 4.0f);
        EXPECT_EQ(b[4], 2.0f);
        EXPECT_EQ(b[5], 6.0f);
    }
}

TEST_F(LightWaveObjectReaderTest, NormalsAndPointLinks) {
    const auto object = ReadObject(
        Form("LWO2", SquareChunks() + Polygons("FACE", {{0, 1, 0}})));  // uses point 0 twice
    ASSERT_TRUE(object);
    const LightWaveLayer& layer = *object->layers[0];
    const LightWavePolygon& triangle = layer.polygons.polygons[0];
    EXPECT_EQ(triangle.normal[2], 1.0f);
    EXPECT_EQ(triangle.vertices[1].normal[2], 1.0f);  // no smoothing: the face normal
    const LightWavePolygon& line = layer.polygons.polygons[2];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line.normal[i], 0.0f);
        EXPECT_EQ(line.vertices[0].normal[i], 0.0f);
    }
    const LightWavePoint& p0 = layer.points.points[0];
    // Links are counted per corner, not per polygon. Point 0 is in polygons 0 and 1 once each and
    // in polygon 3 twice, which makes 4 links with the 3 repeated. Code that walks them must
    // expect the same polygon more than once.
    ASSERT_EQ(p0.polygonCount, 4);
    EXPECT_EQ(p0.polygonIndices[0], 0);
    EXPECT_EQ(p0.polygonIndices[1], 1);
    EXPECT_EQ(p0.polygonIndices[2], 3);
    EXPECT_EQ(p0.polygonIndices[3], 3);
    EXPECT_EQ(layer.points.points[3].polygonCount, 2);
}

// A concave polygon's face normal is the side its outline turns counterclockwise around, also
// when its first corner is a reflex one (whose two edges alone turn the other way).
TEST_F(LightWaveObjectReaderTest, ConcavePolygonsFaceTheWayTheirOutlineTurns) {
    // The outline is a 4 by 4 square with a notch of area 2 reaching up to (2, 1), the reflex
    // corner. Its signed area is 16 - 2 = 14, hence a normal of +z. The edges at point 0 alone
    // have a cross product of -4 and would give -z. The second polygon runs backwards, and the
    // third starts at a convex corner.
    const auto object = ReadObject(
        Form("LWO2", Points({2, 1, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 0, 0, 0}) +
                         Polygons("FACE", {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 2, 3, 4, 0}})));
    ASSERT_TRUE(object);
    const auto& polygons = object->layers[0]->polygons.polygons;
    const float expected[] = {1.0f, -1.0f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(polygons[i].normal[0], 0.0f) << i;
        EXPECT_EQ(polygons[i].normal[1], 0.0f) << i;
        EXPECT_EQ(polygons[i].normal[2], expected[i]) << i;
    }
}

// Two triangles sharing the edge from point 0 to point 1, their normals 60 degrees apart.
std::string HingeFile(float smoothingAngle, uint32_t secondGroup) {
    // With this height, point 3 lies at distance 1 from the shared edge and the second normal is
    // (0, s, 0.5). Its dot product with the first normal (0, 0, 1) is 0.5, the cosine of 60
    // degrees.
    const float s = std::sqrt(3.0f) / 2.0f;
    // No SURF polygon tags are needed: untagged polygons take the first tag's surface, which is
    // "hinge" with its smoothing angle. The first triangle stays in group 0, so a second group of
    // 0 puts both together and any other value separates them.
    return Form("LWO2", Tags({"hinge"}) + Points({0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, -0.5f, s}) +
                            Polygons("FACE", {{0, 1, 2}, {1, 0, 3}}) +
                            PolygonTags("SMGP", {{1, secondGroup}}) +
                            Chunk("SURF", Fields().S0("hinge").S0("").Raw(
                                              SubChunk("SMAN", Fields().F4(smoothingAngle)))));
}

TEST_F(LightWaveObjectReaderTest, SmoothingAveragesNormalsWithinTheAngleAndGroup) {
    // The normals are 60 degrees or about 1.047 radians apart. An angle of 1.5 lets them blend and
    // 0.5 does not. The third file has the wide angle but different groups, so the group alone
    // keeps its edge sharp.
    const auto smooth = ReadObject(HingeFile(1.5f, 0));
    const auto sharp = ReadObject(HingeFile(0.5f, 0));
    const auto grouped = ReadObject(HingeFile(1.5f, 1));
    ASSERT_TRUE(smooth && sharp && grouped);
    const auto& a = smooth->layers[0]->polygons.polygons;
    // Point 0 is corner 0 of the first triangle and corner 1 of the second.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[0].vertices[0].normal[i], a[1].vertices[1].normal[i]);
    // The average of two unit normals 60 degrees apart lies 30 degrees, or 0.5236 radians, from
    // each, so z is about 0.866.
    EXPECT_NEAR(a[0].vertices[0].normal[2], std::cos(0.5236f), 1e-4f);
    EXPECT_EQ(a[0].vertices[2].normal[2], 1.0f);  // point 2 is in one triangle only
    for (const auto* object : {sharp.get(), grouped.get()}) {
        const auto& p = object->layers[0]->polygons.polygons;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[0].vertices[0].normal[i], p[0].normal[i], 1e-6f);
            EXPECT_NEAR(p[1].vertices[1].normal[i], p[1].normal[i], 1e-6f);
        }
    }
}

TEST_F(LightWaveObjectReaderTest, SurfacesAreResolvedFromTheTags) {
    const std::string named = Chunk("SURF", Fields().S0("Named").S0(""));
    const auto object =
        ReadObject(Form("LWO2", Tags({"Named", "Missing"}) + named + SquareChunks() +
                                    PolygonTags("SURF", {{1, 1}})));
    ASSERT_TRUE(object);
    // "Named" comes from its SURF chunk. "Missing" is a tag without one and is added after it, so
    // that each polygon still has a surface to point to.
    ASSERT_EQ(object->surfaces.size(), 2u);
    EXPECT_EQ(object->surfaces[1]->name, "Missing");  // made with the defaults
    EXPECT_EQ(object->surfaces[1]->diffuse.value, 1.0f);
    const auto& polygons = object->layers[0]->polygons.polygons;
    EXPECT_EQ(polygons[0].surface, object->surfaces[0].get());  // no tag: the first tag's
    EXPECT_EQ(polygons[1].surface, object->surfaces[1].get());

    // Without tags, polygons take one default surface, shared by every layer.
    const auto untagged =
        ReadObject(Form("LWO2", Layer(0) + SquareChunks() + Layer(1) + SquareChunks()));
    ASSERT_TRUE(untagged);
    ASSERT_EQ(untagged->surfaces.size(), 1u);
    EXPECT_EQ(untagged->surfaces[0]->name, LightWaveObjectReader::DEFAULT_SURFACE);
    EXPECT_EQ(untagged->surfaces[0]->smoothingAngle, 0.0f);
    for (const auto& layer : untagged->layers)
        for (const auto& polygon : layer->polygons.polygons)
            EXPECT_EQ(polygon.surface, untagged->surfaces[0].get());
    // Without polygons, no surface is made.
    const auto bare = ReadObject(Form("LWO2", Points({1, 2, 3})));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->surfaces.empty());
}

// These indices are checked once the whole form has been read. The empty ZZZZ chunk shows this:
// the reported ID is that of the last chunk and not of the one with the bad index, and the
// position stays unset because no read ran short. In the last case layer 1 has no points of its
// own, so even corner 0 is out of range.
TEST_F(LightWaveObjectReaderTest, IndicesOutsideTheirListsFailTheRead) {
    struct Case {
        const char* name;
        std::string chunks;
    };
    const Case cases[] = {
        {"corner beyond the points", Points({0, 0, 0}) + Polygons("FACE", {{0, 1}})},
        {"surface tag beyond the tags",
         Tags({"a"}) + Points({0, 0, 0}) + Polygons("FACE", {{0}}) + PolygonTags("SURF", {{0, 3}})},
        {"corner of another layer's points",
         Layer(0) + Points({0, 0, 0}) + Layer(1) + Polygons("FACE", {{0}})},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        int32_t position = -1;
        EXPECT_FALSE(ReadObject(Form("LWO2", c.chunks + Chunk("ZZZZ", "")), &id, &position))
            << c.name;
        EXPECT_EQ(id, LightWaveId("ZZZZ")) << c.name;  // the last chunk read
        EXPECT_EQ(position, -1) << c.name;
    }
}

TEST_F(LightWaveObjectReaderTest, ChunksThatRunShortFailWithTheirIdAndPosition) {
    const std::string points = Points({0, 0, 0});  // 20 bytes from file position 12
    struct Case {
        const char* name;
        std::string chunks;
        const char* id;
        int32_t position;
    };
    // Positions add up as 12 for the form header, 20 for the point chunk, 8 for the failing
    // chunk's header and then the data that could be read. For the bounds that is 32 + 8 + 5 * 4 =
    // 60. The polygon tag case has a 16-byte POLS chunk in between and fails after 4 + 3 * 2 = 10
    // bytes, where the second pair lacks its tag. The cut-off chunk header fails at its own start,
    // 32.
    const Case cases[] = {
        {"layer without its name", points + Chunk("LAYR", Fields().U2(0).U2(0).F4s({0, 0})), "LAYR",
         32 + 8 + 12},
        {"bounds of five values", points + Chunk("BBOX", Fields().F4s({1, 2, 3, 4, 5})), "BBOX",
         32 + 8 + 20},
        {"a polygon tag pair cut off",
         points + Polygons("FACE", {{0}}) + Chunk("PTAG", Fields().Id("SURF").VX(0).VX(0).VX(0)),
         "PTAG", 32 + 16 + 8 + 10},
        {"an unterminated tag", points + Chunk("TAGS", "abcd"), "TAGS", 32 + 8 + 4},
        {"a short chunk header", points + std::string("PN"), "", 32},
    };
    for (const Case& c : cases) {
        const std::string bytes = Form("LWO2", c.chunks);
        uint32_t id = 0;
        int32_t position = -1;
        EXPECT_FALSE(ReadObject(bytes, &id, &position)) << c.name;
        EXPECT_EQ(id, IdOf(c.id)) << c.name;
        EXPECT_EQ(position, c.position) << c.name;
    }
}

// The claimed length is close to 2 GiB while 6 bytes of data follow. List sizes must come from the
// bytes that are there, or each of these small files would ask for a huge block of memory before
// failing.
TEST_F(LightWaveObjectReaderTest, ChunkLengthsBeyondTheDataAllocateNothing) {
    // Point, polygon, tag and vertex-map chunks that claim more than the file holds.
    for (const char* id : {"PNTS", "POLS", "TAGS", "VMAP", "VMAD"}) {
        const std::string bytes =
            Form("LWO2", Fields().Id(id).U4(0x7FFFFFF0).Id("TXUV").U2(2).Str());
        uint32_t failed = 0;
        EXPECT_FALSE(ReadObject(bytes, &failed)) << id;
        EXPECT_EQ(failed, IdOf(id)) << id;
    }
    // A skipped chunk that runs past the end of the file ends the form when the form's
    // length says so.
    const std::string lying =
        Fields().Id("FORM").U4(4 + 8 + 100).Id("LWO2").Id("ZZZZ").U4(100).Str();
    // The form claims to end at 8 + 112 = 120, and skipping the 100 claimed bytes from offset 20
    // leads to the same place. The reader finds the form finished and reads nothing beyond the
    // real 20 bytes, so this counts as success.
    EXPECT_TRUE(ReadObject(lying));
}

// A file that reaches most chunk kinds, ending in a chunk that must be whole.
std::string RichFile() {
    Fields vmad;
    vmad.Id("TXUV").U2(2).S0("uv").VX(0).VX(0).F4s({0.5f, 0.5f});
    Fields surface;
    surface.S0("skin").S0("").Raw(SubChunk("COLR", Fields().F4s({1, 0, 0}).VX(0)));
    surface.Raw(SubChunk("SMAN", Fields().F4(1.0f)));
    Fields block;
    // The block's type is the ID of its header sub-chunk.
    block.Raw(SubChunk("IMAP", Fields().S0("\x80").Raw(SubChunk("CHAN", Fields().Id("COLR")))));
    block.Raw(SubChunk("TMAP", SubChunk("SIZE", Fields().F4s({1, 2, 3}).VX(0))));
    block.Raw(SubChunk("IMAG", Fields().VX(1)));
    surface.Raw(SubChunk("BLOK", block));
    Fields envelope;
    envelope.VX(1)
        .Raw(SubChunk("KEY ", Fields().F4s({0, 1})))
        .Raw(SubChunk("SPAN", Fields().Id("TCB ").F4s({0, 0, 0})));
    envelope.Raw(SubChunk("KEY ", Fields().F4s({1, 2})));
    Fields clip;
    clip.U4(1)
        .Raw(SubChunk("STIL", Fields().S0("image.png")))
        .Raw(SubChunk("NEGA", Fields().U2(1)));
    // BBOX comes last because all six of its values are required. A vertex map at the end could
    // lose part of its last entry and still be read, and then not every shortened file would fail.
    return Form("LWO2", Tags({"skin"}) + Layer(0, "one") +
                            Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                            Polygons("FACE", {{0, 1, 2, 3}, {0, 2}}) +
                            PolygonTags("SURF", {{0, 0}, {1, 0}}) + Chunk("VMAD", vmad) +
                            Chunk("ENVL", envelope) + Chunk("CLIP", clip) + Chunk("SURF", surface) +
                            Chunk("BBOX", Fields().F4s({0, 0, 0, 1, 1, 0})));
}

TEST_F(LightWaveObjectReaderTest, TruncatedFilesFailAndMutatedFilesReadOrFailCleanly) {
    const std::string whole = RichFile();
    uint32_t id = 0;
    int32_t position = -1;
    const auto object = ReadObject(whole, &id, &position);
    // The unchanged file has to read first; otherwise the truncation loop would pass for the wrong
    // reason and the mutations would start from a broken file.
    ASSERT_TRUE(object) << std::hex << id << std::dec << " at " << position;
    EXPECT_EQ(object->envelopes.size(), 1u);
    EXPECT_EQ(object->clips.size(), 1u);
    ASSERT_EQ(object->surfaces.size(), 1u);
    // The block's CHAN is COLR, which is what places it among the color textures.
    EXPECT_EQ(object->surfaces[0]->colorTextures.size(), 1u);
    // The form's length still states the full size after a cut, so a file that ends exactly
    // between two chunks fails as well: the reader expects another chunk header there.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(ReadObject(whole.substr(0, length))) << length;

    // The seed is fixed, and the standard defines the sequence of mt19937, so a failing round
    // comes back the same on each run.
    std::mt19937 random(49);
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = whole;
        const int changes = 1 + int(random() % 4);
        // About a quarter of the changes write FF, the byte that selects wide indices and makes
        // lengths and counts large; the others write a random byte.
        for (int k = 0; k < changes; ++k)
            mutated[random() % mutated.size()] = char(random() % 4 == 0 ? 0xFF : random());
        const auto result = ReadObject(mutated);
        // A mutated file may fail or read. What matters for a failure is that it ends in a null
        // result and not in a crash.
        if (!result) continue;
        // Whatever was read is consistent: corners name points, polygons have surfaces.
        for (const auto& layer : result->layers) {
            // The cast to size_t turns a negative index into a very large number, so one
            // comparison covers both ends of the range.
            for (const auto& corner : layer->polygons.vertices)
                ASSERT_LT(size_t(corner.index), layer->points.points.size());
            for (const auto& polygon : layer->polygons.polygons) ASSERT_TRUE(polygon.surface);
        }
    }
}

}  // namespace
}  // namespace QOR
