#include "ui/ListItem.h"

#include "ui/Icon.h"
#include "ui/ItemScriptBinding.h"

namespace QOR {

ListItem::~ListItem() {
    // Every list holds a reference, so an item that reaches this point has no owner.
    ItemScriptBinding<ListItem>::Forget(this);
    SetIcon(nullptr);
}

void ListItem::Release() {
    if (--m_references == 0) delete this;
}

void ListItem::Select(bool) { m_selected = true; }

bool ListItem::Matches(const void*) const { return false; }

void ListItem::SetIcon(Icon* icon) {
    if (icon == m_icon) return;
    if (icon) icon->IncrementReferences();
    Icon* previous = m_icon;
    m_icon = icon;
    if (previous) previous->DecrementReferences();
}

}  // namespace QOR
