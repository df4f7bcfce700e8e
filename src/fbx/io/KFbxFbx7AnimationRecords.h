// The animation parts of FBX 7 files that the FBX 7 reader and writer hand over: the fields of
// an "AnimationCurve" record after its object header and properties (the curve's default
// value, key arrays and extrapolation), and the "Takes" section with its ".tak" files. Stack,
// layer and curve-node records are their properties alone.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "fbx/core/KString.h"
#include "fbx/core/KTimeSpan.h"

namespace QOR::Fbx {

class KFbx;
class KFbxAnimCurve;
class KFbxDocument;
class KFbxScene;
class KFbxTakeInfo;
class KFbxThumbnail;

class KFbxFbx7AnimationRecords {
public:
    using TakeList = std::vector<std::unique_ptr<KFbxTakeInfo>>;
    // Writes a thumbnail's "Thumbnail" block into the open block.
    using ThumbnailWrite = std::function<void(const KFbxThumbnail& thumbnail)>;
    // Reads the "Thumbnail" block of the open block: a new thumbnail, or NULL.
    using ThumbnailRead = std::function<KFbxThumbnail*()>;

    // Whether a curve gets a record: only with keys. A curve without one must also be left
    // out of the connections, so that no connection names a missing record.
    static bool IsCurveWritten(const KFbxAnimCurve* curve);
    // The curve's fields into the open record block; false (nothing written) for a curve
    // that gets no record.
    static bool WriteAnimCurve(KFbx* file, KFbxAnimCurve* curve);
    // The curve's fields from the open record block; false when the block has no "Default".
    static bool ReadAnimCurve(KFbx* file, KFbxAnimCurve* curve);

    // The ".tak" name of a take: spaces and tabs become "_".
    static KString TakeFileName(const char* stackName);
    // The "Takes" section of a scene (nothing for other documents); a take whose stack has a
    // thumbnail with a size gets its block. "FileName" names a take's ".tak" file, but no take
    // file is written.
    static void WriteTakes(KFbx* file, KFbxDocument* document,
                           const ThumbnailWrite& writeThumbnail = {});
    // The take descriptions of the "Takes" section (a take's ".tak" file, relative to the FBX
    // file's folder, is read instead of its block when it is a regular file that opens) and the current take name:
    // the section's "Current" when a take has that name, else the first take's ("" when
    // none). A take's thumbnail comes from its block, whichever the other fields came from.
    static void ReadTakeInfo(KFbx* file, TakeList& takes, KString& currentTake,
                             const ThumbnailRead& readThumbnail = {});
    // Gives the scene every selected take of the list whose name a "Take" field of the section
    // holds, and its stack the take's description; takes of empty names and other documents
    // get nothing. Always true.
    static bool ApplySelectedTakes(KFbx* file, KFbxDocument* document, const TakeList& takes);
};

}  // namespace QOR::Fbx
