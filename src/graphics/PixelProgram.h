// PixelProgram: a Program whose text is an ARB fragment program ("!!ARBfp" at position 0).
// It lives in the active PixelProgramCatalog from its creation or loading to its
// destruction, listed under its name, which for a program made from text is the text.
#pragma once

#include <string>

#include "graphics/Program.h"

namespace QOR {

class PixelProgram : public Program {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr const char* HEADER = "!!ARBfp";

    PixelProgram() = default;
    ~PixelProgram() override;

    // A new program of that text, named by it and entered in the active catalog; null
    // (nothing created) unless the text begins with HEADER at position 0.
    static PixelProgram* Create(const std::string& text);

    // The type line of "QOR.PixelProgram"; the Program tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
};

}  // namespace QOR
