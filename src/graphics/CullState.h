// CullState: face culling (type number 1, CULL): whether culling is on, which winding faces
// the viewer, and which faces are dropped.
//
// Record after Object's, in every version: Enabled (1 byte), FrontFace (4), CullFace (4).
#pragma once

#include "graphics/GlobalState.h"

namespace QOR {

class CullState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(CullState)

public:
    enum FrontMode : int32_t {
        FT_CCW,
        FT_CW,
        FT_QUANTITY
    };
    enum CullMode : int32_t {
        CT_FRONT,
        CT_BACK,
        CT_QUANTITY
    };

    static constexpr const char* FRONT_FACE_NAMES[FT_QUANTITY] = {"FT_CCW", "FT_CW"};
    static constexpr const char* CULL_FACE_NAMES[CT_QUANTITY] = {"CT_FRONT", "CT_BACK"};
    static constexpr Enumeration FRONT_FACE{"FT_", FRONT_FACE_NAMES, FT_QUANTITY};
    static constexpr Enumeration CULL_FACE{"CT_", CULL_FACE_NAMES, CT_QUANTITY};

    CullState();
    ~CullState() override;

    int32_t GetStateType() const override { return CULL; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool Enabled;
    int32_t FrontFace;  // an FT_ value: the winding of front faces
    int32_t CullFace;   // a CT_ value: the faces that are culled
};

}  // namespace QOR
