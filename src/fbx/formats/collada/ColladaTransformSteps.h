// ColladaTransformSteps: the transform elements of a COLLADA node ("translate", "rotate",
// "scale", "matrix", "lookat") with their values, composed in document order into the node's
// local matrix. The animation reader changes the values of animated steps and composes again.
#pragma once

#include <libxml/tree.h>

#include <vector>

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

class ColladaTransformSteps {
public:
    enum Kind {
        TRANSLATE,
        ROTATE,
        SCALE,
        MATRIX,
        LOOKAT
    };
    struct Step {
        xmlNodePtr element;
        Kind kind;
        int count;  // values the kind takes
        double values[16];
    };

    // The steps of the node's children; "skew" is passed over (and counted).
    explicit ColladaTransformSteps(xmlNodePtr node);

    std::vector<Step>& GetSteps() { return mSteps; }
    bool HasSkew() const { return mSkew; }
    // The place among the node's steps of the last one whose "sid" is the sid, and the count
    // of values of its kind, without reading any step's values; false when no step has it.
    static bool FindStep(xmlNodePtr node, const char* sid, size_t& index, int& count);
    // The local matrix in the toolkit's convention (row vectors, translation in row 3).
    KFbxMatrix Compose() const;

private:
    std::vector<Step> mSteps;
    bool mSkew = false;
};

}  // namespace QOR::Fbx
