// VertexShader: the vertex half of a shader-effect pass: the name of its vertex program in
// the vertex program catalog, with that program's user-constant storage and textures.
#pragma once

#include <string>
#include <utility>

#include "graphics/Shader.h"

namespace QOR {

class VertexShader : public Shader {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    VertexShader() = default;
    explicit VertexShader(const std::string& shaderName) : Shader(shaderName) {}
    explicit VertexShader(SharedName shaderName) : Shader(std::move(shaderName)) {}
    ~VertexShader() override;

    // The type line of "QOR.VertexShader"; the Shader tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A new shader of the same name, then CloneData.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
};

}  // namespace QOR
