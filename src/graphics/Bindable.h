// Bindable: the per-renderer identifiers of one render resource. A renderer turns a vertex
// buffer, index buffer, texture or program into a device object of its own on first use and
// names it by an identifier that only that renderer understands; the resource records one
// entry {renderer, release operation, identifier, owner} per holding renderer. Through these
// entries a dying resource makes every renderer free its device object, a dying renderer
// frees everything it still holds, and renderers that share device objects (the window
// renderers share the hidden master's context) hand one identifier around instead of
// creating a second object.
//
// Each resource class derives from Object first and then publicly from Bindable, so a
// resource pointer converts to its Bindable and the renderer's release operations take the
// Bindable alone. The resource's destructor calls Release() before anything else is freed;
// a Bindable must be empty when it is destroyed.
//
// Every operation that adds or removes entries keeps the renderer's bound set (the
// Bindables that hold at least one entry for it) current; nothing else writes that set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOR {

class Bindable;
class Renderer;

// A renderer's opaque handle for one device object; 0 stands for "none" in every query.
// Wide enough for a back end to store the address of a record of its own.
using ResourceId = std::uintptr_t;

// The renderer operation that frees one resource's identifier on that renderer: one of
// Renderer::ReleaseVertexProgram, ReleasePixelProgram, ReleaseTexture, ReleaseVertexBuffer
// and ReleaseIndexBuffer. It acts on the renderer's first entry and removes it.
using BindableRelease = void (Renderer::*)(Bindable* bindable);

struct BindableEntry {
    Renderer* renderer = nullptr;       // holder of the identifier; not owned
    BindableRelease release = nullptr;  // frees the identifier on that renderer
    ResourceId identifier = 0;
    bool owner = false;  // the renderer's back end created the device object
};

// The questions FindIdentifier answers.
enum BindQuery : int {
    BQ_LOAD = 0,     // the renderer's identifier; flag: no renderer at all holds the resource
    BQ_RELEASE = 1,  // the renderer's identifier; flag: no other renderer of its device holds it
    BQ_LOOKUP = 2    // the renderer's identifier; no flag
};

class Bindable {
public:
    Bindable() = default;
    // Entries name renderers and are never duplicated with the resource.
    Bindable(const Bindable&) = delete;
    Bindable& operator=(const Bindable&) = delete;
    // Releases on every renderer what a careless owner left behind, so that no renderer
    // keeps a pointer to a freed Bindable in its bound set.
    ~Bindable();

    // The identifier of the renderer's first entry, or 0; see BindQuery for the flag. Any
    // other query value answers 0 and leaves the flag as it was.
    ResourceId FindIdentifier(const Renderer* renderer, int query, bool& flag) const;
    // FindIdentifier without the flag.
    ResourceId GetIdentifier(const Renderer* renderer, int query = BQ_LOOKUP) const;
    // A negative index: the identifier of the first entry whatever its renderer (0 when
    // empty). Past the end: 0. Otherwise the identifier of entry `index` when it belongs to
    // `renderer`, else 0.
    ResourceId GetIdentifierAt(int index, const Renderer* renderer) const;
    // The identifier of the first entry whose renderer shares device objects with this one
    // (the same resource owner), or 0. Renderers of another device or another back end never
    // understand each other's identifiers.
    ResourceId GetSharedIdentifier(const Renderer* renderer) const;
    // Whether two renderers name the same device objects by the same identifiers.
    static bool SharesDeviceObjects(const Renderer* a, const Renderer* b);

    // Appends an entry (duplicates allowed) and enters this Bindable in the renderer's bound
    // set.
    void AddIdentifier(Renderer* renderer, BindableRelease release, ResourceId identifier,
                       bool owner);
    // Removes the first entry matching both renderer and identifier: the last entry moves
    // into its place. Nothing happens (not even to the bound set) when none matches.
    void RemoveIdentifier(Renderer* renderer, ResourceId identifier);
    // Makes membership in the renderer's bound set agree with the entries.
    void UpdateBoundSet(Renderer* renderer);

    // With a renderer: calls the release operation of each of its entries, from the last
    // entry to the first. With none: calls the release operation of the first entry on its
    // renderer until no entry is left. An entry whose release operation does not remove
    // it (an identifier of 0, a missing operation) is removed here without calling the
    // device, so both forms always end.
    void Release(Renderer* renderer = nullptr);

    int GetEntryQuantity() const { return int(m_entries.size()); }
    // The entry at i; i must be inside the array.
    const BindableEntry& GetEntry(int i) const { return m_entries[std::size_t(i)]; }
    bool HasEntryFor(const Renderer* renderer) const;

private:
    friend class Renderer;

    // Removes every entry of the renderer without calling it (a renderer whose back end is
    // gone, or one that failed to release).
    void DropEntriesOf(Renderer* renderer);
    // Index of the first entry of the renderer, or -1.
    int FindFirst(const Renderer* renderer) const;
    // Removes entry i (the last entry moves into its place) and updates the bound set.
    void RemoveAt(std::size_t i);

    std::vector<BindableEntry> m_entries;
};

}  // namespace QOR
