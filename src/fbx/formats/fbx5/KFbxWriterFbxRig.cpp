// The FBX 5 writer's characters (links, groups, solver parameters, control set), their
// "Constraints" entries, the poses and the scenes of character poses in
// "SceneGenericPersistence".
#include <string>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxControlSet.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx5/KFbxWriterFbx5Support.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

using namespace Fbx5Write;

namespace {

// Rows are indexed by the kind of offset and columns by the axis, in step with the offsets array
// in WriteCharacterLink. For example, row 1 column 2 is ROFFSETZ and takes the third component of
// the rotation offset.
const char* const OFFSETS[3][3] = {{"TOFFSETX", "TOFFSETY", "TOFFSETZ"},
                                   {"ROFFSETX", "ROFFSETY", "ROFFSETZ"},
                                   {"SOFFSETX", "SOFFSETY", "SOFFSETZ"}};

// The ids are character node ids handed to GetCharacterLink. WriteCharacter writes these blocks
// with defaults on, so each one appears even when the character has no such link.
const struct {
    const char* mField;
    int mId;
} FLOOR_LINKS[] = {
    {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 88}, {"RIGHT_HANDFLOOR", 89}};

// The blocks are written in table order, which is not the order of the group numbers: NECK has
// number 9 but follows SPINE. Groups 7 and 8 are absent because WriteCharacter writes them itself
// as PROPS and GAMEMODEPARENT, and a control set does not write them. A new row here shows up in
// both characters and control sets.
const struct {
    const char* mField;
    int mGroup;
} GROUPS[] = {{"BASE", 0},      {"AUXILIARY", 1}, {"SPINE", 2},    {"NECK", 9},
              {"ROLL", 3},      {"SPECIAL", 4},   {"LEFTHAND", 5}, {"RIGHTHAND", 6},
              {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}};

// Characters and control sets share this id for their REFERENCE block.
constexpr int REFERENCE_LINK = 67;
// Effector ids run from 0 to 43, and WriteControlSet tries each of them for both effector blocks.
constexpr int EFFECTOR_COUNT = 44;

// A link may hold a node that belongs to another document. Such a node counts as unset here, so no
// MODEL field names a model that is not part of the scene being written.
bool InScene(const KFbxNode* node, const KFbxScene& scene) {
    return node && node->GetDocument() == &scene;
}

}  // namespace

// ----- Characters -----

void KFbxWriterFbx::WriteCharacters(KFbxScene& scene) {
    // Each index opens a CHARACTER block, even if WriteCharacter then returns early. The position
    // of a block therefore equals the scene index, which is what CHARACTERINDEX refers to.
    for (int i = 0; i < scene.GetCharacterCount(); ++i)
        Block(*mFile, "CHARACTER", nullptr, [&] { WriteCharacter(scene, i); });
}

void KFbxWriterFbx::WriteCharacter(KFbxScene& scene, int index) {
    auto* character = KFbxCast<KFbxCharacter>(scene.GetCharacter(index));
    if (!character) return;
    mFile->FieldWriteBoolNamed("CHARACTERIZE", true);
    mFile->FieldWriteBoolNamed("LOCK_XFORM", false);
    mFile->FieldWriteBoolNamed("LOCK_PICK", false);
    // WriteConstraints names its "Constraint" entry with the same GetNameWithPrefix, and the two
    // have to stay equal for the character to match its constraint.
    mFile->FieldWriteStringNamed("CONSTRAINT", character->GetNameWithPrefix());
    const int input = character->GetCharacterInputType();
    mFile->FieldWriteIntNamed("INPUTOUTPUTTYPE", input);
    // Input type 0 writes neither index field. Type 1 looks up the character used as input; other
    // nonzero types keep -1 for both indices.
    if (input != 0) {
        int characterIndex = -1;
        // The search stops at the first match because characterIndex is then no longer negative.
        // If the input object is the third character of the scene, CHARACTERINDEX becomes 2; if it
        // is not found, it stays -1.
        if (input == 1)
            for (int i = 0; i < scene.GetCharacterCount() && characterIndex < 0; ++i)
                if (scene.GetCharacter(i) == character->GetCharacterInputObject())
                    characterIndex = i;
        mFile->FieldWriteIntNamed("ACTORINDEX", -1);
        mFile->FieldWriteIntNamed("CHARACTERINDEX", characterIndex);
    }
    Block(*mFile, "REFERENCE", nullptr,
          [&] { WriteCharacterLink(*character, REFERENCE_LINK, scene, true); });
    for (const auto& link : FLOOR_LINKS)
        Block(*mFile, link.mField, nullptr,
              [&] { WriteCharacterLink(*character, link.mId, scene, true); });
    for (const auto& group : GROUPS)
        Block(*mFile, group.mField, nullptr,
              [&] { WriteCharacterGroup(*character, group.mGroup, scene, true); });
    // PROPS and GAMEMODEPARENT go through the same group writer as the table, but keep their own
    // places around FILTERSET in the field order.
    Block(*mFile, "PROPS", nullptr, [&] { WriteCharacterGroup(*character, 7, scene, true); });
    Block(*mFile, "FILTERSET", nullptr, [&] { WriteFilterSet(*character); });
    Block(*mFile, "GAMEMODEPARENT", nullptr,
          [&] { WriteCharacterGroup(*character, 8, scene, true); });
    Block(*mFile, "MB_CONTROLSET", nullptr,
          [&] { WriteControlSet(character->GetControlSet(), scene, true); });
}

// Writes the content of one link; the caller has already opened the surrounding block. A set link
// gives its model, template name and offsets. An unset one gives neutral offsets if defaults is
// true and nothing otherwise.
void KFbxWriterFbx::WriteCharacterLink(const KFbxCharacter& character, int nodeId, KFbxScene& scene,
                                       bool defaults) {
    KFbxCharacterLink link;
    const bool found = character.GetCharacterLink(nodeId, &link);
    // Having a link record is not enough: it must point to a node of this scene or carry a
    // template name. WriteCharacterGroup applies the same test, so the two must change together.
    const bool set = found && (InScene(link.mNode, scene) || !link.mTemplateName.IsEmpty());
    // These are the offsets of an unset link: no translation, no rotation and a scale of 1 on each
    // axis. A zero scale would not be neutral.
    KFbxVector4 offsets[3] = {KFbxVector4(0, 0, 0), KFbxVector4(0, 0, 0), KFbxVector4(1, 1, 1)};
    if (set) {
        // A link can be set by its template name alone, so the node is tested again before it is
        // dereferenced.
        if (InScene(link.mNode, scene))
            mFile->FieldWriteStringNamed("MODEL", link.mNode->GetNameWithPrefix());
        if (!link.mTemplateName.IsEmpty()) mFile->FieldWriteStringNamed("NAME", link.mTemplateName);
        offsets[0] = link.mOffsetT;
        offsets[1] = link.mOffsetR;
        offsets[2] = link.mOffsetS;
    } else if (!defaults) {
        return;
    }
    // One pass writes nine fields, three offsets by three axes. With defaults the same nine are
    // written twice, 18 in all; without it they are written once.
    for (int pass = 0; pass < (defaults ? 2 : 1); ++pass)
        for (int which = 0; which < 3; ++which)
            for (int k = 0; k < 3; ++k)
                mFile->FieldWriteDoubleNamed(OFFSETS[which][k], offsets[which].mData[k]);
}

// Walks the elements of a group and opens a LINK block, headed by the element's name, for those
// that are set or forced.
void KFbxWriterFbx::WriteCharacterGroup(const KFbxCharacter& character, int group, KFbxScene& scene,
                                        bool defaults) {
    for (int i = 0; i < KFbxCharacter::GetCharacterGroupCount(group); ++i) {
        const int id = KFbxCharacter::GetCharacterGroupElementByIndex(group, i);
        KFbxCharacterLink link;
        const bool set = character.GetCharacterLink(id, &link) &&
                         (InScene(link.mNode, scene) || !link.mTemplateName.IsEmpty());
        // An element with version 4000 or lower is written even when unset, with neutral offsets,
        // while an unset element of version 4001 is left out. The flag also goes to
        // WriteCharacterLink as its defaults, so a set link above 4000 writes its offsets once
        // instead of twice.
        const bool forced =
            defaults && KFbxCharacter::GetCharacterGroupVersionByIndex(group, i) <= 4000;
        if (!set && !forced) continue;
        Block(*mFile, "LINK", KFbxCharacter::GetCharacterGroupNameByIndex(group, i),
              [&] { WriteCharacterLink(character, id, scene, forced); });
    }
}

// Writes one PARAM block per entry of the static property table, whatever the character holds. A
// property that is missing, or that has no name in the table, still gives a block with zeros, so
// the sequence of parameters does not depend on the character.
void KFbxWriterFbx::WriteFilterSet(const KFbxCharacter& character) {
    for (int i = 0; i < KFbxCharacter::GetCharacterPropertyCount(); ++i) {
        const KFbxCharacterPropertyInfo* info = KFbxCharacter::GetCharacterPropertyInfoByIndex(i);
        if (!info) continue;
        int mode = 0;
        double minimum = 0.0, maximum = 0.0, value = 0.0;
        const KFbxProperty property =
            info->mPropertyName ? character.FindProperty(info->mPropertyName) : KFbxProperty();
        if (property.IsValid()) {
            // A limit that the property does not have is written as 0, so MIN and MAX of 0 may
            // mean that there is no limit.
            if (property.HasMinLimit()) minimum = property.GetMinLimit();
            if (property.HasMaxLimit()) maximum = property.GetMaxLimit();
            // VALUE0 is a double whatever the property's type, so booleans become 0 or 1 and
            // integers and enums are widened. Other types leave the value at 0.
            switch (property.GetPropertyDataType().GetType()) {
                case eFbxBool:
                    value = property.GetBoolValue() ? 1.0 : 0.0;
                    break;
                case eFbxInteger:
                case eFbxEnum:
                    value = property.GetIntValue();
                    break;
                case eFbxNumber:
                    value = property.GetDoubleValue();
                    break;
                case eFbxVector:
                    // A table entry for a vector describes a single axis, so one vector property
                    // can serve several PARAM blocks. With mComponent 1 the Y value is written; an
                    // index outside 0 to 2 leaves 0 and keeps the array access in bounds.
                    if (info->mComponent >= 0 && info->mComponent < 3)
                        value = property.GetDouble3().mData[info->mComponent];
                    break;
                default:
                    break;
            }
        }
        const KFbxProperty modeProperty = info->mModePropertyName
                                              ? character.FindProperty(info->mModePropertyName)
                                              : KFbxProperty();
        // The mode lives in a separate property, which may be a boolean or an enum. With no such
        // property, or one of another type, MODE stays 0.
        if (modeProperty.IsValid()) {
            const int code = modeProperty.GetPropertyDataType().GetType();
            if (code == eFbxBool) mode = modeProperty.GetBoolValue() ? 1 : 0;
            if (code == eFbxEnum) mode = modeProperty.GetIntValue();
        }
        Block(*mFile, "PARAM", nullptr, [&] {
            mFile->FieldWriteStringNamed("NAME", info->mFbxName ? info->mFbxName : "");
            mFile->FieldWriteIntNamed("MODE", mode);
            mFile->FieldWriteDoubleNamed("MIN", minimum);
            mFile->FieldWriteDoubleNamed("MAX", maximum);
            mFile->FieldWriteDoubleNamed("VALUE0", value);
        });
    }
}

// ----- Control sets -----

void KFbxWriterFbx::WriteControlSet(const KFbxControlSet& controlSet, KFbxScene& scene,
                                    bool defaults) {
    // Unlike the character's own lock fields, which are constant booleans, the control set's locks
    // are taken from the object and written as integers 0 or 1.
    mFile->FieldWriteIntNamed("TYPE", controlSet.GetType());
    mFile->FieldWriteIntNamed("LOCK_XFORM", controlSet.GetLockTransform() ? 1 : 0);
    mFile->FieldWriteIntNamed("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0);
    Block(*mFile, "REFERENCE", nullptr,
          [&] { WriteControlSetLink(controlSet, REFERENCE_LINK, scene); });
    for (const auto& group : GROUPS)
        Block(*mFile, group.mField, nullptr,
              [&] { WriteControlSetGroup(controlSet, group.mGroup, scene, defaults); });
    // Both effector blocks are opened even if no effector is set, since the test for each id
    // happens inside WriteEffector and WriteEffectorAux.
    Block(*mFile, "EFFECTOR", nullptr, [&] {
        for (int id = 0; id < EFFECTOR_COUNT; ++id) WriteEffector(controlSet, id, scene);
    });
    Block(*mFile, "EFFECTOR_AUX1", nullptr, [&] {
        for (int id = 0; id < EFFECTOR_COUNT; ++id) WriteEffectorAux(controlSet, id, scene);
    });
}

// The counterpart of WriteCharacterLink without offsets. If the control set has no such link
// nothing is written, which leaves the caller's block empty.
void KFbxWriterFbx::WriteControlSetLink(const KFbxControlSet& controlSet, int nodeId,
                                        KFbxScene& scene) {
    KFbxControlSetLink link;
    if (!controlSet.GetControlSetLink(nodeId, &link)) return;
    if (InScene(link.mNode, scene))
        mFile->FieldWriteStringNamed("MODEL", link.mNode->GetNameWithPrefix());
    if (!link.mTemplateName.IsEmpty()) mFile->FieldWriteStringNamed("NAME", link.mTemplateName);
}

void KFbxWriterFbx::WriteControlSetGroup(const KFbxControlSet& controlSet, int group,
                                         KFbxScene& scene, bool defaults) {
    for (int i = 0; i < KFbxCharacter::GetCharacterGroupCount(group); ++i) {
        const int id = KFbxCharacter::GetCharacterGroupElementByIndex(group, i);
        KFbxControlSetLink link;
        const bool set = controlSet.GetControlSetLink(id, &link) &&
                         (InScene(link.mNode, scene) || !link.mTemplateName.IsEmpty());
        // The same version rule as in WriteCharacterGroup. A forced but unset element gives a LINK
        // block with a name and no content, because WriteControlSetLink has no defaults to write.
        const bool forced =
            defaults && KFbxCharacter::GetCharacterGroupVersionByIndex(group, i) <= 4000;
        if (!set && !forced) continue;
        Block(*mFile, "LINK", KFbxCharacter::GetCharacterGroupNameByIndex(group, i),
              [&] { WriteControlSetLink(controlSet, id, scene); });
    }
}

void KFbxWriterFbx::WriteEffector(const KFbxControlSet& controlSet, int id, KFbxScene& scene) {
    KFbxEffector effector;
    // The test comes before the block is opened, so an unset effector leaves no empty LINK. The
    // blocks are therefore not in step with the ids, and NAME is what identifies the effector.
    if (!controlSet.GetEffector(id, &effector) || !InScene(effector.mNode, scene)) return;
    Block(*mFile, "LINK", nullptr, [&] {
        mFile->FieldWriteStringNamed("NAME", KFbxControlSet::GetEffectorNodeName(id));
        mFile->FieldWriteStringNamed("MODEL", effector.mNode->GetNameWithPrefix());
        mFile->FieldWriteIntNamed("SHOW", effector.mShow ? 1 : 0);
        mFile->FieldWriteIntNamed("TACTIVE", effector.mTActive ? 1 : 0);
        mFile->FieldWriteIntNamed("RACTIVE", effector.mRActive ? 1 : 0);
        mFile->FieldWriteIntNamed("CANDIDATE_TACTIVE", effector.mCandidateTActive ? 1 : 0);
        mFile->FieldWriteIntNamed("CANDIDATE_RACTIVE", effector.mCandidateRActive ? 1 : 0);
    });
}

void KFbxWriterFbx::WriteEffectorAux(const KFbxControlSet& controlSet, int id, KFbxScene& scene) {
    KFbxNode* node = nullptr;
    // The 1 selects the auxiliary effector that belongs to the EFFECTOR_AUX1 block. The node
    // starts as null, so InScene rejects it if the call does not fill it in.
    if (!controlSet.GetEffectorAux(id, &node, 1) || !InScene(node, scene)) return;
    Block(*mFile, "LINK", nullptr, [&] {
        mFile->FieldWriteStringNamed("NAME", KFbxControlSet::GetEffectorNodeName(id));
        mFile->FieldWriteStringNamed("MODEL", node->GetNameWithPrefix());
    });
}

// ----- Constraints -----

void KFbxWriterFbx::WriteConstraints(KFbxScene& scene) {
    // A scene without characters gets no section at all, because characters are the one kind of
    // constraint written here.
    if (scene.GetCharacterCount() == 0) return;
    Block(*mFile, "Constraints", nullptr, [&] {
        mFile->FieldWriteDoubleNamed("Version", 4.0);
        Block(*mFile, "Group", "Constraint Group", [&] {
            for (int i = 0; i < scene.GetCharacterCount(); ++i) {
                const KFbxObject* character = scene.GetCharacter(i);
                if (!character) continue;
                // The buffer comes from the result of GetNameWithPrefix, which stays alive until
                // the whole Block call has ended, so the pointer is valid while the body runs.
                // Storing the pointer in a variable first would not give that guarantee.
                Block(*mFile, "Constraint", character->GetNameWithPrefix().GetBuffer(), [&] {
                    mFile->FieldWriteStringNamed("Type", "Character");
                    mFile->FieldWriteBoolNamed("MultiLayer", true);
                    mFile->FieldWriteStringNamed("Flags", "Active");
                    mFile->FieldWriteStringNamed("Description", "Character");
                });
            }
        });
    });
}

// ----- Poses -----

void KFbxWriterFbx::WriteSceneGenericPersistence(KFbxScene& scene) {
    // With the "Character" option off, character poses neither get written nor count as a reason
    // to open the section. Document info alone is enough to open it.
    const bool characters = GetOption("Character", true);
    if (scene.GetPoseCount() == 0 && !scene.GetDocumentInfo() &&
        !(characters && scene.GetCharacterPoseCount() > 0))
        return;
    Block(*mFile, "SceneGenericPersistence", nullptr, [&] {
        if (characters) WriteCharacterPoses(scene);
        WritePoses(scene);
        WriteSceneInfo(scene.GetDocumentInfo());
    });
}

void KFbxWriterFbx::WriteCharacterPoses(KFbxScene& scene) {
    for (int i = 0; i < scene.GetCharacterPoseCount(); ++i) {
        KFbxObject* pose = scene.GetCharacterPose(i);
        if (!pose) continue;
        Block(*mFile, "Pose", pose->GetNameWithPrefix().GetBuffer(), [&] {
            mFile->FieldWriteStringNamed("Type", "CharacterPose");
            // The body of this block is a complete scene, exported into the same open file by
            // KFbxWriteCharacterPoseScene.
            Block(*mFile, "PoseScene", nullptr, [&] { WritePoseScene(*pose); });
        });
    }
}

void KFbxWriterFbx::WritePoses(KFbxScene& scene) {
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        const KFbxPose* pose = scene.GetPose(i);
        if (!pose) continue;
        Block(*mFile, "Pose", pose->GetNameWithPrefix().GetBuffer(), [&] {
            mFile->FieldWriteStringNamed("Type", pose->IsBindPose() ? "BindPose" : "RestPose");
            // The count must equal the number of PoseNode blocks that follow. WritePoseNodes
            // therefore writes one block for each index and skips none.
            mFile->FieldWriteIntNamed("NbPoseNodes", pose->GetCount());
            WritePoseNodes(*pose);
        });
    }
}

void KFbxWriterFbx::WritePoseNodes(const KFbxPose& pose) {
    for (int i = 0; i < pose.GetCount(); ++i)
        Block(*mFile, "PoseNode", nullptr, [&] {
            const KFbxNode* node = pose.GetNode(i);
            // A missing node is written with an empty name instead of being skipped, which keeps
            // NbPoseNodes true.
            mFile->FieldWriteStringNamed("Node", node ? node->GetNameWithPrefix() : KString());
            const KFbxMatrix& matrix = pose.GetMatrix(i);
            mFile->FieldWriteBegin("Matrix");
            // The 16 values go out one row index after the other: k = 6 reads Get(1, 2).
            for (int k = 0; k < 16; ++k) mFile->FieldWriteDouble(matrix.Get(k / 4, k % 4));
            mFile->FieldWriteEnd();
            // Only rest poses carry the flag; a reader of a bind pose finds no Local field.
            if (!pose.IsBindPose()) mFile->FieldWriteBoolNamed("Local", pose.IsLocalMatrix(i));
        });
}

void KFbxWriterFbx::WritePoseScene(KFbxObject& characterPose) {
    if (mFile) KFbxWriteCharacterPoseScene(mManager, mIOSettings, *mFile, characterPose);
}

// Exports the character pose's own scene into a file that is already open for writing. It turns
// off a set of export options and switches the file's format flag for the duration, then puts both
// back. Returns false if the object is not a character pose, has no scene, or the export fails.
bool KFbxWriteCharacterPoseScene(KFbxSdkManager* manager, KFbxIOSettings* settings, KFbx& file,
                                 KFbxObject& characterPose) {
    auto* pose = KFbxCast<KFbxCharacterPose>(&characterPose);
    KFbxScene* poseScene = pose ? pose->GetPoseScene() : nullptr;
    // Returning here is harmless because no setting has been changed yet. Past this point the
    // function must run to its end so that the restoring code is reached.
    if (!poseScene) return false;
    static const char* const OFF[] = {"Model", "Material",  "Texture",         "Shape",   "Gobo",
                                      "Pivot", "Animation", "Global_Settings", "EMBEDDED"};
    const auto path = [](const char* name) { return (KString("Export|AdvOptGrp|Fbx|") + name); };
    bool saved[std::size(OFF)] = {};
    // The old values are kept by position in OFF, and the loop at the end relies on the same
    // order. The settings pointer is tested in the condition, so without settings both loops do
    // nothing.
    for (size_t i = 0; settings && i < std::size(OFF); ++i) {
        saved[i] = settings->GetBoolProp(path(OFF[i]).GetBuffer(), false);
        settings->SetBoolProp(path(OFF[i]).GetBuffer(), false);
    }
    const bool preVersion6 = file.IsPreVersion6Format();
    // While this flag is set, code that asks the file for its format sees a version before 6;
    // WriteObjectAnimation, for instance, then picks key version 4004.
    file.SetPreVersion6Format(true);
    bool written = false;
    // A failed creation leaves written false and falls through, so that the flag and the options
    // are still restored.
    if (KFbxExporter* exporter = KFbxExporter::Create(manager, "")) {
        if (settings) exporter->SetIOSettings(settings);
        written = exporter->ExportToFbx(poseScene, &file);
        exporter->Destroy();
    }
    // The earlier value is restored, not simply false, since the outer export may itself be
    // running with the flag set.
    file.SetPreVersion6Format(preVersion6);
    for (size_t i = 0; settings && i < std::size(OFF); ++i)
        settings->SetBoolProp(path(OFF[i]).GetBuffer(), saved[i]);
    return written;
}

}  // namespace QOR::Fbx
