// InterpolatorTable: hands out the interpolators that carry eye-space values (normal,
// tangent, bitangent, position) from a per-pixel vertex program to its fragment program: the
// renderer's colour interpolators and the texture-coordinate sets that no texture stage
// reserved. A packable value (a unit vector that may travel scaled and biased into 0..1)
// takes the first free colour unless it must keep its full range; every other value takes the
// lowest free coordinate set. Each core effect owns one table, reset before every generation.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace QOR {

class Renderer;

struct InterpolatorRecord {
    // The register through which the fragment program reads the value ("fragment.texcoord[2]",
    // "fragment.color", "fragment.color.secondary"); once the vertex side has written a packed
    // value, the value's own name (the fragment program unpacks it into a temporary).
    std::string FragmentName;
    // The vertex-program output without its "result." prefix ("texcoord[2]", "color", ...).
    std::string ResultName;
    bool Packable = false;
    bool FullRange = false;
    bool TexCoord = false;
};

class InterpolatorTable {
public:
    // The renderer's colour interpolators and coordinate sets (1 and 4 without a renderer),
    // all free; the table emptied.
    void Reset(const Renderer* renderer);
    // Coordinate set `slot` is used by a texture stage (the set grows to reach it).
    void Reserve(int slot);
    // The new record of a name, or null when the name has one already, the slot is negative
    // or no interpolator is free.
    InterpolatorRecord* Allocate(const std::string& name, bool packable, bool fullRange);
    InterpolatorRecord* Find(const std::string& name);
    const InterpolatorRecord* Find(const std::string& name) const;

    int GetColorQuantity() const { return int(m_colors.size()); }
    int GetTexCoordQuantity() const { return int(m_texCoords.size()); }

private:
    std::map<std::string, InterpolatorRecord> m_records;
    std::vector<bool> m_colors;
    std::vector<bool> m_texCoords;
};

}  // namespace QOR
