// The record readers and writers of the FBX 7 kinds that other parts of the toolkit add
// (animation, deformers, poses and constraints, NURBS geometry, scene information). Each slot
// is empty until its kind fills it; while it is empty the records of its kind are read and
// written as generic objects (their property block and flags only).
#pragma once

namespace QOR::Fbx {

class KFbx;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxGeometry;
class KFbxSdkManager;
class KFbxObject;
class KFbxReaderFbx7Impl;
class KFbxWriterFbx7Impl;

struct KFbx7RecordHooks {
    // A new object for a record of the slot's kinds, its own fields read from the record's
    // open block (the property block included); NULL when the record is not of its kinds.
    using ReadRecord = KFbxObject* (*)(KFbxReaderFbx7Impl& reader, const char* fieldName,
                                       const char* subType, const char* name);
    // Whether the slot writes the object's record (the generic writer then leaves it alone).
    using Handles = bool (*)(const KFbxObject& object);
    // Writes the records of every object of the document that the slot handles.
    using WriteRecords = bool (*)(KFbxWriterFbx7Impl& writer, KFbxDocument& document);

    // Runs once the objects are connected: checks and fix-ups across records, and the
    // top-level blocks read after the objects.
    using FinishRead = void (*)(KFbxReaderFbx7Impl& reader, KFbxDocument& document);
    // The legacy "Link" fields in the open block of a geometry record.
    using ReadGeometryLinks = void (*)(KFbxReaderFbx7Impl& reader, KFbxGeometry& geometry);

    struct Slot {
        ReadRecord mRead = nullptr;
        Handles mHandles = nullptr;
        WriteRecords mWrite = nullptr;
        FinishRead mFinish = nullptr;
    };

    Slot mAnimation;
    Slot mDeformers;
    Slot mBlendShapes;
    Slot mPosesAndConstraints;
    Slot mNurbs;
    Slot mSceneInfo;
    ReadGeometryLinks mGeometryLinks = nullptr;
    // The "SceneInfo" record of the open header extension: a new document information
    // object, or NULL.
    KFbxDocumentInfo* (*mReadSceneInfo)(KFbx& fbx, KFbxSdkManager* manager) = nullptr;
    // The "SceneInfo" record of the document's information, inside the header extension.
    void (*mWriteSceneInfo)(KFbxWriterFbx7Impl& writer, const KFbxDocumentInfo& info) = nullptr;
};

// The process-wide slots.
KFbx7RecordHooks& KFbx7GetRecordHooks();

}  // namespace QOR::Fbx
