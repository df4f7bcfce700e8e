// ZipWriter: writes zip files (".zip", ".kmz") for tests with minizip's writer; the system
// itself writes none.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

namespace QOR::Test {

// One entry to write: its name inside the archive, its whole content and whether it is deflated or
// stored as it is.
struct ZipMember {
    std::string name;
    std::string content;
    bool deflate = true;
};

// The ASSERT macros need a void function: a failure ends the writing here, but the calling test
// runs on unless it checks HasFatalFailure.
inline void WriteZip(const std::string& path, const std::vector<ZipMember>& members) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipMember& member : members) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                      nullptr, member.deflate ? Z_DEFLATED : 0,
                                      member.deflate ? Z_DEFAULT_COMPRESSION : 0),
                  ZIP_OK);
        if (!member.content.empty()) {
            ASSERT_EQ(
                zipWriteInFileInZip(zip, member.content.data(), unsigned(member.content.size())),
                ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory, which readers need to find the members.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

}  // namespace QOR::Test
