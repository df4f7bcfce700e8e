// RuntimeType: the static type record of an engine class, its type name and the record of
// its base class. Every class derived from Object owns exactly one record, so type tests walk
// a chain of records instead of relying on the language's run-time type information.
//
// Type names carry a four-character namespace prefix: "QOR." for the system's own classes
// and "De4." for the classes kept from the engine base. The name without the prefix is the
// class's key in the factory registry and its name in scripts.
#pragma once

#include <cstring>
#include <string>

namespace QOR {

class RuntimeType {
public:
    // Constant-initialised, so records exist before any static initialiser runs and no
    // ordering between records is needed: a record only stores its base's address.
    constexpr RuntimeType(const char* name, const RuntimeType* base)
        : m_name(name), m_nameLength(std::char_traits<char>::length(name)), m_base(base) {
        if (GetRecordHeadLength() > RECORD_HEAD_SIZE) return;
        for (size_t i = 0; i < 4; ++i) m_recordHead[i] = char((m_nameLength >> (8 * i)) & 0xff);
        for (size_t i = 0; i < m_nameLength; ++i) m_recordHead[4 + i] = name[i];
    }

    RuntimeType(const RuntimeType&) = delete;
    RuntimeType& operator=(const RuntimeType&) = delete;

    const char* GetName() const { return m_name; }
    // strlen(GetName()), counted once: every saved record starts with the name.
    size_t GetNameLength() const { return m_nameLength; }
    // The name without its namespace prefix ("" for a name shorter than the prefix).
    const char* GetShortName() const {
        return std::strlen(m_name) >= PREFIX_LENGTH ? m_name + PREFIX_LENGTH : "";
    }
    const RuntimeType* GetBaseType() const { return m_base; }

    // The name as a saved record begins with it: a 4-byte little-endian length, then the
    // bytes. For a head of up to RECORD_HEAD_SIZE bytes GetRecordHead holds it, padded with
    // zeros to that size, so that a record's head is copied as one block of fixed size.
    static constexpr size_t RECORD_HEAD_SIZE = 32;
    constexpr size_t GetRecordHeadLength() const { return 4 + m_nameLength; }
    const char* GetRecordHead() const { return m_recordHead; }

    bool IsExactly(const RuntimeType& type) const { return this == &type; }
    // True when this record is the given one or one of its bases is (a record derives from
    // itself).
    bool IsDerived(const RuntimeType& type) const {
        for (const RuntimeType* t = this; t; t = t->m_base) {
            if (t == &type) return true;
        }
        return false;
    }

    // Length of the namespace prefix ("QOR.", "De4.").
    static constexpr size_t PREFIX_LENGTH = 4;

private:
    const char* m_name;
    size_t m_nameLength;
    const RuntimeType* m_base;
    char m_recordHead[RECORD_HEAD_SIZE]{};
};

}  // namespace QOR
