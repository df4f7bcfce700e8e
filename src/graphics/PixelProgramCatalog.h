// PixelProgramCatalog: the process-wide list of pixel programs by name (see
// ProgramCatalog). Main's start-up creates the active catalog, named "Main", and its
// shut-down deletes it; a lookup of a name that is not listed takes the name as program
// text and makes the program (PixelProgram::Create).
#pragma once

#include "graphics/ProgramCatalog.h"

namespace QOR {

class PixelProgram;

class PixelProgramCatalog : public ProgramCatalog {
public:
    explicit PixelProgramCatalog(const std::string& name);
    ~PixelProgramCatalog();

    static void SetActive(PixelProgramCatalog* catalog) { ms_active = catalog; }
    static PixelProgramCatalog* GetActive() { return ms_active; }

    PixelProgram* Find(const std::string& name, bool* found = nullptr);
    bool Insert(PixelProgram* program);
    bool Remove(PixelProgram* program);

    // The catalog hooks of Main: make the active catalog "Main", and delete it.
    static void CreateMain();
    static void DeleteMain();

private:
    static PixelProgramCatalog* ms_active;
};

}  // namespace QOR
