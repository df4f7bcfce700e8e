// VertexProgramCatalog: the process-wide list of vertex programs by name (see
// ProgramCatalog). Main's start-up creates the active catalog, named "Main", and its
// shut-down deletes it; a lookup of a name that is not listed takes the name as program
// text and makes the program (VertexProgram::Create).
#pragma once

#include <string>

#include "graphics/ProgramCatalogOf.h"
#include "graphics/VertexProgram.h"

namespace QOR {

class VertexProgramCatalog : public ProgramCatalogOf<VertexProgramCatalog, VertexProgram> {
public:
    explicit VertexProgramCatalog(const std::string& name) : ProgramCatalogOf(name) {}
};

}  // namespace QOR
