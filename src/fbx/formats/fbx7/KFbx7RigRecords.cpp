// The pose and constraint slot of the FBX 7 reader and writer: bind and rest poses ("Pose",
// one "PoseNode" block per node with its matrix), constraints of every kind ("Constraint",
// their properties; a parent-child constraint of version 101 carries its first offsets in
// "Offset"), characters (constraints of subtype "Character" with their link blocks, by group)
// and control set plugs ("ControlSetPlug"). A character pose keeps its scene in the older
// file form, which only the FBX 5 reader reads: until it is there, such a record is skipped
// with a warning.
#include <cstring>
#include <string>
#include <vector>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbx7RigRecords.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxRigReading.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"

namespace QOR::Fbx {

// Returned by reference so that a reader can be installed by assigning through the call. The
// function-local static is null until then and exists from the first call on, so another file's
// static initializer may fill it without depending on initialization order. ReadRigRecord tests it
// for null before calling.
KFbx7CharacterPoseReader& KFbx7GetCharacterPoseReader() {
    static KFbx7CharacterPoseReader reader = nullptr;
    return reader;
}

namespace {

// Used both as the version number written into the records and as the default when a record being
// read has no version field.
constexpr int RECORD_VERSION = 100;
// Path of the import setting that ReadConstraint looks up; a setting that is not there counts as
// on.
const char* const CONSTRAINT_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Constraint";

// The single-link fields of a character and their link ids.
const struct {
    // Reading and writing both walk this table, so a changed field name or id affects both
    // directions at once.
    const char* mField;
    int mId;
} SINGLE_LINKS[] = {
    {"REFERENCE", 67},      {"LEFT_FLOOR", 68},      {"RIGHT_FLOOR", 69},
    {"LEFT_HANDFLOOR", 88}, {"RIGHT_HANDFLOOR", 89},
};
// The group fields in writing order, with their groups (8 and 12 are not stored).
const struct {
    // The order of the rows is the order in the file, not that of the group numbers: "NECK" is
    // group 9 but follows "SPINE", group 2.
    const char* mField;
    int mGroup;
} GROUPS[] = {
    {"BASE", 0},      {"AUXILIARY", 1},  {"SPINE", 2},    {"NECK", 9},
    {"ROLL", 3},      {"SPECIAL", 4},    {"LEFTHAND", 5}, {"RIGHTHAND", 6},
    {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7},
};
// The first index is the offset kind that Offsets and OffsetProperty also take: 0 translation, 1
// rotation, 2 scaling, 3 parent rotation. The three must stay in step, or values end up in the
// wrong member.
const char* const OFFSET_FIELDS[4][3] = {
    {"TOFFSETX", "TOFFSETY", "TOFFSETZ"},
    {"ROFFSETX", "ROFFSETY", "ROFFSETZ"},
    {"SOFFSETX", "SOFFSETY", "SOFFSETZ"},
    {"PARENTROFFSETX", "PARENTROFFSETY", "PARENTROFFSETZ"},
};

// The index arrays of a selection node by component (vertex, edge, polygon).
const char* const SELECTION_ARRAYS[] = {"VertexIndexArray", "EdgeIndexArray", "PolygonIndexArray"};

// Gives a pointer into the caller's link, so a write through it changes that link. The index must
// be 0 to 3; it is not checked.
KFbxVector4* Offsets(KFbxCharacterLink& link, int which) {
    KFbxVector4* all[4] = {&link.mOffsetT, &link.mOffsetR, &link.mOffsetS, &link.mParentROffset};
    return all[which];
}

// The property that mirrors the vector Offsets gives for the same index. It may be an invalid
// handle, so callers test IsValid before using it.
KFbxProperty* OffsetProperty(KFbxCharacterLink& link, int which) {
    KFbxProperty* all[4] = {&link.mPropertyOffsetT, &link.mPropertyOffsetR, &link.mPropertyOffsetS,
                            &link.mPropertyParentOffsetR};
    return all[which];
}

// True when id 0 resolves to a node. Poses and control set plugs are read only then, and the
// warning about a skipped pose relies on it, since it dereferences the object found under id 0.
bool InScene(KFbxReaderFbx7Impl& reader) {
    return KFbxCast<KFbxNode>(reader.FindObject(0)) != nullptr;
}

// Cuts at the first "::" only: "Model::Hips" gives "Hips", "A::B::C" gives "B::C", and a text
// without colons comes back whole. Null gives an empty string.
std::string StripPrefix(const char* text) {
    const std::string value = text ? text : "";
    const size_t colons = value.find("::");
    return colons == std::string::npos ? value : value.substr(colons + 2);
}

// ----- Reading -----

void ReadPose(KFbxReaderFbx7Impl& reader, KFbxPose& pose) {
    // The caller must have set the bind flag already, because the "Local" field below is looked at
    // only for a rest pose.
    KFbx& fbx = *reader.GetFbx();
    reader.ReadObjectProperties(pose);
    const int count = fbx.FieldReadIntNamed("NbPoseNodes", 0);
    const int present = fbx.FieldGetInstanceCount("PoseNode");
    // Bounded by the stored count and by the blocks really present: a count of 5 with 3 blocks
    // reads 3, and a record without "NbPoseNodes" reads none.
    for (int i = 0; i < count && i < present; ++i) {
        // A field that did not open must not be closed, so the loop moves on without reaching
        // FieldReadEnd. The same pairing of begin and end holds for every field and block read
        // here.
        if (!fbx.FieldReadBeginAt("PoseNode", i)) continue;
        if (fbx.FieldReadBlockBegin()) {
            const int64_t id = fbx.FieldReadInt64Named("Node", 0);
            KFbxMatrix matrix;
            if (fbx.FieldReadBegin("Matrix")) {
                int n = 0;
                const double* values = fbx.FieldReadDoubleArray(n);
                // The values are stored row by row: value 6 goes to row 1, column 2. A short array
                // is filled up with zeros, so 12 values leave row 3 all zero.
                for (int k = 0; k < 16; ++k)
                    matrix.Set(k / 4, k % 4, values && k < n ? values[k] : 0.0);
                fbx.FieldReadEnd();
            }
            const bool local = pose.IsRestPose() && fbx.FieldReadIntNamed("Local", 0) != 0;
            // An id of -1 stands for no node. An entry whose id is unknown or belongs to something
            // other than a node is dropped, while the rest of the pose is still read.
            KFbxNode* node = id == -1 ? nullptr : KFbxCast<KFbxNode>(reader.FindObject(id));
            if (node) pose.Add(node, matrix, local, true);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
}

void ReadSelectionNode(KFbxReaderFbx7Impl& reader, KFbxSelectionNode& node) {
    // The template comes first so that the record's own property values, read after it, replace
    // the template's.
    KFbx& fbx = *reader.GetFbx();
    reader.ApplyTemplate(node);
    fbx.FieldReadIntNamed("SelectionNode", RECORD_VERSION);
    reader.ReadObjectProperties(node);
    KFbxReadSelectionNodeContent(fbx, node);
}

// Indexed by axis, x to z, and shared by ReadLinkLimits and KFbxWriteCharacterLinkLimits.
const char* const MIN_ENABLE[] = {"XMINENABLE", "YMINENABLE", "ZMINENABLE"};
const char* const MAX_ENABLE[] = {"XMAXENABLE", "YMAXENABLE", "ZMAXENABLE"};

// Reads x, y and z and leaves the fourth component as it was in either case. When the field is
// absent, the flag decides between zeroing the three and keeping what the caller had.
void Read3(KFbx& fbx, const char* name, KFbxVector4& out, bool zeroWhenAbsent) {
    if (!fbx.FieldReadBegin(name)) {
        if (zeroWhenAbsent) out = KFbxVector4(0, 0, 0, out[3]);
        return;
    }
    for (int k = 0; k < 3; ++k) out[k] = fbx.FieldReadDouble();
    fbx.FieldReadEnd();
}

// The "ROTATIONSPACE" block of a link: present, the rotation space is active.
void ReadLinkLimits(KFbx& fbx, KFbxCharacterLink& link) {
    // The presence of the field is itself the flag. Without it the other limit members keep their
    // values and only the flag is cleared.
    link.mHasRotSpace = fbx.FieldReadBegin("ROTATIONSPACE");
    if (!link.mHasRotSpace) return;
    if (fbx.FieldReadBlockBegin()) {
        // An absent "PRE" or "POST" keeps the rotation the link already had, whereas absent "MIN"
        // and "MAX" become zero.
        Read3(fbx, "PRE", link.mPreRotation, false);
        Read3(fbx, "POST", link.mPostRotation, false);
        link.mAxisLen = fbx.FieldReadDoubleNamed("AXISLEN", 0.0);
        link.mRotOrder = fbx.FieldReadIntNamed("ORDER", 0);
        for (int k = 0; k < 3; ++k) {
            link.mRLimitsMinActive[k] = fbx.FieldReadIntNamed(MIN_ENABLE[k], 0) != 0;
            link.mRLimitsMaxActive[k] = fbx.FieldReadIntNamed(MAX_ENABLE[k], 0) != 0;
        }
        Read3(fbx, "MIN", link.mRLimitsMin, true);
        Read3(fbx, "MAX", link.mRLimitsMax, true);
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
}

// Works on a copy of the link, which keeps members the file does not give here, such as the node,
// and hands it back through SetCharacterLink at the end. The link's properties are set directly on
// the live link, so both views hold the same values. An id the character has no link for is
// ignored.
void ReadCharacterLink(KFbx& fbx, KFbxCharacter& character, int id) {
    KFbxCharacterLink* link = character.GetLink(id);
    if (!link) return;
    KFbxCharacterLink value = *link;
    const std::string name = fbx.FieldReadStringNamed("NAME", "");
    // An absent or empty name leaves the present template name alone; it does not clear it.
    if (!name.empty()) {
        value.mTemplateName = name.c_str();
        if (link->mPropertyTemplateName.IsValid()) {
            const KString text(name.c_str());
            link->mPropertyTemplateName.Set(&text, eFbxKString);
        }
    }
    for (int which = 0; which < 4; ++which) {
        // The vector belongs to the copy, while the property below belongs to the live link.
        KFbxVector4& offset = *Offsets(value, which);
        // Scaling (kind 2) defaults to 1 and the other kinds to 0, so a link without offset fields
        // ends up with a neutral offset: 0, 0, 0 for translation and 1, 1, 1 for scaling.
        const double defaultValue = which == 2 ? 1.0 : 0.0;
        for (int k = 0; k < 3; ++k)
            offset[k] = fbx.FieldReadDoubleNamed(OFFSET_FIELDS[which][k], defaultValue);
        KFbxProperty& property = *OffsetProperty(*link, which);
        if (property.IsValid()) {
            const KFbxDouble3 xyz{{offset[0], offset[1], offset[2]}};
            property.Set(&xyz, eFbxVector);
        }
    }
    ReadLinkLimits(fbx, value);
    // Must come last: the template name, offsets and limits gathered in the copy reach the
    // character only here.
    character.SetCharacterLink(id, value, false);
}

// Handles two forms of "LINK" field. With names, each name is looked up to find its link id;
// without names, the position counts, so the third "LINK" is element 2 of the given group. An
// empty group returns at once.
void ReadCharacterGroup(KFbx& fbx, KFbxCharacter& character, int group) {
    const int count = fbx.FieldGetInstanceCount("LINK");
    if (count == 0) return;
    bool byName = false;
    if (fbx.FieldReadBeginAt("LINK", 0)) {
        // The first "LINK" alone decides the form for the whole group. It is closed again here,
        // and the loop below opens it afresh from index 0.
        byName = !StripPrefix(fbx.FieldReadString()).empty();
        fbx.FieldReadEnd();
    }
    int current = group;
    for (int i = 0; i < count; ++i) {
        if (!fbx.FieldReadBeginAt("LINK", i)) continue;
        int id = -1;
        if (byName) {
            const std::string name = StripPrefix(fbx.FieldReadString());
            // The lookup is handed the group of the last match and may answer with another one,
            // which then becomes the group for the next name. A name that is not found leaves the
            // id at -1 and its block unread.
            int found = current, index = -1;
            if (KFbxCharacter::FindCharacterGroupIndexByName(name.c_str(), true, found, index)) {
                current = found;
                id = KFbxCharacter::GetCharacterGroupElementByIndex(found, index);
            }
        } else {
            id = KFbxCharacter::GetCharacterGroupElementByIndex(group, i);
        }
        // The id is tested first, so that no block is opened for a link that cannot be placed; the
        // field itself is closed in either case.
        if (id >= 0 && fbx.FieldReadBlockBegin()) {
            ReadCharacterLink(fbx, character, id);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
}

}  // namespace

// The indices are appended to the node's arrays, so the node should be a new one: reading into the
// same node twice would double its selection. An absent array leaves its component untouched.
void KFbxReadSelectionNodeContent(KFbx& fbx, KFbxSelectionNode& node) {
    // "Node" names the selected object, which the connections give.
    node.mIsTheNodeInSet = fbx.FieldReadIntNamed("IsTheNodeInSet", 0) != 0;
    for (int component = 0; component < 3; ++component) {
        if (!fbx.FieldReadBegin(SELECTION_ARRAYS[component])) continue;
        std::vector<int>& indices = *node.GetIndexArray(component);
        const KFbxFieldNumbers<int32_t> values(fbx);
        indices.insert(indices.end(), values.Data(), values.Data() + values.Count());
        fbx.FieldReadEnd();
    }
}

// Expects the character's block to be open and its properties to exist already. It takes the three
// flags first, then the single links, then the groups; fields are looked up by name, so their
// order in the file does not matter.
void KFbxReadCharacterContent(KFbx& fbx, KFbxCharacter& character) {
    for (const auto& [field, property] : {std::pair{"CHARACTERIZE", &character.Characterize},
                                          std::pair{"LOCK_XFORM", &character.LockXForm},
                                          std::pair{"LOCK_PICK", &character.LockPick}}) {
        if (!property->IsValid()) continue;
        // An absent flag counts as 0 and is still set, so it switches the property off and does
        // not leave its earlier value.
        const bool value = fbx.FieldReadIntNamed(field, 0) != 0;
        property->Set(&value, eFbxBool);
    }
    for (const auto& single : SINGLE_LINKS) {
        if (!fbx.FieldReadBegin(single.mField)) continue;
        if (fbx.FieldReadBlockBegin()) {
            ReadCharacterLink(fbx, character, single.mId);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
    // Each group field holds a block of "LINK" fields, whereas a single-link field holds the
    // link's content directly; hence the different helpers.
    for (const auto& group : GROUPS) {
        if (!fbx.FieldReadBegin(group.mField)) continue;
        if (fbx.FieldReadBlockBegin()) {
            ReadCharacterGroup(fbx, character, group.mGroup);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
}

// The six numbers are rotation x, y, z followed by translation x, y, z. They go to the first
// property whose name ends in ".Offset R" and to its ".Offset T" partner, so the constraint's
// properties must have been read before this runs.
void KFbxReadConstraintOffsets(KFbx& fbx, KFbxConstraint& constraint) {
    // The order of the tests matters: "Offset" is opened last, so leaving here never leaves a
    // field open. A record without "Version" gives 0 and is left alone.
    if (constraint.GetConstraintType() != KFbxConstraint::ePARENT ||
        fbx.FieldReadIntNamed("Version", 0) != 101 || !fbx.FieldReadBegin("Offset"))
        return;
    double values[6] = {};
    const int count = fbx.FieldGetValueCount();
    // Missing numbers stay zero: with four values the rotation is complete and the translation is
    // (fourth value, 0, 0). Numbers after the sixth are ignored.
    for (int i = 0; i < 6 && i < count; ++i) values[i] = fbx.FieldReadDouble();
    fbx.FieldReadEnd();
    for (KFbxProperty property = constraint.GetFirstProperty(); property.IsValid();
         property = constraint.GetNextProperty(property)) {
        const std::string name = property.GetName().GetBuffer();
        const std::string suffix = ".Offset R";
        // The length test keeps the subtraction from wrapping around for names shorter than the
        // nine-character suffix. For "Arm.Offset R", 12 - 9 leaves "Arm", and the partner is
        // "Arm.Offset T".
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const KFbxDouble3 rotation{{values[0], values[1], values[2]}};
        property.Set(&rotation, eFbxVector);
        KFbxProperty translation = constraint.FindProperty(
            (name.substr(0, name.size() - suffix.size()) + ".Offset T").c_str());
        const double t[4] = {values[3], values[4], values[5], 0.0};
        if (translation.IsValid()) translation.Set(t, eFbxVector4);
        // Only the first source gets the offsets; later ".Offset R" properties keep what the
        // property block gave them.
        break;
    }
}

// ----- Writing, shared with the FBX 6 writer -----

void KFbxWriteSelectionNodeContent(KFbx& fbx, const KFbxSelectionNode& node) {
    // With nothing connected, the selection node's own name is written after the "Model::" prefix,
    // so the field is never left out.
    const KFbxObject* selected = node.RootProperty.GetSrcObjectAny(0);
    fbx.FieldWriteStringNamed("Node",
                              (KString("Model::") + (selected ? selected : &node)->GetName()));
    fbx.FieldWriteIntNamed("IsTheNodeInSet", node.mIsTheNodeInSet ? 1 : 0);
    for (int component = 0; component < 3; ++component) {
        const std::vector<int>& indices =
            *const_cast<KFbxSelectionNode&>(node).GetIndexArray(component);
        // An empty component gets no field; on reading, the absent field leaves that array empty.
        if (indices.empty()) continue;
        fbx.FieldWriteBegin(SELECTION_ARRAYS[component]);
        for (int index : indices) fbx.FieldWriteInt(index);
        fbx.FieldWriteEnd();
    }
}

// Selection nodes are listed before directly connected objects, whatever order they were connected
// in. The prefix tells the two kinds of member apart.
void KFbxWriteSelectionSetMembers(KFbx& fbx, const KFbxSelectionSet& set) {
    std::vector<KFbxSelectionNode*> nodes;
    std::vector<KFbxObject*> objects;
    set.GetSelectionNodesAndDirectObjects(nodes, objects);
    fbx.FieldWriteIntNamed("NbMembers", set.RootProperty.GetSrcObjectCountAny());
    for (const KFbxSelectionNode* node : nodes)
        fbx.FieldWriteStringNamed("Member", KString("SelectionNode::") + node->GetName());
    for (const KFbxObject* object : objects)
        fbx.FieldWriteStringNamed("Member", KString("Model::") + object->GetName());
}

// Writes the block that ReadLinkLimits reads. The caller decides whether to call it, since the
// mere presence of the field switches the rotation space on. Limits are written even where their
// enable flag is 0, so their values survive a round trip.
void KFbxWriteCharacterLinkLimits(KFbx& fbx, const KFbxCharacterLink& link) {
    const auto write3 = [&](const char* name, const KFbxVector4& value) {
        fbx.FieldWriteBegin(name);
        for (int k = 0; k < 3; ++k) fbx.FieldWriteDouble(value[k]);
        fbx.FieldWriteEnd();
    };
    fbx.FieldWriteBegin("ROTATIONSPACE");
    fbx.FieldWriteBlockBegin();
    write3("PRE", link.mPreRotation);
    write3("POST", link.mPostRotation);
    fbx.FieldWriteDoubleNamed("AXISLEN", link.mAxisLen);
    fbx.FieldWriteIntNamed("ORDER", link.mRotOrder);
    for (int k = 0; k < 3; ++k) fbx.FieldWriteIntNamed(MIN_ENABLE[k], link.mRLimitsMinActive[k]);
    for (int k = 0; k < 3; ++k) fbx.FieldWriteIntNamed(MAX_ENABLE[k], link.mRLimitsMaxActive[k]);
    write3("MIN", link.mRLimitsMin);
    write3("MAX", link.mRLimitsMax);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

bool KFbxWriteCharacterLink(KFbx& fbx, KFbxCharacter& character, int id, const char* linkName,
                            const KFbxLinkNodeTest& written) {
    // A link is worth keeping when its node passes the caller's test or when it has a template
    // name. A link whose node is left out of the file and that has no template name is dropped.
    KFbxCharacterLink* link = character.GetLink(id);
    const bool kept =
        link && ((link->mNode && written(link->mNode)) || !link->mTemplateName.IsEmpty());
    // In a group, a dropped link leaves no trace. For a single link (null name) the caller has
    // already opened the field, so its block is still written, but empty. The result tells whether
    // there was any content.
    if (linkName && !kept) return false;
    if (linkName) {
        fbx.FieldWriteBegin("LINK");
        fbx.FieldWriteString(linkName);
    }
    fbx.FieldWriteBlockBegin();
    if (kept) {
        // Where an offset property exists, its value wins over the plain member and is stored back
        // into the link first, so the fields below write the current numbers. This is why the
        // character is not const.
        for (int which = 0; which < 4; ++which) {
            const KFbxProperty& property = *OffsetProperty(*link, which);
            if (property.IsValid()) {
                const KFbxDouble3 value = property.GetDouble3();
                *Offsets(*link, which) =
                    KFbxVector4(value.mData[0], value.mData[1], value.mData[2]);
            }
        }
        if (!link->mTemplateName.IsEmpty()) fbx.FieldWriteStringNamed("NAME", link->mTemplateName);
        for (int which = 0; which < 4; ++which)
            for (int k = 0; k < 3; ++k)
                fbx.FieldWriteDoubleNamed(OFFSET_FIELDS[which][k], (*Offsets(*link, which))[k]);
        if (link->mHasRotSpace) KFbxWriteCharacterLinkLimits(fbx, *link);
    }
    fbx.FieldWriteBlockEnd();
    if (linkName) fbx.FieldWriteEnd();
    return kept;
}

void KFbxWriteCharacterGroup(KFbx& fbx, KFbxCharacter& character, int group,
                             const KFbxLinkNodeTest& written) {
    // Each link goes out under its name in the group, which is what lets ReadCharacterGroup find
    // it by name even when links before it were dropped.
    for (int i = 0; i < KFbxCharacter::GetCharacterGroupCount(group); ++i)
        KFbxWriteCharacterLink(fbx, character,
                               KFbxCharacter::GetCharacterGroupElementByIndex(group, i),
                               KFbxCharacter::GetCharacterGroupNameByIndex(group, i), written);
}

// Counterpart of KFbxReadCharacterContent, using the same tables. The test passed in decides which
// nodes count as being in the file, so each file format can apply its own rule.
void KFbxWriteCharacterContent(KFbx& fbx, KFbxCharacter& character,
                               const KFbxLinkNodeTest& written) {
    fbx.FieldWriteIntNamed("CHARACTERIZE", character.Characterize.GetBoolValue() ? 1 : 0);
    fbx.FieldWriteIntNamed("LOCK_XFORM", character.LockXForm.GetBoolValue() ? 1 : 0);
    fbx.FieldWriteIntNamed("LOCK_PICK", character.LockPick.GetBoolValue() ? 1 : 0);
    for (const auto& single : SINGLE_LINKS) {
        fbx.FieldWriteBegin(single.mField);
        KFbxWriteCharacterLink(fbx, character, single.mId, nullptr, written);
        fbx.FieldWriteEnd();
    }
    for (const auto& group : GROUPS) {
        fbx.FieldWriteBegin(group.mField);
        // The block is written even when the group has no link to keep.
        fbx.FieldWriteBlockBegin();
        KFbxWriteCharacterGroup(fbx, character, group.mGroup, written);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
}

namespace {

void ReadCharacter(KFbxReaderFbx7Impl& reader, KFbxCharacter& character) {
    // The property block comes first, so the flags and link values of the character's own fields
    // have the last word.
    reader.ReadObjectProperties(character);
    KFbxReadCharacterContent(*reader.GetFbx(), character);
}

// Returns false, with nothing read, when the import option is off; the caller then disposes of the
// constraint. Without settings, constraints are read. Characters take another path and are not
// subject to this option.
bool ReadConstraint(KFbxReaderFbx7Impl& reader, KFbxConstraint& constraint) {
    const KFbxIOSettings* settings = reader.GetIOSettings();
    if (settings && !settings->GetBoolProp(CONSTRAINT_OPTION, true)) return false;
    reader.ReadObjectProperties(constraint);
    KFbxReadConstraintOffsets(*reader.GetFbx(), constraint);
    return true;
}

// Chooses by field name, then by subtype. Null hands the record back to be read as a generic
// object, so a record that must be dropped needs a plain placeholder object as its result instead.
// Where a template is applied, that happens before the record's own values are read.
KFbxObject* ReadRigRecord(KFbxReaderFbx7Impl& reader, const char* fieldName, const char* subType,
                          const char* name) {
    KFbxSdkManager* manager = reader.GetSdkManager();
    if (!manager || !reader.GetFbx()) return nullptr;
    if (std::strcmp(fieldName, "Pose") == 0) {
        if (!InScene(reader)) return nullptr;
        const bool bind = std::strcmp(subType, "BindPose") == 0;
        if (!bind && std::strcmp(subType, "RestPose") != 0) {
            // Any subtype other than the bind and rest pose goes to the installed reader; with
            // none installed, or when it returns null, the warning is given.
            KFbx7CharacterPoseReader read = KFbx7GetCharacterPoseReader();
            KFbxObject* pose = read ? read(reader, name) : nullptr;
            if (!pose)
                KFbx7Warn(*reader.FindObject(0), "Fbx7PoseSkipped",
                          ("The pose \"" + std::string(name) + "\" of kind \"" + subType +
                           "\" cannot be read and is skipped.")
                              .c_str());
            // A skipped record is not read as a generic object either.
            return pose ? pose : manager->CreateObject(KFbxObject::ClassId, name);
        }
        KFbxPose* pose = KFbxPose::Create(manager, name);
        if (!pose) return nullptr;
        // Needed before ReadPose, which asks the pose whether it is a rest pose.
        pose->SetIsBindPose(bind);
        reader.ApplyTemplate(*pose);
        ReadPose(reader, *pose);
        return pose;
    }
    if (std::strcmp(fieldName, "ControlSetPlug") == 0) {
        if (!InScene(reader) || std::strcmp(subType, "ControlSetPlug") != 0) return nullptr;
        KFbxControlSetPlug* plug = KFbxControlSetPlug::Create(manager, name);
        if (!plug) return nullptr;
        reader.ApplyTemplate(*plug);
        reader.GetFbx()->FieldReadIntNamed("Version", RECORD_VERSION);
        reader.ReadObjectProperties(*plug);
        return plug;
    }
    if (std::strcmp(fieldName, "SelectionNode") == 0) {
        KFbxSelectionNode* node = KFbxSelectionNode::Create(manager, name);
        if (node) ReadSelectionNode(reader, *node);
        return node;
    }
    if (std::strcmp(fieldName, "Collection") == 0) {
        // Any subtype other than "SelectionSet" gives a plain collection.
        const bool selection = std::strcmp(subType, "SelectionSet") == 0;
        KFbxObject* collection =
            selection ? static_cast<KFbxObject*>(KFbxSelectionSet::Create(manager, name))
                      : static_cast<KFbxObject*>(KFbxCollection::Create(manager, name));
        if (!collection) return nullptr;
        reader.ApplyTemplate(*collection);
        reader.GetFbx()->FieldReadIntNamed(selection ? "Collection" : "Version", RECORD_VERSION);
        reader.ReadObjectProperties(*collection);
        // The members come from the connections.
        return collection;
    }
    if (std::strcmp(fieldName, "Constraint") != 0) return nullptr;
    // Tested before the class lookup, because a character has link blocks that the general
    // constraint path does not read.
    if (std::strcmp(subType, "Character") == 0) {
        KFbxCharacter* character = KFbxCharacter::Create(manager, name);
        if (!character) return nullptr;
        reader.ApplyTemplate(*character);
        ReadCharacter(reader, *character);
        return character;
    }
    // The subtype picks the concrete class registered under that file type name. An unknown
    // subtype, or one whose class is not a constraint, falls back to generic reading.
    KFbxClassId classId = manager->FindClassByFbxTypeName("Constraint", subType);
    if (!classId.IsValid() || !classId.Is(KFbxConstraint::ClassId)) return nullptr;
    auto* constraint = KFbxCast<KFbxConstraint>(manager->CreateObject(classId, name));
    if (!constraint) return nullptr;
    reader.ApplyTemplate(*constraint);
    if (ReadConstraint(reader, *constraint)) return constraint;
    // The constraint was made before the option was known, so it has to be removed again before
    // the placeholder takes its name.
    constraint->Destroy();
    // Constraints switched off: the record yields no object of its own.
    return manager->CreateObject(KFbxObject::ClassId, name);
}

// ----- Writing -----

bool IsPlainCollection(const KFbxObject& object) {
    // Compares the exact class. A cast would also match every class derived from the collection
    // and claim objects this slot does not write.
    return object.GetRuntimeClassId() == KFbxCollection::ClassId;
}

// Must match the passes of WriteRigRecords: the generic writer skips whatever is claimed here, so
// a kind added only here would be missing from the file. Constraints and characters stay claimed
// even when their export option is off, so they are not written as generic objects instead.
bool HandlesRig(const KFbxObject& object) {
    return KFbxCast<KFbxPose>(&object) || KFbxCast<KFbxConstraint>(&object) ||
           KFbxCast<KFbxControlSetPlug>(&object) || KFbxCast<KFbxSelectionNode>(&object) ||
           KFbxCast<KFbxSelectionSet>(&object) || IsPlainCollection(object);
}

void WriteSelectionNode(KFbxWriterFbx7Impl& writer, const KFbxSelectionNode& node) {
    KFbx& fbx = *writer.GetFbx();
    // The header opens the record's field, which the last FieldWriteEnd closes. When it fails,
    // nothing is open and the function must leave at once.
    if (!writer.WriteObjectHeader(node, "SelectionNode", "")) return;
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("SelectionNode", RECORD_VERSION);
    writer.WriteObjectProperties(node);
    KFbxWriteSelectionNodeContent(fbx, node);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

void WriteCollection(KFbxWriterFbx7Impl& writer, KFbxObject& collection) {
    KFbx& fbx = *writer.GetFbx();
    // Null for a plain collection, which then gets an empty subtype and no member list.
    const KFbxSelectionSet* set = KFbxCast<KFbxSelectionSet>(&collection);
    if (!writer.WriteObjectHeader(collection, "Collection", set ? "SelectionSet" : "")) return;
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", RECORD_VERSION);
    writer.WriteObjectProperties(collection);
    if (set) KFbxWriteSelectionSetMembers(fbx, *set);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

void WritePose(KFbxWriterFbx7Impl& writer, const KFbxPose& pose) {
    KFbx& fbx = *writer.GetFbx();
    if (!writer.WriteObjectHeader(pose, "Pose", pose.GetTypeName().GetBuffer())) return;
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteStringNamed("Type", pose.GetTypeName());
    fbx.FieldWriteIntNamed("Version", RECORD_VERSION);
    writer.WriteObjectProperties(pose);
    // ReadPose never reads more blocks than this number, so it has to cover each block written by
    // the loop.
    fbx.FieldWriteIntNamed("NbPoseNodes", pose.GetCount());
    for (int i = 0; i < pose.GetCount(); ++i) {
        fbx.FieldWriteBegin("PoseNode");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteInt64Named("Node", writer.GetObjectId(pose.GetNode(i)));
        double values[16];
        // Row by row, as ReadPose expects: value 13 is row 3, column 1.
        for (int k = 0; k < 16; ++k) values[k] = pose.GetMatrix(i).Get(k / 4, k % 4);
        fbx.FieldWriteBegin("Matrix");
        fbx.FieldWriteArrayDouble(16, values);
        fbx.FieldWriteEnd();
        if (pose.IsRestPose()) fbx.FieldWriteIntNamed("Local", pose.IsLocalMatrix(i) ? 1 : 0);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Collects the objects once and goes over them by kind: poses, selection nodes, collections,
// constraints with characters, then control set plugs. Objects already marked as written are
// skipped in each pass. A header that fails skips its object only, and the result is always true.
bool WriteRigRecords(KFbxWriterFbx7Impl& writer, KFbxDocument& document) {
    std::vector<KFbxObject*> all;
    writer.CollectObjects(document, all);
    KFbx& fbx = *writer.GetFbx();
    for (KFbxObject* object : all)
        if (const KFbxPose* pose = KFbxCast<KFbxPose>(object); pose && !writer.IsWritten(pose))
            WritePose(writer, *pose);
    for (KFbxObject* object : all)
        if (const auto* node = KFbxCast<KFbxSelectionNode>(object); node && !writer.IsWritten(node))
            WriteSelectionNode(writer, *node);
    for (KFbxObject* object : all)
        if ((KFbxCast<KFbxSelectionSet>(object) || IsPlainCollection(*object)) &&
            !writer.IsWritten(object))
            WriteCollection(writer, *object);
    const bool characters = writer.GetOption("Character", true);
    const bool constraints = writer.GetOption("Constraint", true);
    for (KFbxObject* object : all) {
        KFbxConstraint* constraint = KFbxConstraint::Cast(object);
        if (!constraint || writer.IsWritten(constraint)) continue;
        KFbxCharacter* character = KFbxCast<KFbxCharacter>(constraint);
        // The two options are independent: a character obeys only "Character", although it is a
        // constraint too, and other constraints obey only "Constraint".
        if (character ? !characters : !constraints) continue;
        // Kept in a local because its buffer is passed to the header and the same text is written
        // again as the "Type" field.
        const KString type = constraint->GetTypeName();
        if (!writer.WriteObjectHeader(*constraint, "Constraint", type.GetBuffer())) continue;
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteStringNamed("Type", type);
        fbx.FieldWriteIntNamed("MultiLayer", 0);
        writer.WriteObjectProperties(*constraint);
        // A link's node counts only if it is already written, so nodes must go out before this
        // slot runs; otherwise links without a template name would be dropped.
        if (character)
            KFbxWriteCharacterContent(fbx, *character,
                                      [&](const KFbxNode* node) { return writer.IsWritten(node); });
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    for (KFbxObject* object : all) {
        KFbxControlSetPlug* plug = KFbxCast<KFbxControlSetPlug>(object);
        if (!plug || writer.IsWritten(plug)) continue;
        if (!writer.WriteObjectHeader(*plug, "ControlSetPlug", "ControlSetPlug")) continue;
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteStringNamed("Type", plug->GetTypeName());
        fbx.FieldWriteIntNamed("MultiLayer", 0);
        writer.WriteObjectProperties(*plug);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    return true;
}

// A plug connected before its own properties were: the control set is taken again from the
// whole plug.
void TakeControlSets(KFbxReaderFbx7Impl&, KFbxDocument& document) {
    const int count = document.RootProperty.GetSrcObjectCount(KFbxCharacter::ClassId);
    for (int i = 0; i < count; ++i) {
        auto* character = static_cast<KFbxCharacter*>(
            document.RootProperty.GetSrcObject(KFbxCharacter::ClassId, i));
        // Goes through the plugs connected to each character. With several plugs, the control set
        // is taken from each in turn, the last one coming last.
        for (int s = 0; s < character->RootProperty.GetSrcObjectCount(KFbxControlSetPlug::ClassId);
             ++s) {
            auto* plug = static_cast<KFbxControlSetPlug*>(
                character->RootProperty.GetSrcObject(KFbxControlSetPlug::ClassId, s));
            character->GetControlSet().FromPlug(plug);
        }
    }
}

// The initializer runs during static initialization and fills the slot as a side effect; the
// constant exists only to give it a place to run. Files must not be read or written through the
// slot before that.
const bool g_installed = [] {
    KFbx7RecordHooks::Slot& slot = KFbx7GetRecordHooks().mPosesAndConstraints;
    slot.mRead = &ReadRigRecord;
    slot.mHandles = &HandlesRig;
    slot.mWrite = &WriteRigRecords;
    slot.mFinish = &TakeControlSets;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
