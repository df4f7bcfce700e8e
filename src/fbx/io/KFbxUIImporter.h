// KFbxUIImporter: the importer class of user-interface definitions. It has no behaviour of its
// own: streams, files and reading are the importer's.
#pragma once

#include "fbx/io/KFbxImporter.h"

namespace QOR::Fbx {

class KFbxUIImporter : public KFbxImporter {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxUIImporter];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxUIImporter* Create(KFbxSdkManager* manager, const char* name);
    KFbxUIImporter(KFbxSdkManager* manager, const char* name) : KFbxImporter(manager, name) {}
};

}  // namespace QOR::Fbx
