// ConstantTable: a script class's integer constants built from the name tables that its
// engine class keeps for its string tree and messages, so that every script-visible name is
// spelled once. Build it once, before the script class is made; Entries() is the class's
// constants, ended by {"", -2}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripting/ObjectScript.h"

namespace QOR {

class ConstantTable {
public:
    ConstantTable() : m_entries{ObjectConstant{"", -2}} {}

    ConstantTable& Add(const char* name, int32_t value) {
        m_entries.insert(m_entries.end() - 1, ObjectConstant{name, value});
        return *this;
    }
    // names[i] with the value first + i, for i from 0 to count - 1.
    ConstantTable& AddNames(const char* const* names, size_t count, int32_t first = 0) {
        for (size_t i = 0; i < count; ++i) Add(names[i], first + int32_t(i));
        return *this;
    }
    // A whole table from the value 0 on.
    template <size_t N> ConstantTable& AddNames(const char* const (&names)[N]) {
        return AddNames(names, N);
    }

    const ObjectConstant* Entries() const { return m_entries.data(); }

private:
    std::vector<ObjectConstant> m_entries;
};

}  // namespace QOR
