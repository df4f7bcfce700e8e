/*
 * Describes an image or movie clip by a table of properties and four plain members, and supplies
 * its file names to the objects that use it. Names travel at two moments: connecting the video to
 * a texture or light hands over what it holds then, and a later SetFileName or SetRelativeFileName
 * passes a changed name to the first connected texture. The absolute name lives in the Path
 * property and the relative one in a member, which is why Clone has to carry the latter by hand.
 */
#include "fbx/scene/KFbxVideo.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// The order follows EInterlaceMode: eHALF_ODD is 3 and the entry at index 3 is HalfOdd. Reordering
// one without the other would label modes wrongly. The null marks the end of the list.
const char* const INTERLACE_MODES[] = {"None",     "Fields",  "HalfEven",    "HalfOdd",
                                       "FullEven", "FullOdd", "FullEvenOdd", nullptr};
const char* const ACCESS_MODES[] = {"Disk", "Memory", "DiskAsync", nullptr};

using V = KFbxVideo;
// CreateProperties sets up what this table lists, so a new property needs a row here as well as
// its member in the class. Each row pairs the member with its name, type and default.
const KFbxPropertyRow<KFbxVideo> PROPERTIES[] = {
    {&V::FrameRate, "FrameRate", &DTNumber, DefaultNumber(0.0)},
    {&V::LastFrame, "LastFrame", &DTInteger, DefaultInt(0)},
    {&V::Width, "Width", &DTInteger, DefaultInt(0)},
    {&V::Height, "Height", &DTInteger, DefaultInt(0)},
    {&V::Path, "Path", &DTXRefUrl, DefaultString("")},
    {&V::StartFrame, "StartFrame", &DTInteger, DefaultInt(0)},
    {&V::StopFrame, "StopFrame", &DTInteger, DefaultInt(0)},
    {&V::PlaySpeed, "PlaySpeed", &DTNumber, DefaultNumber(0.0)},
    {&V::Offset, "Offset", &DTTime, DefaultTime(0)},
    {&V::InterlaceMode, "InterlaceMode", &DTEnum, DefaultEnum(V::eNONE, INTERLACE_MODES)},
    {&V::FreeRunning, "FreeRunning", &DTBool, DefaultBool(false)},
    {&V::Loop, "Loop", &DTBool, DefaultBool(false)},
    {&V::AccessMode, "AccessMode", &DTEnum, DefaultEnum(V::eDISK, ACCESS_MODES)},
};

// The first texture that uses the video.
KFbxTexture* UsingTexture(const KFbxVideo& video) {
    return KFbxCast<KFbxTexture>(video.RootProperty.GetDstObject(KFbxTexture::ClassId, 0));
}

}  // namespace

KFbxVideo* KFbxVideo::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxVideo>(manager, name);
}

KFbxObject* KFbxVideo::Clone(KFbxObject* container, int cloneType) const {
    // Copy is the object's: a deep clone keeps the four members of a new video.
    KFbxObject* clone = KFbxCloneByRule(*this, ClassId, container, cloneType);
    if (clone && cloneType == eReferenceClone) {
        auto* video = static_cast<KFbxVideo*>(clone);
        video->mUseMipMap = mUseMipMap;
        video->mOriginalFormat = mOriginalFormat;
        video->mOriginalFilename = mOriginalFilename;
        video->mRelativeFileName = mRelativeFileName;
    }
    return clone;
}

KFbxVideo* KFbxVideo::CloneVideo(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxVideo>(this, container, cloneType);
}

bool KFbxVideo::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    mUseMipMap = false;
    mOriginalFormat = true;
    mOriginalFilename = "";
    return result;
}

bool KFbxVideo::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

bool KFbxVideo::OnConnectionEvent(const ConnectionEvent& event) {
    // The names are handed on only when this video's own root property is the source and the
    // destination property has id 0. The base class receives the event in either case.
    if (event.mKind == ConnectionEvent::eConnected && event.mSource == RootProperty &&
        event.mDestination.GetId() == 0) {
        KFbxObject* user = event.mDestination.GetFbxObject();
        const KString path = GetFileName();
        if (auto* texture = KFbxCast<KFbxTexture>(user)) {
            texture->SetFileName(path.GetBuffer());
            texture->SetRelativeFileName(mRelativeFileName.GetBuffer());
            texture->SetMediaName(GetName());
        } else if (auto* light = KFbxCast<KFbxLight>(user)) {
            light->FileName.Set(&path, eFbxKString);
        }
    }
    return KFbxObject::OnConnectionEvent(event);
}

KStringList KFbxVideo::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Clip");
    return flags;
}

bool KFbxVideo::SetFileName(const char* name) {
    if (!name || !name[0]) return false;
    // An unchanged name counts as success but ends here, so the texture is not written to again.
    if (GetFileName() == name) return true;
    const KString text(name);
    Path.Set(&text, eFbxKString);
    // Just the first texture is told; this call does not touch further textures that use the
    // video.
    if (KFbxTexture* texture = UsingTexture(*this)) texture->SetFileName(name);
    return true;
}

bool KFbxVideo::SetRelativeFileName(const char* name) {
    if (!name || !name[0]) return false;
    if (mRelativeFileName == name) return true;
    mRelativeFileName = name;
    if (KFbxTexture* texture = UsingTexture(*this)) texture->SetRelativeFileName(name);
    return true;
}

}  // namespace QOR::Fbx
