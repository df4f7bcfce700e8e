// Constraints of FBX 6 files, characters with their link blocks among them, and the weighted
// maps between geometries.
#include <string>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbxRigReading.h"
#include "fbx/geometry/KFbxGeometryWeightedMap.h"
#include "fbx/geometry/KFbxWeightTable.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

// Constraints come out in the order of ByReferenceDepth, so one with a smaller reference depth
// precedes one with a larger depth. The option check is made per object, because characters and
// other constraint types arrive in the same list.
void KFbxWriterFbx6::WriteConstraints(KFbxDocument* document) {
    for (KFbxObject* object : ByReferenceDepth(document, KFbxConstraint::ClassId))
        if (!IsLeftOutByOption(object)) WriteConstraint(*static_cast<KFbxConstraint*>(object));
}

// The type decides the tail of the block: a character hands over to WriteCharacter, a parent
// constraint with a source gets its offset, and the rest end after the shared properties.
void KFbxWriterFbx6::WriteConstraint(KFbxConstraint& constraint) {
    WriteObjectHeader(constraint, "Constraint");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteStringNamed("Type", constraint.GetTypeName());
    mFile->FieldWriteIntNamed("MultiLayer", 0);
    WriteObjectPropertiesAndFlags(constraint);
    const int type = constraint.GetConstraintType();
    // Only the first source of a parent constraint is looked at; without one, no "Version" and no
    // "Offset" are written.
    const KFbxObject* source =
        type == KFbxConstraint::ePARENT ? constraint.GetConstraintSource(0) : nullptr;
    if (auto* character = KFbxCast<KFbxCharacter>(&constraint)) {
        WriteCharacter(*character);
    } else if (source) {
        mFile->FieldWriteIntNamed("Version", 101);
        // Rotation fills places 0 to 2 and translation 3 to 5, while the last three stay 0.
        // Rotation (0, 90, 0) with translation (1, 2, 3) gives 0, 90, 0, 1, 2, 3, 0, 0, 0. A
        // property that isn't found leaves its zeros.
        double offsets[9] = {};
        const KString name(source->GetName());
        // The offsets are found by the source's name: for a source called "Hips" the property is
        // "Hips.Offset R".
        const KFbxProperty rotation = constraint.FindProperty((name + ".Offset R").GetBuffer());
        const KFbxProperty translation = constraint.FindProperty((name + ".Offset T").GetBuffer());
        if (rotation.IsValid()) rotation.Get(offsets, eFbxVector);
        if (translation.IsValid()) translation.Get(offsets + 3, eFbxVector);
        mFile->FieldWriteBegin("Offset");
        mFile->FieldWriteDoubles(offsets, 9);
        mFile->FieldWriteEnd();
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

void KFbxWriterFbx6::WriteCharacter(KFbxCharacter& character) {
    const KFbxScene* scene = mScene;
    // The filter accepts only nodes of the scene being written; null nodes and nodes of another
    // scene are refused.
    KFbxWriteCharacterContent(*mFile, character, [scene](const KFbxNode* node) {
        return node && node->GetScene() == scene;
    });
}

void KFbxWriterFbx6::WriteGeometryWeightedMaps(KFbxDocument* document) {
    if (!GetOption("Model", true)) return;
    for (KFbxObject* object : ByReferenceDepth(document, KFbxGeometryWeightedMap::ClassId))
        WriteGeometryWeightedMap(*static_cast<KFbxGeometryWeightedMap*>(object));
}

void KFbxWriterFbx6::WriteGeometryWeightedMap(const KFbxGeometryWeightedMap& map) {
    using T = KFbxWeightTable;
    WriteObjectHeader(map, "GeometryWeightedMap");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteIntNamed("Version", 100);
    const T* table = map.GetValues();
    // Without a table both counts are 0 and the loop below doesn't run, so the record stays
    // complete but empty.
    const int sources = table ? table->GetCount(T::eSOURCE) : 0;
    mFile->FieldWriteIntNamed("SourceCount", sources);
    mFile->FieldWriteIntNamed("DestinationCount", table ? table->GetCount(T::eDESTINATION) : 0);
    for (int i = 0; i < sources; ++i) {
        const int count = table->GetRelationCount(T::eSOURCE, i);
        // Sources without relations get no record, which is why each record starts with its own
        // source index. Source 2 with relations (5, 0.25) and (7, 0.75) is written as 2, 2, 5,
        // 0.25, 7, 0.75.
        if (count <= 0) continue;
        mFile->FieldWriteBegin("IndexMapping");
        mFile->FieldWriteInt(i);
        mFile->FieldWriteInt(count);
        for (int k = 0; k < count; ++k) {
            const T::Relation* relation = table->GetRelation(T::eSOURCE, i, k);
            // A null relation still writes a pair, since the count written before it promises that
            // many.
            mFile->FieldWriteInt(relation ? relation->mIndex : 0);
            mFile->FieldWriteDouble(relation ? relation->mWeight : 0.0);
        }
        mFile->FieldWriteEnd();
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

}  // namespace QOR::Fbx
