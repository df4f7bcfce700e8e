/*
 * Makes pixel programs from text and keeps the active catalog in step with their lifetime: Create
 * lists a program, and the destructor takes it off again.
 */
#include "graphics/PixelProgram.h"

#include "graphics/PixelProgramCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PixelProgram, "QOR.PixelProgram", Program)
QOR_IMPLEMENT_FACTORY(PixelProgram)
QOR_REGISTER_FACTORY(PixelProgram)

PixelProgram::~PixelProgram() {
    // At shut-down the active catalog may already be gone, hence the null test.
    if (PixelProgramCatalog* catalog = PixelProgramCatalog::GetActive()) catalog->Remove(this);
}

PixelProgram* PixelProgram::Create(const std::string& text) {
    if (!HasHeader(text, HEADER)) return nullptr;
    auto* program = new PixelProgram;
    // Text and name come before Insert, because the catalog files the program under its current
    // name.
    program->TakeText(text);
    if (PixelProgramCatalog* catalog = PixelProgramCatalog::GetActive()) catalog->Insert(program);
    return program;
}

std::unique_ptr<StringTree> PixelProgram::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Program::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
