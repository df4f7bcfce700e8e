// LightWaveObjectReader: reads a LightWave object file into a LightWaveObject. The file is
// one IFF form, big-endian: "FORM", its U4 length and its type, then chunks (ID, U4 length,
// data, a pad byte after odd lengths). Forms of type LWO2 and LXOB are read alike; the older
// LWOB form has chunks of its own, whose surfaces become the records of the newer format.
// Once the chunks are read, every layer gets its derived data: bounds, face normals, the
// polygons of each point, the surface of each polygon, corner normals and the vertex-map
// links of points and corners.
//
// Every index that a file gives is checked before it is used: a polygon corner that names
// no point of its layer fails the read, vertex-map entries that name no point or polygon are
// left unlinked, polygon tags that name no polygon are ignored, and a surface tag outside the
// tag list fails the read. Polygons of an object without tags take the surface named
// "Default" (made when the object has none), never no surface.
//
// The reader writes no log lines; callers report failures. It keeps no state between reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/ImportError.h"

namespace QOR {

class ByteReader;
class LightWaveChunkReader;
struct LightWaveEnvelope;
struct LightWaveClip;
struct LightWaveLayer;
struct LightWaveObject;
struct LightWavePointList;
struct LightWavePolygonList;
struct LightWaveSurface;
struct LightWaveTagList;
struct LightWaveTexture;
struct LightWavePlugin;

class LightWaveObjectReader {
public:
    // The surface that polygons take in an object without tags.
    static constexpr const char* DEFAULT_SURFACE = "Default";

    // Reads the object from a big-endian reader, which it consumes (the reader is gone,
    // its data released, when Read returns). Null on failure: failedChunk then receives the
    // ID of the chunk that failed and failedPosition the file position at which reading
    // stopped (both may be null; the position is not set when the derived data failed).
    // A form of another type than LWO2, LXOB and LWOB gives failed position 12. error, when
    // given, receives what went wrong and the file position where reading stopped.
    static std::unique_ptr<LightWaveObject> Read(std::unique_ptr<ByteReader> reader,
                                                 uint32_t* failedChunk = nullptr,
                                                 int32_t* failedPosition = nullptr,
                                                 ImportError* error = nullptr);
    // Reads the chunks of an LWOB form whose header Read has taken from the reader.
    static std::unique_ptr<LightWaveObject> ReadLwob(std::unique_ptr<ByteReader> reader,
                                                     uint32_t formLength, uint32_t* failedChunk,
                                                     int32_t* failedPosition,
                                                     ImportError* error = nullptr);

    // ---- Chunk readers: each reads one chunk's data through a reader over exactly it ----

    // ENVL: an envelope, or null on failure.
    static std::unique_ptr<LightWaveEnvelope> ReadEnvelope(LightWaveChunkReader& chunk);
    // SURF and CLIP of LWO2 and LXOB forms.
    static std::unique_ptr<LightWaveSurface> ReadSurface(LightWaveChunkReader& chunk);
    static std::unique_ptr<LightWaveClip> ReadClip(LightWaveChunkReader& chunk);
    // A texture block (IMAP, PROC or GRAD) after its type: header, then the body.
    static bool ReadTexture(LightWaveChunkReader& block, uint32_t type, LightWaveTexture& texture);
    // A shader block (SHDR) after its type.
    static bool ReadShader(LightWaveChunkReader& block, LightWavePlugin& shader);

    // LWOB: POLS into the layer, SURF with its texture descriptions (clips and velocity
    // envelopes join the object).
    static bool ReadPolygonsLwob(LightWaveChunkReader& chunk, LightWaveLayer& layer);
    static std::unique_ptr<LightWaveSurface> ReadSurfaceLwob(LightWaveChunkReader& chunk,
                                                             LightWaveObject& object);
    // A texture from an LWOB texture name: an image map when the name holds "Image Map",
    // with the projection the name gives; else a procedural of that name.
    static LightWaveTexture CreateTextureLwob(const std::string& name);
    // A clip for an LWOB image name (an image sequence for "name (sequence)"); its index.
    static int32_t AddClipLwob(const std::string& name, LightWaveObject& object);
    // Three linear position envelopes from a texture centre moving at a velocity per frame
    // (30 frames a second); the index of the first, 0 when none could be made.
    static int32_t AddVelocityEnvelopes(const float center[3], const float velocity[3],
                                        LightWaveObject& object);

    // ---- Derived data, per layer; every corner names a point of its layer ----

    // From the points, when the layer has points and all six bounds are 0.
    static void ComputeBounds(const LightWavePointList& points, float bounds[6]);
    static void ComputePolygonNormals(const LightWavePointList& points,
                                      LightWavePolygonList& polygons);
    static void LinkPointPolygons(LightWaveLayer& layer);
    // Replaces each polygon's surface tag by its surface, making a default surface for a tag
    // that no surface chunk named; false when a tag index is outside the tag list.
    static bool ResolveSurfaces(LightWavePolygonList& polygons, const LightWaveTagList& tags,
                                std::vector<std::unique_ptr<LightWaveSurface>>& surfaces);
    static void ComputeVertexNormals(const LightWavePointList& points,
                                     LightWavePolygonList& polygons);
    static void LinkPointVertexMaps(LightWaveLayer& layer);
    static void LinkPolygonVertexMaps(LightWaveLayer& layer);

private:
    struct FormState {
        LightWaveObject& object;
        bool layerSeen = false;  // a LAYR chunk was read
    };
    using ChunkHandler = bool (*)(FormState& state, uint32_t id, LightWaveChunkReader& chunk);

    static std::unique_ptr<LightWaveObject> ReadForm(std::unique_ptr<ByteReader> reader,
                                                     uint32_t formLength, ChunkHandler handler,
                                                     bool vertexMaps, uint32_t* failedChunk,
                                                     int32_t* failedPosition, ImportError* error);
    static bool ReadChunk(FormState& state, uint32_t id, LightWaveChunkReader& chunk);
    static bool ReadChunkLwob(FormState& state, uint32_t id, LightWaveChunkReader& chunk);
    static bool BuildDerivedData(LightWaveObject& object, LightWaveLayer& layer, bool vertexMaps);
};

}  // namespace QOR
