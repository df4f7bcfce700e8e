// RecordingRenderer: a test double of a renderer back end. Every device operation is
// appended to a log as one line ("OnLoadTexture 3", "ForgetVertexBuffer 1", ...), and the
// load operations hand out identifiers 1, 2, 3, ... (or 0, or refuse programs, as a test
// asks). Its destructor releases everything the way a back end's does.
//
// RecordingDevice supplies every device operation from RendererOperations.inc: it logs the
// operation's name and answers the default of its result. RecordingRenderer overrides the
// operations whose arguments or results the tests look at: a global state is logged when the
// state in force changes ("SetZBufferState ZLEqual"; unnamed states by the setter's name
// alone), so a repeated state shows as no line, as a device state cache would skip it; light
// slots, texture matrices, constants and bucket states with their arguments.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Program.h"
#include "graphics/StencilState.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "renderer/Renderer.h"
#include "scene/Geometry.h"
#include "shading/RenderingCaps.h"
#include "support/RecordingTextureFont.h"

namespace QOR::Test {

class RecordingDevice : public Renderer {
public:
    // One line per device operation, in call order (queries included).
    mutable std::vector<std::string> Log;

    void Clear() { Log.clear(); }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& entry : Log) n += entry == line;
        return n;
    }

    // The parameters are named in the list and unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QOR_RENDERER_OP(result, name, parameters, ...) \
    result name parameters __VA_ARGS__ override { return Recorded<result>(#name); }
#include "renderer/RendererOperations.inc"
#pragma GCC diagnostic pop

protected:
    explicit RecordingDevice(const RendererConfig& config) : Renderer(config) {}

    void Record(const std::string& line) const { Log.push_back(line); }

private:
    template <class Result> Result Recorded(const char* name) const {
        Record(name);
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
};

class RecordingRenderer : public RecordingDevice {
public:
    explicit RecordingRenderer(RecordingRenderer* shared = nullptr, int type = RT_OPENGL,
                               int width = 640, int height = 480, int colorFormat = 2,
                               int depthFormat = 2, int stencilFormat = 1)
        : RecordingDevice(
              {colorFormat, depthFormat, stencilFormat, 1, 0, width, height, shared, RA_OPENGL}),
          m_type(type) {
        m_maxLights = 8;
        // The interpolators and texture units of a programmable device.
        m_maxColors = 2;
        m_maxTCoords = 8;
        m_maxVShaderImages = 4;
        m_maxPShaderImages = 16;
        AllocateLights();
    }
    ~RecordingRenderer() override { ReleaseAll(); }

    // ---- Test controls ----------------------------------------------------------------
    ResourceId NextIdentifier = 1;
    bool ProgramLoadsSucceed = true;
    // Loads of buffers and textures report identifier 0 (a device that made nothing).
    bool ReportZeroIdentifiers = false;
    bool Current = true;

    static void SetCapabilities(bool nonPowerOfTwo, bool rectangle) {
        SetProcessCapabilities(nonPowerOfTwo, rectangle, false, false);
    }
    // A perspective projection of OpenGL's form (near 1, far 100, 90 degrees).
    void SetProjectionForTest() {
        m_projectionMatrix =
            Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99.0f, -1, 0, 0, -200.0f / 99.0f, 0);
    }
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    // Fills the capability profile so that it reaches the level (AT_BASIC .. AT_FULL_HDR_MS),
    // with the largest vertex index a draw may use.
    void FillProfile(int level, int vertexLimit = 2147483647) {
        RenderingCaps& caps = *GetCaps();
        const int minimal[] = {CT_SEPSPEC,       CT_DYNTEXTURES, CT_COPYTOVIDMEM, CT_COPYTOSYSMEM,
                               CT_CUBEMAPS,      CT_MIPMAPS,     CT_WRAPUV,       CT_LINEZ,
                               CT_VERTEXSHADING, CT_FF_TEXTURES};
        if (level >= AT_MINIMAL) {
            for (int type : minimal) caps.SetCapability(type, 1);
            caps.SetCapability(CT_TEXWIDTH, 4096);
            caps.SetCapability(CT_TEXHEIGHT, 4096);
        }
        const int chain[] = {CT_PIXELSHADING, CT_OFFSCREEN, CT_TEXFLOAT, CT_OFFSCREENMS};
        for (int step = 0; step < 4; ++step) {
            if (level >= AT_PARTIAL + step) caps.SetCapability(chain[step], 1);
        }
        caps.SetCapability(CT_MAXVERTEXINDEX, vertexLimit);
        caps.Fill("recording", "recording", 0, "n/a", "1");
    }
    // The flags of the extra passes, as a pass running on this renderer sets them.
    void SetPassFlags(bool shadows, bool refraction, bool reflection) {
        m_drawingShadowMaps = shadows;
        m_drawingRefraction = refraction;
        m_drawingReflection = reflection;
    }
    void SetApiKind(int api) { m_apiKind = api; }
    // The effect whose generated-program constants SetConstant evaluates, as while it is
    // applied.
    void SetAppliedEffect(CoreEffect* effect) { m_appliedEffect = effect; }
    void SetConstantCache(bool on) { m_cacheConstants = m_compareConstants = on; }
    void SetWorldMatrix(const Matrix4f& m) { m_worldMatrix = m; }
    void SetViewMatrix(const Matrix4f& m) { m_viewMatrix = m; }
    void SetProjectionMatrix(const Matrix4f& m) { m_projectionMatrix = m; }
    using Renderer::StoreState;

    // ---- Device operations with answers or arguments the tests read ------------------
    int GetType() const override { return m_type; }
    bool IsCurrent() const override { return Current; }
    const char* GetShortName() const override { return "REC"; }
    const char* GetCommentChar() const override { return "#"; }
    void GetDriverVersion(std::string& version) override { version = "recording"; }
    void SetVertexProgramConstants(int kind, int base, int count, const float* data) override {
        RecordConstants("SetVertexProgramConstants", kind, base, count, data);
    }
    void SetPixelProgramConstants(int kind, int base, int count, const float* data) override {
        RecordConstants("SetPixelProgramConstants", kind, base, count, data);
    }

#define QOR_RECORD_STATE(Kind, type)                                 \
    void Set##Kind(Kind* state) override {                           \
        const GlobalState* before = GetState(GlobalState::type);     \
        Renderer::Set##Kind(state);                                  \
        if (GetState(GlobalState::type) != before)                   \
            Record(Named("Set" #Kind, GetState(GlobalState::type))); \
    }
    QOR_RECORD_STATE(AlphaState, ALPHA)
    QOR_RECORD_STATE(CullState, CULL)
    QOR_RECORD_STATE(MaterialState, MATERIAL)
    QOR_RECORD_STATE(PolygonOffsetState, POLYGONOFFSET)
    QOR_RECORD_STATE(StencilState, STENCIL)
    QOR_RECORD_STATE(WireframeState, WIREFRAME)
    QOR_RECORD_STATE(ZBufferState, ZBUFFER)
#undef QOR_RECORD_STATE

    void SetColorMask(bool red, bool green, bool blue, bool alpha) override {
        Renderer::SetColorMask(red, green, blue, alpha);
        Record(std::string("SetColorMask ") + (red ? "1" : "0") + (green ? "1" : "0") +
               (blue ? "1" : "0") + (alpha ? "1" : "0"));
    }
    void SetBucketStates(int bucket, bool depthPass) override {
        Record("SetBucketStates " + std::to_string(bucket) + (depthPass ? " depth" : ""));
    }
    void DrawSkyBackground(SkyBackground* sky, bool flag) override {
        Record("DrawSkyBackground");
        Renderer::DrawSkyBackground(sky, flag);
    }
    void DrawElements() override {
        Geometry* geometry = GetCurrentGeometry();
        Drawn.push_back(geometry ? geometry->GetName() : std::string());
        Record("DrawElements");
    }
    void SetTextureEnvironment(int mode, const ColorRGBA* color) override {
        Record("SetTextureEnvironment " + std::to_string(mode) + " " + Values(&color->r, 4));
    }

    // Light slots: "SetLightDiffuse 0 (1, 0.5, 0)".
    void SetLightAmbient(int light, const ColorRGB* color) override {
        RecordLight("SetLightAmbient", light, &color->r, 3);
    }
    void SetLightDiffuse(int light, const ColorRGB* color) override {
        RecordLight("SetLightDiffuse", light, &color->r, 3);
    }
    void SetLightSpecular(int light, const ColorRGB* color) override {
        RecordLight("SetLightSpecular", light, &color->r, 3);
    }
    void SetLightAttenuation(int light, float constant, float linear, float quadratic) override {
        const float values[3] = {constant, linear, quadratic};
        RecordLight("SetLightAttenuation", light, values, 3);
    }
    void SetLightPosition(int light, const Vector3f* position, float w) override {
        const float values[4] = {position->x, position->y, position->z, w};
        RecordLight("SetLightPosition", light, values, 4);
    }
    void SetLightSpotDirection(int light, const Vector3f* direction) override {
        RecordLight("SetLightSpotDirection", light, &direction->x, 3);
    }
    void SetLightSpotExponent(int light, float exponent) override {
        RecordLight("SetLightSpotExponent", light, &exponent, 1);
    }
    void SetLightSpotCutoff(int light, float angle) override {
        RecordLight("SetLightSpotCutoff", light, &angle, 1);
    }
    // Texture matrices: "LoadTextureMatrix <unit>", the matrices kept in TextureMatrices.
    void LoadTextureMatrix(const Matrix4f* matrix, int unit, bool) override {
        TextureMatrices.push_back(*matrix);
        Record("LoadTextureMatrix " + std::to_string(unit));
    }

    bool OnLoadVertexProgram(ResourceId& id, Program* program) override {
        return HandProgram("OnLoadVertexProgram", id, ProgramLoadsSucceed, program);
    }
    bool OnLoadPixelProgram(ResourceId& id, Program* program) override {
        return HandProgram("OnLoadPixelProgram", id, ProgramLoadsSucceed, program);
    }
    void OnLoadTexture(ResourceId& id, Texture*) override { id = Hand("OnLoadTexture"); }
    void OnLoadVertexBuffer(ResourceId& id, const Attributes& input, const Attributes&,
                            VertexBuffer*) override {
        LastInput = input;
        id = Hand("OnLoadVertexBuffer");
    }
    void OnLoadIndexBuffer(ResourceId& id, IndexBuffer*) override {
        id = Hand("OnLoadIndexBuffer");
    }
    void OnReleaseVertexBuffer(ResourceId id, bool deleteBuffer) override {
        Record(deleteBuffer ? "OnReleaseVertexBuffer delete" : "OnReleaseVertexBuffer", id);
    }
#define QOR_RECORD_IDENTIFIER(name) \
    void name(ResourceId id) override { Record(#name, id); }
    QOR_RECORD_IDENTIFIER(OnReleaseVertexProgram)
    QOR_RECORD_IDENTIFIER(OnReleasePixelProgram)
    QOR_RECORD_IDENTIFIER(OnReleaseTexture)
    QOR_RECORD_IDENTIFIER(OnReleaseIndexBuffer)
    QOR_RECORD_IDENTIFIER(OnEnableVertexProgram)
    QOR_RECORD_IDENTIFIER(OnDisableVertexProgram)
    QOR_RECORD_IDENTIFIER(OnEnablePixelProgram)
    QOR_RECORD_IDENTIFIER(OnDisablePixelProgram)
    void OnEnableTexture(ResourceId id) override {
        TextureUnits.push_back(GetTextureUnit());
        Record("OnEnableTexture", id);
    }
    QOR_RECORD_IDENTIFIER(OnDisableTexture)
    QOR_RECORD_IDENTIFIER(OnEnableVertexBuffer)
    QOR_RECORD_IDENTIFIER(OnDisableVertexBuffer)
    QOR_RECORD_IDENTIFIER(OnEnableIndexBuffer)
    QOR_RECORD_IDENTIFIER(OnDisableIndexBuffer)
    QOR_RECORD_IDENTIFIER(ForgetVertexProgram)
    QOR_RECORD_IDENTIFIER(ForgetPixelProgram)
    QOR_RECORD_IDENTIFIER(ForgetTexture)
    QOR_RECORD_IDENTIFIER(ForgetIndexBuffer)
    QOR_RECORD_IDENTIFIER(ForgetVertexBuffer)
#undef QOR_RECORD_IDENTIFIER

    void DrawHelperShape(const char* name, const ColorRGBA&) override {
        Record(std::string("DrawHelperShape ") + name);
    }
    Image* ScaleImage(Image* image, int, int, bool) override {
        Record("ScaleImage");
        return image;
    }
    // Fonts: the recording texture font; screen text is drawn by the font at the position.
    Font* CreateTextureFont(const char* face, int size, bool bold, bool italic) override {
        return TextureFont::Create<RecordingTextureFont>(this, face, size, bold, italic);
    }
    void DrawTextA(int x, int y, const ColorRGBA&, const char* text, Font* font,
                   bool additive) override {
        Record("DrawTextA " + std::to_string(x) + " " + std::to_string(y) +
               (additive ? " additive" : ""));
        DrawTextWith(x, y, text, font);
    }
    void DrawTextW(int x, int y, const ColorRGBA&, const char16_t* text, Font* font,
                   bool additive) override {
        Record("DrawTextW " + std::to_string(x) + " " + std::to_string(y) +
               (additive ? " additive" : ""));
        DrawTextWith(x, y, text, font);
    }
    void MakeCurrent(bool keepState) override {
        Record(keepState ? "MakeCurrent keep" : "MakeCurrent");
        Renderer::MakeCurrent(keepState);
    }

    // The input layout of the last vertex-buffer load.
    Attributes LastInput;
    // The texts of programs the device refuses.
    std::set<std::string> Refused;
    // The text of each program loaded, by identifier.
    std::map<ResourceId, std::string> ProgramTexts;
    // The names of the geometries drawn, the texture units of the texture enables and the
    // texture matrices loaded, in order.
    std::vector<std::string> Drawn;
    std::vector<int> TextureUnits;
    std::vector<Matrix4f> TextureMatrices;
    // The values of the constant uploads, 4 floats per register, in order.
    std::vector<std::vector<float>> Uploads;

    void Clear() {
        RecordingDevice::Clear();
        Drawn.clear();
        TextureUnits.clear();
        TextureMatrices.clear();
        Uploads.clear();
    }
    // The lines that start with the prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : Log) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    // "(x, y, z)" of up to 16 floats in %g.
    static std::string Values(const float* values, int count) {
        std::string text = "(";
        for (int i = 0; i < count; ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "%g", double(values[i]));
            text += (i ? ", " : "") + std::string(number);
        }
        return text + ")";
    }

private:
    using RecordingDevice::Record;
    void Record(const char* name, ResourceId id) {
        Record(std::string(name) + " " + std::to_string(id));
    }
    void RecordConstants(const char* name, int kind, int base, int count, const float* data) {
        Record(std::string(name) + " " + std::to_string(kind) + " " + std::to_string(base) + " " +
               std::to_string(count));
        if (data) {
            Uploads.emplace_back(data, data + 4 * (count > 0 ? count : 0));
        } else {
            Uploads.emplace_back();
        }
    }
    void RecordLight(const char* name, int light, const float* values, int count) {
        Record(std::string(name) + " " + std::to_string(light) + " " + Values(values, count));
    }
    static std::string Named(const char* setter, const GlobalState* state) {
        if (!state || state->GetName().empty()) return setter;
        return std::string(setter) + " " + state->GetName();
    }
    ResourceId Hand(const char* name) {
        const ResourceId id = ReportZeroIdentifiers ? 0 : NextIdentifier++;
        Record(name, id);
        return id;
    }
    template <class Char> void DrawTextWith(int x, int y, const Char* text, Font* font) {
        if (!font) font = GetFont(Font::FT_TEXTURE);
        if (!font || font->GetFontType() != Font::FT_TEXTURE) return;
        const float start[2] = {float(x), float(y)};
        auto* textureFont = static_cast<TextureFont*>(font);
        if constexpr (std::is_same_v<Char, char>) {
            textureFont->DrawTextA(text, start);
        } else {
            textureFont->DrawTextW(text, start);
        }
    }
    bool HandProgram(const char* name, ResourceId& id, bool succeed, Program* program) {
        if (!succeed || (program && Refused.count(program->GetProgramText()))) {
            Record(std::string(name) + " refused");
            return false;
        }
        id = Hand(name);
        if (program) ProgramTexts[id] = program->GetProgramText();
        return true;
    }

    int m_type;
};

}  // namespace QOR::Test
