/*
 * Gives the vertex shader its type information, factory, string tree and cloning, and leaves the
 * shader's data to the Shader base.
 */
#include "graphics/VertexShader.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(VertexShader, "QOR.VertexShader", Shader)
QOR_IMPLEMENT_FACTORY(VertexShader)
QOR_REGISTER_FACTORY(VertexShader)

VertexShader::~VertexShader() = default;

std::unique_ptr<StringTree> VertexShader::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Shader::SaveStrings(nullptr));
    return tree;
}

void VertexShader::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The constructor sets only the shared name; CloneData then copies the rest, before the result
    // is handed out through clone.
    ObjectPointer<VertexShader> copy = new VertexShader(GetSharedShaderName());
    CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
