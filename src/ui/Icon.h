// Icon: a small picture that views draw into a rectangle (tabs, tool bars, tree and list
// items, palettes). It shows a texture from the texture catalog, drawn directly, or an image
// from the image catalog held in a private style (one face with one bitmap cell) and drawn
// through it. It can be tinted, stretched over the rectangle or shown at its natural size
// from the rectangle's top-left corner (clip), cut at the rectangle's edges.
//
// Record after the Object record: clip (1 byte), explicit width and height (4 bytes each,
// signed, -1 while unset), the texture's link ID (0 for none). The style is not stored: an
// image-form icon loads without a picture, and then draws nothing and measures 0 by 0.
// Script class QOR.Icon: IconScript.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Texture.h"
#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"
#include "ui/Style.h"

namespace QOR {

class FaceElement;
class Renderer;

class Icon : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Icon)

public:
    // The stream factory's icon: no picture.
    Icon();
    // useStyle: the image form over the image of that name, else the texture form over the
    // texture of that name. The object name is "Icon" and the icon's address.
    Icon(const std::string& name, bool useStyle, bool clip);
    ~Icon() override;

    // The texture form around a given texture; the object name stays empty.
    static Icon* IconFromTexture(Texture* texture);

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES

    // Draws into dest, clipped, tinted with color; resetTextureMatrix restores the identity
    // texture matrices after a texture-form draw.
    void Draw(const Rectangle& dest, const Rectangle& clip, Renderer& renderer,
              bool resetTextureMatrix, const ColorRGBA& color);
    // The picture's pixel size (the image's for either form); 0 by 0 without a picture.
    void GetBounds(int32_t& width, int32_t& height) const;
    void SetExplicitBounds(int32_t width, int32_t height) {
        m_explicitWidth = width;
        m_explicitHeight = height;
    }
    // False while either is unset (negative).
    bool GetExplicitBounds(int32_t& width, int32_t& height) const;
    // Draws the texture's image pixels into the rectangle, without a texture (texture form).
    void DrawImage(const Rectangle& rect, Renderer& renderer) const;

    Texture* GetTexture() const { return m_texture.Get(); }
    Style* GetStyle() const { return m_style.Get(); }
    bool GetClip() const { return m_clip; }
    int32_t GetExplicitWidth() const { return m_explicitWidth; }
    int32_t GetExplicitHeight() const { return m_explicitHeight; }
    // The one bitmap element of the image form, or null.
    FaceElement* GetPictureElement() const;

private:
    ObjectPointer<Texture> m_texture;
    ObjectPointer<Style> m_style;
    bool m_clip = false;
    int32_t m_explicitWidth = -1;
    int32_t m_explicitHeight = -1;
};

}  // namespace QOR
