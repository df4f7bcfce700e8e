/*
 * Counts references for items and their icons: the last Release deletes the item, and its
 * destructor lets the icon go.
 */
#include "ui/ItemCore.h"

#include "ui/Icon.h"

namespace QOR {

ItemCore::~ItemCore() { SetIcon(nullptr); }

void ItemCore::Release() {
    if (--m_references == 0) delete this;
}

void ItemCore::Select(bool) { m_selected = true; }

bool ItemCore::Matches(const void*) const { return false; }

void ItemCore::SetIcon(Icon* icon) {
    if (icon == m_icon) return;
    // Comes before the old icon's release, which might otherwise free the new one.
    if (icon) icon->IncrementReferences();
    Icon* previous = m_icon;
    m_icon = icon;
    if (previous) previous->DecrementReferences();
}

}  // namespace QOR
