// The shared services of the FBX 6 and FBX 7 readers and writers. The names of layer-element modes as FBX 6 and FBX 7 files spell them, shared by both
// generations of readers and writers: mapping modes ("ByVertice" ...), reference modes
// ("Direct", "Index", "IndexToDirect") and texture blend modes ("Translucent" ...). Names are
// matched case-sensitively; an unknown name reads as code 0, an unknown code writes as the
// name of code 0.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxCache;
class KFbxCamera;
class KFbxCameraStereo;
class KFbxClassId;
class KFbxDocument;
class KFbxLayeredTexture;
class KFbxLight;
class KFbxNull;
class KFbxNurb;
class KFbxObject;
class KFbxOpticalReference;
class KFbxSdkManager;
class KFbxSelectionNode;
class KFbxSelectionSet;
class KFbxSkin;
class KFbxTexture;
class KFbxVertexCacheDeformer;
class KFbxVideo;

// What a reader keeps while it makes objects from records: the property templates of its
// "Definitions".
class KFbxReaderObjectBookkeeping {
public:
    virtual ~KFbxReaderObjectBookkeeping() = default;
    // Gives a new object the template values of its class; false when there is none.
    virtual bool ApplyTemplate(KFbxObject& object) = 0;
};

// The token at index of a "|"-separated list ("" past its end), and the list with that token
// replaced (tokens rejoined with "|"; an index past the end changes nothing).
KString ListToken(const KString& list, int index);
KString ReplaceListToken(const KString& list, int index, const KString& token);

class KFbxReaderFbx6 {
public:
    static int ParseMappingMode(const char* name);
    static int ParseReferenceMode(const char* name);
    static int ParseBlendMode(const char* name);

    // The object of a record of the class. With an instance source of the class, an instance
    // of it named after the record (the source itself when its content can be neither found
    // nor loaded): it takes its values from the source, not from a template. Otherwise an
    // object of the class that the definition name registers, when that class is of the
    // class, else a new object of the class; it gets its class's template. NULL when nothing
    // can be made.
    static KFbxObject* CreateObjectOfClass(const KFbxClassId& classId, KFbxObject* instanceSource,
                                           KFbxSdkManager* manager, const char* name,
                                           KFbxReaderObjectBookkeeping& bookkeeping,
                                           const char* definition);
    // The same for the record kinds that FBX 6 and FBX 7 files share.
#define QOR_FBX6_CREATOR(Class, Function)                                                         \
    static Class* Function(KFbxObject* instanceSource, KFbxSdkManager* manager, const char* name, \
                           KFbxReaderObjectBookkeeping& bookkeeping, const char* definition = "");
    QOR_FBX6_CREATOR(KFbxNurb, CreateNurb)
    QOR_FBX6_CREATOR(KFbxTexture, CreateTexture)
    QOR_FBX6_CREATOR(KFbxVideo, CreateVideo)
    QOR_FBX6_CREATOR(KFbxSkin, CreateSkin)
    QOR_FBX6_CREATOR(KFbxVertexCacheDeformer, CreateVertexCacheDeformer)
    QOR_FBX6_CREATOR(KFbxCache, CreateCache)
    QOR_FBX6_CREATOR(KFbxSelectionNode, CreateSelectionNode)
    QOR_FBX6_CREATOR(KFbxSelectionSet, CreateSelectionSet)
    QOR_FBX6_CREATOR(KFbxDocument, CreateDocument)
    QOR_FBX6_CREATOR(KFbxLayeredTexture, CreateLayeredTexture)
    QOR_FBX6_CREATOR(KFbxNull, CreateNull)
    QOR_FBX6_CREATOR(KFbxLight, CreateLight)
    QOR_FBX6_CREATOR(KFbxCamera, CreateCamera)
    QOR_FBX6_CREATOR(KFbxCameraStereo, CreateCameraStereo)
    QOR_FBX6_CREATOR(KFbxOpticalReference, CreateOpticalReference)
#undef QOR_FBX6_CREATOR
};

class KFbxWriterFbx6 {
public:
    static const char* MappingModeName(int code);
    static const char* ReferenceModeName(int code);
    static const char* BlendModeName(int code);
};

}  // namespace QOR::Fbx
