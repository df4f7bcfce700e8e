/*
 * Fans Main's single set of hooks out to a list of families. The first Add installs the combined
 * hooks and later calls only append to the list, so Main needs no further change as families join.
 * The combined functions read the list when they run and skip the functions a family left null.
 */
#include "graphics/CatalogRegistry.h"

#include <vector>

namespace QOR {

namespace {

// Created on first use, so static initialisers of any unit may add to it.
std::vector<Main::CatalogHooks>& Families() {
    // Allocated once and never deleted, so the list stays valid even while static destructors run.
    static auto* families = new std::vector<Main::CatalogHooks>;
    return *families;
}

}  // namespace

bool CatalogRegistry::Add(const Main::CatalogHooks& hooks) {
    std::vector<Main::CatalogHooks>& families = Families();
    // The empty list marks the first call. Hooks set in Main after this point would replace the
    // combined ones, and later Adds would not put them back.
    if (families.empty()) {
        Main::CatalogHooks combined;
        combined.Create = &CatalogRegistry::CreateAll;
        combined.DeleteUnreferenced = &CatalogRegistry::DeleteUnreferencedAll;
        combined.Delete = &CatalogRegistry::DeleteAll;
        Main::SetCatalogHooks(combined);
    }
    families.push_back(hooks);
    // The constant result lets a family call Add from the initialiser of a static variable.
    return true;
}

int CatalogRegistry::GetQuantity() { return int(Families().size()); }

void CatalogRegistry::CreateAll() {
    for (const Main::CatalogHooks& family : Families()) {
        if (family.Create) family.Create();
    }
}

void CatalogRegistry::DeleteUnreferencedAll() {
    for (const Main::CatalogHooks& family : Families()) {
        if (family.DeleteUnreferenced) family.DeleteUnreferenced();
    }
}

void CatalogRegistry::DeleteAll() {
    std::vector<Main::CatalogHooks>& families = Families();
    for (auto it = families.rbegin(); it != families.rend(); ++it) {
        if (it->Delete) it->Delete();
    }
}

}  // namespace QOR
