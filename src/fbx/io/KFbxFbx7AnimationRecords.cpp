/*
 * Stores and retrieves animation curves and the Takes section of an FBX field file, which holds a
 * name, time spans, a description and a thumbnail for each take. Writing draws these from the
 * scene's animation stacks. Reading takes two passes: ReadTakeInfo builds a list of takes, and
 * ApplySelectedTakes later walks the section again and gives the document those marked as
 * selected. Both passes move a position within the open file, so each field or block that is begun
 * must be ended before the next one is looked for.
 */
#include "fbx/io/KFbxFbx7AnimationRecords.h"

#include <filesystem>
#include <system_error>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx {

namespace {

// The stack's span, or the animated interval when neither end was set on the stack itself.
KTimeSpan SpanOrInterval(const KFbxProperty& start, const KFbxProperty& stop,
                         const KTimeSpan& stored, const KTimeSpan& animated) {
    // One end set is enough to use the stored span whole: with only the start set, the stop also
    // comes from the stack and not from the animation.
    const bool set = start.IsValueOverridden() || stop.IsValueOverridden();
    return set ? stored : animated;
}

// Starts from an inverted interval, infinite start and minus infinite stop, and passes the same
// two times through the curve nodes of each layer, so that they gather the span of the whole
// stack. Only nodes connected to a layer's root property are visited.
KTimeSpan AnimatedInterval(KFbxAnimStack* stack) {
    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    for (int l = 0; KFbxAnimLayer* layer = stack->GetSrcAnimLayer(l); ++l) {
        const int count = layer->RootProperty.GetSrcObjectCount(KFbxAnimCurveNode::ClassId);
        for (int n = 0; n < count; ++n)
            static_cast<KFbxAnimCurveNode*>(
                layer->RootProperty.GetSrcObject(KFbxAnimCurveNode::ClassId, n))
                ->GetAnimationInterval(start, stop);
    }
    // Still inverted means that no node supplied a time; the stack then gets 0 to one second
    // instead of an infinite span.
    if (start.Get() > stop.Get()) return KTimeSpan(KTime(0), KTime(KTime::ONE_SECOND));
    return KTimeSpan(start, stop);
}

// Devices and pipes named by a file are never read as take files.
bool IsRegularFile(const KString& path) {
    // With the error code overload, a path that is missing or cannot be examined gives false
    // instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(SystemPath::Existing(path.GetBuffer()), error);
}

// Reads from wherever the file stands, so it serves both an open Take block and a separate take
// file. A missing description becomes an empty string.
void ReadTakeFields(KFbx* file, KFbxTakeInfo& take) {
    take.mDescription = file->FieldReadStringNamed("Comments", "");
    KTime start, stop;
    file->FieldReadTimeSpanNamed("LocalTime", start, stop);
    take.mLocalTimeSpan.Set(start, stop);
    file->FieldReadTimeSpanNamed("ReferenceTime", start, stop);
    take.mReferenceTimeSpan.Set(start, stop);
}

}  // namespace

// A curve without keys counts as not written, and WriteAnimCurve then returns false without
// touching the file.
bool KFbxFbx7AnimationRecords::IsCurveWritten(const KFbxAnimCurve* curve) {
    return curve && curve->KeyGetCount() > 0;
}

bool KFbxFbx7AnimationRecords::WriteAnimCurve(KFbx* file, KFbxAnimCurve* curve) {
    if (!file || !IsCurveWritten(curve)) return false;
    return curve->Store(file);
}

bool KFbxFbx7AnimationRecords::ReadAnimCurve(KFbx* file, KFbxAnimCurve* curve) {
    return file && curve && curve->Retrieve(file);
}

// Only spaces and tabs are replaced: "Take 001" gives "Take_001.tak". A null name gives ".tak".
KString KFbxFbx7AnimationRecords::TakeFileName(const char* stackName) {
    KString name(stackName ? stackName : "");
    for (size_t i = 0; i < name.GetLen(); ++i)
        if (name[i] == ' ' || name[i] == '\t') name[i] = '_';
    name += ".tak";
    return name;
}

// Does nothing for a document that is not a scene. The spans and the thumbnail go inside each Take
// block, where ReadTakeInfo looks for them.
void KFbxFbx7AnimationRecords::WriteTakes(KFbx* file, KFbxDocument* document,
                                          const ThumbnailWrite& writeThumbnail) {
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (!file || !scene) return;
    file->WriteComment("Takes section");
    file->WriteComment("----------------------------------------------------");
    file->WriteComment("");
    file->FieldWriteBegin("Takes");
    file->FieldWriteBlockBegin();
    KString current;
    scene->ActiveAnimStackName.Get(&current, eFbxKString);
    file->FieldWriteStringNamed("Current", current);
    KBaseArray<KString*> names;
    scene->FillAnimStackNameArray(names);
    for (int i = 0; i < names.GetCount(); ++i) {
        const KString& name = *names[i];
        // Skipped before the Take field is begun, so nothing is left open. The index still
        // advances, which keeps names and stacks in step.
        if (name == "Default") continue;
        // The stack is found by position and not by name, so the name array and the scene's
        // connected stacks must be in the same order.
        auto* stack = static_cast<KFbxAnimStack*>(
            scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i));
        if (!stack) continue;
        // Computed once, as it may stand in for the local span, the reference span or both.
        const KTimeSpan animated = AnimatedInterval(stack);
        file->FieldWriteBegin("Take");
        file->FieldWriteString(name);
        file->FieldWriteBlockBegin();
        file->FieldWriteStringNamed("FileName", TakeFileName(name.GetBuffer()));
        const KTimeSpan local = SpanOrInterval(stack->LocalStart, stack->LocalStop,
                                               stack->GetLocalTimeSpan(), animated);
        file->FieldWriteTimeSpanNamed("LocalTime", local.GetStart(), local.GetStop());
        const KTimeSpan reference = SpanOrInterval(stack->ReferenceStart, stack->ReferenceStop,
                                                   stack->GetReferenceTimeSpan(), animated);
        file->FieldWriteTimeSpanNamed("ReferenceTime", reference.GetStart(), reference.GetStop());
        KString description;
        stack->Description.Get(&description, eFbxKString);
        // Leaving out an empty description loses nothing, since ReadTakeFields reads a missing one
        // as empty.
        if (!description.IsEmpty()) file->FieldWriteStringNamed("Comments", description);
        const KFbxThumbnail* thumbnail = stack->GetThumbnail();
        if (writeThumbnail && thumbnail && thumbnail->GetSize() != 0) writeThumbnail(*thumbnail);
        file->FieldWriteBlockEnd();
        file->FieldWriteEnd();
    }
    // The array holds pointers to strings that this function must delete. That waits until the
    // loop is over, because the loop refers to them in place.
    for (int i = 0; i < names.GetCount(); ++i) KFbxDelete(names[i]);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
}

// The outputs are cleared first, so a file without a Takes section yields no takes and an empty
// current name, not leftovers of an earlier read.
void KFbxFbx7AnimationRecords::ReadTakeInfo(KFbx* file, TakeList& takes, KString& currentTake,
                                            const ThumbnailRead& readThumbnail) {
    takes.clear();
    currentTake = "";
    if (!file || !file->FieldReadBeginAt("Takes", 0)) return;
    if (file->FieldReadBlockBegin()) {
        currentTake = file->FieldReadStringNamed("Current", "");
        bool found = false;
        const int count = file->FieldGetInstanceCount("Take");
        for (int i = 0; i < count && file->FieldReadBeginAt("Take", i); ++i) {
            auto take = std::make_unique<KFbxTakeInfo>();
            // The name is a value of the Take field itself, so it is read before the block is
            // entered.
            take->mName = file->FieldReadString();
            if (file->FieldReadBlockBegin()) {
                bool fromTakeFile = false;
                if (file->FieldReadBegin("FileName")) {
                    const KString relative(file->FieldReadString());
                    // The field is ended before the take file is tried, so the main file is back
                    // at the level of the Take block for the reads that follow.
                    file->FieldReadEnd();
                    const KString path = file->GetAbsoluteMediaPath(relative.GetBuffer());
                    KFbx takeFile;
                    takeFile.SetFbx7Mode(file->IsFbx7Mode());
                    if (!relative.IsEmpty() && IsRegularFile(path) &&
                        takeFile.ProjectOpenDirect(path.GetBuffer(), nullptr)) {
                        // Description and spans then come from the take file alone; the ones in
                        // the main file are not read.
                        ReadTakeFields(&takeFile, *take);
                        takeFile.ProjectClose();
                        fromTakeFile = true;
                    } else if (!file->IsVersion2000OrLater()) {
                        fromTakeFile = true;  // older files kept takes in their own files only
                    }
                }
                // The usual case for a section made by WriteTakes, which names a file such as
                // "Take_001.tak" but does not create it: the fields are read from the Take block
                // itself.
                if (!fromTakeFile) ReadTakeFields(file, *take);
                // Called while the Take block is still open, because the thumbnail is read from
                // the main file even when the other fields came from a take file.
                if (readThumbnail) take->mTakeThumbnail = readThumbnail();
                file->FieldReadBlockEnd();
            }
            file->FieldReadEnd();
            take->mImportName = take->mName;
            if (take->mName == currentTake) found = true;
            takes.push_back(std::move(take));
        }
        // A current name that matches no take gives way to the first one: "Walk" with takes "Run"
        // and "Jump" becomes "Run". Without any takes it becomes empty.
        if (!found) currentTake = takes.empty() ? KString() : takes.front()->mName;
        file->FieldReadBlockEnd();
    }
    file->FieldReadEnd();
}

// Expects the list that ReadTakeInfo filled, with the selection made in between. It returns true
// on every path, so a missing section or a take that the document refuses is not reported as a
// failure.
bool KFbxFbx7AnimationRecords::ApplySelectedTakes(KFbx* file, KFbxDocument* document,
                                                  const TakeList& takes) {
    if (!file || !KFbxCast<KFbxScene>(document) || !file->FieldReadBeginAt("Takes", 0)) return true;
    if (file->FieldReadBlockBegin()) {
        const int count = file->FieldGetInstanceCount("Take");
        for (int i = 0; i < count && file->FieldReadBeginAt("Take", i); ++i) {
            const KString name(file->FieldReadString());
            // Only the name is needed here, as the rest is already in the list, so the field is
            // ended at once and the continue below leaves nothing open.
            file->FieldReadEnd();
            if (name.IsEmpty()) continue;
            for (const auto& take : takes) {
                // SetTakeInfo comes last in the test, so it is called only for a selected take of
                // the same name. The loop goes on after a match: if two selected takes share the
                // name, both are applied and the later description stays.
                if (!take->mSelect || take->mName != name || !document->SetTakeInfo(*take))
                    continue;
                // Giving a take to its stack clears the stack's description; the take's is the
                // one the file holds for that stack.
                auto* stack = KFbxCast<KFbxAnimStack>(
                    document->RootProperty.FindSrcObject(KFbxAnimStack::ClassId, name.GetBuffer()));
                if (stack) stack->Description.Set(&take->mDescription, eFbxKString);
            }
        }
        file->FieldReadBlockEnd();
    }
    file->FieldReadEnd();
    return true;
}

}  // namespace QOR::Fbx
