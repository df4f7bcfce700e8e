/*
 * Stores drag data as an ordered list of entries and hands it out by format. Find picks the entry
 * for GetData, QueryGetData and Offers, so the three agree on what matches, and earlier entries
 * win. Memory blocks are held by shared_ptr, while streams and release owners are counted by hand:
 * Free gives up an entry's references, DropMedium::Release those of a receiver. ChooseDropEffect
 * stands apart and turns modifier keys into a drop effect.
 */
#include "ui/DataObject.h"

#include <mutex>

#include "platform/DropFormats.h"
#include "ui/MemoryStream.h"

namespace QOR {

// A modifier key is binding: with Ctrl held and only DE_MOVE allowed the result is DE_NONE, not a
// fallback to moving. With no key held and both effects allowed, moving wins.
int32_t ChooseDropEffect(int32_t keyState, int32_t allowed, bool condition) {
    if (!condition) return DE_NONE;
    const bool control = (keyState & DKS_CONTROL) != 0;
    const bool shift = (keyState & DKS_SHIFT) != 0;
    if (control && shift) return DE_NONE;  // a link is never accepted
    if (control) return (allowed & DE_COPY) ? DE_COPY : DE_NONE;
    if (shift) return (allowed & DE_MOVE) ? DE_MOVE : DE_NONE;
    if (allowed & DE_MOVE) return DE_MOVE;
    if (allowed & DE_COPY) return DE_COPY;
    return DE_NONE;
}

void DropMedium::Release() {
    if (stream) stream->Release();
    if (releaseOwner) releaseOwner->Release();
    stream = nullptr;
    releaseOwner = nullptr;
    memory.reset();
}

// Numbers follow the order of first use: the first name gets 0xC000, the second 0xC001, and a
// repeated name its earlier number. The lock covers lookup and insertion together, so two threads
// cannot give one number to two names.
uint16_t DataObject::RegisterFormat(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, uint16_t> formats;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = formats.find(name);
    if (found != formats.end()) return found->second;
    const auto format = static_cast<uint16_t>(0xC000 + formats.size());
    formats.emplace(name, format);
    return format;
}

DataObject::DataObject() = default;

DataObject::DataObject(const std::vector<std::string>& paths, bool withMarks) {
    if (withMarks) {
        AddEntry(RegisterFormat(PROGRAM_FORMAT), {});
        AddEntry(RegisterFormat(NOT_RECYCLABLE_FORMAT), {0xFF, 0xFF, 0xFF, 0xFF});
    }
    bool any = false;
    // A list of nothing but empty strings counts as no files, so no block is offered.
    for (const std::string& path : paths) any = any || !path.empty();
    if (any) AddEntry(FORMAT_FILE_DROP, Platform::BuildFileDropBlock(paths));
}

DataObject::~DataObject() {
    for (Entry& entry : m_entries) Free(entry);
}

void DataObject::AddEntry(uint16_t format, std::vector<uint8_t> bytes) {
    Entry entry;
    entry.format = format;
    entry.storage = DS_MEMORY;
    entry.memory = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    m_entries.push_back(std::move(entry));
}

// A release owner stands for the whole entry, so the stream is not released as well when there is
// one.
void DataObject::Free(Entry& entry) {
    if (entry.releaseOwner) {
        entry.releaseOwner->Release();
    } else if (entry.stream) {
        entry.stream->Release();
    }
    entry.releaseOwner = nullptr;
    entry.stream = nullptr;
    entry.memory.reset();
}

const DataObject::Entry* DataObject::Find(const FormatDescription& request) const {
    for (const Entry& entry : m_entries) {
        // Storage is tested as a bit mask, so one request can accept several kinds; the format
        // must be equal.
        if (entry.format == request.format && (entry.storage & request.storage)) return &entry;
    }
    return nullptr;
}

bool DataObject::Offers(uint16_t format) const {
    FormatDescription request;
    request.format = format;
    request.storage = DS_MEMORY;
    return Find(request) != nullptr;
}

int32_t DataObject::GetData(const FormatDescription& request, DropMedium& medium) {
    const Entry* entry = Find(request);
    if (!entry) return DR_BAD_FORMAT;
    // The medium is overwritten, not released, so a caller that reuses one must call Release
    // first.
    medium = DropMedium();
    medium.storage = entry->storage;
    if (entry->storage == DS_STREAM) {
        MemoryStream* source = entry->stream;
        uint64_t end = 0;
        // A stream that is missing or cannot be measured is handed out as an empty one.
        if (!source || source->Seek(0, MemoryStream::ORIGIN_END, &end) != DR_OK) end = 0;
        auto* copy = new MemoryStream(static_cast<uint32_t>(end));
        if (source && end) {
            // Measuring left the source at its end, so it must go back to the start before the
            // read.
            source->Seek(0, MemoryStream::ORIGIN_SET, nullptr);
            std::vector<uint8_t> bytes(end);
            uint32_t read = 0;
            source->Read(bytes.data(), static_cast<uint32_t>(end), &read);
            copy->Write(bytes.data(), read, nullptr);
            copy->Seek(0, MemoryStream::ORIGIN_SET, nullptr);
        }
        medium.stream = copy;
    } else {
        medium.memory = entry->memory;
    }
    medium.releaseOwner = new ReleaseStub;
    return DR_OK;
}

int32_t DataObject::QueryGetData(const FormatDescription& request) const {
    return Find(request) ? DR_OK : DR_FALSE;
}

int32_t DataObject::GetCanonicalFormat(FormatDescription& output) const {
    output.targetDevice.reset();
    return DR_NOT_IMPLEMENTED;
}

int32_t DataObject::SetData(const FormatDescription& format, DropMedium& medium) {
    if (!m_storingImage) return DR_NOT_IMPLEMENTED;
    // The old entry is removed and the new one appended below, so a replaced format moves to the
    // end of the order.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->format == format.format) {
            Free(*it);
            m_entries.erase(it);
            break;
        }
    }
    Entry entry;
    entry.format = format.format;
    entry.storage = medium.storage;
    entry.releaseOwner = medium.releaseOwner;
    if (medium.storage == DS_STREAM) {
        entry.stream = medium.stream;
    } else {
        entry.memory = medium.memory;
    }
    // The object owns the data now.
    medium.stream = nullptr;
    medium.releaseOwner = nullptr;
    m_entries.push_back(std::move(entry));
    return DR_OK;
}

int32_t DataObject::EnumFormats(int32_t direction, FormatEnumerator** enumerator) const {
    constexpr int32_t READ = 1, WRITE = 2;
    if (direction == WRITE) return DR_NOT_IMPLEMENTED;
    if (direction != READ || !enumerator) return DR_INVALID_ARGUMENT;
    // The enumerator gets a snapshot; entries added later do not show in it.
    std::vector<FormatDescription> items;
    for (const Entry& entry : m_entries) {
        FormatDescription item;
        item.format = entry.format;
        item.storage = entry.storage;
        items.push_back(item);
    }
    *enumerator = new FormatEnumerator(std::move(items));
    return DR_OK;
}

bool DataObject::ReadFileList(std::vector<std::string>& paths) const {
    paths.clear();
    const Entry* entry = nullptr;
    // Unlike in Find, the storage must be exactly DS_MEMORY here, since the block is parsed
    // straight from the entry's bytes.
    for (const Entry& candidate : m_entries) {
        if (candidate.format == FORMAT_FILE_DROP && candidate.storage == DS_MEMORY) {
            entry = &candidate;
            break;
        }
    }
    if (!entry || !entry->memory) return false;
    return Platform::ParseFileDropBlock(entry->memory->data(), entry->memory->size(), paths);
}

}  // namespace QOR
