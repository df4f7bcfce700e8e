// One file open through the 3DS toolkit, and the toolkit's table of open files. A database
// read from a file reads its chunk payloads from it on demand, so the file stays open (and
// registered) until the database is released. Chunks name their files by slot. A file opened
// for reading that is small enough is read whole at once and served from memory, since its
// chunks are visited by many short seeks and reads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fbx/core/KFbxFile.h"

namespace QOR::Fbx {

constexpr uint8_t NO_FILE_SLOT3DS = 255;
constexpr int MAX_FILES3DS = 252;

struct FileRecord3ds {
    std::string name;
    std::unique_ptr<KFbxFile> stream;
    uint8_t mode = 0;  // 1 reading, 2 writing
    uint8_t slot = NO_FILE_SLOT3DS;
    bool delete_on_close = false;
    int64_t size = -1;  // of a file opened for reading, once asked for
    // The bytes of a file read from memory (taken from its stream, which read them whole),
    // and the read position in them.
    bool is_held = false;
    std::unique_ptr<char[]> held_bytes;
    std::span<const uint8_t> held;
    int64_t position = 0;
};

// Files up to this size are read from memory.
constexpr int64_t HELD_FILE_LIMIT3DS = 1 << 20;

// Opens a file in mode "rb" or "wb" (the first 'r' or 'w' of the mode decides). A name that is
// open already gives the same record for the same mode; opening for writing a file that is
// being read moves the read file aside to a temporary file in the same folder, which keeps
// serving its payloads and is deleted when it is closed. Clears the error state first.
FileRecord3ds* OpenFile3ds(const char* name, const char* mode);
void CloseFile3ds(FileRecord3ds* file);
void CloseAllFiles3ds();
FileRecord3ds* FindFileByName3ds(const char* name);
FileRecord3ds* FileAtSlot3ds(int slot);
bool IsValidFileIndex3ds(int slot);
// The file that the primitives read and write.
void SetCurrentFileByIndex3ds(int slot);
FileRecord3ds* CurrentFile3ds();
int64_t TellFile3ds();
void SeekFile3ds(int64_t position);
int64_t FileSize3ds(FileRecord3ds* file);
// Reading one file, from memory or from its stream: the bytes read (fewer at the end), and
// moving the read position (false for a closed file or a negative position).
size_t ReadFileBytes3ds(FileRecord3ds* file, void* buffer, size_t count);
bool SeekFileTo3ds(FileRecord3ds* file, int64_t position);

}  // namespace QOR::Fbx
