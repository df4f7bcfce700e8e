// KFbxGlobalTimeSettings: a scene's time mode and format, snapping, time markers, the
// reference marker and the time-line span (not a toolkit object: a handle over a record that
// the scene owns). Assignment copies the contents, not the time-line span.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTimeSpan.h"

namespace QOR::Fbx {

struct KFbxTimeMarker {
    KString mName;
    KTime mTime;
    bool mLoop = false;
};

class KFbxGlobalTimeSettings {
public:
    enum EError {
        eINDEX_OUT_OF_RANGE = 0
    };

    KFbxGlobalTimeSettings();
    ~KFbxGlobalTimeSettings();
    KFbxGlobalTimeSettings(const KFbxGlobalTimeSettings&) = delete;
    KFbxGlobalTimeSettings& operator=(const KFbxGlobalTimeSettings& other);

    void SetTimeMode(int mode) { mTimeMode = mode; }
    // The default mode (0) is the toolkit's, and 30 frames a second when that is 0 too.
    int GetTimeMode() const;
    void SetTimeFormat(int format) { mTimeFormat = format; }
    // The default format (2) is the toolkit's, and frame counts when that is 2 too.
    int GetTimeFormat() const;
    void SetSnapOnFrames(int snap) { mSnapOnFrames = snap; }
    int GetSnapOnFrames() const { return mSnapOnFrames; }
    void SetTimelineDefaultTimeSpan(const KTimeSpan& span) { mTimelineSpan = span; }
    KTimeSpan GetTimelineDefaultTimeSpan() const { return mTimelineSpan; }
    // Appends a copy.
    void AddTimeMarker(const KFbxTimeMarker& marker);
    int GetTimeMarkerCount() const { return mTimeMarkers.GetCount(); }
    // NULL and error 0 outside the list.
    KFbxTimeMarker* GetTimeMarker(int index);
    void RemoveAllTimeMarkers();
    // False and error 0 outside the markers.
    bool SetReferenceTimeIndex(int index);
    int GetReferenceTimeIndex() const { return mReferenceTimeIndex; }
    // Mode, format and snap to their defaults, no markers, no reference (not the span).
    void Reset();
    const KError& GetError() const { return mError; }

private:
    int mTimeMode = 0;
    int mTimeFormat = 0;
    int mSnapOnFrames = 0;
    KBaseArray<KFbxTimeMarker*> mTimeMarkers;
    int mReferenceTimeIndex = -1;
    KTimeSpan mTimelineSpan;
    KError mError;
};

}  // namespace QOR::Fbx
