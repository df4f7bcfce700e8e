/*
 * Keeps an unsorted array of entries and answers lookups by searching it from the front, so the
 * "first" entry of a renderer is the one with the lowest index at that moment. Entries arrive
 * through AddIdentifier and leave through RemoveAt, and both finish in UpdateBoundSet, so the
 * renderer's bound set follows the array. Release calls back into the renderers, whose operations
 * may shrink or reorder the array during the walk. Its loops therefore read the size again after
 * each call.
 */
#include "graphics/Bindable.h"

#include "renderer/Renderer.h"

namespace QOR {

Bindable::~Bindable() {
    if (!m_entries.empty()) Release();
}

int Bindable::FindFirst(const Renderer* renderer) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].renderer == renderer) return int(i);
    }
    return -1;
}

bool Bindable::HasEntryFor(const Renderer* renderer) const { return FindFirst(renderer) >= 0; }

ResourceId Bindable::FindIdentifier(const Renderer* renderer, int query, bool& flag) const {
    const int first = FindFirst(renderer);
    switch (query) {
        case BQ_LOAD:
            // The flag looks at the whole array: 0 with a false flag means this renderer has no
            // usable identifier although the array does hold an entry.
            flag = m_entries.empty();
            return first >= 0 ? m_entries[size_t(first)].identifier : 0;
        case BQ_RELEASE: {
            const ResourceId identifier = first >= 0 ? m_entries[size_t(first)].identifier : 0;
            // With nothing to free the flag must stay false, or the caller would be told to free
            // identifier 0.
            if (identifier == 0) {
                flag = false;
                return 0;
            }
            flag = true;
            // The device object may go only when no other entry still names it. With entries {A,
            // 7} and {B, 7}, where A and B share device objects, the query for A gives 7 and
            // false; once B's entry is gone it gives 7 and true. A second {A, 7} entry also keeps
            // the flag false.
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (int(i) != first && m_entries[i].identifier == identifier &&
                    SharesDeviceObjects(m_entries[i].renderer, renderer)) {
                    flag = false;
                    break;
                }
            }
            return identifier;
        }
        case BQ_LOOKUP:
            return first >= 0 ? m_entries[size_t(first)].identifier : 0;
        default:
            return 0;
    }
}

ResourceId Bindable::GetIdentifier(const Renderer* renderer, int query) const {
    bool flag = false;
    return FindIdentifier(renderer, query, flag);
}

ResourceId Bindable::GetIdentifierAt(int index, const Renderer* renderer) const {
    if (index < 0) return m_entries.empty() ? 0 : m_entries.front().identifier;
    if (size_t(index) >= m_entries.size()) return 0;
    const BindableEntry& entry = m_entries[size_t(index)];
    return entry.renderer == renderer ? entry.identifier : 0;
}

bool Bindable::SharesDeviceObjects(const Renderer* a, const Renderer* b) {
    // Two null renderers compare equal here, while a single null fails the test below.
    if (a == b) return true;
    return a && b && a->GetSharedRenderer() == b->GetSharedRenderer();
}

ResourceId Bindable::GetSharedIdentifier(const Renderer* renderer) const {
    for (const BindableEntry& entry : m_entries) {
        if (SharesDeviceObjects(entry.renderer, renderer)) return entry.identifier;
    }
    return 0;
}

void Bindable::AddIdentifier(Renderer* renderer, BindableRelease release, ResourceId identifier,
                             bool owner) {
    m_entries.push_back(BindableEntry{renderer, release, identifier, owner});
    UpdateBoundSet(renderer);
}

void Bindable::RemoveAt(size_t i) {
    // Read the renderer before its slot is overwritten; the bound set is updated for the removed
    // entry, not for the one moved in. Removing index 0 of [A, B, C] leaves [C, B], so indexes
    // held by a caller may now name other entries.
    Renderer* renderer = m_entries[i].renderer;
    m_entries[i] = m_entries.back();
    m_entries.pop_back();
    UpdateBoundSet(renderer);
}

void Bindable::RemoveIdentifier(Renderer* renderer, ResourceId identifier) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].renderer == renderer && m_entries[i].identifier == identifier) {
            RemoveAt(i);
            return;
        }
    }
}

void Bindable::UpdateBoundSet(Renderer* renderer) {
    if (!renderer) return;
    std::set<Bindable*>& bound = renderer->m_boundResources;
    // Removing one of several entries for a renderer keeps the membership; only the last one to go
    // erases it.
    if (HasEntryFor(renderer)) {
        bound.insert(this);
    } else {
        bound.erase(this);
    }
}

void Bindable::DropEntriesOf(Renderer* renderer) {
    // Search again after each removal, because RemoveAt may have moved another entry of this
    // renderer into the gap.
    for (int i = FindFirst(renderer); i >= 0; i = FindFirst(renderer)) RemoveAt(size_t(i));
    // Covers the case where no entry was found and RemoveAt never ran: a leftover membership is
    // still erased.
    UpdateBoundSet(renderer);
}

void Bindable::Release(Renderer* renderer) {
    if (renderer) {
        // Walking down copes with the reordering. For [A1, B, A2] and renderer A, index 2 triggers
        // a release that removes A1 and moves A2 to the front, giving [A2, B]; index 1 is skipped
        // and index 0 releases A2.
        for (size_t i = m_entries.size(); i-- > 0;) {
            if (i >= m_entries.size()) {
                // Earlier calls shrank the array: go on from its new end.
                i = m_entries.size();
                continue;
            }
            // A copy, not a reference: the release call can move or remove the element.
            const BindableEntry entry = m_entries[i];
            if (entry.renderer != renderer) continue;
            const size_t before = m_entries.size();
            if (entry.release) (renderer->*entry.release)(this);
            // The release operation removes the renderer's first entry. One that removed
            // nothing (an identifier of 0) would be visited forever by the no-renderer form;
            // take it out here without a device call.
            if (m_entries.size() == before) {
                const int first = FindFirst(renderer);
                if (first >= 0) RemoveAt(size_t(first));
            }
        }
        return;
    }
    // Entry 0 is taken anew on each pass, since the previous one may have put any remaining entry
    // there.
    while (!m_entries.empty()) {
        const BindableEntry entry = m_entries.front();
        const size_t before = m_entries.size();
        if (entry.release && entry.renderer) (entry.renderer->*entry.release)(this);
        if (m_entries.size() == before) RemoveAt(0);
    }
}

}  // namespace QOR
