// LightWaveObjectReader over the older LWOB form: polygons with surface numbers and detail
// polygons, surface names, and surfaces whose sub-chunks become values, flags, textures with
// their mappings, clips for image names and envelopes for texture velocities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "LightWaveFileWriter.h"
#include "LightWaveReaderTestSupport.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"

namespace QOR {
namespace {

using namespace Test;

using LightWaveLwobReaderTest = LightWaveReaderTest;

// An LWOB triangle of the surface "red" with a surface chunk of the sub-chunks.
std::string TriangleWith(const std::string& surfaceSubChunks) {
    // The POLS row reads as 3 corners, points 0, 1 and 2, then surface number 1. Surface numbers
    // count from one, so 1 means the first SRFS name, "red". The sub-chunks go in raw, which lets
    // a caller pass broken bytes as well as whole sub-chunks.
    return Form("LWOB", Chunk("SRFS", Fields().S0("red")) + Points({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                            Chunk("POLS", Fields().U2(3).U2(0).U2(1).U2(2).U2(1)) +
                            Chunk("SURF", Fields().S0("red").Raw(surfaceSubChunks)));
}

// The size check is an EXPECT because gtest's ASSERT macros need a function that returns void. The
// reference points into the object, so the caller must keep its unique_ptr alive while using it.
const LightWaveSurface& OnlySurface(const std::unique_ptr<LightWaveObject>& object) {
    EXPECT_EQ(object->surfaces.size(), 1u);
    return *object->surfaces[0];
}

TEST_F(LightWaveLwobReaderTest, PolygonsTakeSurfaceNumbersAndDetailPolygons) {
    Fields pols;
    pols.U2(3).U2(0).U2(1).U2(2).U2(1);                   // surface 1: tag 0
    // 0xFFFE read as a signed 16-bit number is -2. The minus sign says that a count of detail
    // polygons follows, and the magnitude 2 less one gives tag 1.
    pols.U2(4).U2(0).U2(1).U2(2).U2(3).U2(0xFFFE).U2(1);  // surface -2: tag 1, one detail
    // A detail polygon has the same layout as an outer one: 2 corners (points 3 and 2), then
    // surface number 2, which is tag 1. It has to follow its outer polygon directly, since the
    // count before it announces it.
    pols.U2(2).U2(3).U2(2).U2(2);                         // the detail polygon
    const auto object =
        ReadObject(Form("LWOB", Chunk("SRFS", Fields().S0("a").S0("b")) +
                                    Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                                    Chunk("POLS", pols) + Chunk("SURF", Fields().S0("b"))));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 1u);
    const auto& polygons = object->layers[0]->polygons.polygons;
    // The detail polygon lands in the same flat list as its outer polygon, so two outer polygons
    // and one detail make three entries.
    ASSERT_EQ(polygons.size(), 3u);
    // LWOB polygon rows hold no type of their own, so the reader is expected to fill in FACE, the
    // type that LWO2 files spell out.
    EXPECT_EQ(polygons[0].type, LightWaveId("FACE"));
    EXPECT_EQ(polygons[0].flags, 0);
    EXPECT_EQ(polygons[0].surfaceTag, 0);
    EXPECT_EQ(polygons[1].vertexCount, 4);
    EXPECT_EQ(polygons[1].surfaceTag, 1);
    EXPECT_EQ(polygons[1].vertices[3].index, 3);
    EXPECT_EQ(polygons[2].vertices[0].index, 3);
    EXPECT_EQ(polygons[2].surfaceTag, 1);
    // "b" has a surface chunk; "a" gets a default surface after it.
    ASSERT_EQ(object->surfaces.size(), 2u);
    // The polygon's surface pointer is matched by name and not by tag number: tag 1 is "b", yet
    // "b" stands at index 0 because its SURF chunk was read first.
    EXPECT_EQ(polygons[1].surface, object->surfaces[0].get());
    EXPECT_EQ(polygons[0].surface->name, "a");
    EXPECT_TRUE(object->clips.empty());
    EXPECT_TRUE(object->envelopes.empty());
}

// Surface numbers start at one, so zero has no tag to map to. The read must give no object at all
// and report the id of the chunk it stopped in, here POLS.
TEST_F(LightWaveLwobReaderTest, SurfaceNumberZeroFailsTheRead) {
    uint32_t id = 0;
    const auto object =
        ReadObject(Form("LWOB", Chunk("SRFS", Fields().S0("a")) + Points({0, 0, 0}) +
                                    Chunk("POLS", Fields().U2(1).U2(0).U2(0))),
                   &id);
    EXPECT_FALSE(object);
    EXPECT_EQ(id, LightWaveId("POLS"));
}

// Each row is read as the one sub-chunk of a fresh triangle file, so a value set by one row can't
// leak into the next. Rows that share an id, such as the two FLAG rows, test separate readings and
// not an accumulation.
TEST_F(LightWaveLwobReaderTest, SurfaceSubChunksSetValuesAndFlags) {
    using Check = std::function<void(const LightWaveSurface&)>;
    // The id is both the sub-chunk written and the label printed when a row fails to read.
    struct Case {
        const char* id;
        std::string data;
        Check check;
    };
    // Whole-number levels are signed 16-bit with 256 as 1.0: 128 gives 0.5, 64 gives 0.25, and
    // 0xFF00 is -256 and gives -1.0. The V forms (VLUM, VDIF, VSPC) write a float into the same
    // field without scaling. GLOS is not on the 256 scale: 1024 gives about 0.33333, and 0 must
    // give plain 0. In "\x53PEC" the escape ends before P, which is no hex digit, so the id is
    // SPEC.
    const Case cases[] = {
        {"COLR", Fields().U1(255).U1(0).U1(51).U1(0).Str(),
         [](const auto& s) {
             EXPECT_EQ(s.color[0], 1.0f);
             EXPECT_EQ(s.color[1], 0.0f);
             // Colour bytes are divided by 255, so 51 becomes 0.2; the fourth byte of COLR has no
             // place in the result.
             EXPECT_EQ(s.color[2], 0.2f);
         }},
        {"FLAG", Fields().U2(0x104).Str(),
         [](const auto& s) {
             // 0x104 is the bits 0x100 and 0x4, which account for the two-sided value 3 and the
             // smoothing angle. The highlight value must stay 0 as its bit is clear.
             EXPECT_EQ(s.sides, 3);
             EXPECT_EQ(s.smoothingAngle, 1.56207f);
             EXPECT_EQ(s.colorHighlights.value, 0.0f);
         }},
        {"FLAG", Fields().U2(0x298).Str(),
         [](const auto& s) {
             // 0x298 is 0x200 + 0x80 + 0x10 + 0x8: four bits for the four values that change,
             // while sides keeps its default of 1.
             EXPECT_EQ(s.colorHighlights.value, 1.0f);
             EXPECT_EQ(s.colorFilter.value, 1.0f);
             EXPECT_EQ(s.diffuseSharpness.value, 0.5f);
             EXPECT_EQ(s.additiveTransparency.value, 1.0f);
             EXPECT_EQ(s.sides, 1);
         }},
        {"LUMI", Fields().U2(128).Str(),
         [](const auto& s) { EXPECT_EQ(s.luminosity.value, 0.5f); }},
        {"DIFF", Fields().U2(0xFF00).Str(),
         [](const auto& s) { EXPECT_EQ(s.diffuse.value, -1.0f); }},
        {"\x53PEC", Fields().U2(64).Str(),
         [](const auto& s) { EXPECT_EQ(s.specularity.value, 0.25f); }},
        {"REFL", Fields().U2(256).Str(),
         [](const auto& s) { EXPECT_EQ(s.reflection.value, 1.0f); }},
        {"TRAN", Fields().U2(32).Str(),
         [](const auto& s) { EXPECT_EQ(s.transparency.value, 0.125f); }},
        {"VLUM", Fields().F4(0.3f).Str(),
         [](const auto& s) { EXPECT_EQ(s.luminosity.value, 0.3f); }},
        {"VDIF", Fields().F4(0.6f).Str(), [](const auto& s) { EXPECT_EQ(s.diffuse.value, 0.6f); }},
        {"VSPC", Fields().F4(0.7f).Str(),
         [](const auto& s) { EXPECT_EQ(s.specularity.value, 0.7f); }},
        {"GLOS", Fields().U2(1024).Str(),
         [](const auto& s) { EXPECT_NEAR(s.glossiness.value, 0.33333f, 1e-5f); }},
        {"GLOS", Fields().U2(0).Str(), [](const auto& s) { EXPECT_EQ(s.glossiness.value, 0.0f); }},
        {"RFLT", Fields().U2(2).Str(), [](const auto& s) { EXPECT_EQ(s.reflectionOptions, 2); }},
        {"RSAN", Fields().F4(1.5f).Str(),
         [](const auto& s) { EXPECT_EQ(s.reflectionSeamAngle.value, 1.5f); }},
        {"RIND", Fields().F4(1.33f).Str(),
         [](const auto& s) { EXPECT_EQ(s.refractiveIndex.value, 1.33f); }},
        {"RBLR", Fields().F4(0.1f).Str(),
         [](const auto& s) { EXPECT_EQ(s.reflectionBlur.value, 0.1f); }},
        {"TBLR", Fields().F4(0.2f).Str(),
         [](const auto& s) { EXPECT_EQ(s.refractionBlur.value, 0.2f); }},
        {"SMAN", Fields().F4(0.9f).Str(), [](const auto& s) { EXPECT_EQ(s.smoothingAngle, 0.9f); }},
        {"CTEX", "",  // a texture without a name
         [](const auto& s) {
             // Empty data still makes a texture. With no name there is nothing to mark it as an
             // image map, so it becomes a procedural with an empty name.
             ASSERT_EQ(s.colorTextures.size(), 1u);
             EXPECT_EQ(s.colorTextures[0].type, LightWaveId("PROC"));
             EXPECT_TRUE(s.colorTextures[0].procedural.name.empty());
         }},
        {"TFLG", Fields().U2(0x7F).Str(),  // no current texture: passed over
         [](const auto& s) { EXPECT_TRUE(s.colorTextures.empty()); }},
    };
    for (const Case& c : cases) {
        const auto object = ReadObject(TriangleWith(SubChunk(c.id, c.data)));
        ASSERT_TRUE(object) << c.id;
        // The check runs in a lambda of its own, so an ASSERT that fails inside it ends that
        // lambda and the loop goes on to the next row.
        c.check(OnlySurface(object));
    }
}

TEST_F(LightWaveLwobReaderTest, ShadersAndReflectionImages) {
    // SDAT belongs to the shader named last before it. The first SDAT has no shader yet and is
    // dropped, "abc" goes to "Cel", and "Edge" ends up without data.
    const auto object = ReadObject(TriangleWith(
        SubChunk("SDAT", "lost") + SubChunk("SHDR", "Cel\0") + SubChunk("SDAT", "abc") +
        SubChunk("SHDR", "Edge") + SubChunk("RIMG", Fields().S0("sky (sequence)"))));
    ASSERT_TRUE(object);
    const LightWaveSurface& s = OnlySurface(object);
    ASSERT_EQ(s.shaders.size(), 2u);
    EXPECT_EQ(s.shaders[0].name, "Cel");
    // The data is compared with an explicit length of 4 because a plain literal would stop at the
    // zero byte. The three letters are expected back with one zero after them.
    EXPECT_EQ(std::string(s.shaders[0].data.begin(), s.shaders[0].data.end()),
              std::string("abc\0", 4));
    EXPECT_EQ(s.shaders[1].name, "Edge");
    EXPECT_TRUE(s.shaders[1].data.empty());
    // RIMG does two things: it switches the reflection options to 3 and registers a clip for the
    // image name, whose index (the first, 1) is stored as the reflection image.
    EXPECT_EQ(s.reflectionOptions, 3);
    EXPECT_EQ(s.reflectionImage, 1);
    ASSERT_EQ(object->clips.size(), 1u);
    // The " (sequence)" ending of the name turns the clip into an image sequence and is cut from
    // the file name, leaving "sky".
    EXPECT_EQ(object->clips[0]->type, LightWaveId("ISEQ"));
    EXPECT_EQ(object->clips[0]->fileName, "sky");
    EXPECT_EQ(object->clips[0]->digits, 3);
    EXPECT_EQ(object->clips[0]->contrast.value, 1.0f);
}

TEST_F(LightWaveLwobReaderTest, TexturesFromNamesAndTheirSubChunks) {
    // Sub-chunks after a texture name apply to that texture until the next name comes, so the
    // order of these pieces matters. The flags set both 0x1 and 0x4, two axis bits, to test which
    // one counts, and leave 0x40 clear so that the antialiasing values are checked with TAAS
    // alone.
    const std::string image =
        SubChunk("CTEX", Fields().S0("Cylindrical Image Map")) +
        SubChunk("TFLG", Fields().U2(0x1 | 0x4 | 0x8 | 0x10 | 0x20)) +
        SubChunk("TSIZ", Fields().F4s({2, 3, 4})) + SubChunk("TCTR", Fields().F4s({2, 0, 0})) +
        SubChunk("TFAL", Fields().F4s({0.5f, 0, 0})) + SubChunk("TVEL", Fields().F4s({1, 0, 0})) +
        SubChunk("TREF", Fields().S0("target")) + SubChunk("TOPC", Fields().F4(0.5f)) +
        SubChunk("TAAS", Fields().F4(0.25f)) + SubChunk("TIMG", Fields().S0("wood.tga")) +
        SubChunk("TAMP", Fields().F4(2)) + SubChunk("TFP0", Fields().F4(3)) +
        SubChunk("TFP1", Fields().F4(4)) + SubChunk("TCLR", Fields().U1(255).U1(0).U1(0).U1(0)) +
        SubChunk("TVAL", Fields().U2(512));
    // The same kinds of sub-chunk on a procedural, to show which of them depend on the texture's
    // type. Here 0x2 picks axis 1 and 0x40 turns antialiasing on at strength 1.
    const std::string procedural =
        SubChunk("DTEX", Fields().S0("Fractal Noise")) + SubChunk("TFLG", Fields().U2(0x2 | 0x40)) +
        SubChunk("TCLR", Fields().U1(0).U1(255).U1(0).U1(0)) + SubChunk("TVAL", Fields().U2(128)) +
        SubChunk("TAMP", Fields().F4(9)) + SubChunk("TIMG", Fields().S0("b.tga"));
    // The five further names cover the projections: Planar gives 0, Spherical 2, Cubic 3 and Front
    // 4, and a bare "Image Map" falls back to 0. Each id starts with another letter, which chooses
    // the channel list.
    const auto object = ReadObject(
        TriangleWith(image + procedural + SubChunk("BTEX", Fields().S0("Planar Image Map")) +
                     SubChunk("STEX", Fields().S0("Front Image Map")) +
                     SubChunk("LTEX", Fields().S0("Image Map")) +
                     SubChunk("RTEX", Fields().S0("Spherical Image Map")) +
                     SubChunk("TTEX", Fields().S0("Cubic Image Map"))));
    ASSERT_TRUE(object);
    const LightWaveSurface& s = OnlySurface(object);
    ASSERT_EQ(s.colorTextures.size(), 1u);
    const LightWaveTexture& t = s.colorTextures[0];
    EXPECT_EQ(t.type, LightWaveId("IMAP"));
    EXPECT_EQ(t.channel, LightWaveId("COLR"));
    EXPECT_EQ(t.imageMap.projection, 1);
    EXPECT_EQ(t.axis, 2);  // the later axis bit wins
    EXPECT_EQ(t.imageMap.axis, 2);
    EXPECT_EQ(t.mapping.coordinateSystem, 1);
    EXPECT_EQ(t.negative, 1);
    EXPECT_EQ(t.imageMap.pixelBlending, 1);
    EXPECT_EQ(t.mapping.size[2], 4.0f);
    EXPECT_EQ(t.mapping.falloff[0], 0.5f);
    EXPECT_EQ(t.mapping.referenceObject, "target");
    EXPECT_EQ(t.opacity, 0.5f);
    EXPECT_EQ(t.imageMap.antialiasStrength, 0.25f);
    EXPECT_EQ(t.imageMap.antialiasFlags, 1);
    EXPECT_EQ(t.imageMap.clip, 1);
    EXPECT_EQ(t.imageMap.amplitude.value, 2.0f);
    EXPECT_EQ(t.imageMap.widthRepeat.value, 3.0f);
    EXPECT_EQ(t.imageMap.heightRepeat.value, 4.0f);
    // TCLR is for procedurals; TVAL writes the procedural value, never the image map.
    EXPECT_EQ(t.procedural.value[0], 2.0f);
    EXPECT_EQ(t.procedural.value[1], 0.0f);
    EXPECT_EQ(t.imageMap.projection, 1);
    EXPECT_EQ(t.imageMap.clip, 1);

    // The velocity: x from the centre 2 at time 0 to 2 + 30 at time 1, continued linearly.
    EXPECT_EQ(t.mapping.centerEnvelope, 1);
    ASSERT_EQ(object->envelopes.size(), 3u);
    const LightWaveEnvelope& x = *object->envelopes[0];
    EXPECT_EQ(x.name, "Position.X");
    EXPECT_EQ(x.type, 0x301);
    EXPECT_EQ(x.index, 1);
    EXPECT_EQ(x.Evaluate(0), 2.0f);
    EXPECT_EQ(x.Evaluate(1), 32.0f);
    EXPECT_EQ(x.Evaluate(2), 62.0f);
    EXPECT_EQ(x.Evaluate(-1), -28.0f);
    EXPECT_EQ(object->envelopes[2]->name, "Position.Z");
    EXPECT_EQ(object->envelopes[2]->index, 3);
    // The y envelope has centre 0 and velocity 0, so it stays at 0 even far outside its keys.
    EXPECT_EQ(object->envelopes[1]->Evaluate(5), 0.0f);

    ASSERT_EQ(s.diffuseTextures.size(), 1u);
    const LightWaveTexture& p = s.diffuseTextures[0];
    EXPECT_EQ(p.type, LightWaveId("PROC"));
    EXPECT_EQ(p.procedural.name, "Fractal Noise");
    EXPECT_EQ(p.procedural.axis, 1);
    EXPECT_EQ(p.imageMap.antialiasStrength, 1.0f);
    EXPECT_EQ(p.procedural.value[0], 0.5f);  // TVAL after TCLR
    // TCLR wrote 0, 1, 0 and the later TVAL replaced just the first number with 128 / 256 = 0.5,
    // so the green 1.0 survives.
    EXPECT_EQ(p.procedural.value[1], 1.0f);
    EXPECT_EQ(p.imageMap.amplitude.value, 0.0f);  // TAMP is for image maps
    EXPECT_EQ(p.imageMap.clip, 2);                // a second image: a second clip
    ASSERT_EQ(object->clips.size(), 2u);
    EXPECT_EQ(object->clips[0]->type, LightWaveId("STIL"));
    EXPECT_EQ(object->clips[0]->fileName, "wood.tga");
    EXPECT_EQ(object->clips[1]->index, 2);

    // These textures had a name and no further sub-chunks, so the amplitude of 1 is the default an
    // image map starts with; the procedural above keeps 0.
    const std::pair<const std::vector<LightWaveTexture>*, int32_t> projections[] = {
        {&s.bumpTextures, 0},
        {&s.specularityTextures, 4},
        {&s.luminosityTextures, 0},
        {&s.reflectionTextures, 2},
        {&s.transparencyTextures, 3}};
    for (const auto& [list, projection] : projections) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0].type, LightWaveId("IMAP"));
        EXPECT_EQ((*list)[0].imageMap.projection, projection);
        EXPECT_EQ((*list)[0].imageMap.amplitude.value, 1.0f);
        EXPECT_TRUE((*list)[0].procedural.name.empty());
    }
}

TEST_F(LightWaveLwobReaderTest, ClipNamesAndTheirIndices) {
    // One object serves all rows on purpose: the returned index counts the clips added so far,
    // starting at one.
    LightWaveObject object;
    struct Case {
        const char* name;
        uint32_t type;
        const char* fileName;
    };
    const Case cases[] = {
        {"a.tga", LightWaveId("STIL"), "a.tga"},
        {"frames (sequence)", LightWaveId("ISEQ"), "frames"},
        {"(sequence)", LightWaveId("ISEQ"), ""},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        // AddClipLwob needs no reader instance, just the name and the object whose clip list
        // grows. The index is raised here so that it also serves the lookup below.
        EXPECT_EQ(LightWaveObjectReader::AddClipLwob(c.name, object), ++index);
        const LightWaveClip* clip = LightWaveClip::Find(object.clips, index);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->type, c.type) << c.name;
        EXPECT_EQ(clip->fileName, c.fileName) << c.name;
    }
    // An index that no clip carries gives null and not the nearest clip.
    EXPECT_EQ(LightWaveClip::Find(object.clips, 9), nullptr);
}

TEST_F(LightWaveLwobReaderTest, MalformedSurfacesFail) {
    // Three ways to run out of bytes: a colour with one byte, a size with one float of three, and
    // two letters where a four-letter id must stand. CTEX comes before TSIZ because without a
    // current texture the size would have nowhere to go. The reported id is the enclosing SURF and
    // not the sub-chunk.
    for (const std::string& sub :
         {SubChunk("COLR", Fields().U1(1)),
          SubChunk("CTEX", "ab") + SubChunk("TSIZ", Fields().F4(1)), std::string("FL")}) {
        uint32_t id = 0;
        EXPECT_FALSE(ReadObject(TriangleWith(sub), &id));
        EXPECT_EQ(id, LightWaveId("SURF"));
    }
}

}  // namespace
}  // namespace QOR
