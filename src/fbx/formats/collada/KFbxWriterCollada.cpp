// The writer's frame: file handling, options, messages, the preparation of the scene, the
// asset header, the visual scene and the order of the libraries.
#include "fbx/formats/collada/KFbxWriterCollada.h"

#include <libxml/xmlsave.h>

#include <charconv>
#include <ctime>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxNodePivotSets.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Belongs to the "version" attribute that Write sets on the root; the two have to change together.
const char* const COLLADA_NAMESPACE = "http://www.collada.org/2005/11/COLLADASchema";
// Indexed by the Library value in File, so the order must be that of the enumeration. The order in
// the written document is a separate matter, set in AttachLibraries.
const char* const LIBRARY_NAMES[] = {
    "library_animations", "library_cameras", "library_controllers",
    "library_geometries", "library_images",  "library_lights",
    "library_materials",  "library_effects", "library_visual_scenes"};

// xmlNewTextChild escapes characters such as the ampersand in the text, which xmlNewChild does not
// do. Names and comments typed by users therefore have to go through here.
xmlNodePtr AddText(xmlNodePtr parent, const char* name, const char* text) {
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text);
}

// Takes every camera and light turn back when the export ends, on every path.
struct RestoreGuard {
    KFbxWriterCollada& writer;
    ~RestoreGuard() {
        writer.RestoreScene();
        writer.DestroyTextureMaterials();
        writer.DestroyTriangulations();
    }
};

}  // namespace

// The writer owns mFile from here to the destructor; FileCreate and FileClose only open and close
// it.
KFbxWriterCollada::KFbxWriterCollada(KFbxSdkManager* manager, int formatId)
    : KFbxWriter(manager, formatId), mFile(new KFbxFile) {}

KFbxWriterCollada::~KFbxWriterCollada() {
    if (mFile->IsOpen()) mFile->Close();
    delete mFile;
    FreeLibraries();
}

// Frees the libraries that are still outside a document and empties the table. It reads each
// library's parent, so it has to run before the document holding them is freed.
void KFbxWriterCollada::FreeLibraries() {
    for (xmlNodePtr& library : mLibraries) {
        // Attached libraries go with the document.
        if (library && !library->parent) xmlFreeNode(library);
        library = nullptr;
    }
}

// Opens the target file for a later Write. A non-empty mFileName is the sign that this succeeded:
// it is cleared on failure and in FileClose, and Write refuses to start without it.
bool KFbxWriterCollada::FileCreate(const char* fileName) {
    if (IsFileOpen()) FileClose();
    mFileName = KFbxPath::Clean(fileName ? fileName : "");
    // The folders have to exist before Open, which would not create them.
    KFbxPath::CreateFolders(mFileName.GetBuffer());
    if (mFileName.IsEmpty() || !mFile->Open(mFileName.GetBuffer(), "wt")) {
        mError.SetCode(eFileNotOpened);
        mFileName = "";
        return false;
    }
    return true;
}

// Closing when nothing is open counts as success. The result of a real close has to be passed on,
// because the file is completed only then.
bool KFbxWriterCollada::FileClose() {
    const bool closed = mFile->IsOpen() ? mFile->Close() : true;
    mFileName = "";
    return closed;
}

bool KFbxWriterCollada::IsFileOpen() { return mFile->IsOpen(); }

// The text is collected in mMessages in any case and reaches the user only if the manager has a
// notification object. It does not set mError or stop the export; callers do that themselves.
void KFbxWriterCollada::AddNotificationError(const KString& text) {
    const KString line = KString("ERROR: ") + text;
    mMessages += std::string(line.GetBuffer()) + "\n";
    if (KFbxUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr)
        notification->AddDetail(6, line.GetBuffer());
}

void KFbxWriterCollada::AddNotificationWarning(const KString& text) {
    const KString line = KString("Warning: ") + text;
    mMessages += std::string(line.GetBuffer()) + "\n";
    if (KFbxUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr)
        notification->AddDetail(6, line.GetBuffer());
}

// Makes a valid XML id by replacing other characters byte by byte: "Arm 1:L" becomes "Arm_1_L",
// and a two-byte UTF-8 letter becomes two underscores. Different names can give the same result,
// so ids for objects have to come from ObjectId.
KString KFbxWriterCollada::ColladaId(const char* name) {
    std::string id = name ? name : "";
    for (char& c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-' && c != '.') c = '_';
    }
    // An id may not be empty or begin with a digit, a hyphen or a point, so "3dBox" becomes
    // "_3dBox" and a null name "_".
    if (id.empty() || (id[0] >= '0' && id[0] <= '9') || id[0] == '-' || id[0] == '.')
        id.insert(id.begin(), '_');
    return KString(id.c_str());
}

// Writes six decimals with a point whatever the locale, so 0.01 gives "0.010000". The largest
// double needs 309 digits before the point, which fits the buffer with room to spare.
std::string KFbxWriterCollada::FormatDouble(double value) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer, result.ptr);
}

// Returns the same id for the same object during one Write, so that elements and the references to
// them agree whichever is written first. The object must not be null.
KString KFbxWriterCollada::ObjectId(const KFbxObject* object) {
    const auto known = mObjectIds.find(object);
    if (known != mObjectIds.end()) return KString(known->second.c_str());
    const std::string base = ColladaId(object->GetName()).GetBuffer();
    std::string id = base;
    // The insertion both tests and reserves the id. Three objects named "Box" get "Box", "Box_2"
    // and "Box_3"; a number already taken is passed over.
    for (int n = 2; !mUsedIds.insert(id).second; ++n) {
        id = base;
        id += '_';
        id += std::to_string(n);
    }
    mObjectIds.emplace(object, id);
    return KString(id.c_str());
}

// The library takes ownership of the element. It is created with its first element, so a library
// with no content is not written at all.
void KFbxWriterCollada::File(Library library, xmlNodePtr element) {
    if (!element) return;
    if (!mLibraries[library])
        mLibraries[library] = xmlNewNode(nullptr, BAD_CAST LIBRARY_NAMES[library]);
    xmlAddChild(mLibraries[library], element);
}

// A negative channel asks whether any channel has keys; otherwise only that channel is checked.
// Curves without keys do not count.
bool KFbxWriterCollada::IsAnimated(KFbxProperty& property, int channel) const {
    if (!mAnimLayer) return false;
    // The second argument asks for an existing curve node only, so that the check does not add one
    // to the property.
    KFbxAnimCurveNode* curveNode = property.GetCurveNode(mAnimLayer, false);
    if (!curveNode) return false;
    const int first = channel < 0 ? 0 : channel;
    const int last = channel < 0 ? curveNode->GetChannelsCount() - 1 : channel;
    for (int c = first; c <= last; ++c) {
        KFbxAnimCurve* curve = curveNode->GetCurve(c);
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

// Changes the caller's scene for the export: lights and cameras are turned, and for a single
// matrix the pivots are baked into the keys. The turns must come first, as the baking has to
// include them. RestoreScene takes them back.
bool KFbxWriterCollada::PreprocessScene(KFbxScene* scene) {
    mTurnedNodes.clear();
    // The stack named active, else the first one; the layer is the stack's first.
    mAnimStack = ActiveAnimStack(scene, mAnimLayer);
    // Directional and spot lights shine down their local Y axis in COLLADA's frame, cameras
    // look down it: a turn of 90 degrees about X, respectively Y, through the post-rotation.
    std::vector<KFbxNode*> pending{scene->GetRootNode()};
    // Walks the tree with its own stack instead of recursion, so deep scenes do not use up the
    // call stack. Children are pushed last to first and thus visited in their order.
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        node->SetPivotState(KFbxNode::eSOURCE_SET, KFbxNode::ePIVOT_STATE_ACTIVE);
        node->SetPivotState(KFbxNode::eDESTINATION_SET, KFbxNode::ePIVOT_STATE_ACTIVE);
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        const int type = attribute ? attribute->GetAttributeType() : 0;
        int axis = -1;
        if (type == KFbxNodeAttribute::eLIGHT) {
            const int lightType = static_cast<KFbxLight*>(attribute)->LightType.GetIntValue();
            if (lightType == 1 || lightType == 2) axis = 0;
        } else if (type == KFbxNodeAttribute::eCAMERA) {
            axis = 1;
        }
        if (axis >= 0) {
            const KFbxVector4 original = node->GetPostRotation(0);
            KFbxVector4 post = original;
            // Adds to one Euler angle of the post-rotation. A spot light with a post-rotation of
            // -90 0 0, as the reader sets it, comes out as 0 0 0, so reading and writing cancel
            // out.
            post.mData[axis] += 90.0;
            node->SetPostRotation(0, post);
            // The conversion uses a post-rotation only where the evaluation does.
            const bool inKeys = mSingleMatrix && node->GetRotationActive() &&
                                !node->GetUseRotationSpaceForLimitOnly(KFbxNode::eSOURCE_SET);
            // Both rotations are kept because RestoreScene needs the turned one as well when the
            // turn has gone into the keys.
            mTurnedNodes.push_back(TurnedNode{node, original, post, inKeys});
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
    // A "matrix" holds the whole local transform: the pivots go into the animation of the
    // exported stack, sampled at the export rate, and the matrices are taken with the
    // destination set, which has none.
    if (mSingleMatrix && scene->GetRootNode()) {
        KFbxNode* root = scene->GetRootNode();
        root->ConvertPivotAnimationRecursive(mAnimStack ? mAnimStack->GetName() : nullptr, true,
                                             mFrameRate, false);
        // The source set takes the values the keys were converted for: the caller's scene
        // keeps its motion.
        for (std::vector<KFbxNode*> nodes{root}; !nodes.empty();) {
            KFbxNode* node = nodes.back();
            nodes.pop_back();
            // Done for every node, as the baked keys fit only the pivots they were converted for;
            // a node left with its old source set would have them applied twice.
            CopyPivotSet(*node, KFbxNode::eDESTINATION_SET, KFbxNode::eSOURCE_SET);
            for (int i = 0; i < node->GetChildCount(); ++i) nodes.push_back(node->GetChild(i));
        }
    }
    return true;
}

void KFbxWriterCollada::RestoreScene() {
    // Goes through the nodes in the reverse of the order in which they were turned.
    for (auto it = mTurnedNodes.rbegin(); it != mTurnedNodes.rend(); ++it) {
        if (!it->mInKeys) {
            it->mNode->SetPostRotation(0, it->mOriginal);
            continue;
        }
        // The keys hold the turn: the post-rotation that takes it back is the turned one's
        // inverse followed by the original.
        KFbxMatrix original, turned;
        KFbxMatrix::SetEulerRotation(original, it->mOriginal[0], it->mOriginal[1],
                                     it->mOriginal[2]);
        KFbxMatrix::SetEulerRotation(turned, it->mTurned[0], it->mTurned[1], it->mTurned[2]);
        KFbxMatrix inverse;
        // For a pure rotation the transpose is the inverse.
        KFbxMatrix::TransposeRotation(inverse, turned);
        KFbxVector4 angles;
        // With an original of 0 0 0 and a turned rotation of 90 0 0 the result is -90 0 0, which
        // undoes the 90 degrees now held in the keys.
        KFbxMatrix::ToEuler(angles, original * inverse);
        it->mNode->SetPostRotation(0, angles);
    }
    mTurnedNodes.clear();
}

// Exports the scene to the file opened by FileCreate. The tree is built completely in memory
// first, and nothing reaches the file until the libraries are attached.
bool KFbxWriterCollada::Write(KFbxDocument* document) {
    mMessages.clear();
    if (!document) {
        mError.SetCode(eInvalidDocumentHandle);
        return false;
    }
    auto* scene = dynamic_cast<KFbxScene*>(document);
    if (!scene) {
        mError.SetCode(eUnsupportedDocumentType);
        return false;
    }
    if (mFileName.IsEmpty()) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    // Clears what an earlier Write left behind, so one writer can export several times and ids
    // start afresh.
    FreeLibraries();
    mObjectIds.clear();
    mUsedIds.clear();
    mMorphTargets.clear();
    // The ids of the ambient light.
    mUsedIds.insert("SceneAmbient");
    mTriangulate = mIOSettings ? mIOSettings->GetBoolProp(TRIANGULATE_OPTION, true) : true;
    mSingleMatrix = mIOSettings ? mIOSettings->GetBoolProp(SINGLE_MATRIX_OPTION, true) : true;
    mFrameRate = mIOSettings ? mIOSettings->GetDoubleProp(FRAME_RATE_OPTION, 30.0) : 30.0;
    // Written as a negated comparison so that a NaN is replaced too; a test for "less than or
    // equal to zero" would let it pass.
    if (!(mFrameRate > 0.0)) mFrameRate = 30.0;

    mStatus = PreprocessScene(scene);
    // From here on each return takes the scene's changes back. The scene has to stay changed while
    // nodes, geometries and animations are exported from it.
    RestoreGuard restore{*this};
    // ExportAsset reads the unit and the axes through mScene, so it must be set before that call.
    mScene = scene;

    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "COLLADA");
    if (!root) return mStatus = false;
    xmlNewProp(root, BAD_CAST "xmlns", BAD_CAST COLLADA_NAMESPACE);
    xmlNewProp(root, BAD_CAST "version", BAD_CAST "1.4.0");
    xmlDocPtr xml = xmlNewDoc(BAD_CAST "1.0");
    if (!xml) {
        // Until it is attached the root belongs to no document and has to be freed by itself;
        // later xmlFreeDoc takes it along.
        xmlFreeNode(root);
        return mStatus = false;
    }
    xmlDocSetRootElement(xml, root);

    xmlNodePtr asset = ExportAsset(root, scene->GetDocumentInfo());
    xmlNodePtr visualScene = asset ? ExportVisualScene(root, scene) : nullptr;
    if (!visualScene) {
        FreeLibraries();
        xmlFreeDoc(xml);
        return mStatus = false;
    }
    ExportAmbientLight();
    // The animations are skipped once the morph target geometries have failed.
    mStatus =
        ExportMorphTargetGeometries(visualScene) && ExportAnimationsRecursive(scene->GetRootNode());
    mMorphTargets.clear();
    if (!mStatus) {
        FreeLibraries();
        xmlFreeDoc(xml);
        mError.SetCode(eFileNotCreated);
        return false;
    }
    // Until now the libraries hang outside the document; saving before this call would write a
    // file without them.
    mStatus = AttachLibraries(asset);

    // The formatted text goes through the open file as it is made, which completes it when it
    // is closed; a text that cannot be written whole (disk full) fails the write.
    struct Output {
        KFbxFile* file;
        // Remembers a short write independently of what libxml2 returns.
        bool failed;
    } output{mFile, false};
    // Captures nothing, so that it converts to the plain function pointer libxml2 expects; the
    // state comes in through the context.
    const auto write = [](void* context, const char* bytes, int length) -> int {
        auto* out = static_cast<Output*>(context);
        // A negative length is caught before the cast, which would turn it into a huge size.
        if (length < 0 || out->file->Write(bytes, size_t(length)) != size_t(length)) {
            out->failed = true;
            return -1;
        }
        return length;
    };
    // No close callback is given, so mFile stays open until FileClose.
    xmlSaveCtxtPtr save = xmlSaveToIO(write, nullptr, &output, "utf-8", XML_SAVE_FORMAT);
    const bool saved = save && xmlSaveDoc(save, xml) >= 0;
    // Closing flushes what libxml2 still has buffered, so a full disk may show only here. It also
    // frees the context, and therefore runs even after xmlSaveDoc has failed.
    const bool closed = save && xmlSaveClose(save) >= 0;
    FreeLibraries();
    xmlFreeDoc(xml);
    const bool written = saved && closed && !output.failed;
    if (!written) {
        mError.SetCode(eFileNotCreated);
        AddNotificationError(KString("Could not save the file ") + mFileName);
        return mStatus = false;
    }
    return true;
}

// Adds "asset" as the first child of the root. AttachLibraries uses the returned element as its
// starting point, and a null result ends the export.
xmlNodePtr KFbxWriterCollada::ExportAsset(xmlNodePtr root, KFbxDocumentInfo* info) {
    xmlNodePtr asset = xmlNewChild(root, nullptr, BAD_CAST "asset", nullptr);
    if (!asset) return nullptr;
    xmlNodePtr contributor = xmlNewChild(asset, nullptr, BAD_CAST "contributor", nullptr);
    if (info) AddText(contributor, "author", info->mAuthor.GetBuffer());
    AddText(contributor, "authoring_tool", "FBX COLLADA exporter");

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The time is taken in UTC, as the "Z" at the end of the stamp states. The year counts from
    // 1900 and the month from 0, hence the additions below.
    gmtime_r(&now, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    AddText(asset, "created", stamp);
    AddText(asset, "modified", stamp);
    if (info) {
        AddText(asset, "revision", info->mRevision.GetBuffer());
        AddText(asset, "title", info->mTitle.GetBuffer());
        AddText(asset, "subject", info->mSubject.GetBuffer());
        AddText(asset, "keywords", info->mKeywords.GetBuffer());
        AddText(contributor, "comments", info->mComment.GetBuffer());
    }

    KFbxGlobalSettings* settings = mScene ? mScene->GetGlobalSettings() : nullptr;
    const double centimetres = settings ? settings->GetSystemUnit().GetScaleFactor() : 1.0;
    xmlNodePtr unit = xmlNewChild(asset, nullptr, BAD_CAST "unit", nullptr);
    // The scale factor is in centimetres per unit while COLLADA wants metres: 1 gives "0.010000"
    // and 100 gives "1.000000".
    xmlNewProp(unit, BAD_CAST "meter", BAD_CAST FormatDouble(centimetres / 100.0).c_str());

    // Remains in force when the scene has no settings or its up axis is not one of the three.
    const char* up = "Y_UP";
    if (settings) {
        const KFbxAxisSystem axes = settings->GetAxisSystem();
        int sign = 1;
        switch (axes.GetUpVector(sign)) {
            case 1:
                up = "X_UP";
                break;
            case 2:
                up = "Y_UP";
                break;
            case 3:
                up = "Z_UP";
                break;
            default:
                AddNotificationWarning("Invalid up-axis: default Y up is used");
                break;
        }
        // COLLADA can name only positive up axes. The file is still written with the axis's name,
        // and the scene itself is not converted here.
        if (sign < 0)
            AddNotificationWarning("Invalid direction for up-axis: exporter should convert scene.");
        if (axes.GetCoorSystem() == KFbxAxisSystem::eLeftHanded)
            AddNotificationWarning("Axis system is Left Handed: exporter should convert scene.");
    }
    AddText(asset, "up_axis", up);
    return asset;
}

// The root node becomes the "visual_scene" itself and its children the top nodes, so the root is
// not written as a node of its own.
xmlNodePtr KFbxWriterCollada::ExportVisualScene(xmlNodePtr root, KFbxScene* scene) {
    KFbxNode* rootNode = scene->GetRootNode();
    xmlNodePtr visualScene = rootNode ? xmlNewNode(nullptr, BAD_CAST "visual_scene") : nullptr;
    if (!visualScene) {
        AddNotificationError("Could not export scene node.");
        return nullptr;
    }
    const KString id = ObjectId(rootNode);
    xmlNewProp(visualScene, BAD_CAST "id", BAD_CAST id.GetBuffer());
    xmlNewProp(visualScene, BAD_CAST "name", BAD_CAST rootNode->GetName());
    for (int i = 0; i < rootNode->GetChildCount(); ++i)
        ExportNodeRecursive(visualScene, rootNode->GetChild(i));
    // The library owns the element from here on; the pointer returned to Write is only borrowed.
    File(VISUAL_SCENES, visualScene);
    xmlNodePtr sceneElement = xmlNewChild(root, nullptr, BAD_CAST "scene", nullptr);
    xmlNodePtr instance =
        xmlNewChild(sceneElement, nullptr, BAD_CAST "instance_visual_scene", nullptr);
    // The reference has to repeat the id given above, so both come from the same string.
    xmlNewProp(instance, BAD_CAST "url", BAD_CAST(KString("#") + id).GetBuffer());
    return visualScene;
}

// Moves the libraries between "asset" and the "scene" that ExportVisualScene has already added,
// since COLLADA wants "scene" after them. Appending them to the root would put them behind it.
bool KFbxWriterCollada::AttachLibraries(xmlNodePtr asset) {
    static const Library ORDER[] = {IMAGES,     MATERIALS, EFFECTS, GEOMETRIES,   CONTROLLERS,
                                    ANIMATIONS, LIGHTS,    CAMERAS, VISUAL_SCENES};
    xmlNodePtr previous = asset;
    for (Library library : ORDER) {
        if (!mLibraries[library]) continue;
        // Each library becomes the starting point for the next, which keeps the order of the
        // table. It now has a parent, so FreeLibraries leaves it to the document.
        previous = xmlAddNextSibling(previous, mLibraries[library]);
    }
    return true;
}

}  // namespace QOR::Fbx
