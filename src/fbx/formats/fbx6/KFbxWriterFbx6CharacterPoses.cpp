// The character poses of FBX 6 files: a "Pose" record whose "PoseScene" block holds the
// pose's own scene, written by the FBX 5 writer into the same field file.
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

void KFbxWriterFbx6::WriteCharacterPoses(KFbxDocument* document) {
    auto* scene = KFbxCast<KFbxScene>(document);
    if (!scene || !GetOption("Character", true)) return;
    for (int i = 0; i < scene->GetCharacterPoseCount(); ++i) {
        KFbxObject* pose = scene->GetCharacterPose(i);
        if (!pose || !WriteObjectHeader(*pose, "Pose")) continue;
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteBegin("PoseScene");
        mFile->FieldWriteBlockBegin();
        KFbxWriteCharacterPoseScene(mManager, mIOSettings, *mFile, *pose);
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    }
}

}  // namespace QOR::Fbx
