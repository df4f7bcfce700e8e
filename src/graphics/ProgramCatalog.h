// ProgramCatalog: the name-to-program list shared by the vertex and the pixel program
// catalogs. Programs are keyed by their object name, which for a program made from text is
// the text itself; several programs may share a name and a lookup answers the one entered
// last. The catalog holds no references: a program enters when it is created or loaded and
// leaves when it is destroyed. The names "" and "Default" are reserved and never listed, so
// a lookup of either finds and creates nothing.
//
// A program renamed after it was listed stays listed under its old name; Remove finds it by
// the object itself, so no entry outlives its program.
#pragma once

#include <map>
#include <string>

namespace QOR {

class Program;

class ProgramCatalog {
public:
    // Makes a program of the catalog's kind from text, entered in the active catalog, or
    // null when the text is not a program of that kind.
    using Creator = Program* (*)(const std::string& text);

    ProgramCatalog(const ProgramCatalog&) = delete;
    ProgramCatalog& operator=(const ProgramCatalog&) = delete;

    const std::string& GetName() const { return m_name; }
    int GetQuantity() const { return int(m_programs.size()); }
    static bool IsReserved(const std::string& name);

    static constexpr const char* DEFAULT_NAME = "Default";

protected:
    ProgramCatalog(const std::string& name, Creator creator) : m_name(name), m_creator(creator) {}
    ~ProgramCatalog();

    // found (when given) says whether the name was listed; an unlisted name is taken as
    // program text and handed to the creator.
    Program* FindProgram(const std::string& name, bool* found);
    // False for null or a reserved name; true (unchanged) when listed already.
    bool InsertProgram(Program* program);
    // False for null, a reserved name or a program not listed.
    bool RemoveProgram(Program* program);

private:
    std::string m_name;
    Creator m_creator;
    std::multimap<std::string, Program*> m_programs;
};

}  // namespace QOR
