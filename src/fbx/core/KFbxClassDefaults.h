// The life of a class root page (the page of a class's default property values) between the
// objects of the class. The first object builds the page and seals it: the record remembers
// how the page reads. When the last object goes, the class's handle empties as always, but a
// page that still reads as sealed (no label, limit, item, value, flag or property of the
// class changed, nothing connected to it) is kept aside; the next first object takes it up
// again and only writes its defaults over the same values, instead of making every property
// of the class anew. A page changed meanwhile is destroyed, and the next object builds one.
#pragma once

namespace QOR::Fbx {

class KFbxClassId;
class PropertyPage;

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

}  // namespace QOR::Fbx
