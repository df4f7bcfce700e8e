// PixelShader: the pixel half of a shader-effect pass: the name of its pixel program in
// the pixel program catalog, with that program's user-constant storage and textures.
#pragma once

#include <string>
#include <utility>

#include "graphics/Shader.h"

namespace QOR {

class PixelShader : public Shader {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    PixelShader() = default;
    explicit PixelShader(const std::string& shaderName) : Shader(shaderName) {}
    explicit PixelShader(SharedName shaderName) : Shader(std::move(shaderName)) {}
    ~PixelShader() override;

    // The type line of "QOR.PixelShader"; the Shader tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A new shader of the same name, then CloneData.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
};

}  // namespace QOR
