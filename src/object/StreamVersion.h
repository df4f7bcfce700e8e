// StreamVersion: the version of a native object stream or file, with the flag that lets
// classes store bulk data compressed. Versions compare as major * 100 + minor; the current
// one is 4.31, whose file label is "QOR Object File 4.31" followed by a zero byte.
#pragma once

#include <cstddef>

namespace QOR {

class StreamVersion {
public:
    static constexpr int MAJOR = 4;
    static constexpr int MINOR = 31;
    // The label of the current version and its length on disk, terminating zero included.
    static constexpr const char* LABEL = "QOR Object File 4.31";
    static constexpr int LABEL_LENGTH = 21;

    constexpr StreamVersion(int major = MAJOR, int minor = MINOR) : Major(major), Minor(minor) {}

    // The version named by a label: exactly 20 characters before a zero byte (size is the
    // number of readable bytes), "QOR Object File " at the head, then the digits at offsets
    // 16, 18 and 19 (offset 17 is not checked). Anything else gives -1.-1.
    static StreamVersion FromHeader(const char* text, size_t size = LABEL_LENGTH);

    // Major 4 with a minor of 0 to 99.
    bool IsValid() const { return Major == MAJOR && Minor >= 0 && Minor <= 99; }
    int GetMajor() const { return Major; }
    int GetMinor() const { return Minor; }
    int GetCombined() const { return 100 * Major + Minor; }
    bool IsOlderThan(const StreamVersion& other) const {
        return GetCombined() < other.GetCombined();
    }
    bool IsAtLeast(const StreamVersion& other) const {
        return GetCombined() >= other.GetCombined();
    }

    bool Compress = true;
    int Major;
    int Minor;
};

}  // namespace QOR
