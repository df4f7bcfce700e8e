// KFbx: the first lines of the ASCII form ("; FBX 7.1.0 project file" and the banner) and its
// comment lines.
#include <strings.h>
#include <cstdio>
#include <cstring>

#include "fbx/core/KChainedFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileImpl.h"
#include "fbx/io/SplitFbxVersion.h"

namespace QOR::Fbx {

namespace {

// The product word of very old files, whose two-part versions map to fixed numbers.
constexpr char OLD_PRODUCT[] = "Vuduvor";
// These pairs do not follow the usual formula: 2.7 stands for 2001 here, where major * 1000 +
// minor * 100 would give 2700.
const struct {
    int major;
    int minor;
    int version;
} OLD_VERSIONS[] = {{1, 5, 1000}, {2, 7, 2001}, {3, 0, 3000},
                    {4, 0, 4000}, {4, 1, 4001}, {4, 5, 4050}};

// The %64s widths in ReadAsciiHeader repeat this number, and its buffers add one byte for the
// terminator, so all of them have to change together.
constexpr int FIRST_LINE_LENGTH = 64;
// Keeps major * 1000 plus at most 999 within an int.
constexpr int MAX_MAJOR = 1000000;

}  // namespace

// Peeks at the first line: the stream goes back to where it was whether or not the line matches,
// and the file's form and version are set only on success.
bool KFbx::ReadAsciiHeader() {
    KFbxFileImpl& impl = *mImpl;
    const int64_t position = impl.mStream->Tell();
    char line[FIRST_LINE_LENGTH + 1] = {};
    const bool read = impl.mStream->ReadString(line, int(sizeof line)) != nullptr;
    impl.mStream->Seek(0, position);
    if (!read) return false;

    char comment = 0, first = 0, second = 0;
    char product[FIRST_LINE_LENGTH + 1], word1[FIRST_LINE_LENGTH + 1], word2[FIRST_LINE_LENGTH + 1];
    int major = 0, minor = 0, revision = 0;
    const bool full = std::sscanf(line, "%c %64s %d%c%d%c%d %64s %64s", &comment, product, &major,
                                  &first, &minor, &second, &revision, word1, word2) == 9;
    // In "; FBX 6.1 project file" the first scan stores the blank after 6.1 in second and then
    // stops, so both fields are reset before the shared check below.
    if (!full) {
        revision = 0;
        second = '.';
        if (std::sscanf(line, "%c %64s %d%c%d %64s %64s", &comment, product, &major, &first, &minor,
                        word1, word2) != 7)
            return false;
    }
    if (comment != ';' || first != '.' || second != '.' || strcasecmp(word1, "project") != 0 ||
        strcasecmp(word2, "file") != 0 || major < 0 || major > MAX_MAJOR)
        return false;
    int version = -1;
    if (!full && std::strcmp(product, OLD_PRODUCT) == 0) {
        for (const auto& old : OLD_VERSIONS)
            if (old.major == major && old.minor == minor) version = old.version;
    }
    // Three-part 7.1.0 gives 7100, and two-part 6.1 gives 6100 with revision 0.
    if (version < 0) version = major * 1000 + (minor % 10) * 100 + revision % 100;
    impl.mBinary = false;
    impl.mFileVersion = version;
    return true;
}

// Null or empty text still writes a line, without the semicolon. In a binary file nothing is
// written, which lets GetCreatorBanner call this without checking the form.
void KFbx::WriteComment(const char* text) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mStream || !impl.mStream->IsOpen()) {
        impl.SetError(eFileNotOpened);
        return;
    }
    if (impl.mBinary || impl.HasError()) return;
    impl.WriteIndent();
    if (text && *text) {
        impl.WriteText(";");
        impl.WriteText(text);
    }
    impl.WriteText("\n");
    impl.CheckStream();
}

void KFbx::GetCreatorBanner() {
    int major = 0, minor = 0, revision = 0;
    SplitFbxVersion(mImpl->mFileVersion, major, minor, revision);
    char first[96];
    std::snprintf(first, sizeof first, " FBX %d.%d.%d project file", major, minor, revision);
    WriteComment(first);
    WriteComment(" Copyright (C) The makers of this toolkit.");
    WriteComment(" All rights reserved.");
    WriteComment(" ----------------------------------------------------");
    WriteComment("");
}

}  // namespace QOR::Fbx
