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

}  // namespace QOR
