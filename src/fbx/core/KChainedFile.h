// KChainedFile: the stream through which the FBX field file reads and writes. It owns or
// adopts one KFile or KMemoryFile, or forwards everything to an inner chained file; the
// encrypted and checksummed files derive from it. The payload starts at the base offset of
// the underlying file (0 for a plain chain, the header length for an encrypted file). Mode:
// 0 closed, 1 read, 2 write. Without a file every operation answers 0, false, NULL or -1.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

class KFile;
class KString;

class KChainedFile {
public:
    enum EMode {
        eCLOSED = 0,
        eREAD = 1,
        eWRITE = 2
    };

    KChainedFile(int64_t baseOffset = 0, KChainedFile* inner = nullptr, int mode = eCLOSED,
                 bool ownsInner = true);
    // Deletes an owned inner chained file and an owned file.
    virtual ~KChainedFile();
    KChainedFile(const KChainedFile&) = delete;
    KChainedFile& operator=(const KChainedFile&) = delete;

    // Opens a KMemoryFile of its own over the block (mode 1).
    virtual bool OpenMemory(void* buffer, size_t size, bool growable);
    // Adopts a file without owning it; the mode follows the file's open kind (read: 1;
    // write, read and write, append: 2).
    virtual bool Attach(KFile* file);
    // Opens a KFile of its own: mode 1 when the mode text holds "r", else 2.
    virtual bool Open(const char* path, const char* mode);
    // Opens a KFile of its own (KFile::OpenMode): mode 1 for kind 0, else 2.
    virtual bool OpenMode(const char* path, int kind, bool text);
    // Closes the file; the mode becomes 0.
    virtual bool Close();
    virtual size_t Read(void* buffer, size_t count);
    virtual char* ReadString(char* buffer, int size);
    virtual size_t Write(const void* buffer, size_t count);
    virtual int Seek(int origin, int64_t offset);
    virtual int64_t Tell();
    virtual void SetPosition(int64_t offset);
    virtual bool IsOpen();
    virtual const KString& GetPath();
    virtual int GetError();
    virtual void ClearError();
    virtual bool IsEOF();
    // Writes the formatted text, without its terminating zero, through the underlying
    // file's write.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int VPrintf(const char* format, va_list arguments);
    virtual int Truncate(int64_t length);
    virtual void* GetMemoryBuffer(size_t& size);
    // The underlying file's bytes as KFile::GetContent gives them, at the stream's own
    // offsets; a file that changes the bytes it reads (an enciphered one) gives none.
    virtual const char* GetContent(int64_t& size);

    int GetMode() const { return mMode; }
    int64_t GetBaseOffset() const { return mBaseOffset; }

protected:
    // Replaces the file; an owned one is deleted.
    void SetFile(KFile* file, bool owned);

    int64_t mBaseOffset;
    KChainedFile* mInner;
    bool mOwnsInner;
    int mMode;
    KFile* mFile = nullptr;
    bool mOwnsFile = true;
};

}  // namespace QOR::Fbx
