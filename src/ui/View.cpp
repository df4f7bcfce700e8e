#include "ui/View.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(View, "QOR.View", EventHandler)
QOR_IMPLEMENT_ABSTRACT_FACTORY(View)
QOR_REGISTER_FACTORY(View)

namespace {

// Calls every child in title order, hidden ones too; stops when the child map changes.
template <class Call> void WalkAllChildren(ViewContainer& container, Call&& call) {
    const uint64_t generation = container.GetGeneration();
    for (auto it = container.ChildrenBegin(); it != container.ChildrenEnd(); ++it) {
        ObjectPointer<View> child = it->second;
        call(*child);
        if (container.GetGeneration() != generation) break;
    }
}

// Where an anchor mode puts a view along each axis of the offered rectangle.
enum Edge : int8_t {
    EDGE_START,   // at the start
    EDGE_CENTER,  // centred, the half truncated toward zero
    EDGE_END      // at the end
};
struct Placement {
    Edge x, y;
};
// By anchor mode, AM_CENTER to AM_NW (entry 0 is unused).
constexpr Placement PLACEMENTS[] = {{EDGE_START, EDGE_START},  {EDGE_CENTER, EDGE_CENTER},
                                    {EDGE_CENTER, EDGE_START}, {EDGE_END, EDGE_START},
                                    {EDGE_END, EDGE_CENTER},   {EDGE_END, EDGE_END},
                                    {EDGE_CENTER, EDGE_END},   {EDGE_START, EDGE_END},
                                    {EDGE_START, EDGE_CENTER}, {EDGE_START, EDGE_START}};

// In 64 bits, wrapped to 32 like every toolkit coordinate.
int32_t Place(int64_t start, int64_t extent, int64_t size, Edge edge) {
    switch (edge) {
        case EDGE_CENTER:
            return static_cast<int32_t>(start + (extent - size) / 2);
        case EDGE_END:
            return static_cast<int32_t>(start + extent - size);
        default:
            return static_cast<int32_t>(start);
    }
}

}  // namespace

View::View(EventHandler* window, const std::string& title, const Rectangle& rect,
           const ColorRGBA& backgroundColor)
    : m_backgroundColor(backgroundColor), m_window(window) {
    SetName(title);
    m_rect = rect;
    EventHandler::RequestRedraw();
}

View::~View() = default;

std::unique_ptr<StringTree> View::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(EventHandler::SaveStrings(nullptr));
    return tree;
}

bool View::AddChild(View* child) {
    if (!child || child->GetParent()) return false;
    return ViewContainer::AddChild(child) && child->SetParent(this);
}

void View::SetTitle(const std::string& title) {
    if (m_parent) {
        m_parent->RetitleChild(this, title);
    } else if (m_window) {
        m_window->RetitleChild(this, title);
    }
    SetName(title);
}

void View::Show() {
    m_hidden = false;
    OnShow();
}

void View::Hide() {
    OnHide();
    DetachFromWindow(true);
    m_hidden = true;
}

void View::Fit(const Rectangle& p) {
    m_unplaced = false;
    if (m_anchorMode == AM_FIT) {
        m_rect = p;
    } else if (m_anchorMode > AM_NONE && m_anchorMode < AM_FIT) {
        const Placement& placement = PLACEMENTS[m_anchorMode];
        m_rect.x = Place(p.x, p.width, m_rect.width, placement.x);
        m_rect.y = Place(p.y, p.height, m_rect.height, placement.y);
    }
    LayoutChildren();
}

void View::LayoutChildren() {
    const Rectangle area = GetPropagateRect(m_rect);
    WalkAllChildren(*this, [&](View& child) { child.Fit(area); });
}

void View::OnShow() {
    WalkAllChildren(*this, [](View& child) {
        if (!child.IsHidden()) child.OnShow();
    });
}

void View::OnHide() {
    WalkAllChildren(*this, [](View& child) {
        if (!child.IsHidden()) child.OnHide();
    });
}

bool View::SetParent(View* parent) {
    m_parent = parent;
    return true;
}

bool View::DetachFromParent(bool) {
    m_parent = nullptr;
    DetachFromWindow(false);
    return true;
}

void View::DetachFromWindow(bool recursive) {
    m_unplaced = true;
    if (recursive) WalkAllChildren(*this, [](View& child) { child.DetachFromWindow(true); });
}

bool View::IsHidden(bool recursive) const {
    if (m_hidden) return true;
    return recursive && m_parent && m_parent->IsHidden(true);
}

void View::SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_borderLeft = left;
    m_borderTop = top;
    m_borderRight = right;
    m_borderBottom = bottom;
}

Rectangle View::GetPropagateRect(const Rectangle& rect) const {
    const int64_t width = int64_t(rect.width) - m_borderLeft - m_borderRight;
    const int64_t height = int64_t(rect.height) - m_borderTop - m_borderBottom;
    if (width < 1 || height < 1) return rect;
    return Rectangle(m_borderLeft, m_borderTop, int32_t(width), int32_t(height));
}

void View::Draw(const Rectangle&) {}

}  // namespace QOR
