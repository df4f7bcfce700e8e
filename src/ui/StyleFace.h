// StyleFace: the nine-cell frame that a style draws for a view state. Each cell holds a
// FaceElement: a bitmap taken from an image, or a patch of one to four colours that draws as
// a flat colour or a linear gradient. Corner cells keep their size, edge cells stretch along
// their edge and the centre both ways, so one face fits rectangles of any size. The pixels of
// every element live in the active face catalog's atlas, and a cell draws as a rectangle
// textured with its element's area of that atlas, tinted by the element's tint.
//
// A face is fixed by its first draw: cells are filled once each and sized while the face is
// unprepared; the first draw measures its bands and enters it into the face catalog.
// Only the Object record is stored. Script class QOR.StyleFace: StyleFaceScript.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Renderer;

class FaceElement {
public:
    // A bitmap of the image of that name from the active image catalog (which loads it or
    // gives its default image). Pixels become R, G, B, A by the image's own layout: 8-bit
    // formats are reordered (luminance L as (L, L, L, 255), alpha A as (255, 255, 255, A)),
    // float formats are clamped to 0..1 and scaled to bytes. Only the first face or slice of
    // a cube or volume image is used. An IT_RGBA8888 image's pixels are used in place.
    explicit FaceElement(const std::string& imageName);
    // A colour patch: 2 columns when c2 or c4 is given, 2 rows when c3 or c4 is given.
    FaceElement(const ColorRGBA& c1, const ColorRGBA* c2, const ColorRGBA* c3, const ColorRGBA* c4);
    virtual ~FaceElement();
    FaceElement(const FaceElement&) = delete;
    FaceElement& operator=(const FaceElement&) = delete;

    bool IsBitmap() const { return m_bitmap; }
    const std::string& GetImageName() const { return m_imageName; }
    Image* GetImage() const { return m_image.Get(); }
    int32_t GetPixelWidth() const { return m_pixelWidth; }
    int32_t GetPixelHeight() const { return m_pixelHeight; }
    // R, G, B, A bytes, row after row (the image's row order for a bitmap, top row first for
    // a colour patch); null for an element without pixels.
    const uint8_t* GetPixels() const { return m_pixels; }
    // The atlas placement: (x, y) of the padded cell, the pixel size.
    Rectangle& GetPlacement() { return m_placement; }
    const Rectangle& GetPlacement() const { return m_placement; }
    int32_t GetDisplayWidth() const { return m_displayWidth; }
    int32_t GetDisplayHeight() const { return m_displayHeight; }
    void SetDisplayWidth(int32_t width) { m_displayWidth = width; }
    void SetDisplayHeight(int32_t height) { m_displayHeight = height; }
    const ColorRGBA& GetTint() const { return m_tint; }
    void SetTint(const ColorRGBA& tint) { m_tint = tint; }

    // Draws the element's atlas area into the cell rectangle, clipped (a colour patch with
    // alpha 0 everywhere draws nothing); true.
    bool Draw(const Rectangle& cell, const Rectangle& clip, Renderer& renderer) const;

    // A colour component as a byte: times 255, truncated, within 0..255.
    static uint8_t ColorToBytes(float component);

private:
    bool m_bitmap;
    std::string m_imageName;
    ObjectPointer<Image> m_image;
    int32_t m_pixelWidth = 0;
    int32_t m_pixelHeight = 0;
    const uint8_t* m_pixels = nullptr;
    std::vector<uint8_t> m_ownPixels;
    Rectangle m_placement;
    int32_t m_displayWidth = 0;
    int32_t m_displayHeight = 0;
    ColorRGBA m_tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_transparent = false;  // a colour patch whose every pixel has alpha 0
};

class StyleFace : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(StyleFace)

public:
    enum FaceCell : int32_t {
        FC_NW = 0,
        FC_N = 1,
        FC_NE = 2,
        FC_W = 3,
        FC_CENTER = 4,
        FC_E = 5,
        FC_SW = 6,
        FC_S = 7,
        FC_SE = 8,
        FC_QUANTITY = 9
    };
    // The band sizes: top row height, bottom row height, left and right column widths.
    enum Band : int32_t {
        BAND_TOP = 0,
        BAND_BOTTOM = 1,
        BAND_LEFT = 2,
        BAND_RIGHT = 3
    };

    explicit StyleFace(const std::string& name = std::string());
    // Leaves the face catalog and deletes the elements.
    ~StyleFace() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Each fills an empty cell of an unprepared face; false otherwise (nothing changes).
    bool SetBitmapElement(int32_t cell, const std::string& imageName);
    bool SetColorElement(int32_t cell, const ColorRGBA& c1, const ColorRGBA* c2,
                         const ColorRGBA* c3, const ColorRGBA* c4);
    bool SetColorElement(int32_t cell, const ColorRGBA& color);
    // a beside b, or a above b when vertical.
    bool SetColorElement(int32_t cell, const ColorRGBA& a, const ColorRGBA& b, bool vertical);
    // The display size of a filled cell of an unprepared face.
    bool SetElementWidth(int32_t cell, int32_t width);
    bool SetElementHeight(int32_t cell, int32_t height);
    void SetCenterAsBackground(bool asBackground, bool after);

    int32_t GetElementQuantity() const;
    FaceElement* GetElement(int32_t cell) const;
    bool IsPrepared() const { return m_prepared; }
    bool IsPackable() const { return m_prepared && GetElementQuantity() > 0; }
    // -1 until prepared (and for a band whose cells disagree).
    int32_t GetBandSize(int32_t band) const { return m_bands[size_t(band & 3)]; }

    // Locks the face, measures its bands and enters it into the active face catalog; false
    // when a band's cells disagree or the catalog refuses it.
    bool Prepare();
    bool Draw(const Rectangle& rect, const Rectangle& clip, Renderer& renderer);

    static bool IsValidCell(int32_t cell) { return cell >= 0 && cell < FC_QUANTITY; }

private:
    // The size of three cells along one axis (heights or widths); 0 when all are empty, -1
    // when they disagree.
    int32_t MeasureBand(int32_t a, int32_t b, int32_t c, bool heights) const;
    bool SetElement(int32_t cell, std::unique_ptr<FaceElement> element);

    std::array<std::unique_ptr<FaceElement>, FC_QUANTITY> m_elements;
    std::array<int32_t, 4> m_bands{-1, -1, -1, -1};
    bool m_prepared = false;
    bool m_centerAsBackground = false;
    bool m_centerAfter = false;
};

}  // namespace QOR
