// ZBufferState: the depth test and depth writes (type number 6, ZBUFFER).
//
// Record after Object's, in every version: Enabled (1 byte), Writable (1 byte), Compare (4).
#pragma once

#include "graphics/GlobalState.h"

namespace QOR {

class ZBufferState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(ZBufferState)

public:
    // Compare is one of GlobalState's CF_ functions.
    ZBufferState();
    ~ZBufferState() override;

    int32_t GetStateType() const override { return ZBUFFER; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool Enabled;     // depth test on
    bool Writable;    // depth writes on
    int32_t Compare;  // a CF_ value
};

}  // namespace QOR
