// ImageVersion: the version of a native image file, read from the text at its start. The
// current header is "QOR Image File 4.10" and a zero byte (20 bytes); files of the engine
// base begin with "De4 Engine Image File 4.00" and a zero byte (27 bytes), and their fields
// follow the header exactly as in current files. Major and minor are -1 when no header was
// recognised.
#pragma once

#include <cstdint>

namespace QOR {

class ImageVersion {
public:
    static constexpr const char* LABEL = "QOR Image File 4.10";
    static constexpr const char* LABEL_PREFIX = "QOR Image File ";
    static constexpr const char* LEGACY_PREFIX = "De4 Engine Image File ";
    static constexpr int MAJOR = 4;
    static constexpr int MINOR = 10;
    // Header bytes (terminating zero included) of minor versions from 10 on, and below.
    static constexpr int HEADER_LENGTH = 20;
    static constexpr int LEGACY_HEADER_LENGTH = 27;

    constexpr ImageVersion(int major = -1, int minor = -1) : Major(major), Minor(minor) {}

    // The zero-terminated text at the start of size bytes: 19 characters beginning with
    // LABEL_PREFIX (digits at 15, 17 and 18) or 26 beginning with LEGACY_PREFIX (digits at
    // 22, 24 and 25). Never reads past size bytes; anything else gives -1.-1.
    static ImageVersion FromHeader(const char* data, uint32_t size);

    // Major 4 with a minor of 0 to 99.
    bool IsValid() const { return Major == MAJOR && Minor >= 0 && Minor < 100; }
    bool IsAtLeast(const ImageVersion& other) const {
        return Major * 100 + Minor >= other.Major * 100 + other.Minor;
    }
    // Bytes the header of this version takes.
    int GetHeaderLength() const { return Minor >= 10 ? HEADER_LENGTH : LEGACY_HEADER_LENGTH; }

    int Major;
    int Minor;
};

}  // namespace QOR
