// The frame of the COLLADA reader: opening, the document walk (version, asset, the libraries'
// ids), the visual scene and its nodes with their transforms.
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/io/KFbxNamedFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxRenamingClasses.h"
#include "fbx/core/KFbxRenamingStrategy.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/ColladaTextWarnings.h"
#include "fbx/formats/collada/ColladaTransformSteps.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeTransformData.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;

namespace {

// The one text for every failed parse or walk: Read puts it into mError as it is and into mMessage
// behind "ERROR: ". The particular cause reaches the user only as a warning.
constexpr const char* PARSE_FAILURE = "Unable to parse xml/dae file\n";

// Takes the first three components and drops the fourth, which a translation, rotation or scaling
// property has no place for.
void SetVector(KFbxProperty& property, const KFbxVector4& value) {
    KFbxDouble3 v;
    for (int i = 0; i < 3; ++i) v.mData[i] = value[i];
    property.Set(&v, eFbxVector);
}

// What renaming the scene's objects for case would do to them. Among the objects of the
// renamed classes it gives each character other than a letter, a digit, '_' or ':' the place
// of a '_', takes what comes before a ':' for a name space, and marks every object after the
// first of a name within one class. In a scene without a name space, without a ':' and whose
// names stay apart within each class once their characters are replaced, the renaming does no
// more than replace characters: one walk of its objects stands in for the renaming's walks of
// each class, and the replaced names are in fixes (none when every name fits).
enum class NameFix {
    None,
    Replace,
    // The list in fixes may be half filled with this result and must not be applied.
    Rename
};

// Stops with Rename at the first object that needs the full renamer; only a walk that reaches the
// end can answer None or Replace. For example, a lone node "a b" yields Replace with "a_b", while
// nodes "a b" and "a_b" both come to "a_b" and yield Rename. Nothing in the scene is changed here.
NameFix NamesToFix(KFbxScene& scene, std::vector<std::pair<KFbxObject*, std::string>>& fixes) {
    std::vector<const KFbxClassId*> classes;
    for (EFbxClass row : KFBX_RENAMED_CLASSES)
        if (KFbxClassIdOf(row).IsValid()) classes.push_back(&KFbxClassIdOf(row));
    // One set for each class, in step with classes, because the same name in two different classes
    // is no clash. The sets hold views, not copies, so the names they point to must stay put until
    // the walk is over.
    std::vector<std::unordered_set<std::string_view>> names(classes.size());
    const KFbxProperty& root = scene.RootProperty;
    const int count = root.GetSrcObjectCountAny();
    // The replaced names stay where the sets see them: the room is made once.
    fixes.clear();
    // An object adds at most one entry, so count is enough. Were the vector to grow, its strings
    // would move, and a short string can carry its characters inside itself, which would leave the
    // views in names dangling.
    fixes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = root.GetSrcObjectAny(i);
        if (!object) continue;
        std::string_view name;
        bool renamed = false;
        for (size_t k = 0; k < classes.size(); ++k) {
            if (!object->IsRuntimeKindOf(*classes[k])) continue;
            // An object may belong to several of the classes. Its name is checked and replaced at
            // the first match, then entered in the set of each class it matches.
            if (!renamed) {
                if (!object->GetNameSpace().IsEmpty()) return NameFix::Rename;
                name = object->GetName();
                for (size_t at = 0; at < name.size(); ++at) {
                    // The test goes byte by byte, so a UTF-8 character of two bytes becomes two
                    // '_', and the name keeps its length in bytes.
                    const unsigned char u = static_cast<unsigned char>(name[at]);
                    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
                        (u >= 'A' && u <= 'Z') || u == '_')
                        continue;
                    if (u == ':') return NameFix::Rename;
                    // The copy is made at the first character to replace; later ones in the same
                    // name find it at the back of fixes and change it there. The loop goes on
                    // reading the untouched name, which has the same positions.
                    if (fixes.empty() || fixes.back().first != object)
                        fixes.emplace_back(object, std::string(name));
                    fixes.back().second[at] = '_';
                }
                // From here the replaced name counts, so that clashes caused by the replacing are
                // seen as well.
                if (!fixes.empty() && fixes.back().first == object) name = fixes.back().second;
                renamed = true;
            }
            // A failed insert means that this class already has the name. Two objects with empty
            // names clash in the same way.
            if (!names[k].insert(name).second) return NameFix::Rename;
        }
    }
    return fixes.empty() ? NameFix::None : NameFix::Replace;
}

}  // namespace

KFbxReaderCollada::KFbxReaderCollada(KFbxSdkManager* manager, int formatId)
    : KFbxReader(manager, formatId) {}

KFbxReaderCollada::~KFbxReaderCollada() { FileClose(); }

// A reader that is still open is closed first, which also removes its temporary file, so one
// reader can open several files in turn.
bool KFbxReaderCollada::FileOpen(const char* fileName) {
    if (IsFileOpen()) FileClose();
    return OpenFileWithMode(mFile, mFileName, fileName, "rb");
}

bool KFbxReaderCollada::FileClose() {
    // The file is closed before the temporary file is removed, and the result tells of the closing
    // alone.
    const bool closed = KFbxCloseNamedFile(mFile, mFileName);
    RemoveTemporaryFile();
    return closed;
}

bool KFbxReaderCollada::IsFileOpen() { return mFile.IsOpen(); }

// The count goes on past MAX_WARNINGS although no more text is stored, since FlushWarnings reports
// the difference: three warnings over the limit end as "3 more warnings".
void KFbxReaderCollada::Warn(const std::string& text) {
    if (++mWarningCount <= MAX_WARNINGS) mWarnings += text + "\n";
}

// The key, not the text, decides what counts as a repeat, so texts that differ can share one
// warning. All callers share one set of keys, so a new key must not equal one in use, such as
// "skew", "depth" or a library's name.
void KFbxReaderCollada::WarnOnce(const std::string& key, const std::string& text) {
    if (mWarnedOnce.insert(key).second) Warn(text);
}

// Appends to mMessage and leaves the collected warnings in place; ClearReadState drops them at the
// start of the next read. Calling it twice in one read would report them twice.
void KFbxReaderCollada::FlushWarnings() {
    if (mWarningCount > MAX_WARNINGS)
        mWarnings += std::to_string(mWarningCount - MAX_WARNINGS) + " more warnings\n";
    if (!mWarnings.empty()) mMessage += mWarnings.c_str();
}

xmlNodePtr KFbxReaderCollada::Find(const IdMap& map, const KString& id) {
    return Find(map, std::string_view(id.GetBuffer(), size_t(id.GetLen())));
}

xmlNodePtr KFbxReaderCollada::Find(const IdMap& map, std::string_view id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second;
}

// Parses the open file, lets ReadCollada fill the scene, drops the document and then finishes the
// scene: time line, names, textures. Warnings are flushed on success and on failure alike. Objects
// made before a failure are not taken out of the scene here.
bool KFbxReaderCollada::Read(KFbxDocument* document) {
    KFbxScene* scene = SceneToRead(document);
    if (!scene) return false;
    if (!mFile.IsOpen()) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    // Must come before anything is read: the maps may still hold pointers into the document of the
    // last read, which is already gone.
    ClearReadState();
    KString reason;
    bool read = false;
    if (mDocument.ReadFile(mFileName.GetBuffer(), reason, &mFile.GetFile())) {
        // Lives around the walk alone, and its count has to be asked before this block ends.
        ColladaTextWarnings numberWarnings;
        read = ReadCollada(*scene, mDocument.GetRoot());
        if (numberWarnings.GetCount() > 0) Warn(numberWarnings.GetText());
    } else {
        Warn(reason.GetBuffer());
    }
    // Frees the elements that the id maps, mNodeInstances and the animation library lists point
    // to. Nothing below may follow those pointers; the steps after this work on the scene alone.
    mDocument.Clear();
    if (!read) {
        mError.SetCodeAndMessage(eFileCorrupted, PARSE_FAILURE);
        mMessage += (std::string("ERROR: ") + PARSE_FAILURE).c_str();
    } else {
        // The time line opens on the span of the take of all animations.
        const KFbxTakeInfo* take = scene->GetTakeInfo("Take 001");
        // Without a take of that name, the time mode and the time line stay as they were.
        if (KFbxGlobalSettings* settings = scene->GetGlobalSettings(); settings && take) {
            settings->SetTimeMode(KTime::eDEFAULT_MODE);
            settings->SetTimelineDefaultTimeSpan(take->mLocalTimeSpan);
        }
        // Names as the toolkit keeps them: characters other than letters, digits and ':' become
        // '_', and names that then clash are told apart with a mark that can be taken off.
        std::vector<std::pair<KFbxObject*, std::string>> fixes;
        // Runs after the walk, because mNodeNames is filled with the names as the document gives
        // them, and links and animation are done by then.
        switch (NamesToFix(*scene, fixes)) {
            case NameFix::Rename:
                KFbxSceneRenamer(scene).RenameForCase(16);
                break;
            case NameFix::Replace:
                for (const auto& [object, name] : fixes) object->SetName(name.c_str());
                break;
            case NameFix::None:
                break;
        }
        // The textures that the polygons pick reach the materials of their nodes.
        KFbxMaterialConverter converter(mManager, nullptr);
        converter.SetMovePlainMaterials(true);
        converter.ConnectTexturesToMaterials(scene);
    }
    FlushWarnings();
    return read;
}

// Called at the start of a read, not at its end, so between reads the maps hold stale pointers. A
// new member that is filled during a read needs its line here, or a second read with the same
// reader would meet what the first one left.
void KFbxReaderCollada::ClearReadState() {
    // Everything that points into a document or at the objects of a read.
    for (IdMap* map : {&mGeometries, &mMaterialElements, &mEffects, &mImages, &mCameras, &mLights,
                       &mNodes, &mVisualScenes, &mControllers})
        map->clear();
    mMaterials.clear();
    mMaterialTextures.clear();
    mTextures.clear();
    mNodeIds.clear();
    mNodeSids.clear();
    mNodeNames.clear();
    mPendingLinks.clear();
    mControllerData.clear();
    mMorphShapes.clear();
    mNodeInstances.clear();
    mAnimationLibraries.clear();
    mAnimationClipLibraries.clear();
    mChannels.clear();
    mChannelOrder.clear();
    mAttributeInstances.clear();
    mLayer = nullptr;
    mSamplers.clear();
    mAnimationIdMaps.clear();
    mFirst = mLast = 0.0;
    mAnyKey = false;
    mScene = nullptr;
    mWarnings.clear();
    mWarningCount = 0;
    mWarnedOnce.clear();
}

// Only a version without a '.' is refused, which fails the whole read; an older or newer one is
// warned about and read all the same. "1.4.1" splits into major "1" and rest "4.1", whose part
// before the second dot is minor 4, so it passes silently. "1.3" gets the warning for old formats,
// "1.5.0" the one for newer formats, and "14" is refused.
bool KFbxReaderCollada::CheckVersion(const KString& version) {
    const int dot = version.FindChar('.');
    if (dot < 0) {
        Warn("ERROR: Bad syntax for version number (" + Text(version) + ")");
        return false;
    }
    const KString majorText = version.Left(dot);
    const char* cursor = majorText.GetBuffer();
    const int major = Dom::ParseInt(cursor);
    const KString rest = version.Mid(dot + 1);
    const int secondDot = rest.FindChar('.');
    const KString minorText = secondDot < 0 ? rest : rest.Left(secondDot);
    cursor = minorText.GetBuffer();
    const int minor = Dom::ParseInt(cursor);
    if (major == 1 && minor == 4) return true;
    if (major < 1 || (major == 1 && minor < 4))
        Warn("Old Collada format (" + Text(version) +
             "). This format is weakly supported and could cause read errors. There is strong "
             "support for Collada format 1.4.*.");
    else
        Warn("Collada format " + Text(version) +
             " newer than supported format 1.4.*. Might be weakly supported.");
    return true;
}

// Goes over the children twice: first for the document information, then for the axis system and
// the unit. Missing global settings or a failed document information object skip only what depends
// on them.
void KFbxReaderCollada::ReadAsset(xmlNodePtr asset, KFbxScene& scene) {
    KFbxGlobalSettings* settings = scene.GetGlobalSettings();
    // The document information: title, subject, keywords, revision, and the contributor's
    // author and comments (a later element replaces an earlier one).
    KFbxDocumentInfo* info = KFbxDocumentInfo::Create(mManager, "");
    // The order of the rows matters: readFields is given ranges of them, 0 to 3 for children of
    // the asset itself and 4 to 5 for children of a contributor. A row added to either group
    // shifts the numbers in both calls.
    const struct {
        const char* name;
        KString KFbxDocumentInfo::*field;
    } FIELDS[] = {
        {"title", &KFbxDocumentInfo::mTitle},       {"subject", &KFbxDocumentInfo::mSubject},
        {"keywords", &KFbxDocumentInfo::mKeywords}, {"revision", &KFbxDocumentInfo::mRevision},
        {"author", &KFbxDocumentInfo::mAuthor},     {"comments", &KFbxDocumentInfo::mComment}};
    auto readFields = [&](xmlNodePtr parent, size_t first, size_t last) {
        for (xmlNodePtr child = parent->children; child && info; child = child->next)
            for (size_t f = first; f < last; ++f)
                if (Named(child, FIELDS[f].name)) info->*FIELDS[f].field = Dom::GetContent(child);
    };
    readFields(asset, 0, 4);
    for (xmlNodePtr child = asset->children; child; child = child->next)
        if (Named(child, "contributor")) readFields(child, 4, 6);
    if (info) scene.SetDocumentInfo(info);
    for (xmlNodePtr child = asset->children; child; child = child->next) {
        if (Named(child, "up_axis")) {
            const std::string axis = Text(Dom::GetContent(child));
            // These defaults serve Y_UP and also an axis that is not recognized, which is warned
            // about and then treated as Y_UP.
            int up = 2, front = 2;
            if (axis == "X_UP") {
                up = 1;
            } else if (axis == "Z_UP") {
                up = 3;
                front = -2;
            } else if (axis != "Y_UP") {
                Warn("Unrecognized up_axis value: " + axis);
            }
            if (settings) settings->SetAxisSystem(KFbxAxisSystem(up, front, 0));
        } else if (Named(child, "unit")) {
            const KString meterText = Dom::GetAttribute(child, "meter");
            const char* cursor = meterText.GetBuffer();
            double meter = Dom::ParseFloat(cursor);
            // Written as a negated comparison so that a NaN is caught too, since each comparison
            // with NaN is false. The float 0.0001f lies a hair below 0.0001, so a factor of
            // exactly 0.0001 is still accepted.
            if (!(meter >= double(0.0001f))) {
                Warn("Meter conversion factor is too small or invalid: " + Text(meterText) +
                     ". Using 1 instead.");
                meter = 1.0;
            }
            // The scene's unit is given in centimetres, the document's in metres: a meter of
            // 0.0254 (an inch) becomes 2.54, and a meter of 1 becomes 100.
            if (settings) settings->SetSystemUnit(KFbxSystemUnit(meter * 100.0, 1.0));
        }
    }
}

// Only indexes: elements are entered by id and nothing is made in the scene, so libraries may
// refer to each other in whatever order they stand. An unknown library is a warning and not a
// failure; the result is true on every path.
bool KFbxReaderCollada::ReadLibrary(xmlNodePtr library) {
    // Each row ties an element name, and the type attribute of the older plain "library" element,
    // to the map its children go into. An empty type means that the row has no such older form.
    struct Kind {
        const char* library;
        const char* type;
        const char* child;
        IdMap KFbxReaderCollada::*map;
    };
    static const Kind KINDS[] = {
        {"library_geometries", "GEOMETRY", "geometry", &KFbxReaderCollada::mGeometries},
        {"library_controllers", "CONTROLLER", "controller", &KFbxReaderCollada::mControllers},
        {"library_materials", "MATERIAL", "material", &KFbxReaderCollada::mMaterialElements},
        {"library_effects", "", "effect", &KFbxReaderCollada::mEffects},
        {"library_images", "IMAGE", "image", &KFbxReaderCollada::mImages},
        {"library_cameras", "CAMERA", "camera", &KFbxReaderCollada::mCameras},
        {"library_lights", "LIGHT", "light", &KFbxReaderCollada::mLights},
        {"library_nodes", "", "node", &KFbxReaderCollada::mNodes},
        {"library_visual_scenes", "", "visual_scene", &KFbxReaderCollada::mVisualScenes},
    };
    const std::string name = (const char*)library->name;
    const std::string type = Dom::GetAttributeText(library, "type");
    for (const Kind& kind : KINDS) {
        // A row matches by its own element name or, for a plain "library", by type: type "IMAGE"
        // finds the row of library_images. The test for an empty type keeps a "library" without
        // one from matching the rows whose type is empty, such as the effects.
        if (name != kind.library && (name != "library" || type.empty() || type != kind.type))
            continue;
        IdMap& map = this->*kind.map;
        for (xmlNodePtr child = library->children; child; child = child->next) {
            if (!Named(child, kind.child)) continue;
            // The first element of an id wins, as a lookup in document order would find,
            // unless it is empty and a later one has content.
            auto [entry, added] = map.emplace(Dom::GetAttributeText(child, "id"), child);
            // emplace leaves an existing entry alone and returns it, so the entry can be judged
            // and, if need be, pointed at the later element.
            if (!added && !xmlFirstElementChild(entry->second) && xmlFirstElementChild(child))
                entry->second = child;
        }
        return true;
    }
    // Animation libraries are kept whole in document order instead of by id. The type is tested
    // without regard to the element's name.
    if (name == "library_animations" || type == "ANIMATION") {
        mAnimationLibraries.push_back(library);
        return true;
    }
    if (name == "library_animation_clips") {
        mAnimationClipLibraries.push_back(library);
        return true;
    }
    if (name == "library")
        Warn("ERROR: Unrecognized library element: " + type);
    else
        WarnOnce(name, "Library type not supported: " + name);
    return true;
}

// Indexes all libraries first and then instances the visual scene. Four things fail the read: a
// root that is not COLLADA, a version that CheckVersion refuses, a visual scene that is not found,
// and an unknown element within "scene". Other surprises met here are warnings.
bool KFbxReaderCollada::ReadCollada(KFbxScene& scene, xmlNodePtr root) {
    if (!root || std::strcmp((const char*)root->name, "COLLADA") != 0) return false;
    mScene = &scene;
    mVersion = Dom::GetAttribute(root, "version");
    if (!CheckVersion(mVersion)) return false;
    if (KFbxGlobalSettings* settings = scene.GetGlobalSettings())
        settings->SetAmbientColor(KFbxColor(0.0, 0.0, 0.0, 1.0));
    xmlNodePtr first = root->children;
    while (first && first->type != XML_ELEMENT_NODE) first = first->next;
    // A root without child elements is a valid, empty document.
    if (!first) return true;
    // A document without "asset" (which the schema asks for) is still read, with a warning.
    if (Named(first, "asset"))
        ReadAsset(first, scene);
    else
        Warn(std::string("<asset> node not found, at node: <") + (const char*)first->name + ">");
    // Every library is indexed before the scene is instanced, wherever it stands.
    xmlNodePtr sceneElement = nullptr;
    // Starts at the first element again, because that one may be a library when the asset is
    // absent. An asset in a later place is passed over without being read.
    for (xmlNodePtr child = first; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const char* name = (const char*)child->name;
        if (Named(child, "asset")) continue;
        // Compares just the seven letters of "library", which takes in both the plain element and
        // names such as "library_images".
        if (std::strncmp(name, "library", 7) == 0) {
            if (std::strcmp(name, "library") == 0)
                WarnOnce("library", "Structure library is deprecated in Collada 1.4.");
            ReadLibrary(child);
        } else if (Named(child, "scene")) {
            if (sceneElement)
                Warn(std::string("ERROR: Extra structure at the end of the main structure: <") +
                     name + ">");
            else
                sceneElement = child;
        } else if (!Named(child, "extra")) {
            Warn(std::string("Unknown structure in the main structure: <") + name + ">");
        }
    }
    // Nodes of the visual scenes can be instanced too.
    for (const auto& [id, visualScene] : mVisualScenes) IndexNodes(visualScene, 0);
    // Stands before the test for a scene element, so it runs for a document that has libraries
    // only.
    ReadAmbientLights(scene);
    if (!sceneElement) return true;
    for (xmlNodePtr child = sceneElement->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Named(child, "instance_visual_scene")) {
            const ColladaUrl url = Dom::GetUrl(child);
            xmlNodePtr visualScene = Find(mVisualScenes, url.id);
            if (!visualScene) {
                Warn("ERROR: Scene not found: " + Text(url.url));
                return false;
            }
            // The order counts: all nodes are made and entered in the node maps first, so the two
            // steps after it can look up a node wherever it stood in the document.
            InstanceVisualScene(scene, visualScene);
            LinkClusters();
            BuildAnimation(scene);
        } else if (!Named(child, "instance_physics_scene") &&
                   !Named(child, "instance_kinematics_scene") && !Named(child, "extra")) {
            Warn(std::string("ERROR: Structure ") + (const char*)child->name + " unknown");
            return false;
        }
    }
    return true;
}

// emplace keeps the first element of an id, and the library_nodes are indexed earlier, so they win
// over a scene's node with the same id. The depth limit bounds the recursion.
void KFbxReaderCollada::IndexNodes(xmlNodePtr parent, int depth) {
    if (depth >= MAX_NODE_DEPTH) return;
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (!Named(child, "node")) continue;
        mNodes.emplace(Dom::GetAttributeText(child, "id"), child);
        IndexNodes(child, depth + 1);
    }
}

// The result of ReadNode is ignored, since a node left out, such as a default view, is no failure
// of the scene.
bool KFbxReaderCollada::InstanceVisualScene(KFbxScene& scene, xmlNodePtr visualScene) {
    for (xmlNodePtr child = visualScene->children; child; child = child->next) {
        if (Named(child, "node"))
            ReadNode(child, *scene.GetRootNode(), 0);
        else if (Named(child, "boundingbox"))
            WarnOnce("boundingbox", "Bounding boxes are not supported");
    }
    return true;
}

// Makes a new node for each call, so an element that is instanced three times gives three nodes.
// The depth counts nesting and instancing together, which is what ends a cycle of instances. False
// means that the node and all below it were left out.
bool KFbxReaderCollada::ReadNode(xmlNodePtr element, KFbxNode& parent, int depth) {
    if (depth >= MAX_NODE_DEPTH) {
        WarnOnce("depth", "Nodes nested deeper than " + std::to_string(MAX_NODE_DEPTH) +
                              " levels (or instanced in a cycle) are left out.");
        return false;
    }
    // The default views of a modelling tool are left out, when they hold nothing but a camera.
    static const char* const VIEWS[] = {"persp", "top",  "bottom", "left",
                                        "right", "side", "front",  "back"};
    const KString id = Dom::GetAttribute(element, "id");
    for (const char* view : VIEWS) {
        if (id != view) continue;
        // Starts true, so a view element without content is left out as well. One that holds a
        // node, a geometry, a controller or a light is read like any other.
        bool onlyCamera = true;
        for (xmlNodePtr child = element->children; child && onlyCamera; child = child->next)
            onlyCamera = !(Named(child, "node") || Named(child, "instance_node") ||
                           Named(child, "instance_geometry") ||
                           Named(child, "instance_controller") || Named(child, "instance_light"));
        if (onlyCamera) {
            Warn("Camera " + Text(id) + " will not be imported.");
            return false;
        }
    }
    KString name = Dom::GetAttribute(element, "name");
    if (name.IsEmpty()) name = Dom::GetAttribute(element, "id");
    KFbxNode* node = KFbxNode::Create(mManager, name.GetBuffer());
    if (!node) return false;
    // A node's matrices apply after its parent's whole transform, scale included.
    node->SetInheritType(KFbxNodeTransformData::eRSrs);
    parent.AddChild(node);
    // These three maps keep the first node made for a key, while mNodeInstances collects every
    // node made from the element's id, together with its element.
    mNodeIds.emplace(Dom::GetAttributeText(element, "id"), node);
    mNodeSids.emplace(Dom::GetAttributeText(element, "sid"), node);
    mNodeNames.emplace(Text(name), node);
    mNodeInstances[Dom::GetAttributeText(element, "id")].emplace_back(element, node);
    ReadNodeTransforms(element, *node);
    ReadNodeContent(element, *node, depth);
    // A node that instances nothing is a joint's skeleton or a null.
    if (!node->GetNodeAttribute()) {
        // Reached after the content has been read, so a joint that itself carries a geometry keeps
        // it and gets no skeleton. A node whose attribute went to a child made by AttributeNode
        // also comes here.
        if (Dom::GetAttribute(element, "type") == "JOINT") {
            if (KFbxSkeleton* skeleton = KFbxSkeleton::Create(mManager, name.GetBuffer())) {
                skeleton->SetSkeletonType(KFbxSkeleton::eLIMB_NODE);
                node->SetNodeAttribute(skeleton);
            }
        } else if (KFbxNull* null = KFbxNull::Create(mManager, name.GetBuffer())) {
            node->SetNodeAttribute(null);
        }
    }
    return true;
}

void KFbxReaderCollada::ReadNodeContent(xmlNodePtr element, KFbxNode& node, int depth) {
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Named(child, "node")) {
            ReadNode(child, node, depth + 1);
        } else if (Named(child, "instance_node")) {
            // mNodes holds the library_nodes and the nodes of all visual scenes. The element found
            // is read afresh beneath this node, with its own transforms, one level deeper.
            xmlNodePtr instanced = Find(mNodes, Dom::GetUrl(child).id);
            if (!instanced) instanced = nullptr;
            if (instanced)
                ReadNode(instanced, node, depth + 1);
            else
                Warn("Instanced node not found: " + Text(Dom::GetUrl(child).url));
        } else if (Named(child, "instance_geometry") || Named(child, "instance_controller")) {
            InstanceGeometry(child, node);
        } else if (Named(child, "instance_camera")) {
            InstanceCamera(child, node);
        } else if (Named(child, "instance_light")) {
            InstanceLight(child, node);
        }
        // Transforms were read before; "asset", "extra" and other children are passed over.
    }
}

void KFbxReaderCollada::ReadNodeTransforms(xmlNodePtr element, KFbxNode& node) {
    ColladaTransformSteps steps(element);
    if (steps.HasSkew()) WarnOnce("skew", "Skew transforms are not supported");
    // Without steps the node keeps the transform it was created with.
    if (steps.GetSteps().empty()) return;
    // All steps are multiplied into one matrix, so the node keeps their combined effect and not
    // the single steps.
    SetNodeTransform(node, steps.Compose());
}

// Splits the matrix into the node's three local properties. What translation, rotation and scaling
// cannot express together, such as shear, is not kept.
void KFbxReaderCollada::SetNodeTransform(KFbxNode& node, const KFbxMatrix& matrix) {
    SetVector(node.LclTranslation, matrix.GetTranslation());
    SetVector(node.LclRotation, matrix.GetRotation());
    SetVector(node.LclScaling, matrix.GetScaling());
}

// Finds the node that is to carry an attribute: the node itself while it is free, otherwise a new
// child, so a second geometry on one node lands in a child. turnedBy is the instance element of a
// turned attribute, or null when only the free place matters. Returns null when the child cannot
// be created.
KFbxNode* KFbxReaderCollada::AttributeNode(KFbxNode& node, const KString& name,
                                           xmlNodePtr turnedBy) {
    // A turned attribute (a camera, a directional or spot light) must not turn the node's
    // children: it gets a node of its own when there are any.
    bool children = false;
    // Looks at the document's elements and not at the node's children, because "node" elements
    // that follow the instance have not been read yet.
    for (xmlNodePtr child = turnedBy ? turnedBy->parent->children : nullptr; child && !children;
         child = child->next)
        children = Named(child, "node") || Named(child, "instance_node");
    if (!node.GetNodeAttribute() && !children) return &node;
    KFbxNode* child = KFbxNode::Create(mManager, name.GetBuffer());
    if (!child) return nullptr;
    // The same inheritance as ReadNode gives its nodes. No transform is set here, so a turn is
    // left to the caller.
    child->SetInheritType(KFbxNodeTransformData::eRSrs);
    node.AddChild(child);
    return child;
}

}  // namespace QOR::Fbx
