/*
 * Reads number arrays, matrices, nested blocks and clip file names from an open KFbx file, with
 * small helpers for names, warnings and string properties. The array readers that take a name open
 * the field, pass it to the ones that work on an open field, and close it again. Throughout, a
 * begin that succeeds is matched by its end and one that fails is not; the next read relies on
 * that balance.
 */
#include "fbx/formats/fbx5/KFbx5Support.h"

#include <cstring>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

// Cuts at the first double colon only: "Model::Cube" gives "Cube", "Model::a::b" gives "a::b".
// Null gives an empty string.
std::string Fbx5StripPrefix(const char* text) {
    const std::string value = text ? text : "";
    const size_t colons = value.find("::");
    return colons == std::string::npos ? value : value.substr(colons + 2);
}

void Fbx5Warn(const KFbxObject& object, const char* id, const std::string& text) {
    KFbx7Warn(object, id, text.c_str());
}

// The field must be open already and stays open. Type 'i' is fetched as one array and copied;
// other types are read value by value. A null array leaves the vector empty.
void Fbx5ReadOpenInts(KFbx& file, std::vector<int>& values) {
    values.clear();
    if (file.FieldGetValueType() == 'i') {
        int count = 0;
        const int32_t* array = file.FieldReadIntArray(count);
        if (array) values.assign(array, array + count);
        return;
    }
    const int count = file.FieldGetValueCount();
    // A negative count cast to size_t would ask for an enormous reservation, so it counts as zero.
    values.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) values.push_back(file.FieldReadInt());
}

void Fbx5ReadOpenDoubles(KFbx& file, std::vector<double>& values) {
    values.clear();
    if (file.FieldGetValueType() == 'd') {
        int count = 0;
        const double* array = file.FieldReadDoubleArray(count);
        if (array) values.assign(array, array + count);
        return;
    }
    const int count = file.FieldGetValueCount();
    values.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) values.push_back(file.FieldReadDouble());
}

// False means the field is absent; a field without values still gives true. Old contents are
// dropped either way.
bool Fbx5ReadInts(KFbx& file, const char* name, std::vector<int>& values) {
    values.clear();
    if (!file.FieldReadBegin(name)) return false;
    Fbx5ReadOpenInts(file, values);
    file.FieldReadEnd();
    return true;
}

bool Fbx5ReadDoubles(KFbx& file, const char* name, std::vector<double>& values) {
    values.clear();
    if (!file.FieldReadBegin(name)) return false;
    Fbx5ReadOpenDoubles(file, values);
    file.FieldReadEnd();
    return true;
}

// Value k goes to (k / 4, k % 4), so value 6 lands at (1, 2). Missing values become 0 and those
// past the sixteenth are ignored. An absent field leaves the matrix as it was.
bool Fbx5ReadMatrix(KFbx& file, const char* name, KFbxMatrix& matrix) {
    std::vector<double> values;
    if (!Fbx5ReadDoubles(file, name, values)) return false;
    for (int k = 0; k < 16; ++k)
        matrix.Set(k / 4, k % 4, k < int(values.size()) ? values[size_t(k)] : 0.0);
    return true;
}

namespace {

// Each call opens one name of the path and recurses for the rest, so body runs with the whole
// chain open, and the blocks close from the inside out. An absent name or a field without a block
// ends the walk before body; an empty path runs it at once.
void ForEachBlock(KFbx& file, const char* const* name, const char* const* end,
                  const std::function<void()>& body) {
    if (name == end) {
        body();
        return;
    }
    if (!file.FieldReadBegin(*name)) return;
    if (file.FieldReadBlockBegin()) {
        ForEachBlock(file, name + 1, end, body);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

}  // namespace

void Fbx5ForEachBlock(KFbx& file, std::initializer_list<const char*> path,
                      const std::function<void()>& body) {
    ForEachBlock(file, path.begin(), path.end(), body);
}

std::string Fbx5ClipFileName(KFbx& file) {
    if (std::strcmp(file.FieldReadStringNamed("Type", ""), "Clip") != 0) return "";
    if (file.FieldReadIntNamed("Version", 100) > 100) {
        file.FieldReadIntNamed("OriginalFormat", 0);
        file.FieldReadStringNamed("OriginalFilename", "");
    }
    KString fileName(file.FieldReadStringNamed("Filename", ""));
    KString relative(file.FieldReadStringNamed("RelativeFilename", ""));
    if (file.FieldReadBegin("Content")) {
        // The content lands in the media folder under the base name of "Filename" only.
        KString extracted = fileName;
        // A file read from a stream has no folder of its own to put media next to.
        const bool written = file.FieldGetValueCount() > 0 && !fileName.IsEmpty() &&
                             !file.GetGivenName().IsEmpty() &&
                             file.FieldReadEmbeddedFile(extracted, relative);
        // Ended before the return, so the field is closed whether or not the extraction worked.
        file.FieldReadEnd();
        if (written) return extracted.GetBuffer();
    }
    const std::string absolute = file.GetAbsoluteMediaPath(fileName.GetBuffer()).GetBuffer();
    const std::string absoluteRelative =
        file.GetAbsoluteMediaPath(relative.GetBuffer()).GetBuffer();
    // An existing "Filename" wins over an existing "RelativeFilename". If neither exists, a path
    // is still returned, in the same order of preference.
    if (!fileName.IsEmpty() && KFbxPath::FileExists(absolute.c_str())) return absolute;
    if (!relative.IsEmpty() && KFbxPath::FileExists(absoluteRelative.c_str()))
        return absoluteRelative;
    if (!fileName.IsEmpty()) return absolute;
    return relative.IsEmpty() ? "" : absoluteRelative;
}

// An object without the property is left alone. Set gets the address of a KString, which the type
// constant has to match.
void Fbx5SetString(KFbxObject& object, const char* property, const char* value) {
    KFbxProperty found = object.FindProperty(property);
    const KString text(value);
    if (found.IsValid()) found.Set(&text, eFbxKString);
}

// The bound must change with the list: an extra name does not compile, a missing one leaves a null
// pointer at the end.
const char* const FBX5_CAMERA_FORMAT_NAMES[10] = {"D1 NTSC", "NTSC",       "PAL",     "D1 PAL",
                                                  "HD",      "640x480",    "320x200", "320x240",
                                                  "128x128", "Full Screen"};
const char* const FBX5_APERTURE_FORMAT_NAMES[11] = {"16mm Theatrical",
                                                    "Super 16mm",
                                                    "35mm Academy",
                                                    "35mm TV Projection",
                                                    "35mm Full Aperture",
                                                    "35mm 1.85 Projection",
                                                    "35mm Anamorphic",
                                                    "70mm Projection",
                                                    "VistaVision",
                                                    "Dynavision",
                                                    "Imax"};

}  // namespace QOR::Fbx
