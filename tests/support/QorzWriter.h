// QorzWriter: builds ".qorz" package images for tests (the system itself writes none).
// Records are appended in directory order (each directory record directly followed by its
// children's subtrees); the writer adds no structure of its own, so a test can also write
// records that lie.
//
// Image layout (integers 32-bit little-endian):
//   P (compressed directory size), directory size, P bytes of zlib-compressed directory,
//   then the data block holding each member's zlib stream at its record's offset.
#pragma once

#include <cstdint>
#include <string>

#include "support/Deflate.h"

namespace QOR::Test {

inline void AppendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

class QorzWriter {
public:
    // Padding after the two strings of a record: (A + B - 2) mod 4, unsigned.
    static uint32_t Padding(const std::string& path, const std::string& name) {
        return (uint32_t(path.size()) + uint32_t(name.size()) - 2u) % 4u;
    }

    void Directory(uint32_t childCount, const std::string& path, const std::string& name) {
        AppendU32(m_directory, 1);
        AppendU32(m_directory, childCount);
        Strings(path, name, Padding(path, name));
    }

    // A member whose content is deflated into the data block.
    void File(const std::string& path, const std::string& name, const std::string& content) {
        const std::string stream = Deflate(content);
        const uint32_t offset = uint32_t(m_data.size());
        m_data += stream;
        FileRecord(uint32_t(stream.size()), uint32_t(content.size()), offset, path, name);
    }

    // A raw file record; padding ~0u means the regular padding.
    void FileRecord(uint32_t compressedSize, uint32_t size, uint32_t offset,
                    const std::string& path, const std::string& name, uint32_t padding = ~0u) {
        AppendU32(m_directory, 0);
        AppendU32(m_directory, compressedSize);
        AppendU32(m_directory, size);
        AppendU32(m_directory, offset);
        Strings(path, name, padding == ~0u ? Padding(path, name) : padding);
    }

    // Raw bytes appended to the directory or the data block.
    void RawDirectory(const std::string& bytes) { m_directory += bytes; }
    void RawData(const std::string& bytes) { m_data += bytes; }

    const std::string& DirectoryBytes() const { return m_directory; }

    std::string Image() const { return ImageWithDirectory(Deflate(m_directory)); }

    // An image whose compressed directory is given as is.
    std::string ImageWithDirectory(const std::string& compressedDirectory) const {
        std::string image;
        AppendU32(image, uint32_t(compressedDirectory.size()));
        AppendU32(image, uint32_t(m_directory.size()));
        return image + compressedDirectory + m_data;
    }

private:
    void Strings(const std::string& path, const std::string& name, uint32_t padding) {
        m_directory += path;
        m_directory.push_back('\0');
        m_directory += name;
        m_directory.push_back('\0');
        m_directory.append(padding, '\0');
    }

    std::string m_directory;
    std::string m_data;
};

}  // namespace QOR::Test
