// What the LightWave object import tests share: small object files written chunk by chunk
// (surfaces with image-map layers, clips), an importer run over such bytes, and lookups in
// the scenes it makes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LightWaveFileWriter.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "shading/TextureAtom.h"

namespace QOR::Test {

// An image-map layer of a channel: clip, projection (5 UV), UV map, opacity type, and
// further header and body sub-chunks.
inline std::string ImageLayer(const char* channel, uint32_t clip, uint32_t projection = 5,
                              const std::string& uvMap = "", uint32_t opacityType = 0,
                              const std::string& header = "", const std::string& body = "") {
    Fields head;
    head.S0("\x80")
        .Raw(SubChunk("CHAN", Fields().Id(channel)))
        .Raw(SubChunk("OPAC", Fields().U2(opacityType).F4(1.0f).VX(0)))
        .Raw(header);
    std::string rest =
        SubChunk("PROJ", Fields().U2(projection)) + SubChunk("IMAG", Fields().VX(clip)) + body;
    if (!uvMap.empty()) rest += SubChunk("VMAP", Fields().S0(uvMap));
    return SubChunk("BLOK", SubChunk("IMAP", head) + rest);
}

inline std::string Surface(const std::string& name, const std::string& subChunks = "") {
    return Chunk("SURF", Fields().S0(name).S0("").Raw(subChunks));
}

inline std::string StillClip(uint32_t index, const std::string& file) {
    return Chunk("CLIP", Fields().U4(index).Raw(SubChunk("STIL", Fields().S0(file))));
}

inline std::string ReferenceClip(uint32_t index, uint32_t target) {
    return Chunk("CLIP", Fields().U4(index).Raw(SubChunk("XREF", Fields().U4(target).S0("ref"))));
}

// A per-point UV map of (point, u, v) rows.
inline std::string UVMap(const std::string& name,
                         std::initializer_list<std::tuple<uint32_t, float, float>> rows) {
    Fields f;
    f.Id("TXUV").U2(2).S0(name);
    for (const auto& [point, u, v] : rows) f.VX(point).F4s({u, v});
    return Chunk("VMAP", f);
}

// Media started, LW_ preferences at their defaults (and back to them after each test).
class LightWaveImportTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureMediaStarted();
        LightWaveObjectImporter::RegisterPrefs();
    }
    void TearDown() override { LightWaveObjectImporter::RegisterPrefs(); }

    // The scene of the bytes, read under the name by a new importer.
    static ObjectPointer<Node> Import(const std::string& bytes,
                                      const std::string& name = "/tmp/fixture/object.lwo") {
        LightWaveObjectImporter importer(name, bytes.data(), int32_t(bytes.size()), false, false);
        return importer.Load();
    }
};

// The geometries below a node, depth first.
inline void CollectGeometries(Spatial* spatial, std::vector<Geometry*>& out) {
    if (auto* geometry = DynamicCast<Geometry>(spatial)) out.push_back(geometry);
    if (auto* node = DynamicCast<Node>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) CollectGeometries(node->GetChild(i), out);
}

inline std::vector<Geometry*> GeometriesOf(Spatial* root) {
    std::vector<Geometry*> out;
    if (root) CollectGeometries(root, out);
    return out;
}

inline Geometry* GeometryNamed(Spatial* root, const std::string& name) {
    for (Geometry* geometry : GeometriesOf(root))
        if (geometry->GetName() == name) return geometry;
    return nullptr;
}

// The texture atoms (of any kind) attached to a geometry, in order.
inline std::vector<TextureAtom*> TextureAtomsOf(const Geometry* geometry) {
    std::vector<TextureAtom*> atoms;
    for (int i = 0; geometry && i < geometry->GetShadingAtomQuantity(); ++i)
        if (auto* atom = DynamicCast<TextureAtom>(geometry->GetShadingAtom(i)))
            atoms.push_back(atom);
    return atoms;
}

}  // namespace QOR::Test
