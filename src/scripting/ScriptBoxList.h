// ScriptBoxList: every script box of native objects of type T that is still alive, in any
// machine: object -> (the pointer slot inside the box, its machine, whether the box owns
// the object). A box can outlive its entry in a machine's table of boxes, and an object can
// be boxed in several machines; the list lets a dying object empty each of its boxes, so
// that no box anywhere keeps the address of a dead object, and lets a collected box say
// whether it owned its object.
//
// T has a Binding() whose Box field is the slot of its current box (null when none).
#pragma once

#include <unordered_map>

namespace QOR {

class VirtualMachine;

template <class T> class ScriptBoxList {
public:
    void Add(const T* object, T** slot, VirtualMachine* machine, bool owned) {
        m_boxes.emplace(object, Record{slot, machine, owned});
    }

    // Whether some box of the object owns it.
    bool HasOwner(const T* object) const {
        bool owned = false;
        auto range = m_boxes.equal_range(object);
        for (auto it = range.first; it != range.second; ++it) owned |= it->second.owned;
        return owned;
    }

    // The "__gc" of a box (slot may be null, for a value that is not a box): empties it and
    // forgets it. Answers the object it held, or null when it was empty; owned receives
    // whether the box owned the object, which the caller then releases.
    T* Collect(T** slot, bool& owned) {
        owned = false;
        if (!slot || !*slot) return nullptr;
        T* object = *slot;
        *slot = nullptr;
        auto range = m_boxes.equal_range(object);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.slot == slot) {
                owned = it->second.owned;
                m_boxes.erase(it);
                break;
            }
        }
        if (object->Binding().Box == slot) object->Binding().Box = nullptr;
        return object;
    }

    // The object is dying: empties every box of it and forgets them all, calling
    // emptied(slot, machine) for each box after emptying it.
    template <class F> void Release(const T* object, F&& emptied) {
        auto range = m_boxes.equal_range(object);
        for (auto it = range.first; it != range.second; ++it) {
            const Record& record = it->second;
            *record.slot = nullptr;
            emptied(record.slot, record.machine);
        }
        m_boxes.erase(object);
    }

private:
    struct Record {
        T** slot;
        VirtualMachine* machine;
        bool owned;
    };
    std::unordered_multimap<const T*, Record> m_boxes;
};

}  // namespace QOR
