/*
 * Forwards file operations to one KFile, made in the constructor and deleted in the destructor.
 * The pointer is not replaced in between, so the methods use it without a test.
 */
#include "fbx/core/KFbxFile.h"

#include <cstdarg>

#include "fbx/core/KFile.h"

namespace QOR::Fbx {

KFbxFile::KFbxFile() : mFile(new KFile) {}
KFbxFile::~KFbxFile() { delete mFile; }

bool KFbxFile::Open(const char* path, const char* mode) { return mFile->Open(path, mode); }
bool KFbxFile::IsOpen() const { return mFile->IsOpen(); }
bool KFbxFile::Close() { return mFile->Close(); }
size_t KFbxFile::Read(void* buffer, size_t count) { return mFile->Read(buffer, count); }
char* KFbxFile::ReadString(char* buffer, int size, bool word) {
    return mFile->ReadString(buffer, size, word);
}
size_t KFbxFile::Write(const void* buffer, size_t count) { return mFile->Write(buffer, count); }
int KFbxFile::Seek(int origin, int64_t offset) { return mFile->Seek(origin, offset); }
int64_t KFbxFile::Tell() { return mFile->Tell(); }
bool KFbxFile::IsEOF() { return mFile->IsEOF(); }

int KFbxFile::Printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The argument list goes on as it is, so the formatting happens in KFile; va_end has to wait
    // until that call has returned.
    const int written = mFile->VPrintf(format, arguments);
    va_end(arguments);
    return written;
}

}  // namespace QOR::Fbx
