/*
 * Keeps the open files in one table of owned records and sends their reads and seeks either to
 * bytes held in memory or to the stream. OpenFile3ds registers a record, opens its stream and then
 * tries to hold a file opened for reading; after that the read, seek, tell and size functions test
 * is_held first. A held file's position lives in its record, not in the stream. Pointers to a
 * record end when CloseFile3ds releases it.
 */
#include "fbx/formats/3ds/FileRecord3ds.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fbx/core/KFile.h"
#include "fbx/formats/3ds/Errors3ds.h"

namespace QOR::Fbx {

namespace {

// A closed file leaves a null slot rather than shifting the others, because chunks name files by
// slot. The current file is a slot number too, so it reads as null once that file closes instead
// of dangling.
struct FileTable3ds {
    std::vector<std::unique_ptr<FileRecord3ds>> slots;
    int current = 0;
};

FileTable3ds g_table;

bool ReopenAsTemporary3ds(FileRecord3ds& file) {
    const int64_t position = file.stream->Tell();
    if (!file.stream->Close()) {
        PushError3ds(ERR_CLOSING_FILE);
        return false;
    }
    // The separator stays with the folder: "scenes/a.3ds" gives "scenes/.qor3ds-XXXXXX", and a
    // bare "a.3ds" gives a name in the working folder. Staying in the folder keeps the rename
    // below within one file system.
    const size_t cut = file.name.find_last_of("/\\:");
    std::string path = (cut == std::string::npos ? std::string() : file.name.substr(0, cut + 1)) +
                       ".qor3ds-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> templ(path.begin(), path.end());
    templ.push_back('\0');
    const int descriptor = mkstemp(templ.data());
    if (descriptor < 0) {
        PushError3ds(ERR_OPENING_FILE);
        return false;
    }
    close(descriptor);
    if (std::rename(file.name.c_str(), templ.data()) != 0) {
        std::remove(templ.data());
        PushError3ds(ERR_OPENING_FILE);
        return false;
    }
    file.delete_on_close = true;
    file.name = templ.data();
    if (!file.stream->Open(file.name.c_str(), "rb")) {
        PushError3ds(ERR_OPENING_FILE);
        return false;
    }
    file.stream->Seek(0, position);
    return true;
}

int AddFile3ds(std::unique_ptr<FileRecord3ds> record) {
    if (g_table.slots.empty()) g_table.slots.reserve(16);
    // The lowest free slot is reused: with 0 and 2 taken, the new file gets 1. The limit of 252
    // keeps real slots below NO_FILE_SLOT3DS (255).
    size_t slot = 0;
    while (slot < g_table.slots.size() && g_table.slots[slot]) ++slot;
    if (slot >= size_t(MAX_FILES3DS)) {
        PushError3ds(ERR_TOO_MANY_FILES);
        return NO_FILE_SLOT3DS;
    }
    record->slot = uint8_t(slot);
    if (slot == g_table.slots.size())
        g_table.slots.push_back(std::move(record));
    else
        g_table.slots[slot] = std::move(record);
    return int(slot);
}

// A file just opened for reading, at its start. A small regular file gives up the bytes its
// stream read whole: they are held as they are, not copied into room zeroed first. Any other
// file's size is where its end lies, and it is read from the start again (one move there,
// not one back to the start and one more).
void HoldSmallFile3ds(FileRecord3ds& file) {
    int64_t taken = 0;
    std::unique_ptr<char[]> content = file.stream->GetFile().TakeContent(taken);
    if (content && taken > 0 && taken <= HELD_FILE_LIMIT3DS) {
        file.size = taken;
        file.held_bytes = std::move(content);
        file.held = {reinterpret_cast<const uint8_t*>(file.held_bytes.get()), size_t(taken)};
        file.is_held = true;
        file.position = 0;
        return;
    }
    file.stream->Seek(2, 0);
    const int64_t size = file.stream->Tell();
    file.size = size;
    // Empty files and those over 1 MiB (1048576 bytes) stay with the stream, moved back to the
    // start; their size is already noted for FileSize3ds.
    if (size <= 0 || size > HELD_FILE_LIMIT3DS) {
        file.stream->Seek(0, 0);
        return;
    }
    auto bytes = std::make_unique_for_overwrite<char[]>(size_t(size));
    if (file.stream->Seek(0, 0) != 0 ||
        file.stream->Read(bytes.get(), size_t(size)) != size_t(size)) {
        // Read from the stream as it comes.
        file.stream->Seek(0, 0);
        return;
    }
    file.held_bytes = std::move(bytes);
    file.held = {reinterpret_cast<const uint8_t*>(file.held_bytes.get()), size_t(size)};
    file.is_held = true;
    file.position = 0;
}

}  // namespace

FileRecord3ds* FindFileByName3ds(const char* name) {
    if (!name) return nullptr;
    for (const auto& record : g_table.slots)
        if (record && record->name == name) return record.get();
    return nullptr;
}

FileRecord3ds* FileAtSlot3ds(int slot) {
    return slot >= 0 && size_t(slot) < g_table.slots.size() ? g_table.slots[size_t(slot)].get()
                                                            : nullptr;
}

// A record alone is not enough: its stream must be open as well.
bool IsValidFileIndex3ds(int slot) {
    const FileRecord3ds* file = FileAtSlot3ds(slot);
    return file && file->stream && file->stream->IsOpen();
}

FileRecord3ds* OpenFile3ds(const char* name, const char* mode) {
    ClearErrors3ds();
    if (!name || !mode) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    uint8_t wanted = 0;
    // Looks at the first 31 characters at most and stops at the first 'r' or 'w': "rb" gives 1,
    // "wb" gives 2.
    for (size_t i = 0; i <= 30 && mode[i] && !wanted; ++i) {
        if (mode[i] == 'r') wanted = 1;
        if (mode[i] == 'w') wanted = 2;
    }
    if (!wanted) {
        PushError3ds(ERR_INIT_FAILED);
        return nullptr;
    }
    FileRecord3ds* existing = FindFileByName3ds(name);
    if (existing && existing->mode == wanted) return existing;
    // A file being read moves aside but keeps its slot, so chunks that name it still find their
    // payloads, while its new name frees the old one for the record made below. A file being
    // written is closed first, so that reading opens a finished file.
    if (existing && existing->mode == 1) {
        if (!ReopenAsTemporary3ds(*existing)) return nullptr;
    } else if (existing) {
        CloseFile3ds(existing);
    }
    auto record = std::make_unique<FileRecord3ds>();
    record->name = name;
    record->mode = wanted;
    record->stream = std::make_unique<KFbxFile>();
    // Taken before the move: the table becomes the owner, but the record keeps its address even
    // when the slots grow.
    FileRecord3ds* file = record.get();
    if (AddFile3ds(std::move(record)) == NO_FILE_SLOT3DS) return nullptr;
    if (!file->stream->Open(name, wanted == 1 ? "rb" : "wb") || !file->stream->IsOpen()) {
        PushError3ds(ERR_OPENING_FILE);
        return nullptr;
    }
    if (wanted == 1) HoldSmallFile3ds(*file);
    return file;
}

void CloseFile3ds(FileRecord3ds* file) {
    if (!file) return;
    bool closed = true;
    if (file->stream && file->stream->IsOpen()) {
        closed = file->stream->Close();
        if (file->delete_on_close) std::remove(file->name.c_str());
    }
    const size_t slot = file->slot;
    // A record is released only if it sits in its own slot. That destroys it, so the file pointer
    // must not be used afterwards.
    if (slot < g_table.slots.size() && g_table.slots[slot].get() == file)
        g_table.slots[slot].reset();
    if (!closed) PushError3ds(ERR_CLOSING_FILE);
}

void CloseAllFiles3ds() {
    for (size_t slot = 0; slot < g_table.slots.size(); ++slot) {
        if (g_table.slots[slot]) CloseFile3ds(g_table.slots[slot].get());
        if (ErrorPending3ds()) return;
    }
    g_table.slots.clear();
    g_table.slots.shrink_to_fit();
    g_table.current = 0;
}

void SetCurrentFileByIndex3ds(int slot) { g_table.current = slot; }

FileRecord3ds* CurrentFile3ds() { return FileAtSlot3ds(g_table.current); }

int64_t TellFile3ds() {
    FileRecord3ds* file = CurrentFile3ds();
    if (file && file->is_held) return file->position;
    return file && file->stream ? file->stream->Tell() : 0;
}

void SeekFile3ds(int64_t position) { SeekFileTo3ds(CurrentFile3ds(), position); }

size_t ReadFileBytes3ds(FileRecord3ds* file, void* buffer, size_t count) {
    if (!file) return 0;
    if (file->is_held) {
        const int64_t size = int64_t(file->held.size());
        if (file->position < 0 || file->position >= size) return 0;
        // Cut to what is left: 20 bytes asked for at position 90 of 100 give 10.
        const size_t read = size_t(std::min<int64_t>(int64_t(count), size - file->position));
        // An empty payload reads nothing and may come without a buffer.
        if (read > 0) std::memcpy(buffer, file->held.data() + file->position, read);
        file->position += int64_t(read);
        return read;
    }
    return file->stream && file->stream->IsOpen() ? file->stream->Read(buffer, count) : 0;
}

bool SeekFileTo3ds(FileRecord3ds* file, int64_t position) {
    if (!file) return false;
    if (file->is_held) {
        if (position < 0) return false;
        // A position past the end is accepted; the next read then gives 0 bytes.
        file->position = position;
        return true;
    }
    return file->stream && file->stream->Seek(0, position) == 0;
}

int64_t FileSize3ds(FileRecord3ds* file) {
    if (file && file->is_held) return int64_t(file->held.size());
    if (!file || !file->stream || !file->stream->IsOpen()) return 0;
    // A file being read keeps its first measured size. One being written can grow, so it is
    // measured at each call and its position put back.
    if (file->mode == 1 && file->size >= 0) return file->size;
    const int64_t position = file->stream->Tell();
    file->stream->Seek(2, 0);
    const int64_t size = file->stream->Tell();
    file->stream->Seek(0, position);
    if (file->mode == 1) file->size = size;
    return size;
}

}  // namespace QOR::Fbx
