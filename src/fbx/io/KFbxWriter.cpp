/*
 * Gives the format writers their shared parts: the life of an FBX field file, plug-in parameter
 * blocks and notices, node-name checks and the choice of scene and animation stack.
 * CreateFieldFile sets the maker name and then creates the project; CloseFieldFile ends that life.
 * Both null the caller's pointer when they delete the file, and copy the reason for a failure into
 * mError, which outlives the file object.
 */
#include "fbx/io/KFbxWriter.h"

#include <cstring>

#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxNamedFile.h"
#include "fbx/io/KFbxPlugin.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

bool KFbxWriter::CreateFieldFile(KFbx*& file, KFbxExporter* exporter, int version, bool preVersion6,
                                 const char* fileName, int fileMode) {
    if (!file) {
        // The older conventions are chosen just for a file made here; a file passed in keeps the
        // form it already has.
        file = new KFbx;
        file->SetPreVersion6Format(preVersion6);
    }
    if (!ApplyBinaryMaker(*file)) {
        delete file;
        file = nullptr;
        return false;
    }
    KFbxFileHeaderInfo ownInfo;
    // With an exporter that has header information, the two assignments below change the
    // exporter's own object, and the values stay there after the call.
    KFbxFileHeaderInfo* info =
        exporter && exporter->GetFileHeaderInfo() ? exporter->GetFileHeaderInfo() : &ownInfo;
    info->mIOPlugin = false;
    info->mFileVersion = version;
    const KString path = KFbxPath::GetFullPath(fileName ? fileName : "");
    // Each mode but eAsciiFile counts as binary, so eEncryptedFile passes true for both flags,
    // while eBinaryFile passes true and false.
    if (file->ProjectCreateWithHeader(path.GetBuffer(), this, fileMode != eAsciiFile,
                                      fileMode == eEncryptedFile, info))
        return true;
    // The two classes have separate error enumerations, so codes are matched by name. The text is
    // taken before the delete because the file supplies it.
    const int code = file->GetLastErrorID();
    mError.SetCodeAndMessage(code == KFbx::eFileCorrupted    ? eFileCorrupted
                             : code == KFbx::eFileNotCreated ? eFileNotCreated
                                                             : eUnidentifiedError,
                             file->GetLastErrorString());
    delete file;
    file = nullptr;
    return false;
}

bool KFbxWriter::ApplyBinaryMaker(KFbx& file) {
    const KString name =
        mIOSettings ? mIOSettings->GetStringProp(BINARY_MAKER_OPTION, "") : KString();
    // No settings or no stored name means nothing to apply, which counts as success without
    // calling SetBinaryMaker.
    if (name.IsEmpty() || file.SetBinaryMaker(name.GetBuffer())) return true;
    mError.SetCodeAndMessage(eUnidentifiedError, (KString("The binary header's maker name \"") +
                                                  name + "\" is not one to nine letters.")
                                                     .GetBuffer());
    return false;
}

bool KFbxWriter::CloseFieldFile(KFbx*& file) {
    if (!file) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    const bool closed = file->ProjectClose();
    if (!closed) {
        if (file->GetLastErrorID() == KFbx::eFileNotOpened)
            mError.SetCode(eFileNotOpened);
        else
            mError.SetCodeAndMessage(eUnidentifiedError, file->GetLastErrorString());
    }
    delete file;
    file = nullptr;
    return closed;
}

KFbxWriter::KFbxWriter(KFbxSdkManager* manager, int formatId)
    : mManager(manager),
      mError(KFbxErrorTables::Writer.mTexts, KFbxErrorTables::Writer.mSize),
      mFormatId(formatId) {}

void KFbxWriter::WritePluginObject(KFbxObject*) {}

void KFbxWriter::SetProgress(KFbxProgress*) {}

// Each turn steps to the only child before testing it, so the root is passed over. In a chain of
// root, A and B with just B selected the result is B; if the unselected A had two children, it
// would be null.
KFbxNode* KFbxWriter::FindSelectedNodeInRootChain(KFbxScene* scene) {
    KFbxNode* node = scene ? scene->GetRootNode() : nullptr;
    while (node && node->GetChildCount() == 1) {
        node = node->GetChild(0);
        if (node->GetSelected()) return node;
    }
    return nullptr;
}

bool KFbxWriter::CollectNodeNamesWithWhitespace(KFbxNode* node, KString& message) {
    if (!node) return true;
    bool clean = true;
    if (std::strpbrk(node->GetName(), " \t\n")) {
        message += "\n    ";
        message += node->GetName();
        clean = false;
    }
    // The walk goes on after a hit so that the message lists the whole subtree's matches, not just
    // the first.
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!CollectNodeNamesWithWhitespace(node->GetChild(i), message)) clean = false;
    return clean;
}

void KFbxWriter::WritePluginParameters(KFbx& fbx, bool withIdentifier) {
    KFbxForEachPlugin(mManager, [&](KFbxPlugin& plugin) {
        const KString name = KString(plugin.GetName()) + " Parameters";
        KFbxObject* parameters = KFbxObject::Create(mManager, name.GetBuffer());
        // This return leaves the lambda for one plug-in only, and no field has been begun yet, so
        // no field is left open.
        if (!parameters) return;
        plugin.WriteParameters(parameters);
        fbx.FieldWriteBegin("PluginParameters");
        // The serial number tells the temporary object from every object alive with it.
        if (withIdentifier) fbx.FieldWriteInt64(int64_t(parameters->GetUniqueId()) + 1);
        fbx.FieldWriteString(plugin.GetName());
        fbx.FieldWriteString(plugin.GetVersion());
        fbx.FieldWriteBlockBegin();
        // The temporary object must live until its block is written: the plug-in filled it above,
        // and it is destroyed after the field ends.
        WritePluginObject(parameters);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        parameters->Destroy();
    });
}

void KFbxWriter::NotifyPreExport(KFbxScene* scene) {
    KFbxForEachPlugin(mManager, [scene](KFbxPlugin& plugin) { plugin.PreExport(scene); });
}

void KFbxWriter::NotifyPostExport(KFbxScene* scene) {
    KFbxForEachPlugin(mManager, [scene](KFbxPlugin& plugin) { plugin.PostExport(scene); });
}

// False also without a manager or registry, so a false here does not prove that a plug-in supplied
// the format; IsFromPlugin tests that.
bool KFbxWriter::IsBuiltIn() const {
    const KFbxIOPluginRegistry* registry = mManager ? mManager->GetIOPluginRegistry() : nullptr;
    return registry && registry->WriterIsBuiltIn(mFormatId);
}

bool KFbxWriter::IsFromPlugin() const {
    const KFbxIOPluginRegistry* registry = mManager ? mManager->GetIOPluginRegistry() : nullptr;
    return registry && registry->WriterIsPlugin(mFormatId);
}

KFbxScene* KFbxWriter::SceneToWrite(KFbxDocument* document) {
    if (!document) {
        mError.SetCode(eInvalidDocumentHandle);
        return nullptr;
    }
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (!scene) mError.SetCode(eUnsupportedDocumentType);
    return scene;
}

KFbxAnimStack* KFbxWriter::ActiveAnimStack(KFbxScene* scene, KFbxAnimLayer*& layer) {
    layer = nullptr;
    if (!scene) return nullptr;
    KFbxAnimStack* found = nullptr;
    const KString active = scene->ActiveAnimStackName.GetStringValue();
    const int stacks = scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
    for (int i = 0; i < stacks && !found; ++i) {
        auto* stack = static_cast<KFbxAnimStack*>(
            scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i));
        // The first match ends the loop. With stacks Walk and Run and the active name Jump nothing
        // matches, and Walk, at index 0, is taken below.
        if (stack && active == stack->GetName()) found = stack;
    }
    if (!found && stacks > 0)
        found = static_cast<KFbxAnimStack*>(
            scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, 0));
    if (found)
        layer = static_cast<KFbxAnimLayer*>(
            found->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0));
    return found;
}

bool KFbxWriter::CreateFileWithMode(KFbxFile& file, KString& name, const char* fileName,
                                    const char* mode) {
    if (KFbxOpenNamedFile(file, name, fileName, mode)) return true;
    mError.SetCode(eFileNotOpened);
    return false;
}

}  // namespace QOR::Fbx
