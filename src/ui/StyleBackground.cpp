/*
 * Paints a colour or an image for a style, cut to a clip rectangle. Setup takes the texture and
 * notes whether it was there already; Draw finds the visible rectangle and the part of the texture
 * that falls on it, and hands both to the renderer. For a texture the order is PrepareTexture,
 * EnableTexture, RestoreTexture: the first saves and changes the wrap modes and filter, the last
 * puts them back. A texture once marked shared stays so until the next Setup.
 */
#include "ui/StyleBackground.h"

#include <algorithm>

#include "graphics/Image.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "renderer/TextureTransform.h"
#include "ui/StyleDrawing.h"
#include "ui/View.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(StyleBackground, "QOR.StyleBackground", Object)
QOR_IMPLEMENT_FACTORY(StyleBackground)
QOR_REGISTER_FACTORY(StyleBackground)

namespace {

bool IsMipmapFree(int32_t filter) {
    return filter == Texture::NEAREST || filter == Texture::LINEAR;
}

}  // namespace

StyleBackground::StyleBackground(const std::string& name, bool flip) : m_flip(flip) {
    SetName(name);
}

StyleBackground::~StyleBackground() = default;

std::unique_ptr<StringTree> StyleBackground::SaveStrings(const char*) const {
    return StyleDrawing::TitledTree(TYPE, *this);
}

bool StyleBackground::Setup(const std::string& imageName, int32_t anchor, bool repeat,
                            bool afterFace, int32_t filterRequest) {
    m_repeat = repeat;
    m_anchor = anchor == View::AM_NONE ? View::AM_NW : anchor;
    m_filterRequest = filterRequest;
    m_afterFace = afterFace;
    TextureCatalog* catalog = TextureCatalog::GetActive();
    // This lookup has to come before the next one, which may make the texture and so would hide
    // whether it existed. A texture that was not there has its settings remembered below, for
    // PrepareTexture to compare with.
    m_shared = catalog && catalog->Find(imageName, true) != nullptr;
    m_texture = catalog ? catalog->Find(imageName) : Texture::Create(imageName.c_str());
    if (!m_shared && m_texture) {
        m_rememberedFilter = m_texture->GetFilterType();
        m_rememberedWrapS = m_texture->GetWrapType(0);
        m_rememberedWrapT = m_texture->GetWrapType(1);
    }
    return true;
}

void StyleBackground::SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void StyleBackground::PrepareTexture(Renderer& renderer) {
    Texture* texture = m_texture.Get();
    if (!texture) return;
    // Settings that differ from those remembered at Setup mark the texture as shared, so from this
    // draw on they are saved and put back.
    if (!m_shared && (texture->GetFilterType() != m_rememberedFilter ||
                      texture->GetWrapType(0) != m_rememberedWrapS ||
                      texture->GetWrapType(1) != m_rememberedWrapT)) {
        m_shared = true;
    }
    if (m_shared) {
        m_savedWrapS = texture->GetWrapType(0);
        m_savedWrapT = texture->GetWrapType(1);
        m_savedFilter = texture->GetFilterType();
    }
    // Without a saved filter the rule reads the texture's own.
    const int32_t savedFilter = m_shared ? m_savedFilter : texture->GetFilterType();
    if (m_repeat) {
        const Image* image = texture->GetImage();
        // Repeating uses REPEAT, except on OpenGL with an ATI card when a 2D texture has a size
        // that is no power of two and a filter without mipmaps; its edge is then clamped instead.
        const bool clampEdge = renderer.GetApiKind() == RA_OPENGL &&
                               renderer.GetVendor() == RV_ATI &&
                               texture->GetTextureType() == Texture::TEXTURE_2D && image &&
                               image->IsNonPowerOfTwo() && IsMipmapFree(savedFilter);
        const int32_t wrap = clampEdge ? Texture::CLAMP_EDGE : Texture::REPEAT;
        texture->SetWrapType(0, wrap);
        texture->SetWrapType(1, wrap);
    }
    if (m_filterRequest != KEEP_FILTER) {
        int32_t filter = m_filterRequest;
        // On a shared texture the request may not change whether mipmaps are used. With a saved
        // LINEAR, a request for LINEAR_LINEAR becomes LINEAR; with a saved mipmap filter, LINEAR
        // becomes LINEAR_NEAREST. An unshared texture takes the request as it is.
        if (m_shared) {
            if (IsMipmapFree(m_savedFilter)) {
                if (filter == Texture::NEAREST_NEAREST || filter == Texture::NEAREST_LINEAR)
                    filter = Texture::NEAREST;
                else if (filter == Texture::LINEAR_NEAREST || filter == Texture::LINEAR_LINEAR)
                    filter = Texture::LINEAR;
            } else if (filter == Texture::NEAREST) {
                filter = Texture::NEAREST_NEAREST;
            } else if (filter == Texture::LINEAR) {
                filter = Texture::LINEAR_NEAREST;
            }
        }
        texture->SetFilterType(filter);
    }
}

void StyleBackground::RestoreTexture() {
    Texture* texture = m_texture.Get();
    // The saved values are filled by PrepareTexture for shared textures only, so it has to run
    // first.
    if (!texture || !m_shared) return;
    texture->SetWrapType(0, m_savedWrapS);
    texture->SetWrapType(1, m_savedWrapT);
    texture->SetFilterType(m_savedFilter);
}

bool StyleBackground::Draw(const Rectangle& rect, const Rectangle& clip, Renderer& renderer) {
    Rectangle inner(rect.x + m_left, rect.y + m_top, rect.width - m_left - m_right,
                    rect.height - m_top - m_bottom);
    Texture* texture = m_texture.Get();
    if (!texture) {
        // A colour without opacity leaves the picture as it is, unless it inverts.
        if (!m_invert && m_color.a <= 0.0f) return true;
        if (!inner.Intersect(clip)) return true;
        StyleDrawing::FillRectangle(renderer, inner, m_color, false, false, m_invert);
        return true;
    }
    Image* image = texture->GetImage();
    if (!image) return true;
    const ImagePreviewOptions* options = m_preview.get();
    if (image->IsCubeImage()) {
        PrepareTexture(renderer);
        renderer.EnableTexture(texture);
        RestoreTexture();
        if (!inner.Intersect(clip)) return true;
        StyleDrawing::ResetTextureMatrices(renderer);
        const bool shown = options && !options->IsNeutral();
        renderer.DrawCubeTexturePreview(
            0, inner, shown, shown && options->red, shown && options->green, shown && options->blue,
            shown && options->alpha, shown ? options->low : 0.0f, shown ? options->high : 1.0f);
        return true;
    }

    const float iw = float(image->GetWidth()), ih = float(image->GetHeight());
    if (iw <= 0.0f || ih <= 0.0f) return true;
    const bool direct3D = renderer.GetApiKind() == RA_D3D;
    const bool texels = !direct3D && texture->GetTextureType() == Texture::TEXTURE_RECT;
    // The coordinate span of the whole image: rectangle textures count in texels, others from 0 to
    // 1, so a width of 256 gives 256 or 1.
    const float su = texels ? iw : 1.0f, sv = texels ? ih : 1.0f;
    StyleDrawing::AnchorEdges edges{0, 0};
    const bool fit = m_anchor == View::AM_FIT;
    if (!fit && !StyleDrawing::CompassEdges(m_anchor, edges)) return false;
    Rectangle drawn;
    float tu, tv, scaleU, scaleV;
    if (!m_repeat && !fit) {
        const int32_t w = int32_t(iw), h = int32_t(ih);
        // The three places along the axis, picked by the anchor's edge. With x 10, width 100,
        // borders of 5 and an image 40 wide they are 15, 40 and 65; the centred place is taken
        // from the whole rectangle, without the borders.
        const int32_t xs[3] = {rect.x + m_left, rect.x + int32_t((float(rect.width) - iw) * 0.5f),
                               rect.x + rect.width - m_right - w};
        const int32_t ys[3] = {rect.y + m_top, rect.y + int32_t((float(rect.height) - ih) * 0.5f),
                               rect.y + rect.height - m_bottom - h};
        const Rectangle picture(xs[edges.x], ys[edges.y], w, h);
        drawn = picture;
        drawn.Intersect(clip);
        const float dx = float(std::max(drawn.x - picture.x, 0));
        const float dy = float(std::max(drawn.y - picture.y, 0));
        // What the clip cuts off moves the start: 10 of 40 pixels cut at the left give tu 0.25 and
        // scaleU 0.75.
        tu = dx * su / iw;
        tv = dy * sv / ih;
        scaleU = float(drawn.width) / iw * su;
        scaleV = float(drawn.height) / ih * sv;
    } else {
        const float W = float(inner.width), H = float(inner.height);
        // Where the area's start falls within the image, in pixels, so that one copy sits at the
        // anchor. With W 100 and iw 40 the centre gives -30 and the end -60, and the area spans
        // 2.5 copies. AM_FIT divides by the area instead, so one copy fills it.
        const float ox0[3] = {0.0f, -(W - iw) * 0.5f, iw - W};
        const float oy0[3] = {0.0f, -(H - ih) * 0.5f, ih - H};
        float ox = fit ? 0.0f : ox0[edges.x];
        float oy = fit ? 0.0f : oy0[edges.y];
        const float divisorX = fit ? W : iw, divisorY = fit ? H : ih;
        drawn = inner;
        drawn.Intersect(clip);
        ox += float(std::max(drawn.x - inner.x, 0));
        oy += float(std::max(drawn.y - inner.y, 0));
        // Borders can use up the whole area, which AM_FIT would then divide by.
        if (divisorX <= 0.0f || divisorY <= 0.0f) return true;
        tu = ox * su / divisorX;
        tv = oy * sv / divisorY;
        scaleU = float(drawn.width) / divisorX * su;
        scaleV = float(drawn.height) / divisorY * sv;
    }
    // Ends the draw for a visible size of zero or less, before the divisions by it below; the
    // negated test catches NaN too.
    if (!(scaleU > 0.0f) || !(scaleV > 0.0f)) return true;
    if (m_flip) {
        // The image is read from its other end: tv 0.25 with scale 0.5 becomes 0.75 with scale
        // -0.5.
        tv = (texels ? ih : 1.0f) - tv;
        scaleV = -scaleV;
    }
    PrepareTexture(renderer);
    renderer.EnableTexture(texture);
    RestoreTexture();
    if (direct3D) {
        tu += 0.5f / float(drawn.width);
        tv += (m_flip ? -0.5f : 0.5f) / float(drawn.height);
    }
    LoadTextureTransform(renderer, tu, tv, scaleU, scaleV);

    const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    // The first case that fits decides: a depth image uses only depthFactor, and a texture window
    // is drawn with the full range 0 to 1, whatever low and high say.
    if (!options) {
        StyleDrawing::FillRectangle(renderer, drawn, white, true, texels, false,
                                    image->IsDepthImage(), 16.0f);
    } else if (image->IsDepthImage()) {
        StyleDrawing::FillRectangle(renderer, drawn, white, true, texels, false, true,
                                    options->depthFactor);
    } else if (options->HasWindow()) {
        float window[4] = {options->window[0], options->window[1], options->window[2],
                           options->window[3]};
        if (texels) {
            // The window is given in 0 to 1, but a rectangle texture needs texels: 0.5 of a width
            // of 256 becomes 128.
            window[0] *= iw;
            window[1] *= iw;
            window[2] *= ih;
            window[3] *= ih;
        }
        renderer.DrawTexturePreview(drawn, texels, options->red, options->green, options->blue,
                                    options->alpha, 0.0f, 1.0f, window);
    } else if (options->IsNeutral()) {
        StyleDrawing::FillRectangle(renderer, drawn, white, true, texels);
    } else {
        renderer.DrawTexturePreview(drawn, texels, options->red, options->green, options->blue,
                                    options->alpha, options->low, options->high, nullptr);
    }
    // Takes this image's transform off again, so that it does not carry over to later draws.
    StyleDrawing::ResetTextureMatrices(renderer);
    return true;
}

}  // namespace QOR
