// RendererSnapshot: what an extra pass must leave as it found it (camera, render target,
// enabled effect, reverse culling, the depths of the enable and bucket stacks, background
// colour, colour mask, the states in force and their enables); compare two with ==.
#pragma once

#include <array>

#include "graphics/GlobalState.h"
#include "renderer/Renderer.h"

namespace QOR::Test {

struct RendererSnapshot {
    explicit RendererSnapshot(const Renderer& renderer)
        : camera(renderer.GetCamera()),
          target(renderer.GetRenderTarget()),
          enabledEffect(renderer.GetEnabledEffect()),
          reverseCulling(renderer.GetReverseCulling()),
          enableDepth(renderer.GetStateEnableDepth()),
          bucketDepth(renderer.GetBucketStackDepth()),
          background(renderer.GetBackgroundColor()) {
        renderer.GetColorMask(mask[0], mask[1], mask[2], mask[3]);
        for (int type = 0; type < GlobalState::QUANTITY; ++type) {
            states[size_t(type)] = renderer.GetState(type);
            enables[size_t(type)] = renderer.GetStateEnable(type);
        }
    }
    bool operator==(const RendererSnapshot&) const = default;

    Camera* camera;
    FrameBuffer* target;
    CoreEffect* enabledEffect;
    bool reverseCulling;
    int enableDepth;
    int bucketDepth;
    ColorRGBA background;
    std::array<bool, 4> mask{};
    std::array<GlobalState*, GlobalState::QUANTITY> states{};
    std::array<bool, GlobalState::QUANTITY> enables{};
};

}  // namespace QOR::Test
