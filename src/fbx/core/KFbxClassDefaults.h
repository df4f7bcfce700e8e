// The life of a class root page (the page of a class's default property values) between the
// objects of the class. The first object builds the page and seals it: the record remembers
// how the page reads. When the last object goes, the class's handle empties as always, but a
// page that still reads as sealed (no label, limit, item, value, flag or property of the
// class changed, nothing connected to it) is kept aside; the next first object takes it up
// again and only writes its defaults over the same values, instead of making every property
// of the class anew. A page changed meanwhile is destroyed, and the next object builds one.
//
// Writing the defaults over the same values leaves both pages as they were: all it does is
// tell the object of each write (its change count, and whatever its class does on a write).
// The record keeps those events, in order, from the first object that took the page up and
// left it unchanged; a later first object of the same type, over the page as it read then,
// finds its properties and is told the same events instead of writing every default again.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace QOR::Fbx {

class KFbxClassId;
class KFbxObject;
class PropertyPage;

// A property event that an object was told: the property's id on its page and the event
// (KFbxObject::EPropertyEvent).
struct KFbxNotedEvent {
    int mId;
    int mKind;
};

// The events of writes (before and after each) told to one object while gFbxEventNotes points
// here: noted in order, or held back from the object altogether. Reads change nothing and go
// on as always.
struct KFbxEventNotes {
    const KFbxObject* mObject;
    bool mHoldBack;
    std::vector<KFbxNotedEvent> mEvents;
};
extern thread_local KFbxEventNotes* gFbxEventNotes;
// For a write event of owner while notes are open: whether to tell the owner.
inline bool KFbxNoteEvent(const KFbxObject* owner, int kind, int id) {
    KFbxEventNotes& notes = *gFbxEventNotes;
    if (notes.mObject != owner) return true;
    if (notes.mHoldBack) return false;
    notes.mEvents.push_back({id, kind});
    return true;
}

// After the first object of the class built (or took up) the class root page.
void KFbxSealClassDefaults(const KFbxClassId& classId);
// The last object of the class went: empties the class root handle, keeping the page aside
// when it reads as sealed, else destroying it.
void KFbxRetireClassDefaults(const KFbxClassId& classId);
// The page kept aside, taken out of the record with its ids going on where they did when it
// was sealed; NULL when none is kept.
PropertyPage* KFbxTakeKeptClassDefaults(const KFbxClassId& classId);
// Destroys the page kept aside, if any (before the data types its definitions use go).
void KFbxDropKeptClassDefaults(const KFbxClassId& classId);

// The events kept for an object of that type taking up the class root page, when the page
// reads with the edit count it read with when they were noted; NULL otherwise. writes, when
// given, receives how many of them tell of a write made (KFbxObject::eAfterWrite).
const std::vector<KFbxNotedEvent>* KFbxFindRebuildEvents(const KFbxClassId& classId,
                                                         const std::type_info& type,
                                                         uint64_t classEdits,
                                                         int* writes = nullptr);
// Keeps the events told to an object of that type that took up the class root page, which
// read with that edit count before and after.
void KFbxKeepRebuildEvents(const KFbxClassId& classId, const std::type_info& type,
                           uint64_t classEdits, std::vector<KFbxNotedEvent>&& events);

}  // namespace QOR::Fbx
