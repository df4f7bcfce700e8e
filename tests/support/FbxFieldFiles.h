// FbxFieldFiles: writing and reopening FBX field files in tests, in each of the three forms
// the toolkit writes (binary, ASCII, password-protected binary), FBX 7 mode on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fbx/io/KFbx.h"

namespace QOR::Test {

enum class FbxForm {
    Binary,
    Ascii,
    Protected
};

inline const char* FormName(FbxForm form) {
    switch (form) {
        case FbxForm::Binary:
            return "binary";
        case FbxForm::Ascii:
            return "ASCII";
        default:
            return "protected";
    }
}

// Creates path with a header extension, runs body over the open main section and closes the
// file; false when any step reports an error.
inline bool WriteFbx(const std::string& path, FbxForm form,
                     const std::function<void(QOR::Fbx::KFbx&)>& body, int version = 7100) {
    QOR::Fbx::KFbx fbx;
    fbx.SetFbx7Mode(true);
    if (!fbx.ProjectCreate(path.c_str(), nullptr, version, form != FbxForm::Ascii,
                           form == FbxForm::Protected))
        return false;
    if (!fbx.WriteHeaderExtensionBlock(nullptr)) return false;
    body(fbx);
    const bool written = fbx.GetLastErrorID() == -1;
    EXPECT_EQ(fbx.GetLastErrorID(), -1) << fbx.GetLastErrorString();
    return fbx.ProjectClose() && written;
}

// Opens path for reading in FBX 7 mode with its main section open.
inline bool OpenFbx(QOR::Fbx::KFbx& fbx, const std::string& path, bool checkCrc = false) {
    fbx.SetFbx7Mode(true);
    return fbx.ProjectOpen(path.c_str(), nullptr, checkCrc, true, nullptr);
}

}  // namespace QOR::Test
