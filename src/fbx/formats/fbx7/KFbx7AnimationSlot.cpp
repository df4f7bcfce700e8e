// The animation slot of the FBX 7 reader and writer: "AnimationStack", "AnimationLayer",
// "AnimationCurveNode" and "AnimationCurve" records as objects of their own classes. Layers
// and curve nodes are their properties; a stack adds its thumbnail's block after them, a
// curve its keys, and a curve without keys has no record.
#include <cstring>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKFCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxThumbnailReading.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFbx7AnimationRecords.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx {

namespace {

// One table ties each record name to the class written under it and the class created for it, and
// both reading and writing work from that table. Reading looks up the field name, creates the
// object and fills it from the record that is open. Writing goes through the collected objects
// once per table row, so the records come out grouped by kind in table order. A static initializer
// puts the read, test and write functions into the animation slot of the record hooks.
struct AnimationKind {
    const char* mFieldName;
    KFbxClassId* mClassId;  // the class written under the field name
    KFbxClassId* mCreated;  // the class a record creates
};

// In the order the writer lists them.
const AnimationKind KINDS[] = {
    {"AnimationStack", &KFbxAnimStack::ClassId, &KFbxAnimStack::ClassId},
    {"AnimationLayer", &KFbxAnimLayer::ClassId, &KFbxAnimLayer::ClassId},
    {"AnimationCurveNode", &KFbxAnimCurveNode::ClassId, &KFbxAnimCurveNode::ClassId},
    {"AnimationCurve", &KFbxAnimCurve::ClassId, &KFbxAnimCurveKFCurve::ClassId},
};

// Matches on the written class, not the created one, so a KFbxAnimCurveKFCurve is found under the
// KFbxAnimCurve row. The result points into KINDS, which lets callers compare rows by address.
const AnimationKind* KindOf(const KFbxObject& object) {
    for (const AnimationKind& kind : KINDS)
        if (kind.mClassId->IsValid() && object.GetRuntimeClassId().Is(*kind.mClassId)) return &kind;
    return nullptr;
}

KFbxObject* ReadAnimationRecord(KFbxReaderFbx7Impl& reader, const char* fieldName, const char*,
                                const char* name) {
    const AnimationKind* found = nullptr;
    for (const AnimationKind& kind : KINDS)
        if (std::strcmp(fieldName, kind.mFieldName) == 0) found = &kind;
    KFbxSdkManager* manager = reader.GetSdkManager();
    if (!found || !manager) return nullptr;
    KFbxObject* object = manager->CreateObject(*found->mCreated, name);
    if (!object) return nullptr;
    // The template goes first so that values stored in the record itself replace its defaults.
    reader.ApplyTemplate(*object);
    reader.ReadObjectProperties(*object);
    if (KFbxAnimCurve* curve = KFbxCast<KFbxAnimCurve>(object))
        KFbxFbx7AnimationRecords::ReadAnimCurve(reader.GetFbx(), curve);
    if (KFbxAnimStack* stack = KFbxCast<KFbxAnimStack>(object)) {
        if (KFbxThumbnail* thumbnail = KFbx7ReadThumbnailBlock(*reader.GetFbx(), manager))
            stack->SetThumbnail(thumbnail);
    }
    return object;
}

bool HandlesAnimation(const KFbxObject& object) { return KindOf(object) != nullptr; }

bool WriteAnimationRecords(KFbxWriterFbx7Impl& writer, KFbxDocument& document) {
    std::vector<KFbxObject*> all;
    writer.CollectObjects(document, all);
    KFbx* file = writer.GetFbx();
    bool ok = true;
    for (const AnimationKind& kind : KINDS) {
        for (KFbxObject* object : all) {
            // Each pass takes only the objects of its own row and leaves out those the writer has
            // already written.
            if (KindOf(*object) != &kind || writer.IsWritten(object)) continue;
            KFbxAnimCurve* curve = KFbxCast<KFbxAnimCurve>(object);
            // Must come before the header, or a curve without keys would leave a record behind.
            if (curve && !KFbxFbx7AnimationRecords::IsCurveWritten(curve)) continue;
            if (!writer.WriteObjectHeader(*object, kind.mFieldName, "")) continue;
            file->FieldWriteBlockBegin();
            // The call stands left of && so that an earlier failure does not stop later objects
            // from being written; one failure still makes the final result false.
            ok = writer.WriteObjectProperties(*object) && ok;
            if (curve) ok = KFbxFbx7AnimationRecords::WriteAnimCurve(file, curve) && ok;
            const KFbxAnimStack* stack = KFbxCast<KFbxAnimStack>(object);
            if (stack && stack->GetThumbnail())
                KFbx7WriteThumbnailBlock(writer, *stack->GetThumbnail());
            file->FieldWriteBlockEnd();
            file->FieldWriteEnd();
        }
    }
    return ok;
}

// Only the side effect of the initializer matters; the constant gives it a reason to run during
// static initialization.
const bool g_installed = [] {
    KFbx7RecordHooks::Slot& slot = KFbx7GetRecordHooks().mAnimation;
    slot.mRead = &ReadAnimationRecord;
    slot.mHandles = &HandlesAnimation;
    slot.mWrite = &WriteAnimationRecords;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
