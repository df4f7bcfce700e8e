// LightWaveObjectImporter: turns one LightWave object file (LWO2, LWOB or LXOB) into an
// engine scene: a Node per file holding a Node per layer, each with one geometry per surface
// used in the layer. Scene I/O makes one importer per object file it opens; the LightWave
// scene importer keeps one for all the object files of a scene (Reset, Load, GetHeaderBytes
// for each).
//
// The work is spread over four files: this class's own file (set-up, reading, clips, layer
// nodes, the reflection and refraction fix-up, messages and progress),
// LightWaveObjectImporterSurfaces.cpp (surfaces into states and environment atoms),
// LightWaveObjectImporterTextures.cpp (texture layers into texture atoms and projected
// coordinates) and LightWaveObjectImporterPolygons.cpp (polygons into points, lines and
// triangle meshes).
//
// The importer keeps two caches for its lifetime, so that objects loaded one after another
// share them: one texture atom per image file, and one global state per state name (the
// surface name followed by "_MS", "_AS", "_WS" or "_CS"). Every preference is read when it
// is needed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "import/lightwave/SurfaceMeshBuilder.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "system/ImportError.h"

namespace QOR {

class AlphaState;
struct CubicTargets;
struct PlanarTargets;
class ShadingAtom;
class ByteReader;
class CullState;
class GlobalState;
class MaterialState;
class Node;
class TextureAtom;
class WireframeState;
struct LightWaveLayer;
struct LightWaveObject;
struct LightWaveSurface;
struct LightWaveTexture;
struct LightWaveVertexMap;

class LightWaveObjectImporter {
public:
    // Clip index -> the texture atom of its image.
    using ClipMap = std::map<int32_t, ObjectPointer<TextureAtom>>;
    // Surface -> its builder, for one object.
    using BuilderMap = std::map<const LightWaveSurface*, std::unique_ptr<SurfaceMeshBuilder>>;
    using WeightMaps = SurfaceMeshBuilder::WeightMaps;
    // How a texture channel is applied.
    enum class TextureKind {
        PLAIN,
        SPECULAR,
        GLOSSINESS
    };

    // progress: report the import's progress; report: show failures in a message box.
    LightWaveObjectImporter(const std::string& path, bool progress, bool report);
    // Over a block the caller keeps alive during Load; the name stands for the path.
    LightWaveObjectImporter(const std::string& name, const char* data, int32_t size, bool progress,
                            bool report);
    ~LightWaveObjectImporter();
    LightWaveObjectImporter(const LightWaveObjectImporter&) = delete;
    LightWaveObjectImporter& operator=(const LightWaveObjectImporter&) = delete;

    // Reports the end of progress (with the progress flag), then empties both caches.
    void ClearCaches();
    // Ready for another file: the path is set, any reader, memory block and header bytes
    // go; the caches stay.
    void Reset(const std::string& path);

    // The root of the new scene, or null. record, when given, is set to null and receives
    // the object record when the discard flag is clear; the caller then frees it with
    // LightWaveObject::Free. error, when given, receives why the load failed and where (it
    // is cleared first); the caller who takes it reports the failure, so the importer logs
    // it instead of showing a message box.
    ObjectPointer<Node> Load(LightWaveObject** record = nullptr, ImportError* error = nullptr);
    // The first (file size / 10) bytes of the last file loaded.
    const uint8_t* GetHeaderBytes(int32_t& count) const;
    // Cleared: Load hands the record to its caller instead of freeing it.
    void SetDiscardRecord(bool discard) { m_discardRecord = discard; }

    // LW_SWAP_Z_COORDINATE, LW_USE_ALPHATEST, LW_USE_DOUBLESIDED, LW_USE_BLENDMODE,
    // LW_USE_REFLECTIONS, LW_USE_REFRACTIONS and LW_DEFAULT_MATERIAL with their defaults.
    static void RegisterPrefs();

    // Logs "Error importing file <name>: [Invalid chunk type 'XXXX'. ]<message>" and keeps
    // it as the error of the current load.
    void ReportError(const std::string& message, uint32_t chunkId);

    // The environment targets of a planar or cubic reflection or refraction atom, or null.
    static PlanarTargets* PlanarTargetsOf(ShadingAtom* atom);
    static CubicTargets* CubicTargetsOf(ShadingAtom* atom);

    // ---- Conversion ------------------------------------------------------------------------

    // The object's scene, or null after a ReportError.
    ObjectPointer<Node> ConvertObject(LightWaveObject* object);
    // A builder named after the surface with its states and environment atoms.
    std::unique_ptr<SurfaceMeshBuilder> ConvertSurface(const LightWaveSurface& surface,
                                                       const ClipMap& clips);
    // The layer's node with its geometries, or null after a ReportError.
    ObjectPointer<Node> ConvertLayer(const LightWaveLayer& layer, BuilderMap& builders,
                                     ClipMap& clips);
    // Builds and attaches the geometry of each used builder; the node, or null.
    ObjectPointer<Node> BuildLayerGeometry(ObjectPointer<Node> node,
                                           const std::vector<SurfaceMeshBuilder*>& used,
                                           ClipMap& clips);

    // ---- Texture layers ------------------------------------------------------------------

    // The texture atoms of the surface's ten channels on the builder; false only for a
    // null node.
    bool ConvertTextureChannels(Node* node, const LightWaveSurface& surface,
                                SurfaceMeshBuilder& builder, ClipMap& clips);
    void ConvertTextureList(int32_t& unit, const std::vector<LightWaveTexture>& textures,
                            Node* node, const LightWaveSurface& surface,
                            SurfaceMeshBuilder& builder, ClipMap& clips, TextureKind kind);
    // Wrap modes, invert flag, blend mode, bump strength and the alpha state of the layer.
    void ApplyTextureLayer(TextureAtom* atom, const LightWaveTexture& texture,
                           SurfaceMeshBuilder& builder, const LightWaveSurface& surface);
    // The unit's coordinates by planar or cubic projection; other projections change
    // nothing.
    static void ProjectTextureCoordinates(const LightWaveTexture& texture, int32_t unit,
                                          SurfaceMeshBuilder& builder);
    // The node's name, or "(untitled)".
    static std::string GetLayerName(const Node* node);

    // ---- Polygons --------------------------------------------------------------------------

    // The position, in channel order, of the first image-map layer of the surface that
    // names the map; -1 when none does.
    static int32_t FindTextureUnit(const LightWaveSurface* surface, const LightWaveVertexMap* map);
    static void SetVertexWeight(WeightMaps& maps, const std::string& name, int32_t key,
                                float weight);
    static void CopyPointWeights(const WeightMaps& polygonWeights, WeightMaps& builderWeights,
                                 int32_t point, int32_t vertex);

private:
    // A copy through Object::Clone with progress reporting suspended; null when the copy
    // is not of the original's kind.
    template <class T> static ObjectPointer<T> CloneQuietly(const T* object) {
        return ObjectPointer<T>(DynamicCast<T>(CloneObjectQuietly(object).Get()));
    }
    static ObjectPointer<Object> CloneObjectQuietly(const Object* object);
    // The state under the name: the cached one when equal to the scratch state, else a
    // copy of the scratch state that replaces the cache entry.
    GlobalState* RegisterState(const std::string& name, GlobalState* scratch);
    // The builder's alpha state for a texture layer or the transparency pass, registered
    // and put in place of the builder's alpha state; the caller has set the blend fields.
    AlphaState* PrepareAlphaState(SurfaceMeshBuilder& builder, const std::string& name);
    void StoreAlphaState(SurfaceMeshBuilder& builder, AlphaState* state);
    void TransparencyPass(SurfaceMeshBuilder& builder, const LightWaveSurface& surface,
                          size_t first, size_t last);
    // A clip's atom turned into the kind a channel needs (a bump or alter-material atom),
    // replacing it in the clip map and the texture-atom cache when it was not of that kind.
    TextureAtom* ChooseAtom(TextureAtom* clipAtom, int32_t clip, const LightWaveTexture& texture,
                            ClipMap& clips, TextureKind kind);
    bool ConvertClips(ClipMap& clips);
    void FixEnvironmentAtoms(Node* root);
    void Progress(int step, int phase) const;
    // Shows text + path in a message box, or logs "text path".
    void ReportLoadFailure(const std::string& text, bool show) const;

    std::unique_ptr<ByteReader> m_reader;
    const char* m_data = nullptr;
    int32_t m_size = 0;
    std::string m_path;
    LightWaveObject* m_object = nullptr;
    std::map<std::string, ObjectPointer<TextureAtom>> m_textureAtoms;
    std::map<std::string, ObjectPointer<GlobalState>> m_states;
    std::vector<uint8_t> m_headerBytes;
    ObjectPointer<AlphaState> m_alphaState;
    ObjectPointer<CullState> m_cullState;
    ObjectPointer<MaterialState> m_materialState;
    ObjectPointer<WireframeState> m_wireframeState;
    bool m_report = false;
    bool m_progress = false;
    bool m_discardRecord = true;
    // The failure of the current load (the last ReportError during the conversion).
    ImportError m_error;
};

}  // namespace QOR
