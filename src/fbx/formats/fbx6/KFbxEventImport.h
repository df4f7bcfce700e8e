// KFbxEventPreImport and KFbxEventPostImport: emitted by a document that an FBX file is read
// into, before anything is read and after a read that succeeded.
#pragma once

#include "fbx/core/KFbxEvent.h"

namespace QOR::Fbx {

class KFbxDocument;

class KFbxEventPreImport : public KFbxEvent<KFbxEventPreImport> {
public:
    static constexpr const char* EVENT_NAME = "KFbxEventPreImport";
    explicit KFbxEventPreImport(KFbxDocument* document) : mDocument(document) {}
    KFbxDocument* mDocument;
};

class KFbxEventPostImport : public KFbxEvent<KFbxEventPostImport> {
public:
    static constexpr const char* EVENT_NAME = "KFbxEventPostImport";
    explicit KFbxEventPostImport(KFbxDocument* document) : mDocument(document) {}
    KFbxDocument* mDocument;
};

}  // namespace QOR::Fbx
