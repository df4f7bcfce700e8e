/*
 * Looks programs up by name in a multimap of plain pointers and, for an unlisted name, has the
 * creator make one with the name as its text. FindProgram does not list the result itself: the
 * creator enters it in the active catalog, so a later lookup there finds it.
 */
#include "graphics/ProgramCatalog.h"

#include "graphics/Program.h"

namespace QOR {

// Drops the entries only; the programs are not deleted.
ProgramCatalog::~ProgramCatalog() { m_programs.clear(); }

bool ProgramCatalog::IsReserved(const std::string& name) {
    return name.empty() || name == DEFAULT_NAME;
}

Program* ProgramCatalog::FindProgram(const std::string& name, bool* found) {
    if (found) *found = false;
    if (IsReserved(name)) return nullptr;
    const auto range = m_programs.equal_range(name);
    if (range.first != range.second) {
        if (found) *found = true;
        // Entries of one key keep their insertion order: the last one was entered last.
        return std::prev(range.second)->second;
    }
    // found stays false here even when the creator returns a program.
    return m_creator ? m_creator(name) : nullptr;
}

bool ProgramCatalog::InsertProgram(Program* program) {
    if (!program || IsReserved(program->GetName())) return false;
    const auto range = m_programs.equal_range(program->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == program) return true;
    }
    // The hint is the end of the key's range, which puts the new entry after its namesakes, where
    // FindProgram looks first.
    m_programs.emplace_hint(range.second, program->GetName(), program);
    return true;
}

bool ProgramCatalog::RemoveProgram(Program* program) {
    if (!program) return false;
    const auto range = m_programs.equal_range(program->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == program) {
            m_programs.erase(it);
            return true;
        }
    }
    // Renamed since it was listed: look for the object itself.
    for (auto it = m_programs.begin(); it != m_programs.end(); ++it) {
        if (it->second == program) {
            m_programs.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace QOR
