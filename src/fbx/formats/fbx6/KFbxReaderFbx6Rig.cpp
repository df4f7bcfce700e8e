// Constraints, characters, containers, selection nodes and sets, binding tables and binding
// operators of FBX 6 files, and the plain version-and-properties objects.
#include <string>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/core/KFbxBindingTableBase.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxDeformerReading.h"
#include "fbx/formats/fbx7/KFbxRigReading.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxSelectionSet.h"

namespace QOR::Fbx {

namespace {

// Read with a default of true, so constraints are imported unless the settings turn this off.
const char* const CONSTRAINT_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Constraint";

}  // namespace

// With the option off this returns false before it reads a field, so the constraint keeps the
// state it came with. A reader without settings counts as having the option on.
bool KFbxReaderFbx6::ReadConstraint(KFbxConstraint& constraint) {
    if (mIOSettings && !mIOSettings->GetBoolProp(CONSTRAINT_OPTION, true)) return false;
    ReadObjectProperties(constraint, *mFile, true);
    KFbxReadConstraintOffsets(*mFile, constraint);
    return true;
}

bool KFbxReaderFbx6::ReadCharacter(KFbxCharacter& character) {
    ReadObjectProperties(character, *mFile, true);
    KFbxReadCharacterContent(*mFile, character);
    return true;
}

bool KFbxReaderFbx6::ReadContainer(KFbxContainer& container) {
    ReadVersionAndProperties(container);
    return KFbxReadContainerContent(*mFile, container);
}

bool KFbxReaderFbx6::ReadSelectionNode(KFbxSelectionNode& node) {
    // The number is read and dropped: no value of it changes how the node is read.
    mFile->FieldReadIntNamed("SelectionNode", 100);
    ReadObjectProperties(node, *mFile, true);
    KFbxReadSelectionNodeContent(*mFile, node);
    return true;
}

// Takes over the properties only. Both integers are dropped, and the set is not filled with its
// nodes here.
bool KFbxReaderFbx6::ReadSelectionSet(KFbxSelectionSet& set) {
    mFile->FieldReadIntNamed("Collection", 100);
    ReadObjectProperties(set, *mFile, true);
    mFile->FieldReadIntNamed("NbSelectionNodes", 0);
    return true;
}

// Also the first step of ReadBindingTable. The entries are read even when the properties fail, and
// the result tells about the properties alone.
bool KFbxReaderFbx6::ReadBindingOperator(KFbxBindingTableBase& bindingOperator) {
    mFile->FieldReadIntNamed("Version", 100);
    const bool properties = ReadObjectProperties(bindingOperator, *mFile, true);
    KFbxReadBindingEntries(*mFile, bindingOperator);
    return properties;
}

bool KFbxReaderFbx6::ReadBindingTable(KFbxBindingTableBase& table) {
    KFbx& file = *mFile;
    const bool properties = ReadBindingOperator(table);
    // Embedded shader files go into the media folder, each under its base name.
    KString absolute, relative;
    // Counts the files extracted, not those met, so a failed one leaves no gap in the lists: if
    // the second of three fails, they read "a|c". Both lists grow in the same step and so keep
    // matching positions.
    int extracted = 0;
    const int files = file.FieldGetInstanceCount("File");
    for (int i = 0; i < files; ++i) {
        // Each begin that succeeds needs its end before the next file, while one that fails must
        // not be ended. This is why the ends sit inside their own conditions.
        if (!file.FieldReadBeginAt("File", i)) continue;
        if (file.FieldReadBlockBegin()) {
            KString fileName(file.FieldReadStringNamed("Filename", ""));
            KString relativeName(file.FieldReadStringNamed("RelativeFilename", ""));
            if (file.FieldReadBegin("Content")) {
                if (ExtractMedia(table, fileName, relativeName)) {
                    if (extracted > 0) {
                        absolute += "|";
                        relative += "|";
                    }
                    absolute += fileName;
                    relative += relativeName;
                    ++extracted;
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    // Without an extracted file the two URLs keep what the properties gave them. The cast is
    // needed because the parameter is the base class, which binding operators share.
    if (extracted > 0) {
        if (KFbxBindingTable* shader = KFbxCast<KFbxBindingTable>(&table)) {
            shader->DescAbsoluteURL.Set(&absolute, eFbxKString);
            shader->DescRelativeURL.Set(&relative, eFbxKString);
        }
    }
    return properties;
}

// For objects that have nothing beyond a version and properties; the version is dropped.
bool KFbxReaderFbx6::ReadVersionedProperties(KFbxObject& object) {
    mFile->FieldReadIntNamed("Version", 100);
    return ReadObjectProperties(object, *mFile, true);
}

}  // namespace QOR::Fbx
