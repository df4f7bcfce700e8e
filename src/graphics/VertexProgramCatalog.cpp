#include "graphics/VertexProgramCatalog.h"

#include "graphics/CatalogRegistry.h"
#include "graphics/VertexProgram.h"

namespace QOR {

namespace {

Program* CreateFromText(const std::string& text) { return VertexProgram::Create(text); }

}  // namespace

VertexProgramCatalog* VertexProgramCatalog::ms_active = nullptr;

VertexProgramCatalog::VertexProgramCatalog(const std::string& name)
    : ProgramCatalog(name, &CreateFromText) {}

VertexProgramCatalog::~VertexProgramCatalog() {
    if (ms_active == this) ms_active = nullptr;
}

VertexProgram* VertexProgramCatalog::Find(const std::string& name, bool* found) {
    return static_cast<VertexProgram*>(FindProgram(name, found));
}

bool VertexProgramCatalog::Insert(VertexProgram* program) { return InsertProgram(program); }

bool VertexProgramCatalog::Remove(VertexProgram* program) { return RemoveProgram(program); }

void VertexProgramCatalog::CreateMain() {
    if (!ms_active) ms_active = new VertexProgramCatalog("Main");
}

void VertexProgramCatalog::DeleteMain() {
    VertexProgramCatalog* catalog = ms_active;
    ms_active = nullptr;
    delete catalog;
}

[[maybe_unused]] static const bool g_vertexProgramCatalogHooks =
    CatalogRegistry::Add(Main::CatalogHooks{&VertexProgramCatalog::CreateMain, nullptr,
                                            &VertexProgramCatalog::DeleteMain});

}  // namespace QOR
