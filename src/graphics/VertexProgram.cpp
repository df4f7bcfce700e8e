/*
 * Makes vertex programs from text and ties their catalog entry to their lifetime: Create enters a
 * new program in the active catalog and the destructor takes it out.
 */
#include "graphics/VertexProgram.h"

#include "graphics/VertexProgramCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(VertexProgram, "QOR.VertexProgram", Program)
QOR_IMPLEMENT_FACTORY(VertexProgram)
QOR_REGISTER_FACTORY(VertexProgram)

VertexProgram::~VertexProgram() {
    // Main's shut-down deletes the catalog, so a program destroyed after that finds none and skips
    // the removal.
    if (VertexProgramCatalog* catalog = VertexProgramCatalog::GetActive()) catalog->Remove(this);
}

VertexProgram* VertexProgram::Create(const std::string& text) {
    if (!HasHeader(text, HEADER)) return nullptr;
    auto* program = new VertexProgram;
    program->TakeText(text);
    // TakeText has to come first, because the catalog lists the program under the name the text
    // gives it.
    if (VertexProgramCatalog* catalog = VertexProgramCatalog::GetActive()) catalog->Insert(program);
    return program;
}

std::unique_ptr<StringTree> VertexProgram::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Program::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
