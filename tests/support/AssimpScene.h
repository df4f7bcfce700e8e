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

#include "support/JsonValue.h"

namespace QOR::Test {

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
        const JsonValue root = JsonValue::Parse(Read(json));
        if (root.GetKind() != JsonValue::Object) {
            error = "the JSON export of " + file + " does not parse";
            return false;
        }
        if (const JsonValue* node = Find(root, "rootnode")) AddNode(*node, Identity(), true);
        for (const auto& [key, item] : root["meshes"].Items()) meshes.push_back(ReadMesh(item));
        for (const auto& [key, item] : root["materials"].Items())
            materials.push_back(ReadMaterial(item));
        for (const auto& [key, item] : root["cameras"].Items()) {
            Camera camera;
            camera.name = item["name"].AsString();
            camera.horizontalFov = item["horizontalfov"].AsNumber();
            camera.aspect = item["aspect"].AsNumber();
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
    // The member of an object, or null when it has none.
    static const JsonValue* Find(const JsonValue& json, const char* key) {
        const JsonValue& member = json[key];
        return member.IsNull() ? nullptr : &member;
    }
    void AddNode(const JsonValue& json, const Matrix& parent, bool root = false) {
        Node node;
        node.name = json["name"].AsString();
        Matrix local = Identity();
        if (const JsonValue& matrix = json["transformation"]; !root && matrix.Size() == 16)
            for (size_t i = 0; i < 16; ++i) local[i] = matrix[i].AsNumber();
        node.world = Multiply(parent, local);
        for (const auto& [key, item] : json["meshes"].Items())
            node.meshes.push_back(int(item.AsNumber()));
        const Matrix world = node.world;
        nodes.push_back(std::move(node));
        for (const auto& [key, child] : json["children"].Items()) AddNode(child, world, false);
    }
    static Mesh ReadMesh(const JsonValue& json) {
        Mesh mesh;
        mesh.name = json["name"].AsString();
        if (const JsonValue* material = Find(json, "materialindex"))
            mesh.material = int(material->AsNumber());
        for (const auto& [key, face] : json["faces"].Items()) mesh.triangles += face.Size() == 3;
        mesh.uvSets = int(json["texturecoords"].Size());
        for (const auto& [key, value] : json["vertices"].Items())
            mesh.points.push_back(value.AsNumber());
        return mesh;
    }
    static Material ReadMaterial(const JsonValue& json) {
        Material material;
        for (const auto& [index, property] : json["properties"].Items()) {
            const std::string& key = property["key"].AsString();
            const JsonValue& value = property["value"];
            if (value.IsNull()) continue;
            if (key == "?mat.name") {
                material.name = value.AsString();
            } else if (key == "$clr.diffuse" && value.Size() >= 3) {
                material.hasDiffuse = true;
                for (size_t i = 0; i < 3; ++i) material.diffuse[i] = value[i].AsNumber();
            } else if (key == "$tex.file" && property["semantic"].AsNumber() == 1.0) {
                material.texture = value.AsString();
            }
        }
        return material;
    }
};

}  // namespace QOR::Test
