// Dx9FixedPrograms: the device owner's eleven shaders written directly in shader assembly:
// two vertex programs that fade grid and edge lines with their distance from a plane (the
// second also writes the signed distance from a clip plane), and pixel programs for
// clipping, exposure, cube pass-through, texture-preview channels, brightness and contrast,
// rectangle highlight and depth display. A program that fails to assemble or to be created
// stays null; its users then draw with a null shader.
#pragma once

#include <array>
#include <string>

#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class RenderingCaps;

class Dx9FixedPrograms {
public:
    enum Id : int {
        FADE,
        FADE_AND_CLIP,
        CLIP,
        EXPOSURE,
        CUBE_PASS_THROUGH,
        CHANNEL_2D,
        CHANNEL_CUBE,
        BRIGHTNESS_CONTRAST_2D,
        BRIGHTNESS_CONTRAST_CUBE,
        RECTANGLE_HIGHLIGHT,
        DEPTH_DISPLAY,
        QUANTITY
    };

    // The program's text: one blank before every line feed except after the fade
    // programs' profile line.
    static std::string Text(Id id, bool vertexShader11Only);

    // Assembles and creates the programs the profile allows: the vertex programs always,
    // the clip, exposure and cube programs from AT_PARTIAL, the preview programs also with
    // an editing context. Assembler messages of pixel programs are logged. The result of
    // the last device call goes to lastResult.
    void Load(Dx9::Dx9Device& device, const RenderingCaps* caps, bool vertexShader11Only,
              Dx9::HRESULT& lastResult);
    // Releases every program that exists.
    void Release(Dx9::Dx9Device& device);

    // The shader, null when not created.
    void* Get(Id id) const { return m_shaders[size_t(id)]; }
    bool Exists(Id id) const { return Get(id) != nullptr; }

private:
    std::array<void*, QUANTITY> m_shaders = {};
};

}  // namespace QOR
