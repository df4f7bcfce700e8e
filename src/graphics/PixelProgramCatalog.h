// PixelProgramCatalog: the process-wide list of pixel programs by name (see
// ProgramCatalog). Main's start-up creates the active catalog, named "Main", and its
// shut-down deletes it; a lookup of a name that is not listed takes the name as program
// text and makes the program (PixelProgram::Create).
#pragma once

#include <string>

#include "graphics/PixelProgram.h"
#include "graphics/ProgramCatalogOf.h"

namespace QOR {

class PixelProgramCatalog : public ProgramCatalogOf<PixelProgramCatalog, PixelProgram> {
public:
    explicit PixelProgramCatalog(const std::string& name) : ProgramCatalogOf(name) {}
};

}  // namespace QOR
