/*
 * Keeps two lists of taken flags, one for colour interpolators and one for texture-coordinate
 * sets, beside a map of records by name. Reset sizes and clears them, Reserve then marks the sets
 * that texture stages use, and Allocate hands out what is left. That order matters, because a set
 * given out before it is reserved would have to carry two values.
 */
#include "shading/InterpolatorTable.h"

#include <algorithm>

#include "renderer/Renderer.h"

namespace QOR {

namespace {

// Coordinate sets beyond what a program can name are never reserved.
constexpr int MAX_TEXCOORD_SETS = 32;

}  // namespace

void InterpolatorTable::Reset(const Renderer* renderer) {
    const int colors = renderer ? renderer->GetMaxColors() : 1;
    const int sets = renderer ? renderer->GetMaxTCoords() : 4;
    m_colors.assign(size_t(std::clamp(colors, 0, MAX_TEXCOORD_SETS)), false);
    m_texCoords.assign(size_t(std::clamp(sets, 0, MAX_TEXCOORD_SETS)), false);
    m_records.clear();
}

void InterpolatorTable::Reserve(int slot) {
    if (slot < 0 || slot >= MAX_TEXCOORD_SETS) return;
    // Growing fills the gap with free sets: slot 5 on a table of 4 makes it 6 long, with set 4
    // still free.
    if (size_t(slot) >= m_texCoords.size()) m_texCoords.resize(size_t(slot) + 1, false);
    m_texCoords[size_t(slot)] = true;
}

InterpolatorRecord* InterpolatorTable::Allocate(const std::string& name, bool packable,
                                                bool fullRange) {
    if (m_records.count(name)) return nullptr;
    InterpolatorRecord record;
    record.Packable = packable;
    record.FullRange = fullRange;
    if (packable && !fullRange) {
        const auto free = std::find(m_colors.begin(), m_colors.end(), false);
        if (free != m_colors.end()) {
            const bool primary = free == m_colors.begin();
            *free = true;
            record.FragmentName = primary ? "fragment.color" : "fragment.color.secondary";
            record.ResultName = primary ? "color" : "color.secondary";
            return &(m_records[name] = record);
        }
    }
    // A packable value also ends up here once the colours are used up. With sets 0 and 1 reserved,
    // the first value gets texcoord[2].
    const auto free = std::find(m_texCoords.begin(), m_texCoords.end(), false);
    if (free == m_texCoords.end()) return nullptr;
    *free = true;
    const std::string set = std::to_string(free - m_texCoords.begin());
    record.FragmentName = "fragment.texcoord[" + set + "]";
    record.ResultName = "texcoord[" + set + "]";
    record.TexCoord = true;
    // Map elements stay in place when others are added, so the returned pointer holds until Reset
    // clears the map.
    return &(m_records[name] = record);
}

InterpolatorRecord* InterpolatorTable::Find(const std::string& name) {
    const auto found = m_records.find(name);
    return found == m_records.end() ? nullptr : &found->second;
}

const InterpolatorRecord* InterpolatorTable::Find(const std::string& name) const {
    const auto found = m_records.find(name);
    return found == m_records.end() ? nullptr : &found->second;
}

}  // namespace QOR
