/*
 * Gives the pixel shader its run-time type, factory, string tree and cloning; its data lives in
 * Shader.
 */
#include "graphics/PixelShader.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PixelShader, "QOR.PixelShader", Shader)
QOR_IMPLEMENT_FACTORY(PixelShader)
QOR_REGISTER_FACTORY(PixelShader)

PixelShader::~PixelShader() = default;

std::unique_ptr<StringTree> PixelShader::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Shader::SaveStrings(nullptr));
    return tree;
}

// The copy starts from the shared name, CloneData then fills it, and only after that is the
// caller's pointer set.
void PixelShader::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<PixelShader> copy = new PixelShader(GetSharedShaderName());
    CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
