// MorphController: animates the first VertexQuantity positions of a Geometry by blending
// targets. Target 0 holds the base positions, every further target per-vertex offsets; each
// key has a time and one weight per offset target, and the weights between keys are
// interpolated linearly: position = base + sum over j of w_j * offset_j. Every update starts
// from the base, so nothing accumulates.
//
// An update does nothing (false) unless every target, the times and every weights array are
// present and long enough and the mesh holds VertexQuantity vertices; the arrays come from
// the creator or from a stream.
//
// Record (after the Controller record): VertexQuantity, TargetQuantity, KeyQuantity, the
// target links, the link of the times, the links of the weights arrays. Script class
// QOR.MorphController: MorphControllerScript.cpp.
#pragma once

#include <vector>

#include "animation/Controller.h"
#include "object/SharedArray.h"

namespace QOR {

class Geometry;

class MorphController : public Controller {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(MorphController)

public:
    MorphController();
    MorphController(int vertexQuantity, int targetQuantity, int keyQuantity);
    ~MorphController() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    bool Update(double applicationTime) override;
    // The base positions back into the mesh; false without a mesh, vertices or targets.
    bool Rewind() override;

    int GetVertexQuantity() const { return m_vertexQuantity; }
    int GetTargetQuantity() const { return m_targetQuantity; }
    int GetKeyQuantity() const { return m_keyQuantity; }
    Vector3fArray* GetTarget(int i) const;
    void SetTarget(int i, Vector3fArray* target);
    FloatArray* GetTimes() const { return m_times; }
    void SetTimes(FloatArray* times) { m_times = times; }
    FloatArray* GetWeights(int key) const;
    void SetWeights(int key, FloatArray* weights);

private:
    // The mesh when every array is complete and the mesh is large enough, else null.
    Geometry* GetReadyMesh() const;
    void CopyBase(Geometry& mesh) const;
    static void RefreshBuffer(Geometry& mesh);
    std::vector<Object*> GetArrays() const;

    int32_t m_vertexQuantity = 0;
    int32_t m_targetQuantity = 0;
    int32_t m_keyQuantity = 0;
    std::vector<ObjectPointer<Vector3fArray>> m_targets;
    ObjectPointer<FloatArray> m_times;
    std::vector<ObjectPointer<FloatArray>> m_weights;
    int m_lastKeyIndex = 0;
};

}  // namespace QOR
