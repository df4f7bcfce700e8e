// DefaultAtom: a shading atom that carries a ready-made program pair instead of shading
// parameters: a vertex and a fragment program text and the constant lists they need. A core
// effect that holds one does not generate text: it takes the texts and lists of its first
// default atom. Empty texts stand for the neutral pair below: the fixed pipeline's vertex
// transform, and every fragment painted (0.5, 0.5, 1, 1). The renderer's auxiliary effects
// are core effects without a geometry, each holding one default atom. A default atom has no
// script class of its own: scripts see it as a QOR.ShadingAtom.
//
// Record (after the ShadingAtom record): the vertex and the fragment text (strings, the
// stored texts), then the four lists, each a 4-byte count and its entries: VNCs (20 bytes
// each), VRCs (76), PNCs (20), PRCs (76).
#pragma once

#include <string>
#include <vector>

#include "graphics/ProgramConstant.h"
#include "graphics/TaggedVector4.h"
#include "shading/ShadingAtom.h"

namespace QOR {

class DefaultAtom : public ShadingAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr const char* DEFAULT_VERTEX_TEXT =
        "!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND\n";
    static constexpr const char* DEFAULT_PIXEL_TEXT =
        "!!ARBfp1.0\nPARAM Neutral = {0.5,0.5,1,1};\nMOV result.color, Neutral;\nEND\n";

    DefaultAtom() = default;
    explicit DefaultAtom(const std::string& name) : ShadingAtom(name) {}
    ~DefaultAtom() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    void SetVertexProgramText(const std::string& text) { VertexProgramText = text; }
    void SetPixelProgramText(const std::string& text) { PixelProgramText = text; }
    // The stored text, or the default one when it is empty.
    std::string GetVertexProgramText() const;
    std::string GetPixelProgramText() const;
    void AddVertexConstant(const ProgramConstant& constant) { VRCs.push_back(constant); }
    void AddPixelConstant(const ProgramConstant& constant) { PRCs.push_back(constant); }

    int GetVNCQuantity() const { return int(VNCs.size()); }
    int GetVRCQuantity() const { return int(VRCs.size()); }
    int GetPNCQuantity() const { return int(PNCs.size()); }
    int GetPRCQuantity() const { return int(PRCs.size()); }
    const TaggedVector4& GetVNC(int i) const { return VNCs[size_t(i)]; }
    const ProgramConstant& GetVRC(int i) const { return VRCs[size_t(i)]; }
    const TaggedVector4& GetPNC(int i) const { return PNCs[size_t(i)]; }
    const ProgramConstant& GetPRC(int i) const { return PRCs[size_t(i)]; }

    std::string VertexProgramText;
    std::string PixelProgramText;
    std::vector<TaggedVector4> VNCs;
    std::vector<ProgramConstant> VRCs;
    std::vector<TaggedVector4> PNCs;
    std::vector<ProgramConstant> PRCs;
};

}  // namespace QOR
