// PlainObjReader: reads the plainest OBJ files straight into the meshes that the Assimp
// library's read gives with the adapter's default post-processing, so that a large model skips
// the library's copies of every corner. A plain file holds positions, normals and texture
// coordinates of two components ("v", "vn", "vt"), triangles whose corners all name a position
// and a normal (and all or none a texture coordinate), at most one object or group name and at
// most one material, named from one material library of colours and numbers; numbers are plain
// decimals. Anything else is not plain: the reader says why and the library reads the file.
//
// What it reproduces of the library: the numbers as its reader rounds them, the mesh cut into
// parts of equal face counts when it has more than a million faces, and each part's vertices
// joined in the order of their first corner, a corner taking the vertex of an earlier one with
// the same position whose normal and texture coordinate are equal. Where the library would do
// more (drop a degenerate triangle, drop normals of zero length or texture coordinates that are
// all equal, join vertices whose normals or coordinates differ by less than its tolerance, cut a
// part by its vertex count), the file is not plain.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

// One part of the mesh: three floats per position and per normal, two per texture coordinate
// (none without them), three vertex indices per triangle.
struct PlainObjPart {
    std::vector<float> Positions;
    std::vector<float> Normals;
    std::vector<float> TexCoords;
    std::vector<uint32_t> Indices;
};

// The material a plain file's faces use: the library's defaults where the material library
// says nothing.
struct PlainObjMaterial {
    std::string Name = "DefaultMaterial";
    std::array<float, 3> Ambient{0.0f, 0.0f, 0.0f};
    std::array<float, 3> Diffuse{0.6f, 0.6f, 0.6f};
    std::array<float, 3> Specular{0.0f, 0.0f, 0.0f};
    std::array<float, 3> Emissive{0.0f, 0.0f, 0.0f};
    float Shininess = 0.0f;
    float Opacity = 1.0f;
    float Refraction = 1.0f;
};

struct PlainObjModel {
    std::string ObjectName;  // "defaultobject" when the file names none
    PlainObjMaterial Material;
    bool HasTexCoords = false;
    std::vector<PlainObjPart> Parts;
};

class PlainObjReader {
public:
    // The parts of a mesh with more faces than this are cut.
    static constexpr uint64_t FACE_LIMIT = 1000000;
    // A part with this many vertices or more is not plain (the library would cut it too).
    static constexpr uint64_t VERTEX_LIMIT = 1000000;

    // The text of the material library of that file name; false when it cannot be read.
    using LibraryLoader = std::function<bool(const std::string& name, std::string& text)>;

    // False, with the reason, when the text is not a plain file. The material library the
    // file names is loaded before the faces are read, so that a library that is not plain
    // costs no more than the reading of the vertices.
    static bool Read(std::string_view text, const LibraryLoader& loadLibrary, PlainObjModel& model,
                     std::string& reason);
    // The material of that name from a material library's text; false, with the reason, when
    // the library is not one of colours and numbers or does not name the material once.
    static bool ReadMaterial(std::string_view text, const std::string& name,
                             PlainObjMaterial& material, std::string& reason);
    // A number as the library's reader rounds it: an optional minus, digits, and a point with
    // digits after it; false for any other text.
    static bool ParseNumber(std::string_view text, float& value);
};

}  // namespace QOR
