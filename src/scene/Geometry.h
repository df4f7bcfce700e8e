// Geometry: the leaf of the scene graph, a scene object with drawable data: a vertex
// buffer, an index buffer, a bound in model space and a primitive type, set by the concrete
// kinds (meshes, lines, points, particles, fans, strips). It also keeps what the render-
// state pass leaves for the renderer (the seven effective global states, the atoms in
// force, an automatic lighting effect and an automatic core effect), the options of the
// generated programs, an occluder flag, per-texture-unit coordinate remapping with texture
// matrices, the parameters of an ambient-occlusion bake and a collision mode.
//
// The automatic effects lead the effect list: [core effect, lighting effect, the attached
// effects], each present while atoms / lights are in force. Every render-state pass leaves
// at most one of each, whatever came and went in between.
//
// Record (after the Spatial record): CorePerPixel, CorePerPixelHalfPrecision,
// CoreSpecularClamp, CorePlanarLODTexture (1 byte each, from 4.10), Occluder (4.13), the
// model bound, vertex and index buffer links, the texture-coordinate channels (4.14: a
// count, then 199 bytes each: unit, source unit, compose flag, local and world
// Transformation, 16 floats of matrix), AOUVWSet, AOMapSide (4.19), AOMapCrop (4.20),
// AORays, AORayLength (4.19), AORayOutset (4.20), AOSelfOcclusion, AOScene link (4.19),
// CollisionMode (4.26). Script class QOR.Geometry: GeometryScript.cpp.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "math/Matrix4.h"
#include "scene/Spatial.h"

namespace QOR {

class IndexBuffer;
class LightingEffect;
class VertexBuffer;

// The remapping of one texture unit: which coordinate set of the vertex buffer feeds it
// and the unit's texture matrix. ComposeMatrix asks the renderer to use the inverse of
// Matrix.
struct TCoordChannel {
    int32_t SourceUnit = 0;
    bool ComposeMatrix = false;
    Transformation Local;
    Transformation World;
    Matrix4f Matrix = Matrix4f::IDENTITY;
};

class Geometry : public Spatial {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Geometry)

public:
    enum GeometryType : int32_t {
        GT_POLYPOINT = 0,
        GT_POLYLINE_SEGMENTS = 1,
        GT_POLYLINE_OPEN = 2,
        GT_POLYLINE_CLOSED = 3,
        GT_TRIMESH = 4,
        GT_TRISTRIP = 5,
        GT_TRIFAN = 6
    };
    enum AOParameter : int32_t {
        AO_UVW_SET = 0,
        AO_MAP_SIDE = 1,
        AO_MAP_CROP = 2,
        AO_RAYS = 3,
        AO_RAY_LENGTH = 4,
        AO_RAY_OUTSET = 5,
        AO_SELF_OCCLUSION = 6,
        AO_SCENE = 7
    };
    enum CollisionMode : int32_t {
        CM_NONE = 0,
        CM_BOUND = 1,
        CM_GEOMETRY = 2,
        CM_QUANTITY = 3
    };
    static constexpr const char* COLLISION_NAMES[CM_QUANTITY] = {"None", "Bound", "Geometry"};
    // Texture units are below this.
    static constexpr int32_t MAX_TCOORD_UNITS = 16;
    // Bytes of one texture-coordinate channel in a record.
    static constexpr int TCOORD_CHANNEL_SIZE = 199;

    using TCoordChannelMap = std::map<int32_t, TCoordChannel>;
    using NamedTable = std::map<int32_t, uint32_t>;

    ~Geometry() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;

    int GetShadingAtomQuantity(bool effective = false) const override;
    ShadingAtom* GetShadingAtom(int i, bool effective = false) const override;
    void UpdateWorldData(double applicationTime) override;
    void UpdateWorldBound() override;
    void UpdateState(StateStacks& stacks, LightList& lights, AtomList& atoms) override;
    // Into the culler's visible set (and its bucket).
    void CollectVisible(Culler& culler, bool noCull) override;

    // ---- Geometry's own operations -----------------------------------------------------

    // UpdateModelBound, UpdateModelNormals when asked, then UpdateEnabled on.
    virtual void UpdateMS(bool normals = true);
    virtual void UpdateModelBound();
    virtual void UpdateModelNormals() {}
    virtual bool ProjectTCoords(int unit, int space, bool square, bool useLarger);
    virtual bool UnwrapTCoords(int unit, int space);

    // ---- Texture-coordinate channels ---------------------------------------------------

    // False (nothing changed) for a unit of 16 or more or one that has an entry.
    bool AddTCoordChannel(int32_t unit, int32_t sourceUnit);
    // Empties the map, then maps every texture unit of the vertex layout to itself.
    void ResetTCoordChannels();
    bool HasTCoordChannel(int32_t unit) const { return m_tcoordChannels.count(unit) != 0; }
    bool HasTCoordChannels() const { return !m_tcoordChannels.empty(); }
    // The entry of a unit, or null.
    TCoordChannel* GetTCoordChannel(int32_t unit);
    const TCoordChannelMap& GetTCoordChannelMap() const { return m_tcoordChannels; }

    // ---- Ambient-occlusion parameters and collision --------------------------------------

    // Copies the value of a kind (a bool for kinds 2 and 6, a Spatial* for 7, int32 or
    // float otherwise); other kinds change nothing.
    void SetAOParameter(int kind, const void* value);
    // The address of a kind's field (for kind 7 the SpatialLink), or null.
    const void* GetAOParameter(int kind) const;
    void SetAOParameters(int32_t uvwSet, int32_t mapSide, bool mapCrop, int32_t rays,
                         float rayLength, float rayOutset, bool selfOcclusion, Spatial* scene);
    Spatial* GetAOScene() const { return m_aoScene.Get(); }
    void SetCollisionMode(int32_t mode) { m_collisionMode = mode; }
    int32_t GetCollisionMode() const { return m_collisionMode; }

    // ---- What the render-state pass leaves -------------------------------------------------

    GlobalState* GetState(int type) const;
    LightingEffect* GetAutoLightingEffect() const { return m_autoLightingEffect; }
    const Matrix4f& GetHomogeneousWorld() const { return m_homogeneousWorld; }

    VertexBuffer* GetVertices() const { return m_vertices; }
    IndexBuffer* GetIndices() const { return m_indices; }
    void SetVertices(VertexBuffer* vertices);
    void SetIndices(IndexBuffer* indices);
    BoundingVolume* GetModelBound() const { return m_modelBound; }
    // Replaces the model bound (of either kind); null is ignored.
    void SetModelBound(BoundingVolume* bound);
    int32_t GetGeometryType() const { return m_type; }

    // Clones get their own copies of the buffers while set (else they share them).
    static bool DeepCloneBuffers;

    bool CorePerPixel = true;
    bool CorePerPixelHalfPrecision = false;
    bool CoreSpecularClamp = false;
    bool CorePlanarLODTexture = true;
    bool Occluder = false;
    float AtlasAspect = 1.0f;
    std::map<std::string, NamedTable> NamedTables;
    // Named per-vertex weights (vertex index -> weight) that importers give and skins read;
    // copied to clones, not streamed.
    using WeightMap = std::map<int32_t, float>;
    std::map<std::string, WeightMap> WeightMaps;

protected:
    Geometry();
    Geometry(VertexBuffer* vertices, IndexBuffer* indices);

    int32_t m_type = GT_TRIMESH;

    // The automatic lighting effect anywhere, and a leading core effect.
    bool IsGeneratedEffect(int i) const override;

private:
    // Puts the automatic effects at the front of the effect list: [core, lighting].
    void PlaceAutomaticEffects(Effect* core, Effect* lighting);

    ObjectPointer<VertexBuffer> m_vertices;
    ObjectPointer<IndexBuffer> m_indices;
    ObjectPointer<BoundingVolume> m_modelBound;
    ObjectPointer<LightingEffect> m_autoLightingEffect;
    std::array<ObjectPointer<GlobalState>, 7> m_states;
    Matrix4f m_homogeneousWorld;
    std::vector<ObjectPointer<ShadingAtom>> m_effectiveAtoms;
    TCoordChannelMap m_tcoordChannels;
    int32_t m_aoUVWSet = -1;
    int32_t m_aoMapSide = 16;
    bool m_aoMapCrop = false;
    int32_t m_aoRays = 8;
    float m_aoRayLength = 0.0f;
    float m_aoRayOutset = 1.1920929e-7f;
    bool m_aoSelfOcclusion = true;
    SpatialLink m_aoScene;
    int32_t m_collisionMode = CM_GEOMETRY;
};

}  // namespace QOR
