// VertexProgram: a Program whose text is an ARB vertex program ("!!ARBvp" at position 0).
// It lives in the active VertexProgramCatalog from its creation or loading to its
// destruction, listed under its name, which for a program made from text is the text.
#pragma once

#include <string>

#include "graphics/Program.h"

namespace QOR {

class VertexProgram : public Program {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr const char* HEADER = "!!ARBvp";

    VertexProgram() = default;
    ~VertexProgram() override;

    // A new program of that text, named by it and entered in the active catalog; null
    // (nothing created) unless the text begins with HEADER at position 0.
    static VertexProgram* Create(const std::string& text);

    // The type line of "QOR.VertexProgram"; the Program tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
};

}  // namespace QOR
