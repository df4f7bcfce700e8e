// PolygonOffsetState: a depth offset of drawn primitives (type number 3, POLYGONOFFSET),
// switchable separately for filled polygons, lines and points; the offset is
// Scale * (depth slope) + Bias * (smallest depth step).
//
// Record after Object's, in every version: FillEnabled, LineEnabled, PointEnabled (1 byte
// each), Scale, Bias (4 each, float).
#pragma once

#include "graphics/GlobalState.h"

namespace QOR {

class PolygonOffsetState : public GlobalState {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_STATE_DEFAULT
    QOR_DECLARE_SCRIPT_CLASS(PolygonOffsetState)

public:
    PolygonOffsetState();
    ~PolygonOffsetState() override;

    int32_t GetStateType() const override { return POLYGONOFFSET; }
    bool IsEqual(const GlobalState* other) const override;
    void SetDefaults() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool FillEnabled;
    bool LineEnabled;
    bool PointEnabled;
    float Scale;
    float Bias;
};

}  // namespace QOR
