// The chunks of the older LWOB form that differ from LWO2: polygons with their surface
// numbers, and surfaces whose texture descriptions become texture layers, clips for image
// names and position envelopes for texture velocities.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "import/lightwave/LightWaveChunkReader.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"

namespace QOR {

namespace {

// The texture sub-chunks of an LWOB surface and the channels they describe.
struct TextureKind {
    uint32_t id;
    uint32_t channel;
};
// ReadSurfaceLwob starts a new texture in the channel's list for each of these IDs. The channel
// has to be one that TexturesOf knows, as its result is used there without a check.
constexpr TextureKind TEXTURE_KINDS[] = {
    {LightWaveId("CTEX"), LightWaveId("COLR")}, {LightWaveId("DTEX"), LightWaveId("DIFF")},
    {LightWaveId("STEX"), SPECULARITY_ID},      {LightWaveId("RTEX"), LightWaveId("REFL")},
    {LightWaveId("TTEX"), LightWaveId("TRAN")}, {LightWaveId("LTEX"), LightWaveId("LUMI")},
    {LightWaveId("BTEX"), LightWaveId("BUMP")},
};

// Surface sub-chunks of one value.
struct SurfaceValue {
    // The unnamed namespace keeps this type apart from the one of the same name in
    // LightWaveObjectReaderChunks.cpp. The values here have no envelope index in the file.
    uint32_t id;
    LightWaveValue LightWaveSurface::*value;
};
// An I2 value in 1/256 units.
constexpr SurfaceValue FIXED_VALUES[] = {
    {LightWaveId("LUMI"), &LightWaveSurface::luminosity},
    {LightWaveId("DIFF"), &LightWaveSurface::diffuse},
    {SPECULARITY_ID, &LightWaveSurface::specularity},
    {LightWaveId("REFL"), &LightWaveSurface::reflection},
    {LightWaveId("TRAN"), &LightWaveSurface::transparency},
};
// An F4 value.
constexpr SurfaceValue FLOAT_VALUES[] = {
    {LightWaveId("VLUM"), &LightWaveSurface::luminosity},
    {LightWaveId("VDIF"), &LightWaveSurface::diffuse},
    {LightWaveId("VSPC"), &LightWaveSurface::specularity},
    {LightWaveId("RSAN"), &LightWaveSurface::reflectionSeamAngle},
    {LightWaveId("RIND"), &LightWaveSurface::refractiveIndex},
    {LightWaveId("RBLR"), &LightWaveSurface::reflectionBlur},
    {LightWaveId("TBLR"), &LightWaveSurface::refractionBlur},
};

// The value of the sub-chunk ID in the table, or null.
template <size_t N>
LightWaveValue* ValueOf(const SurfaceValue (&table)[N], uint32_t id, LightWaveSurface& s) {
    // The array's length is a template argument, so tables of different lengths share this search.
    // The pointer leads into the surface passed in and is valid as long as that surface is.
    for (const SurfaceValue& entry : table)
        if (entry.id == id) return &(s.*entry.value);
    return nullptr;
}

// Surface FLAG bits.
enum SurfaceFlag : uint16_t {
    // Bits that are not listed are ignored by ApplySurfaceFlags.
    SF_SMOOTHING = 0x4,
    SF_COLOR_HIGHLIGHTS = 0x8,
    SF_COLOR_FILTER = 0x10,
    SF_DIFFUSE_SHARPNESS = 0x80,
    SF_DOUBLE_SIDED = 0x100,
    SF_ADDITIVE = 0x200
};

// Texture TFLG bits.
enum TextureFlag : uint16_t {
    // The three axis bits are separate flags, not a number; ApplyTextureFlags turns them into 0, 1
    // or 2.
    TF_AXIS_X = 0x1,
    TF_AXIS_Y = 0x2,
    TF_AXIS_Z = 0x4,
    TF_WORLD_COORDINATES = 0x8,
    TF_NEGATIVE = 0x10,
    TF_PIXEL_BLENDING = 0x20,
    TF_ANTIALIASING = 0x40
};

// About 89.5 degrees, so faces that meet at a right angle stay sharp when normals are smoothed.
constexpr float SMOOTHING_ANGLE = 1.56207f;   // radians, of the smoothing flag
constexpr float GLOSSINESS_SCALE = 20.7944f;  // ln of the largest glossiness, 1024 ^ 3
constexpr float FRAMES_PER_SECOND = 30.0f;    // of texture velocities

// A sub-chunk's data as a text: the bytes up to the first zero.
std::string DataText(LightWaveChunkReader& sub) {
    // If there is no zero byte, the search ends at the end of the data and all of it becomes the
    // text.
    const std::vector<char> data = sub.Rest();
    return std::string(data.begin(), std::find(data.begin(), data.end(), '\0'));
}

// 256 stands for 1, so 128 gives 0.5 and 64 gives 0.25. The number is signed, and values below 0
// or above 1 are passed on as they are.
float Fixed(LightWaveChunkReader& sub) { return float(sub.I2()) / 256.0f; }

void ReadColor(LightWaveChunkReader& sub, float color[3]) {
    // Maps 0 to 255 onto 0 to 1, so a byte of 51 becomes 0.2.
    for (int i = 0; i < 3; ++i) color[i] = float(sub.U1()) / 255.0f;
}

// A set bit writes a value, a clear one leaves the field alone. FLAG therefore does not undo what
// other sub-chunks have set, and a later SMAN replaces the angle given here.
void ApplySurfaceFlags(uint16_t flags, LightWaveSurface& s) {
    if (flags & SF_SMOOTHING) s.smoothingAngle = SMOOTHING_ANGLE;
    if (flags & SF_COLOR_HIGHLIGHTS) s.colorHighlights.value = 1.0f;
    if (flags & SF_COLOR_FILTER) s.colorFilter.value = 1.0f;
    if (flags & SF_DIFFUSE_SHARPNESS) s.diffuseSharpness.value = 0.5f;
    if (flags & SF_DOUBLE_SIDED) s.sides = 3;
    if (flags & SF_ADDITIVE) s.additiveTransparency.value = 1.0f;
}

void ApplyTextureFlags(uint16_t flags, LightWaveTexture& t) {
    // -1 means that no axis bit is set and the defaults stay. With several bits the last test
    // wins: 0x5 (X and Z) gives 2.
    int axis = -1;
    if (flags & TF_AXIS_X) axis = 0;
    if (flags & TF_AXIS_Y) axis = 1;
    if (flags & TF_AXIS_Z) axis = 2;
    if (axis >= 0) {
        t.axis = int16_t(axis);
        // The image map and the procedural have axis fields of their own, so the type must be set
        // before the flags are applied; CreateTextureLwob does that.
        if (t.type == LightWaveId("IMAP")) t.imageMap.axis = axis;
        if (t.type == LightWaveId("PROC")) t.procedural.axis = axis;
    }
    if (flags & TF_WORLD_COORDINATES) t.mapping.coordinateSystem = 1;
    if (flags & TF_NEGATIVE) t.negative = 1;
    if (flags & TF_PIXEL_BLENDING) t.imageMap.pixelBlending = 1;
    // A TAAS that follows replaces this strength with its own.
    if (flags & TF_ANTIALIASING) {
        t.imageMap.antialiasFlags = 1;
        t.imageMap.antialiasStrength = 1.0f;
    }
}

// A sub-chunk that applies to the current texture; false for any other ID.
bool ReadTextureField(uint32_t id, LightWaveChunkReader& sub, LightWaveTexture& t,
                      LightWaveObject& object) {
    // Some IDs below have a meaning only for image maps. On a procedural they still count as
    // handled, but their data is not used.
    const bool image = t.type == LightWaveId("IMAP");
    switch (id) {
        case LightWaveId("TFLG"):
            ApplyTextureFlags(sub.U2(), t);
            break;
        case LightWaveId("TSIZ"):
            for (float& v : t.mapping.size) v = sub.F4();
            break;
        case LightWaveId("TCTR"):
            for (float& v : t.mapping.center) v = sub.F4();
            break;
        case LightWaveId("TFAL"):
            for (float& v : t.mapping.falloff) v = sub.F4();
            break;
        case LightWaveId("TVEL"): {
            float velocity[3];
            for (float& v : velocity) v = sub.F4();
            // The ID is known, so the answer is true, but envelopes are not made from a velocity
            // that was cut short.
            if (sub.Failed()) return true;
            // The envelopes start at the center read so far, so the order of TCTR and TVEL
            // matters. The texture keeps the index of the first envelope; those for Y and Z follow
            // it.
            t.mapping.centerEnvelope =
                LightWaveObjectReader::AddVelocityEnvelopes(t.mapping.center, velocity, object);
            break;
        }
        case LightWaveId("TREF"):
            t.mapping.referenceObject = DataText(sub);
            break;
        case LightWaveId("TOPC"):
            t.opacity = sub.F4();
            break;
        case LightWaveId("TAAS"):
            t.imageMap.antialiasStrength = sub.F4();
            t.imageMap.antialiasFlags = 1;
            break;
        case LightWaveId("TIMG"): {
            const std::string name = sub.S0();
            // As with TVEL, an incomplete name adds nothing to the object.
            if (sub.Failed()) return true;
            t.imageMap.clip = LightWaveObjectReader::AddClipLwob(name, object);
            break;
        }
        case LightWaveId("TAMP"):
            if (image) t.imageMap.amplitude.value = sub.F4();
            break;
        case LightWaveId("TFP0"):
            if (image) t.imageMap.widthRepeat.value = sub.F4();
            break;
        case LightWaveId("TFP1"):
            if (image) t.imageMap.heightRepeat.value = sub.F4();
            break;
        case LightWaveId("TCLR"):
            // Only a procedural has a color of its own here; the sub-chunk's three bytes fill the
            // three procedural values.
            if (t.type == LightWaveId("PROC")) ReadColor(sub, t.procedural.value);
            break;
        case LightWaveId("TVAL"):
            // The procedural value has storage of its own: an image map is left as it is.
            t.procedural.value[0] = Fixed(sub);
            break;
        default:
            // Sends the ID on to the surface's own switch in ReadSurfaceLwob.
            return false;
    }
    return true;
}

}  // namespace

// Goes through the chunk twice: the first pass counts polygons and corners, the second fills
// storage allocated at its final size. Both passes must read a polygon in the same way, or the
// corners would run past what was counted.
bool LightWaveObjectReader::ReadPolygonsLwob(LightWaveChunkReader& chunk, LightWaveLayer& layer) {
    if (chunk.Size() == 0) return true;
    // Fails early if the file holds fewer bytes than the chunk claims.
    if (chunk.Remaining() < chunk.Size()) return false;
    // Per polygon: U2 corner count, the U2 point indices, I2 surface number, and a U2 count
    // of detail polygons after a negative surface number (the details follow as polygons).
    int64_t polygonCount = 0, vertexCount = 0;
    while (!chunk.AtEnd()) {
        const int64_t n = chunk.U2();
        // A corner count larger than the remaining data ends the counting, and the polygons before
        // it are kept.
        if (chunk.Remaining() < 2 * n) break;
        chunk.Skip(2 * n);
        // The extra count is there only after a negative surface number. A triangle takes 2 + 6 +
        // 2 = 10 bytes, or 12 with details.
        if (chunk.I2() < 0) chunk.U2();
        if (chunk.Failed()) break;  // a polygon cut off by the chunk's end does not count
        ++polygonCount;
        vertexCount += n;
    }
    chunk.Rewind();
    // Must come before the corner pointer is taken, and nothing may grow the corner list while it
    // is filled, since each polygon keeps a pointer into it.
    layer.AllocatePolygons(int32_t(polygonCount), int32_t(vertexCount));
    LightWavePolygonList& list = layer.polygons;
    // Filling starts at the list's offsets, so polygons and corners from earlier chunks are not
    // touched.
    LightWavePolygonVertex* corner = list.vertices.data() + list.vertexOffset;
    for (size_t i = size_t(list.offset); i < list.polygons.size(); ++i) {
        LightWavePolygon& polygon = list.polygons[i];
        polygon.type = LightWaveId("FACE");
        polygon.vertexCount = chunk.U2();
        polygon.vertices = corner;
        // The file counts points from the start of their own chunk; the offset makes the index one
        // into the layer's whole list. With an offset of 100, a stored 2 becomes 102.
        for (int32_t k = 0; k < polygon.vertexCount; ++k, ++corner)
            corner->index = chunk.U2() + layer.points.offset;
        const int32_t surface = chunk.I2();
        // Surface numbers start at 1 and the sign only marks details, so 3 and -3 both give tag 2.
        // A 0 gives -1, which ResolveSurfaces refuses when the object has tags.
        polygon.surfaceTag = std::abs(surface) - 1;
        if (surface < 0) chunk.U2();
    }
    return !chunk.Failed();
}

// Works as a small state machine: a texture ID or SHDR starts a new entry, and the sub-chunks
// after it describe that entry until the next one starts. Image names and velocities add clips and
// envelopes to the object, and these stay there even if the surface fails and null is returned.
std::unique_ptr<LightWaveSurface> LightWaveObjectReader::ReadSurfaceLwob(
    LightWaveChunkReader& chunk, LightWaveObject& object) {
    auto surface = std::make_unique<LightWaveSurface>();
    LightWaveSurface& s = *surface;
    s.name = chunk.S0();
    // Points into one of the surface's texture lists. Growing a list can move its textures, but
    // the pointer is set anew after each push_back.
    LightWaveTexture* texture = nullptr;  // the texture that T... sub-chunks describe
    LightWavePlugin* shader = nullptr;    // the shader that SDAT gives data
    const bool read = chunk.ReadSubChunks([&](uint32_t id, LightWaveChunkReader& sub) {
        for (const TextureKind& kind : TEXTURE_KINDS) {
            if (kind.id != id) continue;
            std::vector<LightWaveTexture>& list = *s.TexturesOf(kind.channel);
            list.push_back(CreateTextureLwob(DataText(sub)));
            texture = &list.back();
            texture->channel = kind.channel;
            return true;
        }
        // The fixed and the float tables share some targets, such as LUMI and VLUM. If a surface
        // has both, the later one in the file counts.
        if (LightWaveValue* value = ValueOf(FIXED_VALUES, id, s)) {
            value->value = Fixed(sub);
            return true;
        }
        if (LightWaveValue* value = ValueOf(FLOAT_VALUES, id, s)) {
            value->value = sub.F4();
            return true;
        }
        // Before the first texture these IDs fall through to the switch, which ignores them.
        if (texture && ReadTextureField(id, sub, *texture, object)) return true;
        switch (id) {
            case LightWaveId("COLR"):
                ReadColor(sub, s.color);
                break;
            case LightWaveId("FLAG"):
                ApplySurfaceFlags(sub.U2(), s);
                break;
            case LightWaveId("GLOS"): {
                // A glossiness of 0 has no logarithm: it stays 0.
                const uint16_t g = sub.U2();
                // Maps the exponent onto a logarithmic scale from 0 to 1: 1 gives 0, 16 gives
                // about 0.133 and 1024 gives 6.931 / 20.794, or a third.
                s.glossiness.value = g > 0 ? std::log(float(g)) / GLOSSINESS_SCALE : 0.0f;
                break;
            }
            case LightWaveId("RFLT"):
                s.reflectionOptions = sub.U2();
                break;
            case LightWaveId("RIMG"): {
                const std::string name = sub.S0();
                // A cut-off name here fails the whole surface, while one in TIMG only leaves the
                // texture without a clip.
                if (sub.Failed()) return false;
                s.reflectionImage = AddClipLwob(name, object);
                // Replaces the options of an earlier RFLT; an RFLT that comes later replaces them
                // again.
                s.reflectionOptions = 3;
                break;
            }
            case LightWaveId("SMAN"):
                s.smoothingAngle = sub.F4();
                break;
            case LightWaveId("SHDR"):
                s.shaders.emplace_back();
                // Taken again after each insertion, as the list may have moved its shaders.
                shader = &s.shaders.back();
                shader->name = DataText(sub);
                break;
            case LightWaveId("SDAT"):
                // Data with no shader before it is dropped.
                if (shader) shader->data = sub.Rest();
                break;
        }
        return true;
    });
    return read ? std::move(surface) : nullptr;
}

// The sub-chunk's text is the only sign of the texture's type: one that contains "Image Map" is an
// image, and any other text is the name of a procedural.
LightWaveTexture LightWaveObjectReader::CreateTextureLwob(const std::string& name) {
    LightWaveTexture texture;
    if (name.find("Image Map") == std::string::npos) {
        texture.type = LightWaveId("PROC");
        texture.procedural.name = name;
        return texture;
    }
    texture.type = LightWaveId("IMAP");
    // The position in this array is the projection number that is stored, so the order must not
    // change: "Cubic Image Map" gives 3. Without a match the default projection stays.
    static const char* const PROJECTIONS[] = {"Planar", "Cylindrical", "Spherical", "Cubic",
                                              "Front"};
    for (int32_t p = 0; p < 5; ++p) {
        if (name.find(PROJECTIONS[p]) == std::string::npos) continue;
        texture.imageMap.projection = p;
        break;
    }
    texture.imageMap.antialiasStrength = 1.0f;
    texture.imageMap.amplitude.value = 1.0f;
    return texture;
}

// Makes a new clip at each call, without a search for the name, so two textures of one image get
// two clips. The returned index is what the texture or the reflection stores.
int32_t LightWaveObjectReader::AddClipLwob(const std::string& name, LightWaveObject& object) {
    auto clip = std::make_unique<LightWaveClip>();
    const size_t sequence = name.find("(sequence)");
    if (sequence != std::string::npos) {
        // "prefix (sequence)": the prefix ends before the character ahead of the marker.
        clip->type = LightWaveId("ISEQ");
        clip->digits = 3;
        // For "Fire (sequence)" the marker is at 5, and the first 4 characters give "Fire". A
        // marker at 0 would wrap around when 1 is subtracted, so it gives an empty name.
        clip->fileName = name.substr(0, sequence > 0 ? sequence - 1 : 0);
    } else {
        clip->type = LightWaveId("STIL");
        clip->fileName = name;
    }
    // Numbering starts at 1 and follows the list, so the index has to be worked out before the
    // clip is added.
    clip->index = int32_t(object.clips.size()) + 1;
    object.clips.push_back(std::move(clip));
    // The local pointer is empty after the move, so the index is read through the list.
    return object.clips.back()->index;
}

// Turns a constant velocity into three envelopes, one per axis, of two keys each. They get
// consecutive indices, and the first of these stands for all three.
int32_t LightWaveObjectReader::AddVelocityEnvelopes(const float center[3], const float velocity[3],
                                                    LightWaveObject& object) {
    const int32_t first = int32_t(object.envelopes.size()) + 1;
    for (int i = 0; i < 3; ++i) {
        auto envelope = std::make_unique<LightWaveEnvelope>();
        envelope->index = first + i;
        // The types 0x301, 0x302 and 0x303 go with the names Position.X, Position.Y and
        // Position.Z.
        envelope->type = 0x301 + i;
        envelope->name = std::string("Position.") + char('X' + i);
        LightWaveKey key;
        key.shape = LightWaveId("LINE");
        key.value = center[i];
        envelope->InsertKey(key);
        // The same key object is used again, so the second key keeps the LINE shape; only its time
        // and value change.
        key.time = 1.0f;
        // Velocities are per frame and key times in seconds. A center of 2 and a velocity of 0.1
        // give 2 + 0.1 * 30 = 5 at one second.
        key.value = center[i] + velocity[i] * FRAMES_PER_SECOND;
        envelope->InsertKey(key);
        // Linear behavior on both sides continues the slope between the two keys, so the texture
        // moves at the same speed at all times and not just in the first second.
        envelope->preBehavior = LightWaveEnvelope::BH_LINEAR;
        envelope->postBehavior = LightWaveEnvelope::BH_LINEAR;
        object.envelopes.push_back(std::move(envelope));
    }
    return first;
}

}  // namespace QOR
