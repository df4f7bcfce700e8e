/*
 * Handles input and painting for a plain rectangle by testing first and delegating after: a click
 * must be wanted, a moving pointer must be inside and the background must have been drawn before
 * the base View gets its turn. What the base answers to a click or motion never changes the
 * result, so an accepted event is consumed even when no child uses it.
 */
#include "ui/SimpleView.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/RenderWindow.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SimpleView, "QOR.SimpleView", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(SimpleView)
QOR_REGISTER_FACTORY(SimpleView)

SimpleView::SimpleView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                       const ColorRGBA& color, bool activateOnHover)
    : View(window, title, rect, color), m_activateOnHover(activateOnHover) {}

SimpleView::~SimpleView() = default;

std::unique_ptr<StringTree> SimpleView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

bool SimpleView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                              int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (!KeepsTracking()) View::OnMouseClick(button, state, x, y, modifiers);
    return true;
}

bool SimpleView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    if (!ContainsWindowPoint(x, y)) return false;
    // The base is asked first, so a motion it takes leaves the active view alone.
    if (!View::OnMouseMotion(button, x, y, modifiers) && m_activateOnHover && GetWindow()) {
        GetWindow()->SetActiveView(this);
    }
    return true;
}

bool SimpleView::AcceptsDrag(DragItem*) { return false; }

void SimpleView::Draw(const Rectangle& clip) {
    Rectangle area;
    // DrawBackground fills in area, which then serves as the clip for the base drawing.
    if (DrawBackground(clip, area)) View::Draw(area);
}

}  // namespace QOR
