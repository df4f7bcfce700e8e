/*
 * Routes each stream operation to the inner chained file when there is one, and otherwise to the
 * file held directly. Without an inner file, opening or attaching replaces the held file through
 * SetFile, which also settles who deletes it. The mode is then recorded from the outcome in this
 * layer too, even when the inner file did the work, because GetContent and derived classes decide
 * by it.
 */
#include "fbx/core/KChainedFile.h"

#include <cstring>

#include "fbx/core/KFbxFormat.h"
#include "fbx/core/KFile.h"
#include "fbx/core/KMemoryFile.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {
// GetPath returns a reference, so it needs an object that outlives the call when no file is held.
const KString EMPTY_PATH;
}

KChainedFile::KChainedFile(int64_t baseOffset, KChainedFile* inner, int mode, bool ownsInner)
    : mBaseOffset(baseOffset), mInner(inner), mOwnsInner(ownsInner), mMode(mode) {}

KChainedFile::~KChainedFile() {
    if (mOwnsInner) delete mInner;
    // Replacing the file with none deletes an owned one and leaves an adopted one to its owner.
    SetFile(nullptr, true);
}

// The old file is deleted before the new one is stored, so the argument must not be the owned file
// already held.
void KChainedFile::SetFile(KFile* file, bool owned) {
    if (mFile && mOwnsFile) delete mFile;
    mFile = file;
    mOwnsFile = owned;
}

bool KChainedFile::OpenMemory(void* buffer, size_t size, bool growable) {
    if (mInner) {
        const bool ok = mInner->OpenMemory(buffer, size, growable);
        mMode = ok ? eREAD : eCLOSED;
        return ok;
    }
    KMemoryFile* file = new KMemoryFile;
    // The file is installed before it is opened, so a failed opening leaves it held with the mode
    // closed.
    SetFile(file, true);
    const bool ok = file->OpenMemory(buffer, size, growable);
    mMode = ok ? eREAD : eCLOSED;
    return ok;
}

bool KChainedFile::Attach(KFile* file) {
    if (mInner) {
        const bool ok = mInner->Attach(file);
        mMode = mInner->GetMode();
        return ok;
    }
    SetFile(file, false);
    if (!file) {
        mMode = eCLOSED;
        return false;
    }
    const int kind = file->GetOpenKind();
    // Kinds above zero up to eAPPEND count as writing. A kind outside the known range leaves the
    // mode closed, although the file stays attached and the result is true.
    mMode = kind == KFile::eREAD ? eREAD : (kind <= KFile::eAPPEND && kind > 0 ? eWRITE : eCLOSED);
    return true;
}

bool KChainedFile::Open(const char* path, const char* mode) {
    // A mode text such as "r+b" holds an r and so counts as reading, though it also asks for
    // writing.
    const bool reading = mode && std::strchr(mode, 'r');
    bool ok;
    if (mInner) {
        ok = mInner->Open(path, mode);
    } else {
        KFile* file = new KFile;
        SetFile(file, true);
        ok = file->Open(path, mode);
    }
    mMode = ok ? (reading ? eREAD : eWRITE) : eCLOSED;
    return ok;
}

bool KChainedFile::OpenMode(const char* path, int kind, bool text) {
    bool ok;
    if (mInner) {
        ok = mInner->OpenMode(path, kind, text);
    } else {
        KFile* file = new KFile;
        SetFile(file, true);
        ok = file->OpenMode(path, kind, text);
    }
    mMode = ok ? (kind == KFile::eREAD ? eREAD : eWRITE) : eCLOSED;
    return ok;
}

bool KChainedFile::Close() {
    // Having nothing to close counts as success. The file object itself stays held until it is
    // replaced or the stream is destroyed.
    bool ok = true;
    if (mInner)
        ok = mInner->Close();
    else if (mFile)
        ok = mFile->Close();
    mMode = eCLOSED;
    return ok;
}

size_t KChainedFile::Read(void* buffer, size_t count) {
    if (mInner) return mInner->Read(buffer, count);
    return mFile ? mFile->Read(buffer, count) : 0;
}

char* KChainedFile::ReadString(char* buffer, int size) {
    if (mInner) return mInner->ReadString(buffer, size);
    return mFile ? mFile->ReadString(buffer, size, false) : nullptr;
}

size_t KChainedFile::Write(const void* buffer, size_t count) {
    if (mInner) return mInner->Write(buffer, count);
    return mFile ? mFile->Write(buffer, count) : 0;
}

int KChainedFile::Seek(int origin, int64_t offset) {
    if (mInner) return mInner->Seek(origin, offset);
    return mFile ? mFile->Seek(origin, offset) : -1;
}

int64_t KChainedFile::Tell() {
    if (mInner) return mInner->Tell();
    return mFile ? mFile->Tell() : -1;
}

void KChainedFile::SetPosition(int64_t offset) {
    if (mInner)
        mInner->SetPosition(offset);
    else if (mFile)
        mFile->SetPosition(offset);
}

bool KChainedFile::IsOpen() {
    if (mInner) return mInner->IsOpen();
    return mFile && mFile->IsOpen();
}

const KString& KChainedFile::GetPath() {
    if (mInner) return mInner->GetPath();
    return mFile ? mFile->GetPath() : EMPTY_PATH;
}

int KChainedFile::GetError() {
    if (mInner) return mInner->GetError();
    return mFile ? mFile->GetError() : -1;
}

void KChainedFile::ClearError() {
    if (mInner)
        mInner->ClearError();
    else if (mFile)
        mFile->ClearError();
}

bool KChainedFile::IsEOF() {
    if (mInner) return mInner->IsEOF();
    // Without a file the end counts as reached, so a loop that reads until the end stops.
    return !mFile || mFile->IsEOF();
}

int KChainedFile::Printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = VPrintf(format, arguments);
    va_end(arguments);
    return written;
}

int KChainedFile::VPrintf(const char* format, va_list arguments) {
    // The lambda writes to the inner or held file directly and bypasses this object's virtual
    // Write, so a derived class that changes bytes in Write must override VPrintf as well.
    return int(FormatAndWrite(format, arguments, false, [this](const char* text, size_t count) {
        if (mInner) return mInner->Write(text, count);
        return mFile ? mFile->Write(text, count) : size_t(0);
    }));
}

int KChainedFile::Truncate(int64_t length) {
    if (mInner) return mInner->Truncate(length);
    return mFile ? mFile->Truncate(length) : -1;
}

void* KChainedFile::GetMemoryBuffer(size_t& size) {
    if (mInner) return mInner->GetMemoryBuffer(size);
    size = 0;
    return mFile ? mFile->GetMemoryBuffer(size) : nullptr;
}

const char* KChainedFile::GetContent(int64_t& size) {
    if (mInner) return mInner->GetContent(size);
    size = 0;
    // Outside read mode the answer is NULL with a size of zero, even when a file is held.
    return mFile && mMode == eREAD ? mFile->GetContent(size) : nullptr;
}

}  // namespace QOR::Fbx
