// DefaultShaderEffect: a one-pass shader effect whose vertex and pixel shaders are both
// named "Default" (a loaded one has the shaders of its record). Record: the ShaderEffect
// record. No script class of its own. Implemented beside MultitextureEffect, with which it
// shares the naming of pass 0's shaders (MultitextureEffect.cpp).
#pragma once

#include "graphics/ShaderEffect.h"

namespace QOR {

class DefaultShaderEffect : public ShaderEffect {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    DefaultShaderEffect();
    ~DefaultShaderEffect() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
};

}  // namespace QOR
