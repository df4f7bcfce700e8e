// FbxFieldWalk: what the field-file fuzz targets do with an input: open it from memory as a
// read-only file in FBX 7 mode, then read every value of every field of every section, opening
// nested blocks down to a fixed depth. Every read must stay inside the input; a refused file
// is fine.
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

inline void ReadValues(QOR::Fbx::KFbx& fbx) {
    int count = 0;
    while (fbx.FieldGetRemainingValueCount() > 0) {
        switch (fbx.FieldGetValueType()) {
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
                (void)fbx.FieldReadString();
                break;
            case 'F':
            case 'D':
                (void)fbx.FieldReadDouble();
                break;
            default:
                (void)fbx.FieldReadTime();
        }
        if (count < 0) std::abort();
    }
}

inline void Walk(QOR::Fbx::KFbx& fbx, int depth) {
    QOR::Fbx::KFbxFieldList* block = fbx.GetImpl().mCurrentBlock;
    if (!block) return;
    for (int i = 0; i < block->GetEntryCount(); ++i) {
        const char* key = nullptr;
        block->GetEntryAt(i, &key);
        const std::string name = key ? key : "";
        while (fbx.FieldReadBegin(name.c_str())) {
            ReadValues(fbx);
            const bool entered = depth < 24 && fbx.FieldReadBlockBegin();
            if (fbx.GetImpl().mCurrentBlock != block) {
                if (entered) Walk(fbx, depth + 1);
                fbx.FieldReadBlockEnd();
            }
            fbx.FieldReadEnd();
        }
    }
}

inline void WalkFile(const uint8_t* data, size_t size) {
    InputFile input(data, size);
    QOR::Fbx::KFbx fbx;
    fbx.SetFbx7Mode(true);
    if (!fbx.ProjectOpenStream(&input, nullptr, true, false, nullptr)) return;
    for (int section = 0; section <= fbx.GetExtensionSectionCount(); ++section) {
        fbx.ProjectCloseSection();
        if (!fbx.ProjectOpenSection(section)) continue;
        Walk(fbx, 0);
        fbx.CheckNodeIdPassword("password");
    }
    fbx.ProjectClose();
}

}  // namespace QOR::Fuzz
