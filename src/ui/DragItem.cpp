#include "ui/DragItem.h"

namespace QOR {

DragItem::DragItem(int32_t kind, int32_t hotSpotX, int32_t hotSpotY)
    : m_kind(kind), m_hotSpotX(hotSpotX), m_hotSpotY(hotSpotY) {}

DragItem::~DragItem() = default;

}  // namespace QOR
