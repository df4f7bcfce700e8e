/*
 * Keeps the look of a control for each visual state and draws it. Faces, backgrounds, fonts,
 * colours and alignments lie in parallel arrays, and one index made from the state selects the
 * matching entry in each. Draw falls back to the base state of a group when a state has nothing to
 * draw, while PlaceText works only from its arguments and computes where a text goes within a
 * rectangle.
 */
#include "ui/Style.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/StyleDrawing.h"
#include "ui/View.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Style, "QOR.Style", Object)
QOR_IMPLEMENT_FACTORY(Style)
QOR_REGISTER_FACTORY(Style)

namespace {

// Adds 0.5 and truncates toward zero.
int32_t Round(float value) { return static_cast<int32_t>(value + 0.5f); }

}  // namespace

// Every state gets usable colours and an alignment, but no face, background or font, so a new
// style draws nothing until some are set.
Style::Style(const std::string& name) {
    SetName(name);
    m_fontColors.fill(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    m_selectionColors.fill(ColorRGBA(0.2f, 0.2f, 0.2f, 0.5f));
    m_textAligns.fill(View::AM_CENTER);
}

// The Object base is built afresh, not copied, which is why the name has to be set separately. The
// copy refers to the same faces, backgrounds and fonts as the original.
Style::Style(const Style& other)
    : Object(),
      m_faces(other.m_faces),
      m_backgrounds(other.m_backgrounds),
      m_fonts(other.m_fonts),
      m_fontColors(other.m_fontColors),
      m_selectionColors(other.m_selectionColors),
      m_textAligns(other.m_textAligns) {
    SetName(other.GetName());
}

Style::~Style() = default;

std::unique_ptr<StringTree> Style::SaveStrings(const char*) const {
    return StyleDrawing::TitledTree(TYPE, *this);
}

// State 11 maps to 10 and state 30 to 28, while from 36 on each state is its own base. An invalid
// state maps to 0.
int32_t Style::BaseState(int32_t state) {
    // The first member of each group, by state.
    static constexpr int8_t BASES[VS_QUANTITY] = {0,  0,  0,  0,  0,  0,  6,  6,  8,  8,  10, 10,
                                                  10, 13, 13, 13, 16, 16, 16, 19, 19, 19, 22, 22,
                                                  22, 25, 25, 25, 28, 28, 28, 28, 32, 32, 32, 32,
                                                  36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    return IsValidState(state) ? BASES[state] : 0;
}

void Style::Setup(StyleFace* face, StyleBackground* background, Font* font,
                  const ColorRGBA& fontColor, const ColorRGBA& selectionColor, int32_t textAlign,
                  int32_t state) {
    const size_t i = Index(state);
    m_faces[i] = face;
    m_backgrounds[i] = background;
    m_fonts[i] = font;
    m_fontColors[i] = fontColor;
    m_selectionColors[i] = selectionColor;
    m_textAligns[i] = textAlign;
}

void Style::SetFace(StyleFace* face, int32_t state) { m_faces[Index(state)] = face; }

void Style::SetBackground(StyleBackground* background, int32_t state) {
    m_backgrounds[Index(state)] = background;
}

void Style::SetFont(Font* font, int32_t state) { m_fonts[Index(state)] = font; }

bool Style::Draw(const Rectangle& rect, const Rectangle& clip, Renderer& renderer, int32_t state) {
    if (clip.width <= 0 || clip.height <= 0) return true;
    size_t s = Index(state);
    // The fallback replaces the pair as a whole: a state with only a face is drawn without a
    // background, not with that of its base.
    if (!IsValidState(state) || (!m_backgrounds[s] && !m_faces[s])) s = size_t(BaseState(state));
    StyleBackground* background = m_backgrounds[s].Get();
    StyleFace* face = m_faces[s].Get();
    // AfterFace decides which of the two calls runs, so the background is drawn once, below or
    // above the face.
    if (background && !background->AfterFace()) background->Draw(rect, clip, renderer);
    if (face) face->Draw(rect, clip, renderer);
    if (background && background->AfterFace()) background->Draw(rect, clip, renderer);
    return true;
}

// The borders are left, top, right and bottom. x and y are both input and output: an alignment
// that CompassEdges does not recognise leaves the caller's values, and the returned rectangle is
// built on them.
Rectangle Style::PlaceText(const Vector3f& extent, const Rectangle& rect, int32_t align, int32_t& x,
                           int32_t& y, const int32_t borders[4], bool relative, int32_t* cutIndex,
                           const std::vector<float>* advances) {
    float tw = extent.x;
    const float th = extent.z;
    const int32_t left = borders[0], top = borders[1], right = borders[2], bottom = borders[3];
    if (cutIndex && advances) {
        *cutIndex = -1;
        // With 50 available and three advances of 20, the third would reach 60, so the cut index
        // is 2 and the width becomes 40. A text that fits exactly is not cut, and -1 means no cut.
        const float available = float(rect.width - left - right);
        if (available < tw) {
            float sum = 0.0f;
            for (size_t i = 0; i < advances->size(); ++i) {
                if (sum + (*advances)[i] > available) {
                    *cutIndex = static_cast<int32_t>(i);
                    break;
                }
                sum += (*advances)[i];
            }
            tw = sum;
        }
    }
    const Rectangle box(relative ? left : rect.x + left, relative ? top : rect.y + top,
                        rect.width - left - right, rect.height - top - bottom);
    StyleDrawing::AnchorEdges edges;
    if (StyleDrawing::CompassEdges(align, edges)) {
        const int32_t xs[3] = {box.x, box.x + Round((float(box.width) - tw) * 0.5f),
                               box.x + Round(float(box.width) - tw)};
        // y marks the lower edge of the text, hence the added height: in a box 100 high, a text of
        // 20 is centred with y at 60, and the returned rectangle starts at 40.
        const int32_t ys[3] = {box.y, box.y + Round((float(box.height) + th) * 0.5f),
                               box.y + Round(float(box.height) + th)};
        x = xs[edges.x];
        y = ys[edges.y];
    }
    return Rectangle(x, y - Round(th), Round(tw), Round(th));
}

}  // namespace QOR
