// Capability detection of the OpenGL back end: the vendor, the limits queried from the
// driver and the extensions the layer found fill the renderer's profile, which then computes
// its acceleration level. Video memory comes from the drivers' memory queries (NVIDIA's and
// AMD's extensions); amounts are 64-bit byte counts throughout.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "shading/RenderingCaps.h"
#include "system/LowerCase.h"

namespace QOR {

namespace {

constexpr GLenum GPU_MEMORY_TOTAL_NVX = 0x9048;      // kilobytes
constexpr GLenum GPU_MEMORY_AVAILABLE_NVX = 0x9049;  // kilobytes
constexpr GLenum TEXTURE_FREE_MEMORY_ATI = 0x87FC;   // four values, the first in kilobytes

// A null string, which glGetString returns on an error, becomes an empty one, so the substring
// tests on the result find no match instead of dereferencing null.
std::string Lowered(const GLubyte* text) {
    return LowerCase(text ? reinterpret_cast<const char*>(text) : "");
}

// The value starts at 0 because glGetIntegerv leaves it untouched when the driver rejects the
// name; an unknown limit therefore reads as 0.
GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Drops the fraction below a mebibyte, then doubles from 1 until the amount is reached. A driver
// reporting 8188 MiB gives 8192 MiB; an exact power of two stays as it is, and anything under 1
// MiB becomes 1 MiB.
uint64_t OpenGLRenderer::RoundVideoMemory(uint64_t bytes) {
    const uint64_t mebibytes = bytes >> 20;
    uint64_t rounded = 1;
    while (rounded < mebibytes) rounded <<= 1;
    return rounded << 20;
}

// Returns false and leaves total untouched when neither extension reports an amount, so callers
// set both arguments beforehand.
bool OpenGLRenderer::GetVideoMemory(uint64_t& total, uint64_t& available) {
    if (!IsCurrent()) MakeCurrent(false);
    uint64_t bytes = 0;
    if (GL::ExtensionSupported("GL_NVX_gpu_memory_info")) {
        // Negative readings are clamped before the cast, since they would turn into huge unsigned
        // values. The product is 64-bit: 8388608 kilobytes become 8589934592 bytes, beyond the
        // range of 32 bits.
        bytes = uint64_t(std::max(Integer(GPU_MEMORY_TOTAL_NVX), 0)) * 1024u;
        available = uint64_t(std::max(Integer(GPU_MEMORY_AVAILABLE_NVX), 0)) * 1024u;
    } else if (GL::ExtensionSupported("GL_ATI_meminfo")) {
        // The query writes four integers, so the array needs all four although only the first is
        // read.
        GLint values[4] = {0, 0, 0, 0};
        glGetIntegerv(TEXTURE_FREE_MEMORY_ATI, values);
        // This extension tells only what is free, so the total is estimated from it: 7900000 free
        // kilobytes are 7714 whole MiB, which RoundVideoMemory raises to 8192.
        bytes = available = uint64_t(std::max(values[0], 0)) * 1024u;
    }
    if (bytes == 0) return false;
    total = RoundVideoMemory(bytes);
    return true;
}

bool OpenGLRenderer::RasterisesInSoftware() {
    const std::string renderer = Lowered(glGetString(GL_RENDERER));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (Contains(renderer, name)) return true;
    return false;
}

bool OpenGLRenderer::DetectCapabilities() {
    // A renderer that doesn't own its profile leaves before any query, so a profile owned
    // elsewhere is not written here.
    if (!OwnsCaps()) return false;
    std::string version;
    GetDriverVersion(version);
    // The zeros stand when the memory query fails, as its result is not checked. The call also
    // makes the context current, which the GL queries after it depend on.
    uint64_t total = 0, available = 0;
    GetVideoMemory(total, available);
    const std::string renderer = Lowered(glGetString(GL_RENDERER));
    const std::string vendor = Lowered(glGetString(GL_VENDOR));
    // Matching is by lowercase substring, and a vendor that fits none of the three leaves m_vendor
    // as it was. This has to precede the table, whose CT_TEXDEPTH entry reads m_vendor.
    if (Contains(vendor, "nvidia")) {
        m_vendor = RV_NVIDIA;
        m_isGeForceFX = Contains(renderer, "geforce fx");
    } else if (Contains(vendor, "ati technologies")) {
        m_vendor = RV_ATI;
        m_isRadeon = Contains(renderer, "radeon");
    } else if (Contains(vendor, "intel")) {
        m_vendor = RV_INTEL;
    }
    RenderingCaps& caps = *GetCaps();
    auto has = [](GL::Extension extension) { return GL::Has(extension) ? 1 : 0; };
    const bool rectangle =
        GL::Has(GL::ARB_texture_rectangle) || GL::ExtensionSupported("GL_EXT_texture_rectangle");
    // GL_MAX_SAMPLES_EXT is a valid name only with the multisample extension; otherwise the
    // current context's own sample count serves. With 4 samples the table sets the maximum to 4,
    // the 2X and 4X entries to 1 and the 6X and 8X entries to 0; a count of 1 gives 0 throughout.
    const int samples = GL::Has(GL::EXT_framebuffer_multisample) ? Integer(GL_MAX_SAMPLES_EXT)
                                                                 : Integer(GL_SAMPLES);
    const std::pair<CapabilityType, int> values[] = {
        {CT_AUTOMIPMAPS, 1},
        {CT_DYNTEXTURES, 1},
        {CT_COPYTOVIDMEM, 1},
        {CT_COPYTOSYSMEM, 1},
        {CT_CUBEMAPS, has(GL::ARB_texture_cube_map)},
        {CT_CUBEMIPMAPS, 1},
        {CT_MIPMAPS, 1},
        {CT_PROJTEXTURES, 1},
        {CT_WRAPUV, 1},
        {CT_LINEAA, 1},
        {CT_LINEBLEND, 1},
        {CT_LINEZ, 1},
        {CT_SEPSPEC, has(GL::EXT_secondary_color)},
        {CT_VERTEXSHADING, has(GL::ARB_vertex_program)},
        {CT_PIXELSHADING, has(GL::ARB_fragment_program)},
        {CT_PP_VSEXTENDED, 1},
        {CT_PP_PSEXTENDED, 1},
        {CT_TEXNPOT, rectangle ? has(GL::ARB_texture_non_power_of_two) : 1},
        {CT_TEXRECT, rectangle ? 1 : 0},
        {CT_TEXWIDTH, Integer(GL_MAX_TEXTURE_SIZE)},
        {CT_TEXHEIGHT, Integer(GL_MAX_TEXTURE_SIZE)},
        {CT_LIGHTS, Integer(GL_MAX_LIGHTS)},
        {CT_CLIPPLANES, Integer(GL_MAX_CLIP_PLANES)},
        // Windows draw into frame buffers of their own with a packed 8-bit stencil; the
        // master's context has no buffer of its own to ask.
        {CT_STENCIL,
         GL::Has(GL::EXT_packed_depth_stencil) || Integer(GL_STENCIL_BITS) >= 8 ? 1 : 0},
        {CT_ANISO, GL::Has(GL::EXT_texture_filter_anisotropic)
                       ? Integer(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
                       : 0},
        {CT_FF_TEXTURES, Integer(GL_MAX_TEXTURE_COORDS_ARB)},
        {CT_PP_TEXCOORDS, Integer(GL_MAX_TEXTURE_COORDS_ARB)},
        {CT_PP_IMAGES, Integer(GL_MAX_TEXTURE_IMAGE_UNITS_ARB)},
        {CT_OFFSCREEN, has(GL::EXT_framebuffer_object)},
        {CT_OFFSCREENMS, 0},
        {CT_TEXFLOAT, GL::Has(GL::EXT_framebuffer_blit) && GL::Has(GL::ARB_texture_float) ? 1 : 0},
        {CT_MULTISAMPLE_MAX, samples >= 2 ? samples : 0},
        {CT_MULTISAMPLE_2X, samples >= 2 ? 1 : 0},
        {CT_MULTISAMPLE_4X, samples >= 4 ? 1 : 0},
        {CT_MULTISAMPLE_6X, samples >= 6 ? 1 : 0},
        {CT_MULTISAMPLE_8X, samples >= 8 ? 1 : 0},
        {CT_PP_FPSHADOW, has(GL::ARB_fragment_program_shadow)},
        {CT_CLAMPBORDER, 1},
        {CT_MAGANISO, 1},
        {CT_TEXALPHA, 1},
        {CT_TEXDEPTH, m_vendor == RV_NVIDIA ? 1 : 0},
        {CT_TEXLUMINANCE, 1},
        {CT_MAXPRIMITIVECOUNT, 0x7FFFFFFF},
        {CT_MAXVERTEXINDEX, 0x7FFFFFFF}};
    for (const auto& [type, value] : values) caps.SetCapability(type, value);
    // Megabytes of a 64-bit amount, capped where the profile's int ends.
    const int megabytes = int(std::min<uint64_t>(available >> 20, 0x7FFFFFFF));
    // The amount passed is the available memory, not the rounded total, and is 0 when no memory
    // extension answered.
    caps.Fill(vendor, renderer, megabytes, "n/a", version);
    return true;
}

}  // namespace QOR
