/*
 * Draws a face of three by three cells, each an image or a small colour patch, from one texture
 * held by the face catalog. Elements turn their source into RGBA bytes when they are made; Prepare
 * then measures the four border bands and adds the face to the catalog. Draw prepares the face at
 * its first use, lays the cells out around the borders and lets each element map its part of the
 * catalog texture. Once Prepare has run, elements can no longer be set or resized.
 */
#include "ui/StyleFace.h"

#include <algorithm>
#include <cstring>

#include "graphics/ImageCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "renderer/TextureTransform.h"
#include "ui/FaceCatalog.h"
#include "ui/StyleDrawing.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(StyleFace, "QOR.StyleFace", Object)
QOR_IMPLEMENT_FACTORY(StyleFace)
QOR_REGISTER_FACTORY(StyleFace)

namespace {

// Where R, G, B and A sit among a pixel's components (-1: absent, then 255 for alpha).
struct ChannelOrder {
    int r, g, b, a;
};

// Formats with an order of their own are listed; the rest go by component count, where fewer than
// three repeat the first one as grey. An alpha-only image has no colour components, and the
// constructor fills those with 255, so it becomes white with its own alpha.
ChannelOrder OrderOf(int32_t format, int components) {
    switch (format) {
        case Image::IT_ARGB8888:
            return {1, 2, 3, 0};
        case Image::IT_BGR888:
            return {2, 1, 0, -1};
        case Image::IT_BGRA8888:
            return {2, 1, 0, 3};
        case Image::IT_ALPHA8:
            return {-1, -1, -1, 0};
        default:
            break;
    }
    if (components >= 4) return {0, 1, 2, 3};
    if (components == 3) return {0, 1, 2, -1};
    return {0, 0, 0, -1};  // luminance and depth
}

// One component as a byte: bytes as they are, floats clamped to 0..1 and scaled.
uint8_t ComponentByte(const uint8_t* pixel, int index, bool bytes) {
    if (bytes) return pixel[index];
    float value;
    // Copying the bytes avoids reading a float through an address that may not be aligned for one.
    std::memcpy(&value, pixel + index * sizeof(float), sizeof value);
    return FaceElement::ColorToBytes(value);
}

// The three bands of a face along one axis: their offsets from the rectangle's start, their
// sizes, and whether each lies wholly outside the clip (strict comparisons).
struct BandLayout {
    // With start 10, extent 100, first 8 and last 12 the offsets are 0, 8 and 88 and the sizes 8,
    // 80 and 12. The first band is tested only against the clip's start and the last only against
    // its end; what passes here without being visible is dropped when the element clips itself.
    BandLayout(int32_t start, int32_t extent, int32_t first, int32_t last, int32_t clipStart,
               int32_t clipExtent)
        : offset{0, first, extent - last},
          size{first, extent - first - last, last},
          hidden{(start + first < clipStart),
                 (start + extent - last < clipStart || start + first > clipStart + clipExtent),
                 (start + extent - last > clipStart + clipExtent)} {}

    int32_t offset[3];
    int32_t size[3];
    bool hidden[3];
};

}  // namespace

// ---- FaceElement -------------------------------------------------------------------------

FaceElement::FaceElement(const std::string& imageName) : m_bitmap(true), m_imageName(imageName) {
    ImageCatalog* catalog = ImageCatalog::GetActive();
    m_image = catalog ? catalog->Find(imageName) : nullptr;
    const Image* image = m_image.Get();
    // Each early return leaves a bitmap element without pixels.
    if (!image || !image->GetData() || !Image::IsValidFormat(image->GetFormat())) return;
    const int32_t width = std::max(image->GetWidth(), 0);
    // A one-dimensional image counts as a single row, whatever height it reports.
    const int32_t height = image->GetDimension() == 1 ? 1 : std::max(image->GetHeight(), 0);
    const uint64_t count = uint64_t(width) * uint64_t(height);
    const int bytesPerPixel = image->GetBytesPerPixel();
    // Keeps the conversion loop inside the image's data. The count has 64 bits because 65536 by
    // 65536 would wrap to 0 in 32.
    if (count == 0 || bytesPerPixel <= 0 || count * uint64_t(bytesPerPixel) > image->GetRawSize()) {
        return;
    }
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_placement = Rectangle(0, 0, width, height);
    if (image->GetFormat() == Image::IT_RGBA8888) {
        // These bytes are used in place, so m_image has to hold the image for as long as m_pixels
        // points into it.
        m_pixels = image->GetData();
        return;
    }
    const bool bytes = Image::IsByteFormat(image->GetFormat());
    const ChannelOrder order = OrderOf(image->GetFormat(), image->GetComponentsPerPixel());
    m_ownPixels.resize(size_t(count) * 4);
    const uint8_t* source = image->GetData();
    for (uint64_t i = 0; i < count; ++i, source += bytesPerPixel) {
        uint8_t* target = &m_ownPixels[size_t(i) * 4];
        // An absent component, colour or alpha, becomes 255.
        target[0] = order.r < 0 ? 255 : ComponentByte(source, order.r, bytes);
        target[1] = order.g < 0 ? 255 : ComponentByte(source, order.g, bytes);
        target[2] = order.b < 0 ? 255 : ComponentByte(source, order.b, bytes);
        target[3] = order.a < 0 ? 255 : ComponentByte(source, order.a, bytes);
    }
    m_pixels = m_ownPixels.data();
}

FaceElement::FaceElement(const ColorRGBA& c1, const ColorRGBA* c2, const ColorRGBA* c3,
                         const ColorRGBA* c4)
    : m_bitmap(false) {
    // The patch grows only in the directions that are used: c1 and c2 make 2 by 1, c1 and c3 make
    // 1 by 2, and c4 alone is enough for 2 by 2.
    m_pixelWidth = (c2 || c4) ? 2 : 1;
    m_pixelHeight = (c3 || c4) ? 2 : 1;
    m_placement = Rectangle(0, 0, m_pixelWidth, m_pixelHeight);
    // Row by row: c1 c2 / c3 c4, each present colour in its place.
    const ColorRGBA* colors[4] = {&c1, c2, c3, c4};
    const int cells[2][2] = {{0, 1}, {2, 3}};
    for (int row = 0; row < m_pixelHeight; ++row) {
        for (int col = 0; col < m_pixelWidth; ++col) {
            const ColorRGBA* color = colors[cells[row][col]];
            // A missing colour takes the first of its row, or c1 when that is missing too: c1 and
            // c4 alone give c1 c1 / c1 c4.
            if (!color) color = colors[cells[row][0]] ? colors[cells[row][0]] : &c1;
            for (int k = 0; k < 4; ++k) m_ownPixels.push_back(ColorToBytes((*color)[k]));
        }
    }
    // Taken after the last push_back, since a growing vector may move its bytes.
    m_pixels = m_ownPixels.data();
    m_transparent = true;
    // Opacity is judged on the converted bytes, so an alpha of 0.003, which becomes 0, counts as
    // none.
    for (size_t i = 3; i < m_ownPixels.size(); i += 4) m_transparent &= m_ownPixels[i] == 0;
}

FaceElement::~FaceElement() = default;

uint8_t FaceElement::ColorToBytes(float component) {
    const float scaled = component * 255.0f;
    // The negated test sends NaN to 0 along with negative values. Values between are cut, not
    // rounded: 0.5 gives 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

bool FaceElement::Draw(const Rectangle& cell, const Rectangle& clip, Renderer& renderer) const {
    // A patch without opacity blends to what lies beneath it, as a rectangle of a colour
    // without opacity does: its quad, often as large as the view, is left out.
    if (m_transparent) return true;
    Rectangle visible = cell;
    if (!visible.Intersect(clip)) return true;
    const FaceCatalog* catalog = FaceCatalog::GetActive();
    if (!catalog || catalog->GetWidth() <= 0 || catalog->GetHeight() <= 0) return true;
    const float ax = float(m_placement.x), ay = float(m_placement.y);
    const float aw = float(m_placement.width), ah = float(m_placement.height);
    // The visible share of the cell picks the same share of the patch. For a cell 40 wide with 10
    // cut at the left and a patch at 100 that is 20 wide, u is 105 and su is 15.
    float u = visible.x > cell.x ? ax + aw * float(visible.x - cell.x) / float(cell.width) : ax;
    float v = visible.y > cell.y ? ay + ah * float(visible.y - cell.y) / float(cell.height) : ay;
    float su = aw * float(visible.width) / float(cell.width);
    float sv = ah * float(visible.height) / float(cell.height);
    const bool direct3D = renderer.GetApiKind() == RA_D3D;
    if (!m_bitmap) {
        // Between the texel centres of the patch.
        const float centre = direct3D ? 0.0f : 0.5f;
        // Halving the offset and the span makes two texels at 100 run from 100.5 to 101.5, centre
        // to centre, which gives an even gradient over the cell.
        u = (ax + u) * 0.5f + centre;
        v = (ay + v) * 0.5f + centre;
        su *= 0.5f;
        sv *= 0.5f;
    }
    // Placements do not include the catalog's padding; it is added while u and v still count in
    // texels.
    u += float(catalog->GetPadding());
    v += float(catalog->GetPadding());
    const bool normalised = direct3D || !Renderer::SupportsRectTextures();
    if (normalised) {
        // Direct3D samples at pixel corners: half a texel further in puts its samples on
        // texel centres, where OpenGL's pixel centres fall already.
        const float corner = direct3D ? 0.5f : 0.0f;
        const float width = float(catalog->GetWidth()), height = float(catalog->GetHeight());
        u = (u + corner) / width;
        v = (v + corner) / height;
        su /= width;
        sv /= height;
    }
    LoadTextureTransform(renderer, u, v, su, sv);
    // Coordinates left in texels need the rectangle texture path, so this flag has to agree with
    // the division above.
    StyleDrawing::FillRectangle(renderer, visible, m_tint, true, !normalised);
    return true;
}

// ---- StyleFace ---------------------------------------------------------------------------

StyleFace::StyleFace(const std::string& name) { SetName(name); }

StyleFace::~StyleFace() {
    // The catalog must not keep a face that is gone; it may itself be gone already, hence the
    // test.
    if (FaceCatalog* catalog = FaceCatalog::GetActive()) catalog->Remove(this);
}

std::unique_ptr<StringTree> StyleFace::SaveStrings(const char*) const {
    return StyleDrawing::TitledTree(TYPE, *this);
}

bool StyleFace::SetElement(int32_t cell, std::unique_ptr<FaceElement> element) {
    // A cell can be filled once and only before Prepare. A refused element is destroyed with the
    // parameter.
    if (m_prepared || !IsValidCell(cell) || m_elements[size_t(cell)]) return false;
    m_elements[size_t(cell)] = std::move(element);
    return true;
}

bool StyleFace::SetBitmapElement(int32_t cell, const std::string& imageName) {
    // Tested here as well so that a refused call does not look up and convert the image first.
    if (m_prepared || !IsValidCell(cell) || m_elements[size_t(cell)]) return false;
    return SetElement(cell, std::make_unique<FaceElement>(imageName));
}

bool StyleFace::SetColorElement(int32_t cell, const ColorRGBA& c1, const ColorRGBA* c2,
                                const ColorRGBA* c3, const ColorRGBA* c4) {
    if (m_prepared || !IsValidCell(cell) || m_elements[size_t(cell)]) return false;
    return SetElement(cell, std::make_unique<FaceElement>(c1, c2, c3, c4));
}

bool StyleFace::SetColorElement(int32_t cell, const ColorRGBA& color) {
    return SetColorElement(cell, color, nullptr, nullptr, nullptr);
}

bool StyleFace::SetColorElement(int32_t cell, const ColorRGBA& a, const ColorRGBA& b,
                                bool vertical) {
    // The second colour goes below the first as c3, or beside it as c2.
    return vertical ? SetColorElement(cell, a, nullptr, &b, nullptr)
                    : SetColorElement(cell, a, &b, nullptr, nullptr);
}

bool StyleFace::SetElementWidth(int32_t cell, int32_t width) {
    FaceElement* element = GetElement(cell);
    // The element has to be set first, and its size before Prepare, which is when the bands are
    // measured.
    if (m_prepared || !element) return false;
    element->SetDisplayWidth(width);
    return true;
}

bool StyleFace::SetElementHeight(int32_t cell, int32_t height) {
    FaceElement* element = GetElement(cell);
    if (m_prepared || !element) return false;
    element->SetDisplayHeight(height);
    return true;
}

void StyleFace::SetCenterAsBackground(bool asBackground, bool after) {
    m_centerAsBackground = asBackground;
    m_centerAfter = after;
}

int32_t StyleFace::GetElementQuantity() const {
    return int32_t(std::count_if(m_elements.begin(), m_elements.end(),
                                 [](const auto& element) { return element != nullptr; }));
}

FaceElement* StyleFace::GetElement(int32_t cell) const {
    return IsValidCell(cell) ? m_elements[size_t(cell)].get() : nullptr;
}

// Answers the common size of three cells along one border: 0 when all are empty, -1 when they
// disagree or none gives a size.
int32_t StyleFace::MeasureBand(int32_t a, int32_t b, int32_t c, bool heights) const {
    const FaceElement* cells[3] = {GetElement(a), GetElement(b), GetElement(c)};
    if (!cells[0] && !cells[1] && !cells[2]) return 0;
    auto pixelSize = [heights](const FaceElement& e) {
        return heights ? e.GetPixelHeight() : e.GetPixelWidth();
    };
    auto displaySize = [heights](const FaceElement& e) {
        return heights ? e.GetDisplayHeight() : e.GetDisplayWidth();
    };
    // The last bitmap decides, when its size is not 0.
    int32_t deciding = 0;
    for (const FaceElement* e : cells) {
        if (e && e->IsBitmap()) deciding = pixelSize(*e);
    }
    if (deciding != 0) {
        // Bitmaps of size 0 are passed over, and colour patches have no say here: bitmap sizes 8,
        // 0, 8 give 8, while 6 and 8 give -1.
        for (const FaceElement* e : cells) {
            if (e && e->IsBitmap() && pixelSize(*e) != 0 && pixelSize(*e) != deciding) return -1;
        }
        return deciding;
    }
    int32_t size = 0;
    // Without a deciding bitmap the display sizes must agree, 0 meaning not set: 5, 0, 5 gives 5,
    // and 5, 7 gives -1.
    for (const FaceElement* e : cells) {
        if (!e || displaySize(*e) == 0) continue;
        if (size == 0)
            size = displaySize(*e);
        else if (displaySize(*e) != size)
            return -1;
    }
    return size == 0 ? -1 : size;
}

bool StyleFace::Prepare() {
    // Set before anything can fail, so Draw does not try a failing face again at each call.
    m_prepared = true;
    // The row number is the index into m_bands that Draw reads through the BAND_ constants, so the
    // two orders must match. The last number chooses heights (1) or widths (0).
    const int32_t bands[4][4] = {{FC_NW, FC_N, FC_NE, 1},
                                 {FC_SW, FC_S, FC_SE, 1},
                                 {FC_NW, FC_W, FC_SW, 0},
                                 {FC_NE, FC_E, FC_SE, 0}};
    for (int i = 0; i < 4; ++i) {
        m_bands[size_t(i)] = MeasureBand(bands[i][0], bands[i][1], bands[i][2], bands[i][3] != 0);
        if (m_bands[size_t(i)] < 0) return false;
    }
    FaceCatalog* catalog = FaceCatalog::GetActive();
    return catalog && catalog->Add(this);
}

bool StyleFace::Draw(const Rectangle& rect, const Rectangle& clip, Renderer& renderer) {
    if (!m_prepared) Prepare();
    FaceCatalog* catalog = FaceCatalog::GetActive();
    Texture* atlas = catalog ? catalog->GetTexture() : nullptr;
    if (!atlas) return true;  // no atlas: nothing can be drawn
    // Enabled once for the whole face; the elements only load their transforms and rely on this
    // texture.
    renderer.EnableTexture(atlas);
    const FaceElement* center = m_elements[FC_CENTER].get();
    // As a background the centre covers the whole rectangle, borders included, either under the
    // other cells or, at the end, over them.
    if (m_centerAsBackground && !m_centerAfter && center) center->Draw(rect, clip, renderer);

    const BandLayout rows(rect.y, rect.height, m_bands[BAND_TOP], m_bands[BAND_BOTTOM], clip.y,
                          clip.height);
    const BandLayout columns(rect.x, rect.width, m_bands[BAND_LEFT], m_bands[BAND_RIGHT], clip.x,
                             clip.width);
    for (int32_t cell = 0; cell < FC_QUANTITY; ++cell) {
        const FaceElement* element = m_elements[size_t(cell)].get();
        // Cells are numbered row by row: cell 5 is row 1, column 2.
        const int row = cell / 3, column = cell % 3;
        if (!element || rows.hidden[row] || columns.hidden[column]) continue;
        // Drawn separately over the full rectangle, so it must not appear again in the middle
        // cell.
        if (cell == FC_CENTER && m_centerAsBackground) continue;
        element->Draw(Rectangle(rect.x + columns.offset[column], rect.y + rows.offset[row],
                                columns.size[column], rows.size[row]),
                      clip, renderer);
    }
    if (m_centerAsBackground && m_centerAfter && center) center->Draw(rect, clip, renderer);
    // The last element's transform would otherwise stay on the renderer.
    StyleDrawing::ResetTextureMatrices(renderer);
    return true;
}

}  // namespace QOR
