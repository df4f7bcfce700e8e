// The sections of an FBX 6 document write: definitions, property blocks, objects with their
// models and node attributes, connections, references, takes, the legacy settings block and
// the summary.
#include <algorithm>
#include <cstring>
#include <set>

#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxGeometryBase.h"
#include "fbx/geometry/KFbxGeometryWeightedMap.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxCollection.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Limits the object flag word to its low 20 bits. Bits above that are neither compared nor
// written: a word of 0x300004 is treated as 0x4.
constexpr uint32_t OBJECT_FLAG_MASK = 0xFFFFF;
// Flag value passed to GetObjectFlags to find objects that are left out of the file. The
// definitions, the object blocks and the connections test the same flag, so a test dropped in one
// place would give counts or links for objects that have no block.
constexpr uint32_t NOT_WRITTEN = 1;
const char* const SHORT_DASHES = "----------------------------------------------------";

// Answers false for a null object and for a class id that is not valid, so callers can test
// without guarding first.
bool IsKind(const KFbxObject* object, const KFbxClassId& classId) {
    return object && classId.IsValid() && object->GetRuntimeClassId().Is(classId);
}

// For fields that carry no values ahead of their block. A field with a name or type in front of
// the block writes FieldWriteBegin, its values and FieldWriteBlockBegin by hand, and shares only
// BlockEnd.
void BlockBegin(KFbx& file, const char* name) {
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
}

// Closes in the reverse order of opening: first the block, then the field that holds it. Each
// opened block needs exactly one call, on early exits too, or the nesting of what follows shifts.
void BlockEnd(KFbx& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Copies the connected source objects of one class into a list. Null entries are dropped, so
// callers dereference the results unchecked, and the loop over the result does not index the live
// connection list while objects are being written. The pointers stay owned by the scene.
std::vector<KFbxObject*> Sources(const KFbxObject& owner, const KFbxClassId& classId) {
    std::vector<KFbxObject*> out;
    const int count = owner.RootProperty.GetSrcObjectCount(classId);
    for (int i = 0; i < count; ++i)
        if (KFbxObject* object = owner.RootProperty.GetSrcObject(classId, i)) out.push_back(object);
    return out;
}

// Same as Sources, but without a class filter. CollectDefinitions, WriteGenericObjects and the
// connections section walk a document through this list, so they see the same objects.
std::vector<KFbxObject*> AllSources(const KFbxObject& owner) {
    std::vector<KFbxObject*> out;
    const int count = owner.RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i)
        if (KFbxObject* object = owner.RootProperty.GetSrcObjectAny(i)) out.push_back(object);
    return out;
}

}  // namespace

// ----- Definitions -----

bool Fbx6TypeDefinition::AddType(const char* typeName, const KFbxClassId& classId, bool runtime) {
    // An empty type name is refused before the total is touched, so such an object is not counted
    // at all. For accepted names mTotal grows by one per call, while a repeated name only raises
    // its entry's count: "Model", "Model", "Texture" gives a total of 3 in two entries. The class
    // id and runtime flag of the first call for a name are the ones kept.
    if (!typeName || !*typeName) return false;
    ++mTotal;
    if (Entry* entry = Find(typeName)) {
        ++entry->mCount;
        return true;
    }
    Entry entry;
    entry.mName = typeName;
    entry.mClassId = classId;
    entry.mRuntime = runtime;
    mEntries.push_back(entry);
    return true;
}

bool Fbx6TypeDefinition::AddObject(const KFbxObject& object) {
    // Groups by the file type name of the runtime class, so two classes that share a file type
    // name fall into one entry, which keeps the class id of the object met first.
    const KFbxClassId classId = object.GetRuntimeClassId();
    return AddType(classId.GetFbxFileTypeName(true), classId, object.HasRuntimeClass());
}

// Returns a pointer into the mEntries vector, or null for an unknown name. Adding or moving an
// entry can invalidate it, so use it at once and don't keep it.
Fbx6TypeDefinition::Entry* Fbx6TypeDefinition::Find(const char* typeName) {
    for (Entry& entry : mEntries)
        if (entry.mName == typeName) return &entry;
    return nullptr;
}

// Moves an entry to an index that is counted after the entry has been taken out. With A, B, C,
// moving C to 0 gives C, A, B. A negative index, or one past the shortened list, puts the entry
// last, and an unknown name changes nothing.
void Fbx6TypeDefinition::MoveType(const char* typeName, int position) {
    const auto found = std::find_if(mEntries.begin(), mEntries.end(),
                                    [&](const Entry& entry) { return entry.mName == typeName; });
    if (found == mEntries.end()) return;
    // Copied before the erase, because the erase destroys the element and invalidates the
    // iterator.
    const Entry entry = *found;
    mEntries.erase(found);
    if (position < 0 || size_t(position) > mEntries.size())
        mEntries.push_back(entry);
    else
        mEntries.insert(mEntries.begin() + position, entry);
}

// Counts the objects the document is expected to write, grouped by type. The filters mirror those
// of the object section: the root node, flagged objects, attributes and shapes that travel inside
// another block, and objects switched off by an option are not counted. The resulting table also
// steers WriteGenericObjects, which looks up the type of each object here.
void KFbxWriterFbx6::CollectDefinitions(KFbxDocument* document, Fbx6TypeDefinition& definitions) {
    if (KFbxDocumentInfo* info = document->GetDocumentInfo()) definitions.AddObject(*info);
    const KFbxObject* root = mScene ? mScene->GetRootNode() : nullptr;
    for (KFbxObject* object : AllSources(*document)) {
        if (object == root || object->GetObjectFlags(NOT_WRITTEN) || !IsSeparateObject(object) ||
            IsLeftOutByOption(object))
            continue;
        // Clusters stand in "Deformer" blocks: they are counted there, so that a reader that
        // looks for the blocks of each counted type finds them.
        if (IsKind(object, KFbxSubDeformer::ClassId))
            definitions.AddType("Deformer", object->GetRuntimeClassId(), object->HasRuntimeClass());
        else
            definitions.AddObject(*object);
    }
    // The position advances only for a type that is present, so the types found stay packed at the
    // front in this fixed order. With just "Material" and "Video" in the table they land at 0 and
    // 1.
    int position = 0;
    for (const char* name : {"Model", "Material", "Texture", "Video"})
        if (definitions.Find(name)) definitions.MoveType(name, position++);
    // Each name is sent to the end in turn, so those present finish in the order listed here.
    // MoveType ignores the absent ones, which is why no Find is needed.
    for (const char* name : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"})
        definitions.MoveType(name, -1);
}

void KFbxWriterFbx6::MarkGenericTypes(Fbx6TypeDefinition& definitions) {
    // The kinds that have a writer of their own; exclusive collections (display layers ...)
    // stay generic.
    const KFbxClassId written[] = {KFbxSurfaceMaterial::ClassId,
                                   KFbxVideo::ClassId,
                                   KFbxTexture::ClassId,
                                   KFbxImplementation::ClassId,
                                   KFbxBindingTable::ClassId,
                                   KFbxBindingOperator::ClassId,
                                   KFbxLayeredTexture::ClassId,
                                   KFbxCollection::ClassId,
                                   KFbxThumbnail::ClassId,
                                   KFbxCache::ClassId,
                                   KFbxDocument::ClassId,
                                   KFbxGeometry::ClassId,
                                   KFbxGeometryWeightedMap::ClassId,
                                   KFbxSkin::ClassId,
                                   KFbxCluster::ClassId,
                                   KFbxVertexCacheDeformer::ClassId,
                                   KFbxConstraint::ClassId,
                                   KFbxNode::ClassId,
                                   KFbxCharacterPose::ClassId,
                                   KFbxControlSetPlug::ClassId,
                                   KFbxPose::ClassId,
                                   KFbxNodeAttribute::ClassId,
                                   KFbxGenericNode::ClassId,
                                   KFbxGlobalSettings::ClassId,
                                   KFbxContainer::ClassId,
                                   KFbxSelectionNode::ClassId};
    // Clears mGeneric for each entry whose class is, or derives from, one in the table.
    // WriteGenericObjects then passes over these types and relies on their own writer, so a class
    // listed here without such a writer would vanish from the file without an error.
    for (Fbx6TypeDefinition::Entry& entry : definitions.GetEntries()) {
        // Tested ahead of the table, because an exclusive collection is also a KFbxCollection and
        // would otherwise lose its generic mark through that entry.
        if (KFbxCollectionExclusive::ClassId.IsValid() &&
            entry.mClassId.Is(KFbxCollectionExclusive::ClassId))
            continue;
        for (const KFbxClassId& classId : written)
            if (classId.IsValid() && entry.mClassId.Is(classId)) entry.mGeneric = false;
    }
}

// Writes one ObjectType block per table entry, with the class defaults in template mode, and one
// more for the plugins. The table has to be filled and put in order beforehand, as its order is
// the order in the file.
void KFbxWriterFbx6::WriteDefinitions(KFbxDocument* document, Fbx6TypeDefinition& definitions) {
    WriteBanner(" Object definitions");
    BlockBegin(*mFile, "Definitions");
    KBaseArray<KFbxPlugin*> plugins;
    if (mManager && mScene) mManager->GetObjectArray(plugins);
    mFile->FieldWriteIntNamed("Version", 100);
    // The plugins add one to the total however many there are, because they share a single
    // PluginParameters block. With 12 counted objects and 3 plugins this field says 13, while the
    // block itself says 3.
    mFile->FieldWriteIntNamed("Count", definitions.GetTotal() + (plugins.GetCount() > 0 ? 1 : 0));
    // Shared by all WritePropertyTemplate calls of this section, so the templates for attributes
    // held inside nodes are written once and not again for a second node type.
    bool nodeTemplatesDone = false;
    for (const Fbx6TypeDefinition::Entry& entry : definitions.GetEntries()) {
        mFile->FieldWriteBegin("ObjectType");
        mFile->FieldWriteString(entry.mName);
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteIntNamed("Count", entry.mCount);
        if (mTemplateMode) WritePropertyTemplate(entry.mClassId, document, nodeTemplatesDone);
        BlockEnd(*mFile);
    }
    if (plugins.GetCount() > 0) {
        mFile->FieldWriteBegin("ObjectType");
        mFile->FieldWriteString("PluginParameters");
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteIntNamed("Count", plugins.GetCount());
        BlockEnd(*mFile);
    }
    BlockEnd(*mFile);
}

// Writes the default properties of a class, which WriteProperties relies on when it leaves out
// inherited values in template mode. A class without a valid root property, or with no property
// below it, gets no template. For the node class it goes on to the classes of the attributes that
// live inside nodes.
void KFbxWriterFbx6::WritePropertyTemplate(const KFbxClassId& classId, KFbxDocument* document,
                                           bool& nodeTemplatesDone) {
    const KFbxProperty* root = classId.GetClassRootProperty();
    if (!root || !root->IsValid() || !root->GetChild().IsValid()) return;
    mFile->FieldWriteBegin("PropertyTemplate");
    mFile->FieldWriteString(classId.GetName());
    mFile->FieldWriteBlockBegin();
    BlockBegin(*mFile, mProperties70 ? "Properties70" : "Properties60");
    // Attribute properties carry the "N" flag here just as they do in an object's property block,
    // where they are mixed with those of the node.
    const bool attribute = classId.Is(KFbxNodeAttribute::ClassId);
    for (KFbxProperty property = root->GetFirstDescendant(); property.IsValid();
         property = root->GetNextDescendant(property))
        WriteProperty(property, attribute);
    BlockEnd(*mFile);
    BlockEnd(*mFile);
    // Attributes held inside a node are not counted as types of their own in CollectDefinitions,
    // so no ObjectType block would bring their defaults. Their templates are therefore placed
    // after the node's, within the same ObjectType block.
    if (!classId.Is(KFbxNode::ClassId) || nodeTemplatesDone) return;
    // Set before the recursion below, so the nested calls cannot start this part again.
    nodeTemplatesDone = true;
    std::vector<const void*> seen;
    for (KFbxObject* object : Sources(*document, KFbxNodeAttribute::ClassId)) {
        // Separate attributes are skipped here because they have their own entry in the
        // definitions and get their template there.
        if (IsSeparateObject(object)) continue;
        const KFbxClassId attributeClass = object->GetRuntimeClassId();
        // The class info pointer identifies the class, so many meshes on many nodes lead to one
        // mesh template.
        if (std::find(seen.begin(), seen.end(), attributeClass.GetInfo()) != seen.end()) continue;
        seen.push_back(attributeClass.GetInfo());
        WritePropertyTemplate(attributeClass, document, nodeTemplatesDone);
    }
}

// ----- Property blocks -----

void KFbxWriterFbx6::WriteProperty(const KFbxProperty& property, bool fromAttribute) {
    if (!property.IsValid() || property.GetFlag(PropertyFlag::NotSaved)) return;
    const KFbxDataType type = property.GetPropertyDataType();
    const char* registered = type.GetName() ? type.GetName() : "";
    const bool animatable = property.GetFlag(PropertyFlag::Animatable);
    const bool user = property.GetFlag(PropertyFlag::UserDefined);
    // An animatable property is written under its registered type name, any other under the more
    // general file type name.
    const KString typeName =
        animatable ? KString(registered) : KString(KFbxDataType::GetFileTypeName(type));
    KString flags;
    // The letters are added in a fixed order. An animated user property gives "A+U", a hidden
    // attribute property that can't be animated gives "HN". The "+" appears only behind an "A",
    // since the animated flag is not looked at otherwise.
    if (animatable) {
        flags += "A";
        if (property.GetFlag(PropertyFlag::Animated)) flags += "+";
    }
    if (user) flags += "U";
    if (property.GetFlag(PropertyFlag::Hidden)) flags += "H";
    if (fromAttribute) flags += "N";
    mFile->FieldWriteBegin("Property");
    mFile->FieldWriteString(property.GetHierarchicalName());
    mFile->FieldWriteString(typeName);
    // Only the 70 layout has this extra part. It stays empty when it would repeat the type name
    // just written, ignoring case, which is the case for each animatable property, as those
    // already use the registered name.
    if (mProperties70)
        mFile->FieldWriteString(typeName.CompareNoCase(registered) == 0 ? "" : registered);
    mFile->FieldWriteString(flags);
    const int code = property.GetTypeCode();
    // Types without a value end after the flags, and so get no limits or enum items either.
    if (!KFbxPropertyHasNoValue(type)) {
        KFbxWritePropertyValue(*mFile, property, code);
        // Limits only for a property that has them; one without stays without.
        if (KFbxPropertyHasLimits(code) && animatable && user && property.HasMinLimit() &&
            property.HasMaxLimit()) {
            // The two limits go together, minimum first. A property with just one of them writes
            // neither, because nothing in the field would tell which limit a lone number is.
            KFbxWritePropertyLimit(*mFile, code, property.GetMinLimit());
            KFbxWritePropertyLimit(*mFile, code, property.GetMaxLimit());
        }
        // A user enum has no class definition that could supply its item names, so they are stored
        // with the property in one string. Items Red, Green and Blue become "Red~Green~Blue".
        if (code == eFbxEnum && user) {
            KString items;
            for (int i = 0; i < property.GetEnumCount(); ++i) {
                if (i) items += "~";
                items += property.GetEnumValue(i);
            }
            mFile->FieldWriteString(items);
        }
    }
    mFile->FieldWriteEnd();
}

// Writes the property block of an object, leaving out what can be found elsewhere: values equal to
// those of a referenced object and, in template mode, values inherited from the class. For a node
// the properties of its attribute are appended to the same block, because such an attribute has no
// block of its own.
void KFbxWriterFbx6::WriteProperties(const KFbxObject& object) {
    const KFbxObject* reference = object.GetReferenceTo();
    const KFbxNode* node = KFbxCast<KFbxNode>(&object);
    const KFbxNodeAttribute* attribute =
        node && node->GetNodeAttributeCount() > 0 ? node->GetNodeAttribute() : nullptr;
    // A standalone geometry is written as a separate object with its own properties, so merging
    // them into the node's block would store them twice.
    if (attribute &&
        (static_cast<const KFbxObject*>(attribute) == &object || IsStandaloneGeometry(attribute)))
        attribute = nullptr;
    BlockBegin(*mFile, mProperties70 ? "Properties70" : "Properties60");
    const auto walk = [&](const KFbxObject& owner, bool fromAttribute) {
        for (KFbxProperty property = owner.GetFirstProperty(); property.IsValid();
             property = owner.GetNextProperty(property)) {
            // An object that references another writes just its differences. A property is dropped
            // when the referenced object has one of the same hierarchical name and an equal value;
            // one that is missing there is kept.
            if (reference) {
                const KFbxProperty other =
                    reference->FindPropertyHierarchical(property.GetHierarchicalName().GetBuffer());
                if (other.IsValid() && other.CompareValue(property)) continue;
            }
            // The inherited value already stands in the class template of the definitions. User
            // properties are exempt, since they belong to the single object and not to its class.
            if (mTemplateMode && property.IsValueInherited() &&
                !property.GetFlag(PropertyFlag::UserDefined))
                continue;
            WriteProperty(property, fromAttribute);
        }
    };
    // The object's own properties come first and unmarked, those of the attribute follow with the
    // "N" flag. That flag is what tells the two groups apart in the shared block.
    walk(object, false);
    if (attribute) walk(*attribute, true);
    BlockEnd(*mFile);
}

void KFbxWriterFbx6::WriteObjectFlags(const KFbxObject& object) {
    const uint32_t flags = object.GetObjectFlagWord() & OBJECT_FLAG_MASK;
    const KFbxObject* reference = object.GetReferenceTo();
    // Without a reference, a word of 0 is the default and is left out. With one, the word is left
    // out when it equals that of the referenced object, so an instance with 0 whose original has 4
    // does write its 0; otherwise the 4 would seem to apply.
    if (reference ? (reference->GetObjectFlagWord() & OBJECT_FLAG_MASK) == flags : flags == 0)
        return;
    mFile->FieldWriteIntNamed("ObjectFlags", int(flags));
}

bool KFbxWriterFbx6::WriteObjectPropertiesAndFlags(const KFbxObject& object) {
    // One progress step per object. WriteObjectsSection lifts the suppression while it runs and
    // sets it again at its end, so calls made later, such as those for the summary, do not push
    // the progress past the objects.
    if (mProgress && !mProgressSuppressed) mProgress->Add(1.0f, object.GetName());
    WriteProperties(object);
    WriteObjectFlags(object);
    return true;
}

// ----- Objects -----

bool KFbxWriterFbx6::IsStandaloneGeometry(const KFbxObject* object) {
    // True for geometry kinds that get an object block of their own even when a node holds them,
    // such as NURBS curves, NURBS surfaces or boundaries. Meshes, patches and KFbxNurb geometry
    // are excluded, as they are written inside the block of their model.
    return IsKind(object, KFbxNodeAttribute::ClassId) && IsKind(object, KFbxGeometry::ClassId) &&
           !IsKind(object, KFbxMesh::ClassId) && !IsKind(object, KFbxPatch::ClassId) &&
           !IsKind(object, KFbxNurb::ClassId);
}

bool KFbxWriterFbx6::IsSeparateObject(const KFbxObject* object) {
    // Shapes travel inside the block of their geometry.
    if (IsKind(object, KFbxShape::ClassId)) return false;
    // Tells whether an object has its own block in the file. An attribute that belongs to a node
    // has one only if it is a standalone geometry; one without a node has one in any case, since
    // there is no model to hold it. A mesh on a node thus gives false, a NURBS curve on a node
    // true. The definitions, objects and connections all depend on this one answer.
    const KFbxNodeAttribute* attribute = KFbxCast<KFbxNodeAttribute>(object);
    if (!attribute || !attribute->GetNode()) return true;
    return IsStandaloneGeometry(object);
}

// Counts the reference links from an object to its original. If A refers to B and B to C, A has
// depth 2 and C has 0; null also gives 0.
int KFbxWriterFbx6::GetReferenceDepth(const KFbxObject* object) {
    int depth = 0;
    // A chain of instances cannot loop, but a bound keeps a damaged one from hanging.
    for (const KFbxObject* next = object ? object->GetReferenceTo() : nullptr;
         next && depth < 1 << 20; next = next->GetReferenceTo())
        ++depth;
    return depth;
}

// Maps export options to object kinds: "Model" rules weighted maps, "Character" rules control set
// plugs and character constraints, "Constraint" rules the remaining constraints. Other objects are
// not affected here; CollectDefinitions and WriteGenericObjects both ask, so that an excluded
// object is neither counted nor picked up by the generic pass.
bool KFbxWriterFbx6::IsLeftOutByOption(const KFbxObject* object) const {
    if (IsKind(object, KFbxGeometryWeightedMap::ClassId)) return !GetOption("Model", true);
    if (IsKind(object, KFbxControlSetPlug::ClassId)) return !GetOption("Character", true);
    const auto* constraint = KFbxCast<KFbxConstraint>(object);
    if (!constraint) return false;
    return constraint->GetConstraintType() == KFbxConstraint::eCHARACTER_CONSTRAINT
               ? !GetOption("Character", true)
               : !GetOption("Constraint", true);
}

// Reads the mWritten set, which is filled as blocks are written. The connection writers ask it
// about both ends, so the objects have to be written before the connections or the links are
// dropped.
bool KFbxWriterFbx6::IsWritten(const KFbxObject* object) const {
    return object && mWritten.count(object) != 0;
}

// Opens the field and leaves it open: the caller has to start the block next and finish with
// BlockEnd. With a null field name nothing is written or opened.
bool KFbxWriterFbx6::WriteObjectHeader(const KFbxObject& object, const char* fieldName) {
    if (!fieldName) return false;
    mFile->FieldWriteBegin(fieldName);
    mFile->FieldWriteString(object.GetNameWithPrefix());
    mFile->FieldWriteString(object.GetTypeName());
    // Recorded before the reference is looked up, so an object whose reference has no name still
    // counts as written and can take part in connections.
    mWritten.insert(&object);
    if (const KFbxObject* referenced = object.GetReferenceTo()) {
        KString name;
        // With no table or no name for the referenced object the header simply ends after the
        // type. The field is still open at this point, so false does not relieve the caller of
        // closing it.
        if (!mWriteReferences || !mWriteReferences->GetReferenceName(referenced, name))
            return false;
        mFile->FieldWriteString("ReferenceTo");
        mFile->FieldWriteString(name);
    }
    return true;
}

// Writes the object blocks in a fixed order and fills mWritten on the way. The generic pass comes
// last because it skips what the special writers have already recorded. Parts that make sense just
// for a scene, such as poses, deformers and constraints, are skipped for other documents.
void KFbxWriterFbx6::WriteObjectsSection(KFbxDocument* document, Fbx6TypeDefinition& definitions) {
    mProgressSuppressed = false;
    WriteBanner(" Object properties");
    BlockBegin(*mFile, "Objects");
    for (KFbxObject* sub : Sources(*document, KFbxDocument::ClassId)) {
        WriteObjectHeader(*sub, "Document");
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteIntNamed("Version", 100);
        WriteObjectPropertiesAndFlags(*sub);
        BlockEnd(*mFile);
    }
    const KFbxNode* root = mScene ? mScene->GetRootNode() : nullptr;
    if (mScene && KFbxCast<KFbxScene>(document)) WritePluginParameters(*mFile, false);
    for (KFbxObject* object : Sources(*document, KFbxNode::ClassId)) {
        // The root node gets no block. The connections section brings it in under the fixed name
        // "Scene".
        if (object == root || object->GetObjectFlags(NOT_WRITTEN)) continue;
        WriteObjectHeader(*object, "Model");
        mFile->FieldWriteBlockBegin();
        WriteModel(*static_cast<KFbxNode*>(object));
        BlockEnd(*mFile);
    }
    // Without the model option no attribute gets a block of its own and the weighted maps are left
    // out, but the nodes above are still written, with reduced attribute content.
    if (GetOption("Model", true)) {
        for (KFbxObject* object : Sources(*document, KFbxNodeAttribute::ClassId)) {
            auto* attribute = static_cast<KFbxNodeAttribute*>(object);
            if (object->GetObjectFlags(NOT_WRITTEN) || IsKind(object, KFbxShape::ClassId)) continue;
            // An attribute that is not separate has already been written inside its model. The
            // exception is a node whose main attribute is a subdivision surface: WriteModel writes
            // only the main one, so the others, such as a base mesh, need their own block here.
            // The node can be used unchecked, because IsSeparateObject answers true for an
            // attribute without one.
            if (!IsSeparateObject(object)) {
                const KFbxNode* node = attribute->GetNode();
                const KFbxNodeAttribute* own = node->GetNodeAttribute();
                if (!own || own->GetAttributeType() != KFbxNodeAttribute::eSUBDIV) continue;
            }
            WriteObjectHeader(
                *object, IsKind(object, KFbxGeometryBase::ClassId) ? "Geometry" : "NodeAttribute");
            mFile->FieldWriteBlockBegin();
            WriteObjectPropertiesAndFlags(*object);
            WriteNodeAttribute(attribute);
            BlockEnd(*mFile);
        }
        WriteGeometryWeightedMaps(document);
    }
    if (KFbxCast<KFbxScene>(document)) {
        WriteSceneInfo(document->GetDocumentInfo());
        WritePoses(document);
        WriteCharacterPoses(document);
    }
    WriteMediaObjects(document);
    if (KFbxCast<KFbxScene>(document)) WriteDeformers(document);
    WriteSmallObjects(document);
    if (KFbxCast<KFbxScene>(document)) WriteConstraints(document);
    if (mScene && mScene->GetGlobalSettings()) WriteGlobalSettings(*mScene->GetGlobalSettings());
    // Has to stay behind all the special writers, since it relies on mWritten to avoid a second
    // block for the same object.
    WriteGenericObjects(document, definitions);
    BlockEnd(*mFile);
    mProgressSuppressed = true;
}

// Writes the objects no special writer has taken care of, with their properties and flags only. An
// object whose type is missing in the definitions, or was marked as having its own writer, is
// passed over, so CollectDefinitions and MarkGenericTypes must have run on the same table.
void KFbxWriterFbx6::WriteGenericObjects(KFbxDocument* document, Fbx6TypeDefinition& definitions) {
    for (KFbxObject* object : AllSources(*document)) {
        if (object->GetObjectFlags(NOT_WRITTEN) || IsWritten(object) || IsLeftOutByOption(object))
            continue;
        const char* typeName = object->GetRuntimeClassId().GetFbxFileTypeName(true);
        const Fbx6TypeDefinition::Entry* entry = definitions.Find(typeName);
        if (!entry || !entry->mGeneric) continue;
        WriteObjectHeader(*object, typeName);
        mFile->FieldWriteBlockBegin();
        WriteObjectPropertiesAndFlags(*object);
        BlockEnd(*mFile);
    }
}

void KFbxWriterFbx6::WriteModel(KFbxNode& node) {
    mFile->FieldWriteIntNamed("Version", 232);
    // Has to come before the properties are written, as it brings the pivot values into the
    // properties that go into the file.
    node.UpdatePropertiesFromPivotInfo();
    WriteObjectPropertiesAndFlags(node);
    mFile->FieldWriteIntNamed("MultiLayer", node.GetMultiLayer() ? 1 : 0);
    mFile->FieldWriteIntNamed("MultiTake", node.GetMultiTake());
    const int shading = node.GetShading();
    // Uses the shading code as an index into the string, whose blank only fills place 0. Code 1
    // gives W and code 3 gives Y; a code outside 1 to 5 writes no field at all.
    if (shading >= 1 && shading <= 5) mFile->FieldWriteCharNamed("Shading", " WFYTU"[shading]);
    const int culling = node.GetCullingType();
    // A culling code other than 1 or 2 is written as off, so the field is always present.
    mFile->FieldWriteStringNamed("Culling", culling == 1   ? "CullingOnCCW"
                                            : culling == 2 ? "CullingOnCW"
                                                           : "CullingOff");
    KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    // A standalone geometry is written later as an object of its own and reaches its model through
    // a connection instead of nesting.
    if (attribute && !IsStandaloneGeometry(attribute)) {
        // Set just while the attribute is written inside its model. It is null when
        // WriteNodeAttribute is called for a separate object, so writers that use it must allow
        // for that.
        mCurrentModel = &node;
        WriteNodeAttribute(attribute);
        mCurrentModel = nullptr;
    }
}

// Writes each flag string as a further value of one field. A null object yields the single value
// "Null", which WriteNodeAttribute uses for kinds whose content is switched off.
void KFbxWriterFbx6::WriteTypeFlags(const KFbxObject* object) {
    mFile->FieldWriteBegin("TypeFlags");
    if (!object) {
        mFile->FieldWriteString("Null");
    } else {
        const KStringList flags = object->GetTypeFlags();
        for (int i = 0; i < flags.GetCount(); ++i) mFile->FieldWriteString(flags.GetStringAt(i));
    }
    mFile->FieldWriteEnd();
}

// Writes the content of an attribute, either inside its model or inside its own block; the caller
// has opened that block. It picks the writer by attribute type and then adds the attribute's name,
// which a block named after the model would not show.
void KFbxWriterFbx6::WriteNodeAttribute(KFbxNodeAttribute* attribute) {
    if (!attribute || attribute->GetObjectFlags(NOT_WRITTEN)) return;
    // Loads content on demand. The matching ContentUnload at the end is called whether or not this
    // load was needed, for each kind but shapes, so code that runs afterwards should not count on
    // the content still being in memory.
    if (!attribute->ContentIsLoaded()) attribute->ContentLoad();
    using A = KFbxNodeAttribute;
    const int type = attribute->GetAttributeType();
    const bool models = GetOption("Model", true);
    bool named = true;
    const KFbxNode* node = attribute->GetNode();
    // Without the model option only the simple kinds keep their content and name.
    const bool simple = type == A::eNULL || type == A::eMARKER || type == A::eSKELETON ||
                        type == A::eCAMERA || type == A::eLIGHT || type == A::eLODGROUP;
    // Stands in for the content of meshes, surfaces and the like when models are not exported: a
    // "Null" type flag and no attribute name.
    if (!models && !simple) {
        WriteTypeFlags(nullptr);
        named = false;
    }
    // The value -1 sends a switched off kind to the default branch, so none of the content writers
    // runs for it.
    switch (models || simple ? type : -1) {
        case A::eNULL:
            WriteTypeFlags(attribute);
            break;
        case A::eMARKER:
        case A::eSKELETON:
            WriteTypeFlags(node);
            break;
        case A::eCAMERA:
            // Leaves the switch with named still true: a camera without a node loses its fields
            // but keeps its name.
            if (!node) break;
            WriteTypeFlags(node);
            mFile->FieldWriteIntNamed("GeometryVersion", 124);
            WriteCameraFields(*static_cast<KFbxCamera*>(attribute));
            break;
        // A failure here is reported and does not stop the write, so the name of the attribute and
        // the rest of the file still follow.
        case A::eCAMERA_STEREO:
            if (node && !WriteCameraStereo(*static_cast<KFbxCameraStereo*>(attribute)))
                ReportEmbeddingFailure(*attribute);
            break;
        case A::eCAMERA_SWITCHER:
            WriteCameraSwitcher(*static_cast<KFbxCameraSwitcher*>(attribute));
            break;
        case A::eLIGHT:
            mFile->FieldWriteStringNamed("TypeFlags", "Light");
            mFile->FieldWriteIntNamed("GeometryVersion", 124);
            break;
        // These kinds have no content fields at this place and get only their name. Shape data
        // travels with the geometry it belongs to.
        case A::eSHAPE:
        case A::eLODGROUP:
            break;
        case A::eMESH:
            WriteMesh(*static_cast<KFbxMesh*>(attribute));
            break;
        case A::eNURB:
            WriteNurb(*static_cast<KFbxNurb*>(attribute));
            break;
        case A::ePATCH:
            WritePatch(*static_cast<KFbxPatch*>(attribute));
            break;
        case A::eNURBS_CURVE:
            WriteNurbsCurve(*static_cast<KFbxNurbsCurve*>(attribute));
            break;
        case A::eTRIM_NURBS_SURFACE:
            WriteTrimNurbsSurface(*static_cast<KFbxTrimNurbsSurface*>(attribute));
            break;
        case A::eBOUNDARY:
            WriteBoundary(*static_cast<KFbxBoundary*>(attribute));
            break;
        case A::eNURBS_SURFACE:
            WriteNurbsSurface(*static_cast<KFbxNurbsSurface*>(attribute));
            break;
        case A::eSUBDIV:
            WriteSubdiv(*static_cast<KFbxSubdiv*>(attribute));
            break;
        // A type without a case writes nothing, not even a name, because a name alone would
        // suggest an attribute that the file doesn't describe.
        default:
            named = false;
            break;
    }
    if (named) {
        mFile->FieldWriteStringNamed("NodeAttributeName", attribute->GetNameWithPrefix());
        KString reference;
        // The reference is written only if the table has a name for it; otherwise the attribute
        // stands as an ordinary one.
        if (const KFbxObject* referenced = attribute->GetReferenceTo();
            referenced && mWriteReferences &&
            mWriteReferences->GetReferenceName(referenced, reference))
            mFile->FieldWriteStringNamed("NodeAttributeRefTo", reference);
    }
    if (type != A::eSHAPE) attribute->ContentUnload();
}

void KFbxWriterFbx6::WriteGlobalSettings(const KFbxObject& settings) {
    // This block has no object header, so the settings are recorded by hand. Without that,
    // connections that involve them would be dropped.
    mWritten.insert(&settings);
    BlockBegin(*mFile, "GlobalSettings");
    mFile->FieldWriteIntNamed("Version", 1000);
    WriteObjectPropertiesAndFlags(settings);
    BlockEnd(*mFile);
}

// ----- Connections -----

bool KFbxWriterFbx6::WriteConnectOO(const KFbxObject* source, const KFbxObject* destination) {
    // Writes a link between two objects, source first, with both named by their prefixed names. It
    // returns false, with nothing written, when the link is implied by nesting or when one end has
    // no place in the file.
    if (!source || !destination || source == destination) return false;
    const KFbxNodeAttribute* attribute = KFbxCast<KFbxNodeAttribute>(source);
    // An attribute inside its model is tied to it by the nesting, so the link would say the same
    // again.
    if (attribute && KFbxCast<KFbxNode>(destination) && !IsSeparateObject(attribute)) return false;
    // An attribute inside a model can't be named as an object, so its node takes its place. A skin
    // connected to a mesh on node N is written as connected to N.
    if (KFbxCast<KFbxNodeAttribute>(destination) && !IsSeparateObject(destination))
        destination = static_cast<const KFbxNodeAttribute*>(destination)->GetNode();
    // Tested after the switch to the node, because that is the name that goes into the file. A
    // link to something without a block would lead nowhere.
    if (!IsWritten(source) || !IsWritten(destination)) return false;
    mFile->FieldWriteBegin("Connect");
    mFile->FieldWriteString("OO");
    mFile->FieldWriteString(source->GetNameWithPrefix());
    mFile->FieldWriteString(destination->GetNameWithPrefix());
    mFile->FieldWriteEnd();
    return true;
}

bool KFbxWriterFbx6::WriteConnectOP(const KFbxObject* source, const KFbxObject* destination,
                                    const KFbxProperty& property) {
    if (!source || !property.IsValid() || !destination) return false;
    // A document that has no block of its own may still feed a property. Such a link gets the code
    // "EP" instead of "OP", and is the one case where an unwritten source is accepted.
    const bool fromDocument = KFbxCast<KFbxDocument>(source) != nullptr && !IsWritten(source);
    if ((!fromDocument && !IsWritten(source)) || !IsWritten(destination)) return false;
    mFile->FieldWriteBegin("Connect");
    mFile->FieldWriteString(fromDocument ? "EP" : "OP");
    mFile->FieldWriteString(source->GetNameWithPrefix());
    mFile->FieldWriteString(destination->GetNameWithPrefix());
    mFile->FieldWriteString(property.GetHierarchicalName());
    mFile->FieldWriteEnd();
    return true;
}

// Links a property to an object: the source is named by its owner and its hierarchical name. As in
// WriteConnectOO, an attribute inside a model is replaced by its node as the destination, but the
// owner of the source is not replaced and must itself be written.
bool KFbxWriterFbx6::WriteConnectPO(const KFbxProperty& source, const KFbxObject* destination) {
    const KFbxObject* owner = source.IsValid() ? source.GetFbxObject() : nullptr;
    if (!owner || !destination) return false;
    if (KFbxCast<KFbxNodeAttribute>(destination) && !IsSeparateObject(destination))
        destination = static_cast<const KFbxNodeAttribute*>(destination)->GetNode();
    if (!IsWritten(owner) || !IsWritten(destination)) return false;
    mFile->FieldWriteBegin("Connect");
    mFile->FieldWriteString("PO");
    mFile->FieldWriteString(owner->GetNameWithPrefix());
    mFile->FieldWriteString(source.GetHierarchicalName());
    mFile->FieldWriteString(destination->GetNameWithPrefix());
    mFile->FieldWriteEnd();
    return true;
}

// Writes owner and property name for both ends, source first. IsWritten is false for null, which
// also covers a property without an owner.
bool KFbxWriterFbx6::WriteConnectPP(const KFbxProperty& source, const KFbxProperty& destination) {
    if (!source.IsValid() || !destination.IsValid()) return false;
    const KFbxObject* from = source.GetFbxObject();
    const KFbxObject* to = destination.GetFbxObject();
    if (!IsWritten(from) || !IsWritten(to)) return false;
    mFile->FieldWriteBegin("Connect");
    mFile->FieldWriteString("PP");
    mFile->FieldWriteString(from->GetNameWithPrefix());
    mFile->FieldWriteString(source.GetHierarchicalName());
    mFile->FieldWriteString(to->GetNameWithPrefix());
    mFile->FieldWriteString(destination.GetHierarchicalName());
    mFile->FieldWriteEnd();
    return true;
}

bool KFbxWriterFbx6::WriteConnectOD(const KFbxObject* object, const KFbxDocument* document) {
    // Only the object has to be written. The document is merely named, since it may be one that
    // has no block in this file.
    if (!object || !document || !IsWritten(object)) return false;
    mFile->FieldWriteBegin("Connect");
    mFile->FieldWriteString("OD");
    mFile->FieldWriteString(object->GetNameWithPrefix());
    mFile->FieldWriteString(document->GetNameWithPrefix());
    mFile->FieldWriteEnd();
    return true;
}

// Writes the links that come into one object, never those that leave it. As the section calls it
// for each object of the document, a link shows up once, from its destination's side.
void KFbxWriterFbx6::WriteObjectConnections(KFbxDocument* document, const KFbxObject* object) {
    if (!object || object->GetObjectFlags(NOT_WRITTEN)) return;
    // Keeps object links within the document being written; a source that belongs to another
    // document is dropped here. The object sources of single properties further down are not
    // filtered this way, which lets a document reach WriteConnectOP as a source.
    for (const KFbxObject* source : AllSources(*object))
        if (source->GetDocument() == document && !source->GetObjectFlags(NOT_WRITTEN))
            WriteConnectOO(source, object);
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        for (int i = 0; i < property.GetSrcPropertyCount(); ++i)
            WriteConnectPP(property.GetSrcProperty(i), property);
        const int count = property.GetSrcObjectCountAny();
        for (int i = 0; i < count; ++i) {
            const KFbxObject* source = property.GetSrcObjectAny(i);
            if (source && !source->GetObjectFlags(NOT_WRITTEN))
                WriteConnectOP(source, object, property);
        }
    }
    // Properties connected to the object as a whole hang on its root property, which the property
    // loop above does not cover.
    for (int i = 0; i < object->RootProperty.GetSrcPropertyCount(); ++i)
        WriteConnectPO(object->RootProperty.GetSrcProperty(i), object);
}

void KFbxWriterFbx6::WriteConnectionsSection(KFbxDocument* document) {
    WriteBanner(" Object connections");
    BlockBegin(*mFile, "Connections");
    KFbxNode* root = KFbxCast<KFbxScene>(document) && mScene ? mScene->GetRootNode() : nullptr;
    // Kept as a string copy, because SetName replaces the name and the scene has to get it back
    // unchanged.
    const KString rootName = root ? root->GetNameAsString() : KString();
    // The root node has no object block, so links to it would fail the IsWritten test. It is
    // marked as written and named "Scene" while the links are made, so top level objects appear
    // connected to that fixed name whatever the root is called.
    if (root) {
        root->SetName("Scene");
        mWritten.insert(root);
    }
    for (const KFbxObject* object : AllSources(*document)) WriteObjectConnections(document, object);
    // Gives the scene its own name back; an early return added between the two SetName calls would
    // leave the user's root node renamed.
    if (root) root->SetName(rootName.GetBuffer());
    // Objects of the document itself need no entry. Only a record that belongs to another
    // document, such as one nested in it, is tied to that document by an "OD" link.
    for (int i = 0; mObjectHierarchy && i < mObjectHierarchy->GetCount(); ++i) {
        const Fbx6TypeObjectHierarchy::Record& record = mObjectHierarchy->Get(i);
        if (record.mDocument != document) WriteConnectOD(record.mObject, record.mDocument);
    }
    BlockEnd(*mFile);
}

// ----- References -----

bool KFbxWriterFbx6::WriteReferences(KFbxDocument* document, Fbx6TypeWriteReferences& references) {
    // Works in two passes: first the referenced documents that have a file, then one numbered
    // entry per distinct referenced object. The names given in the second pass are returned
    // through references, so this has to run before any object header or attribute that looks up
    // its reference name.
    WriteBanner(" Document References");
    BlockBegin(*mFile, "References");
    KBaseArray<KFbxDocument*> referenced;
    document->GetReferencedDocuments(referenced);
    // Writes a document as nested blocks from its outermost owner inwards. For C held by B held by
    // A, the walk goes C, B, A, each put in front, and the file gets A around B around C. The
    // limit of 4096 ends the walk if the ownership runs in a circle.
    const auto writeChain = [&](const KFbxDocument* last) {
        std::vector<const KFbxDocument*> chain;
        for (const KFbxDocument* d = last; d && chain.size() < 4096; d = d->GetDocument())
            chain.insert(chain.begin(), d);
        for (const KFbxDocument* d : chain) {
            mFile->FieldWriteBegin("Document");
            mFile->FieldWriteString(d->GetNameWithoutNameSpacePrefix());
            mFile->FieldWriteBlockBegin();
        }
        for (size_t i = 0; i < chain.size(); ++i) BlockEnd(*mFile);
    };
    for (int i = 0; i < referenced.GetCount(); ++i) {
        const KFbxDocument* other = referenced[i];
        const KFbxDocumentInfo* info = other->GetDocumentInfo();
        const KString url = info ? info->DocumentUrl.GetStringValue() : KString();
        // A document without a URL has no file to point to. It is skipped in this pass but its
        // objects still get their entries in the next one.
        if (url.IsEmpty()) continue;
        mFile->FieldWriteBegin("FilePathUrl");
        mFile->FieldWriteString(mFile->GetRelativeMediaPath(url.GetBuffer()));
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteStringNamed("ObjectType",
                                     other->GetRuntimeClassId() == KFbxLibrary::ClassId
                                         ? "Library"
                                         : other->GetRuntimeClassId().GetFbxFileTypeName(true));
        writeChain(other);
        BlockEnd(*mFile);
    }
    // Runs on across all documents, so the names are unique in the file: if the first document has
    // two targets, the next one starts with Reference_3.
    int number = 1;
    for (int i = 0; i < referenced.GetCount(); ++i) {
        const KFbxDocument* other = referenced[i];
        KBaseArray<KFbxObject*> referencing;
        document->GetReferencingObjects(other, referencing);
        std::vector<const KFbxObject*> targets;
        for (int k = 0; k < referencing.GetCount(); ++k) {
            // Several objects may refer to the same target. The search keeps one entry per target,
            // in the order of first appearance, so that all of them share one reference name.
            const KFbxObject* target = referencing[k]->GetReferenceTo();
            if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
                targets.push_back(target);
        }
        // Internal means the document being written is the referenced one or one of its owners;
        // otherwise the target lives outside it.
        bool internal = false;
        for (const KFbxDocument* d = other; d && !internal; d = d->GetDocument())
            internal = d == document;
        for (const KFbxObject* target : targets) {
            const KString name = KString("Reference_") + KString(number++);
            references.Add(target, name);
            mFile->FieldWriteBegin("Reference");
            mFile->FieldWriteString(name);
            mFile->FieldWriteString(internal ? "Internal" : "External");
            mFile->FieldWriteBlockBegin();
            mFile->FieldWriteBegin("Object");
            mFile->FieldWriteString(target->GetNameWithPrefix());
            mFile->FieldWriteBlockBegin();
            BlockEnd(*mFile);
            writeChain(other);
            BlockEnd(*mFile);
        }
    }
    BlockEnd(*mFile);
    return CheckFile();
}

// ----- Takes -----

bool KFbxWriterFbx6::WriteTakes(KFbxScene* scene) {
    // The strings in this array belong to the caller and are deleted after the loop. The loop
    // therefore leaves by break, not by return, when something goes wrong.
    KBaseArray<KString*> names;
    scene->FillAnimStackNameArray(names);
    mFile->WriteComment("Takes and animation section");
    mFile->WriteComment(SHORT_DASHES);
    mFile->WriteComment("");
    BlockBegin(*mFile, "Takes");
    mFile->FieldWriteStringNamed("Current", scene->ActiveAnimStackName.GetStringValue());
    bool ok = true;
    for (int i = 0; i < names.GetCount() && ok; ++i) {
        const KString name = *names[i];
        if (name == "Default") continue;
        KFbxTakeInfo* info = scene->GetTakeInfo(name);
        // An animation stack without take info gets a default one, which is stored in the scene.
        // The pointer is fetched again because fresh is a local that ends with this block.
        // Existing info that is not selected keeps the take out of the file.
        if (!info) {
            KFbxTakeInfo fresh;
            fresh.mName = name;
            scene->SetTakeInfo(fresh);
            info = scene->GetTakeInfo(name);
        } else if (!info->mSelect) {
            continue;
        }
        mFile->FieldWriteBegin("Take");
        mFile->FieldWriteString(name);
        mFile->FieldWriteBlockBegin();
        // Spaces and tabs would split the file name, so they become underscores: "Walk Cycle"
        // gives "Walk_Cycle.tak". The take's own name is left as it is.
        KString fileName = name + ".tak";
        for (size_t c = 0; c < size_t(fileName.GetLen()); ++c)
            if (fileName[c] == ' ' || fileName[c] == '\t') fileName[c] = '_';
        mFile->FieldWriteStringNamed("FileName", fileName);
        KFbxObject* stack = nullptr;
        for (KFbxObject* candidate : Sources(*scene, KFbxAnimStack::ClassId))
            if (name == candidate->GetName()) stack = candidate;
        // The animation comes from one layer of the stack. A missing stack and a stack without a
        // layer both end in null and are treated alike.
        auto* layer = static_cast<KFbxAnimLayer*>(
            stack ? stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId) : nullptr);
        if (!layer) {
            // The open take is closed so the file stays well formed.
            BlockEnd(*mFile);
            ok = false;
            break;
        }
        if (info) {
            const KTime second = KTime(KTime::ONE_SECOND);
            // Taken by reference, so the change below goes into the scene's take info. A span from
            // 0 to 0 becomes 0 to one second, and a later reader of the info, such as
            // WriteSummary, sees the same span.
            KTimeSpan& local = info->mLocalTimeSpan;
            KTimeSpan& reference = info->mReferenceTimeSpan;
            if (local.GetStart() == KTime(0) && local.GetStop() == KTime(0))
                local = KTimeSpan(KTime(0), second);
            if (reference.GetStart() == KTime(0) && reference.GetStop() == KTime(0))
                reference = KTimeSpan(KTime(0), second);
            mFile->FieldWriteTimeSpanNamed("LocalTime", local.GetStart(), local.GetStop());
            mFile->FieldWriteTimeSpanNamed("ReferenceTime", reference.GetStart(),
                                           reference.GetStop());
            if (!info->mDescription.IsEmpty())
                mFile->FieldWriteStringNamed("Comments", info->mDescription);
        }
        WriteTakeAnimation(scene, layer);
        BlockEnd(*mFile);
    }
    for (int i = 0; i < names.GetCount(); ++i) KFbxDelete(names[i]);
    BlockEnd(*mFile);
    return ok;
}

bool KFbxWriterFbx6::CurveNodeHasKeys(KFbxAnimCurveNode* curveNode) {
    if (!curveNode) return false;
    // A single key in one channel is enough. Channels without a curve are skipped.
    for (int channel = 0; channel < curveNode->GetChannelsCount(); ++channel) {
        const KFbxAnimCurve* curve = curveNode->GetCurve(channel);
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

bool KFbxWriterFbx6::HasAnimation(KFbxObject* object, KFbxAnimLayer* layer) {
    // Accepts null, so callers can pass the attribute of a node that has none. One property with
    // keys on this layer settles the answer.
    if (!object || !layer) return false;
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        if (CurveNodeHasKeys(property.GetCurveNode(layer))) return true;
    return false;
}

// Writes the curve nodes of one object on one layer. Translation, rotation and scaling are
// gathered in a shared "Transform" channel, and the rest follow as they come. The key test is left
// to the callers and covers the object as a whole, so a curve node without keys is still stored
// next to one that has some.
void KFbxWriterFbx6::WriteObjectAnimation(KFbxObject* object, KFbxAnimLayer* layer) {
    const char* const TRANSFORM[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    KFbxAnimCurveNode* transform[3] = {};
    for (int i = 0; i < 3; ++i) {
        KFbxProperty property = object->FindProperty(TRANSFORM[i]);
        if (property.IsValid()) transform[i] = property.GetCurveNode(layer);
    }
    // The legacy curve node is needed only for the store and is released straight after, so the
    // legacy forms of a large scene are not all held at once.
    const auto store = [&](KFbxAnimCurveNode* curveNode) {
        if (KFCurveNode* legacy = curveNode->GetKFCurveNode())
            legacy->FbxStore(mFile, false, true, true, "Channel", true, 4005);
        curveNode->ReleaseKFCurveNode();
    };
    if (transform[0] || transform[1] || transform[2]) {
        mFile->FieldWriteBegin("Channel");
        mFile->FieldWriteString("Transform");
        mFile->FieldWriteBlockBegin();
        for (KFbxAnimCurveNode* curveNode : transform)
            if (curveNode) store(curveNode);
        BlockEnd(*mFile);
    }
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer);
        // Compares curve nodes, not property names, so what already stands in the "Transform"
        // channel is not stored a second time.
        if (!curveNode ||
            std::find(std::begin(transform), std::end(transform), curveNode) != std::end(transform))
            continue;
        store(curveNode);
    }
}

// Writes the curves of one layer kind by kind: models, generic nodes, textures, materials,
// constraints. The section titles appear even if nothing in a section is animated, but an object
// gets a block only when it has keys.
void KFbxWriterFbx6::WriteTakeAnimation(KFbxScene* scene, KFbxAnimLayer* layer) {
    const auto section = [&](const char* title) {
        mFile->WriteComment("");
        mFile->WriteComment(title);
        mFile->WriteComment(SHORT_DASHES);
    };
    section("Models animation");
    for (KFbxObject* object : Sources(*scene, KFbxNode::ClassId)) {
        auto* node = static_cast<KFbxNode*>(object);
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        // Either one being animated is enough for a block. The attribute's curves go into the
        // block of its node, named after the node, so a light whose intensity alone is animated
        // still gives a "Model" entry.
        if (!HasAnimation(node, layer) && !HasAnimation(attribute, layer)) continue;
        mFile->FieldWriteBegin("Model");
        mFile->FieldWriteString(node->GetNameWithPrefix());
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteDoubleNamed("Version", 1.1);
        WriteObjectAnimation(node, layer);
        if (attribute) WriteObjectAnimation(attribute, layer);
        BlockEnd(*mFile);
    }
    const struct {
        const char* mTitle;
        const char* mField;
        // Held by address, which lets the loop below recognise the materials by comparing
        // pointers.
        const KFbxClassId* mClassId;
    } KINDS[] = {{"Textures animation", "Texture", &KFbxTexture::ClassId},
                 {"Materials animation", "Material", &KFbxSurfaceMaterial::ClassId},
                 {"Constraints animation", "Constraint", &KFbxConstraint::ClassId}};
    section("Generic nodes animation");
    for (int i = 0; i < scene->GetGenericNodeCount(); ++i) {
        KFbxObject* node = scene->GetGenericNode(i);
        if (!HasAnimation(node, layer)) continue;
        mFile->FieldWriteBegin("GenericNode");
        mFile->FieldWriteString(node->GetNameWithPrefix());
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteDoubleNamed("Version", 1.1);
        WriteObjectAnimation(node, layer);
        BlockEnd(*mFile);
    }
    for (const auto& kind : KINDS) {
        section(kind.mTitle);
        if (kind.mClassId == &KFbxSurfaceMaterial::ClassId) mFile->WriteComment("");
        for (KFbxObject* object : Sources(*scene, *kind.mClassId)) {
            if (!HasAnimation(object, layer)) continue;
            mFile->FieldWriteBegin(kind.mField);
            mFile->FieldWriteString(object->GetNameWithPrefix());
            mFile->FieldWriteBlockBegin();
            mFile->FieldWriteDoubleNamed("Version", 1.1);
            WriteObjectAnimation(object, layer);
            BlockEnd(*mFile);
        }
    }
}

// ----- Settings and summary -----

void KFbxWriterFbx6::WriteThumbnailBlock(const KFbxThumbnail* thumbnail) {
    // Without image data there is no block, so the summary and the objects section can pass on
    // whatever the document info returns.
    if (!thumbnail || thumbnail->GetSizeInBytes() == 0) return;
    BlockBegin(*mFile, "Thumbnail");
    mFile->FieldWriteIntNamed("Version", 100);
    mFile->FieldWriteIntNamed("Format", thumbnail->GetDataFormat());
    mFile->FieldWriteIntNamed("Size", thumbnail->GetSize());
    mFile->FieldWriteIntNamed("ImageEncoding", 0);
    mFile->FieldWriteBegin("ImageData");
    const uint8_t* bytes = thumbnail->GetThumbnailImage();
    // Writes the image as one integer per byte. The "Size" field above comes from GetSize and is
    // not this byte count. A null image leaves the field empty.
    for (int i = 0; bytes && i < int(thumbnail->GetSizeInBytes()); ++i)
        mFile->FieldWriteInt(bytes[i]);
    mFile->FieldWriteEnd();
    WriteObjectPropertiesAndFlags(*thumbnail);
    BlockEnd(*mFile);
}

void KFbxWriterFbx6::WriteSceneInfo(const KFbxObject* object) {
    // Called from both the objects section and the summary, and writes the full block each time.
    // It uses a fixed name instead of the object's own, so it records the info in mWritten itself.
    // A null or a different kind of object writes nothing.
    const auto* info = KFbxCast<KFbxDocumentInfo>(object);
    if (!info) return;
    mWritten.insert(info);
    mFile->FieldWriteBegin("SceneInfo");
    mFile->FieldWriteString("SceneInfo::GlobalInfo");
    mFile->FieldWriteString("UserData");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteStringNamed("Type", "UserData");
    mFile->FieldWriteIntNamed("Version", 100);
    WriteThumbnailBlock(info->GetSceneThumbnail());
    BlockBegin(*mFile, "MetaData");
    mFile->FieldWriteIntNamed("Version", 100);
    mFile->FieldWriteStringNamed("Title", info->mTitle);
    mFile->FieldWriteStringNamed("Subject", info->mSubject);
    mFile->FieldWriteStringNamed("Author", info->mAuthor);
    mFile->FieldWriteStringNamed("Keywords", info->mKeywords);
    mFile->FieldWriteStringNamed("Revision", info->mRevision);
    mFile->FieldWriteStringNamed("Comment", info->mComment);
    BlockEnd(*mFile);
    WriteObjectPropertiesAndFlags(*info);
    BlockEnd(*mFile);
}

// Writes the scene settings in the older layout. Missing global settings are replaced by default
// values, while the fog and shadow, time and camera parts are left out when their settings object
// is absent.
void KFbxWriterFbx6::WriteVersion5(KFbxScene* scene) {
    mFile->WriteComment("Version 5 settings");
    mFile->WriteComment("------------------------------------------------------------------");
    mFile->WriteComment("");
    BlockBegin(*mFile, "Version5");
    const KFbxGlobalSettings* global = scene->GetGlobalSettings();
    KFbxGlobalLightSettings* light = scene->GetGlobalLightSettings();
    BlockBegin(*mFile, "AmbientRenderSettings");
    mFile->FieldWriteIntNamed("Version", 101);
    const KFbxColor ambient = global ? global->GetAmbientColor() : KFbxColor();
    const double color[4] = {ambient.mRed, ambient.mGreen, ambient.mBlue, ambient.mAlpha};
    mFile->FieldWriteBegin("AmbientLightColor");
    mFile->FieldWriteDoubles(color, 4);
    mFile->FieldWriteEnd();
    BlockEnd(*mFile);
    if (light) {
        BlockBegin(*mFile, "FogOptions");
        mFile->FieldWriteIntNamed("FlogEnable", light->GetFogEnable() ? 1 : 0);
        mFile->FieldWriteIntNamed("FogMode", light->GetFogMode());
        mFile->FieldWriteDoubleNamed("FogDensity", light->GetFogDensity());
        mFile->FieldWriteDoubleNamed("FogStart", light->GetFogStart());
        mFile->FieldWriteDoubleNamed("FogEnd", light->GetFogEnd());
        const KFbxColor fog = light->GetFogColor();
        // The fog colour is written opaque: the fourth value is fixed at 1.0 and the alpha of the
        // setting is not used.
        const double fogColor[4] = {fog.mRed, fog.mGreen, fog.mBlue, 1.0};
        mFile->FieldWriteBegin("FogColor");
        mFile->FieldWriteDoubles(fogColor, 4);
        mFile->FieldWriteEnd();
        BlockEnd(*mFile);
        // The shadow switch and intensity stand inside this block, so a scene without shadow
        // planes writes neither of them.
        if (light->GetShadowPlaneCount() > 0) {
            BlockBegin(*mFile, "ShadowPlanes");
            mFile->WriteComment("Shadow Planes Section ");
            mFile->WriteComment(SHORT_DASHES);
            mFile->FieldWriteIntNamed("Version", 108);
            mFile->FieldWriteIntNamed("Count", light->GetShadowPlaneCount());
            for (int i = 0; i < light->GetShadowPlaneCount(); ++i) {
                const KFbxShadowPlane* plane = light->GetShadowPlane(i);
                mFile->FieldWriteBegin("Plane");
                // A plane is one field of seven values told apart by position: three for the
                // origin, three for the normal, then the enable flag.
                for (int k = 0; k < 3; ++k) mFile->FieldWriteDouble(plane->mOrigin[k]);
                for (int k = 0; k < 3; ++k) mFile->FieldWriteDouble(plane->mNormal[k]);
                mFile->FieldWriteInt(plane->mEnable ? 1 : 0);
                mFile->FieldWriteEnd();
            }
            mFile->FieldWriteIntNamed("UseShadow", light->GetShadowEnable() ? 1 : 0);
            mFile->FieldWriteDoubleNamed("ShadowIntensity", light->GetShadowIntensity());
            BlockEnd(*mFile);
        }
    }
    if (KFbxGlobalTimeSettings* time = scene->GetGlobalTimeSettings()) {
        BlockBegin(*mFile, "Settings");
        // The rate name comes from the global settings, not from the time settings this block is
        // about. Without them mode 0 is used, and a mode that has no name gives an empty string.
        const char* rate = KTime::GetFrameRateString(global ? global->GetTimeMode() : 0);
        mFile->FieldWriteStringNamed("FrameRate", rate ? rate : "");
        mFile->FieldWriteIntNamed("TimeFormat", time->GetTimeFormat());
        mFile->FieldWriteIntNamed("SnapOnFrames", time->GetSnapOnFrames());
        mFile->FieldWriteIntNamed("ReferenceTimeIndex", time->GetReferenceTimeIndex());
        for (int i = 0; i < time->GetTimeMarkerCount(); ++i) {
            const KFbxTimeMarker* marker = time->GetTimeMarker(i);
            mFile->FieldWriteBegin("TimeMarker");
            mFile->FieldWriteString(marker->mName);
            mFile->FieldWriteBlockBegin();
            mFile->FieldWriteTimeNamed("Time", marker->mTime);
            mFile->FieldWriteIntNamed("Loop", marker->mLoop ? 1 : 0);
            BlockEnd(*mFile);
        }
        // The timeline limits are written as raw 64 bit KTime values, unlike the time of the
        // markers above, which goes through FieldWriteTimeNamed.
        const KTimeSpan span = global ? global->GetTimelineDefaultTimeSpan() : KTimeSpan();
        mFile->FieldWriteInt64Named("TimeLineStartTime", span.GetStart().Get());
        mFile->FieldWriteInt64Named("TimeLineStopTime", span.GetStop().Get());
        BlockEnd(*mFile);
    }
    if (const KFbxGlobalCameraSettings* camera = scene->GetGlobalCameraSettings()) {
        BlockBegin(*mFile, "RendererSetting");
        mFile->FieldWriteStringNamed("DefaultCamera", camera->GetDefaultCamera());
        mFile->FieldWriteIntNamed("DefaultViewingMode", camera->GetDefaultViewingMode());
        BlockEnd(*mFile);
    }
    BlockEnd(*mFile);
}

// Writes the summary into an extension section of its own, repeating key facts so they can be read
// without the full scene. If the section can't be opened nothing is written; once it is open,
// ProjectCloseSection has to follow.
bool KFbxWriterFbx6::WriteSummary(KFbxScene* scene) {
    if (!mFile->ProjectCreateExtensionSection()) return false;
    BlockBegin(*mFile, "Summary");
    mFile->FieldWriteIntNamed("Version", 101);
    bool isTemplate = false;
    for (const KFbxObject* node : Sources(*scene, KFbxNode::ClassId)) {
        const KString name = node->GetNameWithPrefix();
        // Compares the part behind the last colon, which removes prefix and namespace. In
        // "Model::~fbxexport~" the last colon is at index 6, so the text from 7 on is compared and
        // matches. One such node makes the file a template.
        const int colon = name.ReverseFind(':');
        if ((colon >= 0 ? name.Mid(colon + 1) : name) == "~fbxexport~") {
            isTemplate = true;
            break;
        }
    }
    // Also hands the result back to the settings, so the option agrees with the file after the
    // write.
    if (mIOSettings) mIOSettings->SetBoolProp("Export|AdvOptGrp|Fbx|Template", isTemplate);
    mFile->FieldWriteIntNamed("Template", isTemplate ? 1 : 0);
    // Needs both the option and a password that is not empty. Only this flag goes into the
    // summary, not the password.
    mFile->FieldWriteIntNamed(
        "PasswordProtection",
        GetOption("Password_Enable", true) && !GetStringOption("Password").IsEmpty() ? 1 : 0);
    BlockBegin(*mFile, "ContentCount");
    mFile->FieldWriteStringNamed("Version", "100");
    const KFbxNode* root = scene->GetRootNode();
    mFile->FieldWriteIntNamed("Model", root ? root->GetChildCount(true) : 0);
    mFile->FieldWriteIntNamed("Device", 0);
    mFile->FieldWriteIntNamed("Character", scene->GetCharacterCount());
    mFile->FieldWriteIntNamed("Actor", 0);
    mFile->FieldWriteIntNamed("Constraint", int(Sources(*scene, KFbxConstraint::ClassId).size()));
    mFile->FieldWriteIntNamed("Media", 0);
    BlockEnd(*mFile);
    WriteSceneInfo(scene->GetDocumentInfo());
    BlockBegin(*mFile, "Takes");
    mFile->FieldWriteIntNamed("Version", 101);
    mFile->FieldWriteStringNamed("Current", scene->ActiveAnimStackName.GetStringValue());
    KBaseArray<KString*> names;
    scene->FillAnimStackNameArray(names);
    for (int i = 0; i < names.GetCount(); ++i) {
        const KString name = *names[i];
        // Lists the selected takes, without "Default". Unlike WriteTakes it creates no missing
        // info and corrects no empty time span, so it should run after WriteTakes for the two
        // lists to agree.
        const KFbxTakeInfo* info = name == "Default" ? nullptr : scene->GetTakeInfo(name);
        if (!info || !info->mSelect) continue;
        mFile->FieldWriteBegin("Take");
        mFile->FieldWriteString(name);
        mFile->FieldWriteBlockBegin();
        if (!info->mDescription.IsEmpty())
            mFile->FieldWriteStringNamed("Comments", info->mDescription);
        mFile->FieldWriteTimeSpanNamed("LocalTime", info->mLocalTimeSpan.GetStart(),
                                       info->mLocalTimeSpan.GetStop());
        mFile->FieldWriteTimeSpanNamed("ReferenceTime", info->mReferenceTimeSpan.GetStart(),
                                       info->mReferenceTimeSpan.GetStop());
        BlockEnd(*mFile);
    }
    // The names were allocated for this call, as in WriteTakes, and must be deleted here.
    for (int i = 0; i < names.GetCount(); ++i) KFbxDelete(names[i]);
    BlockEnd(*mFile);
    BlockEnd(*mFile);
    mFile->ProjectCloseSection();
    return true;
}

}  // namespace QOR::Fbx
