// Particles: a triangle mesh that shows a cloud of particles as square billboards. Each
// particle has a position and a size (the half-extent of its quad) in two shared arrays
// that the particle controller and scripts change; the mesh holds one quad per particle
// (four vertices, two triangles), rebuilt facing the camera of whichever culler collects
// it. A size factor scales every particle and the active quantity limits how many of the
// first ones are drawn.
//
// Particle i has vertices 4i .. 4i + 3: bottom-left, bottom-right, top-right, top-left in
// the camera's right and up directions, with the texture coordinates (0,0), (1,0), (1,1),
// (0,1) in every unit of exactly two channels; its triangles (4i, 4i+1, 4i+2) and (4i,
// 4i+2, 4i+3) face the camera. Every rebuild tells the renderers that the vertices changed.
// A particle without a size (a size array shorter than the positions) draws as a point-
// sized quad; no particle is read past either array or written past the buffers.
//
// Record (after the Triangles record): the size factor (float), the active quantity
// (int32), the links of the positions (Vector3fArray) and sizes (FloatArray). Clones share
// the arrays and have buffers of their own. Script class QOR.Particles: ParticlesScript.cpp.
#pragma once

#include "math/Vector3.h"
#include "scene/TriMesh.h"

namespace QOR {

class Camera;
template <class T> class SharedArray;
using Vector3fArray = SharedArray<Vector3f>;
using FloatArray = SharedArray<float>;

class Particles : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Particles)

public:
    // The stream factory's particles: no arrays, no buffers, size factor 0 until loaded.
    Particles();
    // Buffers for every particle in the layout; all active, size factor 1, the model bound
    // around the positions. Vertex positions stay zero until the first collection.
    Particles(const Attributes& attributes, Vector3fArray* positions, FloatArray* sizes);
    ~Particles() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    // Faces the culler's camera, then the geometry's collection.
    void CollectVisible(Culler& culler, bool noCull) override;

    // A quantity outside 0 .. the particle count selects all; the buffers then count
    // 4 vertices and 6 indices per active particle and every renderer loads them again.
    void SetActiveQuantity(int quantity);
    int GetActiveQuantity() const { return m_activeQuantity; }
    void SetSizeAdjust(float sizeAdjust) { SizeAdjust = sizeAdjust; }
    float GetSizeAdjust() const { return SizeAdjust; }
    // The number of positions (0 without the array).
    int GetParticleQuantity() const;
    Vector3fArray* GetPositions() const { return m_positions; }
    FloatArray* GetSizes() const { return m_sizes; }
    // Rebuilds the active quads facing the camera (with the world rotation), then the
    // model-space update; nothing without a camera.
    void FaceCamera(const Camera* camera);

    float SizeAdjust = 0.0f;

private:
    ObjectPointer<Vector3fArray> m_positions;
    ObjectPointer<FloatArray> m_sizes;
    int32_t m_activeQuantity = 0;
};

}  // namespace QOR
