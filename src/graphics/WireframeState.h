// WireframeState: outline drawing (type number 5, WIREFRAME).
//
// Record after Object's, in every version: Enabled (1 byte).
#pragma once

#include "graphics/GlobalState.h"

namespace QOR {

class WireframeState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(WireframeState)

public:
    WireframeState();
    ~WireframeState() override;

    int32_t GetStateType() const override { return WIREFRAME; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool Enabled;
};

}  // namespace QOR
