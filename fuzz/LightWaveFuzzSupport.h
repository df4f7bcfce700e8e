// LightWaveFuzzSupport: what the LightWave object fuzz targets share: a read of bytes as an
// object file, and the checks that whatever was read is consistent, so that the importers
// can walk it without checks of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "media/ByteReader.h"

namespace QOR::Fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

// Every corner names a point of its layer and lies in the layer's corner array, every
// polygon has a surface of the object, every link names a polygon, a vertex map and one of
// its entries; envelopes evaluate.
inline void CheckObject(const LightWaveObject& object) {
    Check(!object.layers.empty());
    for (const auto& layer : object.layers) {
        const auto& points = layer->points.points;
        const auto& polygons = layer->polygons.polygons;
        const auto& corners = layer->polygons.vertices;
        size_t cornerCount = 0;
        for (const LightWavePolygon& polygon : polygons) {
            Check(polygon.surface != nullptr);
            Check(polygon.vertices == corners.data() + cornerCount);
            cornerCount += size_t(polygon.vertexCount);
            for (int32_t k = 0; k < polygon.vertexCount; ++k) {
                const LightWavePolygonVertex& corner = polygon.vertices[k];
                Check(corner.index >= 0 && size_t(corner.index) < points.size());
                for (int32_t r = 0; r < corner.vertexMapCount; ++r) {
                    const LightWaveVertexMapRef& ref = corner.vertexMapRefs[r];
                    Check(ref.vertexMap->perPolygon && ref.entry >= 0 &&
                          ref.entry < ref.vertexMap->count);
                }
            }
        }
        Check(cornerCount == corners.size());
        bool surfaceFound = polygons.empty();
        for (const auto& surface : object.surfaces)
            surfaceFound = surfaceFound || surface.get() == polygons[0].surface;
        Check(surfaceFound);
        for (const LightWavePoint& point : points) {
            for (int32_t u = 0; u < point.polygonCount; ++u)
                Check(size_t(point.polygonIndices[u]) < polygons.size());
            for (int32_t r = 0; r < point.vertexMapCount; ++r) {
                const LightWaveVertexMapRef& ref = point.vertexMapRefs[r];
                Check(!ref.vertexMap->perPolygon && ref.entry >= 0 &&
                      ref.entry < ref.vertexMap->count);
            }
        }
        for (const auto& map : layer->vertexMaps)
            Check(map->values.size() == size_t(map->count) * size_t(map->dimension));
    }
    for (const auto& envelope : object.envelopes)
        for (float time : {-3.5f, 0.0f, 0.5f, 1e6f}) (void)envelope->Evaluate(time);
}

// Reads the bytes as a whole file and checks what came back.
inline void ReadAndCheck(const std::string& bytes) {
    const auto object = LightWaveObjectReader::Read(
        std::make_unique<ByteReader>(bytes.data(), int32_t(bytes.size()), true));
    if (object) CheckObject(*object);
}

// The chunks as a form of the type ("LWO2", "LXOB", "LWOB").
inline std::string FormOf(const char* type, const uint8_t* data, size_t size) {
    const uint32_t length = uint32_t(size + 4);
    std::string bytes = "FORM";
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(length >> shift));
    bytes += type;
    bytes.append(reinterpret_cast<const char*>(data), size);
    return bytes;
}

}  // namespace QOR::Fuzz
