/*
 * Opens an FBX file or stream as a KFbx object, tells that object which conventions its version
 * follows, and closes it again. Both open calls first drop the file already held, then open the
 * new one, then derive the conventions from the version of section 0. The static readers further
 * down don't use the reader's own file: they take a KFbx already positioned in the right block and
 * copy its fields into a mesh, light, camera switcher or rotation space. Each field they begin is
 * ended before they return, so the caller's position in the block survives.
 */
#include "fbx/formats/fbx6/KFbxReaderFbx.h"

#include <climits>
#include <string>
#include <vector>

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxPlugin.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

KFbxReaderFbx::KFbxReaderFbx(KFbxSdkManager* manager, KFbxImporter* importer, int formatId)
    : KFbxReader(manager, formatId), mImporter(importer) {
    if (importer) SetIOSettings(importer->GetIOSettings());
}

// The scene information and take infos belong to the reader and go with it, so pointers obtained
// from GetSceneInfo or GetTakeInfo must not outlive it.
KFbxReaderFbx::~KFbxReaderFbx() {
    if (mFile) FileClose();
    if (mSceneInfo) mSceneInfo->Destroy();
    for (int i = 0; i < mTakeInfos.GetCount(); ++i) delete mTakeInfos[i];
    mTakeInfos.Clear();
}

// Splits the decimal version: 5800 gives 5, 8, 0 and 6100 gives 6, 1, 0. The revision is the last
// two digits, so 5812 gives 5, 8, 12. Without an open file all three are 0.
void KFbxReaderFbx::GetVersion(int& major, int& minor, int& revision) {
    const int version = mFile ? mFile->GetSectionVersion(0) : 0;
    major = version / 1000;
    minor = (version % 1000) / 100;
    revision = version % 100;
}

// Only 5.8.0 needs the "Definitions" test; every other version is decided by its number alone. So
// 5.7 is older, while 5.8.1 and 6.0 are newer whatever the flag says.
bool KFbxReaderFbx::IsPreVersion6(int major, int minor, int revision, bool hasDefinitions) {
    if (major < 5) return true;
    if (major > 5) return false;
    if (minor < 8) return true;
    return minor == 8 && revision == 0 && !hasDefinitions;
}

namespace {

// The error code and text are copied before the file object that holds them is deleted. Codes 0 to
// 4 pass through unchanged and others become eUnidentifiedError. The pointer is taken by reference
// so that the reader's member ends up null and IsFileOpen answers false.
bool OpenFailed(KFbxReader& reader, KFbx*& file) {
    const int code = file->GetLastErrorID();
    reader.GetError().SetCodeAndMessage(
        code >= 0 && code <= 4 ? code : KFbxReader::eUnidentifiedError, file->GetLastErrorString());
    delete file;
    file = nullptr;
    return false;
}

// The file's conventions from its version (and, for 5.8.0, whether it has "Definitions").
void SetConventions(KFbxReader& reader, KFbx& file) {
    int major = 0, minor = 0, revision = 0;
    reader.GetVersion(major, minor, revision);
    // Stays true when the main section can't be opened, so such a 5.8.0 file counts as one of the
    // newer conventions.
    bool definitions = true;
    if (major == 5 && minor == 8 && revision == 0) {
        // A section that was already open is left open; only one opened here is closed again.
        const bool open = file.GetCurrentSection() >= 0;
        if (open || file.ProjectOpenMainSection()) {
            file.FieldReadResetPosition();
            definitions = file.FieldGetInstanceCount("Definitions") > 0;
            if (!open) file.ProjectCloseSection();
        }
    }
    file.SetPreVersion6Format(KFbxReaderFbx::IsPreVersion6(major, minor, revision, definitions));
}

}  // namespace

bool KFbxReaderFbx::FileOpen(const char* fileName) {
    FileClose();
    mFile = new KFbx;
    if (!mFile->ProjectOpen(fileName, this, false, false, &mHeader))
        return OpenFailed(*this, mFile);
    SetConventions(*this, *mFile);
    return true;
}

bool KFbxReaderFbx::FileOpenStream(KFile* stream) {
    FileClose();
    mFile = new KFbx;
    if (!mFile->ProjectOpenStream(stream, this, false, false, &mHeader))
        return OpenFailed(*this, mFile);
    SetConventions(*this, *mFile);
    return true;
}

bool KFbxReaderFbx::FileClose() {
    if (!mFile) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    // The result is kept until the end because the file object is deleted, and the temporary file
    // removed, even when closing fails.
    const bool closed = mFile->ProjectClose();
    delete mFile;
    mFile = nullptr;
    RemoveTemporaryFile();
    return closed;
}

bool KFbxReaderFbx::IsFileOpen() { return mFile != nullptr; }

// ----- Shared operations -----

int KFbxReaderFbx::ParseReferenceMode(const char* name) {
    return KFbxReaderFbx6::ParseReferenceMode(name);
}

int KFbxReaderFbx::ParseBlendMode(const char* name) { return KFbxReaderFbx6::ParseBlendMode(name); }

int KFbxReaderFbx::ParseNurbType(KFbx& file) {
    const KString type(file.FieldReadString());
    // The position in this table is the returned code, so the order must not change.
    const char* const NAMES[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
    for (int code = 0; code < 4; ++code)
        if (type.CompareNoCase(NAMES[code]) == 0) return code;
    return 4;
}

bool KFbxReaderFbx::ReadMeshPolygonVertexIndex(KFbx& file, KFbxMesh& mesh, bool skipOutside) {
    if (!file.FieldReadBegin("PolygonVertexIndex")) return true;
    // Binary files may hold the indices as one array value, other files as a list of values.
    int count = 0;
    std::vector<int32_t> indices;
    const int32_t* values = nullptr;
    if (file.FieldGetValueType() == 'i') {
        values = file.FieldReadIntArray(count);
        if (!values) count = 0;
    } else {
        count = file.FieldGetValueCount();
        for (int i = 0; i < count; ++i) indices.push_back(file.FieldReadInt());
        values = indices.data();
    }
    file.FieldReadEnd();
    // Every index must name a control point; the smallest integer has no complement.
    const int points = mesh.GetControlPointsCount();
    const auto outside = [&](int32_t value) {
        return value == INT_MIN || (value < 0 ? -(value + 1) : value) >= points;
    };
    // All indices are checked before the first polygon is begun, so a refusal leaves the mesh
    // without half-read polygons.
    int bad = 0;
    for (int i = 0; i < count; ++i) bad += outside(values[i]) ? 1 : 0;
    if (bad > 0) {
        KFbx7Warn(mesh, "Fbx6PolygonIndex",
                  ("The polygon vertex indices of \"" + std::string(mesh.GetName()) + "\" hold " +
                   std::to_string(bad) + " that name no control point: " +
                   (skipOutside ? "they are skipped." : "the polygons are not read."))
                      .c_str());
        if (!skipOutside) return false;
    }
    bool open = false;
    // For a mesh of four points, 0, 1, 2, -4 gives one polygon 0, 1, 2, 3, since -(-4 + 1) is 3. A
    // polygon is begun only at its first usable index, so one whose indices are all skipped adds
    // no empty polygon.
    for (int i = 0; i < count; ++i) {
        const int32_t value = values[i];
        if (!outside(value)) {
            if (!open) mesh.BeginPolygon(-1, -1, -1, true);
            open = true;
            mesh.AddPolygon(value < 0 ? -(value + 1) : value);
        }
        if (value < 0) open = false;
    }
    return true;
}

bool KFbxReaderFbx::ReadLight(KFbx& file, KFbxLight& light) {
    // At version 201 or below, colour, intensity, cone angle and fog keep the values the light
    // already has. Above it, a missing number becomes 0, while a missing "Color" leaves the colour
    // alone.
    if (file.FieldReadIntNamed("LightTypeVersion", 0) > 201) {
        if (file.FieldReadBegin("Color")) {
            double color[3];
            file.FieldReadDoubles(color, 3);
            light.Color.Set(color, eFbxVector);
            file.FieldReadEnd();
        }
        const double intensity = file.FieldReadDoubleNamed("Intensity", 0);
        light.Intensity.Set(&intensity, eFbxNumber);
        const double cone = file.FieldReadDoubleNamed("ConeAngle", 0);
        light.ConeAngle.Set(&cone, eFbxNumber);
        const double fog = file.FieldReadDoubleNamed("Fog", 0);
        light.Fog.Set(&fog, eFbxNumber);
    }
    // Each value is passed by address with a type code, so the local's type has to agree with the
    // code: int for the enum, bool for the flag.
    const int type = file.FieldReadIntNamed("LightType", 0);
    light.LightType.Set(&type, eFbxEnum);
    const bool cast = file.FieldReadIntNamed("CastLight", 0) != 0;
    light.CastLight.Set(&cast, eFbxBool);
    return true;
}

bool KFbxReaderFbx::ReadCameraIndex(KFbx& file, KFbxCameraSwitcher& switcher) {
    switcher.SetCameraIndex(file.FieldReadIntNamed("CameraId", 0));
    // Cleared even if the file has no "CameraIndexName", so names from an earlier read can't
    // linger.
    switcher.ClearCameraNames();
    if (file.FieldReadBegin("CameraIndexName")) {
        const int count = file.FieldGetValueCount();
        for (int i = 0; i < count; ++i)
            switcher.AddCameraName(KFbxObject::StripPrefix(file.FieldReadString()).GetBuffer());
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadLimits(KFbx& file, KFbxRotationSpace& space) {
    // The presence of the field alone makes the space active. Without it, the other members keep
    // what the caller put there.
    space.mActive = file.FieldReadBegin("ROTATIONSPACE");
    if (!space.mActive) return true;
    if (file.FieldReadBlockBegin()) {
        // The current rotation doubles as the fallback, so a missing "PRE" or "POST" changes
        // nothing, whereas a missing axis length or order becomes 0.
        file.FieldRead3DoublesNamed("PRE", space.mPreRotation, space.mPreRotation);
        file.FieldRead3DoublesNamed("POST", space.mPostRotation, space.mPostRotation);
        space.mAxisLength = file.FieldReadDoubleNamed("AXISLEN", 0);
        space.mRotationOrder = file.FieldReadIntNamed("ORDER", 0);
        const char* const MIN_NAMES[] = {"XMINENABLE", "YMINENABLE", "ZMINENABLE"};
        const char* const MAX_NAMES[] = {"XMAXENABLE", "YMAXENABLE", "ZMAXENABLE"};
        for (int axis = 0; axis < 3; ++axis) {
            space.mMinActive[axis] = file.FieldReadIntNamed(MIN_NAMES[axis], 0) != 0;
            space.mMaxActive[axis] = file.FieldReadIntNamed(MAX_NAMES[axis], 0) != 0;
        }
        // The file gives three values per limit; the fourth element stays 0 and is copied along to
        // fill the four-element arrays.
        double vector[4] = {0, 0, 0, 0};
        file.FieldRead3DoublesNamed("MIN", vector, vector);
        for (int i = 0; i < 4; ++i) space.mMin[i] = vector[i];
        file.FieldRead3DoublesNamed("MAX", vector, vector);
        for (int i = 0; i < 4; ++i) space.mMax[i] = vector[i];
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

void KFbxReaderFbx::CheckPluginExtensions(KFbxReader& reader, const char* name,
                                          const char* version) {
    KFbxSdkManager* manager = reader.GetSdkManager();
    if (!manager) return;
    KFbxPlugin* found = nullptr;
    KFbxForEachPlugin(manager, [&](KFbxPlugin& plugin) {
        // Name and version must both match exactly, and the first such plug-in wins.
        if (!found && KString(plugin.GetName()) == name && KString(plugin.GetVersion()) == version)
            found = &plugin;
    });
    if (found) {
        // A temporary object carries the parameters: the reader fills it from the file, the
        // plug-in reads it, and it is then destroyed. The plug-in must therefore copy whatever it
        // wants to keep.
        KFbxObject* parameters =
            manager->CreateObject(KFbxObject::ClassId, (std::string(name) + " Parameters").c_str());
        if (!parameters) return;
        reader.ReadPluginParameters(parameters);
        found->ReadParameters(parameters);
        parameters->Destroy();
        return;
    }
    // A missing plug-in doesn't stop the import; it is only reported, and without a notification
    // object it passes silently.
    KFbxUserNotification* notification = manager->GetUserNotification();
    if (!notification) return;
    notification->AddEntry(6, "Missing FBX Plug-in Extension",
                           "An FBX extension plug-in used during the import process is missing.",
                           2);
    notification->AddDetail(
        6, (std::string("The FBX plug-in cannot locate FBX plug-in extension ") + name +
            " version " + version +
            " that is associated with this file. The import process will "
            "continue without it, which may cause unexpected results.")
               .c_str());
}

}  // namespace QOR::Fbx
