/*
 * Carries bytes between a field file and the reader and target classes. Writing pulls chunks from
 * a reader until it has no more; reading checks the declared size against the stored chunks, then
 * pushes them into a target. A target needs Begin before Write, and Begin also resets it for
 * another use.
 */
#include "fbx/formats/fbx7/KFbx7BinaryData.h"

#include <algorithm>
#include <cstring>

#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

const char* const DECODING_ERROR = "Error decoding binary data chunk.";

}  // namespace

KFbxBinaryFileTarget::~KFbxBinaryFileTarget() { Close(); }

void KFbxBinaryFileTarget::Close() {
    if (mOpen) mFile.Close();
    mOpen = false;
}

// The size is not needed, as the file grows with each Write. Closing first lets one target be
// begun again.
bool KFbxBinaryFileTarget::Begin(int) {
    Close();
    mOpen = mFile.Open(mPath.GetBuffer());
    return mOpen;
}

bool KFbxBinaryFileTarget::Write(const void* bytes, int length) {
    return mOpen && length >= 0 && mFile.Write(bytes, size_t(length));
}

bool KFbxBinaryBlobTarget::Begin(int size) {
    if (size < 0) return false;
    mBlob = KFbxBlob(size);
    mOffset = 0;
    return true;
}

bool KFbxBinaryBlobTarget::Write(const void* bytes, int length) {
    // A chunk is taken whole or not at all: with 10 bytes and an offset of 8, a length of 3 is
    // refused and the offset stays 8. Subtracting avoids the overflow that adding offset and
    // length could cause.
    if (length < 0 || length > mBlob.GetSize() - mOffset) return false;
    if (length > 0)
        std::memcpy(static_cast<char*>(mBlob.GetModifiableData()) + mOffset, bytes, size_t(length));
    mOffset += length;
    return true;
}

bool KFbxBinaryBlobTarget::AssignTo(KFbxProperty& property) const {
    return property.Set(&mBlob, eFbxBlob);
}

KFbxBinaryBlobReader::KFbxBinaryBlobReader(const KFbxProperty& property) {
    property.Get(&mBlob, eFbxBlob);
}

// The position lives in mHandedOut; the pointer is only tested for null. Ten bytes with a maximum
// of 4 come out as 4, 4 and 2, then false. A maximum of zero or less also gives false, without
// moving on.
bool KFbxBinaryBlobReader::GetChunk(const void*& pointer, int& length, int maximum) {
    if (!pointer) mHandedOut = 0;
    length = 0;
    if (mHandedOut >= mBlob.GetSize()) return false;
    pointer = static_cast<const char*>(mBlob.GetData()) + mHandedOut;
    length = std::max(0, std::min(mBlob.GetSize() - mHandedOut, maximum));
    mHandedOut += length;
    return length > 0;
}

void KFbx7WriteBinaryData(KFbx& fbx, KFbxBinaryDataReader& reader) {
    const int size = reader.GetSize();
    fbx.FieldWriteInt(size);
    fbx.FieldWriteBlockBegin();
    if (size > 0) {
        fbx.FieldWriteBegin("BinaryData");
        const void* chunk = nullptr;
        int length = 0;
        while (reader.GetChunk(chunk, length, fbx.GetMaxRawDataSize()))
            fbx.FieldWriteRaw(chunk, length);
        fbx.FieldWriteEnd();
    }
    fbx.FieldWriteBlockEnd();
}

bool KFbx7ReadBinaryData(KFbx& fbx, KFbxBinaryTarget& target) {
    const int size = fbx.FieldReadInt();
    if (size < 0) {
        fbx.GetError().SetCodeAndMessage(KFbx::eWriteError, DECODING_ERROR);
        return false;
    }
    // Twice over the chunks: first to count what they hold (the size is believed only as far
    // as they go, so nothing is allocated for bytes the file does not have), then to hand
    // them to the target. A chunk's bytes live only until the next value is read.
    const auto walk = [&](KFbxBinaryTarget* into) {
        long long held = 0;
        // A size of zero holds zero bytes, which counts as success, so the target is still begun,
        // with size 0.
        if (size == 0 || !fbx.FieldReadBlockBegin()) return held;
        const int fields = fbx.FieldGetInstanceCount("BinaryData");
        bool failed = false;
        for (int f = 0; f < fields && held < size && !failed; ++f) {
            if (!fbx.FieldReadBeginAt("BinaryData", f)) continue;
            while (held < size && fbx.FieldGetRemainingValueCount() > 0) {
                int length = 0;
                const void* bytes = fbx.FieldReadRaw(length);
                if (!bytes || length < 0) break;
                // Bytes past the declared size are dropped: for size 10 and two chunks of 6, the
                // second is cut to 4.
                length = int(std::min<long long>(length, size - held));
                if (into && !into->Write(bytes, length)) {
                    failed = true;
                    break;
                }
                held += length;
            }
            // Reached after every break too, so field and block are closed again and the second
            // walk can start from the same place.
            fbx.FieldReadEnd();
        }
        fbx.FieldReadBlockEnd();
        // Negative sizes were refused above, so -1 is below any size compared with it.
        return failed ? -1LL : held;
    };
    if (walk(nullptr) < size) {
        fbx.GetError().SetCodeAndMessage(KFbx::eFileCorrupted, DECODING_ERROR);
        return false;
    }
    // Begin runs only once the count is known to suffice. If a Write fails midway, the target
    // keeps the chunks it already took.
    if (!target.Begin(size) || walk(&target) < size) {
        fbx.GetError().SetCodeAndMessage(KFbx::eWriteError, DECODING_ERROR);
        return false;
    }
    return true;
}

}  // namespace QOR::Fbx
