#include "fbx/io/KFbxExtractedFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "fbx/core/KFbxSystemPath.h"

namespace QOR::Fbx {

namespace {

// One read a block: small enough to come from the heap rather than be mapped afresh.
constexpr size_t COMPARE_BLOCK = 65536;

}  // namespace

bool KFbxExtractedFile::Open(const char* path) {
    Close();
    mFailed = false;
    mLength = 0;
    // The file that creating it would write over, opened ("r+b") without cutting it.
    const std::string existing = SystemPath::ForCreation(path);
    std::error_code error;
    mComparing = !existing.empty() && std::filesystem::is_regular_file(existing, error) &&
                 mFile.Open(existing.c_str(), "r+b");
    return mComparing || mFile.Open(path, "wb");
}

bool KFbxExtractedFile::Matches(const void* bytes, size_t count) {
    if (!mBlock) mBlock.reset(new (std::nothrow) char[COMPARE_BLOCK]);
    if (!mBlock) return false;
    char* block = mBlock.get();
    const char* given = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        const size_t want = std::min(COMPARE_BLOCK, count - done);
        if (mFile.Read(block, want) != want || std::memcmp(block, given + done, want) != 0)
            return false;
        done += want;
    }
    return true;
}

bool KFbxExtractedFile::Write(const void* bytes, size_t count) {
    if (!mFile.IsOpen() || mFailed) return false;
    if (count == 0) return true;
    if (mComparing) {
        if (Matches(bytes, count)) {
            mLength += int64_t(count);
            return true;
        }
        // Written over from the first block that differs.
        mComparing = false;
        if (mFile.Seek(0, mLength) != 0) {
            mFailed = true;
            return false;
        }
    }
    if (mFile.Write(bytes, count) != count) {
        mFailed = true;
        return false;
    }
    mLength += int64_t(count);
    return true;
}

bool KFbxExtractedFile::Close() {
    if (!mFile.IsOpen()) return !mFailed;
    bool ok = !mFailed;
    // A kept file longer than the bytes given loses its tail.
    if (ok && mFile.Seek(2, 0) == 0 && mFile.Tell() > mLength) ok = mFile.Truncate(mLength) == 0;
    ok = mFile.Close() && ok;
    mComparing = false;
    return ok;
}

}  // namespace QOR::Fbx
