// Writing out an embedded file over what an earlier read left: whatever the folder held, the
// file ends with exactly the bytes given, and a file that already held them is not written.
#include "fbx/io/KFbxExtractedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

namespace fs = std::filesystem;
using QOR::Test::TempDir;

// Each byte depends only on its index and salt, so both sides of a comparison can be rebuilt at
// will. Salt 1 starts 7, 138, 18 (269 less 251). Another salt shifts the sequence by a multiple of
// 7, so salts 1 and 2 differ at every index, the first included.
std::string Bytes(size_t size, int salt) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + size_t(salt) * 7) % 251);
    return bytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives bytes in pieces of the sizes listed, the last size repeated to the end.
bool WriteInPieces(KFbxExtractedFile& file, const std::string& bytes,
                   const std::vector<size_t>& pieces) {
    // pieces must not be empty, since its size less one would wrap, and its last size must not be
    // 0, or the loop would never end. For 40000 bytes, {1, 16385, 7} gives one byte, then 16385,
    // then sevens, with a final piece of 3.
    size_t done = 0, next = 0;
    while (done < bytes.size()) {
        const size_t size =
            std::min(pieces[std::min(next++, pieces.size() - 1)], bytes.size() - done);
        if (!file.Write(bytes.data() + done, size)) return false;
        done += size;
    }
    return true;
}

TEST(KFbxExtractedFileTest, EndsWithTheGivenBytesWhateverTheFileHeld) {
    const std::string given = Bytes(40000, 1);
    std::string changedInside = given;
    // XOR with a nonzero value is sure to change the byte while the length stays equal, so only a
    // comparison of contents can notice it. With pieces of 3000 the changed byte falls in the
    // seventh, after six that match.
    changedInside[20001] ^= 0x55;
    const struct {
        const char* label;
        bool exists;
        std::string before;
        std::vector<size_t> pieces;
        bool unchanged;
    } CASES[] = {
        {"no file", false, "", {4096}, false},
        {"the same bytes", true, given, {4096}, true},
        {"the same bytes, pieces across the compare block", true, given, {1, 16385, 7}, true},
        {"longer, the same start", true, given + "tail", {4096}, false},
        {"shorter, the same start", true, given.substr(0, 30000), {4096}, false},
        {"a byte differs inside", true, changedInside, {3000}, false},
        {"a byte differs inside one large piece", true, changedInside, {40000}, false},
        {"differs from the first byte", true, Bytes(40000, 2), {4096}, false},
        {"empty before", true, "", {4096}, false},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.label);
        TempDir folder;
        const std::string path = folder / "media.tga";
        // A time far in the past makes a rewrite visible however coarse the file system's
        // timestamps are.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        if (c.exists) {
            folder.Write("media.tga", c.before);
            // Set after the contents, because writing them stamps the file with the current time.
            fs::last_write_time(path, old);
        }
        KFbxExtractedFile file;
        ASSERT_TRUE(file.Open(path.c_str()));
        ASSERT_TRUE(WriteInPieces(file, given, c.pieces));
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(ReadAll(path), given);
        // This checks both directions: the old time must survive where the bytes were the same,
        // and must be gone where they were not.
        if (c.exists) EXPECT_EQ(fs::last_write_time(path) == old, c.unchanged);
    }
}

// With no Write at all, Close alone has to cut the old contents away; a file that only compares
// inside Write would leave them in place.
TEST(KFbxExtractedFileTest, NoBytesLeavesAnEmptyFile) {
    TempDir folder;
    const std::string path = folder.Write("media.tga", "old contents");
    KFbxExtractedFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(KFbxExtractedFileTest, AFolderOfTheNameIsNotAFile) {
    TempDir folder;
    fs::create_directories(folder / "media.tga");
    KFbxExtractedFile file;
    EXPECT_FALSE(file.Open((folder / "media.tga").c_str()));
    // A failed Open leaves an object that can still be called, and Write then reports failure.
    EXPECT_FALSE(file.Write("x", 1));
}

}  // namespace
}  // namespace QOR::Fbx
