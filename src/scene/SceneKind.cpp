/*
 * Fills an index buffer by counting modulo n: 3 vertices and 4 slots give 0, 1, 2, 0.
 */
#include "scene/SceneKind.h"

#include "graphics/IndexBuffer.h"

namespace QOR {

ObjectPointer<IndexBuffer> MakeLoopIndices(int n, int slots) {
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(slots);
    int32_t* index = indices->GetIndices();
    for (int k = 0; k < indices->GetIndexQuantity(); ++k) index[k] = n > 0 ? k % n : 0;
    return indices;
}

}  // namespace QOR
