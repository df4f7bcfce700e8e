// Shader: names a program and carries what one use of it needs: storage for the program's
// user constants and one texture per sampler. VertexShader and PixelShader are its two
// kinds; a shader effect holds one of each per pass. The shader stores only the program's
// name (for generated programs the program text): the program is found in the program
// catalogs when the effect loads its programs and bound with OnLoadProgram, and the
// textures are resolved by name through the active texture catalog at that moment.
//
// Record (after the Object record): the shader name (string); the image-name count and the
// image names (strings); the texture count and one link ID per texture. The program and
// the user data are not saved.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/Texture.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"

namespace QOR {

class Program;

// The factory of the base class answers null: a shader in a file is always one of the two
// kinds.
class Shader : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ~Shader() override;

    // A shader's name, shared with its clones and with the shaders made from one lasting name:
    // most shaders of a scene are placeholders of one long name, which each would otherwise
    // copy onto the heap. The text never changes; a new name replaces the pointer.
    using SharedName = std::shared_ptr<const std::string>;
    // A name that outlives every shader (a constant of the program), shared without a count.
    static SharedName LastingName(const std::string& name) {
        return SharedName(SharedName(), &name);
    }

    const std::string& GetShaderName() const { return *m_shaderName; }
    const SharedName& GetSharedShaderName() const { return m_shaderName; }
    // A new name (a generated program text); a shader whose name changes drops its program.
    void SetShaderName(const std::string& name);
    Program* GetProgram() const;

    int GetTextureQuantity() const { return int(m_textures.size()); }
    // Texture i, or null outside the list.
    Texture* GetTexture(int i) const;
    // Releases every texture, then n slots each with a new default texture (no name, no
    // image, type derived from the image). A negative n gives no slots.
    void SetTextureQuantity(int n);
    // Texture i becomes the given one (counted; null empties the slot); nothing outside the
    // list.
    void SetTexture(int i, Texture* texture);
    // Names texture i, the name under which it is then resolved. An index beyond the list
    // grows it (new slots get default textures) so that the name reaches texture i; a
    // negative index does nothing.
    void SetImageName(int i, const std::string& name);

    int GetImageNameQuantity() const { return int(m_imageNames.size()); }
    const std::string& GetImageName(int i) const { return m_imageNames[size_t(i)]; }
    std::vector<std::string>& GetImageNames() { return m_imageNames; }
    std::vector<float>& GetUserData() { return m_userData; }

    // Binds a program: the program reference; unless the program has no samplers while
    // the shader already has textures, the user-constant storage (4 floats per register,
    // each user constant pointed at its block), one texture per sampler looked up in the
    // active texture catalog (a catalogued texture takes over the sampling settings of the
    // slot's texture), and each texture's type from its sampler. A null program only drops
    // the old one.
    void OnLoadProgram(Program* program);
    // Drops the program; textures and user data stay.
    void OnReleaseProgram();

    QOR_DECLARE_STREAM_OVERRIDES
    // Object's, then the clone gets as many textures, named as this shader's.
    void CloneData(Object* clone, CloneMap* map) const override;

protected:
    Shader();
    explicit Shader(const std::string& shaderName);
    explicit Shader(SharedName shaderName);

private:
    // Never null.
    SharedName m_shaderName;
    ObjectPointer<Program> m_program;
    std::vector<float> m_userData;
    std::vector<std::string> m_imageNames;
    std::vector<ObjectPointer<Texture>> m_textures;
};

}  // namespace QOR
