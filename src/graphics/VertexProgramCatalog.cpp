/*
 * Registers the creation and deletion of the active catalog with Main's hooks, during static
 * initialisation.
 */
#include "graphics/VertexProgramCatalog.h"

#include "graphics/CatalogRegistry.h"

namespace QOR {

[[maybe_unused]] static const bool g_vertexProgramCatalogHooks =
    CatalogRegistry::Add(Main::CatalogHooks{&VertexProgramCatalog::CreateMain, nullptr,
                                            &VertexProgramCatalog::DeleteMain});

}  // namespace QOR
