// LightWaveObject: one LightWave object file (LWO2, LXOB or LWOB) as plain records, before
// anything becomes engine geometry: layers with their points, polygons and vertex maps, the
// surfaces with their texture layers and shaders, the image clips, the animation envelopes
// and the polygon tag strings. LightWaveObjectReader builds it, with the data the file does
// not store (bounds, face and corner normals, the polygons of each point, the vertex-map
// entries of each point and corner, the surface of each polygon); the importers only read it.
//
// The object owns everything below it, through owning containers: every record frees what it
// holds when it goes, and the Free operations free a record handed out alone. A string that
// the file does not give is empty. Lists keep file order unless said otherwise; records that
// others point to (layers, surfaces, vertex maps, clips, envelopes) are held by unique_ptr,
// so their addresses stay fixed while the object lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QOR {

struct LightWaveEnvelope;
struct LightWaveSurface;
struct LightWaveVertexMap;

// A four-character code as LightWave files store it: the first character in the high byte
// ("FACE" is 0x46414345). Codes shorter than four characters are padded with blanks in the
// files ("KEY ", "HUE ").
constexpr uint32_t LightWaveId(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// The code of the surfaces' specularity chunk and texture channel (0x53504543).
constexpr uint32_t SPECULARITY_ID = 0x53504543u;

// A value that an envelope may animate: envelope is the index of a LightWaveEnvelope of the
// same object, 0 for none.
struct LightWaveValue {
    float value = 0.0f;
    int32_t envelope = 0;
};

// A shader, an image or pixel filter of a clip, or a channel filter of an envelope: a named
// plug-in with its flags and its data as the file stores them.
struct LightWavePlugin {
    std::string ordinal;  // sort key of shaders; empty for filters
    std::string name;
    int32_t flags = 0;
    std::vector<char> data;
};

// ---- Layers ----------------------------------------------------------------------------

// An entry of a vertex map that names a point or a polygon corner.
struct LightWaveVertexMapRef {
    const LightWaveVertexMap* vertexMap = nullptr;
    int32_t entry = 0;  // entry number in vertexMap
};

struct LightWavePoint {
    float position[3] = {0.0f, 0.0f, 0.0f};
    // The polygons that use the point, in polygon order, one entry per use (a polygon that
    // uses the point twice is listed twice). Points into the layer's link storage.
    int32_t polygonCount = 0;
    const int32_t* polygonIndices = nullptr;
    // The entries of per-point vertex maps that name this point, maps in list order.
    int32_t vertexMapCount = 0;
    const LightWaveVertexMapRef* vertexMapRefs = nullptr;
};

struct LightWavePolygonVertex {
    int32_t index = 0;                     // point index in the layer
    float normal[3] = {0.0f, 0.0f, 0.0f};  // smoothed normal of this corner
    // The entries of per-polygon vertex maps that name this corner.
    int32_t vertexMapCount = 0;
    const LightWaveVertexMapRef* vertexMapRefs = nullptr;
};

struct LightWavePolygon {
    // The polygon's surface once the object is read (never null for a read object);
    // surfaceTag is the index of its surface tag in the object's tag list (0 when no tag
    // was given), which the reader resolves.
    const LightWaveSurface* surface = nullptr;
    int32_t surfaceTag = 0;
    int32_t part = 0;            // tag index of the part name
    int32_t smoothingGroup = 0;  // polygons of different groups are never smoothed together
    int32_t bone = 0;            // tag index of the bone name, as the file gives it
    int32_t flags = 0;           // the high six bits (mask 0xFC00) of the corner-count word
    uint32_t type = 0;           // ID of the polygon chunk: FACE, CURV, PTCH, SUBD, BONE, ...
    float normal[3] = {0.0f, 0.0f, 0.0f};  // unit face normal; zero below three corners
    int32_t vertexCount = 0;
    LightWavePolygonVertex* vertices = nullptr;  // run inside the list's corner array
};

struct LightWavePointList {
    int32_t offset = 0;  // points before the latest point chunk
    std::vector<LightWavePoint> points;
};

struct LightWavePolygonList {
    int32_t offset = 0;        // polygons before the latest polygon chunk
    int32_t vertexOffset = 0;  // corners before the latest polygon chunk
    std::vector<LightWavePolygon> polygons;
    // The corners of all polygons in polygon order; each polygon's vertices point into it.
    std::vector<LightWavePolygonVertex> vertices;
};

struct LightWaveVertexMap {
    std::string name;
    uint32_t type = 0;  // TXUV, WGHT, RGBA, MORF, ...
    int32_t dimension = 0;
    int32_t count = 0;
    bool perPolygon = false;  // a discontinuous map: entries name polygon corners
    std::vector<int32_t> pointIndices;
    std::vector<int32_t> polygonIndices;  // only for perPolygon maps
    std::vector<float> values;            // count rows of dimension floats

    const float* Row(int32_t entry) const { return values.data() + size_t(entry) * dimension; }
};

struct LightWaveLayer {
    std::string name;
    int32_t index = 0;
    int32_t parent = 0;
    int32_t flags = 0;
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    // Minimum x, y, z then maximum x, y, z; computed from the points when the file gives
    // none (or six zeros).
    float bounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    LightWavePointList points;
    LightWavePolygonList polygons;
    std::vector<std::unique_ptr<LightWaveVertexMap>> vertexMaps;
    // Storage of the points' polygon links and of the vertex-map links of points and corners.
    std::vector<int32_t> pointPolygonLinks;
    std::vector<LightWaveVertexMapRef> pointVertexMapLinks;
    std::vector<LightWaveVertexMapRef> cornerVertexMapLinks;

    // Grows the polygon list by polygonCount polygons of vertexCount corners in all (zeroed),
    // keeping every polygon's vertices pointing at its run; offsets become the old counts.
    void AllocatePolygons(int32_t polygonCount, int32_t vertexCount);

    static void Free(LightWaveLayer* layer) { delete layer; }
};

// ---- Surfaces --------------------------------------------------------------------------

struct LightWaveImageMap {
    int32_t clip = 0;           // clip index
    int32_t projection = 0;     // 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 4 front, 5 UV
    std::string vertexMapName;  // the UV map
    int32_t axis = 0;
    int32_t widthWrap = 0;
    int32_t heightWrap = 0;
    LightWaveValue widthRepeat;
    LightWaveValue heightRepeat;
    float antialiasStrength = 0.0f;
    int32_t antialiasFlags = 0;
    int32_t pixelBlending = 0;
    LightWaveValue sticky;
    LightWaveValue amplitude;
};

struct LightWaveProcedural {
    int32_t axis = 0;
    float value[3] = {0.0f, 0.0f, 0.0f};
    std::string name;
    std::vector<char> data;
};

struct LightWaveGradientKey {
    float position = 0.0f;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha
};

struct LightWaveGradient {
    std::string parameterName;
    std::string itemName;
    float start = 0.0f;
    float end = 0.0f;
    int32_t repeat = 0;
    std::vector<LightWaveGradientKey> keys;
    std::vector<int16_t> interpolations;  // one per key
};

struct LightWaveTextureMapping {
    float size[3] = {1.0f, 1.0f, 1.0f};
    int32_t sizeEnvelope = 0;
    float center[3] = {0.0f, 0.0f, 0.0f};
    int32_t centerEnvelope = 0;
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    int32_t rotationEnvelope = 0;
    float falloff[3] = {0.0f, 0.0f, 0.0f};
    int32_t falloffEnvelope = 0;
    int32_t falloffType = 0;
    std::string referenceObject;
    int32_t coordinateSystem = 0;
};

// One texture layer of a surface channel. Only the part of its type (imageMap for IMAP,
// procedural for PROC, gradient for GRAD) carries meaning; each part has its own storage.
struct LightWaveTexture {
    std::string ordinal;  // sort key within the channel, compared as unsigned bytes
    uint32_t type = 0;
    uint32_t channel = 0;  // colour, luminosity, diffuse, specularity, glossiness, reflection,
                           // transparency, refraction, translucency or bump code
    float opacity = 1.0f;
    int32_t opacityEnvelope = 0;
    int16_t opacityType = 0;  // blending mode
    int16_t enabled = 1;
    int16_t negative = 0;
    int16_t axis = 0;
    LightWaveImageMap imageMap;
    LightWaveProcedural procedural;
    LightWaveGradient gradient;
    LightWaveTextureMapping mapping;
};

struct LightWaveSurface {
    std::string name;
    std::string source;  // the surface it derives from
    std::string comment;

    float color[3] = {0.78431f, 0.78431f, 0.78431f};
    int32_t colorEnvelope = 0;
    std::vector<LightWaveTexture> colorTextures;
    LightWaveValue luminosity;
    std::vector<LightWaveTexture> luminosityTextures;
    LightWaveValue diffuse{1.0f, 0};
    std::vector<LightWaveTexture> diffuseTextures;
    LightWaveValue specularity;
    std::vector<LightWaveTexture> specularityTextures;
    LightWaveValue glossiness{0.4f, 0};
    std::vector<LightWaveTexture> glossinessTextures;
    LightWaveValue reflection;
    std::vector<LightWaveTexture> reflectionTextures;
    int32_t reflectionOptions = 0;
    int32_t reflectionImage = 0;  // clip index
    LightWaveValue reflectionSeamAngle;
    LightWaveValue transparency;
    std::vector<LightWaveTexture> transparencyTextures;
    int32_t transparencyOptions = 0;
    int32_t transparencyImage = 0;  // clip index
    LightWaveValue refractiveIndex{1.0f, 0};
    std::vector<LightWaveTexture> refractiveIndexTextures;
    LightWaveValue translucency;
    std::vector<LightWaveTexture> translucencyTextures;
    LightWaveValue bump{1.0f, 0};
    std::vector<LightWaveTexture> bumpTextures;
    LightWaveValue reflectionBlur;
    LightWaveValue refractionBlur;
    float smoothingAngle = 0.0f;  // radians; 0 means no smoothing
    int32_t sides = 1;            // 3 means double-sided
    float alpha = 0.0f;
    int32_t alphaMode = 0;
    LightWaveValue colorHighlights;
    LightWaveValue colorFilter;
    LightWaveValue additiveTransparency;
    LightWaveValue diffuseSharpness;
    LightWaveValue glow;
    int16_t lineEnabled = 0;
    int16_t lineFlags = 0;
    LightWaveValue lineSize;
    LightWaveValue vertexColorIntensity;
    uint32_t vertexColorMapType = 0;
    std::string vertexColorMapName;
    std::vector<LightWavePlugin> shaders;  // sorted by ordinal

    // The texture list of a channel ID; null for any other ID.
    std::vector<LightWaveTexture>* TexturesOf(uint32_t channel);
    // Inserts the texture into the list of its channel after every texture whose ordinal is
    // not greater; false (the texture dropped) when the channel is none of the ten.
    bool AddTexture(LightWaveTexture&& texture);
    // Inserts the shader after every shader whose ordinal is not greater.
    void AddShader(LightWavePlugin&& shader);
};

// ---- Clips -----------------------------------------------------------------------------

struct LightWaveClip {
    int32_t index = 0;  // the number surfaces and textures refer to it by
    uint32_t type = 0;  // STIL, ISEQ, ANIM, XREF or STCC
    // The still's or animation's file name, the sequence's prefix, the reference's name or
    // the cycling still's name.
    std::string fileName;
    std::string secondName;  // the sequence's suffix or the animation's server name
    int32_t referenceIndex = 0;
    int32_t cycleLow = 0;
    int32_t cycleHigh = 0;
    int32_t digits = 0;
    int32_t sequenceFlags = 0;
    int32_t sequenceOffset = 0;
    int32_t sequenceStart = 0;
    int32_t sequenceEnd = 0;
    std::vector<char> animationData;
    float startTime = 0.0f;
    float duration = 0.0f;
    float frameRate = 0.0f;
    LightWaveValue contrast{1.0f, 0};
    LightWaveValue brightness{1.0f, 0};
    LightWaveValue saturation{1.0f, 0};
    LightWaveValue hue;
    LightWaveValue gamma{1.0f, 0};
    int32_t negative = 0;
    std::vector<LightWavePlugin> imageFilters;
    std::vector<LightWavePlugin> pixelFilters;

    // The first clip in list order with the index, or null.
    static const LightWaveClip* Find(const std::vector<std::unique_ptr<LightWaveClip>>& clips,
                                     int32_t index);
};

// ---- The object ------------------------------------------------------------------------

struct LightWaveTagList {
    int32_t offset = 0;  // tags before the latest tag chunk
    std::vector<std::string> tags;
};

struct LightWaveObject {
    LightWaveObject();
    ~LightWaveObject();
    LightWaveObject(const LightWaveObject&) = delete;
    LightWaveObject& operator=(const LightWaveObject&) = delete;

    std::vector<std::unique_ptr<LightWaveLayer>> layers;  // at least one in a read object
    std::vector<std::unique_ptr<LightWaveEnvelope>> envelopes;
    std::vector<std::unique_ptr<LightWaveClip>> clips;
    std::vector<std::unique_ptr<LightWaveSurface>> surfaces;
    LightWaveTagList tags;

    // Frees the object and everything it owns; null is accepted.
    static void Free(LightWaveObject* object);
};

}  // namespace QOR
