// KFbxReaderFbx: the frame of the FBX 5 reader, which also probes the version of every FBX
// file (section 0's version, 5800 for 5.8.0) and tells the file whether it follows the
// conventions of files before FBX 6; and the reader operations that FBX 5 and FBX 6 files
// share: mode names, polygon vertex indices, lights, camera-switcher indices, rotation spaces
// and plug-in parameter blocks. The FBX 5 document read is not built: Read refuses the file
// as a version not supported yet.
#pragma once

#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbx;
class KFbxCameraSwitcher;
class KFbxImporter;
class KFbxLight;
class KFbxMesh;
class KFbxVector4;
struct KFbxTimeWarpSet;

// The rotation space of a character link: pre- and post-rotation, rotation order, axis length
// and rotation limits.
struct KFbxRotationSpace {
    bool mActive = false;
    double mPreRotation[3] = {0, 0, 0};
    double mPostRotation[3] = {0, 0, 0};
    double mAxisLength = 0;
    int mRotationOrder = 0;
    bool mMinActive[3] = {false, false, false};
    bool mMaxActive[3] = {false, false, false};
    double mMin[4] = {0, 0, 0, 0};
    double mMax[4] = {0, 0, 0, 0};
};

class KFbxReaderFbx : public KFbxReader {
public:
    KFbxReaderFbx(KFbxSdkManager* manager, KFbxImporter* importer, int formatId);
    ~KFbxReaderFbx() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* fileName) override;
    bool FileOpenStream(KFile* stream) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded) override;
    bool Read(KFbxDocument* document) override;
    KFbx* GetFbx() const { return mFile; }

    // Files before 5.8, and 5.8.0 files without "Definitions", follow the older conventions.
    static bool IsPreVersion6(int major, int minor, int revision, bool hasDefinitions);

    // ----- Shared operations, on the current block of the file -----
    static int ParseReferenceMode(const char* name);
    static int ParseBlendMode(const char* name);
    // The next string of the open field as a patch basis (case ignored): "Bezier" 0,
    // "BezierQuadric" 1, "Cardinal" 2, "BSpline" 3, anything else 4.
    static int ParseNurbType(KFbx& file);
    // "PolygonVertexIndex" into the mesh's polygons; a negative value ends a polygon (its
    // index is the complement). False, with nothing added, when an index names no control
    // point of the mesh or the value is the smallest integer.
    static bool ReadMeshPolygonVertexIndex(KFbx& file, KFbxMesh& mesh);
    static bool ReadLight(KFbx& file, KFbxLight& light);
    static bool ReadCameraIndex(KFbx& file, KFbxCameraSwitcher& switcher);
    // "ROTATIONSPACE"; a field without a block is a rotation space with no values.
    static bool ReadLimits(KFbx& file, KFbxRotationSpace& space);
    // A take's "TimeWarps": each "TW" id with the curve node of its block into the set, which
    // holds one reference to each warp (a repeated id replaces the earlier warp). True.
    static bool ReadTimeWarps(KFbx& file, KFbxTimeWarpSet& set);
    // Lets go of the set's references, once the take's curves were read, and empties it.
    static void ReleaseTimeWarps(KFbxTimeWarpSet& set);
    // A plug-in's parameter block: to the plug-in of that name and version, read through the
    // reader's ReadPluginParameters; a missing plug-in is reported to the user notification.
    static void CheckPluginExtensions(KFbxReader& reader, const char* name, const char* version);

private:
    KFbx* mFile = nullptr;
    KFbxFileHeaderInfo mHeader;
};

}  // namespace QOR::Fbx
