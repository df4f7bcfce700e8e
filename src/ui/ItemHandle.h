// ItemHandle: a pointer to a tree or list item that holds one reference of the item while it
// is set (Retain when it takes the item, Release when it lets it go).
#pragma once

#include <utility>

namespace QOR {

template <class Item> class ItemHandle {
public:
    ItemHandle() = default;
    explicit ItemHandle(Item* item) : m_item(item) {
        if (m_item) m_item->Retain();
    }
    ItemHandle(const ItemHandle& other) : ItemHandle(other.m_item) {}
    ItemHandle(ItemHandle&& other) noexcept : m_item(other.m_item) { other.m_item = nullptr; }
    ItemHandle& operator=(ItemHandle other) noexcept {
        std::swap(m_item, other.m_item);
        return *this;
    }
    ~ItemHandle() {
        if (m_item) m_item->Release();
    }

    Item* Get() const { return m_item; }
    Item* operator->() const { return m_item; }
    explicit operator bool() const { return m_item != nullptr; }

private:
    Item* m_item = nullptr;
};

}  // namespace QOR
