/*
 * Static initialization registers the hooks by which Main creates the active pixel program catalog
 * and later deletes it.
 */
#include "graphics/PixelProgramCatalog.h"

#include "graphics/CatalogRegistry.h"

namespace QOR {

[[maybe_unused]] static const bool g_pixelProgramCatalogHooks =
    CatalogRegistry::Add(Main::CatalogHooks{&PixelProgramCatalog::CreateMain, nullptr,
                                            &PixelProgramCatalog::DeleteMain});

}  // namespace QOR
