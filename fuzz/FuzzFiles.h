// What the fuzz targets that hand their input to readers of files share: the input written
// to a file of the run's working folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace QOR::Fuzz {

inline bool WriteFile(const char* path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace QOR::Fuzz
