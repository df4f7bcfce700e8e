/*
 * Empties a surface's lists for the next layer, or gives their memory back once they are no longer
 * needed, while the name and the global states stay.
 */
#include "import/lightwave/SurfaceMeshBuilder.h"

namespace QOR {

SurfaceMeshBuilder::SurfaceMeshBuilder(const std::string& name) : Name(name) {}

SurfaceMeshBuilder::~SurfaceMeshBuilder() = default;

void SurfaceMeshBuilder::ClearLayerData() {
    PointMap.clear();
    Positions.clear();
    Normals.clear();
    Weights.clear();
    for (std::vector<Vector2f>& list : TCoords) list.clear();
    for (std::string& name : UVMapNames) name.clear();
    TextureAtoms.clear();
    Indices.clear();
    Built = nullptr;
}

void SurfaceMeshBuilder::ReleaseLists() {
    // A plain clear() may keep the storage; swapping with an empty temporary frees it when the
    // temporary is destroyed.
    std::unordered_map<int32_t, int32_t>().swap(PointMap);
    std::vector<Vector3f>().swap(Positions);
    std::vector<Vector3f>().swap(Normals);
    Weights.clear();
    for (std::vector<Vector2f>& list : TCoords) std::vector<Vector2f>().swap(list);
    std::vector<int32_t>().swap(Indices);
}

}  // namespace QOR
