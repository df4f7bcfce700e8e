// KFbxChunkTag: the four-character tags of the geometry-cache chunk formats, as one 32-bit
// value with the first character in the most significant byte.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

// A tag compares as a plain number, so a value read from a file must have its first character in
// the top byte before it is wrapped. A native four-byte load on a little-endian machine yields the
// reverse order.
class KFbxChunkTag {
public:
    // TIME becomes 0x54494D45. Going through uint8_t stops a negative char from sign-extending
    // over the characters above it.
    constexpr KFbxChunkTag(char a, char b, char c, char d)
        : mValue(uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 |
                 uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d))) {}
    // Explicit, so a bare integer never turns into a tag unnoticed; the default 0 equals none of
    // the named tags.
    constexpr explicit KFbxChunkTag(uint32_t value = 0) : mValue(value) {}

    constexpr uint32_t GetValue() const { return mValue; }
    constexpr bool operator==(const KFbxChunkTag& other) const { return mValue == other.mValue; }
    constexpr bool operator!=(const KFbxChunkTag& other) const { return mValue != other.mValue; }

    // Only declared here because the class is still incomplete at this point; the constexpr
    // definitions must follow it.
    static const KFbxChunkTag MYCH, SIZE, BOOL, INT3, INTA, FVCA, FBCA, CACH, STIM, ETIM, VRSN,
        DVCA, DBLA, TIME, CHNM;

private:
    uint32_t mValue;
};

// Being inline, these definitions can appear in several translation units.
inline constexpr KFbxChunkTag KFbxChunkTag::MYCH{'M', 'Y', 'C', 'H'};
inline constexpr KFbxChunkTag KFbxChunkTag::SIZE{'S', 'I', 'Z', 'E'};
inline constexpr KFbxChunkTag KFbxChunkTag::BOOL{'B', 'O', 'O', 'L'};
inline constexpr KFbxChunkTag KFbxChunkTag::INT3{'I', 'N', 'T', '3'};
inline constexpr KFbxChunkTag KFbxChunkTag::INTA{'I', 'N', 'T', 'A'};
inline constexpr KFbxChunkTag KFbxChunkTag::FVCA{'F', 'V', 'C', 'A'};
inline constexpr KFbxChunkTag KFbxChunkTag::FBCA{'F', 'B', 'C', 'A'};
inline constexpr KFbxChunkTag KFbxChunkTag::CACH{'C', 'A', 'C', 'H'};
inline constexpr KFbxChunkTag KFbxChunkTag::STIM{'S', 'T', 'I', 'M'};
inline constexpr KFbxChunkTag KFbxChunkTag::ETIM{'E', 'T', 'I', 'M'};
inline constexpr KFbxChunkTag KFbxChunkTag::VRSN{'V', 'R', 'S', 'N'};
inline constexpr KFbxChunkTag KFbxChunkTag::DVCA{'D', 'V', 'C', 'A'};
inline constexpr KFbxChunkTag KFbxChunkTag::DBLA{'D', 'B', 'L', 'A'};
inline constexpr KFbxChunkTag KFbxChunkTag::TIME{'T', 'I', 'M', 'E'};
inline constexpr KFbxChunkTag KFbxChunkTag::CHNM{'C', 'H', 'N', 'M'};

}  // namespace QOR::Fbx
