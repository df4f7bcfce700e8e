// LightWaveObjectImporter: the polygons of a layer into one point set, line set or triangle
// mesh per surface, with welded vertices, texture coordinates from UV maps and vertex
// weights from weight maps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "import/lightwave/PolygonTriangulator.h"
#include "media/MediaManager.h"
#include "scene/Node.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "scene/TriMesh.h"

namespace QOR {

namespace {

// The per-unit arrays below share the builder's unit count, so one index u serves the corner
// slots, the polygon's lists and the builder's TCoords alike.
constexpr int MAX_UNITS = SurfaceMeshBuilder::MAX_UNITS;
// Largest finite float, marking a texture slot that no map has filled yet. ReadVertexMaps tests x
// alone, so a real coordinate must not take this value.
constexpr float UNSET = 3.4028235e38f;

// ConvertLayer tests a polygon's type against this list and does not look at it again: patches,
// curves and subdivisions go through the same steps as plain faces, from their corners alone.
constexpr uint32_t POLYGON_TYPES[] = {LightWaveId("FACE"), LightWaveId("PTCH"),
                                      LightWaveId("BONE"), LightWaveId("SUBD"),
                                      LightWaveId("CURV"), LightWaveId("BEZR")};

bool IsKnownPolygonType(uint32_t type) {
    for (uint32_t known : POLYGON_TYPES)
        if (type == known) return true;
    return false;
}

std::string LayerLabel(const LightWaveLayer& layer) {
    return layer.name.empty() ? std::string("(untitled)") : layer.name;
}

// Both zero, or of one unit direction (dot product within 1e-6 of 1).
bool SameDirection(const Vector3f& a, const Vector3f& b) {
    const float la = a.Length(), lb = b.Length();
    // A zero vector has no direction, so it matches nothing but another zero vector. Leaving here
    // also keeps the division below from dividing by zero.
    if (la == 0.0f || lb == 0.0f) return la == 0.0f && lb == 0.0f;
    // Dividing by both lengths makes the test independent of them: (0, 0, 2) and (0, 0, 1) give 2
    // / (2 * 1) = 1 and match. The tolerance allows an angle of about 0.08 degrees.
    const float dot = a.Dot(b) / (la * lb);
    return dot >= 0.0f && std::fabs(dot - 1.0f) <= 1e-6f;
}

// Compares bit patterns, so 0.0 and -0.0 count as different. In the welding below a mismatch costs
// one more vertex and nothing else. T must have no padding bytes, whose content would be compared
// too.
template <class T> bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The corners of one polygon while it is converted.
struct PolygonCorners {
    // Positions, normals and points run in parallel: one index stands for the same corner in all
    // three. Corners with a bad point index are left out, so that index can differ from the
    // corner's place in the file's polygon.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<int32_t> points;
    // One list per texture unit. A corner without a value for the unit adds nothing, so the list
    // matches the corner numbers only when it is as long as positions.
    std::array<std::vector<Vector2f>, MAX_UNITS> coordinates;
    std::array<std::string, MAX_UNITS> mapNames;
    // Keyed by point index, not by corner; CopyPointWeights turns the keys into vertex numbers.
    SurfaceMeshBuilder::WeightMaps weights;
    // Sum of the corner normals, which gives the triangulator the side the polygon faces.
    Vector3f normalSum;

    // One object serves all polygons of a layer, so the vectors keep their capacity between them.
    // Anything left here would leak into the next polygon, for instance a weight of a point that
    // both share.
    void Clear() {
        positions.clear();
        normals.clear();
        points.clear();
        for (auto& list : coordinates) list.clear();
        for (auto& name : mapNames) name.clear();
        weights.clear();
        normalSum = Vector3f(0.0f, 0.0f, 0.0f);
    }
};

// The texture unit of each (surface, map) pair met in one layer.
class UnitCache {
public:
    // Remembers the answer -1 as well, so a map the surface does not use is searched for once and
    // not at every corner. The keys are addresses: surfaces and maps must stay where they are
    // while the cache lives.
    int32_t Find(const LightWaveSurface* surface, const LightWaveVertexMap* map) {
        const auto key = std::make_pair(surface, map);
        auto found = m_units.find(key);
        if (found == m_units.end())
            found =
                m_units.emplace(key, LightWaveObjectImporter::FindTextureUnit(surface, map)).first;
        return found->second;
    }

private:
    std::map<std::pair<const LightWaveSurface*, const LightWaveVertexMap*>, int32_t> m_units;
};

// Reads the vertex-map entries of one corner into its slots and the polygon's weights.
void ReadVertexMaps(const LightWaveVertexMapRef* refs, int32_t count,
                    const LightWaveSurface* surface, UnitCache& units,
                    std::array<Vector2f, MAX_UNITS>& slots,
                    std::array<const std::string*, MAX_UNITS>& slotNames,
                    SurfaceMeshBuilder::WeightMaps& weights) {
    for (int32_t r = 0; r < count; ++r) {
        const LightWaveVertexMap* map = refs[r].vertexMap;
        const int32_t entry = refs[r].entry;
        // Skips references that lead outside the map. The sign of the entry is tested before it is
        // converted to size_t, where a negative one would become huge. The last test wants the
        // whole row present: entry 4 of a map of dimension 2 needs 10 values.
        if (!map || entry < 0 || entry >= map->count || size_t(entry) >= map->pointIndices.size() ||
            size_t(entry + 1) * size_t(map->dimension) > map->values.size())
            continue;
        // A weight is stored under the point that the map's entry names, while a UV value below
        // goes to the slot of the corner being read.
        if (map->type == LightWaveId("WGHT") && map->dimension == 1) {
            LightWaveObjectImporter::SetVertexWeight(weights, map->name, map->pointIndices[entry],
                                                     map->Row(entry)[0]);
        } else if (map->type == LightWaveId("TXUV") && map->dimension == 2) {
            const int32_t unit = units.Find(surface, map);
            // The first value to reach a unit stays. ConvertLayer reads the corner's own
            // references before those of its point, so coordinates given for one polygon corner
            // win over the ones shared by the whole point.
            if (unit < 0 || unit >= MAX_UNITS || slots[unit].x != UNSET) continue;
            slots[unit] = Vector2f(map->Row(entry)[0], map->Row(entry)[1]);
            // Points at the map's own string, which spares a copy per corner; ConvertLayer copies
            // the name when it takes over the slot.
            slotNames[unit] = &map->name;
        }
    }
}

}  // namespace

void LightWaveObjectImporter::SetVertexWeight(WeightMaps& maps, const std::string& name,
                                              int32_t key, float weight) {
    // A map without a name is ignored. For a known name and key the later weight replaces the
    // earlier one.
    if (!name.empty()) maps[name][key] = weight;
}

// Carries the weights of one point over to a new vertex, changing the key from point index to
// vertex number. A point split into vertices 3 and 9 gets its weight under both, because this runs
// once for each vertex made.
void LightWaveObjectImporter::CopyPointWeights(const WeightMaps& polygonWeights,
                                               WeightMaps& builderWeights, int32_t point,
                                               int32_t vertex) {
    for (const auto& [name, weights] : polygonWeights) {
        const auto found = weights.find(point);
        // A map that has no weight for the point gets no entry for the vertex either: a missing
        // weight stays missing and does not become 0.
        if (found != weights.end()) builderWeights[name][vertex] = found->second;
    }
}

namespace {

// Room for a surface's lists in one layer, counted over its polygons before any is converted,
// so that the lists grow once instead of being copied at every doubling.
struct LayerRoom {
    size_t corners = 0;
    size_t indices = 0;
};

// The room of each builder the layer's polygons reach. Each polygon of n corners gives at most
// n vertices and, cut into triangles, 3 (n - 2) indices.
std::unordered_map<const LightWaveSurface*, LayerRoom> CountLayerRoom(
    const std::vector<LightWavePolygon>& polygons) {
    std::unordered_map<const LightWaveSurface*, LayerRoom> rooms;
    const LightWaveSurface* last = nullptr;
    // Pointers to the values of an unordered_map survive later insertions, so this one may be kept
    // across a run of polygons with the same surface.
    LayerRoom* room = nullptr;
    for (const LightWavePolygon& polygon : polygons) {
        const int32_t n = polygon.vertexCount;
        // The same test as in ConvertLayer, so polygons that it skips take up no room here.
        if (n <= 0 || !polygon.vertices) continue;
        if (!room || polygon.surface != last) {
            last = polygon.surface;
            room = &rooms[last];
        }
        room->corners += size_t(n);
        // A polygon of one or two corners lists its corners as they are; a quad gives 3 * (4 - 2)
        // = 6 indices and a pentagon 9.
        room->indices += n < 3 ? size_t(n) : 3 * size_t(n - 2);
    }
    return rooms;
}

// Reserves a builder's lists for the layer. Without smoothing every corner takes its face's
// normal, so corners of different faces seldom share a vertex and the corners bound the
// count; with smoothing the layer's points do.
void ReserveLayerRoom(SurfaceMeshBuilder& builder, const LayerRoom& room, size_t points) {
    const bool smoothed = builder.Surface && builder.Surface->smoothingAngle > 0.0f;
    // For a cube of 8 points and 6 quads this reserves 24 vertices without smoothing and 8 with
    // it. The number is an estimate: the lists still grow if more vertices are needed.
    const size_t vertices = smoothed ? std::min(room.corners, points) : room.corners;
    builder.Positions.reserve(vertices);
    builder.Normals.reserve(vertices);
    // The map has one entry per point, however many vertices the point is split into.
    builder.PointMap.reserve(std::min(vertices, points));
    builder.Indices.reserve(room.indices);
}

}  // namespace

// Runs over the polygons once, adding each to the builder of its surface, then has
// BuildLayerGeometry turn the builders into geometry under a node for the layer. The builders
// outlive the call and are reused by other layers. Returns null, with the error reported, for an
// unknown polygon type or a surface without a builder.
ObjectPointer<Node> LightWaveObjectImporter::ConvertLayer(const LightWaveLayer& layer,
                                                          BuilderMap& builders, ClipMap& clips) {
    const std::vector<LightWavePoint>& points = layer.points.points;
    // The builders this layer draws with, in the order they are first met; the set beside it
    // answers quickly whether one is already listed.
    std::vector<SurfaceMeshBuilder*> used;
    std::unordered_set<SurfaceMeshBuilder*> met;
    UnitCache units;
    PolygonCorners corners;
    std::vector<int32_t> order;

    const auto& polygons = layer.polygons.polygons;
    const auto rooms = CountLayerRoom(polygons);
    const auto where = [&](size_t i) {
        return std::to_string(i) + " in layer '" + LayerLabel(layer) + "'";
    };
    // Polygons of one surface come in runs: the builder of the polygon before serves until the
    // surface changes.
    const LightWaveSurface* lastSurface = nullptr;
    SurfaceMeshBuilder* lastBuilder = nullptr;
    // Spares the set lookup while polygons of one builder follow each other.
    SurfaceMeshBuilder* metLast = nullptr;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const LightWavePolygon& polygon = polygons[i];
        if (!IsKnownPolygonType(polygon.type)) {
            ReportError("Polygon " + where(i) +
                            ": Only regular polygons ('FACE'), patches ('PTCH'), bones ('BONE'), "
                            "Catmull-Clark subdivisions ('SUBD'), curves ('CURV') and Bezier "
                            "('BEZR') are supported at this time.",
                        polygon.type);
            return nullptr;
        }
        // A null surface cannot slip through on the remembered values: lastSurface is set together
        // with lastBuilder, and only after the checks below.
        if (!lastBuilder || polygon.surface != lastSurface) {
            const auto found = builders.find(polygon.surface);
            if (!polygon.surface || found == builders.end()) {
                ReportError("Cannot find surface for polygon " + where(i) + ".", 0);
                return nullptr;
            }
            lastSurface = polygon.surface;
            lastBuilder = found->second.get();
        }
        const int32_t n = polygon.vertexCount;
        // A polygon without corners holds nothing to draw.
        if (n <= 0 || !polygon.vertices) continue;
        SurfaceMeshBuilder& builder = *lastBuilder;
        // The clearing has to happen exactly once per builder and layer. Without it, polygons of
        // an earlier layer would remain; done again later, it would lose the polygons already
        // added in this one.
        if (&builder != metLast && met.insert(&builder).second) {
            builder.ClearLayerData();
            used.push_back(&builder);
            const auto room = rooms.find(polygon.surface);
            if (room != rooms.end()) ReserveLayerRoom(builder, room->second, points.size());
        }
        metLast = &builder;

        corners.Clear();
        for (int32_t k = 0; k < n; ++k) {
            const LightWavePolygonVertex& corner = polygon.vertices[k];
            // A corner that names no existing point is left out and the polygon goes on with the
            // others, so the count taken after this loop can be smaller than n.
            if (corner.index < 0 || size_t(corner.index) >= points.size()) continue;
            const LightWavePoint& point = points[size_t(corner.index)];
            std::array<Vector2f, MAX_UNITS> slots;
            slots.fill(Vector2f(UNSET, UNSET));
            std::array<const std::string*, MAX_UNITS> slotNames{};
            // The order of these two calls matters: ReadVertexMaps does not overwrite a filled
            // slot, so the corner's own coordinates must be read before the point's.
            ReadVertexMaps(corner.vertexMapRefs, corner.vertexMapCount, polygon.surface, units,
                           slots, slotNames, corners.weights);
            ReadVertexMaps(point.vertexMapRefs, point.vertexMapCount, polygon.surface, units, slots,
                           slotNames, corners.weights);
            const Vector3f position(point.position[0], point.position[1], point.position[2]);
            const Vector3f normal(corner.normal[0], corner.normal[1], corner.normal[2]);
            corners.positions.push_back(position);
            corners.normals.push_back(normal);
            corners.points.push_back(corner.index);
            corners.normalSum += normal;
            // Units are filled independently. A unit that some corner lacks ends up with a short
            // list, which the carried test after the triangulation detects.
            for (int u = 0; u < MAX_UNITS; ++u) {
                if (!slotNames[u]) continue;
                corners.coordinates[u].push_back(slots[u]);
                corners.mapNames[u] = *slotNames[u];
            }
        }
        const auto count = int32_t(corners.positions.size());
        if (count == 0) continue;

        // The first polygon with usable corners decides between points, lines and triangles. A
        // first polygon of 5 corners puts 5 here for a moment, until the triangulation below
        // replaces it with 3.
        if (builder.PrimitiveSize == 0) builder.PrimitiveSize = count;
        order.clear();
        // Single points and lines cannot join a builder of another size: a polygon of 2 corners
        // that comes after a triangle is dropped.
        if (count < 3 && count != builder.PrimitiveSize) continue;
        // Up to three corners need no cutting and keep the order of the file.
        if (count <= 3) {
            for (int32_t k = 0; k < count; ++k) order.push_back(k);
        } else {
            // The triangulator writes corner numbers into order, three per triangle. They index
            // the lists in corners, not the points of the layer.
            PolygonTriangulator triangulator(corners.positions, order, corners.normalSum);
            if (!triangulator.IsValid()) {
                // An outline crossing itself is cut at the ears it has; without a plane the
                // corners make a fan, every triangle of it turned as the first.
                order.clear();
                triangulator.AppendCrossingTriangles(order);
                if (order.empty()) {
                    // The last resort for a polygon that gave no triangle at all: 5 corners become
                    // (0, 1, 2), (0, 2, 3) and (0, 3, 4).
                    for (int32_t k = 1; k + 1 < count; ++k)
                        order.insert(order.end(), {0, k, k + 1});
                }
            }
            builder.PrimitiveSize = 3;
        }

        // Tells which units have a coordinate for every corner. With 4 corners and 3 coordinates
        // it would be unknown which corner a value belongs to, so the unit is left out for this
        // polygon. An empty list fails the test too, since count is at least 1 here.
        bool carried[MAX_UNITS];
        for (int u = 0; u < MAX_UNITS; ++u)
            carried[u] = int32_t(corners.coordinates[u].size()) == count;
        for (int32_t c : order) {
            if (c < 0 || c >= count) continue;
            const int32_t point = corners.points[size_t(c)];
            // The map names the latest vertex made for the point, and the corner is compared with
            // that one alone. If a point's corners come with normals A, B, A, three vertices
            // result, as the second A meets the vertex of B.
            const auto existing = builder.PointMap.find(point);
            if (existing != builder.PointMap.end()) {
                const int32_t v = existing->second;
                // A vertex is shared only if position, normal and all compared coordinates agree.
                // A hard edge or a UV seam therefore splits the point into several vertices.
                bool same = SameBytes(builder.Positions[size_t(v)], corners.positions[size_t(c)]) &&
                            SameDirection(builder.Normals[size_t(v)], corners.normals[size_t(c)]);
                for (int u = 0; same && u < MAX_UNITS; ++u) {
                    if (!carried[u]) continue;
                    // The unit's list ends before this vertex, so there is nothing to compare
                    // with. The unit is dropped for the rest of the polygon, and the corner may
                    // still share the vertex if the other tests hold.
                    if (size_t(v) >= builder.TCoords[u].size()) {
                        carried[u] = false;
                        continue;
                    }
                    same =
                        SameBytes(builder.TCoords[u][size_t(v)], corners.coordinates[u][size_t(c)]);
                }
                if (same) {
                    builder.Indices.push_back(v);
                    continue;
                }
            }
            // Taken before the lists grow, so that it is the index the new entries are about to
            // get.
            const int32_t vertex = builder.GetVertexQuantity();
            // Replaces an earlier vertex of the same point, so the next corner at this point is
            // compared with the newest one.
            builder.PointMap[point] = vertex;
            builder.Positions.push_back(corners.positions[size_t(c)]);
            builder.Normals.push_back(corners.normals[size_t(c)]);
            CopyPointWeights(corners.weights, builder.Weights, point, vertex);
            for (int u = 0; u < MAX_UNITS; ++u) {
                if (!carried[u]) continue;
                builder.TCoords[u].push_back(corners.coordinates[u][size_t(c)]);
                // The first polygon to bring coordinates names the unit. ConvertTextureList later
                // looks these names up to find the unit of a UV map that several textures use.
                if (builder.UVMapNames[u].empty()) builder.UVMapNames[u] = corners.mapNames[u];
            }
            builder.Indices.push_back(vertex);
        }
    }

    ObjectPointer<Node> node = new Node;
    if (!layer.name.empty()) node->SetName(layer.name);
    // The pivot becomes the node's translation, and BuildLayerGeometry subtracts it from the
    // positions. With pivot x = 2, a point at x = 5 is stored as 3 and the node moves it back to
    // 5.
    node->Local.SetTranslate(Vector3f(layer.pivot[0], layer.pivot[1], layer.pivot[2]));
    return BuildLayerGeometry(node, used, clips);
}

// Makes one geometry per builder, releases the builder's lists and attaches the results to the
// node. An unsupported primitive size or a failed texture conversion gives up the whole layer with
// null; an index count that does not fit skips that surface and goes on.
ObjectPointer<Node> LightWaveObjectImporter::BuildLayerGeometry(
    ObjectPointer<Node> node, const std::vector<SurfaceMeshBuilder*>& used, ClipMap& clips) {
    const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");
    const Vector3f pivot = node->Local.GetTranslate();
    for (SurfaceMeshBuilder* builder : used) {
        const int32_t size = builder->PrimitiveSize;
        const std::string where =
            "Surface '" + builder->Name + "' in layer '" + GetLayerName(node) + "'";
        if (size < 1 || size > 3) {
            ReportError(where + " has an unsupported number of sides (neither 1 nor 2 nor 3)!", 0);
            return nullptr;
        }
        const size_t indexCount = builder->Indices.size();
        // Lines use the indices in pairs and triangles in threes, so 7 indices fit neither.
        if ((size == 2 && indexCount % 2 != 0) || (size == 3 && indexCount % 3 != 0)) {
            ReportError(where + (size == 2 ? " is not representable by lines."
                                           : " is not representable by triangles."),
                        0);
            continue;
        }
        // Must come before the attributes are laid out: planar and cubic projection fill texture
        // units here that the polygons left empty. It also needs the builder's positions and
        // normals, which are released at the end of the loop.
        if (!builder->Surface || !ConvertTextureChannels(node, *builder->Surface, *builder, clips))
            return nullptr;
        // Every polygon of the surface was dropped: nothing to draw in this layer.
        if (indexCount == 0) continue;

        Attributes attributes;
        attributes.SetPChannels(3);
        attributes.SetNChannels(3);
        // Maps the buffer's texture channels to builder units: channel s takes its coordinates
        // from unit sets[s]. Units without a full list are left out.
        std::vector<int> sets;
        for (int u = 0; u < MAX_UNITS; ++u) {
            if (!builder->IsUnitComplete(u)) continue;
            attributes.SetTChannels(int(sets.size()), 2);
            sets.push_back(u);
            // Points and lines get one set of coordinates, the first complete unit.
            if (size != 3) break;
        }

        // Lines get one vertex per index entry, so that each pair is a segment.
        const bool lines = size == 2;
        const int32_t quantity = lines ? int32_t(indexCount) : builder->GetVertexQuantity();
        ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, quantity);
        vertices->SetName(builder->Name + "_VB");
        for (int32_t k = 0; k < quantity; ++k) {
            // k counts vertices of the buffer and v those of the builder. They differ for lines:
            // with indices 0, 1, 1, 2 the buffer gets four vertices and repeats vertex 1.
            const size_t v = size_t(lines ? builder->Indices[size_t(k)] : k);
            const Vector3f position = builder->Positions[v] - pivot;
            Vector3f normal = builder->Normals[v];
            if (swapZ) normal = -normal;
            std::memcpy(vertices->Position3(k), &position, sizeof(float) * 3);
            std::memcpy(vertices->Normal3(k), &normal, sizeof(float) * 3);
            for (size_t s = 0; s < sets.size(); ++s) {
                const Vector2f& uv = builder->TCoords[size_t(sets[s])][v];
                float* t = vertices->TCoord(int(s), k);
                t[0] = uv.x;
                t[1] = uv.y;
            }
        }

        ObjectPointer<Geometry> geometry;
        if (size == 1) {
            // Points are drawn from the vertices and not from the index list, so corners welded
            // into one vertex give a single point.
            geometry = new Polypoint(vertices);
        } else if (lines) {
            // The plain pointer is kept beside geometry because the width is set through Polyline.
            // A line size of 0 leaves the polyline's own width.
            auto* polyline = new Polyline(vertices, false, false);
            geometry = polyline;
            if (builder->Surface->lineSize.value != 0.0f)
                polyline->SetWidth(builder->Surface->lineSize.value);
        } else {
            ObjectPointer<IndexBuffer> indices = new IndexBuffer(int(indexCount));
            indices->SetName(builder->Name + "_IB");
            int32_t* target = indices->GetIndices();
            std::memcpy(target, builder->Indices.data(), indexCount * sizeof(int32_t));
            // LightWave lists the corners of a face clockwise as seen from its front. With z
            // negated the triangles keep that order on screen, so they are reversed to run
            // counter-clockwise, as front faces do here; the normals, computed from the
            // mirrored corners, were turned outward above.
            if (swapZ)
                for (size_t k = 0; k + 2 < indexCount; k += 3)
                    std::swap(target[k + 1], target[k + 2]);
            geometry = new TriMesh(vertices, indices);
        }
        geometry->SetName(builder->Name);
        // Points and lines go without the wireframe state; the other states are attached to any
        // size.
        for (const ObjectPointer<GlobalState>& state : builder->GlobalStates)
            if (state && (size == 3 || !DynamicCast<WireframeState>(state.Get())))
                geometry->AttachGlobalState(state);
        // Reflection and refraction are for triangles alone, and they are attached ahead of the
        // surface's texture layers.
        if (size == 3)
            for (const ObjectPointer<TextureAtom>& atom : builder->EnvironmentAtoms)
                geometry->AttachShadingAtom(atom);
        for (const ObjectPointer<TextureAtom>& atom : builder->TextureAtoms)
            geometry->AttachShadingAtom(atom);
        if (lines) {
            // The weights are keyed by builder vertex, but the line buffer is numbered by index
            // entry. With indices 0, 1, 1, 2 the weight of vertex 1 is stored under both 1 and 2.
            for (const auto& [name, weights] : builder->Weights)
                for (size_t k = 0; k < indexCount; ++k) {
                    const auto found = weights.find(builder->Indices[k]);
                    if (found != weights.end())
                        geometry->WeightMaps[name][int32_t(k)] = found->second;
                }
        } else {
            for (const auto& [name, weights] : builder->Weights)
                geometry->WeightMaps[name].insert(weights.begin(), weights.end());
        }
        // Keeps the geometry until all builders are done, since the node receives its children in
        // another order than they are built in.
        builder->Built = geometry;
        // The geometry holds the lists now: their memory goes before the next one is built.
        builder->ReleaseLists();
    }

    // The geometries join the node in the order of the object's surfaces.
    if (!m_object) {
        // Without an object there is no surface order to follow, so the geometries join in the
        // order their surfaces were first met.
        for (SurfaceMeshBuilder* builder : used)
            if (builder->Built) node->AttachChild(builder->Built);
        return node;
    }
    // Walks the object's surfaces first and looks for the matching builder by address, which makes
    // the child order independent of the order of the polygons.
    for (const auto& surface : m_object->surfaces)
        for (SurfaceMeshBuilder* builder : used)
            if (builder->Surface == surface.get() && builder->Built)
                node->AttachChild(builder->Built);
    return node;
}

}  // namespace QOR
