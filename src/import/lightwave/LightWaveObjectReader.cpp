/*
 * Turns a big-endian LightWave form into a LightWaveObject in two stages. Read checks the form
 * header and picks a chunk handler by form type; ReadForm then walks the chunks, and the handler
 * passes each one to a function that fills the object's lists or a layer. Once the chunks are
 * done, ReadForm releases the file and has the derived data built for each layer. Chunk order
 * matters: indices in a chunk count from the latest points, polygons or tags read before it, so
 * those functions add the stored offsets. A failure at either stage drops the whole object and
 * returns null.
 */
#include "import/lightwave/LightWaveObjectReader.h"

#include <algorithm>
#include <new>

#include "import/lightwave/LightWaveChunkReader.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "media/ByteReader.h"
#include "media/MediaManager.h"

namespace QOR {

namespace {

constexpr int64_t FORM_HEADER = 12;  // "FORM", the form length and the form type
constexpr int64_t CHUNK_HEADER = 8;  // ID and U4 length

// LAYR: U2 number, U2 flags, F4 pivot x, y, z, S0 name, then U2 parent when two bytes remain.
bool ReadLayer(LightWaveChunkReader& chunk, LightWaveLayer& layer) {
    layer.index = chunk.U2();
    layer.flags = chunk.U2();
    for (float& p : layer.pivot) p = chunk.F4();
    layer.name = chunk.S0();
    // The parent is optional. With a size of 18 and the position at 18, the test 18 <= 16 fails
    // and the parent keeps the value it had; at position 16 it is read.
    if (chunk.Position() <= chunk.Size() - 2) layer.parent = chunk.U2();
    return !chunk.Failed();
}

// PNTS: F4 x, y, z per point, all of the chunk present.
bool ReadPoints(LightWaveChunkReader& chunk, LightWaveLayer& layer) {
    // Checked before the resize below, so the point count rests on bytes that are there and not
    // just on the length the chunk claims.
    if (chunk.Remaining() < chunk.Size()) return false;
    // Twelve bytes make a point, and a remainder is left unread: 40 bytes give 3 points.
    const size_t count = size_t(chunk.Size() / 12);
    const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");
    std::vector<LightWavePoint>& points = layer.points.points;
    // A layer can receive several PNTS chunks. The offset marks where the latest one starts: after
    // a first chunk of 8 points it is 8, and index 0 in a following POLS chunk means point 8.
    layer.points.offset = int32_t(points.size());
    points.resize(points.size() + count);
    for (size_t i = size_t(layer.points.offset); i < points.size(); ++i) {
        float* p = points[i].position;
        p[0] = chunk.F4();
        p[1] = chunk.F4();
        // Only one arm of the conditional runs, so one value is read per point either way. The
        // preference is fetched once before the loop, so all points of a chunk get the same sign.
        p[2] = swapZ ? -chunk.F4() : chunk.F4();
    }
    return !chunk.Failed();
}

// POLS: the polygon type, then per polygon a U2 word (low ten bits the corner count, high
// six bits flags) and its VX point indices. Counted first, so the arrays grow once.
bool ReadPolygons(LightWaveChunkReader& chunk, LightWaveLayer& layer) {
    if (chunk.Size() == 0) return true;
    const uint32_t type = chunk.Id();
    if (chunk.Failed() || chunk.Remaining() < chunk.Size() - 4) return false;
    // A separate reader over the polygons alone, so that Rewind returns to the first polygon and
    // not to the type.
    LightWaveChunkReader body(chunk, chunk.Remaining());
    int64_t polygonCount = 0, vertexCount = 0;
    while (!body.AtEnd()) {
        // The word 0x0403 gives 0x403 & 0x3FF = 3 corners, and the flags kept in the second pass
        // are 0x0400.
        const int32_t n = body.U2() & 0x3FF;
        // A VX index takes two or four bytes, so the start of the next polygon is found only by
        // reading each index.
        for (int32_t k = 0; k < n; ++k) body.VX();
        if (body.Failed()) break;  // a polygon cut off by the chunk's end does not count
        ++polygonCount;
        vertexCount += n;
    }
    body.Rewind();
    layer.AllocatePolygons(int32_t(polygonCount), int32_t(vertexCount));
    LightWavePolygonList& list = layer.polygons;
    // Taken after the allocation, because polygons keep plain pointers into list.vertices and
    // growing that vector can move its storage.
    LightWavePolygonVertex* corner = list.vertices.data() + list.vertexOffset;
    for (size_t i = size_t(list.offset); i < list.polygons.size(); ++i) {
        LightWavePolygon& polygon = list.polygons[i];
        const uint16_t word = body.U2();
        polygon.flags = word & 0xFC00;
        polygon.vertexCount = word & 0x3FF;
        polygon.type = type;
        polygon.vertices = corner;
        // The corner pointer runs on from polygon to polygon: a triangle and then a quad take
        // slots 0 to 2 and 3 to 6 after vertexOffset. With a point offset of 8, a file index of 2
        // is stored as 10.
        for (int32_t k = 0; k < polygon.vertexCount; ++k, ++corner)
            corner->index = body.VX() + layer.points.offset;
    }
    return !body.Failed();
}

// PTAG: the tag kind, then pairs of VX polygon and VX tag. Kinds other than SURF, PART, SMGP
// and BONE are passed over.
bool ReadPolygonTags(LightWaveChunkReader& chunk, LightWaveLayer& layer, int32_t tagOffset) {
    const uint32_t kind = chunk.Id();
    // A pointer to member lets the one loop below store into whichever field the kind selects.
    int32_t LightWavePolygon::*field = nullptr;
    // SURF, PART and SMGP values are moved by the start of the latest tag chunk: with an offset of
    // 5, tag 2 is stored as 7. BONE values are stored as given.
    int32_t offset = tagOffset;
    switch (kind) {
        case LightWaveId("SURF"):
            field = &LightWavePolygon::surfaceTag;
            break;
        case LightWaveId("PART"):
            field = &LightWavePolygon::part;
            break;
        case LightWaveId("SMGP"):
            field = &LightWavePolygon::smoothingGroup;
            break;
        case LightWaveId("BONE"):
            field = &LightWavePolygon::bone;
            offset = 0;
            break;
        default:
            return !chunk.Failed();
    }
    std::vector<LightWavePolygon>& polygons = layer.polygons.polygons;
    while (!chunk.AtEnd()) {
        // Polygon numbers count from the latest POLS chunk. The sum is made in 64 bits so that a
        // large index cannot overflow before the range test.
        const int64_t polygon = int64_t(chunk.VX()) + layer.polygons.offset;
        const int32_t tag = chunk.VX();
        if (chunk.Failed()) return false;
        // A pair outside the list is dropped and the rest still apply: with offset 100 and 150
        // polygons, number 60 becomes 160 and is passed over.
        if (polygon < 0 || polygon >= int64_t(polygons.size())) continue;
        polygons[size_t(polygon)].*field = tag + offset;
    }
    return true;
}

// TAGS: S0 strings; empty strings take no slot.
bool ReadTags(LightWaveChunkReader& chunk, LightWaveTagList& tags) {
    // Returning before the offset is set keeps the one from the previous tag chunk.
    if (chunk.Size() == 0) return true;
    if (chunk.Remaining() < chunk.Size()) return false;
    tags.offset = int32_t(tags.tags.size());
    while (!chunk.AtEnd()) {
        std::string tag = chunk.S0();
        if (chunk.Failed()) return false;
        // Tag indices therefore count only the strings kept: from "A", "" and "B", the tag "B"
        // gets slot 1.
        if (!tag.empty()) tags.tags.push_back(std::move(tag));
    }
    return true;
}

// VMAP and VMAD: type, U2 dimension, S0 name, then entries of a VX point, for VMAD a VX
// polygon, and dimension F4 values. Only entries that end inside the chunk count.
bool ReadVertexMap(LightWaveChunkReader& chunk, LightWaveLayer& layer, bool perPolygon) {
    if (chunk.Remaining() < chunk.Size()) return false;
    auto map = std::make_unique<LightWaveVertexMap>();
    map->type = chunk.Id();
    map->dimension = chunk.U2();
    map->name = chunk.S0();
    map->perPolygon = perPolygon;
    if (chunk.Failed()) return false;
    LightWaveChunkReader entries(chunk, chunk.Remaining());
    // A dimension of 0 is valid here: the entries are then only indices, and no values are stored.
    const int64_t valueBytes = int64_t(map->dimension) * 4;
    int32_t count = 0;
    while (!entries.AtEnd()) {
        entries.VX();
        if (perPolygon) entries.VX();
        // Whole entries are counted before the arrays are sized. With dimension 2 an entry needs 8
        // value bytes, so if 5 are left after its indices it is not counted.
        if (entries.Failed() || entries.Remaining() < valueBytes) break;
        entries.Skip(valueBytes);
        ++count;
    }
    entries.Rewind();
    map->count = count;
    map->pointIndices.resize(size_t(count));
    if (perPolygon) map->polygonIndices.resize(size_t(count));
    // Values lie in one flat array, dimension floats per entry: with dimension 2, entry 3 has
    // values 6 and 7.
    map->values.resize(size_t(count) * size_t(map->dimension));
    float* value = map->values.data();
    for (int32_t i = 0; i < count; ++i) {
        map->pointIndices[size_t(i)] = entries.VX() + layer.points.offset;
        if (perPolygon) map->polygonIndices[size_t(i)] = entries.VX() + layer.polygons.offset;
        for (int32_t d = 0; d < map->dimension; ++d) *value++ = entries.F4();
    }
    if (entries.Failed()) return false;
    layer.vertexMaps.push_back(std::move(map));
    return true;
}

// BBOX: minimum x, y, z, maximum x, y, z.
bool ReadBounds(LightWaveChunkReader& chunk, LightWaveLayer& layer) {
    for (float& b : layer.bounds) b = chunk.F4();
    return !chunk.Failed();
}

// The four characters of a chunk ID.
std::string IdText(uint32_t id) {
    // The high byte comes first, so 0x53555246 gives "SURF". The explicit length of 4 keeps zero
    // bytes in the text.
    const char text[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    return std::string(text, 4);
}

// Does nothing when error is null, so callers need not test it.
void SetError(ImportError* error, ImportError::Code code, int64_t offset, std::string text) {
    if (error) error->Set(code, offset, std::move(text));
}

// A null record means its chunk could not be read. It never enters the list, and the false result
// travels back through the handler to ReadForm.
template <typename Record>
bool Append(std::vector<std::unique_ptr<Record>>& list, std::unique_ptr<Record> record) {
    if (!record) return false;
    list.push_back(std::move(record));
    return true;
}

}  // namespace

std::unique_ptr<LightWaveObject> LightWaveObjectReader::Read(std::unique_ptr<ByteReader> reader,
                                                             uint32_t* failedChunk,
                                                             int32_t* failedPosition,
                                                             ImportError* error) {
    // A null reader returns null without filling in error.
    if (!reader) return nullptr;
    if (!reader->IsValid()) {
        SetError(error, ImportError::CANNOT_READ, ImportError::NO_OFFSET,
                 "cannot read " + reader->GetName());
        return nullptr;
    }
    uint32_t form = 0, formLength = 0, type = 0;
    {
        // The inner scope ends this reader, which refers to *reader, before ownership is moved on.
        LightWaveChunkReader header(*reader);
        form = header.Id();
        formLength = header.U4();
        type = header.Id();
        if (header.Failed()) {
            SetError(error, ImportError::TRUNCATED, header.FailurePosition(),
                     "the file ends inside its form header");
            return nullptr;
        }
    }
    const bool known =
        type == LightWaveId("LWO2") || type == LightWaveId("LXOB") || type == LightWaveId("LWOB");
    if (form != LightWaveId("FORM") || !known) {
        // failedPosition gets the end of the header, while error gets offset 0, where the form
        // starts. failedChunk is not written.
        if (failedPosition) *failedPosition = int32_t(FORM_HEADER);
        SetError(error, ImportError::BAD_HEADER, 0,
                 "the file is not a FORM of type LWO2, LXOB or LWOB");
        return nullptr;
    }
    if (type == LightWaveId("LWOB"))
        return ReadLwob(std::move(reader), formLength, failedChunk, failedPosition, error);
    return ReadForm(std::move(reader), formLength, &ReadChunk, true, failedChunk, failedPosition,
                    error);
}

std::unique_ptr<LightWaveObject> LightWaveObjectReader::ReadLwob(std::unique_ptr<ByteReader> reader,
                                                                 uint32_t formLength,
                                                                 uint32_t* failedChunk,
                                                                 int32_t* failedPosition,
                                                                 ImportError* error) {
    // Vertex maps are switched off because ReadChunkLwob has no case that reads one.
    return ReadForm(std::move(reader), formLength, &ReadChunkLwob, false, failedChunk,
                    failedPosition, error);
}

std::unique_ptr<LightWaveObject> LightWaveObjectReader::ReadForm(
    std::unique_ptr<ByteReader> reader, uint32_t formLength, ChunkHandler handler, bool vertexMaps,
    uint32_t* failedChunk, int32_t* failedPosition, ImportError* error) {
    // Declared outside the try block so that the handler for bad_alloc can name the chunk. After
    // the loop it holds the last chunk read, which is what a derived data failure reports.
    uint32_t id = 0;
    const int64_t fileSize = reader->GetSize();
    try {
        auto object = std::make_unique<LightWaveObject>();
        // One layer exists from the start, so the handlers can use back() and front() without
        // testing for an empty list.
        object->layers.push_back(std::make_unique<LightWaveLayer>());
        FormState state{*object};
        {
            // For a form length of 100 the loop stops once 96 bytes of chunks are read: 12 + 96 -
            // 8 = 100, at file position 108.
            LightWaveChunkReader form(*reader);  // from the end of the form header on
            // The form ends after the chunk at whose end the file position less 8 reaches the
            // form length.
            while (FORM_HEADER + form.Position() - CHUNK_HEADER < int64_t(formLength)) {
                id = form.Id();
                const int64_t length = form.U4();
                bool read = !form.Failed();
                const bool headerShort = !read;
                // A chunk whose length runs past the data: the file was cut off in it.
                bool cutOff = false;
                if (read) {
                    // Compares the length without its pad byte, so a last chunk of 7 bytes with
                    // exactly 7 left does not count as cut off.
                    cutOff = length > form.Remaining();
                    // The pad byte is part of the chunk's reader: length 7 gives a size of 8,
                    // length 8 stays 8.
                    LightWaveChunkReader chunk(form, length + (length & 1));
                    // Both tests are needed, since a handler returns true for chunk types it does
                    // not know without looking at the reader.
                    read = handler(state, id, chunk) && !chunk.Failed();
                    // A handler can refuse a chunk although no read failed, as ReadPoints does on
                    // short data. Fail is called then, before the failure position is reported
                    // below.
                    if (!read && chunk.FailurePosition() < 0) chunk.Fail();
                }
                if (!read) {
                    if (failedChunk) *failedChunk = id;
                    if (failedPosition) *failedPosition = int32_t(form.FailurePosition());
                    // A skip past the end of the data may carry the position beyond it.
                    const int64_t at = std::min(form.FailurePosition(), fileSize);
                    // Order matters: a short header comes first, as id and length mean nothing
                    // then. A chunk claiming 100 bytes with 40 left is truncated; one that fails
                    // with its data complete, before the end of the file, is bad data.
                    if (headerShort)
                        SetError(error, ImportError::TRUNCATED, at,
                                 "the file ends inside a chunk header");
                    else if (cutOff || at >= fileSize)
                        SetError(error, ImportError::TRUNCATED, at,
                                 "the file ends inside the chunk '" + IdText(id) + "'");
                    else
                        SetError(error, ImportError::BAD_DATA, at,
                                 "the chunk '" + IdText(id) + "' cannot be read");
                    return nullptr;
                }
            }
        }
        // The derived data needs only the object, so the file's data is released before more
        // memory is taken.
        reader.reset();
        // Waits for the last chunk because a surface may come after the polygons that use it.
        for (const auto& layer : object->layers) {
            if (!BuildDerivedData(*object, *layer, vertexMaps)) {
                if (failedChunk) *failedChunk = id;
                SetError(error, ImportError::BAD_DATA, ImportError::NO_OFFSET,
                         "a layer's polygons name points or surfaces that it does not have");
                return nullptr;
            }
        }
        return object;
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failed read; the partly built object is freed
        // as the try block is left.
        if (failedChunk) *failedChunk = id;
        SetError(error, ImportError::BAD_DATA, ImportError::NO_OFFSET,
                 "the chunk '" + IdText(id) + "' needs more memory than there is");
        return nullptr;
    }
}

bool LightWaveObjectReader::ReadChunk(FormState& state, uint32_t id, LightWaveChunkReader& chunk) {
    LightWaveObject& object = state.object;
    // The layers are held by pointer, so this reference stays valid when the LAYR case grows the
    // list, but it then names the previous layer. That case therefore calls back() again.
    LightWaveLayer& layer = *object.layers.back();
    switch (id) {
        case LightWaveId("LAYR"):
            // The first LAYR fills the layer that ReadForm made, together with whatever chunks
            // came before it; each later one starts a new layer.
            if (state.layerSeen) object.layers.push_back(std::make_unique<LightWaveLayer>());
            state.layerSeen = true;
            return ReadLayer(chunk, *object.layers.back());
        case LightWaveId("PNTS"):
            return ReadPoints(chunk, layer);
        case LightWaveId("POLS"):
            return ReadPolygons(chunk, layer);
        case LightWaveId("PTAG"):
            // Uses the tag offset as it stands now, so a TAGS chunk must precede the polygon tags
            // that refer to it.
            return ReadPolygonTags(chunk, layer, object.tags.offset);
        case LightWaveId("TAGS"):
            return ReadTags(chunk, object.tags);
        case LightWaveId("VMAP"):
            return ReadVertexMap(chunk, layer, false);
        case LightWaveId("VMAD"):
            return ReadVertexMap(chunk, layer, true);
        case LightWaveId("BBOX"):
            return ReadBounds(chunk, layer);
        case LightWaveId("SURF"):
            return Append(object.surfaces, ReadSurface(chunk));
        case LightWaveId("CLIP"):
            return Append(object.clips, ReadClip(chunk));
        case LightWaveId("ENVL"):
            return Append(object.envelopes, ReadEnvelope(chunk));
        default:
            return true;
    }
}

bool LightWaveObjectReader::ReadChunkLwob(FormState& state, uint32_t id,
                                          LightWaveChunkReader& chunk) {
    LightWaveObject& object = state.object;
    // No case here adds a layer, so all the geometry of the form gathers in the first one.
    LightWaveLayer& layer = *object.layers.front();
    switch (id) {
        case LightWaveId("PNTS"):
            return ReadPoints(chunk, layer);
        case LightWaveId("POLS"):
            return ReadPolygonsLwob(chunk, layer);
        case LightWaveId("SRFS"):
            // Surface names go into the same tag list that TAGS fills for the newer forms.
            return ReadTags(chunk, object.tags);
        case LightWaveId("SURF"):
            return Append(object.surfaces, ReadSurfaceLwob(chunk, object));
        default:
            return true;
    }
}

}  // namespace QOR
