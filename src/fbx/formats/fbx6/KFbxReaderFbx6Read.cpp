/*
 * Reads an FBX 6 file into a document, by opening named fields and blocks on a cursor that each
 * method must leave where it found it. References and definitions come first, since they supply
 * the external objects, the property templates and the list of types that the object pass works
 * through. That pass creates the objects and enters them by full name in mObjectMap, which the
 * connection pass then uses to link them. Scene settings, takes and the clean-up of camera
 * switchers and producer cameras complete the read. The summary and options are read by a separate
 * path, which also fills the take list that the animation step depends on.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxEventImport.h"
#include "fbx/formats/fbx6/KFbxEventReferencedDocument.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbxDeformerReading.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxGeometryWeightedMap.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/geometry/KFbxWeightTable.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxStatistics.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxCollection.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxEnvironment.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxLodGroup.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Option puts this in front of a short name, so "Password" becomes
// "Import|AdvOptGrp|FileFormat|Fbx|Password".
const char* const OPT = "Import|AdvOptGrp|FileFormat|Fbx|";
// This is a complete option path outside the OPT group, so it is passed to the settings without
// going through Option.
const char* const MEDIA_FOLDER_OPTION = "Import|IncludeGrp|EmbedTexture|EmbededMediaFolder";
// These are field names of the summary's ContentCount block. ReadOptions adds "_Count" to each to
// get the option name, as in "Model_Count".
const char* const COUNT_NAMES[] = {"Model", "Device", "Character", "Actor", "Constraint", "Media"};

std::string Option(const char* name) { return std::string(OPT) + name; }

// Counts of a weighted map beyond this are refused (the map stays empty): a damaged count
// would otherwise size the table.
constexpr int MAX_WEIGHTED_MAP_POINTS = 1 << 20;

// A weighted map's block: the two point counts, then per source point an "IndexMapping" of
// the point, its relation count and that many (destination, weight) pairs. Relations that lead
// outside the counts are dropped.
void ReadGeometryWeightedMap(KFbx& file, KFbxGeometryWeightedMap& map) {
    // The version is read and dropped; the layout below does not depend on it.
    file.FieldReadIntNamed("Version", 100);
    const int sources = file.FieldReadIntNamed("SourceCount", 0);
    const int destinations = file.FieldReadIntNamed("DestinationCount", 0);
    if (sources < 0 || destinations < 0 || sources > MAX_WEIGHTED_MAP_POINTS ||
        destinations > MAX_WEIGHTED_MAP_POINTS)
        return;
    // From here on nothing returns early, so a table that was created reaches the map through
    // SetValues, even when it holds no relations.
    auto* table = KFbxNew<KFbxWeightTable>(sources, destinations);
    if (!table) return;
    const int mappings = file.FieldGetInstanceCount("IndexMapping");
    for (int m = 0; m < mappings; ++m) {
        if (!file.FieldReadBeginAt("IndexMapping", m)) continue;
        // The unnamed reads take the values of the field one after another, so the point and the
        // count have to be read before the pairs.
        const int source = file.FieldReadInt();
        const int count = file.FieldReadInt();
        // Each relation takes two values after the first two.
        const int available = (file.FieldGetValueCount() - 2) / 2;
        // The smaller of the claimed count and the pairs present ends the loop. A field of 7
        // values holds (7 - 2) / 2 = 2 pairs, so a claimed count of 5 still reads two, and the odd
        // last value stays unread.
        for (int k = 0; k < count && k < available; ++k) {
            // Both values are read before the range test, so that a dropped relation still leaves
            // the cursor at the next pair.
            const int destination = file.FieldReadInt();
            const double weight = file.FieldReadDouble();
            if (source >= 0 && source < sources && destination >= 0 && destination < destinations)
                table->Add(source, destination, weight);
        }
        file.FieldReadEnd();
    }
    map.SetValues(table);
}

// The node attribute that a model's sub-type names, with the marker or skeleton type it sets.
struct AttributeKind {
    // Compared exactly, including case, with the sub-type of the model or attribute.
    const char* mSubType;
    // Kept as a pointer, so the class id is looked at when an attribute is created and not when
    // this table is built. CreateAttribute also compares the address to recognise the light row.
    KFbxClassId* mClassId;
    // Used just for skeletons and markers; the rows of the other classes hold -1, which is not
    // passed on.
    int mType;
};

// CreateAttribute takes the first row whose sub-type matches. Several sub-types share the marker
// or the skeleton class and differ in the type alone.
const AttributeKind ATTRIBUTE_KINDS[] = {
    {"LodGroup", &KFbxLodGroup::ClassId, -1},
    {"Null", &KFbxNull::ClassId, -1},
    {"Marker", &KFbxMarker::ClassId, KFbxMarker::eSTANDARD},
    {"OpticalMarker", &KFbxMarker::ClassId, KFbxMarker::eOPTICAL},
    {"IKEffector", &KFbxMarker::ClassId, KFbxMarker::eIK_EFFECTOR},
    {"FKEffector", &KFbxMarker::ClassId, KFbxMarker::eFK_EFFECTOR},
    {"Root", &KFbxSkeleton::ClassId, KFbxSkeleton::eROOT},
    {"Limb", &KFbxSkeleton::ClassId, KFbxSkeleton::eLIMB},
    {"LimbNode", &KFbxSkeleton::ClassId, KFbxSkeleton::eLIMB_NODE},
    {"Effector", &KFbxSkeleton::ClassId, KFbxSkeleton::eEFFECTOR},
    {"Nurb", &KFbxNurb::ClassId, -1},
    {"Patch", &KFbxPatch::ClassId, -1},
    {"Mesh", &KFbxMesh::ClassId, -1},
    {"Light", &KFbxLight::ClassId, -1},
    {"Camera", &KFbxCamera::ClassId, -1},
    {"CameraStereo", &KFbxCameraStereo::ClassId, -1},
    {"CameraSwitcher", &KFbxCameraSwitcher::ClassId, -1},
    {"Optical", &KFbxOpticalReference::ClassId, -1},
};

// Cameras with these exact names get special handling in ReadModel, ReadVersion5 and PostProcess,
// so the three places have to agree on this one list.
const char* const PRODUCER_CAMERAS[] = {"Producer Perspective", "Producer Top",   "Producer Front",
                                        "Producer Back",        "Producer Right", "Producer Left",
                                        "Producer Bottom"};

// Cuts at the first "::", so "Model::Cube" gives "Cube" and "A::B::C" gives "B::C". A name without
// colons comes back unchanged.
std::string StripPrefix(const std::string& fullName) {
    const size_t colons = fullName.find("::");
    return colons == std::string::npos ? fullName : fullName.substr(colons + 2);
}

}  // namespace

void KFbxReaderFbx6::Warn(const KFbxObject& object, const char* id, const std::string& text) const {
    KFbx7Warn(object, id, text.c_str());
}

// ----- Property blocks -----

bool KFbxReaderFbx6::ReadProperties(KFbxObject& object, KFbx& file, bool withAttributes) {
    // Works on the property block of the object whose field is open, and returns false when the
    // object has neither kind of block. This flag records the newer layout, in which a property
    // carries one more string, the data type name.
    bool newer = true;
    // The newer block is tried first; an object that has both is read from "Properties70" alone.
    if (!file.FieldReadBegin("Properties70")) {
        newer = false;
        if (!file.FieldReadBegin("Properties60")) return false;
    }
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("Property");
        // Paired with EndCreateOrFind after the loop. The loop body leaves a property with
        // continue and not with return, so that the pair stays matched.
        object.RootProperty.BeginCreateOrFind();
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginAt("Property", i)) continue;
            // The values are read strictly in order: name, type, data type in the newer layout,
            // flags, then the value and any items or limits. Reading the data type from a
            // "Properties60" entry would swallow its flags.
            const std::string name = file.FieldReadString();
            const std::string typeName = file.FieldReadString();
            const std::string dataTypeName = newer ? file.FieldReadString() : "";
            const std::string flags = file.FieldReadString();
            // Flags are single letters in one string, and their order in it does not matter.
            const auto has = [&](char letter) { return flags.find(letter) != std::string::npos; };
            // 'N' marks a property that belongs to the node's attribute. A caller passes
            // withAttributes as false when those values are not wanted, as ReadModel does for an
            // attribute that other nodes share.
            if ((has('N') && !withAttributes) || name.empty()) {
                file.FieldReadEnd();
                continue;
            }
            // The data type name is the more exact key when there is one; otherwise the type name
            // is tried as a data type, and after that as a file type name.
            KFbxDataType type = KFbxDataType::FindByName(
                dataTypeName.empty() ? typeName.c_str() : dataTypeName.c_str());
            if (!type.IsValid()) type = KFbxDataType::FindByFileTypeName(typeName.c_str());
            if (!type.IsValid()) {
                Warn(object, "Fbx6UnknownPropertyType",
                     "Property \"" + name + "\" of \"" + object.GetName() +
                         "\" has the unknown type \"" + typeName + "\" and is skipped.");
                // Each early exit closes the property field first, or the next FieldReadBeginAt
                // would search inside it.
                file.FieldReadEnd();
                continue;
            }
            // For a node, an 'N' property goes to the attribute when there is one. For other
            // objects node is null and the target remains the object itself.
            KFbxObject* target = &object;
            KFbxNode* node = KFbxCast<KFbxNode>(&object);
            KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
            if (has('N') && attribute) target = attribute;
            KFbxProperty property = target->FindPropertyHierarchical(name.c_str());
            // A property without 'N' is looked for on the node first and then on its attribute, so
            // a file that leaves out the flag still reaches an existing attribute property.
            if (!property.IsValid() && !has('N') && attribute) {
                property = attribute->FindPropertyHierarchical(name.c_str());
                if (property.IsValid()) target = attribute;
            }
            // Still unknown, so the property is created. For "A|B|C" the parent "A|B" is looked up
            // and "C" becomes its child; when there is no bar or no such parent, the property is
            // created on the target under its full name.
            if (!property.IsValid()) {
                const size_t bar = name.rfind('|');
                const KFbxProperty parent =
                    bar == std::string::npos
                        ? KFbxProperty()
                        : target->FindPropertyHierarchical(name.substr(0, bar).c_str());
                property = parent.IsValid() ? KFbxProperty::CreateChild(
                                                  parent, type, name.substr(bar + 1).c_str(), "")
                                            : KFbxProperty::Create(target, type, name.c_str(), "");
            }
            if (!property.IsValid()) {
                file.FieldReadEnd();
                continue;
            }
            // Pairs the flag letters with the property bits that they switch.
            const struct {
                char mLetter;
                uint32_t mBit;
            } FLAGS[] = {{'A', PropertyFlag::Animatable},
                         {'U', PropertyFlag::UserDefined},
                         {'+', PropertyFlag::Animated},
                         {'H', PropertyFlag::Hidden}};
            // A missing letter clears its bit just as a present one sets it, so the file overrides
            // flags that the property had from its class or template. Bits that already agree are
            // not touched.
            for (const auto& flag : FLAGS)
                if (property.GetFlag(flag.mBit) != has(flag.mLetter))
                    property.ModifyFlag(flag.mBit, has(flag.mLetter));
            // The value is read by the type of the property found, which may differ from the type
            // in the file, while the file's type decides whether a value is read at all.
            const int code = property.GetTypeCode();
            if (!KFbxPropertyHasNoValue(type)) KFbxReadPropertyValue(file, property, code);
            // Limits and items only as far as the field holds them: a property written
            // without limits reads back without.
            if (has('U') && code == eFbxEnum) {
                if (file.FieldGetRemainingValueCount() > 0) {
                    // The value was read before the items were there, so it is kept here and set
                    // again once they have been added.
                    const int selected = property.GetIntValue();
                    const std::string items = file.FieldReadString();
                    size_t start = 0;
                    // Splits the items at '~': "Low~Mid~High" adds three, and "Low~" adds "Low"
                    // and an empty item. An empty string adds none, since the loop is not entered.
                    while (!items.empty()) {
                        const size_t tilde = items.find('~', start);
                        property.AddEnumValue(items
                                                  .substr(start, tilde == std::string::npos
                                                                     ? std::string::npos
                                                                     : tilde - start)
                                                  .c_str());
                        if (tilde == std::string::npos) break;
                        start = tilde + 1;
                    }
                    property.Set(&selected, eFbxInteger);
                }
            } else if (has('U') && KFbxPropertyHasLimits(code) &&
                       file.FieldGetRemainingValueCount() >= 2) {
                // The minimum comes before the maximum in the field, so the two reads must stay in
                // this order.
                const double minimum = KFbxReadPropertyNumber(file);
                const double maximum = KFbxReadPropertyNumber(file);
                property.SetMinLimit(minimum);
                property.SetMaxLimit(maximum);
            }
            file.FieldReadEnd();
        }
        object.RootProperty.EndCreateOrFind();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // Returns true once a block was found, even when some or all of its properties were skipped.
    return true;
}

// Replaces the low 20 bits of the object's flag word with those of the file and keeps the high 12.
// With a word of 0x12300005 and a file value of 0xABCDE123 the result is 0x123DE123. Without the
// field the word stays as it is.
bool KFbxReaderFbx6::ReadObjectFlags(KFbxObject& object, KFbx& file) {
    if (file.FieldReadBegin("ObjectFlags")) {
        const uint32_t flags = uint32_t(file.FieldReadInt()) & 0xFFFFFu;
        object.SetObjectFlagWord((object.GetObjectFlagWord() & 0xFFF00000u) | flags);
        file.FieldReadEnd();
    }
    return true;
}

// Counts one step of progress per call unless progress is suppressed, then reads the properties
// and the flags. An object without a property block returns false before its flags are looked at.
bool KFbxReaderFbx6::ReadObjectProperties(KFbxObject& object, KFbx& file, bool withAttributes) {
    if (mProgress && !mSuppressProgress) mProgress->Add(1.0f, object.GetName());
    if (!ReadProperties(object, file, withAttributes)) return false;
    return ReadObjectFlags(object, file);
}

// Does nothing without an open file or a parameter object. Properties flagged 'N' are left out.
void KFbxReaderFbx6::ReadPluginParameters(KFbxObject* parameters) {
    if (mFile && parameters) ReadObjectProperties(*parameters, *mFile, false);
}

// Fails just when no file is set; settings without a property block keep their values and still
// return true.
bool KFbxReaderFbx6::ReadGlobalSettings(KFbxGlobalSettings& settings) {
    if (!mFile) return false;
    mFile->FieldReadIntNamed("Version", 1000);
    ReadProperties(settings, *mFile, false);
    return true;
}

// ----- Definitions and templates -----

void KFbxReaderFbx6::ClearTemplates() {
    // ReadDefinitions took the templates out of the manager's register, so the reader has to
    // destroy them itself. The map is emptied right after, so that no pointer to a destroyed
    // template remains.
    for (auto& entry : mTemplates) entry.second->Destroy();
    mTemplates.clear();
}

// Returns the position of an exact match, or -1 when the type is not in the list.
int KFbxReaderFbx6::FindObjectType(const std::string& name, const std::vector<std::string>& types) {
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == name) return int(i);
    return -1;
}

// Fills types in file order, which becomes the order in which ReadObjects goes through the
// objects, and builds one template object per class. A file without the section returns true with
// an empty list, and ReadObjects then has no type to read.
bool KFbxReaderFbx6::ReadDefinitions(std::vector<std::string>& types) {
    KFbx& file = *mFile;
    if (!file.FieldReadBegin("Definitions")) return true;
    if (file.FieldReadBlockBegin()) {
        file.FieldReadIntNamed("Version", 0);
        const int count = file.FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginAt("ObjectType", i)) continue;
            std::string name = file.FieldReadString();
            // ReadObject handles characters as a sub-type of "Constraint", so the two definitions
            // share one entry in the list.
            if (name == "Character") name = "Constraint";
            // A type listed twice would make ReadObjects read its objects twice. The templates of
            // the repeated entry are skipped along with it.
            if (FindObjectType(name, types) >= 0) {
                file.FieldReadEnd();
                continue;
            }
            types.push_back(name);
            if (file.FieldReadBlockBegin()) {
                const int templates = file.FieldGetInstanceCount("PropertyTemplate");
                for (int t = 0; t < templates; ++t) {
                    if (!file.FieldReadBeginAt("PropertyTemplate", t)) continue;
                    const std::string className = file.FieldReadString();
                    const KFbxClassId classId = KFbxDataType::FindClassByName(className.c_str());
                    // The block is opened last in this test, so it is open exactly when the
                    // matching FieldReadBlockEnd below is reached.
                    if (classId.IsValid() && !classId.IsAbstract() && file.FieldReadBlockBegin()) {
                        KFbxObject* model = mManager->CreateObject(
                            classId, (className + "_TemplateObject").c_str());
                        if (model) {
                            // Keeps the template apart from the objects registered with the
                            // manager; from here on it is held by mTemplates or destroyed.
                            mManager->UnregisterObject(model);
                            // The first template of a class that has a property block stays. A
                            // later one for the same class is read and then destroyed, as is one
                            // without properties.
                            if (ReadProperties(*model, file, true) &&
                                !mTemplates.count(classId.GetInfo()))
                                mTemplates[classId.GetInfo()] = model;
                            else
                                model->Destroy();
                        }
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// Looks for the template of the object's exact runtime class; one made for a base class is not
// used. Callers apply it before reading the object's block, so that values in the file win over
// the template.
bool KFbxReaderFbx6::ApplyTemplate(KFbxObject& object) {
    const auto found = mTemplates.find(object.GetRuntimeClassId().GetInfo());
    if (found == mTemplates.end()) return false;
    KFbxApplyTemplate(object, *found->second, false);
    return true;
}

// ----- References -----

bool Fbx6TypeReadReferences::FindReference(const char* referenceName, KString& objectFullName,
                                           bool& external, KFbxObject*& object) const {
    // Find also reports a numeric id, which is dropped here, because this reader looks objects up
    // by full name.
    int64_t id = -1;
    return Find(referenceName, objectFullName, id, external, object);
}

namespace {

// The chain of nested "Document" fields (only those with a block count): the outermost name,
// all names joined with "::", and the innermost name.
void ReadDocumentChain(KFbx& file, KString& first, KString& joined, KString& last) {
    // Counts the fields left open by the first loop, so that the second closes exactly those and
    // the cursor returns to the caller's block. For "A" holding "B" holding "C" the results are
    // "A", "A::B::C" and "C".
    int depth = 0;
    while (file.FieldReadBegin("Document")) {
        const KString name(file.FieldReadString());
        // A "Document" field without a block ends the chain, and its name is not added.
        if (!file.FieldReadBlockBegin()) {
            file.FieldReadEnd();
            break;
        }
        ++depth;
        // The test on joined as well as first keeps the deeper names from replacing the outermost
        // one.
        if (first.IsEmpty() && joined.IsEmpty()) first = name;
        joined = joined.IsEmpty() ? name : joined + "::" + name;
        last = name;
    }
    for (; depth > 0; --depth) {
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
}

}  // namespace

// Handles two lists: file path entries are announced to listeners as events, and reference entries
// are collected for ResolveReferences and ReadObjects. A file without the section is no failure.
bool KFbxReaderFbx6::ReadReferences(KFbxDocument& document, Fbx6TypeReadReferences& references) {
    KFbx& file = *mFile;
    if (!file.FieldReadBegin("References")) return true;
    if (file.FieldReadBlockBegin()) {
        const int files = file.FieldGetInstanceCount("FilePathUrl");
        for (int i = 0; i < files; ++i) {
            if (!file.FieldReadBeginAt("FilePathUrl", i)) continue;
            KFbxEventReferencedDocument event;
            event.mFilePathUrl = file.FieldReadString();
            if (file.FieldReadBlockBegin()) {
                event.mObjectType = file.FieldReadStringNamed("ObjectType", "");
                KString first, joined, last;
                ReadDocumentChain(file, first, joined, last);
                event.mDocumentName = last;
                // Removes the last name and its "::" from the joined path. For "A::B::C" this is 7
                // - 1 - 2 = 4, which leaves "A::B"; for a single "A" it is -2, so the parent path
                // stays empty.
                const int cut = joined.GetLen() - last.GetLen() - 2;
                event.mParentPath = cut > 0 ? joined.Left(cut) : KString();
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            // Sent once the field is closed, so the cursor is back in the references block when
            // the listeners run. An entry without a block is announced too, with its path alone.
            document.Emit(event);
        }
        const int count = file.FieldGetInstanceCount("Reference");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginAt("Reference", i)) continue;
            KTypeReadReferences::Entry entry;
            entry.mReferenceName = file.FieldReadString();
            // Exactly "External" marks an external reference; other text makes it internal, to be
            // looked up among the objects of this file.
            entry.mExternal = std::strcmp(file.FieldReadString(), "External") == 0;
            if (file.FieldReadBlockBegin()) {
                entry.mObjectName = file.FieldReadStringNamed("Object", "");
                KString last;
                ReadDocumentChain(file, entry.mFirstDocument, entry.mDocumentPath, last);
                file.FieldReadBlockEnd();
            }
            // An entry without a block is added as well, with empty object and document names.
            references.Add(entry);
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// External references are matched against the documents the manager holds; the first that
// none holds is reported (error 8) and the read goes on without it.
void KFbxReaderFbx6::ResolveReferences(KFbxDocument& document, Fbx6TypeReadReferences& references) {
    // With nothing collected there is nothing to match, and the documents of the manager are not
    // walked.
    if (references.GetEntries().empty()) return;
    const KFbxDocument* root = document.GetRootDocument();
    const bool library = KFbxLibrary::Cast(&document) != nullptr;
    const int count = KFbxSdkManager::GetDocumentCount(mManager);
    for (int i = 0; i < count; ++i) {
        KFbxDocument* other = KFbxSdkManager::GetDocument(mManager, i);
        if (!other || other == &document) continue;
        // Documents under another root are searched directly. Under the same root a search happens
        // just between libraries, leaving out the manager's own root, system and user libraries,
        // and the last argument tells the two cases apart.
        if (other->GetRootDocument() != root)
            references.ResolveReferences(&document, other, false);
        else if (library && KFbxLibrary::Cast(other) && other != mManager->GetRootLibrary() &&
                 other != mManager->GetSystemLibrary() && other != mManager->GetUserLibrary())
            references.ResolveReferences(&document, other, true);
    }
    // Asked after all documents have had their turn, since a later one may still supply the
    // object. The error code is set, but nothing is returned, so Read carries on.
    if (const KTypeReadReferences::Entry* missing = references.FirstUnresolvedExternal()) {
        mError.SetCode(eDocumentNotSupported);
        Warn(document, "Fbx6UnresolvedReference",
             std::string("No loaded document holds \"") + missing->mObjectName.GetBuffer() +
                 "\" of \"" + missing->mDocumentPath.GetBuffer() +
                 "\": the objects that refer to it are read without it.");
    }
}

// ----- Objects -----

void KFbxReaderFbx6::Register(KFbxDocument& document, KFbxObject& object,
                              const std::string& fullName) {
    // The map keeps the first object entered under a full name, so connections to a repeated name
    // lead to that one. The later object still becomes a member of the document, unless it is a
    // document itself.
    mObjectMap.emplace(fullName, &object);
    if (&object != &document && !KFbxCast<KFbxDocument>(&object)) document.AddMember(&object);
}

KFbxObject* KFbxReaderFbx6::CreateGeneric(const std::string& type, const std::string& subType,
                                          const std::string& name) {
    // Three lookups, from the most to the least exact: type and sub-type together, the sub-type as
    // a class name, then the type as a class name.
    KFbxClassId classId = mManager->FindClassByFbxTypeName(type.c_str(), subType.c_str());
    if (!classId.IsValid()) classId = KFbxDataType::FindClassByName(subType.c_str());
    if (!classId.IsValid()) classId = KFbxDataType::FindClassByName(type.c_str());
    // Unknown and abstract classes fall back to a plain KFbxObject, so that the name and
    // properties are still kept. Document and node classes do too, because ReadObject has separate
    // branches for them.
    if (!classId.IsValid() || classId.IsAbstract() || classId.Is(KFbxDocument::ClassId) ||
        classId.Is(KFbxNode::ClassId))
        classId = KFbxObject::ClassId;
    KFbxObject* object = mManager->CreateObject(classId, name.c_str());
    // Applied before the caller reads the object's block, so that values in the file replace those
    // of the template.
    if (object) ApplyTemplate(*object);
    return object;
}

KFbxNodeAttribute* KFbxReaderFbx6::CreateAttribute(const std::string& subType,
                                                   const std::string& name,
                                                   KFbxObject* referenced) {
    // Finds the row for the sub-type, creates the attribute of its class, from the referenced
    // object if there is one, and sets the type where the class has one. A sub-type without a row
    // gives null.
    for (const AttributeKind& kind : ATTRIBUTE_KINDS) {
        if (subType != kind.mSubType) continue;
        // Lights are the one attribute kind created with a definition name; the others pass an
        // empty one.
        const char* definition = kind.mClassId == &KFbxLight::ClassId ? "ADSKLightDefinition" : "";
        KFbxNodeAttribute* attribute = KFbxCast<KFbxNodeAttribute>(CreateObjectOfClass(
            *kind.mClassId, referenced, mManager, name.c_str(), *this, definition));
        if (KFbxSkeleton* skeleton = KFbxCast<KFbxSkeleton>(attribute))
            skeleton->SetSkeletonType(kind.mType);
        if (KFbxMarker* marker = KFbxCast<KFbxMarker>(attribute)) marker->SetType(kind.mType);
        return attribute;
    }
    return nullptr;
}

// Goes through the objects type by type, in the order of the definitions and not in file order.
// This matters because an object can use just those already entered in mObjectMap, so a type
// listed earlier is available to the later ones.
bool KFbxReaderFbx6::ReadObjects(KFbxDocument& document, const std::vector<std::string>& types,
                                 Fbx6TypeReadReferences& references) {
    KFbx& file = *mFile;
    if (!file.FieldReadBegin("Objects")) return true;
    if (file.FieldReadBlockBegin()) {
        for (const std::string& type : types) {
            const int count = file.FieldGetInstanceCount(type.c_str());
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginAt(type.c_str(), i)) continue;
                // The first three values are the full name, the sub-type and a marker; after the
                // marker "ReferenceTo" a fourth names the reference.
                const std::string fullName = file.FieldReadString();
                const std::string subType = file.FieldReadString();
                const std::string third = file.FieldReadString();
                KFbxObject* referenced = nullptr;
                if (third == "ReferenceTo") {
                    KString objectName;
                    bool external = false;
                    KFbxObject* object = nullptr;
                    if (references.FindReference(file.FieldReadString(), objectName, external,
                                                 object)) {
                        // An external reference was already resolved to an object by
                        // ResolveReferences. An internal one gives a full name, which is found
                        // just when that object has been read before this one.
                        if (external) {
                            referenced = object;
                        } else {
                            const auto found = mObjectMap.find(objectName.GetBuffer());
                            referenced = found == mObjectMap.end() ? nullptr : found->second;
                        }
                    }
                }
                // An entry without a block is passed over and creates no object.
                if (file.FieldReadBlockBegin()) {
                    ReadObject(document, type, subType, StripPrefix(fullName), fullName, referenced,
                               references);
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// Sends an object to the code for its type: special branches first, then the table of classes,
// then CreateGeneric. Every path returns true, so an object that cannot be created is left out and
// the read goes on. The sub-type is passed by value because models may change it.
bool KFbxReaderFbx6::ReadObject(KFbxDocument& document, const std::string& type,
                                std::string subType, const std::string& name,
                                const std::string& fullName, KFbxObject* referenced,
                                Fbx6TypeReadReferences& references) {
    KFbx& file = *mFile;
    KFbxScene* scene = KFbxCast<KFbxScene>(&document);
    if (type == "PluginParameters") {
        KFbxReaderFbx::CheckPluginExtensions(*this, name.c_str(), subType.c_str());
        return true;
    }
    if (type == "Model") {
        // Models without a sub-type are meshes, except the one named "Camera Switcher".
        if (subType.empty()) subType = name == "Camera Switcher" ? "CameraSwitcher" : "Mesh";
        KFbxNode* node =
            KFbxCast<KFbxNode>(mManager->CreateObject(KFbxNode::ClassId, name.c_str()));
        if (!node) return true;
        // The template comes first, so that what ReadModel finds in the file overrides it.
        ApplyTemplate(*node);
        ReadModel(*node, subType, references);
        // A repeated name is listed once in mNodeOrder, while mNodeMap ends up with the last node
        // that has it. PostProcess walks the names in this order.
        if (!mNodeMap.count(node->GetName())) mNodeOrder.push_back(node->GetName());
        mNodeMap[node->GetName()] = node;
        Register(document, *node, fullName);
        return true;
    }
    // Fills the settings that the scene already has, so nothing is created or registered. In a
    // document that is no scene the type falls through to the generic path below.
    if (type == "GlobalSettings" && scene) {
        if (KFbxGlobalSettings* settings = scene->GetGlobalSettings())
            ReadGlobalSettings(*settings);
        return true;
    }
    if (type == "NodeAttribute") {
        KFbxNodeAttribute* attribute = ReadNodeAttribute(subType, name, fullName, referenced);
        if (!attribute) return true;
        ReadObjectProperties(*attribute, file, true);
        // Registered by full name so that ReadModelAttribute can hand the same attribute to
        // several nodes.
        Register(document, *attribute, fullName);
        return true;
    }
    if (type == "SceneInfo") {
        // The information goes straight to the document and is not entered in mObjectMap, so
        // connections cannot refer to it by name.
        if (KFbxDocumentInfo* info = ReadSceneInfo(subType)) document.SetDocumentInfo(info);
        return true;
    }
    if (type == "Material") {
        // The first object with this full name stays; a repeated material is skipped before any of
        // it is read.
        if (mObjectMap.count(fullName)) return true;
        if (KFbxSurfaceMaterial* material = ReadMaterial(name, subType, referenced))
            Register(document, *material, fullName);
        return true;
    }
    if (scene && type == "Pose") {
        if (subType == "CharacterPose") {
            // The scene creates the pose before it is read, so a failed read has to take it out
            // again by its index.
            const int index = scene->CreateCharacterPose(name.c_str());
            KFbxObject* pose = index >= 0 ? scene->GetCharacterPose(index) : nullptr;
            if (pose && !ReadCharacterPose(*pose)) scene->DestroyCharacterPose(index);
        } else if (subType == "BindPose" || subType == "RestPose") {
            KFbxPose* pose = KFbxPose::Create(mManager, name.c_str());
            if (!pose) return true;
            pose->SetIsBindPose(subType == "BindPose");
            // This pose is created outside the scene and joins it just after a successful read;
            // otherwise it is destroyed. It is not entered in mObjectMap.
            if (ReadPose(*scene, *pose, subType == "BindPose"))
                scene->AddMember(pose);
            else
                pose->Destroy();
        }
        return true;
    }
    if (scene && type == "Constraint") {
        if (subType == "Character") {
            const int index = scene->CreateCharacter(name.c_str());
            KFbxCharacter* character =
                index >= 0 ? KFbxCast<KFbxCharacter>(scene->GetCharacter(index)) : nullptr;
            if (!character) return true;
            ReadCharacter(*character);
            // The scene created the character itself, so it is entered in the map for connections
            // without going through Register, which would add it as a member.
            mObjectMap.emplace(fullName, character);
            return true;
        }
        // The sub-type picks the constraint class. When no class fits, control falls past this
        // branch, no row of the table below matches, and CreateGeneric makes the object.
        const KFbxClassId classId = mManager->FindClassByFbxTypeName("Constraint", subType.c_str());
        KFbxConstraint* constraint =
            classId.IsValid()
                ? KFbxCast<KFbxConstraint>(mManager->CreateObject(classId, name.c_str()))
                : nullptr;
        if (constraint) {
            // A constraint that cannot be read is destroyed before anything else refers to it.
            if (ReadConstraint(*constraint))
                Register(document, *constraint, fullName);
            else
                constraint->Destroy();
            return true;
        }
    }
    if (scene && type == "ControlSetPlug") {
        if (subType != "ControlSetPlug") return true;
        const int index = scene->CreateControlSetPlug(name.c_str());
        if (KFbxObject* plug = index >= 0 ? scene->GetControlSetPlug(index) : nullptr) {
            file.FieldReadIntNamed("Version", 100);
            ReadObjectProperties(*plug, file, true);
            // Created by the scene like a character, so it is entered in the map alone.
            mObjectMap.emplace(fullName, plug);
        }
        return true;
    }
    // Kinds with a creator of their own; the others through the class their type names.
    const struct {
        const char* mType;
        // Null accepts any sub-type. The first matching row wins, so a row with a sub-type must
        // stand before one without it for the same type, as "SelectionSet" does before the plain
        // "Collection".
        const char* mSubType;
        KFbxClassId* mClassId;
        const char* mDefinition;
        // Set for kinds that are created through this table just when the document is a scene.
        bool mSceneOnly;
    } CREATED[] = {
        {"Geometry", "Mesh", &KFbxMesh::ClassId, "", false},
        {"Geometry", "Subdiv", &KFbxSubdiv::ClassId, "", false},
        {"Geometry", "Nurb", &KFbxNurb::ClassId, "", false},
        {"Geometry", "NurbsSurface", &KFbxNurbsSurface::ClassId, "", false},
        {"Geometry", "Patch", &KFbxPatch::ClassId, "", false},
        {"Geometry", "NurbsCurve", &KFbxNurbsCurve::ClassId, "", false},
        {"Geometry", "TrimNurbsSurface", &KFbxTrimNurbsSurface::ClassId, "", false},
        {"Geometry", "Boundary", &KFbxBoundary::ClassId, "", false},
        {"Texture", nullptr, &KFbxTexture::ClassId, "ADSKTextureDefinition", false},
        {"Thumbnail", nullptr, &KFbxThumbnail::ClassId, "", false},
        {"Video", nullptr, &KFbxVideo::ClassId, "", false},
        {"Deformer", "Skin", &KFbxSkin::ClassId, "", true},
        {"Deformer", "Cluster", &KFbxCluster::ClassId, "", true},
        {"Deformer", "VertexCacheDeformer", &KFbxVertexCacheDeformer::ClassId, "", true},
        {"Container", nullptr, &KFbxContainer::ClassId, "", true},
        {"GenericNode", nullptr, &KFbxGenericNode::ClassId, "", true},
        {"Cache", nullptr, &KFbxCache::ClassId, "", true},
        {"ExposureControl", nullptr, &KFbxExposureControl::ClassId, "", false},
        {"Implementation", nullptr, &KFbxImplementation::ClassId, "", false},
        {"BindingTable", nullptr, &KFbxBindingTable::ClassId, "", false},
        {"BindingOperator", nullptr, &KFbxBindingOperator::ClassId, "", false},
        {"SelectionNode", nullptr, &KFbxSelectionNode::ClassId, "", false},
        {"Collection", "SelectionSet", &KFbxSelectionSet::ClassId, "", false},
        {"Collection", nullptr, &KFbxCollection::ClassId, "", false},
        {"Document", nullptr, &KFbxDocument::ClassId, "", false},
        {"LayeredTexture", nullptr, &KFbxLayeredTexture::ClassId, "", false},
        {"ObjectMetaData", nullptr, &KFbxObjectMetaData::ClassId, "", false},
        {"GeometryWeightedMap", nullptr, &KFbxGeometryWeightedMap::ClassId, "", false},
    };
    KFbxObject* object = nullptr;
    bool created = false;
    // A geometry or deformer whose sub-type has no row runs through without a match and is left to
    // CreateGeneric.
    for (const auto& kind : CREATED) {
        if (type != kind.mType || (kind.mSubType && subType != kind.mSubType) ||
            (kind.mSceneOnly && !scene))
            continue;
        object = CreateObjectOfClass(*kind.mClassId, referenced, mManager, name.c_str(), *this,
                                     kind.mDefinition);
        // Set even when the creator returned null, so that a known kind which fails is dropped
        // below and not made again as a generic object.
        created = true;
        break;
    }
    // Deformers and poses are left out of documents that are no scenes. Poses of a scene have
    // returned further up.
    if (!scene && (type == "Deformer" || type == "Pose")) return true;
    if (!created) object = CreateGeneric(type, subType, name);
    if (!object) return true;
    // Objects from the table are read by class, and ReadObjectOfKind returns false when the plain
    // properties are all there is to read. Generic objects take this plain path directly.
    if (!created || !ReadObjectOfKind(*object, type)) ReadObjectProperties(*object, file, true);
    Register(document, *object, fullName);
    return true;
}

// The first cast that succeeds picks the reader, so a class that derives from another in this
// chain has to be tested before its base. Returns false to ask ReadObject for a plain property
// read.
bool KFbxReaderFbx6::ReadObjectOfKind(KFbxObject& object, const std::string& type) {
    if (KFbxMesh* mesh = KFbxCast<KFbxMesh>(&object)) {
        ReadMesh(*mesh);
        // The mesh data is read first and the properties after it, both from the same open block.
        // Subdivision surfaces follow the same order.
        ReadObjectProperties(*mesh, *mFile, true);
    } else if (KFbxSubdiv* subdiv = KFbxCast<KFbxSubdiv>(&object)) {
        ReadSubdiv(*subdiv);
        ReadObjectProperties(*subdiv, *mFile, true);
    } else if (KFbxCast<KFbxNurb>(&object) || KFbxCast<KFbxNurbsSurface>(&object) ||
               KFbxCast<KFbxPatch>(&object) || KFbxCast<KFbxNurbsCurve>(&object) ||
               KFbxCast<KFbxTrimNurbsSurface>(&object) || KFbxCast<KFbxBoundary>(&object)) {
        // The shared block reader gets at properties, layers, links and shapes through
        // Fbx6BlockReader, so no separate property read follows here.
        ReadNurbsGeometry(static_cast<KFbxGeometry&>(object));
    } else if (KFbxLayeredTexture* layered = KFbxCast<KFbxLayeredTexture>(&object)) {
        ReadLayeredTexture(*layered);
    } else if (KFbxTexture* texture = KFbxCast<KFbxTexture>(&object)) {
        ReadTexture(*texture);
    } else if (KFbxThumbnail* thumbnail = KFbxCast<KFbxThumbnail>(&object)) {
        ReadThumbnail(*thumbnail);
    } else if (KFbxVideo* video = KFbxCast<KFbxVideo>(&object)) {
        ReadVideo(*video);
    } else if (KFbxSkin* skin = KFbxCast<KFbxSkin>(&object)) {
        ReadSkin(*skin);
    } else if (KFbxCluster* cluster = KFbxCast<KFbxCluster>(&object)) {
        ReadCluster(*cluster);
    } else if (KFbxCache* cache = KFbxCast<KFbxCache>(&object)) {
        ReadCache(*cache);
    } else if (KFbxContainer* container = KFbxCast<KFbxContainer>(&object)) {
        ReadContainer(*container);
    } else if (KFbxSelectionNode* selection = KFbxCast<KFbxSelectionNode>(&object)) {
        ReadSelectionNode(*selection);
    } else if (KFbxSelectionSet* set = KFbxCast<KFbxSelectionSet>(&object)) {
        ReadSelectionSet(*set);
    } else if (KFbxBindingTable* table = KFbxCast<KFbxBindingTable>(&object)) {
        ReadBindingTable(*table);
    } else if (KFbxBindingOperator* bindingOperator = KFbxCast<KFbxBindingOperator>(&object)) {
        ReadBindingOperator(*bindingOperator);
    } else if (auto* weightedMap = KFbxCast<KFbxGeometryWeightedMap>(&object)) {
        ReadGeometryWeightedMap(*mFile, *weightedMap);
    } else if (type == "ObjectMetaData") {
        return false;
    } else if (type == "Deformer" || type == "GenericNode") {
        // Reached by deformers and generic nodes that none of the casts above accepted, such as a
        // vertex cache deformer.
        ReadVersionAndProperties(object);
    } else {
        // Takes the remaining kinds of the table, such as exposure controls, implementations and
        // plain collections.
        ReadVersionedProperties(object);
    }
    return true;
}

// ----- Models -----

bool KFbxReaderFbx6::ReadModel(KFbxNode& node, const std::string& subType,
                               Fbx6TypeReadReferences& references) {
    // Reads the model's own fields, then its attribute, then the properties. The attribute has to
    // be in place before the properties, because ReadProperties sends those flagged 'N' to it.
    KFbx& file = *mFile;
    // A model without a version counts as 100 and so as legacy too.
    if (file.FieldReadIntNamed("Version", 100) < 232) node.SetLegacyModel(true);
    // The value is read and dropped.
    file.FieldReadStringNamed("Hidden", "");
    int shading = 0;
    if (file.FieldReadBegin("Shading")) {
        const char code = file.FieldReadChar();
        const char* codes = "WFYTU";
        // The position in the list plus one is the shading value: 'W' gives 1, 'F' gives 2 and 'U'
        // gives 5, while unknown letters give 0. The test for a zero character is needed because
        // strchr would find the terminator of the list and give 6.
        const char* found = code ? std::strchr(codes, code) : nullptr;
        shading = found ? int(found - codes) + 1 : 0;
        file.FieldReadEnd();
    }
    node.SetShading(shading);
    const std::string culling = file.FieldReadStringNamed("Culling", "");
    // Any other text, and a missing field, gives 0.
    node.SetCullingType(culling == "CullingOnCCW" ? 1 : culling == "CullingOnCW" ? 2 : 0);
    const double zero[3] = {0, 0, 0};
    double vector[3];
    file.FieldRead3DoublesNamed("PostTargetRotation", vector, zero);
    node.SetPostTargetRotation(KFbxVector4(vector[0], vector[1], vector[2]));
    file.FieldRead3DoublesNamed("UpTargetRotation", vector, zero);
    node.SetUpTargetRotation(KFbxVector4(vector[0], vector[1], vector[2]));
    // Becomes false when the node shares an attribute read earlier or gets none.
    // ReadObjectProperties then skips the 'N' properties, so a second node does not overwrite the
    // values of the shared attribute.
    bool createdHere = true;
    ReadModelAttribute(node, subType, createdHere, references);
    ReadObjectProperties(node, file, createdHere);
    // Uses the values just read, so it has to follow the property read.
    node.UpdatePivotInfoFromProperties();
    node.SetMultiLayer(file.FieldReadIntNamed("MultiLayer", 1) != 0);
    node.SetMultiTake(file.FieldReadIntNamed("MultiTake", 0));
    if (KFbxNodeAttribute* attribute = node.GetNodeAttribute()) {
        // ReadProperties looks on the node before the attribute, so a value may have landed on a
        // node property of the same name. It is copied to the attribute here when the data types
        // agree.
        for (KFbxProperty property = attribute->GetFirstProperty(); property.IsValid();
             property = attribute->GetNextProperty(property)) {
            const KFbxProperty own = node.FindProperty(property.GetName().GetBuffer());
            if (own.IsValid() && own.GetPropertyDataType() == property.GetPropertyDataType())
                property.CopyValue(own);
        }
        // The embedded file is looked for in binary files alone, and after the properties, since
        // it needs the two file name properties.
        if (file.IsBinary() && KFbxCast<KFbxCameraStereo>(attribute))
            ReadCameraStereoPrecomp(*attribute);
    }
    // A producer camera whose position the properties moved off its camera block takes the
    // vectors of the last camera block back.
    if (KFbxCamera* camera = node.GetCamera()) {
        // Compared with the node's name and not the camera's.
        bool producer = false;
        for (const char* name : PRODUCER_CAMERAS)
            producer = producer || node.GetName() == KString(name);
        const KFbxDouble3 position = camera->Position.GetDouble3();
        bool moved = false;
        // A difference above 1e-6 on one axis is enough to count as moved.
        for (int i = 0; i < 3; ++i)
            moved = moved || std::fabs(position.mData[i] - mLastCameraVectors[0][i]) > 1e-6;
        if (producer && moved) {
            // The saved vectors are position, up vector and interest, in that order. They are
            // shared by the whole reader and describe the last camera block, so this must run
            // before another camera is read.
            camera->Position.Set(mLastCameraVectors[0], eFbxVector);
            camera->UpVector.Set(mLastCameraVectors[1], eFbxVector);
            camera->InterestPosition.Set(mLastCameraVectors[2], eFbxVector);
        }
    }
    return true;
}

bool KFbxReaderFbx6::ReadModelAttribute(KFbxNode& node, const std::string& subType,
                                        bool& createdHere, Fbx6TypeReadReferences& references) {
    // Gives the node an attribute in one of three ways: one already read under the given name, a
    // new one based on a reference, or a new one of the sub-type. ReadModel ignores the returned
    // value and uses createdHere.
    KFbx& file = *mFile;
    createdHere = true;
    KFbxObject* referenced = nullptr;
    const std::string refTo = file.FieldReadStringNamed("NodeAttributeRefTo", "");
    const std::string attributeName = file.FieldReadStringNamed("NodeAttributeName", "");
    if (!attributeName.empty() && refTo.empty()) {
        // A name without a reference means sharing: the node takes the very object in the map.
        // When the name is not there yet, a new attribute is created below.
        const auto found = mObjectMap.find(attributeName);
        if (found != mObjectMap.end()) {
            // Cleared before the cast, so an object that is no attribute also counts as not
            // created here.
            createdHere = false;
            KFbxNodeAttribute* attribute = KFbxCast<KFbxNodeAttribute>(found->second);
            if (!attribute) return false;
            node.SetNodeAttribute(attribute);
            return true;
        }
    } else if (!attributeName.empty()) {
        KString objectName;
        bool external = false;
        KFbxObject* object = nullptr;
        // Resolved as in ReadObjects: external references carry their object, internal ones are
        // found in mObjectMap if they were read before.
        if (references.FindReference(refTo.c_str(), objectName, external, object)) {
            if (external) {
                referenced = object;
            } else {
                const auto found = mObjectMap.find(objectName.GetBuffer());
                referenced = found == mObjectMap.end() ? nullptr : found->second;
            }
        }
    }
    // "NodeAttribute::Lens" names the attribute "Lens"; without an attribute name it takes that of
    // the node.
    const std::string name = attributeName.empty() ? node.GetName() : StripPrefix(attributeName);
    KFbxNodeAttribute* attribute = ReadNodeAttribute(subType, name, "", referenced);
    if (attribute)
        node.SetNodeAttribute(attribute);
    else
        createdHere = false;
    return true;
}

// Extracts the file embedded for a stereo camera and stores the resulting names in its two
// properties. Missing properties, empty names or no content field mean there is nothing to do, and
// the result is true in each case.
bool KFbxReaderFbx6::ReadCameraStereoPrecomp(KFbxObject& camera) {
    KFbx& file = *mFile;
    const KFbxProperty precomp = camera.FindProperty("PrecompFileName");
    const KFbxProperty relative = camera.FindProperty("RelativePrecompFileName");
    if (!precomp.IsValid() || !relative.IsValid()) return true;
    KString fileName = precomp.GetStringValue();
    KString relativeName = relative.GetStringValue();
    if (fileName.IsEmpty() || relativeName.IsEmpty() || !file.FieldReadBegin("PrecompFileContent"))
        return true;
    const KString folder = mIOSettings ? mIOSettings->GetStringProp(MEDIA_FOLDER_OPTION, "") : "";
    // The field file writes the content under the base name only, inside the media folder.
    const KString mediaFolder =
        file.GetMediaFolder(true, folder.IsEmpty() ? nullptr : folder.GetBuffer());
    // Both names go in as variables that the call can change, which is why they are written back
    // afterwards. When it refuses, the properties keep their old values and a warning is given.
    if (file.FieldReadEmbeddedFile(fileName, relativeName, mediaFolder.GetBuffer())) {
        // The handles are const, so a temporary copy of the handle does the writing; it refers to
        // the same property.
        KFbxProperty(precomp).Set(&fileName, eFbxKString);
        KFbxProperty(relative).Set(&relativeName, eFbxKString);
    } else {
        Warn(camera, "Fbx6PrecompRefused",
             std::string("The precomputed file \"") + precomp.GetStringValue().GetBuffer() +
                 "\" of \"" + camera.GetName() + "\" has no usable name and is not extracted.");
    }
    file.FieldReadEnd();
    return true;
}

// ----- Connections -----

namespace {

// Deformers and weighted maps go to a node's attribute, and so do textures of lights and
// cameras.
KFbxObject* Redirect(KFbxObject* source, KFbxObject* destination) {
    // Returns the destination unchanged when it is no node, when it has no attribute or when there
    // is no source. A texture moves to the attribute of a light or camera node, but stays on the
    // node of a mesh.
    KFbxNode* node = KFbxCast<KFbxNode>(destination);
    if (!node || !source || !node->GetNodeAttribute()) return destination;
    const bool toAttribute =
        KFbxCast<KFbxDeformer>(source) || KFbxCast<KFbxGeometryWeightedMap>(source) ||
        (KFbxCast<KFbxTexture>(source) && (node->GetLight() || node->GetCamera()));
    return toAttribute ? node->GetNodeAttribute() : destination;
}

}  // namespace

// Links the objects by the names in mObjectMap, so it has to run after ReadObjects. In a
// two-letter kind the first letter describes the source and the second the destination, 'O' for an
// object and 'P' for a property. An entry whose ends cannot be found is skipped.
bool KFbxReaderFbx6::ReadConnections(KFbxDocument& document) {
    KFbx& file = *mFile;
    if (!file.FieldReadBegin("Connections")) return true;
    if (file.FieldReadBlockBegin()) {
        const auto object = [&](const char* fullName) -> KFbxObject* {
            // A null name is looked up as an empty one, since a std::string cannot be built from
            // null.
            const auto found = mObjectMap.find(fullName ? fullName : "");
            return found == mObjectMap.end() ? nullptr : found->second;
        };
        const auto property = [&](KFbxObject* owner) {
            const std::string name = file.FieldReadString();
            return owner ? owner->FindPropertyHierarchical(name.c_str()) : KFbxProperty();
        };
        const int count = file.FieldGetInstanceCount("Connect");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginAt("Connect", i)) continue;
            const std::string kind = std::string(file.FieldReadString()).substr(0, 31);
            KFbxObject* source = nullptr;
            KFbxObject* destination = nullptr;
            KFbxProperty sourceProperty, destinationProperty;
            // "OD" is handled exactly like "OO".
            if (kind == "OO" || kind == "OD") {
                source = object(file.FieldReadString());
                destination = Redirect(source, object(file.FieldReadString()));
            } else if (kind == "PO" || kind == "PP") {
                KFbxObject* owner = object(file.FieldReadString());
                // With an unknown owner the property name stays unread, and the next read takes it
                // for the target's name. The source is still null then, so the entry is dropped
                // below.
                if (owner) {
                    sourceProperty = property(owner);
                    // The source is set just when its property exists; otherwise the entry falls
                    // away and does not turn into a plain object connection.
                    if (sourceProperty.IsValid()) source = owner;
                }
                KFbxObject* target = object(file.FieldReadString());
                if (kind == "PO") {
                    destination = target;
                } else if (target) {
                    // In the same way a missing destination property leaves the destination null
                    // and drops the entry.
                    destinationProperty = property(target);
                    if (destinationProperty.IsValid()) destination = target;
                }
            } else if (kind == "OP" || kind == "EP") {
                if (kind == "OP")
                    source = object(file.FieldReadString());
                else {
                    // The first name of an "EP" entry is read to move the cursor on, but the
                    // document itself is the source.
                    file.FieldReadString();
                    source = &document;
                }
                KFbxObject* candidate = object(file.FieldReadString());
                if (candidate) {
                    const std::string name = file.FieldReadString();
                    // These two textures belong to the camera, so a node gives way to its
                    // attribute. The destination is set even without such a property, and the
                    // texture is then connected to the object as a whole.
                    if (kind == "OP" &&
                        (name == "Background Texture" || name == "Foreground Texture")) {
                        destination = Redirect(source, candidate);
                        destinationProperty = destination->FindPropertyHierarchical(name.c_str());
                    } else {
                        destinationProperty = candidate->FindPropertyHierarchical(name.c_str());
                        if (destinationProperty.IsValid()) destination = candidate;
                    }
                }
            }
            // Closed before the tests below, so that their continue leaves no field open.
            file.FieldReadEnd();
            if (!source || !destination || source == destination) continue;
            // A source property is connected to the destination property, or to the root property
            // when the destination is an object. Each branch asks first whether the connection
            // exists, so a repeated entry has no effect.
            if (sourceProperty.IsValid()) {
                KFbxProperty target =
                    destinationProperty.IsValid() ? destinationProperty : destination->RootProperty;
                if (!target.IsConnectedSrcProperty(sourceProperty))
                    target.ConnectSrcProperty(sourceProperty);
            } else if (destinationProperty.IsValid()) {
                if (!destinationProperty.IsConnectedSrcObject(source))
                    destinationProperty.ConnectSrcObject(source);
            } else if (!destination->RootProperty.IsConnectedSrcObject(source)) {
                // Two nodes are joined as parent and child through AddChild, with the source as
                // the child; other pairs get a plain connection.
                KFbxNode* child = KFbxCast<KFbxNode>(source);
                KFbxNode* parent = KFbxCast<KFbxNode>(destination);
                if (child && parent)
                    parent->AddChild(child);
                else
                    destination->RootProperty.ConnectSrcObject(source);
            }
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// ----- Options, summary and statistics -----

namespace {

// Rebuilds the take list from the "Takes" block under the cursor and stores the current take in
// the options. The array holds pointers made with new, so the old ones are deleted before it is
// cleared.
void ReadTakesSummary(KFbx& file, KFbxIOSettings* settings, KBaseArray<KFbxTakeInfo*>& takes) {
    for (int i = 0; i < takes.GetCount(); ++i) delete takes[i];
    takes.Clear();
    const std::string currentOption = Option("Current_Take_Name");
    std::string current;
    if (file.FieldReadBegin("Takes")) {
        if (file.FieldReadBlockBegin()) {
            current = file.FieldReadStringNamed("Current", "");
            const int count = file.FieldGetInstanceCount("Take");
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginAt("Take", i)) continue;
                KFbxTakeInfo* take = new KFbxTakeInfo;
                take->mName = file.FieldReadString();
                // The import name starts out equal to the name in the file.
                take->mImportName = take->mName;
                if (file.FieldReadBlockBegin()) {
                    take->mDescription = file.FieldReadStringNamed("Comments", "");
                    KTime start, stop;
                    file.FieldReadTimeSpanNamed("LocalTime", start, stop);
                    take->mLocalTimeSpan.Set(start, stop);
                    file.FieldReadTimeSpanNamed("ReferenceTime", start, stop);
                    take->mReferenceTimeSpan.Set(start, stop);
                    file.FieldReadBlockEnd();
                }
                // A take without a block is listed too, with its names and nothing else from the
                // file.
                takes.Add(take);
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    bool found = false;
    // The current take has to be one of the list. If the file names "Walk" but holds "Run" and
    // "Jump", the option becomes "Run"; with no takes it becomes empty.
    for (int i = 0; i < takes.GetCount(); ++i)
        found = found || current == takes[i]->mName.GetBuffer();
    if (!found) current = takes.GetCount() ? takes[0]->mName.GetBuffer() : "";
    if (settings) settings->SetStringProp(currentOption.c_str(), current.c_str());
}

}  // namespace

// Fills the options and the take list, from the summary if there is one, otherwise from the main
// section when parseMain allows it. A file passed in comes before the reader's own. Returns false
// without setting an error code when neither source can be used.
bool KFbxReaderFbx6::ReadOptions(KFbx* outside, bool parseMain) {
    KFbx* file = outside ? outside : mFile;
    if (!file) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    KFbxIOSettings* settings = mIOSettings;
    // Without settings the value is dropped, but the callers still read the fields, and the take
    // list is filled all the same.
    const auto setBool = [&](const char* name, bool value) {
        if (settings) settings->SetBoolProp(Option(name).c_str(), value);
    };
    const auto setInt = [&](const char* name, int value) {
        if (settings) settings->SetIntProp(Option(name).c_str(), value);
    };
    // With a section already open the search for a summary is skipped and that section is used; it
    // is also left open at the end.
    const bool sectionOpen = file->GetCurrentSection() >= 0;
    if (!sectionOpen) {
        // The summary sits in an extension section after the main one.
        for (int extension = file->GetExtensionSectionCount() - 1; extension >= 0; --extension) {
            // The extension sections are tried from the last to the first, and the first one with
            // a summary is used. One without is closed again before the next is opened.
            if (!file->ProjectOpenExtensionSection(extension)) continue;
            if (!file->FieldReadBegin("Summary")) {
                file->ProjectCloseSection();
                continue;
            }
            if (file->FieldReadBlockBegin()) {
                file->FieldReadIntNamed("Version", 100);
                setBool("Template", file->FieldReadBoolNamed("Template", false));
                setBool("Password_Enable", file->FieldReadBoolNamed("PasswordProtection", false));
                if (file->FieldReadBegin("ContentCount")) {
                    if (file->FieldReadBlockBegin()) {
                        // A count that is missing from the block is stored as 0.
                        for (const char* name : COUNT_NAMES)
                            setInt((std::string(name) + "_Count").c_str(),
                                   file->FieldReadIntNamed(name, 0));
                        file->FieldReadBlockEnd();
                    }
                    file->FieldReadEnd();
                }
                // Runs while the summary block is still open, so that "Takes" is found inside it.
                ReadTakesSummary(*file, settings, mTakeInfos);
                file->FieldReadBlockEnd();
            }
            file->FieldReadEnd();
            file->ProjectCloseSection();
            return true;
        }
        if (!parseMain || !file->ProjectOpenMainSection()) return false;
    } else if (!parseMain) {
        return false;
    }
    // No summary: the answers come from the main section, and the file is left as it is.
    file->FieldReadResetPosition();
    // Without a summary the presence of a node id stands for password protection.
    setBool("Password_Enable", file->HasNodeId());
    const int models = file->FieldGetInstanceCount("Model");
    setInt("Model_Count", models);
    bool isTemplate = false;
    // Stops at the first model that marks the file as a template.
    for (int i = 0; i < models && !isTemplate; ++i) {
        if (!file->FieldReadBeginAt("Model", i)) continue;
        const std::string name = file->FieldReadString();
        // Takes what follows the last colon, so "Model::~fbxexport~" is compared as "~fbxexport~".
        const size_t colon = name.rfind(':');
        isTemplate = (colon == std::string::npos ? name : name.substr(colon + 1)) == "~fbxexport~";
        file->FieldReadEnd();
    }
    setBool("Template", isTemplate);
    setInt("Device_Count", file->FieldGetInstanceCount("Device"));
    ReadTakesSummary(*file, settings, mTakeInfos);
    // Counting and reading moved the cursor, so it goes back to the start for the next reader, and
    // the section is closed just when it was opened here.
    file->FieldReadResetPosition();
    if (!sectionOpen) file->ProjectCloseSection();
    return true;
}

bool KFbxReaderFbx6::GetReadOptions(bool parseMain) { return ReadOptions(nullptr, parseMain); }

// ----- The document read -----

bool KFbxReaderFbx6::Read(KFbxDocument* document) {
    // Wraps the full read of the reader's own file in the import notices for scenes. The second
    // notice is sent even when the read failed.
    if (!HasDocumentToRead(document, eStreamOptionsNotSet)) return false;
    const bool scene = KFbxCast<KFbxScene>(document) != nullptr;
    if (scene) NotifyPreImport(document);
    const bool read = Read(document, nullptr);
    if (scene) NotifyPostImport(document);
    return read;
}

// Runs the whole import, from a file passed in or from the reader's own. Steps that depend on
// success test ok and do not return early, so the restoring and clearing at the end is reached on
// failure too.
bool KFbxReaderFbx6::Read(KFbxDocument* document, KFbx* outside) {
    // Any kind of document is read, a scene only gets more of the file.
    if (!HasDocumentToRead(document, eStreamOptionsNotSet)) return false;
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    // The document's own emitter carries the events: the manager has none.
    document->Emit(KFbxEventPreImport(document));
    // Both hold pointers from an earlier read, so they are emptied before new objects arrive.
    ClearTemplates();
    mObjectMap.clear();
    // The reader's own file is put back near the end; there must be no return between here and
    // there.
    KFbx* own = mFile;
    if (outside) mFile = outside;
    mDocument = document;
    bool ok = mFile != nullptr;
    if (!ok) mError.SetCode(eFileNotOpened);
    const auto option = [&](const char* name, bool fallback) {
        return mIOSettings ? mIOSettings->GetBoolProp(Option(name).c_str(), fallback) : fallback;
    };
    if (ok) {
        // An open section of the reader's own file is read again from its start. A file passed in
        // keeps its position, as the caller may have placed it on purpose.
        if (mFile->GetCurrentSection() < 0)
            ok = mFile->ProjectOpenMainSection();
        else if (!outside)
            mFile->FieldReadResetPosition();
        // The password is checked for the reader's own file alone, and before any content is read.
        if (ok && !outside && mFile->HasNodeId()) {
            const KString password =
                mIOSettings ? mIOSettings->GetStringProp(Option("Password").c_str(), "") : "";
            if (!mFile->CheckNodeIdPassword(password.GetBuffer())) {
                mError.SetCodeAndMessage(eWrongPassword, "Wrong password");
                ok = false;
            }
        }
    }
    // A scene is emptied whatever ok says, so after a wrong password it no longer holds its former
    // content.
    if (scene) {
        scene->Clear();
        mNodeMap.clear();
        mNodeOrder.clear();
    }
    if (ok) {
        std::string name;
        if (mFile->FieldReadBegin("Document")) {
            if (mFile->FieldReadBlockBegin()) {
                name = mFile->FieldReadStringNamed("Name", "");
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        // A file without a document block or name gives the document an empty name.
        document->SetInitialName(name.c_str());
        document->SetName(name.c_str());
    }
    Fbx6TypeReadReferences references;
    std::vector<std::string> types;
    if (ok) {
        // The order matters: ReadObjects needs the resolved references, and the types and
        // templates come from the definitions.
        ReadReferences(*document, references);
        ResolveReferences(*document, references);
        ReadDefinitions(types);
        if (scene && mFile->FieldReadBegin("Switcher")) {
            if (mFile->FieldReadBlockBegin()) {
                KFbxGlobalCameraSettings* cameras = scene->GetGlobalCameraSettings();
                if (KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr)
                    KFbxReaderFbx::ReadCameraIndex(*mFile, *switcher);
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        // Goes back to the start of the section, so that the search for the objects does not
        // depend on where the steps before ended.
        mFile->FieldReadResetPosition();
        // Progress is counted while the objects are read and suppressed again afterwards.
        mSuppressProgress = false;
        ok = ReadObjects(*document, types, references);
        mSuppressProgress = true;
        // Connections name the root node "Model::Scene". It is not read as an object, so it is
        // entered by hand, replacing an object of that name.
        if (scene && scene->GetRootNode()) mObjectMap["Model::Scene"] = scene->GetRootNode();
        if (ok && option("Texture", true)) ReadTextureFileNames(*document);
    }
    if (scene && ok && option("Global_Settings", true)) ReadVersion5(*scene);
    if (ok) ReadConnections(*document);
    if (ok) {
        // The trim regions of a trimmed surface come from the boundaries connected to it.
        const int trims = document->RootProperty.GetSrcObjectCount(KFbxTrimNurbsSurface::ClassId);
        for (int i = 0; i < trims; ++i)
            static_cast<KFbxTrimNurbsSurface*>(
                document->RootProperty.GetSrcObject(KFbxTrimNurbsSurface::ClassId, i))
                ->RebuildRegions();
    }
    if (ok) KFbxCheckClusterIndices(*document);
    // ReadOptions fills mTakeInfos through the take summary, so without an earlier call to it
    // there are no takes here and the animation is left out.
    if (ok && option("Animation", true) && mTakeInfos.GetCount() > 0) ok = ReadTakes(*document);
    if (scene && ok) {
        // The camera clean-up goes first, so that the steps after it work on the remaining nodes.
        PostProcess(*scene);
        RemapCameraSwitcherIndices(*scene);
        ConnectSubdivLevels(*scene);
    }
    // Done for a failed read too, as long as there is a file. The document information is created
    // if needed, because the folder of the embedded media is stored in it.
    if (mFile) {
        const KString folder =
            mIOSettings ? mIOSettings->GetStringProp(MEDIA_FOLDER_OPTION, "") : KString();
        const KString media =
            mFile->GetMediaFolder(false, folder.IsEmpty() ? nullptr : folder.GetBuffer());
        if (!media.IsEmpty()) {
            if (!document->GetDocumentInfo())
                document->SetDocumentInfo(KFbxDocumentInfo::Create(mManager, ""));
            if (KFbxDocumentInfo* info = document->GetDocumentInfo())
                info->EmbeddedUrl.Set(&media, eFbxKString);
        }
    }
    // Renames objects just after the connections and the takes have been read.
    if (ok) StripDocumentPrefixes(*document);
    // Undoes the switch to a file passed in and drops what belongs to this read alone, so the
    // reader can be used again.
    mFile = own;
    mDocument = nullptr;
    mCurrentAnimLayer = nullptr;
    ClearTemplates();
    // Unlike the event before the import, this one is sent for a successful read alone.
    if (ok) document->Emit(KFbxEventPostImport(document));
    return ok;
}

namespace {

// Runs body inside the named block when the file has it there; false when it has not.
bool ReadNamedBlock(KFbx& file, const char* name, const std::function<void()>& body) {
    // The result tells whether the field exists; a field without a block returns true although
    // body did not run.
    if (!file.FieldReadBegin(name)) return false;
    if (file.FieldReadBlockBegin()) {
        body();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

}  // namespace

// The light settings that files of the FBX 5 era keep: the ambient light, the fog and the
// shadow planes, each block when it is there, over the defaults.
void KFbxReaderFbx6::ReadLegacyLightSettings(KFbx& file, KFbxScene& scene) {
    KFbxGlobalSettings* global = scene.GetGlobalSettings();
    KFbxGlobalLightSettings* lights = scene.GetGlobalLightSettings();
    const auto inBlock = [&](const char* name, const std::function<void()>& body) {
        return ReadNamedBlock(file, name, body);
    };
    if (lights) {
        // The defaults come back even when the file holds none of the blocks below, so settings
        // from before are not kept.
        lights->RestoreDefaultSettings();
        inBlock("AmbientRenderSettings", [&] {
            // A file that has the block but not the color gives opaque white.
            const double white[4] = {1, 1, 1, 1};
            double color[4];
            file.FieldReadDoublesNamed("AmbientLightColor", color, white, 4);
            const KFbxColor ambient(color[0], color[1], color[2], color[3]);
            lights->SetAmbientColor(ambient);
            // The color is kept in two places, so both are set to the same value.
            if (global) global->SetAmbientColor(ambient);
        });
        inBlock("FogOptions", [&] {
            // The key is matched exactly as spelled here, so respelling it would leave the fog off
            // for files that have this field.
            lights->SetFogEnable(file.FieldReadBoolNamed("FlogEnable", false));
            lights->SetFogMode(file.FieldReadIntNamed("FogMode", 0));
            lights->SetFogDensity(file.FieldReadDoubleNamed("FogDensity", 0));
            lights->SetFogStart(file.FieldReadDoubleNamed("FogStart", 0));
            lights->SetFogEnd(file.FieldReadDoubleNamed("FogEnd", 0));
            const double white[4] = {1, 1, 1, 1};
            double color[4];
            file.FieldReadDoublesNamed("FogColor", color, white, 4);
            // Four values are read, but the fourth is replaced by 1.0.
            lights->SetFogColor(KFbxColor(color[0], color[1], color[2], 1.0));
        });
        lights->RemoveAllShadowPlanes();
        inBlock("ShadowPlanes", [&] {
            const int count = file.FieldReadIntNamed("Count", 0);
            // Leaves the whole block, so with no planes the two shadow fields below are not read
            // and keep their defaults.
            if (count <= 0) return;
            // Only the planes the block holds; the count is no allocation size.
            const int planes = file.FieldGetInstanceCount("Plane");
            // The smaller count wins: a claimed 10 with two "Plane" fields reads two.
            for (int i = 0; i < count && i < planes; ++i) {
                if (!file.FieldReadBeginAt("Plane", i)) continue;
                double values[6];
                // The six numbers are the origin and then the normal; the enable flag follows as
                // the seventh value, so it has to be read after them.
                file.FieldReadDoubles(values, 6);
                KFbxShadowPlane plane;
                plane.mOrigin = KFbxVector4(values[0], values[1], values[2], 0);
                plane.mNormal = KFbxVector4(values[3], values[4], values[5], 0);
                plane.mEnable = file.FieldReadBool();
                lights->AddShadowPlane(plane);
                file.FieldReadEnd();
            }
            lights->SetShadowEnable(file.FieldReadBoolNamed("UseShadow", false));
            lights->SetShadowIntensity(file.FieldReadDoubleNamed("ShadowIntensity", 0));
        });
    }
}

// "Version5" keeps the scene settings of older files: the light settings (ambient light, fog,
// shadow planes), the time settings and the renderer's default camera.
void KFbxReaderFbx6::ReadVersion5(KFbxScene& scene) {
    // Copies the settings into the global settings as well as the separate light, time and camera
    // settings. Without the "Version5" block nothing is changed, not even back to the defaults.
    KFbx& file = *mFile;
    if (!file.FieldReadBegin("Version5")) return;
    if (!file.FieldReadBlockBegin()) {
        file.FieldReadEnd();
        return;
    }
    KFbxGlobalSettings* global = scene.GetGlobalSettings();
    KFbxGlobalTimeSettings* times = scene.GetGlobalTimeSettings();
    KFbxGlobalCameraSettings* cameras = scene.GetGlobalCameraSettings();
    const auto inBlock = [&](const char* name, const std::function<void()>& body) {
        return ReadNamedBlock(file, name, body);
    };
    ReadLegacyLightSettings(file, scene);
    if (times) {
        // Reset when "Version5" exists, with or without a "Settings" block in it.
        times->Reset();
        inBlock("Settings", [&] {
            // A missing rate also reads as "0.0", and then the numeric time mode counts, with the
            // present mode as its default. Any other text is turned into a time mode and the
            // "TimeMode" field is not read.
            const std::string rate = file.FieldReadStringNamed("FrameRate", "0.0");
            const int mode =
                rate == "0.0"
                    ? KTime::ConvertTimeModeFromFile(file.FieldReadIntNamed(
                          "TimeMode", global ? global->GetTimeMode() : times->GetTimeMode()))
                    : KTime::ConvertFrameRateToTimeMode(rate.c_str());
            if (global) global->SetTimeMode(mode);
            times->SetTimeMode(mode);
            times->SetTimeFormat(file.FieldReadIntNamed("TimeFormat", times->GetTimeFormat()));
            times->SetSnapOnFrames(
                file.FieldReadIntNamed("SnapOnFrames", times->GetSnapOnFrames()));
            // Without the two fields the span runs from 0 to 46186158000.
            const KTimeSpan span(
                KTime(file.FieldReadInt64Named("TimeLineStartTime", 0)),
                KTime(file.FieldReadInt64Named("TimeLineStopTime", 46186158000LL)));
            times->SetTimelineDefaultTimeSpan(span);
            if (global) global->SetTimelineDefaultTimeSpan(span);
            const int markers = file.FieldGetInstanceCount("TimeMarker");
            for (int i = 0; i < markers; ++i) {
                if (!file.FieldReadBeginAt("TimeMarker", i)) continue;
                KFbxTimeMarker marker;
                marker.mName = KFbxObject::StripPrefix(file.FieldReadString());
                if (file.FieldReadBlockBegin()) {
                    marker.mTime = file.FieldReadTimeNamed("Time");
                    marker.mLoop = file.FieldReadIntNamed("Loop", 0) != 0;
                    file.FieldReadBlockEnd();
                    // A marker counts just when it has a block with its time; one that is a bare
                    // name is not added.
                    times->AddTimeMarker(marker);
                }
                file.FieldReadEnd();
                // The index stands beside the markers in the "Settings" block, so it is read after
                // the marker field is closed, and not before there is a marker it can refer to.
                if (times->GetTimeMarkerCount() > 0)
                    times->SetReferenceTimeIndex(file.FieldReadIntNamed(
                        "ReferenceTimeIndex", times->GetReferenceTimeIndex()));
            }
        });
    }
    inBlock("RendererSetting", [&] {
        // The present camera serves as the default, so a missing field keeps it.
        const KString current = global ? global->GetDefaultCamera() : KString();
        std::string camera =
            StripPrefix(file.FieldReadStringNamed("DefaultCamera", current.GetBuffer()));
        // One prefix is already gone here. "A::Model::Producer Top" arrives as "Model::Producer
        // Top" and becomes "Producer Top", while "A::Model::Cam1" stays "Model::Cam1", because
        // just the built-in cameras and the switcher lose the second prefix.
        if (camera.compare(0, 7, "Model::") == 0) {
            const std::string plain = camera.substr(7);
            for (const char* name : PRODUCER_CAMERAS)
                if (plain == name) camera = plain;
            if (plain == "Camera Switcher") camera = plain;
        }
        if (global) global->SetDefaultCamera(camera.c_str());
        if (cameras) {
            cameras->SetDefaultCamera(camera.c_str());
            cameras->SetDefaultViewingMode(
                file.FieldReadIntNamed("DefaultViewingMode", cameras->GetDefaultViewingMode()));
        }
    });
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
}

// Texture file names are cleaned and given a name relative to the file; cameras and light
// gobos that name a texture's media take its file name.
void KFbxReaderFbx6::ReadTextureFileNames(KFbxDocument& document) {
    // Pairs each texture's media name with its cleaned file name, for the cameras and lights that
    // refer to media by name.
    std::vector<std::pair<std::string, std::string>> media;
    const KFbxProperty root = document.RootProperty;
    for (int i = 0; i < root.GetSrcObjectCount(KFbxTexture::ClassId); ++i) {
        KFbxTexture* texture = KFbxCast<KFbxTexture>(root.GetSrcObject(KFbxTexture::ClassId, i));
        if (!texture) continue;
        const KString clean = KFbxPath::Clean(texture->GetFileName());
        texture->SetFileName(clean.GetBuffer());
        // A relative name from the file is kept; an empty one is worked out from the cleaned name
        // and the position of the open file.
        if (!*texture->GetRelativeFileName())
            texture->SetRelativeFileName(
                mFile->GetRelativeMediaPath(clean.GetBuffer()).GetBuffer());
        media.emplace_back(texture->GetMediaName().GetBuffer(), clean.GetBuffer());
    }
    // Documents that are no scenes need the cleaned textures alone, and without textures there is
    // no name to look up.
    if (!KFbxCast<KFbxScene>(&document) || media.empty()) return;
    // The first texture with the media name wins. The pointer leads into media, which must not
    // grow while it is in use.
    const auto fileOf = [&](const char* name) -> const std::string* {
        for (const auto& entry : media)
            if (name && entry.first == name) return &entry.second;
        return nullptr;
    };
    for (int i = 0; i < root.GetSrcObjectCount(KFbxCamera::ClassId); ++i) {
        KFbxCamera* camera = KFbxCast<KFbxCamera>(root.GetSrcObject(KFbxCamera::ClassId, i));
        if (!camera) continue;
        // A media name that belongs to no texture leaves the camera's file name as it was.
        if (const std::string* file = fileOf(camera->GetBackgroundMediaName()))
            camera->SetBackgroundFileName(file->c_str());
        if (const std::string* file = fileOf(camera->GetForegroundMediaName()))
            camera->SetForegroundFileName(file->c_str());
    }
    for (int i = 0; i < root.GetSrcObjectCount(KFbxLight::ClassId); ++i) {
        KFbxLight* light = KFbxCast<KFbxLight>(root.GetSrcObject(KFbxLight::ClassId, i));
        // The light's "FileName" may hold a media name instead of a path. It is replaced when a
        // texture has that media name and otherwise stays.
        KFbxProperty gobo = light ? light->FindProperty("FileName") : KFbxProperty();
        if (!gobo.IsValid() || gobo.GetStringValue().IsEmpty()) continue;
        if (const std::string* file = fileOf(gobo.GetStringValue().GetBuffer())) {
            const KString value(file->c_str());
            gobo.Set(&value, eFbxKString);
        }
    }
}

// Settles the camera switcher and the producer cameras first, then lets the scene connect
// materials and textures and adjust the inherit types. It works from the node names and maps that
// ReadObject filled.
void KFbxReaderFbx6::PostProcess(KFbxScene& scene) {
    // The last camera switcher node read holds the scene's switcher; earlier ones leave the
    // maps (the settings destroyed them when the next one came).
    KFbxGlobalCameraSettings* switchers = scene.GetGlobalCameraSettings();
    // The names are collected first and erased afterwards, because erasing from mNodeMap while the
    // loop over it runs would break that loop.
    std::vector<std::string> replaced;
    for (const std::string& name : mNodeOrder) {
        const auto found = mNodeMap.find(name);
        // The name list is not shortened when a node leaves the map, so a name may have no entry
        // any more.
        if (found == mNodeMap.end() || !switchers) continue;
        KFbxCameraSwitcher* switcher =
            KFbxCast<KFbxCameraSwitcher>(found->second->GetNodeAttribute());
        if (!switcher) continue;
        if (KFbxCameraSwitcher* previous = switchers->GetCameraSwitcher())
            for (const auto& entry : mNodeMap)
                if (entry.second->GetNodeAttribute() == previous) replaced.push_back(entry.first);
        for (const std::string& old : replaced) {
            const auto node = mNodeMap.find(old);
            if (node == mNodeMap.end()) continue;
            // Removes every full name that leads to the node; erase returns the next entry, which
            // keeps the loop valid.
            for (auto entry = mObjectMap.begin(); entry != mObjectMap.end();)
                entry = entry->second == node->second ? mObjectMap.erase(entry) : std::next(entry);
            mNodeMap.erase(node);
        }
        replaced.clear();
        // Set after the search, which needed the switcher from before. With three switcher nodes
        // the third one stays.
        switchers->SetCameraSwitcher(switcher);
    }
    // Nodes of the producer cameras carry the settings of the scene's own producer cameras
    // and leave the scene.
    for (auto index = mNodeOrder.rbegin(); index != mNodeOrder.rend(); ++index) {
        const auto found = mNodeMap.find(*index);
        if (found == mNodeMap.end()) continue;
        KFbxNode* node = found->second;
        KFbxCamera* camera = node->GetCamera();
        bool producer = false;
        for (const char* name : PRODUCER_CAMERAS) producer = producer || *index == name;
        if (!camera || !producer) continue;
        // Copies the camera's settings while its node still exists; it is destroyed a few lines
        // below.
        if (switchers) switchers->CopyProducerCamera(KString(index->c_str()), camera);
        // The node leaves both maps before it is destroyed, so that neither keeps a pointer to it.
        for (auto entry = mObjectMap.begin(); entry != mObjectMap.end();)
            entry = entry->second == node ? mObjectMap.erase(entry) : std::next(entry);
        mNodeMap.erase(found);
        node->Destroy();
    }
    // Comes after the removal above, so the producer camera nodes take no part in it.
    scene.ConnectMaterialsToNodes();
    scene.ConnectTexturesToNodes();
    scene.FixLegacyInheritType(scene.GetRootNode());
}

// Takes the document's own name off the names of its members, going into nested documents first. A
// document that is in no other document keeps its members' names, and just its nested ones are
// changed.
void KFbxReaderFbx6::StripDocumentPrefixes(KFbxDocument& document) {
    for (int i = 0; i < document.RootProperty.GetSrcObjectCount(KFbxObject::ClassId); ++i)
        if (KFbxDocument* inner =
                KFbxCast<KFbxDocument>(document.RootProperty.GetSrcObject(KFbxObject::ClassId, i)))
            if (inner != &document) StripDocumentPrefixes(*inner);
    if (!document.GetDocument()) return;
    // In document "Lib" the prefix is "Lib::". A member "X::Lib::Cube" is compared as "Lib::Cube"
    // and renamed "Cube"; a member "Lib::Cube" is compared as "Cube", does not match and keeps its
    // name.
    const std::string prefix = StripPrefix(document.GetName()) + "::";
    for (int i = 0; i < document.RootProperty.GetSrcObjectCount(KFbxObject::ClassId); ++i) {
        KFbxObject* object = document.RootProperty.GetSrcObject(KFbxObject::ClassId, i);
        const std::string name = object ? StripPrefix(object->GetName()) : "";
        if (name.compare(0, prefix.size(), prefix) == 0) {
            // The initial name is changed together with the current one, so that the two stay
            // equal.
            object->SetInitialName(name.substr(prefix.size()).c_str());
            object->SetName(name.substr(prefix.size()).c_str());
        }
    }
}

}  // namespace QOR::Fbx
