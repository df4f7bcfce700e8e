// StyleBackground: what a style paints behind (or, when asked, over) its face: a solid
// colour, which may instead invert what lies below, or an image from the image and texture
// catalogs placed at one of nine anchors at its own size, repeated from such an anchor, or
// stretched over the area (AM_FIT). Borders shrink the painted area on each side. A cube map
// shows its six faces unfolded, and preview options show chosen channels of the image.
//
// A texture that others use too keeps their settings: its wrap modes and filter are saved
// before each draw and put back once the renderer has taken it.
// Only the Object record is stored. Script class QOR.StyleBackground:
// StyleBackgroundScript.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Texture.h"
#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Renderer;

// The channels and range of an image preview. The texture window is (left, right, bottom,
// top) in texture coordinates; all zero means the whole texture.
struct ImagePreviewOptions {
    bool red = true, green = true, blue = true, alpha = true;
    float depthFactor = 1.0f;
    float window[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float low = 0.0f;
    float high = 1.0f;

    bool IsNeutral() const { return red && green && blue && alpha && low == 0.0f && high == 1.0f; }
    bool HasWindow() const {
        return window[0] != 0.0f || window[1] != 0.0f || window[2] != 0.0f || window[3] != 0.0f;
    }
};

class StyleBackground : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(StyleBackground)

public:
    // Keep the texture's own filter.
    static constexpr int32_t KEEP_FILTER = 6;

    explicit StyleBackground(const std::string& name = std::string(), bool flip = false);
    ~StyleBackground() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Takes the texture of that name (made from the image of that name when absent); an
    // anchor of AM_NONE becomes AM_NW. True.
    bool Setup(const std::string& imageName, int32_t anchor, bool repeat, bool afterFace,
               int32_t filterRequest);
    // The fill of a background without texture.
    void SetColor(const ColorRGBA& color, bool invert) {
        m_color = color;
        m_invert = invert;
    }
    void SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool AfterFace() const { return m_afterFace; }
    void SetPreviewOptions(std::unique_ptr<ImagePreviewOptions> options) {
        m_preview = std::move(options);
    }
    ImagePreviewOptions* GetPreviewOptions() const { return m_preview.get(); }

    const ColorRGBA& GetColor() const { return m_color; }
    bool GetInvert() const { return m_invert; }
    Texture* GetTexture() const { return m_texture.Get(); }
    int32_t GetAnchor() const { return m_anchor; }
    bool GetRepeat() const { return m_repeat; }
    bool IsShared() const { return m_shared; }

    // Paints into rect less the borders, clipped; false for an image whose anchor is none of
    // the nine compass points nor AM_FIT.
    bool Draw(const Rectangle& rect, const Rectangle& clip, Renderer& renderer);
    void PrepareTexture(Renderer& renderer);
    void RestoreTexture();

private:
    int32_t m_top = 0, m_bottom = 0, m_left = 0, m_right = 0;
    ColorRGBA m_color;
    bool m_invert = false;
    bool m_flip;
    ObjectPointer<Texture> m_texture;
    int32_t m_anchor = 0;
    bool m_repeat = false;
    bool m_afterFace = false;
    bool m_shared = false;
    int32_t m_filterRequest = KEEP_FILTER;
    int32_t m_rememberedFilter = -1, m_rememberedWrapS = -1, m_rememberedWrapT = -1;
    std::unique_ptr<ImagePreviewOptions> m_preview;
    int32_t m_savedWrapS = -1, m_savedWrapT = -1, m_savedFilter = -1;
};

}  // namespace QOR
