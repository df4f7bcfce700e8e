// FbxRecordWriter: writes FBX field files of the older generations (FBX 5 and FBX 6) record by
// record, binary or ASCII, from the record tables of the format: a field is a name, its values
// and an optional nested block. Tests build their fixtures with it instead of with a writer of
// the toolkit, so that the readers meet records as the tables give them.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/io/KFbx.h"

namespace QOR::Test::FbxRecords {

using Body = std::function<void(QOR::Fbx::KFbx&)>;

// Creates path at the given header version, runs body over the main section, closes the file;
// false when any step reports an error. The field file writes 5800, 6100 and 7100 only: an
// older version is written as 5800, then the header's version and "FBXVersion" are set.
inline bool Write(const std::string& path, bool binary, int version, const Body& body) {
    QOR::Fbx::KFbx fbx;
    const int written = version < 5800 ? 5800 : version;
    if (!fbx.ProjectCreate(path.c_str(), nullptr, written, binary, false)) return false;
    if (!fbx.WriteHeaderExtensionBlock(nullptr)) return false;
    body(fbx);
    const bool ok = fbx.GetLastErrorID() == -1;
    if (!fbx.ProjectClose() || !ok) return false;
    if (written == version) return true;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto le = [](int value) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i) out[size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return out;
    };
    if (binary) {
        if (bytes.size() < 27) return false;
        bytes.replace(23, 4, le(version));
        const size_t name = bytes.find("FBXVersion");
        const size_t value = name == std::string::npos ? name : bytes.find(le(written), name);
        if (value != std::string::npos) bytes.replace(value, 4, le(version));
    } else {
        const std::string from = std::to_string(written), to = std::to_string(version);
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
            bytes.replace(at, from.size(), to);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// A field of string values with a nested block.
inline void Block(QOR::Fbx::KFbx& fbx, const char* name, const std::vector<std::string>& values,
                  const Body& body) {
    fbx.FieldWriteBegin(name);
    for (const std::string& value : values) fbx.FieldWriteString(value.c_str());
    fbx.FieldWriteBlockBegin();
    if (body) body(fbx);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Fields of plain values, without a block.
inline void Strings(QOR::Fbx::KFbx& fbx, const char* name, const std::vector<std::string>& values) {
    fbx.FieldWriteBegin(name);
    for (const std::string& value : values) fbx.FieldWriteString(value.c_str());
    fbx.FieldWriteEnd();
}

inline void Ints(QOR::Fbx::KFbx& fbx, const char* name, const std::vector<int>& values) {
    fbx.FieldWriteBegin(name);
    for (int value : values) fbx.FieldWriteInt(value);
    fbx.FieldWriteEnd();
}

inline void Doubles(QOR::Fbx::KFbx& fbx, const char* name, const std::vector<double>& values) {
    fbx.FieldWriteBegin(name);
    for (double value : values) fbx.FieldWriteDouble(value);
    fbx.FieldWriteEnd();
}

// 16 values of a matrix, row by row: the identity moved by (x, y, z).
inline std::vector<double> Translation(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

}  // namespace QOR::Test::FbxRecords
