// DataObject: what a drag offers to other programs, as an ordered list of entries, each one
// format in memory or in a stream. The application makes one over its drag files: the
// program's private marks "Zo4DuzaridaZudu" (the drag comes from this program) and
// "NotRecyclable" (4 bytes holding -1), and, when there are files, the file-drop block
// (platform/DropFormats.h) listing their paths. The desktop side (the drag loop) reads it
// through GetData; an incoming drag from another program is wrapped in one too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/DropObject.h"
#include "ui/FormatEnumerator.h"

namespace QOR {

class MemoryStream;

// A format's data as handed out: memory (shared with the object) or a stream of the
// receiver's own, and the release owner the receiver calls instead of freeing the data.
struct DropMedium {
    int32_t storage = 0;
    std::shared_ptr<std::vector<uint8_t>> memory;
    MemoryStream* stream = nullptr;  // a reference of the receiver's
    DropObject* releaseOwner = nullptr;
    // Releases the stream and the release owner.
    void Release();
};

class DataObject : public DropObject {
public:
    // The file-drop format, and the names of the private ones.
    static constexpr uint16_t FORMAT_FILE_DROP = 15;
    static constexpr const char* PROGRAM_FORMAT = "Zo4DuzaridaZudu";
    static constexpr const char* NOT_RECYCLABLE_FORMAT = "NotRecyclable";
    // The number of a named format (the same for the same name during the process, from
    // 0xC000 on); the file-drop format's is FORMAT_FILE_DROP.
    static uint16_t RegisterFormat(const std::string& name);

    // Paths of the drag files in path order (with the objects written there).
    template <class Files> static DataObject* ForDragFiles(const Files& files) {
        std::vector<std::string> paths;
        for (const auto& entry : files) paths.push_back(entry.first);
        return new DataObject(paths, true);
    }
    // withMarks: the two private entries first (the program's own drag); then the
    // file-drop block when there are paths.
    DataObject(const std::vector<std::string>& paths, bool withMarks);
    // An empty object (incoming drags add their entries with AddEntry).
    DataObject();

    // Appends an entry that the object owns.
    void AddEntry(uint16_t format, std::vector<uint8_t> bytes);

    // The first entry of the format whose storage shares a bit with the request: memory
    // as the entry's own, a stream copied into a new MemoryStream at its start; the
    // release owner is a new ReleaseStub. DR_BAD_FORMAT when none matches.
    int32_t GetData(const FormatDescription& request, DropMedium& medium);
    int32_t GetDataHere() const { return DR_BAD_FORMAT; }
    // DR_OK when GetData would find an entry, else DR_FALSE.
    int32_t QueryGetData(const FormatDescription& request) const;
    int32_t GetCanonicalFormat(FormatDescription& output) const;
    // Only while an image is being stored (SetStoringImage); the entry of the same format
    // is replaced, and the object owns the data from then on.
    int32_t SetData(const FormatDescription& format, DropMedium& medium);
    // Direction 1 reads: a new enumerator; 2 (writing) DR_NOT_IMPLEMENTED; other
    // DR_INVALID_ARGUMENT.
    int32_t EnumFormats(int32_t direction, FormatEnumerator** enumerator) const;
    int32_t Advise() const { return DR_ADVISE_NOT_SUPPORTED; }

    void SetStoringImage(bool storing) { m_storingImage = storing; }
    size_t GetEntryQuantity() const { return m_entries.size(); }
    // The paths of the file-drop entry; false when there is none or it cannot be read.
    bool ReadFileList(std::vector<std::string>& paths) const;
    bool Offers(uint16_t format) const;

private:
    ~DataObject() override;
    struct Entry {
        uint16_t format = 0;
        int32_t storage = DS_MEMORY;
        DropObject* releaseOwner = nullptr;
        std::shared_ptr<std::vector<uint8_t>> memory;
        MemoryStream* stream = nullptr;
    };
    const Entry* Find(const FormatDescription& request) const;
    static void Free(Entry& entry);

    std::vector<Entry> m_entries;
    bool m_storingImage = false;
};

}  // namespace QOR
