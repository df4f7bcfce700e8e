/*
 * Grows a layer's polygon storage, files textures and shaders in ordinal order and finds clips by
 * index. A texture's channel code selects the surface's list through a constant table, and
 * textures and shaders then share one sorted insertion. Pointers into these arrays do not survive
 * growth, so corner runs are rebuilt after each allocation.
 */
#include "import/lightwave/LightWaveObject.h"

#include <algorithm>
#include <cstring>

#include "import/lightwave/LightWaveEnvelope.h"

namespace QOR {

namespace {

// The channel of each texture list of a surface.
struct TextureChannel {
    uint32_t id;
    // A pointer to member, applied to the surface in TexturesOf, so one table serves every
    // surface.
    std::vector<LightWaveTexture> LightWaveSurface::*list;
};
constexpr TextureChannel TEXTURE_CHANNELS[] = {
    {LightWaveId("COLR"), &LightWaveSurface::colorTextures},
    {LightWaveId("LUMI"), &LightWaveSurface::luminosityTextures},
    {LightWaveId("DIFF"), &LightWaveSurface::diffuseTextures},
    {SPECULARITY_ID, &LightWaveSurface::specularityTextures},
    {LightWaveId("GLOS"), &LightWaveSurface::glossinessTextures},
    {LightWaveId("REFL"), &LightWaveSurface::reflectionTextures},
    {LightWaveId("TRAN"), &LightWaveSurface::transparencyTextures},
    {LightWaveId("RIND"), &LightWaveSurface::refractiveIndexTextures},
    {LightWaveId("TRNL"), &LightWaveSurface::translucencyTextures},
    {LightWaveId("BUMP"), &LightWaveSurface::bumpTextures},
};

// Byte-string order of ordinals, each byte taken as unsigned.
bool OrdinalLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    const int order = n > 0 ? std::memcmp(a.data(), b.data(), n) : 0;
    // When the shared bytes agree the shorter ordinal comes first, so an empty one precedes all
    // others. Equal ordinals give false, as upper_bound requires.
    return order < 0 || (order == 0 && a.size() < b.size());
}

// Inserts after every record whose ordinal is not greater than the new one's.
template <typename Record> void InsertByOrdinal(std::vector<Record>& list, Record&& record) {
    const auto at = std::upper_bound(
        list.begin(), list.end(), record,
        [](const Record& a, const Record& b) { return OrdinalLess(a.ordinal, b.ordinal); });
    // The insertion may move the records already listed, so pointers to them must not be kept
    // across it.
    list.insert(at, std::move(record));
}

}  // namespace

void LightWaveLayer::AllocatePolygons(int32_t polygonCount, int32_t vertexCount) {
    // Both offsets are taken before the resizes, so they index the first new polygon and its first
    // corner.
    polygons.offset = int32_t(polygons.polygons.size());
    polygons.vertexOffset = int32_t(polygons.vertices.size());
    polygons.polygons.resize(polygons.polygons.size() + size_t(polygonCount));
    polygons.vertices.resize(polygons.vertices.size() + size_t(vertexCount));
    // The corner array may have moved: the runs of the earlier polygons follow it.
    LightWavePolygonVertex* run = polygons.vertices.data();
    // Runs lie back to back in polygon order, so each start is the sum of the earlier corner
    // counts: polygons of 3 and 4 corners start at 0 and 3, and new corners at 7. The vertexCount
    // of every earlier polygon must therefore be set before the next call. The new polygons keep
    // null vertices here.
    for (int32_t i = 0; i < polygons.offset; ++i) {
        LightWavePolygon& polygon = polygons.polygons[size_t(i)];
        polygon.vertices = run;
        run += polygon.vertexCount;
    }
}

std::vector<LightWaveTexture>* LightWaveSurface::TexturesOf(uint32_t channel) {
    for (const TextureChannel& c : TEXTURE_CHANNELS)
        if (c.id == channel) return &(this->*c.list);
    return nullptr;
}

bool LightWaveSurface::AddTexture(LightWaveTexture&& texture) {
    std::vector<LightWaveTexture>* list = TexturesOf(texture.channel);
    // An unknown channel returns before the move, leaving the caller's texture intact.
    if (!list) return false;
    InsertByOrdinal(*list, std::move(texture));
    return true;
}

void LightWaveSurface::AddShader(LightWavePlugin&& shader) {
    InsertByOrdinal(shaders, std::move(shader));
}

const LightWaveClip* LightWaveClip::Find(const std::vector<std::unique_ptr<LightWaveClip>>& clips,
                                         int32_t index) {
    for (const auto& clip : clips)
        if (clip->index == index) return clip.get();
    return nullptr;
}

LightWaveObject::LightWaveObject() = default;
// Defined here, where LightWaveEnvelope is complete: the header only declares it, and unique_ptr
// needs the full type to delete one.
LightWaveObject::~LightWaveObject() = default;

void LightWaveObject::Free(LightWaveObject* object) { delete object; }

}  // namespace QOR
