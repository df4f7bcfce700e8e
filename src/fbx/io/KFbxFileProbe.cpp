/*
 * Finds the version of an FBX file by opening it with a short-lived KFbx, taking mFileVersion from
 * it and closing it again. Both entry points end in VersionOf, which turns a failed open into -1.
 * A caller's stream is wrapped in BorrowedFile first, which passes reading and seeking through but
 * does not open, close, write or truncate.
 */
#include "fbx/io/KFbxFileProbe.h"

#include "fbx/core/KFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fbx {

namespace {

// A stream seen through the file interface for reading only: closing it leaves it open.
class BorrowedFile : public KFile {
public:
    explicit BorrowedFile(KFile& stream) : mStream(stream) {
        mPath = stream.GetPath();
        mOpenKind = eREAD;
    }
    bool Open(const char*, const char*) override { return false; }
    bool OpenMode(const char*, int, bool) override { return false; }
    bool Close() override { return true; }
    size_t Read(void* buffer, size_t count) override { return mStream.Read(buffer, count); }
    char* ReadString(char* buffer, int size, bool word) override {
        return mStream.ReadString(buffer, size, word);
    }
    int32_t ReadInt32(int32_t& value, bool swap) override { return mStream.ReadInt32(value, swap); }
    uint32_t ReadUInt32(uint32_t& value, bool swap) override {
        return mStream.ReadUInt32(value, swap);
    }
    int ReadInt16(int16_t& value, bool swap) override { return mStream.ReadInt16(value, swap); }
    int ReadUInt16(uint16_t& value, bool swap) override { return mStream.ReadUInt16(value, swap); }
    char ReadChar(char& c) override { return mStream.ReadChar(c); }
    unsigned char ReadUChar(unsigned char& c) override { return mStream.ReadUChar(c); }
    size_t Write(const void*, size_t) override { return 0; }
    int Seek(int origin, int64_t offset) override { return mStream.Seek(origin, offset); }
    int64_t Tell() override { return mStream.Tell(); }
    void SetPosition(int64_t offset) override { mStream.SetPosition(offset); }
    bool IsOpen() const override { return mStream.IsOpen(); }
    int GetError() override { return mStream.GetError(); }
    void ClearError() override { mStream.ClearError(); }
    bool IsEOF() override { return mStream.IsEOF(); }
    int VPrintf(const char*, va_list) override { return 0; }
    int Truncate(int64_t) override { return -1; }

private:
    // Held by reference, so the stream has to outlive this wrapper.
    KFile& mStream;
};

// The header's version of the field file just opened (or -1), which is then closed. The
// footers' versions, which later sections go by, do not choose the reader.
int VersionOf(KFbx& fbx, bool opened) {
    // Taken before the project is closed; the close follows a failed open as well.
    const int version = opened ? fbx.GetImpl().mFileVersion : -1;
    fbx.ProjectClose();
    return version;
}

}  // namespace

int KFbxProbeFileVersion(const char* fileName) {
    if (!fileName || !*fileName) return -1;
    KFbx fbx;
    fbx.SetFbx7Mode(true);
    return VersionOf(fbx, fbx.ProjectOpen(fileName, nullptr, false, false, nullptr));
}

int KFbxProbeStreamVersion(KFile& stream) {
    stream.Seek(0, 0);
    BorrowedFile borrowed(stream);
    int version = -1;
    {
        // The inner scope destroys the KFbx before the stream is rewound, so nothing it does to
        // the position while closing outlasts this call. The wrapper is declared outside and so
        // outlives the KFbx that uses it.
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        version = VersionOf(fbx, fbx.ProjectOpenStream(&borrowed, nullptr, false, false, nullptr));
    }
    // Runs after success and failure alike, leaving the stream ready for the reader chosen next.
    stream.Seek(0, 0);
    return version;
}

}  // namespace QOR::Fbx
