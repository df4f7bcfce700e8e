// The chunks of LWO2 and LXOB forms that are lists of sub-chunks: envelopes (ENVL), surfaces
// (SURF) with their texture and shader blocks, and clips (CLIP).
#include <algorithm>

#include "import/lightwave/LightWaveChunkReader.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"

namespace QOR {

namespace {

// An F4 value and its VX envelope.
void ReadValue(LightWaveChunkReader& sub, LightWaveValue& value) {
    // The reads follow the order in the file, as each one moves the reader on; swapping them would
    // take the envelope index from the bytes of the float.
    value.value = sub.F4();
    value.envelope = sub.VX();
}

// Three F4 and a VX envelope.
void ReadVector(LightWaveChunkReader& sub, float vector[3], int32_t& envelope) {
    for (int i = 0; i < 3; ++i) vector[i] = sub.F4();
    envelope = sub.VX();
}

// A filter or channel plug-in: S0 name, U2 flags, the rest as data.
LightWavePlugin ReadPlugin(LightWaveChunkReader& sub) {
    LightWavePlugin plugin;
    plugin.name = sub.S0();
    plugin.flags = sub.U2();
    // Whatever follows the name and the flags is kept as raw bytes, so this read has to come last.
    plugin.data = sub.Rest();
    return plugin;
}

// Surface sub-chunks of an F4 value and its VX envelope.
struct SurfaceValue {
    uint32_t id;
    // A pointer to member lets one loop fill any of these fields: a sub-chunk of this layout needs
    // a row in the table and no case in the switch.
    LightWaveValue LightWaveSurface::*value;
};
// ReadSurface searches this table before its switch, so an ID listed here never reaches a case
// there.
constexpr SurfaceValue SURFACE_VALUES[] = {
    {LightWaveId("LUMI"), &LightWaveSurface::luminosity},
    {LightWaveId("DIFF"), &LightWaveSurface::diffuse},
    {SPECULARITY_ID, &LightWaveSurface::specularity},
    {LightWaveId("GLOS"), &LightWaveSurface::glossiness},
    {LightWaveId("REFL"), &LightWaveSurface::reflection},
    {LightWaveId("RSAN"), &LightWaveSurface::reflectionSeamAngle},
    {LightWaveId("RBLR"), &LightWaveSurface::reflectionBlur},
    {LightWaveId("TRAN"), &LightWaveSurface::transparency},
    {LightWaveId("TBLR"), &LightWaveSurface::refractionBlur},
    {LightWaveId("RIND"), &LightWaveSurface::refractiveIndex},
    {LightWaveId("TRNL"), &LightWaveSurface::translucency},
    {LightWaveId("BUMP"), &LightWaveSurface::bump},
    {LightWaveId("CLRH"), &LightWaveSurface::colorHighlights},
    {LightWaveId("CLRF"), &LightWaveSurface::colorFilter},
    {LightWaveId("ADTR"), &LightWaveSurface::additiveTransparency},
    {LightWaveId("SHRP"), &LightWaveSurface::diffuseSharpness},
    {LightWaveId("GVAL"), &LightWaveSurface::glow},
};

// Clip sub-chunks of an F4 value and its VX envelope.
struct ClipValue {
    uint32_t id;
    LightWaveValue LightWaveClip::*value;
};
// ReadClip searches this table before its switch, in the same way as ReadSurface does with its
// own.
constexpr ClipValue CLIP_VALUES[] = {
    {LightWaveId("CONT"), &LightWaveClip::contrast},
    {LightWaveId("BRIT"), &LightWaveClip::brightness},
    {LightWaveId("SATR"), &LightWaveClip::saturation},
    {LightWaveId("HUE "), &LightWaveClip::hue},
    {LightWaveId("GAMM"), &LightWaveClip::gamma},
};

// Looks the ID up from the front of the table and reads its value into the member that the row
// names. On a miss it returns false without touching the reader, so the caller can still read the
// sub-chunk in its switch.
template <typename Table, typename Record>
bool ReadTableValue(const Table& table, uint32_t id, LightWaveChunkReader& sub, Record& record) {
    for (const auto& entry : table) {
        if (entry.id != id) continue;
        ReadValue(sub, record.*entry.value);
        return true;
    }
    return false;
}

// TMAP: the texture's placement, itself a list of sub-chunks.
bool ReadTextureMapping(LightWaveChunkReader& chunk, LightWaveTextureMapping& mapping) {
    // IDs without a case also return true: a sub-chunk that is not known here is passed over and
    // does not fail the texture.
    return chunk.ReadSubChunks([&](uint32_t id, LightWaveChunkReader& sub) {
        switch (id) {
            case LightWaveId("CNTR"):
                ReadVector(sub, mapping.center, mapping.centerEnvelope);
                break;
            case LightWaveId("SIZE"):
                ReadVector(sub, mapping.size, mapping.sizeEnvelope);
                break;
            case LightWaveId("ROTA"):
                ReadVector(sub, mapping.rotation, mapping.rotationEnvelope);
                break;
            case LightWaveId("FALL"):
                // The falloff type is stored ahead of the vector, unlike in the other placement
                // sub-chunks.
                mapping.falloffType = sub.U2();
                ReadVector(sub, mapping.falloff, mapping.falloffEnvelope);
                break;
            case LightWaveId("OREF"):
                mapping.referenceObject = sub.S0();
                break;
            case LightWaveId("CSYS"):
                mapping.coordinateSystem = sub.U2();
                break;
        }
        return true;
    });
}

// The ordinal and the header sub-chunks of a texture block.
bool ReadTextureHeader(LightWaveChunkReader& header, LightWaveTexture& texture) {
    // The ordinal is a bare string before the first sub-chunk, so it must be taken before the list
    // is read.
    texture.ordinal = header.S0();
    return header.ReadSubChunks([&](uint32_t id, LightWaveChunkReader& sub) {
        switch (id) {
            case LightWaveId("CHAN"):
                texture.channel = sub.Id();
                break;
            case LightWaveId("ENAB"):
                texture.enabled = sub.I2();
                break;
            case LightWaveId("OPAC"):
                // Type, value and envelope are stored in this order. ReadValue does not fit, as
                // opacity and its envelope are separate fields here.
                texture.opacityType = sub.I2();
                texture.opacity = sub.F4();
                texture.opacityEnvelope = sub.VX();
                break;
            case LightWaveId("NEGA"):
                texture.negative = sub.I2();
                break;
            case LightWaveId("AXIS"):
                // This axis comes from the header and belongs to the texture. An AXIS in the
                // block's body is another value and goes to the image map or the procedural.
                texture.axis = sub.I2();
                break;
        }
        return true;
    });
}

// Reads one sub-chunk of an image map's body. Its result is false only when the nested TMAP list
// fails; every other ID, known or not, returns true.
bool ReadImageMap(uint32_t id, LightWaveChunkReader& sub, LightWaveTexture& texture) {
    LightWaveImageMap& map = texture.imageMap;
    switch (id) {
        case LightWaveId("TMAP"):
            return ReadTextureMapping(sub, texture.mapping);
        case LightWaveId("PROJ"):
            map.projection = sub.U2();
            break;
        case LightWaveId("AXIS"):
            map.axis = sub.U2();
            break;
        case LightWaveId("IMAG"):
            // The clip is stored as an index, not as a file name; the name is in the clip that
            // ReadClip reads.
            map.clip = sub.VX();
            break;
        case LightWaveId("WRAP"):
            // The width's wrap mode comes first in the file, then the height's.
            map.widthWrap = sub.U2();
            map.heightWrap = sub.U2();
            break;
        case LightWaveId("WRPW"):
            ReadValue(sub, map.widthRepeat);
            break;
        case LightWaveId("WRPH"):
            ReadValue(sub, map.heightRepeat);
            break;
        case LightWaveId("VMAP"):
            map.vertexMapName = sub.S0();
            break;
        case LightWaveId("AAST"):
            // The flags take two bytes and the strength the four after them, so both are read even
            // if only one is of interest.
            map.antialiasFlags = sub.U2();
            map.antialiasStrength = sub.F4();
            break;
        case LightWaveId("PIXB"):
            map.pixelBlending = sub.U2();
            break;
        case LightWaveId("STCK"):
            ReadValue(sub, map.sticky);
            break;
        case LightWaveId("TAMP"):
            ReadValue(sub, map.amplitude);
            break;
    }
    return true;
}

// Reads one sub-chunk of a procedural's body, with the same result rule as ReadImageMap: only a
// failed TMAP gives false.
bool ReadProcedural(uint32_t id, LightWaveChunkReader& sub, LightWaveTexture& texture) {
    LightWaveProcedural& procedural = texture.procedural;
    switch (id) {
        case LightWaveId("TMAP"):
            return ReadTextureMapping(sub, texture.mapping);
        case LightWaveId("AXIS"):
            procedural.axis = sub.U2();
            break;
        case LightWaveId("VALU"):
            // The first value is read in any case, the others only if the sub-chunk is long
            // enough. With 4 bytes one value is read, with 8 bytes two (8 >= 4 * 2, but 8 < 4 * 3)
            // and with 12 all three. Values that are not read keep what they had.
            for (int i = 0; i < 3 && (i == 0 || sub.Size() >= 4 * (i + 1)); ++i)
                procedural.value[i] = sub.F4();
            break;
        case LightWaveId("FUNC"):
            procedural.name = sub.S0();
            // The function's own data has no layout known here, so it is kept as bytes for whoever
            // knows the named procedural.
            procedural.data = sub.Rest();
            break;
    }
    return true;
}

// Reads one sub-chunk of a gradient's body. The keys and their interpolations come in separate
// sub-chunks, and nothing here checks that their numbers agree.
bool ReadGradient(uint32_t id, LightWaveChunkReader& sub, LightWaveTexture& texture) {
    LightWaveGradient& gradient = texture.gradient;
    switch (id) {
        case LightWaveId("TMAP"):
            return ReadTextureMapping(sub, texture.mapping);
        case LightWaveId("PNAM"):
            gradient.parameterName = sub.S0();
            break;
        case LightWaveId("INAM"):
            gradient.itemName = sub.S0();
            break;
        case LightWaveId("GRST"):
            gradient.start = sub.F4();
            break;
        case LightWaveId("GREN"):
            gradient.end = sub.F4();
            break;
        case LightWaveId("GRPT"):
            gradient.repeat = sub.U2();
            break;
        case LightWaveId("FKEY"):
            // A key takes 20 bytes: a 4-byte position and four 4-byte color components. The count
            // rounds down, so 50 bytes give 2 keys and the last 10 bytes are not read.
            gradient.keys.resize(size_t(sub.Remaining() / 20));
            for (LightWaveGradientKey& key : gradient.keys) {
                key.position = sub.F4();
                for (float& c : key.color) c = sub.F4();
            }
            break;
        case LightWaveId("IKEY"):
            // One I2 per entry, so 6 bytes give 3 interpolations. A second IKEY overwrites the
            // values of the first.
            gradient.interpolations.resize(size_t(sub.Remaining() / 2));
            for (int16_t& value : gradient.interpolations) value = sub.I2();
            break;
    }
    return true;
}

}  // namespace

// Reads the index, then the sub-chunks in file order, as a SPAN shapes the key read before it.
// Returns null if a sub-chunk is refused or cannot be read; the partly filled envelope is then
// freed with its pointer.
std::unique_ptr<LightWaveEnvelope> LightWaveObjectReader::ReadEnvelope(
    LightWaveChunkReader& chunk) {
    auto envelope = std::make_unique<LightWaveEnvelope>();
    envelope->index = chunk.VX();
    int64_t current = -1;  // the key that SPAN sub-chunks shape
    // The handler is a named object because two calls below use it. Both share the current key
    // through the captured variable, so a KEY in the first call can be shaped by a SPAN in the
    // second.
    const auto read = [&](uint32_t id, LightWaveChunkReader& sub) {
        switch (id) {
            case LightWaveId("TYPE"):
                envelope->type = sub.U2();
                break;
            case LightWaveId("PRE "):
                envelope->preBehavior = sub.U2();
                break;
            case LightWaveId("POST"):
                envelope->postBehavior = sub.U2();
                break;
            case LightWaveId("KEY "): {
                LightWaveKey key;
                key.time = sub.F4();
                key.value = sub.F4();
                // Checked before the insertion, so a key cut off by the end of the data never
                // enters the envelope.
                if (sub.Failed()) return false;
                const LightWaveKey& inserted = envelope->InsertKey(key);
                // The position is worked out from where InsertKey put the key, not taken to be the
                // last one. An index is kept instead of the reference because a later insertion
                // can move the keys in memory.
                current = &inserted - envelope->keys.data();
                break;
            }
            case LightWaveId("SPAN"): {
                // A SPAN with no KEY before it has nothing to shape, and the whole envelope is
                // refused.
                if (current < 0) return false;
                LightWaveKey& key = envelope->keys[size_t(current)];
                key.shape = sub.Id();
                // The first 4 bytes are the shape ID and the rest are floats, of which at most 4
                // are used. A size of 16 gives (16 - 4) / 4 = 3 values, as for TCB; a size of 28
                // gives 6, held to 4.
                const int64_t count = std::min<int64_t>((sub.Size() - 4) / 4, 4);
                // Zeros stand in for values that a short SPAN leaves out, so a TCB span with one
                // float has a continuity and bias of 0.
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int64_t i = 0; i < count; ++i) values[i] = sub.F4();
                // The same floats mean different things by shape: three named values for TCB, up
                // to four plain parameters for the curves below. Any other shape keeps its ID, and
                // its floats are read but not stored.
                if (key.shape == LightWaveId("TCB ")) {
                    key.tension = values[0];
                    key.continuity = values[1];
                    key.bias = values[2];
                } else if (key.shape == LightWaveId("HERM") || key.shape == LightWaveId("BEZI") ||
                           key.shape == LightWaveId("BEZ2")) {
                    // Only the values that were read are copied, so the remaining parameters keep
                    // their defaults.
                    std::copy(values, values + count, key.params);
                }
                break;
            }
            case LightWaveId("CHAN"):
                // Repeated CHAN sub-chunks add up, which keeps the filters in file order.
                envelope->channelFilters.push_back(ReadPlugin(sub));
                break;
            case LightWaveId("NAME"):
                envelope->name = sub.S0();
                break;
        }
        return true;
    };
    // Some writers put four zero bytes before the first sub-chunk's ID.
    uint32_t first = chunk.Id();
    // A zero cannot be a sub-chunk's ID, so the next four bytes are taken as the ID. Only one such
    // gap is skipped.
    if (first == 0) first = chunk.Id();
    // The first ID is already consumed by the check above, so it is handed to ReadSubChunk, and
    // the list reader goes on from the second sub-chunk.
    if (!chunk.ReadSubChunk(first, read) || !chunk.ReadSubChunks(read, chunk.Size(), true))
        return nullptr;
    return envelope;
}

// Builds a surface from two leading strings and a flat list of sub-chunks; those that are absent
// leave the defaults of LightWaveSurface in place. Returns null when the list fails, which
// includes a failure inside a nested BLOK.
std::unique_ptr<LightWaveSurface> LightWaveObjectReader::ReadSurface(LightWaveChunkReader& chunk) {
    auto surface = std::make_unique<LightWaveSurface>();
    LightWaveSurface& s = *surface;
    s.name = chunk.S0();
    s.source = chunk.S0();
    const bool read = chunk.ReadSubChunks([&](uint32_t id, LightWaveChunkReader& sub) {
        // A hit has already read the sub-chunk's data, so the switch must be skipped.
        if (ReadTableValue(SURFACE_VALUES, id, sub, s)) return true;
        switch (id) {
            case LightWaveId("COLR"):
                ReadVector(sub, s.color, s.colorEnvelope);
                break;
            case LightWaveId("RFOP"):
                s.reflectionOptions = sub.U2();
                break;
            case LightWaveId("RIMG"):
                s.reflectionImage = sub.VX();
                break;
            case LightWaveId("TROP"):
                s.transparencyOptions = sub.U2();
                break;
            case LightWaveId("TIMG"):
                s.transparencyImage = sub.VX();
                break;
            case LightWaveId("SMAN"):
                s.smoothingAngle = sub.F4();
                break;
            case LightWaveId("SIDE"):
                s.sides = sub.U2();
                break;
            case LightWaveId("ALPH"):
                // ALPH sets the mode and the value, AVAL the value alone. If both are present, the
                // later one in the file decides the alpha.
                s.alphaMode = sub.U2();
                s.alpha = sub.F4();
                break;
            case LightWaveId("AVAL"):
                s.alpha = sub.F4();
                break;
            case LightWaveId("LINE"):
                // The presence of LINE turns the outline on, even when it is empty. The fields
                // after it are optional and are judged by the total size: 2 bytes hold the flags,
                // 6 also the line size and 8 also its envelope.
                s.lineEnabled = 1;
                if (sub.Size() >= 2) s.lineFlags = sub.I2();
                if (sub.Size() >= 6) s.lineSize.value = sub.F4();
                if (sub.Size() >= 8) s.lineSize.envelope = sub.VX();
                break;
            case LightWaveId("VCOL"):
                ReadValue(sub, s.vertexColorIntensity);
                // The map's type and name follow the value pair, and together they pick the vertex
                // map that gives the colors.
                s.vertexColorMapType = sub.Id();
                s.vertexColorMapName = sub.S0();
                break;
            case LightWaveId("CMNT"):
                s.comment = sub.S0();
                break;
            case LightWaveId("BLOK"): {
                // The ID that opens the block decides how the rest is read. A block of another
                // type is ignored and the surface still loads.
                const uint32_t type = sub.Id();
                if (type == LightWaveId("IMAP") || type == LightWaveId("PROC") ||
                    type == LightWaveId("GRAD")) {
                    // The texture is filled in a local first: its channel is known only after the
                    // header is read, and AddTexture needs the channel to choose a list.
                    LightWaveTexture texture;
                    if (!ReadTexture(sub, type, texture)) return false;
                    s.AddTexture(std::move(texture));  // an unknown channel drops it
                } else if (type == LightWaveId("SHDR")) {
                    LightWavePlugin shader;
                    if (!ReadShader(sub, shader)) return false;
                    s.AddShader(std::move(shader));
                }
                break;
            }
        }
        return true;
    });
    // The move has to be written out, because the operand of a conditional expression is not moved
    // implicitly and a unique_ptr cannot be copied.
    return read ? std::move(surface) : nullptr;
}

// Expects the block just after its type ID, where ReadSurface leaves it. A length-prefixed header
// comes first, then the body, whose IDs are read according to the type.
bool LightWaveObjectReader::ReadTexture(LightWaveChunkReader& block, uint32_t type,
                                        LightWaveTexture& texture) {
    texture.type = type;
    {
        // The braces end the header reader's life before anything more is read from the block.
        const int64_t length = block.U2();
        // The stored length leaves out the pad byte that keeps chunks even: 37 becomes 38, while
        // 38 stays 38. Without it the body would start one byte too early.
        LightWaveChunkReader header(block, length + (length & 1));
        if (!ReadTextureHeader(header, texture)) return false;
    }
    // The body's sub-chunks run to the block's end; fewer than four bytes after the last
    // one are left unread.
    const auto read = [&](uint32_t id, LightWaveChunkReader& sub) {
        // ID meanings depend on the type, AXIS for one, so the type is tested before the ID.
        // ReadSurface passes only three types, which leaves GRAD for the last line.
        if (type == LightWaveId("IMAP")) return ReadImageMap(id, sub, texture);
        if (type == LightWaveId("PROC")) return ReadProcedural(id, sub, texture);
        return ReadGradient(id, sub, texture);
    };
    return block.ReadSubChunks(read, block.Size() - 4);
}

// Follows the layout of ReadTexture, a header with a length and then the body, but keeps only the
// ordinal, the enable value and the plug-in's name and data.
bool LightWaveObjectReader::ReadShader(LightWaveChunkReader& block, LightWavePlugin& shader) {
    {
        const int64_t length = block.U2();
        LightWaveChunkReader header(block, length + (length & 1));
        shader.ordinal = header.S0();
        const bool read = header.ReadSubChunks([&](uint32_t id, LightWaveChunkReader& sub) {
            // A shader has no flags word as ReadPlugin's filters do; its enable value is stored in
            // that field instead.
            if (id == LightWaveId("ENAB")) shader.flags = sub.U2();
            return true;
        });
        if (!read) return false;
    }
    return block.ReadSubChunks([&](uint32_t id, LightWaveChunkReader& sub) {
        if (id == LightWaveId("FUNC")) {
            shader.name = sub.S0();
            shader.data = sub.Rest();
        }
        return true;
    });
}

// Reads a clip in two parts: one source sub-chunk, whose ID is also the clip's type, then a list
// of settings that change the image. Returns null if either part fails.
std::unique_ptr<LightWaveClip> LightWaveObjectReader::ReadClip(LightWaveChunkReader& chunk) {
    auto clip = std::make_unique<LightWaveClip>();
    LightWaveClip& c = *clip;
    c.index = int32_t(chunk.U4());
    c.type = chunk.Id();
    // The type was just read as the source's ID, so ReadSubChunk gets it as an argument and goes
    // on with the size and data. A type without a case still gives a clip, with its type set and
    // its file name left empty.
    const bool source = chunk.ReadSubChunk(c.type, [&](uint32_t type, LightWaveChunkReader& sub) {
        switch (type) {
            case LightWaveId("STIL"):
                c.fileName = sub.S0();
                break;
            case LightWaveId("ISEQ"):
                // Digits and flags are single bytes, followed by three I2 numbers and two strings.
                // The strings have no fixed length, so everything before them must be read
                // exactly.
                c.digits = sub.U1();
                c.sequenceFlags = sub.U1();
                c.sequenceOffset = sub.I2();
                c.sequenceStart = sub.I2();
                c.sequenceEnd = sub.I2();
                c.fileName = sub.S0();
                c.secondName = sub.S0();
                break;
            case LightWaveId("ANIM"):
                c.fileName = sub.S0();
                c.secondName = sub.S0();
                // Both strings must be taken first, or their bytes would end up in the plug-in
                // data.
                c.animationData = sub.Rest();
                break;
            case LightWaveId("XREF"):
                // An XREF names another clip by its index; the string after it is stored as this
                // clip's file name.
                c.referenceIndex = int32_t(sub.U4());
                c.fileName = sub.S0();
                break;
            case LightWaveId("STCC"):
                c.cycleLow = sub.I2();
                c.cycleHigh = sub.I2();
                c.fileName = sub.S0();
                break;
        }
        return true;
    });
    // The settings start where the source ends, so they cannot be found once the source has
    // failed.
    if (!source) return nullptr;
    const bool read = chunk.ReadSubChunks(
        [&](uint32_t id, LightWaveChunkReader& sub) {
            if (ReadTableValue(CLIP_VALUES, id, sub, c)) return true;
            switch (id) {
                case LightWaveId("TIME"):
                    // Start, duration and frame rate are stored as three floats in this order.
                    c.startTime = sub.F4();
                    c.duration = sub.F4();
                    c.frameRate = sub.F4();
                    break;
                case LightWaveId("NEGA"):
                    c.negative = sub.U2();
                    break;
                case LightWaveId("IFLT"):
                    // Image and pixel filters go to separate lists, each in file order; their
                    // order relative to each other is not kept.
                    c.imageFilters.push_back(ReadPlugin(sub));
                    break;
                case LightWaveId("PFLT"):
                    c.pixelFilters.push_back(ReadPlugin(sub));
                    break;
            }
            return true;
        },
        chunk.Size(), true);
    return read ? std::move(clip) : nullptr;
}

}  // namespace QOR
