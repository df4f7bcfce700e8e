#include "import/obj/PlainObjReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace QOR {

namespace {

// Appends count values one by one: the vector's range insert costs more than the copy for a
// few floats.
template <size_t count> void Append(std::vector<float>& target, const float* values) {
    for (size_t k = 0; k < count; ++k) target.push_back(values[k]);
}

constexpr uint32_t NONE = UINT32_MAX;

// The library reads at most this many digits after the point (the rest count for nothing) and
// scales them by a table of decimal powers in double precision.
constexpr size_t FRACTION_DIGITS = 15;
constexpr double FRACTION_SCALE[FRACTION_DIGITS + 1] = {0.0,
                                                        0.1,
                                                        0.01,
                                                        0.001,
                                                        0.0001,
                                                        0.00001,
                                                        0.000001,
                                                        0.0000001,
                                                        0.00000001,
                                                        0.000000001,
                                                        0.0000000001,
                                                        0.00000000001,
                                                        0.000000000001,
                                                        0.0000000000001,
                                                        0.00000000000001,
                                                        0.000000000000001};
// Longer whole parts are not plain: they would come near the library's integer overflow.
constexpr size_t INTEGER_DIGITS = 15;
// Indices of more digits would pass the 32-bit range.
constexpr size_t INDEX_DIGITS = 9;
// Vertices at one position whose normals and texture coordinates both differ by no more than
// this (squared) may be joined by the library's tolerance (1e-5, squared): not plain. The
// margin keeps the library's rounding of the difference on this side.
constexpr double CLOSE_SQUARED = 2e-10;
// Texture coordinates that all lie within this of the first may be taken for equal and dropped.
constexpr float SAME_TEXCOORD = 1e-3f;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text's lines, without their line ends; the last one may have none.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : m_text(text) {}
    bool Next(std::string_view& line) {
        if (m_at >= m_text.size()) return false;
        const size_t rest = m_text.size() - m_at;
        const void* end = std::memchr(m_text.data() + m_at, '\n', rest);
        const size_t length =
            end ? size_t(static_cast<const char*>(end) - (m_text.data() + m_at)) : rest;
        line = m_text.substr(m_at, length);
        m_at += length + 1;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// Exactly `count` words separated by single spaces, with nothing before or after; false for
// any other shape.
bool SplitWords(std::string_view line, std::string_view* words, size_t count) {
    size_t at = 0;
    for (size_t w = 0; w < count; ++w) {
        if (w > 0) {
            if (at >= line.size() || line[at] != ' ') return false;
            ++at;
        }
        const size_t start = at;
        while (at < line.size() && line[at] != ' ') ++at;
        if (at == start) return false;
        words[w] = line.substr(start, at - start);
    }
    return at == line.size();
}

// Names of objects, materials and the material library: letters, digits and "_.-", which the
// library takes as they stand.
bool IsPlainName(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' ||
               c == '.' || c == '-';
    });
}

// The words after the keyword as numbers.
bool ParseNumbers(const std::string_view* words, size_t count, float* values) {
    for (size_t i = 0; i < count; ++i)
        if (!PlainObjReader::ParseNumber(words[i], values[i])) return false;
    return true;
}

// One corner of a face: "p//n" or "p/t/n", each index from 1 to its count.
struct Corner {
    uint32_t position = 0, texCoord = 0, normal = 0;
};
enum class CornerForm {
    UNKNOWN,
    NORMAL,
    TEXCOORD_NORMAL
};

bool ParseIndex(std::string_view text, size_t& at, size_t count, uint32_t& index) {
    const size_t start = at;
    uint64_t value = 0;
    while (at < text.size() && IsDigit(text[at]) && at - start < INDEX_DIGITS)
        value = value * 10 + uint64_t(text[at++] - '0');
    if (at == start || (at < text.size() && IsDigit(text[at]))) return false;
    if (value == 0 || value > count) return false;
    index = uint32_t(value - 1);
    return true;
}

bool ParseCorner(std::string_view word, CornerForm& form, size_t positions, size_t texCoords,
                 size_t normals, Corner& corner) {
    size_t at = 0;
    if (!ParseIndex(word, at, positions, corner.position)) return false;
    if (at >= word.size() || word[at] != '/') return false;
    ++at;
    const CornerForm found =
        at < word.size() && word[at] == '/' ? CornerForm::NORMAL : CornerForm::TEXCOORD_NORMAL;
    if (form == CornerForm::UNKNOWN) form = found;
    if (found != form) return false;
    if (found == CornerForm::TEXCOORD_NORMAL && !ParseIndex(word, at, texCoords, corner.texCoord))
        return false;
    if (at >= word.size() || word[at] != '/') return false;
    ++at;
    return ParseIndex(word, at, normals, corner.normal) && at == word.size();
}

// Positions told apart by value as the library compares them: minus zero is zero.
uint32_t PositionKeyBits(float value) {
    if (value == 0.0f) value = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// For each position, the first position of equal value: the library joins corners by value.
std::vector<uint32_t> FirstEqualPositions(const std::vector<float>& positions) {
    const size_t count = positions.size() / 3;
    size_t capacity = 16;
    while (capacity < count * 2) capacity <<= 1;
    std::vector<uint32_t> table(capacity, NONE);
    std::vector<uint32_t> first(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t key[3] = {PositionKeyBits(positions[i * 3]),
                                 PositionKeyBits(positions[i * 3 + 1]),
                                 PositionKeyBits(positions[i * 3 + 2])};
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t k : key) hash = (hash ^ k) * 1099511628211ull;
        for (size_t slot = size_t(hash ^ (hash >> 29)) & (capacity - 1);;
             slot = (slot + 1) & (capacity - 1)) {
            const uint32_t other = table[slot];
            if (other == NONE) {
                table[slot] = uint32_t(i);
                first[i] = uint32_t(i);
                break;
            }
            if (PositionKeyBits(positions[other * 3]) == key[0] &&
                PositionKeyBits(positions[other * 3 + 1]) == key[1] &&
                PositionKeyBits(positions[other * 3 + 2]) == key[2]) {
                first[i] = other;
                break;
            }
        }
    }
    return first;
}

double SquaredDistance(const float* a, const float* b, size_t n) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return sum;
}

bool Equal(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Joins the corners of one part of the mesh into its vertices, in the order of first use.
class PartBuilder {
public:
    PartBuilder(const std::vector<float>& positions, const std::vector<float>& normals,
                const std::vector<float>& texCoords, const std::vector<uint32_t>& firstEqual,
                bool hasTexCoords)
        : m_positions(positions),
          m_normals(normals),
          m_texCoords(texCoords),
          m_firstEqual(firstEqual),
          m_hasTexCoords(hasTexCoords) {}

    void Start(PlainObjPart& part, uint64_t faces) {
        m_part = &part;
        m_heads.assign(m_positions.size() / 3, NONE);
        m_next.clear();
        part.Indices.reserve(size_t(faces) * 3);
        // Room for as many vertices as the part can have, taken once: pages never written to
        // cost nothing, where growing the arrays would copy them again and again.
        const size_t vertices = size_t(std::min<uint64_t>(faces * 3, PlainObjReader::VERTEX_LIMIT));
        m_next.reserve(vertices);
        part.Positions.reserve(vertices * 3);
        part.Normals.reserve(vertices * 3);
        if (m_hasTexCoords) part.TexCoords.reserve(vertices * 2);
    }

    bool Add(const Corner& corner, std::string& reason) {
        PlainObjPart& part = *m_part;
        const float* normal = &m_normals[size_t(corner.normal) * 3];
        const float* texCoord =
            m_hasTexCoords ? &m_texCoords[size_t(corner.texCoord) * 2] : nullptr;
        uint32_t* link = &m_heads[m_firstEqual[corner.position]];
        for (uint32_t vertex = *link; vertex != NONE; vertex = *link) {
            const float* otherNormal = &part.Normals[size_t(vertex) * 3];
            const float* otherTexCoord =
                m_hasTexCoords ? &part.TexCoords[size_t(vertex) * 2] : nullptr;
            const bool sameNormal = Equal(normal, otherNormal, 3);
            const bool sameTexCoord = !m_hasTexCoords || Equal(texCoord, otherTexCoord, 2);
            if (sameNormal && sameTexCoord) {
                part.Indices.push_back(vertex);
                return true;
            }
            if (SquaredDistance(normal, otherNormal, 3) <= CLOSE_SQUARED &&
                (!m_hasTexCoords || SquaredDistance(texCoord, otherTexCoord, 2) <= CLOSE_SQUARED)) {
                reason = "vertices at one position differ by less than the join tolerance";
                return false;
            }
            link = &m_next[vertex];
        }
        const uint32_t vertex = uint32_t(m_next.size());
        if (vertex >= PlainObjReader::VERTEX_LIMIT) {
            reason = "a part has too many vertices";
            return false;
        }
        *link = vertex;
        m_next.push_back(NONE);
        const float* position = &m_positions[size_t(corner.position) * 3];
        Append<3>(part.Positions, position);
        Append<3>(part.Normals, normal);
        if (m_hasTexCoords) Append<2>(part.TexCoords, texCoord);
        part.Indices.push_back(vertex);
        return true;
    }

private:
    const std::vector<float>& m_positions;
    const std::vector<float>& m_normals;
    const std::vector<float>& m_texCoords;
    const std::vector<uint32_t>& m_firstEqual;
    bool m_hasTexCoords;
    PlainObjPart* m_part = nullptr;
    std::vector<uint32_t> m_heads;  // per first-equal position, its first vertex
    std::vector<uint32_t> m_next;   // per vertex, the next one at its position
};

bool Fail(std::string& reason, const char* text) {
    reason = text;
    return false;
}

}  // namespace

bool PlainObjReader::ParseNumber(std::string_view text, float& value) {
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    const size_t wholeStart = at;
    uint64_t whole = 0;
    while (at < text.size() && IsDigit(text[at])) whole = whole * 10 + uint64_t(text[at++] - '0');
    const size_t wholeDigits = at - wholeStart;
    // The library's reader counts a word that opens with a point for no number at all.
    if (wholeDigits == 0 || wholeDigits > INTEGER_DIGITS) return false;
    float result = float(whole);
    if (at < text.size() && text[at] == '.') {
        ++at;
        const size_t fractionStart = at;
        uint64_t fraction = 0;
        while (at < text.size() && IsDigit(text[at])) {
            if (at - fractionStart < FRACTION_DIGITS)
                fraction = fraction * 10 + uint64_t(text[at] - '0');
            ++at;
        }
        const size_t fractionDigits = std::min(at - fractionStart, FRACTION_DIGITS);
        if (fractionDigits == 0) return false;
        result += float(double(fraction) * FRACTION_SCALE[fractionDigits]);
    }
    if (at != text.size()) return false;
    value = negative ? -result : result;
    return true;
}

bool PlainObjReader::Read(std::string_view text, const LibraryLoader& loadLibrary,
                          PlainObjModel& model, std::string& reason) {
    model = PlainObjModel();
    std::string libraryName, materialName;
    std::vector<float> positions, normals, texCoords;
    uint64_t faces = 0;
    bool named = false, usesMaterial = false, hasLibrary = false;
    std::string_view words[4];
    std::string_view line;

    // First the positions, normals, texture coordinates, names and the count of faces.
    for (LineCursor lines(text); lines.Next(line);) {
        if (line.empty()) continue;
        // A backslash at a line's end continues it in the library's reader, even a comment.
        if (std::memchr(line.data(), '\\', line.size())) return Fail(reason, "a backslash");
        if (line[0] == '#') continue;
        if (line[0] == 'f' && line.size() > 1 && line[1] == ' ') {
            ++faces;
            continue;
        }
        float values[3];
        if (SplitWords(line, words, 4)) {
            std::vector<float>* target = words[0] == "v"    ? &positions
                                         : words[0] == "vn" ? &normals
                                                            : nullptr;
            if (!target || !ParseNumbers(words + 1, 3, values))
                return Fail(reason, "a line that is not plain");
            Append<3>(*target, values);
        } else if (SplitWords(line, words, 3)) {
            if (words[0] != "vt" || !ParseNumbers(words + 1, 2, values))
                return Fail(reason, "a line that is not plain");
            Append<2>(texCoords, values);
        } else if (SplitWords(line, words, 2) && IsPlainName(words[1])) {
            // The order that gives one mesh of one material: the library, the name, the
            // material, then the faces.
            if (faces > 0) return Fail(reason, "a name after faces");
            if (words[0] == "o" || words[0] == "g") {
                if (named || usesMaterial) return Fail(reason, "a second object or group");
                named = true;
                model.ObjectName = std::string(words[1]);
            } else if (words[0] == "usemtl") {
                if (usesMaterial || !hasLibrary || !named)
                    return Fail(reason, "a material out of order");
                usesMaterial = true;
                materialName = std::string(words[1]);
            } else if (words[0] == "mtllib") {
                if (hasLibrary) return Fail(reason, "a second material library");
                hasLibrary = true;
                libraryName = std::string(words[1]);
            } else {
                return Fail(reason, "a line that is not plain");
            }
        } else {
            return Fail(reason, "a line that is not plain");
        }
    }
    if (faces == 0) return Fail(reason, "no faces");
    if (hasLibrary != usesMaterial) return Fail(reason, "a material library without a material");
    if (!named) model.ObjectName = "defaultobject";
    if (hasLibrary) {
        std::string library;
        if (!loadLibrary || !loadLibrary(libraryName, library))
            return Fail(reason, "a material library that cannot be read");
        if (!ReadMaterial(library, materialName, model.Material, reason)) return false;
    }

    // Then the faces, part by part, each corner joined as it comes.
    const std::vector<uint32_t> firstEqual = FirstEqualPositions(positions);
    const uint64_t partCount = faces > FACE_LIMIT ? faces / FACE_LIMIT + 1 : 1;
    const uint64_t perPart = faces / partCount;
    model.Parts.resize(size_t(partCount));
    CornerForm form = CornerForm::UNKNOWN;
    bool sameTexCoords = true;
    const float* firstTexCoord = nullptr;
    // The form of the corners is known at the first face; coordinates count only with it.
    std::unique_ptr<PartBuilder> active;
    uint64_t face = 0;
    size_t part = 0;
    for (LineCursor lines(text); lines.Next(line);) {
        if (line.size() < 2 || line[0] != 'f' || line[1] != ' ') continue;
        if (!SplitWords(line, words, 4)) return Fail(reason, "a face that is not a triangle");
        Corner corners[3];
        for (size_t k = 0; k < 3; ++k)
            if (!ParseCorner(words[k + 1], form, positions.size() / 3, texCoords.size() / 2,
                             normals.size() / 3, corners[k]))
                return Fail(reason, "a face corner that is not plain");
        if (!active) {
            model.HasTexCoords = form == CornerForm::TEXCOORD_NORMAL;
            active = std::make_unique<PartBuilder>(positions, normals, texCoords, firstEqual,
                                                   model.HasTexCoords);
        }
        const uint32_t a = firstEqual[corners[0].position], b = firstEqual[corners[1].position],
                       c = firstEqual[corners[2].position];
        if (a == b || b == c || a == c) return Fail(reason, "a degenerate triangle");
        if (face == (part + 1) * perPart && part + 1 < partCount) ++part;
        if (face == part * perPart) {
            const uint64_t count = part + 1 < partCount ? perPart : faces - part * perPart;
            active->Start(model.Parts[part], count);
        }
        for (const Corner& corner : corners) {
            const float* normal = &normals[size_t(corner.normal) * 3];
            if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)
                return Fail(reason, "a normal of zero length");
            if (model.HasTexCoords) {
                const float* texCoord = &texCoords[size_t(corner.texCoord) * 2];
                if (!firstTexCoord) firstTexCoord = texCoord;
                if (std::abs(texCoord[0] - firstTexCoord[0]) > SAME_TEXCOORD ||
                    std::abs(texCoord[1] - firstTexCoord[1]) > SAME_TEXCOORD)
                    sameTexCoords = false;
            }
            if (!active->Add(corner, reason)) return false;
        }
        ++face;
    }
    if (model.HasTexCoords && sameTexCoords) return Fail(reason, "texture coordinates all equal");
    return true;
}

bool PlainObjReader::ReadMaterial(std::string_view text, const std::string& name,
                                  PlainObjMaterial& material, std::string& reason) {
    material = PlainObjMaterial();
    bool found = false, current = false, started = false;
    std::string_view words[4];
    std::string_view line;
    for (LineCursor lines(text); lines.Next(line);) {
        if (line.empty()) continue;
        if (std::memchr(line.data(), '\\', line.size())) return Fail(reason, "a backslash");
        if (line[0] == '#') continue;
        // The library writes a property before the first material into none.
        if (!started && !line.starts_with("newmtl "))
            return Fail(reason, "a property before the first material");
        float values[3];
        if (SplitWords(line, words, 4)) {
            std::array<float, 3>* color = words[0] == "Ka"   ? &material.Ambient
                                          : words[0] == "Kd" ? &material.Diffuse
                                          : words[0] == "Ks" ? &material.Specular
                                          : words[0] == "Ke" ? &material.Emissive
                                                             : nullptr;
            if (!color || !ParseNumbers(words + 1, 3, values))
                return Fail(reason, "a material line that is not plain");
            if (current) std::copy(values, values + 3, color->begin());
        } else if (SplitWords(line, words, 2)) {
            if (words[0] == "newmtl") {
                if (!IsPlainName(words[1]))
                    return Fail(reason, "a material name that is not plain");
                started = true;
                current = words[1] == name;
                if (current && found) return Fail(reason, "a material named twice");
                found = found || current;
                continue;
            }
            float* number = words[0] == "Ns"   ? &material.Shininess
                            : words[0] == "d"  ? &material.Opacity
                            : words[0] == "Ni" ? &material.Refraction
                                               : nullptr;
            if (words[0] == "illum") {
                if (!std::all_of(words[1].begin(), words[1].end(), IsDigit) || words[1].size() > 2)
                    return Fail(reason, "an illumination that is not plain");
                continue;
            }
            if (!number || !ParseNumbers(words + 1, 1, values))
                return Fail(reason, "a material line that is not plain");
            if (current) *number = values[0];
        } else {
            return Fail(reason, "a material line that is not plain");
        }
    }
    if (!found) return Fail(reason, "the material is not in its library");
    material.Name = name;
    return true;
}

}  // namespace QOR
