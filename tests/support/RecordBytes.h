// RecordBytes: helpers for tests of stream records: little-endian record bytes built field
// by field (for records of older versions), and saving and loading objects through a memory
// stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "object/Main.h"
#include "object/Object.h"
#include "object/Stream.h"

namespace QOR::Test {

// Runs the start-up list once per process (the factories), unless a test did already.
inline void EnsureFactories() {
    if (!Object::FindFactory("Object")) Main::Initialize();
}

struct RecordBytes {
    std::string data;
    RecordBytes& U8(uint8_t v) {
        data.push_back(char(v));
        return *this;
    }
    RecordBytes& U16(uint16_t v) {
        data.push_back(char(v & 0xFF));
        data.push_back(char(v >> 8));
        return *this;
    }
    RecordBytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    RecordBytes& F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return I32(int32_t(bits));
    }
    RecordBytes& F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) data.push_back(char((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    // A bool field: one byte, 0 or 1.
    RecordBytes& Bool(bool v) { return U8(v ? 1 : 0); }
    RecordBytes& Text(const std::string& s) {
        I32(int32_t(s.size()));
        data += s;
        return *this;
    }
    RecordBytes& Raw(const std::string& bytes) {
        data += bytes;
        return *this;
    }
    // Object's record: type name, link ID, name, no controllers.
    RecordBytes& ObjectHeader(const char* type, int32_t linkID, const std::string& name = "") {
        return Text(type).I32(linkID).Text(name).I32(0);
    }
    // "Top Level", then Object's record.
    RecordBytes& TopLevelHeader(const char* type, int32_t linkID, const std::string& name = "") {
        return Text(Stream::TOP_LEVEL).ObjectHeader(type, linkID, name);
    }
};

// Saves the objects (top level, in order) into record bytes, without the file label; empty
// when the save fails.
inline std::string SaveRecords(const std::vector<Object*>& objects, bool compress = true) {
    Stream stream(true);
    StreamVersion version;
    version.Compress = compress;
    stream.SetVersion(version);
    for (Object* object : objects) stream.Insert(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!stream.Save(buffer, size)) return std::string();
    const std::unique_ptr<char[]> owner(buffer);
    return std::string(buffer, size);
}

// The records of a stream's save, which must succeed.
inline std::string SaveToString(Stream& stream) {
    char* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(stream.Save(buffer, size));
    const std::unique_ptr<char[]> owner(buffer);
    return std::string(buffer ? buffer : "", size);
}

// The same for top-level objects; the stream takes no references, so the objects may live
// on the stack.
inline std::string SaveObjects(std::initializer_list<Object*> objects) {
    Stream stream(true);
    for (Object* object : objects) stream.Insert(object);
    return SaveToString(stream);
}

// A whole current-version file of the objects: the label, then SaveRecords's bytes; empty
// when the save fails.
inline std::string SaveFile(const std::vector<Object*>& objects) {
    const std::string records = SaveRecords(objects);
    if (records.empty()) return records;
    return std::string(StreamVersion::LABEL, StreamVersion::LABEL_LENGTH) + records;
}

// The bytes of a file (empty when it cannot be read).
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The top-level objects of a load; empty when the load fails.
inline std::vector<ObjectPointer<Object>> LoadObjects(const std::string& bytes,
                                                      StreamVersion version = StreamVersion()) {
    Stream stream(false);
    stream.SetVersion(version);
    std::vector<ObjectPointer<Object>> objects;
    if (!stream.Load(bytes.data(), uint32_t(bytes.size()))) return objects;
    for (int i = 0; i < stream.GetObjectCount(); ++i) objects.emplace_back(stream.GetObjectAt(i));
    return objects;
}

// Loads hand-built records: streams of version 4.31 and later begin with the compress flag,
// which is added here (0, not compressed).
inline std::vector<ObjectPointer<Object>> LoadRecords(const std::string& records,
                                                      StreamVersion version = StreamVersion()) {
    const bool flagged = version.IsAtLeast(StreamVersion(4, 31));
    return LoadObjects(flagged ? std::string(1, '\0') + records : records, version);
}

}  // namespace QOR::Test
