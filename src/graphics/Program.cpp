/*
 * Implements what both program kinds share: the text, bounds-checked access to the register and
 * sampler lists, the cache of sent register values and the stream record. Text arrives through
 * TakeText or Load. Load also enters the program in the catalog of its kind, whereas
 * PixelProgram::Create does that itself after TakeText.
 */
#include "graphics/Program.h"

#include <algorithm>
#include <cstring>

#include "graphics/PixelProgram.h"
#include "graphics/PixelProgramCatalog.h"
#include "graphics/VertexProgram.h"
#include "graphics/VertexProgramCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Program, "QOR.Program", Object)
QOR_IMPLEMENT_FACTORY(Program)
QOR_REGISTER_FACTORY(Program)

Program::~Program() { Release(); }

ProgramConstant* Program::GetConstant(int i) {
    return i >= 0 && i < GetConstantQuantity() ? &m_constants[size_t(i)] : nullptr;
}

Program::NumericalConstant* Program::GetNumericalConstant(int i) {
    return i >= 0 && i < GetNumericalConstantQuantity() ? &m_numericalConstants[size_t(i)]
                                                        : nullptr;
}

Program::UserConstant* Program::GetUserConstant(int i) {
    return i >= 0 && i < GetUserConstantQuantity() ? &m_userConstants[size_t(i)] : nullptr;
}

Program::Sampler* Program::GetSampler(int i) {
    return i >= 0 && i < GetSamplerQuantity() ? &m_samplers[size_t(i)] : nullptr;
}

int Program::GetSamplerUnit(int i) const {
    return i >= 0 && i < GetSamplerQuantity() ? m_samplers[size_t(i)].Unit : -1;
}

float* Program::GetRegisterCache(int first, int count, bool grow) {
    if (first < 0 || count < 0) return nullptr;
    if (grow) {
        // The sum is taken in 64 bits, so two large ints cannot overflow before the limit test.
        const uint64_t needed = uint64_t(first) + uint64_t(count);
        if (needed > MAX_REGISTER_CACHE) return nullptr;
        // With 4 slots, first 6 and count 3 need 9, so the capacity doubles to 8 and then 16; an
        // empty cache asked for the same gets exactly 9.
        if (needed > m_cacheCapacity) {
            uint64_t capacity = m_cacheCapacity;
            if (capacity == 0) {
                capacity = std::max<uint64_t>(4, needed);
            } else {
                while (capacity < needed) capacity *= 2;
            }
            // make_unique zeroes the array, so slots beyond the copied ones start at 0. Pointers
            // handed out earlier end with the old array.
            auto cache = std::make_unique<float[]>(size_t(capacity) * 4);
            if (m_cache)
                std::memcpy(cache.get(), m_cache.get(),
                            size_t(m_cacheCapacity) * 4 * sizeof(float));
            m_cache = std::move(cache);
            m_cacheCapacity = uint32_t(capacity);
        }
    }
    // Growing can end here too: a count of 0 with first equal to the capacity adds no room and
    // gives null.
    if (uint32_t(first) >= m_cacheCapacity) return nullptr;
    return m_cache.get() + size_t(first) * 4;
}

void Program::ForgetRegisterCache() {
    m_cache.reset();
    m_cacheCapacity = 0;
}

void Program::SetTranslatedConstants(const std::deque<int32_t>& constants) {
    // A copy first: the argument may be this program's own queue.
    std::deque<int32_t> copy = constants;
    m_translatedConstants = std::move(copy);
}

// compare clips to the length of the text, so a text shorter than the header is simply unequal.
bool Program::HasHeader(const std::string& text, const char* header) {
    return text.compare(0, std::strlen(header), header) == 0;
}

void Program::TakeText(const std::string& text) {
    m_text = text;
    // Without a zero character find gives npos, and the whole text becomes the name.
    SetName(text.substr(0, text.find('\0')));
}

void Program::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadString(m_text)) return;
    // Insertion comes last because the catalog files the program under the name it has at that
    // moment; after a failed read nothing is listed.
    if (auto* vertex = DynamicCast<VertexProgram>(this)) {
        if (VertexProgramCatalog* catalog = VertexProgramCatalog::GetActive())
            catalog->Insert(vertex);
    } else if (auto* pixel = DynamicCast<PixelProgram>(this)) {
        if (PixelProgramCatalog* catalog = PixelProgramCatalog::GetActive()) catalog->Insert(pixel);
    }
}

void Program::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteString(m_text);
}

uint64_t Program::GetDiskUsed(const StreamVersion& version) const {
    return Object::GetDiskUsed(version) + Stream::GetDiskUsed(m_text);
}

std::unique_ptr<StringTree> Program::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
