/*
 * Holds a scene's time settings and owns heap copies of its markers. AddTimeMarker is the way in
 * for a marker, and assignment, Reset and the destructor all empty the list through
 * RemoveAllTimeMarkers. The reference marker is kept as an index into that list, with -1 for none.
 */
#include "fbx/scene/KFbxGlobalTimeSettings.h"

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

KFbxGlobalTimeSettings::KFbxGlobalTimeSettings()
    : mTimelineSpan(KTime(0), KTime(KTime::ONE_SECOND)),
      mError(KFbxErrorTables::GlobalTimeSettings.mTexts,
             KFbxErrorTables::GlobalTimeSettings.mSize) {
    Reset();
}

KFbxGlobalTimeSettings::~KFbxGlobalTimeSettings() {
    RemoveAllTimeMarkers();
    mReferenceTimeIndex = -1;
}

KFbxGlobalTimeSettings& KFbxGlobalTimeSettings::operator=(const KFbxGlobalTimeSettings& other) {
    // Assigning to itself would delete the markers before the loop below could copy them.
    if (&other == this) return *this;
    mTimeMode = other.mTimeMode;
    mTimeFormat = other.mTimeFormat;
    mSnapOnFrames = other.mSnapOnFrames;
    RemoveAllTimeMarkers();
    for (int i = 0; i < other.GetTimeMarkerCount(); ++i) AddTimeMarker(*other.mTimeMarkers[i]);
    mReferenceTimeIndex = other.mReferenceTimeIndex;
    return *this;
}

int KFbxGlobalTimeSettings::GetTimeMode() const {
    // Reset stores eFRAMES30, so the toolkit's global mode is consulted only after
    // SetTimeMode(eDEFAULT_MODE) or an assignment from settings in that mode.
    if (mTimeMode != KTime::eDEFAULT_MODE) return mTimeMode;
    const int global = KTime::GetGlobalTimeMode();
    return global != KTime::eDEFAULT_MODE ? global : int(KTime::eFRAMES30);
}

int KFbxGlobalTimeSettings::GetTimeFormat() const {
    if (mTimeFormat != KTime::eDEFAULT_FORMAT) return mTimeFormat;
    const int global = KTime::GetGlobalTimeFormat();
    return global != KTime::eDEFAULT_FORMAT ? global : int(KTime::eFRAME_COUNT);
}

void KFbxGlobalTimeSettings::AddTimeMarker(const KFbxTimeMarker& marker) {
    KFbxTimeMarker* copy = KFbxNew<KFbxTimeMarker>(marker);
    // A negative result from Add means the list did not take the pointer, so the copy is deleted
    // here.
    if (copy && mTimeMarkers.Add(copy) < 0) KFbxDelete(copy);
}

KFbxTimeMarker* KFbxGlobalTimeSettings::GetTimeMarker(int index) {
    if (index < 0 || index >= GetTimeMarkerCount()) {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return nullptr;
    }
    return mTimeMarkers[index];
}

void KFbxGlobalTimeSettings::RemoveAllTimeMarkers() {
    // The list holds plain pointers, so each marker is deleted before Clear drops them.
    for (int i = mTimeMarkers.GetCount() - 1; i >= 0; --i) KFbxDelete(mTimeMarkers[i]);
    mTimeMarkers.Clear();
}

bool KFbxGlobalTimeSettings::SetReferenceTimeIndex(int index) {
    // With 3 markers, 0 to 2 are accepted. -1 is refused, so Reset is the way to drop the
    // reference.
    if (index < 0 || index >= GetTimeMarkerCount()) {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return false;
    }
    mReferenceTimeIndex = index;
    return true;
}

void KFbxGlobalTimeSettings::Reset() {
    mTimeMode = KTime::eFRAMES30;
    mTimeFormat = KTime::eFRAME_COUNT;
    mSnapOnFrames = 0;
    RemoveAllTimeMarkers();
    mReferenceTimeIndex = -1;
}

}  // namespace QOR::Fbx
