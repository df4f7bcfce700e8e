// RendererSnapshot: what an extra pass must leave as it found it (camera, render target,
// enabled effect, reverse culling, the depths of the enable and bucket stacks, background
// colour, colour mask, the states in force and their enables); compare two with ==.
#pragma once

#include <array>
#include <string>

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
    // The names of the fields that differ, for failure messages.
    std::string Differences(const RendererSnapshot& other) const {
        std::string text;
        const auto note = [&text](bool same, const char* name) {
            if (!same) text += std::string(text.empty() ? "" : ", ") + name;
        };
        note(camera == other.camera, "camera");
        note(target == other.target, "target");
        note(enabledEffect == other.enabledEffect, "enabled effect");
        note(reverseCulling == other.reverseCulling, "reverse culling");
        note(enableDepth == other.enableDepth, "enable stack");
        note(bucketDepth == other.bucketDepth, "bucket stack");
        note(background == other.background, "background");
        note(mask == other.mask, "colour mask");
        note(states == other.states, "states");
        note(enables == other.enables, "enables");
        return text;
    }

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
