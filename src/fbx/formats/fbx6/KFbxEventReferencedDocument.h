// KFbxEventReferencedDocument: emitted by a document that an FBX 6 or FBX 7 file is read
// into, once for each outside document the file names ("FilePathUrl"), before the objects
// are read. A listener may load that file, so that the file's references to its objects
// resolve.
#pragma once

#include "fbx/core/KFbxEvent.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxEventReferencedDocument : public KFbxEvent<KFbxEventReferencedDocument> {
public:
    static constexpr const char* EVENT_NAME = "KFbxEventReferencedDocument";

    KString mDocumentName;
    KString mObjectType;
    // The names of the documents that hold it, from the outermost, joined with "::".
    KString mParentPath;
    KString mFilePathUrl;
};

}  // namespace QOR::Fbx
