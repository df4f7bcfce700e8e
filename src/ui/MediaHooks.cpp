/*
 * Gives each hook its storage and its empty starting value. Because constinit makes these values
 * constant, they are in place before dynamic initialisation runs in the program, so a hook
 * installed by another file's static initialiser is not set back to null here, whatever order the
 * files initialise in.
 */
#include "ui/MediaHooks.h"

namespace QOR {

constinit MediaHooks::StartFunction MediaHooks::Initialize = nullptr;
constinit MediaHooks::StopFunction MediaHooks::Terminate = nullptr;
constinit MediaHooks::ClassLoader MediaHooks::RegisterScriptClasses = nullptr;
constinit MediaHooks::ExtensionLister MediaHooks::ListSceneFileTypes = nullptr;
constinit MediaHooks::ExporterPreparer MediaHooks::PrepareImageExporter = nullptr;
constinit MediaHooks::ImageExporter MediaHooks::ExportImage = nullptr;
constinit bool MediaHooks::RegisteringApplicationMachine = false;
constinit MediaHooks::SceneImporter MediaHooks::ImportScene = nullptr;
constinit MediaHooks::FileTypeTest MediaHooks::IsSceneFile = nullptr;
constinit MediaHooks::FolderFinder MediaHooks::FindSceneFolder = nullptr;
constinit MediaHooks::ImageImporter MediaHooks::ImportImage = nullptr;
constinit MediaHooks::FileTypeTest MediaHooks::IsImageFile = nullptr;
constinit MediaHooks::FolderFinder MediaHooks::FindImageFolder = nullptr;

}  // namespace QOR
