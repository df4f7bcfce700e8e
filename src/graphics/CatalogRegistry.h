// CatalogRegistry: lets every family of resource catalogs (images and textures, vertex and
// pixel programs) join Main's one set of catalog hooks. Main keeps a single CatalogHooks
// record; the first Add installs hooks that run every added family: Create and
// DeleteUnreferenced in the order the families were added, Delete in the reverse order.
// Families add themselves during static initialisation, before Main::Initialize runs.
#pragma once

#include "object/Main.h"

namespace QOR {

class CatalogRegistry {
public:
    // Adds one family's functions (any may be null) and makes sure Main calls them.
    static bool Add(const Main::CatalogHooks& hooks);
    static int GetQuantity();

    // The combined hooks that Main calls.
    static void CreateAll();
    static void DeleteUnreferencedAll();
    static void DeleteAll();

private:
    CatalogRegistry() = delete;
};

}  // namespace QOR
