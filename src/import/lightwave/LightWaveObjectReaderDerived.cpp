// The data that a LightWave object file does not store, completed per layer once the chunks
// are read. The links are built in two passes (count, then fill), so every point and corner
// gets one exactly sized run in its layer's link storage.
#include <algorithm>
#include <cmath>

#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "math/Vector3.h"

namespace QOR {

namespace {

Vector3f ToVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

// Twice the polygon's vector area (the sum of its corners' cross products): it points to the
// side that the outline turns counterclockwise around, whatever its corners' shape.
Vector3f AreaNormal(const LightWavePointList& points, const LightWavePolygon& polygon) {
    Vector3f sum;
    const int32_t n = polygon.vertexCount;
    for (int32_t k = 0; k < n; ++k) {
        const Vector3f a = ToVector(points.points[size_t(polygon.vertices[k].index)].position);
        const Vector3f b =
            ToVector(points.points[size_t(polygon.vertices[(k + 1) % n].index)].position);
        sum += a.Cross(b);
    }
    return sum;
}

void Store(const Vector3f& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The first surface of the name, made with the defaults and appended when there is none.
const LightWaveSurface* FindOrAddSurface(std::vector<std::unique_ptr<LightWaveSurface>>& surfaces,
                                         const std::string& name) {
    for (const auto& surface : surfaces)
        if (surface->name == name) return surface.get();
    surfaces.push_back(std::make_unique<LightWaveSurface>());
    surfaces.back()->name = name;
    return surfaces.back().get();
}

// Gives each record of records its run of links: counts were stored in its count field, and
// become the fill positions of the second pass (set back to 0, to count again while filling).
template <typename Record, typename Link>
void AssignRuns(Record* records, size_t recordCount, int32_t Record::*count,
                const Link* Record::*run, std::vector<Link>& links) {
    size_t total = 0;
    for (size_t i = 0; i < recordCount; ++i) total += size_t(records[i].*count);
    links.assign(total, Link{});
    size_t next = 0;
    for (size_t i = 0; i < recordCount; ++i) {
        records[i].*run = links.data() + next;
        next += size_t(records[i].*count);
        records[i].*count = 0;
    }
}

template <typename Record, typename Link>
void AppendLink(Record& record, int32_t Record::*count, const Link* Record::*run,
                std::vector<Link>& links, const Link& link) {
    links[size_t(record.*run - links.data()) + size_t(record.*count)] = link;
    ++(record.*count);
}

// Whether two unit normals of the dot product are at most the angle apart (the arc cosine of
// the dot product, held within -1 to 1, at most the angle). Only products near the angle's
// cosine need the arc cosine.
bool WithinAngle(float dot, float angle, float cosine) {
    constexpr float MARGIN = 1e-5f;
    if (angle >= 3.14159265f) return true;
    if (dot > cosine + MARGIN) return true;
    if (dot < cosine - MARGIN) return false;
    return std::acos(std::clamp(dot, -1.0f, 1.0f)) <= angle;
}

// The corner of the map entry's polygon that uses the entry's point, or null.
LightWavePolygonVertex* CornerOf(LightWaveLayer& layer, const LightWaveVertexMap& map,
                                 int32_t entry) {
    const int32_t polygon = map.polygonIndices[size_t(entry)];
    if (polygon < 0 || size_t(polygon) >= layer.polygons.polygons.size()) return nullptr;
    LightWavePolygon& p = layer.polygons.polygons[size_t(polygon)];
    for (int32_t k = 0; k < p.vertexCount; ++k)
        if (p.vertices[k].index == map.pointIndices[size_t(entry)]) return &p.vertices[k];
    return nullptr;
}

}  // namespace

bool LightWaveObjectReader::BuildDerivedData(LightWaveObject& object, LightWaveLayer& layer,
                                             bool vertexMaps) {
    const size_t pointCount = layer.points.points.size();
    for (const LightWavePolygonVertex& corner : layer.polygons.vertices)
        if (corner.index < 0 || size_t(corner.index) >= pointCount) return false;
    ComputeBounds(layer.points, layer.bounds);
    ComputePolygonNormals(layer.points, layer.polygons);
    LinkPointPolygons(layer);
    if (!ResolveSurfaces(layer.polygons, object.tags, object.surfaces)) return false;
    ComputeVertexNormals(layer.points, layer.polygons);
    if (vertexMaps) {
        LinkPointVertexMaps(layer);
        LinkPolygonVertexMaps(layer);
    }
    return true;
}

void LightWaveObjectReader::ComputeBounds(const LightWavePointList& points, float bounds[6]) {
    if (points.points.empty()) return;
    if (std::any_of(bounds, bounds + 6, [](float b) { return b != 0.0f; })) return;
    float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
    for (const LightWavePoint& point : points.points) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], point.position[i]);
            hi[i] = std::max(hi[i], point.position[i]);
        }
    }
    std::copy(lo, lo + 3, bounds);
    std::copy(hi, hi + 3, bounds + 3);
}

void LightWaveObjectReader::ComputePolygonNormals(const LightWavePointList& points,
                                                  LightWavePolygonList& polygons) {
    for (LightWavePolygon& polygon : polygons.polygons) {
        if (polygon.vertexCount < 3) continue;
        const Vector3f p0 = ToVector(points.points[size_t(polygon.vertices[0].index)].position);
        const Vector3f p1 = ToVector(points.points[size_t(polygon.vertices[1].index)].position);
        const Vector3f pLast = ToVector(
            points.points[size_t(polygon.vertices[polygon.vertexCount - 1].index)].position);
        Vector3f normal = (p1 - p0).Cross(pLast - p0);
        // The first corner of a concave polygon may be a reflex one, which turns the normal
        // of its two edges to the back: the polygon's area around it says which side faces.
        if (polygon.vertexCount > 3 && normal.Dot(AreaNormal(points, polygon)) < 0.0f)
            normal = -normal;
        const float length = normal.Length();
        if (length > 0.0f) normal = normal * (1.0f / length);
        Store(normal, polygon.normal);
    }
}

void LightWaveObjectReader::LinkPointPolygons(LightWaveLayer& layer) {
    std::vector<LightWavePoint>& points = layer.points.points;
    for (const LightWavePolygonVertex& corner : layer.polygons.vertices)
        ++points[size_t(corner.index)].polygonCount;
    AssignRuns(points.data(), points.size(), &LightWavePoint::polygonCount,
               &LightWavePoint::polygonIndices, layer.pointPolygonLinks);
    const std::vector<LightWavePolygon>& polygons = layer.polygons.polygons;
    for (size_t j = 0; j < polygons.size(); ++j) {
        for (int32_t k = 0; k < polygons[j].vertexCount; ++k)
            AppendLink(points[size_t(polygons[j].vertices[k].index)], &LightWavePoint::polygonCount,
                       &LightWavePoint::polygonIndices, layer.pointPolygonLinks, int32_t(j));
    }
}

bool LightWaveObjectReader::ResolveSurfaces(
    LightWavePolygonList& polygons, const LightWaveTagList& tags,
    std::vector<std::unique_ptr<LightWaveSurface>>& surfaces) {
    if (polygons.polygons.empty()) return true;
    if (tags.tags.empty()) {
        const LightWaveSurface* surface = FindOrAddSurface(surfaces, DEFAULT_SURFACE);
        for (LightWavePolygon& polygon : polygons.polygons) polygon.surface = surface;
        return true;
    }
    std::vector<const LightWaveSurface*> byTag(tags.tags.size(), nullptr);
    for (LightWavePolygon& polygon : polygons.polygons) {
        const int32_t tag = polygon.surfaceTag;
        if (tag < 0 || size_t(tag) >= byTag.size()) return false;
        if (!byTag[size_t(tag)])
            byTag[size_t(tag)] = FindOrAddSurface(surfaces, tags.tags[size_t(tag)]);
        polygon.surface = byTag[size_t(tag)];
    }
    return true;
}

void LightWaveObjectReader::ComputeVertexNormals(const LightWavePointList& points,
                                                 LightWavePolygonList& polygons) {
    const std::vector<LightWavePolygon>& all = polygons.polygons;
    for (size_t j = 0; j < all.size(); ++j) {
        const LightWavePolygon& polygon = all[j];
        const Vector3f normal = ToVector(polygon.normal);
        const float angle = polygon.surface ? polygon.surface->smoothingAngle : 0.0f;
        const float cosine = std::cos(angle);
        for (int32_t k = 0; k < polygon.vertexCount; ++k) {
            LightWavePolygonVertex& corner = polygon.vertices[k];
            if (!(angle > 0.0f)) {
                Store(normal, corner.normal);
                continue;
            }
            Vector3f sum = normal;
            const LightWavePoint& point = points.points[size_t(corner.index)];
            for (int32_t u = 0; u < point.polygonCount; ++u) {
                const size_t p = size_t(point.polygonIndices[u]);
                if (p == j || all[p].smoothingGroup != polygon.smoothingGroup) continue;
                const Vector3f other = ToVector(all[p].normal);
                if (WithinAngle(normal.Dot(other), angle, cosine)) sum = sum + other;
            }
            const float length = sum.Length();
            if (length > 0.0f) sum = sum * (1.0f / length);
            Store(sum, corner.normal);
        }
    }
}

void LightWaveObjectReader::LinkPointVertexMaps(LightWaveLayer& layer) {
    std::vector<LightWavePoint>& points = layer.points.points;
    const auto linked = [&](const LightWaveVertexMap& map, int32_t entry) -> LightWavePoint* {
        const int32_t point = map.pointIndices[size_t(entry)];
        return point >= 0 && size_t(point) < points.size() ? &points[size_t(point)] : nullptr;
    };
    for (const auto& map : layer.vertexMaps) {
        if (map->perPolygon) continue;
        for (int32_t e = 0; e < map->count; ++e)
            if (LightWavePoint* point = linked(*map, e)) ++point->vertexMapCount;
    }
    AssignRuns(points.data(), points.size(), &LightWavePoint::vertexMapCount,
               &LightWavePoint::vertexMapRefs, layer.pointVertexMapLinks);
    for (const auto& map : layer.vertexMaps) {
        if (map->perPolygon) continue;
        for (int32_t e = 0; e < map->count; ++e) {
            if (LightWavePoint* point = linked(*map, e))
                AppendLink(*point, &LightWavePoint::vertexMapCount, &LightWavePoint::vertexMapRefs,
                           layer.pointVertexMapLinks, LightWaveVertexMapRef{map.get(), e});
        }
    }
}

void LightWaveObjectReader::LinkPolygonVertexMaps(LightWaveLayer& layer) {
    for (const auto& map : layer.vertexMaps) {
        if (!map->perPolygon) continue;
        for (int32_t e = 0; e < map->count; ++e)
            if (LightWavePolygonVertex* corner = CornerOf(layer, *map, e)) ++corner->vertexMapCount;
    }
    std::vector<LightWavePolygonVertex>& corners = layer.polygons.vertices;
    AssignRuns(corners.data(), corners.size(), &LightWavePolygonVertex::vertexMapCount,
               &LightWavePolygonVertex::vertexMapRefs, layer.cornerVertexMapLinks);
    for (const auto& map : layer.vertexMaps) {
        if (!map->perPolygon) continue;
        for (int32_t e = 0; e < map->count; ++e) {
            if (LightWavePolygonVertex* corner = CornerOf(layer, *map, e))
                AppendLink(*corner, &LightWavePolygonVertex::vertexMapCount,
                           &LightWavePolygonVertex::vertexMapRefs, layer.cornerVertexMapLinks,
                           LightWaveVertexMapRef{map.get(), e});
        }
    }
}

}  // namespace QOR
