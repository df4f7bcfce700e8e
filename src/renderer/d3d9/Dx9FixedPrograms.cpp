// Dx9FixedPrograms: the program texts and their creation.
#include "renderer/d3d9/Dx9FixedPrograms.h"

#include <vector>

#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace {

// The position is v0.x * c0 + v0.y * c1 + v0.z * c2 + c3, so v0.w counts as 1. The max with the
// negated value takes the absolute plane distance, which makes both sides of the plane fade alike.
// Alpha is c6.w times that distance * c5.x + c5.y, capped at c5.w: with c5.x = -0.1 and c5.y =
// c5.w = 1, a distance of 4 gives the factor 0.6.
const char* const FADE_LINES[] = {
    "dcl_position v0",       "mul r0, v0.x, c0",           "mad r0, v0.y, c1, r0",
    "mad r0, v0.z, c2, r0",  "add oPos, r0, c3",           "dp4 r0.w, c4, v0",
    "max r0.w, r0.w, -r0.w", "mad r0.w, r0.w, c5.x, c5.y", "min r0.w, r0.w, c5.w",
    "mov oD0.xyz, c6",       "mul oD0.w, c6.w, r0.w"};
// Runs after the fade lines and reuses r0. The scaled distance goes to every component of oT0,
// which CLIP_LINES reads as t0.
const char* const CLIP_EXTRA[] = {"dp4 r0.z, v0, c7", "mul oT0, r0.z, c5.z"};
// texkill drops a pixel whose t0 is below zero, so the sign of c5.z in CLIP_EXTRA decides which
// side of the plane stays.
const char* const CLIP_LINES[] = {"ps_2_0", "dcl v0", "dcl t0", "texkill t0", "mov oC0, v0"};
// Each colour channel becomes (c0.w - 2^(-texel * c0.x))^c0.z. With c0.w = c0.x = 1 and c0.z =
// 0.5, a texel of 1 gives 0.5, then about 0.71. exp and pow take one scalar, hence a line per
// channel.
const char* const EXPOSURE_LINES[] = {"ps_2_0",
                                      "dcl_2d s0",
                                      "dcl t0",
                                      "texld r0, t0, s0",
                                      "mul r0, r0, -c0.x",
                                      "exp r0.x, r0.x",
                                      "exp r0.y, r0.y",
                                      "exp r0.z, r0.z",
                                      "add r0, c0.w, -r0",
                                      "pow r0.x, r0.x, c0.z",
                                      "pow r0.y, r0.y, c0.z",
                                      "pow r0.z, r0.z, c0.z",
                                      "mov r0.w, c0.w",
                                      "mov oC0, r0"};
const char* const CUBE_LINES[] = {"ps_2_0", "dcl_cube s0", "dcl t0", "texld r0, t0, s0",
                                  "mov oC0, r0"};
// The result is texel * c1, plus dot(texel, c0) on the colour and 1 - c1.w on alpha. c0 = (0, 0,
// 0, 1) with c1 = 0 shows the alpha channel as opaque grey; c0 = 0 with c1 = 1 leaves the texel as
// it is.
const char* const CHANNEL_LINES[] = {
    "ps_2_0",           "dcl_{target} s0",    "dcl t0",         "def c7, 1.0, 1.0, 1.0, 1.0",
    "texld r0, t0, s0", "dp4 r1.xyz, r0, c0", "mov r1.w, c7.w", "add r1.w, r1.w, -c1.w",
    "mul r0, r0, c1",   "add r0, r0, r1",     "mov oC0, r0"};
// The colour becomes (colour + c2.z) * c2.y + c2.x before c0 and c1 are applied: with c2.z = -0.5,
// c2.y = 2 and c2.x = 0.5, 0.75 becomes 1.0. Alpha skips this step, and its offset is c2.w itself.
const char* const BRIGHTNESS_LINES[] = {"ps_2_0",
                                        "dcl_{target} s0",
                                        "dcl t0",
                                        "texld r0, t0, s0",
                                        "add r0.xyz, r0, c2.z",
                                        "mul r0.xyz, r0, c2.y",
                                        "add r0.xyz, r0, c2.x",
                                        "dp4 r1.xyz, r0, c0",
                                        "mov r1.w, c2.w",
                                        "mul r0, r0, c1",
                                        "add r0, r0, r1",
                                        "mov oC0, r0"};
// cmp picks its second source when the first is >= 0, so r1 holds a 1 for each side of the
// rectangle (x from c0.x to c0.y, y from c0.z to c0.w) that the pixel lies beyond. If their sum *
// c1.x reaches c1.y, alpha is scaled by c1.w, otherwise by twice that: c1 = (1, 1, 1, 0.5) gives
// 0.5 outside and 1.0 inside.
const char* const HIGHLIGHT_LINES[] = {"ps_2_0",
                                       "dcl_2d s0",
                                       "dcl t0",
                                       "def c7, 0.0, 1.0, 0.0, 1.0",
                                       "texld r0, t0, s0",
                                       "add r1.x, t0.x, -c0.x",
                                       "cmp r1.x, r1.x, c7.x, c7.y",
                                       "add r1.y, t0.x, -c0.y",
                                       "cmp r1.y, r1.y, c7.y, c7.x",
                                       "add r1.z, t0.y, -c0.z",
                                       "cmp r1.z, r1.z, c7.x, c7.y",
                                       "add r1.w, t0.y, -c0.w",
                                       "cmp r1.w, r1.w, c7.y, c7.x",
                                       "dp4 r1.y, r1, c1.x",
                                       "add r1.w, r1.y, -c1.y",
                                       "cmp r1.w, r1.w, c7.x, c7.y",
                                       "mad r1.w, r1.w, c1.w, c1.w",
                                       "mov r1.xyz, c1",
                                       "mul r0, r1, r0",
                                       "mov oC0, r0"};
// Raising depth to c0.x spreads out values near 1: with an exponent of 10, 0.9 shows as about
// 0.35.
const char* const DEPTH_LINES[] = {
    "ps_2_0",         "dcl_2d s0",  "dcl t0", "texld r0, t0, s0", "pow r0.xyz, r0.x, c0.x",
    "mov r0.w, c0.w", "mov oC0, r0"};

// The 8 is the length of "{target}": "dcl_{target} s0" with "cube" becomes "dcl_cube s0". Lines
// without the mark pass unchanged.
template <size_t N>
std::string Lines(const char* const (&lines)[N], const std::string& target = "") {
    std::string text;
    for (const char* line : lines) {
        std::string l(line);
        const size_t at = l.find("{target}");
        if (at != std::string::npos) l.replace(at, 8, target);
        text += l + " \n";
    }
    return text;
}

}  // namespace

// Only the vertex programs get the profile line added here; the pixel tables start with their own.
// An id outside the list gives an empty text.
std::string Dx9FixedPrograms::Text(Id id, bool vertexShader11Only) {
    const std::string profile = vertexShader11Only ? "vs_1_1\n" : "vs_2_0\n";
    switch (id) {
        case FADE:
            return profile + Lines(FADE_LINES);
        case FADE_AND_CLIP:
            return profile + Lines(FADE_LINES) + Lines(CLIP_EXTRA);
        case CLIP:
            return Lines(CLIP_LINES);
        case EXPOSURE:
            return Lines(EXPOSURE_LINES);
        case CUBE_PASS_THROUGH:
            return Lines(CUBE_LINES);
        case CHANNEL_2D:
            return Lines(CHANNEL_LINES, "2d");
        case CHANNEL_CUBE:
            return Lines(CHANNEL_LINES, "cube");
        case BRIGHTNESS_CONTRAST_2D:
            return Lines(BRIGHTNESS_LINES, "2d");
        case BRIGHTNESS_CONTRAST_CUBE:
            return Lines(BRIGHTNESS_LINES, "cube");
        case RECTANGLE_HIGHLIGHT:
            return Lines(HIGHLIGHT_LINES);
        case DEPTH_DISPLAY:
            return Lines(DEPTH_LINES);
        default:
            return std::string();
    }
}

void Dx9FixedPrograms::Load(Dx9::Dx9Device& device, const RenderingCaps* caps,
                            bool vertexShader11Only, Dx9::HRESULT& lastResult) {
    const bool partial = caps && caps->IsAtLeastPartial();
    const bool editing = partial && caps->GetCapability(CT_EDITINGCONTEXT) > 0;
    for (int i = 0; i < QUANTITY; ++i) {
        const Id id = Id(i);
        const bool vertex = id == FADE || id == FADE_AND_CLIP;
        if (!vertex && !partial) continue;
        // Depends on the order of Id: the preview programs must stay last, from CHANNEL_2D on.
        if (id >= CHANNEL_2D && !editing) continue;
        // A repeated call makes only the programs still absent, without leaking existing ones.
        if (m_shaders[size_t(i)]) continue;
        std::vector<Dx9::DWORD> code;
        std::string messages;
        lastResult = device.AssembleShader(Text(id, vertexShader11Only), &code, &messages);
        if (!vertex && !messages.empty()) System::LogFunction("%s\n", messages.c_str());
        // One failed program does not stop the others, so a later success can overwrite the
        // failure in lastResult.
        if (Dx9::FAILED(lastResult) || code.empty()) continue;
        void* shader = nullptr;
        lastResult = vertex ? device.CreateVertexShader(code.data(), &shader)
                            : device.CreatePixelShader(code.data(), &shader);
        if (Dx9::FAILED(lastResult)) {
            if (shader) device.ReleaseShader(shader);
            continue;
        }
        m_shaders[size_t(i)] = shader;
    }
}

void Dx9FixedPrograms::Release(Dx9::Dx9Device& device) {
    for (void*& shader : m_shaders) {
        if (shader) device.ReleaseShader(shader);
        // Clearing the slot lets a later Load create the program again.
        shader = nullptr;
    }
}

}  // namespace QOR
