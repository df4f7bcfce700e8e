// SurfaceMeshBuilder: the working record of one LightWave surface while an object becomes
// engine geometry. It carries what every geometry of the surface will hold (the global
// states, the texture atoms of the current layer, the reflection and refraction atoms) and
// collects the surface's polygons one layer at a time: welded vertices with their positions,
// normals, texture coordinates of up to eight units and named vertex weights, and the
// indices of the primitives. The states and atoms are shared references; the lists are the
// builder's own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/GlobalState.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "object/ObjectPointer.h"
#include "scene/Geometry.h"
#include "shading/TextureAtom.h"

namespace QOR {

struct LightWaveSurface;

class SurfaceMeshBuilder {
public:
    // Texture-coordinate units a surface can fill.
    static constexpr int MAX_UNITS = 8;
    // Weight-map name -> vertex (or point) index -> weight.
    using WeightMaps = std::map<std::string, std::map<int32_t, float>>;

    explicit SurfaceMeshBuilder(const std::string& name);
    ~SurfaceMeshBuilder();
    SurfaceMeshBuilder(const SurfaceMeshBuilder&) = delete;
    SurfaceMeshBuilder& operator=(const SurfaceMeshBuilder&) = delete;

    // Empties what belongs to one layer: point map, positions, normals, weights, the
    // coordinate lists and their map names, the texture atoms, the indices and the geometry.
    // The name, the primitive size, the states and the environment atoms stay.
    void ClearLayerData();
    // Frees the memory of the point map, positions, normals, weights, coordinate lists and
    // indices, once a geometry holds what they held.
    void ReleaseLists();
    int32_t GetVertexQuantity() const { return int32_t(Positions.size()); }
    // True when the unit holds one coordinate per vertex.
    bool IsUnitComplete(int unit) const {
        return !Positions.empty() && TCoords[unit].size() == Positions.size();
    }

    // 0 until a polygon reaches the builder, then 1 points, 2 lines, 3 triangles.
    int32_t PrimitiveSize = 0;
    std::string Name;
    const LightWaveSurface* Surface = nullptr;
    ObjectPointer<Geometry> Built;
    std::vector<ObjectPointer<GlobalState>> GlobalStates;
    std::vector<ObjectPointer<TextureAtom>> TextureAtoms;
    // Reflection and refraction atoms.
    std::vector<ObjectPointer<TextureAtom>> EnvironmentAtoms;
    // Layer point index -> the vertex last made for it.
    std::unordered_map<int32_t, int32_t> PointMap;
    std::vector<Vector3f> Positions;
    std::vector<Vector3f> Normals;
    WeightMaps Weights;
    std::array<std::vector<Vector2f>, MAX_UNITS> TCoords;
    std::array<std::string, MAX_UNITS> UVMapNames;
    std::vector<int32_t> Indices;
};

}  // namespace QOR
