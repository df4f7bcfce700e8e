// The SURF and CLIP chunks of LWO2 forms: every surface sub-chunk, texture blocks (header,
// mapping, image map, procedural, gradient), shader blocks, ordinal order, clips of every
// source with their sub-chunks, and what makes them fail.
#include <gtest/gtest.h>

#include <functional>

#include "LightWaveFileWriter.h"
#include "import/lightwave/LightWaveChunkReader.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"

namespace QOR {
namespace {

using namespace Test;

// Builds surface and clip records as byte strings in memory, hands them to the object reader
// without a surrounding file, and checks the fields of the result. Small builders nest sub-chunks
// inside blocks and blocks inside a surface, so each test spells out only the bytes it is about. A
// record that can't be read comes back as a null pointer, which is why the tests assert the result
// before looking into it. The later tests use this to check that damage at any tested depth
// rejects the whole record.
std::unique_ptr<LightWaveSurface> ReadSurface(const std::string& data) {
    ByteReader bytes(data.data(), int32_t(data.size()), true);
    LightWaveChunkReader chunk(bytes);
    return LightWaveObjectReader::ReadSurface(chunk);
}

// The clip counterpart of ReadSurface. The reader objects end with this call, and the tests pass
// temporary strings, so the returned clip must own its names and data rather than point into the
// bytes.
std::unique_ptr<LightWaveClip> ReadClip(const std::string& data) {
    ByteReader bytes(data.data(), int32_t(data.size()), true);
    LightWaveChunkReader chunk(bytes);
    return LightWaveObjectReader::ReadClip(chunk);
}

// A surface named "s" with the sub-chunks.
std::string SurfaceData(const std::string& subChunks) {
    // Two zero-terminated strings, the name and the source surface, come before the first
    // sub-chunk. Leaving either out would make the reader take sub-chunk bytes for text.
    return Fields().S0("s").S0("base").Raw(subChunks);
}

// F4 and VX envelope.
std::string ValueEnvelope(float value, uint32_t envelope) {
    // VX is the format's variable-length index: two bytes for values below 0xFF00, four bytes from
    // there on. The sub-chunk's length therefore depends on the envelope number.
    return Fields().F4(value).VX(envelope);
}

// Only the smoothing angle is given, so the other values checked here must come from the defaults.
// The default colour 0.78431 is 200 / 255, the same in all three components.
TEST(LightWaveSurfaceChunks, ASurfaceKeepsItsDefaultsBesideWhatItGives) {
    const auto surface = ReadSurface(SurfaceData(SubChunk("SMAN", Fields().F4(0.5f))));
    ASSERT_TRUE(surface);
    const LightWaveSurface& s = *surface;
    EXPECT_EQ(s.name, "s");
    EXPECT_EQ(s.source, "base");
    EXPECT_EQ(s.smoothingAngle, 0.5f);
    for (float c : s.color) EXPECT_EQ(c, 0.78431f);
    EXPECT_EQ(s.diffuse.value, 1.0f);
    EXPECT_EQ(s.glossiness.value, 0.4f);
    EXPECT_EQ(s.bump.value, 1.0f);
    EXPECT_EQ(s.refractiveIndex.value, 1.0f);
    EXPECT_EQ(s.sides, 1);
    EXPECT_EQ(s.luminosity.value, 0.0f);
}

// Runs two tables. Sub-chunks that hold one value and an envelope share a check through a pointer
// to member; the rest bring their own check. Each entry is read into a fresh surface, so no result
// can leak from one case into the next.
TEST(LightWaveSurfaceChunks, EverySurfaceSubChunkSetsItsField) {
    using Check = std::function<void(const LightWaveSurface&)>;
    // The ID also labels failures. Where it occurs more than once, as LINE does, the label alone
    // doesn't tell which payload failed.
    struct Case {
        const char* id;
        std::string data;
        Check check;
    };
    // Values with envelopes: each sets its value and envelope.
    const std::pair<const char*, LightWaveValue LightWaveSurface::*> values[] = {
        {"LUMI", &LightWaveSurface::luminosity},
        {"DIFF", &LightWaveSurface::diffuse},
        {"\x53PEC", &LightWaveSurface::specularity},
        {"GLOS", &LightWaveSurface::glossiness},
        {"REFL", &LightWaveSurface::reflection},
        {"RSAN", &LightWaveSurface::reflectionSeamAngle},
        {"RBLR", &LightWaveSurface::reflectionBlur},
        {"TRAN", &LightWaveSurface::transparency},
        {"TBLR", &LightWaveSurface::refractionBlur},
        {"RIND", &LightWaveSurface::refractiveIndex},
        {"TRNL", &LightWaveSurface::translucency},
        {"BUMP", &LightWaveSurface::bump},
        {"CLRH", &LightWaveSurface::colorHighlights},
        {"CLRF", &LightWaveSurface::colorFilter},
        {"ADTR", &LightWaveSurface::additiveTransparency},
        {"SHRP", &LightWaveSurface::diffuseSharpness},
        {"GVAL", &LightWaveSurface::glow},
    };
    for (const auto& [id, field] : values) {
        // 0.25 differs from the defaults checked in the test above, and 300 doesn't fit in one
        // byte, so a field that was skipped or read too narrowly shows up.
        const auto surface = ReadSurface(SurfaceData(SubChunk(id, ValueEnvelope(0.25f, 300))));
        ASSERT_TRUE(surface) << id;
        EXPECT_EQ(((*surface).*field).value, 0.25f) << id;
        EXPECT_EQ(((*surface).*field).envelope, 300) << id;
    }

    const Case cases[] = {
        {"COLR", Fields().F4s({0.1f, 0.2f, 0.3f}).VX(70000).Str(),
         [](const LightWaveSurface& s) {
             EXPECT_EQ(s.color[2], 0.3f);
             // 70000 is above 0xFF00, so this envelope takes the four-byte index form, whereas the
             // table above uses the two-byte form.
             EXPECT_EQ(s.colorEnvelope, 70000);
         }},
        {"RFOP", Fields().U2(2).Str(), [](const auto& s) { EXPECT_EQ(s.reflectionOptions, 2); }},
        {"RIMG", Fields().VX(3).Str(), [](const auto& s) { EXPECT_EQ(s.reflectionImage, 3); }},
        {"TROP", Fields().U2(1).Str(), [](const auto& s) { EXPECT_EQ(s.transparencyOptions, 1); }},
        {"TIMG", Fields().VX(4).Str(), [](const auto& s) { EXPECT_EQ(s.transparencyImage, 4); }},
        {"SIDE", Fields().U2(3).Str(), [](const auto& s) { EXPECT_EQ(s.sides, 3); }},
        {"ALPH", Fields().U2(1).F4(0.5f).Str(),
         [](const auto& s) {
             EXPECT_EQ(s.alphaMode, 1);
             EXPECT_EQ(s.alpha, 0.5f);
         }},
        {"AVAL", Fields().F4(0.75f).Str(),
         [](const auto& s) {
             EXPECT_EQ(s.alpha, 0.75f);
             // AVAL carries only the alpha value, so the mode stays 0; ALPH above sets both.
             EXPECT_EQ(s.alphaMode, 0);
         }},
        {"LINE", "",
         [](const auto& s) {
             // The LINE payload is optional from the end backwards. An empty one still switches
             // lines on, and flags, size and envelope may then follow in that order, each left at
             // 0 when the sub-chunk stops before it. The next three cases add one field at a time.
             EXPECT_EQ(s.lineEnabled, 1);
             EXPECT_EQ(s.lineFlags, 0);
             EXPECT_EQ(s.lineSize.value, 0.0f);
         }},
        {"LINE", Fields().U2(5).Str(),
         [](const auto& s) {
             EXPECT_EQ(s.lineFlags, 5);
             EXPECT_EQ(s.lineSize.value, 0.0f);
         }},
        {"LINE", Fields().U2(5).F4(2.0f).Str(),
         [](const auto& s) {
             EXPECT_EQ(s.lineSize.value, 2.0f);
             EXPECT_EQ(s.lineSize.envelope, 0);
         }},
        {"LINE", Fields().U2(5).F4(2.0f).VX(9).Str(),
         [](const auto& s) { EXPECT_EQ(s.lineSize.envelope, 9); }},
        {"VCOL", Fields().F4(0.5f).VX(2).Id("RGBA").S0("paint").Str(),
         [](const auto& s) {
             EXPECT_EQ(s.vertexColorIntensity.value, 0.5f);
             EXPECT_EQ(s.vertexColorIntensity.envelope, 2);
             EXPECT_EQ(s.vertexColorMapType, LightWaveId("RGBA"));
             EXPECT_EQ(s.vertexColorMapName, "paint");
         }},
        {"CMNT", Fields().S0("note").Str(), [](const auto& s) { EXPECT_EQ(s.comment, "note"); }},
        {"ZZZZ", "anything", [](const auto& s) { EXPECT_EQ(s.diffuse.value, 1.0f); }},
    };
    // The ZZZZ entry at the end of the table has an ID the reader doesn't know. It must be passed
    // over without failing the surface, leaving the diffuse default of 1.
    for (const Case& c : cases) {
        const auto surface = ReadSurface(SurfaceData(SubChunk(c.id, c.data)));
        ASSERT_TRUE(surface) << c.id;
        c.check(*surface);
    }
}

// A texture block: the header sub-chunk (whose ID is the block type) and the body.
std::string Block(const char* type, const std::string& ordinal, const std::string& header,
                  const std::string& body) {
    // The first sub-chunk inside BLOK names the block type and holds the ordinal string followed
    // by the header's own sub-chunks. The body follows it as a sibling, not inside it, so the same
    // ID can mean different things in the two places.
    return SubChunk("BLOK", SubChunk(type, Fields().S0(ordinal).Raw(header)) + body);
}

// The channel decides which of the surface's texture lists receives the block: COLR goes to the
// colour textures, DIFF to the diffuse ones and TRAN to the transparency ones.
std::string Channel(const char* channel) { return SubChunk("CHAN", Fields().Id(channel)); }

// The nine vector components and the four envelopes each have their own number, so a field read
// from the wrong place can't pass by chance.
std::string Mapping() {
    return SubChunk("TMAP", SubChunk("CNTR", Fields().F4s({1, 2, 3}).VX(1)) +
                                SubChunk("SIZE", Fields().F4s({4, 5, 6}).VX(2)) +
                                SubChunk("ROTA", Fields().F4s({7, 8, 9}).VX(3)) +
                                SubChunk("FALL", Fields().U2(2).F4s({0.1f, 0.2f, 0.3f}).VX(4)) +
                                SubChunk("OREF", Fields().S0("null")) +
                                SubChunk("CSYS", Fields().U2(1)));
}

// AXIS appears twice on purpose: 2 in the header and 1 in the body. The first must end up in the
// texture and the second in its image map, which shows that the two levels are read separately.
TEST(LightWaveSurfaceChunks, ImageMapBlocksReadTheirHeaderMappingAndBody) {
    const std::string header = Channel("COLR") + SubChunk("ENAB", Fields().U2(0)) +
                               SubChunk("OPAC", Fields().U2(7).F4(0.5f).VX(5)) +
                               SubChunk("NEGA", Fields().U2(1)) + SubChunk("AXIS", Fields().U2(2));
    const std::string body =
        Mapping() + SubChunk("PROJ", Fields().U2(5)) + SubChunk("AXIS", Fields().U2(1)) +
        SubChunk("IMAG", Fields().VX(3)) + SubChunk("WRAP", Fields().U2(1).U2(2)) +
        SubChunk("WRPW", ValueEnvelope(2, 6)) + SubChunk("WRPH", ValueEnvelope(3, 7)) +
        SubChunk("VMAP", Fields().S0("uvmap")) + SubChunk("AAST", Fields().U2(1).F4(0.8f)) +
        SubChunk("PIXB", Fields().U2(1)) + SubChunk("STCK", ValueEnvelope(0.4f, 8)) +
        SubChunk("TAMP", ValueEnvelope(1.5f, 9)) + SubChunk("ZZZZ", "ignored");
    const auto surface = ReadSurface(SurfaceData(Block("IMAP", "\x80", header, body)));
    ASSERT_TRUE(surface);
    ASSERT_EQ(surface->colorTextures.size(), 1u);
    // The unknown ZZZZ sub-chunk at the end of the body must not cost the block its place in this
    // list.
    const LightWaveTexture& t = surface->colorTextures[0];
    EXPECT_EQ(t.type, LightWaveId("IMAP"));
    EXPECT_EQ(t.channel, LightWaveId("COLR"));
    EXPECT_EQ(t.ordinal, "\x80");
    EXPECT_EQ(t.enabled, 0);
    EXPECT_EQ(t.opacityType, 7);
    EXPECT_EQ(t.opacity, 0.5f);
    EXPECT_EQ(t.opacityEnvelope, 5);
    EXPECT_EQ(t.negative, 1);
    EXPECT_EQ(t.axis, 2);
    const LightWaveTextureMapping& m = t.mapping;
    EXPECT_EQ(m.center[2], 3.0f);
    EXPECT_EQ(m.centerEnvelope, 1);
    EXPECT_EQ(m.size[0], 4.0f);
    EXPECT_EQ(m.sizeEnvelope, 2);
    EXPECT_EQ(m.rotation[1], 8.0f);
    EXPECT_EQ(m.rotationEnvelope, 3);
    EXPECT_EQ(m.falloffType, 2);
    EXPECT_EQ(m.falloff[2], 0.3f);
    EXPECT_EQ(m.falloffEnvelope, 4);
    EXPECT_EQ(m.referenceObject, "null");
    EXPECT_EQ(m.coordinateSystem, 1);
    const LightWaveImageMap& i = t.imageMap;
    EXPECT_EQ(i.projection, 5);
    EXPECT_EQ(i.axis, 1);
    EXPECT_EQ(i.clip, 3);
    EXPECT_EQ(i.widthWrap, 1);
    EXPECT_EQ(i.heightWrap, 2);
    EXPECT_EQ(i.widthRepeat.value, 2.0f);
    EXPECT_EQ(i.heightRepeat.envelope, 7);
    EXPECT_EQ(i.vertexMapName, "uvmap");
    EXPECT_EQ(i.antialiasFlags, 1);
    EXPECT_EQ(i.antialiasStrength, 0.8f);
    EXPECT_EQ(i.pixelBlending, 1);
    EXPECT_EQ(i.sticky.value, 0.4f);
    EXPECT_EQ(i.amplitude.value, 1.5f);
    EXPECT_EQ(i.amplitude.envelope, 9);
}

// Covers the two other texture types in one surface. The three procedural blocks differ in the
// length of VALU, and the gradient block goes to another channel, so each list can be checked by
// itself.
TEST(LightWaveSurfaceChunks, ProceduralAndGradientBlocks) {
    Fields keys;
    // Each key is a position and four colour components, five floats of 4 bytes. The second key is
    // thus position 1 with colour (0, 1, 0, 0.5).
    keys.F4s({0, 1, 0, 0, 1, 1, 0, 1, 0, 0.5f});  // two keys of 20 bytes
    const std::string body =
        Block("PROC", "\x01", Channel("DIFF"),
              Mapping() + SubChunk("AXIS", Fields().U2(1)) + SubChunk("VALU", Fields().F4(0.5f)) +
                  SubChunk("FUNC", Fields().S0("Turbulence").Raw("data"))) +
        Block("PROC", "\x02", Channel("DIFF"), SubChunk("VALU", Fields().F4s({1, 2}))) +
        Block("PROC", "\x03", Channel("DIFF"), SubChunk("VALU", Fields().F4s({1, 2, 3}))) +
        Block("GRAD", "\x01", Channel("TRAN"),
              SubChunk("PNAM", Fields().S0("Distance")) + SubChunk("INAM", Fields().S0("Camera")) +
                  SubChunk("GRST", Fields().F4(-1)) + SubChunk("GREN", Fields().F4(2)) +
                  SubChunk("GRPT", Fields().U2(3)) + SubChunk("FKEY", keys) +
                  SubChunk("IKEY", Fields().U2(1).U2(2)));
    const auto surface = ReadSurface(SurfaceData(body));
    ASSERT_TRUE(surface);
    const auto& procedurals = surface->diffuseTextures;
    ASSERT_EQ(procedurals.size(), 3u);
    const LightWaveProcedural& p = procedurals[0].procedural;
    EXPECT_EQ(p.axis, 1);
    EXPECT_EQ(p.name, "Turbulence");
    // The function's data is whatever remains after the name. "Turbulence" and its terminator take
    // 11 bytes and a pad byte makes 12, so the data must start after the padding.
    EXPECT_EQ(std::string(p.data.begin(), p.data.end()), "data");
    // One, two and three values by the sub-chunk's length.
    EXPECT_EQ(p.value[0], 0.5f);
    // A VALU of 4 bytes fills only the first component and leaves the others at 0; 8 bytes fill
    // two and 12 bytes fill three.
    EXPECT_EQ(p.value[1], 0.0f);
    EXPECT_EQ(procedurals[1].procedural.value[1], 2.0f);
    EXPECT_EQ(procedurals[1].procedural.value[2], 0.0f);
    EXPECT_EQ(procedurals[2].procedural.value[2], 3.0f);
    EXPECT_EQ(procedurals[0].mapping.size[1], 5.0f);

    ASSERT_EQ(surface->transparencyTextures.size(), 1u);
    const LightWaveGradient& g = surface->transparencyTextures[0].gradient;
    EXPECT_EQ(g.parameterName, "Distance");
    EXPECT_EQ(g.itemName, "Camera");
    EXPECT_EQ(g.start, -1.0f);
    EXPECT_EQ(g.end, 2.0f);
    EXPECT_EQ(g.repeat, 3);
    ASSERT_EQ(g.keys.size(), 2u);
    EXPECT_EQ(g.keys[1].position, 1.0f);
    EXPECT_EQ(g.keys[1].color[3], 0.5f);
    // IKEY holds one two-byte code per key and has no count of its own, so 4 bytes give two
    // entries.
    ASSERT_EQ(g.interpolations.size(), 2u);
    EXPECT_EQ(g.interpolations[1], 2);
}

TEST(LightWaveSurfaceChunks, TexturesAndShadersKeepOrdinalOrder) {
    // The colour blocks are written with ordinals 0x80, 0x7F and 0x80. Only the last one names a
    // clip, which is what tells the two equal ordinals apart after sorting.
    const std::string body =
        Block("IMAP", "\x80", Channel("COLR"), "") + Block("IMAP", "\x7F", Channel("COLR"), "") +
        Block("IMAP", "\x80", Channel("COLR"), SubChunk("IMAG", Fields().VX(2))) +
        Block("IMAP", "\x10", Channel("XXXX"), "") +  // no such channel: dropped
        SubChunk("BLOK", SubChunk("VMAP", Fields().S0("\x01")) + "xx") +  // no such block
        SubChunk("BLOK", SubChunk("SHDR", Fields().S0("b").Raw(SubChunk("ENAB", Fields().U2(1)))) +
                             SubChunk("FUNC", Fields().S0("Second").Raw("xyz!"))) +
        SubChunk("BLOK", SubChunk("SHDR", Fields().S0("a").Raw(SubChunk("NAME", "nn"))) +
                             SubChunk("ZZZZ", "") + SubChunk("FUNC", Fields().S0("First")));
    const auto surface = ReadSurface(SurfaceData(body));
    ASSERT_TRUE(surface);
    const auto& colors = surface->colorTextures;
    // Five of the blocks are not shaders, but only three land here: the unknown channel and the
    // unknown block type are dropped without failing the surface.
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0].ordinal, "\x7F");   // unsigned bytes: 0x7F before 0x80
    EXPECT_EQ(colors[1].imageMap.clip, 0);  // equal ordinals keep their order
    EXPECT_EQ(colors[2].imageMap.clip, 2);
    ASSERT_EQ(surface->shaders.size(), 2u);
    // The shaders were written as "b" and then "a", so this order can come only from sorting by
    // ordinal. The unknown sub-chunks in the header and body of "a" must not keep its FUNC from
    // being read.
    EXPECT_EQ(surface->shaders[0].name, "First");
    EXPECT_EQ(surface->shaders[0].flags, 0);  // no ENAB
    EXPECT_TRUE(surface->shaders[0].data.empty());
    EXPECT_EQ(surface->shaders[1].name, "Second");
    EXPECT_EQ(surface->shaders[1].flags, 1);
    EXPECT_EQ(std::string(surface->shaders[1].data.begin(), surface->shaders[1].data.end()),
              "xyz!");
}

// A clip starts with a four-byte index and its source sub-chunk; modifiers such as contrast and
// filters follow. The source's ID becomes the clip's type and decides how its fields are laid out,
// so each source is read as a clip of its own.
TEST(LightWaveSurfaceChunks, ClipsOfEverySourceWithTheirSubChunks) {
    // PFLT occurs twice because filters are collected in a list, where a second one must be added
    // and not replace the first.
    const std::string further =
        SubChunk("TIME", Fields().F4s({1, 2, 30})) + SubChunk("CONT", ValueEnvelope(0.5f, 1)) +
        SubChunk("BRIT", ValueEnvelope(0.6f, 2)) + SubChunk("SATR", ValueEnvelope(0.7f, 3)) +
        SubChunk("HUE ", ValueEnvelope(0.8f, 4)) + SubChunk("GAMM", ValueEnvelope(2.2f, 5)) +
        SubChunk("NEGA", Fields().U2(1)) + SubChunk("IFLT", Fields().S0("Blur").U2(3).Raw("ab")) +
        SubChunk("PFLT", Fields().S0("Pixel").U2(0)) + SubChunk("PFLT", Fields().S0("More").U2(1));
    const auto still =
        ReadClip(Fields().U4(7).Raw(SubChunk("STIL", Fields().S0("a.png"))).Raw(further));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->index, 7);
    EXPECT_EQ(still->type, LightWaveId("STIL"));
    EXPECT_EQ(still->fileName, "a.png");
    EXPECT_EQ(still->startTime, 1.0f);
    EXPECT_EQ(still->frameRate, 30.0f);
    EXPECT_EQ(still->contrast.value, 0.5f);
    EXPECT_EQ(still->brightness.envelope, 2);
    EXPECT_EQ(still->saturation.value, 0.7f);
    EXPECT_EQ(still->hue.value, 0.8f);
    EXPECT_EQ(still->gamma.envelope, 5);
    EXPECT_EQ(still->negative, 1);
    ASSERT_EQ(still->imageFilters.size(), 1u);
    EXPECT_EQ(still->imageFilters[0].name, "Blur");
    EXPECT_EQ(still->imageFilters[0].flags, 3);
    // After the name and the two-byte flags, the rest of the filter sub-chunk is its data, here
    // the 2 bytes "ab".
    EXPECT_EQ(still->imageFilters[0].data.size(), 2u);
    ASSERT_EQ(still->pixelFilters.size(), 2u);
    EXPECT_EQ(still->pixelFilters[1].name, "More");

    const auto sequence = ReadClip(Fields().U4(1).Raw(
        SubChunk("ISEQ", Fields().U1(3).U1(1).U2(0xFFFE).U2(1).U2(40).S0("img").S0(".tga"))));
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->digits, 3);
    EXPECT_EQ(sequence->sequenceFlags, 1);
    // The offset is a signed 16-bit number: 0xFFFE is 65534 unsigned, and 65534 - 65536 = -2.
    EXPECT_EQ(sequence->sequenceOffset, -2);
    EXPECT_EQ(sequence->sequenceEnd, 40);
    EXPECT_EQ(sequence->fileName, "img");
    EXPECT_EQ(sequence->secondName, ".tga");
    EXPECT_EQ(sequence->contrast.value, 1.0f);  // defaults without sub-chunks
    EXPECT_EQ(sequence->hue.value, 0.0f);

    const auto movie = ReadClip(
        Fields().U4(2).Raw(SubChunk("ANIM", Fields().S0("m.avi").S0("server").Raw("raw"))));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->secondName, "server");
    EXPECT_EQ(movie->animationData.size(), 4u);  // "raw" and the pad byte
    const auto reference =
        ReadClip(Fields().U4(3).Raw(SubChunk("XREF", Fields().U4(7).S0("a.png"))));
    ASSERT_TRUE(reference);
    // The index of the clip referred to is kept apart from the clip's own index, which is 3 here.
    EXPECT_EQ(reference->referenceIndex, 7);
    EXPECT_EQ(reference->fileName, "a.png");
    const auto cycling =
        ReadClip(Fields().U4(4).Raw(SubChunk("STCC", Fields().U2(0xFFFF).U2(5).S0("c.iff"))));
    ASSERT_TRUE(cycling);
    // The cycle limits are signed as well, so 0xFFFF reads as -1 and not 65535.
    EXPECT_EQ(cycling->cycleLow, -1);
    EXPECT_EQ(cycling->cycleHigh, 5);
}

// Each case breaks one length or terminator, and the whole record must be refused, with no partly
// filled surface or clip returned.
TEST(LightWaveSurfaceChunks, MalformedSubChunksFailTheirRecord) {
    // The read is stored as a function, so it runs in the loop at the end, where a failure is
    // reported under the case's name.
    struct Case {
        const char* name;
        std::function<bool()> read;
    };
    const Case cases[] = {
        {"surface field past its sub-chunk",
         [] { return bool(ReadSurface(SurfaceData(SubChunk("COLR", Fields().F4(1))))); }},
        {"surface sub-chunk header cut short",
         [] { return bool(ReadSurface(SurfaceData(SubChunk("SMAN", Fields().F4(1)) + "SI"))); }},
        {"texture header past its block",
         [] {
             // The header claims 40 bytes, but only the 2 bytes of "x" and its terminator are left
             // in the block.
             return bool(
                 ReadSurface(SurfaceData(SubChunk("BLOK", Fields().Id("IMAP").U2(40).S0("x")))));
         }},
        {"texture mapping field cut short",
         [] {
             // The centre needs three floats, 12 bytes, and gets 4. The error arises inside CNTR,
             // TMAP and BLOK and still has to reach the surface.
             return bool(ReadSurface(
                 SurfaceData(Block("IMAP", "x", Channel("COLR"),
                                   SubChunk("TMAP", SubChunk("CNTR", Fields().F4(1)))))));
         }},
        {"shader name unterminated",
         [] {
             // Two letters fill the sub-chunk with no zero byte, so the name must not be read on
             // beyond its end.
             return bool(ReadSurface(SurfaceData(
                 SubChunk("BLOK", SubChunk("SHDR", Fields().S0("a")) + SubChunk("FUNC", "ab")))));
         }},
        {"clip without a source", [] { return bool(ReadClip(Fields().U4(1).Str())); }},
        {"clip source field past its sub-chunk",
         [] { return bool(ReadClip(Fields().U4(1).Raw(SubChunk("XREF", Fields().U2(1))))); }},
        {"clip sub-chunk running past the clip",
         [] {
             // The source itself is valid. NEGA then declares 8 bytes where only 2 remain, so a
             // clip must also be refused for damage that follows a good source.
             return bool(ReadClip(
                 Fields().U4(1).Raw(SubChunk("STIL", Fields().S0("a"))).Id("NEGA").U2(8).U2(1)));
         }},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.read()) << c.name;
}

}  // namespace
}  // namespace QOR
