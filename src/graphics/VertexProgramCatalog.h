// VertexProgramCatalog: the process-wide list of vertex programs by name (see
// ProgramCatalog). Main's start-up creates the active catalog, named "Main", and its
// shut-down deletes it; a lookup of a name that is not listed takes the name as program
// text and makes the program (VertexProgram::Create).
#pragma once

#include "graphics/ProgramCatalog.h"

namespace QOR {

class VertexProgram;

class VertexProgramCatalog : public ProgramCatalog {
public:
    explicit VertexProgramCatalog(const std::string& name);
    ~VertexProgramCatalog();

    static void SetActive(VertexProgramCatalog* catalog) { ms_active = catalog; }
    static VertexProgramCatalog* GetActive() { return ms_active; }

    VertexProgram* Find(const std::string& name, bool* found = nullptr);
    bool Insert(VertexProgram* program);
    bool Remove(VertexProgram* program);

    // The catalog hooks of Main: make the active catalog "Main", and delete it.
    static void CreateMain();
    static void DeleteMain();

private:
    static VertexProgramCatalog* ms_active;
};

}  // namespace QOR
