// ColladaControllerData: what a COLLADA "controller" holds, read once and applied to every mesh
// that instances it: the skin's joints, inverse bind matrices and influences, and the morph's
// target geometries and weights. The "source" names the base geometry or, for a skin over a
// morph, the morph's controller.
#pragma once

#include <string>
#include <vector>

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

struct ColladaControllerData {
    struct Influence {
        int vertex;
        int joint;
        double weight;
    };

    std::string id;
    // The source reference without its "#" (a controller with a skin and a morph keeps the later
    // one).
    std::string source;
    bool hasSkin = false;
    // Identity unless "bind_shape_matrix" gives one.
    KFbxMatrix bindShape;
    // The joint names, and whether they are ids ("IDREF_array") rather than sids.
    std::vector<std::string> joints;
    bool jointsById = false;
    // The inverse bind matrices, one per joint.
    std::vector<KFbxMatrix> inverseBinds;
    // Influences whose joint and weight indices are inside their sources.
    std::vector<Influence> influences;
    // The morph's target geometry ids and weights, paired by position, and the id of the
    // weight source that animation channels address.
    std::vector<std::string> morphTargets;
    std::vector<double> morphWeights;
    std::string morphWeightSource;
};

}  // namespace QOR::Fbx
