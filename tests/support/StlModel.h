// StlModel: a small reader of binary STL files (an 80-byte header, a 32-bit triangle count,
// then 50 bytes per triangle: a normal, three vertices and a 16-bit attribute), for tests
// that run on real models: the Debian package assimp-testmodels installs them under
// /usr/share/assimp/models (scripts/setup.sh installs the package).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "math/Vector3.h"

namespace QOR::Test {

inline const std::string MODEL_FOLDER = "/usr/share/assimp/models/";

struct StlModel {
    // Three vertices per triangle, in file order.
    std::vector<Vector3f> positions;
    std::vector<int> indices;
};

// False for a file that cannot be read or whose size does not match its triangle count.
inline bool ReadBinaryStl(const std::string& path, StlModel& model) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    if (bytes.size() < 84) return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50 * uint64_t(count)) return false;
    model.positions.clear();
    model.indices.clear();
    for (uint32_t t = 0; t < count; ++t) {
        const unsigned char* record = bytes.data() + 84 + 50 * size_t(t);
        for (int k = 0; k < 3; ++k) {
            float xyz[3];
            std::memcpy(xyz, record + 12 + 12 * k, 12);
            model.indices.push_back(int(model.positions.size()));
            model.positions.emplace_back(xyz[0], xyz[1], xyz[2]);
        }
    }
    return true;
}

}  // namespace QOR::Test
