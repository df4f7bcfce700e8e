// ProgramCatalogOf: what the catalogs of the two program kinds share on top of
// ProgramCatalog: the process-wide active catalog of the kind, lookups typed by the kind,
// the creation of programs of the kind from text, and Main's hooks that make the active
// catalog "Main" at start-up and delete it at shut-down. Catalog is the deriving catalog
// class, Kind its program class (with a static Kind* Create(const std::string& text)).
#pragma once

#include <string>

#include "graphics/ProgramCatalog.h"

namespace QOR {

template <class Catalog, class Kind> class ProgramCatalogOf : public ProgramCatalog {
public:
    static void SetActive(Catalog* catalog) { ms_active = catalog; }
    static Catalog* GetActive() { return static_cast<Catalog*>(ms_active); }

    Kind* Find(const std::string& name, bool* found = nullptr) {
        return static_cast<Kind*>(FindProgram(name, found));
    }
    bool Insert(Kind* program) { return InsertProgram(program); }
    bool Remove(Kind* program) { return RemoveProgram(program); }

    // The catalog hooks of Main: make the active catalog "Main", and delete it.
    static void CreateMain() {
        if (!ms_active) ms_active = new Catalog("Main");
    }
    static void DeleteMain() {
        Catalog* catalog = GetActive();
        ms_active = nullptr;
        delete catalog;
    }

protected:
    explicit ProgramCatalogOf(const std::string& name) : ProgramCatalog(name, &CreateFromText) {}
    ~ProgramCatalogOf() {
        if (ms_active == this) ms_active = nullptr;
    }

private:
    static Program* CreateFromText(const std::string& text) { return Kind::Create(text); }

    static inline ProgramCatalogOf* ms_active = nullptr;
};

}  // namespace QOR
