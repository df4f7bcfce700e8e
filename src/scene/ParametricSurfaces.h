// Tessellated parametric surfaces as they arrive from object files: each holds the mesh (or
// the node) its surface was tessellated into, which draws like any other, and the numbers
// it was tessellated with, which are kept, saved and listed. The system does not build
// these surfaces from curves, volumes or patches, so the run-time sources of that
// construction (the volume, patch, curves and radius function) are not held.
//
//   BoxSurface        a Node (the faces of a B-spline volume): u, v, w samples, sorting;
//   RectangleSurface  a TriMesh over a patch: u and v samples;
//   RevolutionSurface a TriMesh: axis position, topology, curve and radial samples, the
//                     sine and cosine tables (radial samples + 1 each), sampling by arc
//                     length;
//   TubeSurface       a TriMesh around a medial curve: medial and slice samples, the up
//                     vector, the sine and cosine tables (slice samples + 1 each), closed,
//                     sampling by arc length.
//
// Records: the base record, then the fields in the order above (booleans 1 byte). No
// script classes of their own.
#pragma once

#include <vector>

#include "scene/Node.h"
#include "scene/TriMesh.h"

namespace QOR {

// The sine and cosine tables of a surface swept around an axis: samples + 1 entries each.
struct SineCosineTables {
    // samples (at least 0) and zero tables.
    void Resize(int samples);
    int32_t Samples = 0;
    std::vector<float> Sin = {0.0f};
    std::vector<float> Cos = {0.0f};
};

class BoxSurface : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    BoxSurface();
    ~BoxSurface() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A box surface with the children cloned as a node's and the same numbers.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int32_t USamples = 0;
    int32_t VSamples = 0;
    int32_t WSamples = 0;
    bool SortingEnabled = false;
};

class RectangleSurface : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    RectangleSurface();
    ~RectangleSurface() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A copy through a memory stream that then takes this mesh's spatial data.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int32_t USamples = 0;
    int32_t VSamples = 0;
};

class RevolutionSurface : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    enum Topology : int32_t {
        REV_DISK_TOPOLOGY = 0,
        REV_CYLINDER_TOPOLOGY = 1,
        REV_SPHERE_TOPOLOGY = 2,
        REV_TORUS_TOPOLOGY = 3
    };

    RevolutionSurface();
    ~RevolutionSurface() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A copy through a memory stream that then takes this mesh's spatial data.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    float XCenter = 0.0f;
    int32_t TopologyKind = REV_DISK_TOPOLOGY;
    int32_t CurveSamples = 0;
    SineCosineTables Radial;
    bool SampleByArcLength = false;
};

class TubeSurface : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    TubeSurface();
    ~TubeSurface() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A copy through a memory stream that then takes this mesh's spatial data.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int32_t MedialSamples = 0;
    Vector3f UpVector{0.0f, 0.0f, 0.0f};
    bool Closed = false;
    SineCosineTables Slices;
    bool SampleByArcLength = false;
};

}  // namespace QOR
