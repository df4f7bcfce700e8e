// ViewContainer: the root of the toolkit's class chain (ViewContainer, EventHandler, Window,
// RenderWindow, View, Control). It holds titled child views in title order: titles compared
// byte by byte as unsigned bytes (a prefix first), equal titles in the order they were
// entered. Every walk over the children follows this order. Titles need not be unique and a
// child may be entered twice; each entry holds one reference on its child.
//
// The container knows its children as views: entering one asks it to initialise, removing
// one asks it to terminate (when asked to) and to detach itself from its parent.
//
// Walks call into the children, which may add or remove entries. Positions stay valid across
// insertions but not across the erasure of their own entry, so every insert and erase bumps
// a generation count, and a walker that sees it change stops instead of going on from a
// position that may be gone.
//
// Children are not streamed; the stream factory "ViewContainer" creates nothing. Script
// class QOR.ViewContainer: ViewContainerScript.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class View;

// Orders titles by their bytes taken as unsigned.
struct TitleLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class ViewContainer : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ViewContainer)

public:
    using ChildMap = std::multimap<std::string, ObjectPointer<View>, TitleLess>;
    using Position = ChildMap::iterator;

    ViewContainer();
    // Releases every entry at once, without asking a child to terminate or to detach;
    // orderly teardown removes the children first (RemoveAllChildren(true)).
    ~ViewContainer() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- The container's virtual operations, in their order ----------------------------

    virtual const ChildMap& GetChildren() const;
    virtual int GetChildQuantity() const;
    // False for null or when the child's OnInitialize refuses (no reference taken); else the
    // child is entered under its name, after any entries with the same title. The parent
    // link is the view layer's business.
    virtual bool AddChild(View* child);
    // With terminate, the child's OnTerminate must agree; then its DetachFromParent must
    // agree; then the entry is erased (releasing its reference). False, with the entry in
    // place, when either refuses, or when the entry is gone after their calls.
    virtual bool RemoveChildAt(Position position, bool terminate);
    // The first child entered under the title (direct children only); false when none.
    virtual bool RemoveChild(const std::string& title, bool terminate);
    // The child's own entry (found under its title, matched by identity); false when none.
    virtual bool RemoveChild(View* child, bool terminate);
    // Removes the first entry until none is left; false at the first refusal, leaving the
    // rest. True at once when empty.
    virtual bool RemoveAllChildren(bool terminate);
    // Moves the child's entry to the new title (after the entries already bearing it),
    // keeping its one reference; nothing for null or a child not found.
    virtual void RetitleChild(View* child, const std::string& newTitle);
    // The child after the given one's entry, or the first child for null; null at the end,
    // on an empty container or for a child not found.
    virtual View* GetNextChild(View* child);
    virtual Position ChildrenBegin();
    virtual Position ChildrenEnd();
    // The child's own entry under its current name (the first, when entered twice), or
    // ChildrenEnd().
    virtual Position FindChildEntry(View* child);
    // Whether the object is a direct child (by identity, whatever the titles).
    virtual bool HasChild(View* child);
    // A direct child bearing the title (the first entered), else the first answer of the
    // children's own GetChild in title order (depth first); null when nothing bears it.
    virtual View* GetChild(const std::string& title);

    // ---- Walks --------------------------------------------------------------------------

    // Bumped by every insertion and erasure of an entry.
    uint64_t GetGeneration() const { return m_generation; }

private:
    Position Enter(const std::string& title, ObjectPointer<View> child);
    void Erase(Position position);
    // When the map changed since `generation`, finds the child's entry again (false when it
    // is gone) and takes the new generation.
    bool Relocate(Position& position, const View* child, uint64_t& generation);

    ChildMap m_children;
    uint64_t m_generation = 0;
};

}  // namespace QOR
