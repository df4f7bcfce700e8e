// FbxSceneChecks: looking up converted engine objects by name, comparing their world
// placements with toolkit matrices, and giving test meshes their materials, for the FBX
// adapter's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxNode.h"
#include "scene/Node.h"
#include "scene/Spatial.h"

namespace QOR::Test {

// The first object of the name below the spatial (itself included), depth first.
inline Spatial* FindConverted(Spatial* spatial, const std::string& name) {
    if (!spatial) return nullptr;
    if (spatial->GetName() == name) return spatial;
    if (Node* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (Spatial* found = FindConverted(node->GetChild(i), name)) return found;
    return nullptr;
}

// The engine object's world map and the toolkit's global matrix send points to the same
// places, within the tolerance relative to the point's size.
inline void ExpectWorld(const Spatial* spatial, const Fbx::KFbxMatrix& global,
                        const std::string& what, double tolerance = 1e-3) {
    ASSERT_NE(spatial, nullptr) << what;
    for (const Vector3f p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0),
                             Vector3f(0, 0, -3), Vector3f(1, 1, 1)}) {
        const Fbx::KFbxVector4 expected = global.MultVector(Fbx::KFbxVector4(p.x, p.y, p.z));
        const Vector3f actual = spatial->World.ApplyForward(p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance * (1 + std::fabs(expected[i])))
                << what << " point " << p.x << "," << p.y << "," << p.z << " axis " << i;
    }
}

// The mesh's first polygon gets the first material, its second polygon the second.
inline void AssignMaterials(Fbx::KFbxMesh* mesh, Fbx::KFbxSurfaceMaterial* first,
                            Fbx::KFbxSurfaceMaterial* second) {
    using E = Fbx::KFbxLayerElement;
    mesh->GetNode()->AddMaterial(first);
    mesh->GetNode()->AddMaterial(second);
    auto* materials = Fbx::KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingByPolygon);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    materials->GetIndexArray().Add(0);
    materials->GetIndexArray().Add(1);
    mesh->GetLayer(0)->SetMaterials(materials);
}

}  // namespace QOR::Test
