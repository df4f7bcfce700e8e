#include "ui/MediaHooks.h"

namespace QOR {

constinit MediaHooks::StartFunction MediaHooks::Initialize = nullptr;
constinit MediaHooks::StopFunction MediaHooks::Terminate = nullptr;
constinit MediaHooks::ClassLoader MediaHooks::RegisterScriptClasses = nullptr;
constinit MediaHooks::ExtensionLister MediaHooks::ListSceneFileTypes = nullptr;
constinit MediaHooks::ExporterPreparer MediaHooks::PrepareImageExporter = nullptr;
constinit MediaHooks::ImageExporter MediaHooks::ExportImage = nullptr;
constinit bool MediaHooks::RegisteringApplicationMachine = false;

}  // namespace QOR
