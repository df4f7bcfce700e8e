// LightWaveSceneImporter: turns one LightWave scene text (".lws") into one engine Node that
// holds the scene's objects, lights, cameras and null objects with their motions. Scene I/O
// makes one importer per import, calls Load once and destroys it.
//
// The work is spread over three files: this class's own file (sources, the keyword loop,
// top-level lines and the assembly), LightWaveSceneImporterItems.cpp (item sections,
// registries, identifiers and object files) and LightWaveSceneImporterMotion.cpp (motion
// blocks, envelopes and keyframe controllers).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import/lightwave/LightWaveSceneRecords.h"
#include "math/Transformation.h"
#include "object/ObjectPointer.h"
#include "system/ImportError.h"
#include "system/System.h"

namespace QOR {

class Bone;
class ByteReader;
class Geometry;
class MorphController;
class KeyframeController;
class LightWaveObjectImporter;
class LightingAtom;
class LightNode;
class Node;
class ShadowLightingAtom;
class Spatial;
struct LightWaveEnvelope;

class LightWaveSceneImporter {
public:
    using Tokens = System::TokenList;
    using Registry = std::map<int32_t, ObjectPointer<Spatial>>;
    using EnvelopeList = std::vector<std::unique_ptr<LightWaveEnvelope>>;

    // report: an unreadable scene is shown in a message box, not only logged.
    LightWaveSceneImporter(const std::string& path, bool report);
    // Over a block the caller keeps alive during Load; the name stands for the path.
    LightWaveSceneImporter(const std::string& name, const char* data, int32_t size, bool report);
    ~LightWaveSceneImporter();
    LightWaveSceneImporter(const LightWaveSceneImporter&) = delete;
    LightWaveSceneImporter& operator=(const LightWaveSceneImporter&) = delete;

    // The scene's root, or null. error, when given, receives why the load failed and where
    // (the scene line at which it stopped); the caller who takes it reports the failure, so
    // the importer logs it instead of showing a message box.
    ObjectPointer<Node> Load(ImportError* error = nullptr);

    // LW_BAKE_ANIMATION false.
    static void RegisterPrefs();

    // The keyword number of a token, 0 when it is none.
    static int32_t KeywordOf(const std::string& token);

    // ---- Reading ---------------------------------------------------------------------------

    // The next line (kept as the current line) split into tokens; false at the end.
    bool ReadLine(Tokens& tokens);
    // The next line that holds tokens; false at the end.
    bool ReadTokens(Tokens& tokens);
    void Reset();
    // False only for a failing LoadObjectLayer.
    bool HandleKeyword(int32_t keyword, const Tokens& tokens);
    ObjectPointer<Node> BuildScene();

    // ---- Items -----------------------------------------------------------------------------

    bool LoadObjectLayer(const std::string& layer, std::string file, int32_t identifier);
    void ReadLight(int32_t identifier);
    void ReadCamera(int32_t identifier);
    void ReadNullObject(const std::string& name, int32_t identifier);
    int32_t RegisterItem(Spatial* item, int32_t number) { return Register(m_items, item, number); }
    int32_t RegisterObjectLayer(Spatial* item, int32_t number) {
        return Register(m_objectLayers, item, number);
    }
    int32_t RegisterNullObject(Spatial* item, int32_t number) {
        return Register(m_nullObjects, item, number);
    }
    int32_t RegisterCamera(Spatial* item, int32_t number) {
        return Register(m_cameras, item, number);
    }
    int32_t RegisterLight(Spatial* item, int32_t number) {
        return Register(m_lights, item, number);
    }
    ObjectPointer<Spatial> FindItem(uint32_t identifier) const;
    void SetParentItem(Spatial* item, const std::string& token);
    void SetTargetItem(Spatial* item, const std::string& token);
    // The loaded root of an object file, or null; the name may be rewritten to the name
    // under which the same content was loaded before.
    ObjectPointer<Node> LoadObjectFile(std::string& name);

    // ---- Motions ---------------------------------------------------------------------------

    // Reads "NumChannels" n and n channels after a motion keyword; the count read.
    int32_t ReadMotion(LightWaveChannelTable& table, int32_t& announced);
    bool ReadChannels(int32_t count, LightWaveChannelTable& table, bool expectChannelLine);
    bool ReadChannel(int32_t index, LightWaveChannel& channel, bool expectChannelLine);
    static void FreeChannels(LightWaveChannelTable& table) { table.channels.clear(); }
    static EnvelopeList ChannelsToEnvelopes(const LightWaveChannelTable& table);
    void ApplyFirstKeys(const LightWaveChannelTable& table, Spatial* item) const;
    void AttachMotion(const LightWaveChannelTable& table, Spatial* item);
    ObjectPointer<KeyframeController> BuildKeyframeController(Spatial* item,
                                                              const EnvelopeList& envelopes);
    // Logs a heading or pitch controller value other than 0 and 2.
    void CheckController(bool heading, int32_t value, const std::string& itemName) const;
    // The look-ahead of a section's controller.
    void ApplySectionLookAhead(Spatial* item, float lookAhead, int32_t heading,
                               int32_t pitch) const;

    // ---- Morph targets ---------------------------------------------------------------------

    void ApplyMorph(const LightWaveMorph& morph, Spatial* item);
    ObjectPointer<MorphController> BuildMorphController(Geometry* source, Geometry* target,
                                                        const EnvelopeList& envelopes) const;
    // Most keys of one morph controller; a longer scene is sampled up to here.
    static constexpr int32_t MAX_MORPH_KEYS = 1 << 16;
    // Most samples that the controllers of one scene hold together (baked motions, key
    // arrays at the frame rate, morph keys); past it motions are sampled more coarsely.
    static constexpr int64_t SAMPLE_BUDGET = int64_t(1) << 22;
    // Takes count samples from the scene's budget; false (and a log line the first time)
    // when fewer remain.
    bool TakeSamples(int64_t count) const;

    // A copy without attached controllers, made with progress reports suspended; null when
    // the copy is no Node.
    static ObjectPointer<Node> CloneQuietly(const Node* node);
    // A relative name without ".." parts, which the folder search keeps inside its folders.
    static bool IsContainedName(const std::string& name);
    // The records of an item go to the object that takes its place.
    void ReplaceItem(Spatial* item, Spatial* replacement);

    // ---- Comment commands ------------------------------------------------------------------

    // The tokens of a "//" line; the item, or the object that takes its place.
    ObjectPointer<Spatial> RunCommand(Spatial* item, const Tokens& tokens);
    ObjectPointer<Spatial> CommandProj(Spatial* item, const Tokens& tokens);
    ObjectPointer<Spatial> CommandDlod(Spatial* item, const Tokens& tokens);

    // ---- Bones and skins -------------------------------------------------------------------

    // One item's bones in set order, with the values of their sections.
    struct LightWaveBoneSet {
        std::vector<ObjectPointer<Bone>> bones;
        std::vector<std::string> weightMapNames;
        std::vector<Transformation> restTransforms;
        std::vector<float> strengths;
        std::vector<bool> scaleStrengths;
        std::vector<bool> actives;
        std::vector<bool> weightMapOnly;
        std::vector<bool> normalizations;
        std::vector<float> restLengths;
        int32_t falloffType = 5;
        int32_t fasterBones = 1;
    };
    // The falloff exponent of a falloff type; types outside 1 to 10 act as type 5.
    static float FalloffExponent(int32_t type);

    void ReadBone();
    static int32_t ParentBoneIndex(const LightWaveBoneSet& set, int32_t index);
    static Transformation BoneRestTransform(const LightWaveBoneSet& set, int32_t index);
    // Distance from a point to the segment origin + t direction, t in [0, length].
    static float SegmentDistance(const Vector3f& origin, const Vector3f& direction, float length,
                                 const Vector3f& point);
    void BuildSkins(const LightWaveBoneSet& set, Spatial* item) const;

    // ---- Assembly --------------------------------------------------------------------------

    bool AssembleScene(Node* root);
    void ReleaseBuildData();

    // Scene timing.
    int32_t GetFirstFrame() const { return m_firstFrame; }
    int32_t GetLastFrame() const { return m_lastFrame; }
    int32_t GetFramesPerSecond() const { return m_framesPerSecond; }

private:
    static int32_t Register(Registry& registry, Spatial* item, int32_t number);
    // The scene's file name, for messages.
    std::string SceneFileName() const;
    // The item identifier of an Add... or LoadObjectLayer line, or -1.
    int32_t LineIdentifier(const Tokens& tokens, size_t index) const;
    void SetFramesPerSecond(const std::string& token);
    // A section's ParentItem or TargetItem line; false for any other keyword.
    bool ReadItemRecord(int32_t keyword, const Tokens& tokens, Spatial* item);
    // A section's motion block; false when it was incomplete (the section ends).
    bool ReadSectionMotion(LightWaveChannelTable& table);
    // A comment command of a section: its answer, of the section's kind or none, takes the
    // item's place.
    template <class T> void RunSectionCommand(ObjectPointer<T>& item, const Tokens& tokens) {
        if (!item) return;
        ObjectPointer<Spatial> answer = RunCommand(item, tokens);
        if (answer == item.Get()) return;
        ObjectPointer<T> replacement(DynamicCast<T>(answer.Get()));
        if (replacement) ReplaceItem(item, replacement);
        ForgetItem(item);
        item = replacement;
    }
    // Drops the records of an item that a section did not keep.
    void ForgetItem(Spatial* item);
    void Progress(int phase) const;

    std::string m_path;
    const char* m_data = nullptr;
    int32_t m_size = 0;
    bool m_report = false;
    std::unique_ptr<ByteReader> m_reader;
    std::string m_line;
    int32_t m_lineStart = 0;  // the file position of m_line
    // The failure of the last object file loaded, and of the scene.
    ImportError m_objectError;
    ImportError m_error;
    bool m_identifiers = false;
    int32_t m_firstFrame = 1;
    int32_t m_lastFrame = 60;
    int32_t m_frameStep = 1;
    int32_t m_framesPerSecond = 60;
    ObjectPointer<Spatial> m_currentItem;
    ObjectPointer<KeyframeController> m_currentController;
    int32_t m_headingController = 0;
    int32_t m_pitchController = 0;

    Registry m_items;
    Registry m_objectLayers;
    Registry m_nullObjects;
    Registry m_cameras;
    Registry m_lights;
    std::map<Spatial*, uint32_t> m_parents;
    std::map<Spatial*, uint32_t> m_targets;
    struct ShadowLight {
        ObjectPointer<LightNode> node;
        ObjectPointer<ShadowLightingAtom> atom;
    };
    std::map<LightNode*, ShadowLight> m_shadowLights;
    // Items shown as shaded solids, each held while the scene is built.
    std::map<Spatial*, ObjectPointer<Spatial>> m_shadedSolids;

    // The script step of "lua".
    void AttachScript(Spatial* item, const std::string& name) const;

    struct ProjectorRecord {
        ObjectPointer<LightNode> light;
        LightWaveProjector projector;
        ObjectPointer<LightingAtom> atom;
    };
    std::map<LightNode*, ProjectorRecord> m_projectors;
    std::string m_lastDlodFile;

    mutable int64_t m_samplesLeft = SAMPLE_BUDGET;
    mutable bool m_budgetLogged = false;

    LightWaveChannelTable m_pendingMorph;
    struct MorphRecord {
        ObjectPointer<Spatial> item;
        LightWaveMorph morph;
    };
    std::map<Spatial*, MorphRecord> m_morphs;

    struct BoneSetRecord {
        ObjectPointer<Spatial> item;
        LightWaveBoneSet set;
    };
    std::map<Spatial*, BoneSetRecord> m_boneSets;

    std::map<std::string, ObjectPointer<Node>> m_nameCache;
    std::multimap<uint64_t, std::string> m_lengthIndex;
    std::map<std::string, LightWaveObjectSample> m_samples;
    std::map<std::string, ObjectPointer<Node>> m_layerCache;
    std::unique_ptr<LightWaveObjectImporter> m_objectImporter;
};

}  // namespace QOR
