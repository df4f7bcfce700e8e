// What the assimp command (Debian's assimp-utils) reads from a scene file, taken from its JSON
// export: node names and world matrices, triangle counts and points of meshes, material
// names, diffuse colours and diffuse texture files, and cameras. Tests hold the files that our
// writers make against this independent reader.
#pragma once

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace QOR::Test {

// A JSON value, parsed from a complete text; a text that does not parse gives a null value
// and the parser's error.
struct Json {
    enum Kind {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    } kind = Null;
    double number = 0.0;
    std::string text;
    std::vector<Json> items;        // of an array; of an object, the values of its keys
    std::vector<std::string> keys;  // of an object

    const Json* Find(const std::string& name) const {
        for (size_t i = 0; i < keys.size() && i < items.size(); ++i)
            if (keys[i] == name) return &items[i];
        return nullptr;
    }

    static Json Parse(const std::string& source, std::string& error) {
        size_t at = 0;
        Json value;
        if (!ParseValue(source, at, value, 0) || (Skip(source, at), at != source.size())) {
            error = "JSON does not parse near offset " + std::to_string(at);
            return Json();
        }
        return value;
    }

private:
    static void Skip(const std::string& s, size_t& at) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t'))
            ++at;
    }
    static bool ParseString(const std::string& s, size_t& at, std::string& out) {
        if (at >= s.size() || s[at] != '"') return false;
        for (++at; at < s.size() && s[at] != '"'; ++at) {
            if (s[at] != '\\') {
                out += s[at];
                continue;
            }
            if (++at >= s.size()) return false;
            const char c = s[at];
            if (c == 'u') {
                // Only ASCII escapes occur in the exports the tests read.
                if (at + 4 >= s.size()) return false;
                out += char(std::strtol(s.substr(at + 1, 4).c_str(), nullptr, 16));
                at += 4;
            } else {
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
            }
        }
        if (at >= s.size()) return false;
        ++at;
        return true;
    }
    static bool ParseValue(const std::string& s, size_t& at, Json& out, int depth) {
        if (depth > 200) return false;
        Skip(s, at);
        if (at >= s.size()) return false;
        const char c = s[at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            out.kind = object ? Object : Array;
            ++at;
            Skip(s, at);
            if (at < s.size() && s[at] == (object ? '}' : ']')) return ++at, true;
            for (;;) {
                std::string key;
                if (object) {
                    Skip(s, at);
                    if (!ParseString(s, at, key)) return false;
                    Skip(s, at);
                    if (at >= s.size() || s[at++] != ':') return false;
                }
                Json item;
                if (!ParseValue(s, at, item, depth + 1)) return false;
                if (object) out.keys.push_back(std::move(key));
                out.items.push_back(std::move(item));
                Skip(s, at);
                if (at >= s.size()) return false;
                if (s[at] == ',') {
                    ++at;
                    continue;
                }
                if (s[at] != (object ? '}' : ']')) return false;
                ++at;
                return true;
            }
        }
        if (c == '"') {
            out.kind = String;
            return ParseString(s, at, out.text);
        }
        static const struct {
            const char* word;
            Kind kind;
            double value;
        } WORDS[] = {{"true", Bool, 1.0}, {"false", Bool, 0.0}, {"null", Null, 0.0}};
        for (const auto& word : WORDS)
            if (s.compare(at, std::strlen(word.word), word.word) == 0) {
                out.kind = word.kind;
                out.number = word.value;
                at += std::strlen(word.word);
                return true;
            }
        const char* start = s.c_str() + at;
        char* end = nullptr;
        out.number = std::strtod(start, &end);
        if (end == start) return false;
        out.kind = Number;
        at += size_t(end - start);
        return true;
    }
};

struct AssimpScene {
    // A 4x4 matrix, row-major, for column vectors (translation in the last column).
    using Matrix = std::array<double, 16>;
    struct Node {
        std::string name;
        // The product of the node's and its parents' matrices below the root node, which is
        // where the reader puts its conversion of the file's unit and up axis.
        Matrix world{};
        std::vector<int> meshes;
    };
    struct Mesh {
        std::string name;
        int triangles = 0;
        int material = -1;
        int uvSets = 0;
        std::vector<double> points;  // x, y, z of each vertex
    };
    struct Material {
        std::string name;
        bool hasDiffuse = false;
        std::array<double, 3> diffuse{};
        std::string texture;  // the diffuse texture's file, as the file names it
    };
    struct Camera {
        std::string name;
        double horizontalFov = 0.0;  // radians, as the reader keeps it
        double aspect = 0.0;
    };

    std::vector<Node> nodes;  // depth first, parents before children
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Camera> cameras;

    static bool Available() { return std::filesystem::exists("/usr/bin/assimp"); }

    // Runs the export into the folder; false with the reason when assimp fails or its output
    // does not parse.
    bool Load(const std::string& file, const std::string& folder, std::string& error) {
        const std::string json = folder + "/assimp.json";
        const std::string log = folder + "/assimp.log";
        std::filesystem::remove(json);
        const std::string command =
            "assimp export '" + file + "' '" + json + "' -fassjson > '" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        if (status != 0 || !std::filesystem::exists(json)) {
            error = "assimp cannot read " + file + ":\n" + Read(log);
            return false;
        }
        const Json root = Json::Parse(Read(json), error);
        if (root.kind != Json::Object) return false;
        if (const Json* node = root.Find("rootnode")) AddNode(*node, Identity(), true);
        if (const Json* list = root.Find("meshes"))
            for (const Json& item : list->items) meshes.push_back(ReadMesh(item));
        if (const Json* list = root.Find("materials"))
            for (const Json& item : list->items) materials.push_back(ReadMaterial(item));
        if (const Json* list = root.Find("cameras"))
            for (const Json& item : list->items) {
                Camera camera;
                if (const Json* name = item.Find("name")) camera.name = name->text;
                if (const Json* fov = item.Find("horizontalfov"))
                    camera.horizontalFov = fov->number;
                if (const Json* aspect = item.Find("aspect")) camera.aspect = aspect->number;
                cameras.push_back(camera);
            }
        return true;
    }

    const Node* FindNode(const std::string& name) const {
        for (const Node& node : nodes)
            if (node.name == name) return &node;
        return nullptr;
    }
    const Material* FindMaterial(const std::string& name) const {
        for (const Material& material : materials)
            if (material.name == name) return &material;
        return nullptr;
    }

private:
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
    static Matrix Multiply(const Matrix& a, const Matrix& b) {
        Matrix out{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k)
                    out[size_t(r * 4 + c)] += a[size_t(r * 4 + k)] * b[size_t(k * 4 + c)];
        return out;
    }
    void AddNode(const Json& json, const Matrix& parent, bool root = false) {
        Node node;
        if (const Json* name = json.Find("name")) node.name = name->text;
        Matrix local = Identity();
        if (const Json* matrix = json.Find("transformation");
            !root && matrix && matrix->items.size() == 16)
            for (size_t i = 0; i < 16; ++i) local[i] = matrix->items[i].number;
        node.world = Multiply(parent, local);
        if (const Json* list = json.Find("meshes"))
            for (const Json& item : list->items) node.meshes.push_back(int(item.number));
        const Matrix world = node.world;
        nodes.push_back(std::move(node));
        if (const Json* children = json.Find("children"))
            for (const Json& child : children->items) AddNode(child, world, false);
    }
    static Mesh ReadMesh(const Json& json) {
        Mesh mesh;
        if (const Json* name = json.Find("name")) mesh.name = name->text;
        if (const Json* material = json.Find("materialindex"))
            mesh.material = int(material->number);
        if (const Json* faces = json.Find("faces"))
            for (const Json& face : faces->items) mesh.triangles += face.items.size() == 3;
        if (const Json* sets = json.Find("texturecoords")) mesh.uvSets = int(sets->items.size());
        if (const Json* points = json.Find("vertices"))
            for (const Json& value : points->items) mesh.points.push_back(value.number);
        return mesh;
    }
    static Material ReadMaterial(const Json& json) {
        Material material;
        const Json* properties = json.Find("properties");
        for (const Json& property : properties ? properties->items : std::vector<Json>()) {
            const Json* key = property.Find("key");
            const Json* value = property.Find("value");
            const Json* semantic = property.Find("semantic");
            if (!key || !value) continue;
            if (key->text == "?mat.name") {
                material.name = value->text;
            } else if (key->text == "$clr.diffuse" && value->items.size() >= 3) {
                material.hasDiffuse = true;
                for (size_t i = 0; i < 3; ++i) material.diffuse[i] = value->items[i].number;
            } else if (key->text == "$tex.file" && semantic && semantic->number == 1.0) {
                material.texture = value->text;
            }
        }
        return material;
    }
};

}  // namespace QOR::Test
