/*
 * Keeps child views in a multimap ordered by title, each entry holding a counted reference, so
 * several children may share a title. Lookups by view narrow the map by the child's current name
 * and then compare pointers, which works only while an entry's key equals that name. Entering,
 * erasing and retitling raise a generation number; code that calls into a child compares it
 * afterwards to learn whether its map position can still be used. The removal calls end in
 * RemoveChildAt, which lets the child refuse.
 */
#include "ui/ViewContainer.h"

#include <cstring>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/View.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ViewContainer, "QOR.ViewContainer", Object)
QOR_IMPLEMENT_ABSTRACT_FACTORY(ViewContainer)
QOR_REGISTER_FACTORY(ViewContainer)

bool TitleLess::operator()(const std::string& a, const std::string& b) const {
    // Bytes decide first and length breaks ties: "Tab" against "Tab2" compares 3 equal bytes, then
    // 3 < 4 puts "Tab" first. An empty title precedes every non-empty one.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = std::memcmp(a.data(), b.data(), common);  // compares unsigned bytes
    return order != 0 ? order < 0 : a.size() < b.size();
}

ViewContainer::ViewContainer() = default;

ViewContainer::~ViewContainer() = default;

std::unique_ptr<StringTree> ViewContainer::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

const ViewContainer::ChildMap& ViewContainer::GetChildren() const { return m_children; }

int ViewContainer::GetChildQuantity() const { return int(m_children.size()); }

ViewContainer::Position ViewContainer::Enter(const std::string& title, ObjectPointer<View> child) {
    ++m_generation;
    // A multimap inserts after the entries with an equal key.
    return m_children.emplace(title, std::move(child));
}

void ViewContainer::Erase(Position position) {
    ++m_generation;
    // The reference is released after the entry has left the map, so a child deleted by
    // it never sees itself listed.
    ObjectPointer<View> child = std::move(position->second);
    m_children.erase(position);
}

bool ViewContainer::AddChild(View* child) {
    // A child that refuses initialization is never entered. The name is read after OnInitialize,
    // so a name set there becomes the key.
    if (!child || !child->OnInitialize()) return false;
    Enter(child->GetName(), child);
    return true;
}

// Makes position usable again after a call into the child. With an unchanged generation it costs
// one comparison; otherwise it searches by pointer, since the child's name may have changed too,
// and stores the new generation for the next check. False means the child is no longer listed.
bool ViewContainer::Relocate(Position& position, const View* child, uint64_t& generation) {
    if (m_generation == generation) return true;
    generation = m_generation;
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->second.Get() == child) {
            position = it;
            return true;
        }
    }
    return false;
}

bool ViewContainer::RemoveChildAt(Position position, bool terminate) {
    if (position == m_children.end()) return false;
    // The child's calls may change this map: the child stays alive through them, and its
    // entry is looked up again when anything was entered or erased meanwhile.
    ObjectPointer<View> child = position->second;
    uint64_t generation = m_generation;
    // A refusal here or in DetachFromParent leaves the entry in the map.
    if (terminate && !child->OnTerminate()) return false;
    if (!Relocate(position, child, generation)) return false;
    if (!child->DetachFromParent(terminate)) return false;
    if (!Relocate(position, child, generation)) return false;
    Erase(position);
    return true;
}

bool ViewContainer::RemoveChild(const std::string& title, bool terminate) {
    const auto found = m_children.find(title);
    return found != m_children.end() && RemoveChildAt(found, terminate);
}

bool ViewContainer::RemoveChild(View* child, bool terminate) {
    if (!child) return false;
    const auto [first, last] = m_children.equal_range(child->GetName());
    for (auto it = first; it != last; ++it) {
        if (it->second.Get() == child) return RemoveChildAt(it, terminate);
    }
    return false;
}

bool ViewContainer::RemoveAllChildren(bool terminate) {
    while (!m_children.empty()) {
        // Starts from the beginning each time, because a removal invalidates its position and may
        // change other entries. On a refusal, children already removed stay removed.
        if (!RemoveChildAt(ChildrenBegin(), terminate)) return false;
    }
    return true;
}

// Must run before the child takes its new name, as the entry is found under the old one.
void ViewContainer::RetitleChild(View* child, const std::string& newTitle) {
    if (!child) return;
    const Position position = FindChildEntry(child);
    if (position == m_children.end()) return;
    ++m_generation;
    // Moving the node keeps its reference, so the child cannot be released midway. It lands after
    // entries already titled newTitle.
    auto node = m_children.extract(position);
    node.key() = newTitle;
    m_children.insert(std::move(node));
}

View* ViewContainer::GetNextChild(View* child) {
    // Null starts the walk; the last child, or one not listed, ends it with null.
    if (!child) return m_children.empty() ? nullptr : m_children.begin()->second.Get();
    Position position = FindChildEntry(child);
    if (position == m_children.end() || ++position == m_children.end()) return nullptr;
    return position->second.Get();
}

ViewContainer::Position ViewContainer::ChildrenBegin() { return m_children.begin(); }

ViewContainer::Position ViewContainer::ChildrenEnd() { return m_children.end(); }

ViewContainer::Position ViewContainer::FindChildEntry(View* child) {
    if (!child) return m_children.end();
    const auto [first, last] = m_children.equal_range(child->GetName());
    for (auto it = first; it != last; ++it) {
        if (it->second.Get() == child) return it;
    }
    return m_children.end();
}

bool ViewContainer::HasChild(View* child) {
    for (const auto& entry : m_children) {
        if (entry.second.Get() == child) return true;
    }
    return false;
}

View* ViewContainer::GetChild(const std::string& title) {
    const auto found = m_children.find(title);
    if (found != m_children.end()) return found->second.Get();
    // The walk asks the children, whose answers may change this map.
    const uint64_t generation = m_generation;
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        ObjectPointer<View> child = it->second;
        if (View* match = child->GetChild(title)) return match;
        // The iterator may be invalid now, so the search stops without asking the remaining
        // children.
        if (m_generation != generation) break;
    }
    return nullptr;
}

}  // namespace QOR
