// FbxFieldWalk: what the field-file fuzz targets do with an input: open it from memory as a
// read-only file in FBX 7 mode (or from a file on disk), then read every value of every field
// of every section, opening nested blocks down to a fixed depth. Every read must stay inside
// the input; a refused file is fine. What was read can be traced, so that two ways of reading
// one input can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fbx/core/KMemoryFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fuzz {

// The input as a file that was opened for reading.
class InputFile : public QOR::Fbx::KMemoryFile {
public:
    InputFile(const uint8_t* data, size_t size) : mBytes(data, data + size) {
        if (mBytes.empty()) mBytes.push_back(0);
        OpenMemory(mBytes.data(), size, false);
        mOpenKind = eREAD;
    }

private:
    std::vector<uint8_t> mBytes;
};

inline void ReadValues(QOR::Fbx::KFbx& fbx, std::string* trace) {
    int count = 0;
    while (fbx.FieldGetRemainingValueCount() > 0) {
        const char type = fbx.FieldGetValueType();
        const char* text = nullptr;
        switch (type) {
            case 'a':
            case 'd':
                fbx.FieldReadDoubleArray(count);
                break;
            case 'f':
                fbx.FieldReadFloatArray(count);
                break;
            case 'i':
                fbx.FieldReadIntArray(count);
                break;
            case 'l':
                fbx.FieldReadInt64Array(count);
                break;
            case 'b':
                fbx.FieldReadBoolArray(count);
                break;
            case 'c':
                fbx.FieldReadByteArray(count);
                break;
            case 'R':
                fbx.FieldReadRaw(count);
                break;
            case 'S':
                text = fbx.FieldReadString();
                break;
            case 'F':
            case 'D':
                (void)fbx.FieldReadDouble();
                break;
            default:
                (void)fbx.FieldReadTime();
        }
        if (count < 0) std::abort();
        if (trace) {
            *trace += type;
            *trace += text ? text : std::to_string(count);
            *trace += '\n';
        }
    }
}

inline void Walk(QOR::Fbx::KFbx& fbx, int depth, std::string* trace = nullptr) {
    QOR::Fbx::KFbxFieldList* block = fbx.GetImpl().mCurrentBlock;
    if (!block) return;
    for (int i = 0; i < block->GetEntryCount(); ++i) {
        const char* key = nullptr;
        block->GetEntryAt(i, &key);
        const std::string name = key ? key : "";
        while (fbx.FieldReadBegin(name.c_str())) {
            if (trace) *trace += name + ":\n";
            ReadValues(fbx, trace);
            const bool entered = depth < 24 && fbx.FieldReadBlockBegin();
            if (fbx.GetImpl().mCurrentBlock != block) {
                if (trace) *trace += entered ? "{\n" : "-\n";
                if (entered) Walk(fbx, depth + 1, trace);
                fbx.FieldReadBlockEnd();
                if (trace) *trace += "}\n";
            }
            fbx.FieldReadEnd();
        }
    }
}

// Every section of the file just opened (or nothing), which is then closed.
inline void WalkSections(QOR::Fbx::KFbx& fbx, bool opened, std::string* trace) {
    if (!opened) return;
    for (int section = 0; section <= fbx.GetExtensionSectionCount(); ++section) {
        fbx.ProjectCloseSection();
        if (!fbx.ProjectOpenSection(section)) continue;
        if (trace) *trace += "section\n";
        Walk(fbx, 0, trace);
        fbx.CheckNodeIdPassword("password");
    }
    fbx.ProjectClose();
}

inline void WalkFile(const uint8_t* data, size_t size, std::string* trace = nullptr) {
    InputFile input(data, size);
    QOR::Fbx::KFbx fbx;
    fbx.SetFbx7Mode(true);
    WalkSections(fbx, fbx.ProjectOpenStream(&input, nullptr, true, false, nullptr), trace);
}

// The same for a file on disk.
inline void WalkPath(const char* path, std::string* trace = nullptr) {
    QOR::Fbx::KFbx fbx;
    fbx.SetFbx7Mode(true);
    WalkSections(fbx, fbx.ProjectOpen(path, nullptr, true, false, nullptr), trace);
}

}  // namespace QOR::Fuzz
