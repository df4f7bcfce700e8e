// AlphaState: blending and the alpha test (type number 0, ALPHA). Every pass of a shader
// effect carries one; the scene's bucket sorter treats a geometry whose alpha state blends as
// transparent and one that only tests as alpha-tested. The renderers turn the enumerated
// values into their API's blend factors and comparison functions.
//
// Record after Object's: BlendEnabled (1 byte), SrcBlend, DstBlend (4 each), TestEnabled
// (1), Test (4), Reference (4, float), then ConstantColor (16, r g b a) in files of version
// 4.11 and later; older files leave ConstantColor at (0, 0, 0, 0).
#pragma once

#include "graphics/GlobalState.h"
#include "math/ColorRGBA.h"
#include "object/StreamVersion.h"

namespace QOR {

class AlphaState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(AlphaState)

public:
    // Source blend factors.
    enum SrcBlendMode : int32_t {
        SBF_ZERO,
        SBF_ONE,
        SBF_DST_COLOR,
        SBF_ONE_MINUS_DST_COLOR,
        SBF_SRC_ALPHA,
        SBF_ONE_MINUS_SRC_ALPHA,
        SBF_DST_ALPHA,
        SBF_ONE_MINUS_DST_ALPHA,
        SBF_SRC_ALPHA_SATURATE,
        SBF_CONSTANT_COLOR,
        SBF_ONE_MINUS_CONSTANT_COLOR,
        SBF_CONSTANT_ALPHA,
        SBF_ONE_MINUS_CONSTANT_ALPHA,
        SBF_QUANTITY
    };
    // Destination blend factors: no saturate factor, so the constant factors are one lower
    // than their source counterparts.
    enum DstBlendMode : int32_t {
        DBF_ZERO,
        DBF_ONE,
        DBF_SRC_COLOR,
        DBF_ONE_MINUS_SRC_COLOR,
        DBF_SRC_ALPHA,
        DBF_ONE_MINUS_SRC_ALPHA,
        DBF_DST_ALPHA,
        DBF_ONE_MINUS_DST_ALPHA,
        DBF_CONSTANT_COLOR,
        DBF_ONE_MINUS_CONSTANT_COLOR,
        DBF_CONSTANT_ALPHA,
        DBF_ONE_MINUS_CONSTANT_ALPHA,
        DBF_QUANTITY
    };
    // Alpha test functions.
    enum TestMode : int32_t {
        TF_NEVER,
        TF_LESS,
        TF_EQUAL,
        TF_LEQUAL,
        TF_GREATER,
        TF_NOTEQUAL,
        TF_GEQUAL,
        TF_ALWAYS,
        TF_QUANTITY
    };

    static constexpr const char* SRC_BLEND_NAMES[SBF_QUANTITY] = {"SBF_ZERO",
                                                                  "SBF_ONE",
                                                                  "SBF_DST_COLOR",
                                                                  "SBF_ONE_MINUS_DST_COLOR",
                                                                  "SBF_SRC_ALPHA",
                                                                  "SBF_ONE_MINUS_SRC_ALPHA",
                                                                  "SBF_DST_ALPHA",
                                                                  "SBF_ONE_MINUS_DST_ALPHA",
                                                                  "SBF_SRC_ALPHA_SATURATE",
                                                                  "SBF_CONSTANT_COLOR",
                                                                  "SBF_ONE_MINUS_CONSTANT_COLOR",
                                                                  "SBF_CONSTANT_ALPHA",
                                                                  "SBF_ONE_MINUS_CONSTANT_ALPHA"};
    static constexpr const char* DST_BLEND_NAMES[DBF_QUANTITY] = {
        "DBF_ZERO",           "DBF_ONE",
        "DBF_SRC_COLOR",      "DBF_ONE_MINUS_SRC_COLOR",
        "DBF_SRC_ALPHA",      "DBF_ONE_MINUS_SRC_ALPHA",
        "DBF_DST_ALPHA",      "DBF_ONE_MINUS_DST_ALPHA",
        "DBF_CONSTANT_COLOR", "DBF_ONE_MINUS_CONSTANT_COLOR",
        "DBF_CONSTANT_ALPHA", "DBF_ONE_MINUS_CONSTANT_ALPHA"};
    static constexpr const char* TEST_NAMES[TF_QUANTITY] = {
        "TF_NEVER",   "TF_LESS",     "TF_EQUAL",  "TF_LEQUAL",
        "TF_GREATER", "TF_NOTEQUAL", "TF_GEQUAL", "TF_ALWAYS"};
    static constexpr Enumeration SRC_BLEND{"SBF_", SRC_BLEND_NAMES, SBF_QUANTITY};
    static constexpr Enumeration DST_BLEND{"DBF_", DST_BLEND_NAMES, DBF_QUANTITY};
    static constexpr Enumeration TEST{"TF_", TEST_NAMES, TF_QUANTITY};

    AlphaState();
    ~AlphaState() override;

    int32_t GetStateType() const override { return ALPHA; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool BlendEnabled;
    int32_t SrcBlend;  // an SBF_ value
    int32_t DstBlend;  // a DBF_ value
    bool TestEnabled;
    int32_t Test;             // a TF_ value
    float Reference;          // alpha test reference value
    ColorRGBA ConstantColor;  // used by the CONSTANT blend factors

    // The first version whose records carry ConstantColor.
    static constexpr StreamVersion CONSTANT_COLOR_VERSION{4, 11};
};

}  // namespace QOR
