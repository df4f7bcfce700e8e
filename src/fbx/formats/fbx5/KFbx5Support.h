// Small helpers of the FBX 5 reader: value lists that older files write as plain values and
// newer ones as arrays, nested blocks by path, prefixes of names, embedded clips and warnings.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace QOR::Fbx {

class KFbx;
class KFbxMatrix;
class KFbxObject;

// The text after the first "::" (the whole text when there is none).
std::string Fbx5StripPrefix(const char* text);
// A warning of the toolkit's log about object.
void Fbx5Warn(const KFbxObject& object, const char* id, const std::string& text);
// Every value of the named field of the current block, from an array value or from a list of
// values; false when the field is absent.
bool Fbx5ReadInts(KFbx& file, const char* name, std::vector<int>& values);
bool Fbx5ReadDoubles(KFbx& file, const char* name, std::vector<double>& values);
// The values of the open field.
void Fbx5ReadOpenInts(KFbx& file, std::vector<int>& values);
void Fbx5ReadOpenDoubles(KFbx& file, std::vector<double>& values);
// 16 doubles, row by row; false (matrix unchanged) when the field is absent.
bool Fbx5ReadMatrix(KFbx& file, const char* name, KFbxMatrix& matrix);
// Runs body inside the blocks named by path, one inside the other, when they are all there.
void Fbx5ForEachBlock(KFbx& file, std::initializer_list<const char*> path,
                      const std::function<void()>& body);
// The file name of a media "Video" block of type "Clip" ("" for another type): an embedded
// "Content" is extracted into the media folder under its base name; otherwise the names are
// made absolute against the file's folder, an existing file preferred.
std::string Fbx5ClipFileName(KFbx& file);
// The camera format names of codes 1 to 10 and the aperture format names of codes 1 to 11.
extern const char* const FBX5_CAMERA_FORMAT_NAMES[10];
extern const char* const FBX5_APERTURE_FORMAT_NAMES[11];
// A string property of the object, when it has one of that name.
void Fbx5SetString(KFbxObject& object, const char* property, const char* value);

}  // namespace QOR::Fbx
