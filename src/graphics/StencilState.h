// StencilState: the stencil test and the stencil buffer updates (type number 4, STENCIL).
// The test compares Reference & Mask with the stored value & Mask by Compare; the updates
// change the bits of WriteMask.
//
// Record after Object's, in every version: Enabled (1 byte), then Compare, Reference, Mask,
// WriteMask, OnFail, OnZFail, OnZPass (4 bytes each).
#pragma once

#include "graphics/GlobalState.h"

namespace QOR {

class StencilState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(StencilState)

public:
    // Stencil buffer updates (the comparison is one of GlobalState's CF_ functions).
    enum OperationType : int32_t {
        OT_KEEP,
        OT_ZERO,
        OT_REPLACE,
        OT_INCREMENT,
        OT_DECREMENT,
        OT_INVERT,
        OT_QUANTITY
    };

    static constexpr const char* OPERATION_NAMES[OT_QUANTITY] = {
        "OT_KEEP", "OT_ZERO", "OT_REPLACE", "OT_INCREMENT", "OT_DECREMENT", "OT_INVERT"};
    static constexpr Enumeration OPERATION{"OT_", OPERATION_NAMES, OT_QUANTITY};

    StencilState();
    ~StencilState() override;

    int32_t GetStateType() const override { return STENCIL; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool Enabled;
    int32_t Compare;     // a CF_ value
    uint32_t Reference;  // reference value of the test
    uint32_t Mask;       // applied to both sides of the test
    uint32_t WriteMask;  // bits that updates may change
    int32_t OnFail;      // an OT_ value: the stencil test fails
    int32_t OnZFail;     // an OT_ value: the stencil test passes, the depth test fails
    int32_t OnZPass;     // an OT_ value: both tests pass
};

}  // namespace QOR
