#include "graphics/PixelProgramCatalog.h"

#include "graphics/CatalogRegistry.h"
#include "graphics/PixelProgram.h"

namespace QOR {

namespace {

Program* CreateFromText(const std::string& text) { return PixelProgram::Create(text); }

}  // namespace

PixelProgramCatalog* PixelProgramCatalog::ms_active = nullptr;

PixelProgramCatalog::PixelProgramCatalog(const std::string& name)
    : ProgramCatalog(name, &CreateFromText) {}

PixelProgramCatalog::~PixelProgramCatalog() {
    if (ms_active == this) ms_active = nullptr;
}

PixelProgram* PixelProgramCatalog::Find(const std::string& name, bool* found) {
    return static_cast<PixelProgram*>(FindProgram(name, found));
}

bool PixelProgramCatalog::Insert(PixelProgram* program) { return InsertProgram(program); }

bool PixelProgramCatalog::Remove(PixelProgram* program) { return RemoveProgram(program); }

void PixelProgramCatalog::CreateMain() {
    if (!ms_active) ms_active = new PixelProgramCatalog("Main");
}

void PixelProgramCatalog::DeleteMain() {
    PixelProgramCatalog* catalog = ms_active;
    ms_active = nullptr;
    delete catalog;
}

[[maybe_unused]] static const bool g_pixelProgramCatalogHooks =
    CatalogRegistry::Add(Main::CatalogHooks{&PixelProgramCatalog::CreateMain, nullptr,
                                            &PixelProgramCatalog::DeleteMain});

}  // namespace QOR
