// Program: the text of one vertex or fragment program in the ARB assembly language, with
// the records the renderer needs to run it. VertexProgram and PixelProgram are its two
// concrete kinds. Programs are shared: shaders find them by name in the vertex and pixel
// program catalogs, and a program made from text is named by that very text. A renderer
// compiles a program once and keeps its identifier in the program's bindings; the
// Direct3D 9 renderer also caches its translation of the text here.
//
// The constant, sampler and layout lists are not derived from the text: creation from text
// and loading leave them empty, and the renderer's loops over them then do nothing.
//
// Record (after the Object record): the program text as a string. Nothing else is saved.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/Bindable.h"
#include "graphics/ProgramConstant.h"
#include "object/Object.h"

namespace QOR {

class Program : public Object, public Bindable {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // A fixed value for one register.
    struct NumericalConstant {
        int32_t Register = 0;
        float Data[4] = {};
    };
    // A block of registers whose values the shader that uses the program supplies; Data
    // points into that shader's storage (RegisterQuantity x 4 floats), set when the shader
    // binds the program.
    struct UserConstant {
        std::string Name;
        int32_t BaseRegister = 0;
        int32_t RegisterQuantity = 0;
        float* Data = nullptr;
    };
    // A texture sampler: Type 0..9 (Texture::TypeForSampler turns it into a texture type
    // request) and the texture unit it reads.
    struct Sampler {
        std::string Name;
        int32_t Type = 0;
        int32_t Unit = 0;
        int32_t Reserved = 0;  // carried with the record, read by nothing
    };

    Program() = default;
    ~Program() override;

    const std::string& GetProgramText() const { return m_text; }
    void SetProgramText(const std::string& text) { m_text = text; }

    Attributes& GetInputAttributes() { return m_input; }
    const Attributes& GetInputAttributes() const { return m_input; }
    Attributes& GetOutputAttributes() { return m_output; }
    const Attributes& GetOutputAttributes() const { return m_output; }

    // The list accessors answer null (the sampler unit -1) for an index outside the list.
    int GetConstantQuantity() const { return int(m_constants.size()); }
    ProgramConstant* GetConstant(int i);
    int GetNumericalConstantQuantity() const { return int(m_numericalConstants.size()); }
    NumericalConstant* GetNumericalConstant(int i);
    int GetUserConstantQuantity() const { return int(m_userConstants.size()); }
    UserConstant* GetUserConstant(int i);
    int GetSamplerQuantity() const { return int(m_samplers.size()); }
    Sampler* GetSampler(int i);
    int GetSamplerUnit(int i) const;

    std::vector<ProgramConstant>& GetConstants() { return m_constants; }
    std::vector<NumericalConstant>& GetNumericalConstants() { return m_numericalConstants; }
    std::vector<UserConstant>& GetUserConstants() { return m_userConstants; }
    std::vector<Sampler>& GetSamplers() { return m_samplers; }

    // The renderer's copy of the registers it last sent, 4 floats per slot. Without grow:
    // slot `first`, or null when the cache does not reach it. With grow: room for
    // first + count slots first (an empty cache gets max(4, first + count), a short one
    // doubles until it fits and keeps its slots; new slots are 0); null for negative
    // arguments or a size beyond MAX_REGISTER_CACHE.
    float* GetRegisterCache(int first, int count, bool grow);
    uint32_t GetRegisterCacheCapacity() const { return m_cacheCapacity; }
    // Empties the cache: the next device object made of the program holds none of the
    // values sent to an earlier one.
    void ForgetRegisterCache();
    static constexpr uint32_t MAX_REGISTER_CACHE = 1u << 20;

    // The Direct3D 9 translation.
    std::string& GetTranslatedText() { return m_translatedText; }
    std::deque<int32_t>& GetTranslatedConstants() { return m_translatedConstants; }
    std::map<int32_t, int32_t>& GetRegisterMap() { return m_registerMap; }
    void SetTranslatedConstants(const std::deque<int32_t>& constants);

    // Reads the text; a loaded VertexProgram or PixelProgram then enters the active
    // catalog of its kind, a plain program none.
    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    // The type line of "QOR.Program"; the Object tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

protected:
    // The shared body of VertexProgram::Create and PixelProgram::Create: a text that
    // begins with header at position 0 gives the program its text and its name (the text
    // up to its first zero character); false otherwise.
    static bool HasHeader(const std::string& text, const char* header);
    void TakeText(const std::string& text);

private:
    std::string m_text;
    Attributes m_input;
    Attributes m_output;
    std::vector<ProgramConstant> m_constants;
    std::vector<NumericalConstant> m_numericalConstants;
    std::vector<UserConstant> m_userConstants;
    std::vector<Sampler> m_samplers;
    std::unique_ptr<float[]> m_cache;
    uint32_t m_cacheCapacity = 0;
    std::string m_translatedText;
    std::deque<int32_t> m_translatedConstants;
    std::map<int32_t, int32_t> m_registerMap;
};

}  // namespace QOR
