/*
 * Computes where each part of a vertex starts from the channel counts given for position, normal,
 * colour units and texture units. Every setter stores its count and then calls UpdateOffsets,
 * which lays out the whole vertex again, so offsets and the total stay in step with the counts.
 * The queries only read these stored results. Copying and moving carry the layout but leave out
 * the script state, which belongs to one object's address.
 */
#include "graphics/Attributes.h"

#include <algorithm>
#include <utility>

namespace QOR {

Attributes::Attributes() = default;

// The script fields are left to their default initializers on purpose. A copied m_box would let
// the copy's destructor empty the original's script value.
Attributes::Attributes(const Attributes& other)
    : m_channelQuantity(other.m_channelQuantity),
      m_pOffset(other.m_pOffset),
      m_pChannels(other.m_pChannels),
      m_nOffset(other.m_nOffset),
      m_nChannels(other.m_nChannels),
      m_cOffset(other.m_cOffset),
      m_cChannels(other.m_cChannels),
      m_tOffset(other.m_tOffset),
      m_tChannels(other.m_tChannels),
      m_tTag(other.m_tTag) {}

Attributes::Attributes(Attributes&& other) noexcept
    : m_channelQuantity(std::exchange(other.m_channelQuantity, 0)),
      m_pOffset(std::exchange(other.m_pOffset, -1)),
      m_pChannels(std::exchange(other.m_pChannels, 0)),
      m_nOffset(std::exchange(other.m_nOffset, -1)),
      m_nChannels(std::exchange(other.m_nChannels, 0)),
      m_cOffset(std::move(other.m_cOffset)),
      m_cChannels(std::move(other.m_cChannels)),
      m_tOffset(std::move(other.m_tOffset)),
      m_tChannels(std::move(other.m_tChannels)),
      m_tTag(std::move(other.m_tTag)) {
    // The lists must end up empty to match the zeroed counts; otherwise other would still report
    // units while its channel quantity is 0.
    other.m_cOffset.clear();
    other.m_cChannels.clear();
    other.m_tOffset.clear();
    other.m_tChannels.clear();
    other.m_tTag.clear();
}

// The script value refers to this object's address, so it stays valid and shows the new layout. No
// move assignment is declared, so assigning from a temporary copies as well.
Attributes& Attributes::operator=(const Attributes& other) {
    if (this == &other) return *this;
    m_channelQuantity = other.m_channelQuantity;
    m_pOffset = other.m_pOffset;
    m_pChannels = other.m_pChannels;
    m_nOffset = other.m_nOffset;
    m_nChannels = other.m_nChannels;
    m_cOffset = other.m_cOffset;
    m_cChannels = other.m_cChannels;
    m_tOffset = other.m_tOffset;
    m_tChannels = other.m_tChannels;
    m_tTag = other.m_tTag;
    return *this;
}

Attributes::~Attributes() { ResetScriptState(); }

// A count of 0 or less removes the position from the layout. Offsets read earlier go stale: with a
// 3-channel normal alone, adding 3 position channels moves the normal from 0 to 3.
void Attributes::SetPChannels(int channels) {
    m_pChannels = channels;
    UpdateOffsets();
}

void Attributes::SetNChannels(int channels) {
    m_nChannels = channels;
    UpdateOffsets();
}

void Attributes::SetCChannels(int unit, int channels) {
    if (unit < 0) return;
    // Setting unit 1 on an empty list gives {0, channels}, so unit 0 exists but takes no space.
    if (size_t(unit) >= m_cChannels.size()) m_cChannels.resize(size_t(unit) + 1, 0);
    m_cChannels[size_t(unit)] = channels;
    UpdateOffsets();
}

void Attributes::SetTChannels(int unit, int channels, const int* tag) {
    if (unit < 0) return;
    // The tag list grows together with the channel list, because the queries check only the
    // channel list's size before indexing the tags.
    if (size_t(unit) >= m_tChannels.size()) {
        m_tChannels.resize(size_t(unit) + 1, 0);
        m_tTag.resize(size_t(unit) + 1, 0);
    }
    if (channels > 0) m_tTag[size_t(unit)] = tag ? *tag : 0;
    m_tChannels[size_t(unit)] = channels;
    UpdateOffsets();
}

// m_channelQuantity serves as the running offset while the parts are placed. Position 3, normal 3,
// colours {0, 4} and textures {2} give offsets 0 and 3, colour unit 1 at 6, texture unit 0 at 10
// and a total of 12.
void Attributes::UpdateOffsets() {
    m_pOffset = -1;
    m_nOffset = -1;
    m_channelQuantity = 0;
    m_cOffset.resize(m_cChannels.size(), 0);
    m_tOffset.resize(m_tChannels.size(), 0);
    if (m_pChannels > 0) {
        m_pOffset = m_channelQuantity;
        m_channelQuantity += m_pChannels;
    }
    if (m_nChannels > 0) {
        m_nOffset = m_channelQuantity;
        m_channelQuantity += m_nChannels;
    }
    // Units without channels keep the offset they had.
    for (size_t unit = 0; unit < m_cChannels.size(); ++unit) {
        if (m_cChannels[unit] > 0) {
            m_cOffset[unit] = m_channelQuantity;
            m_channelQuantity += m_cChannels[unit];
        }
    }
    for (size_t unit = 0; unit < m_tChannels.size(); ++unit) {
        if (m_tChannels[unit] > 0) {
            m_tOffset[unit] = m_channelQuantity;
            m_channelQuantity += m_tChannels[unit];
        }
    }
}

int Attributes::GetCChannels(int unit) const {
    return unit >= 0 && size_t(unit) < m_cChannels.size() ? m_cChannels[size_t(unit)] : 0;
}

bool Attributes::HasColor(int unit) const { return GetCChannels(unit) > 0; }

// A result of -1 means only that the unit lies outside the list. A unit inside it whose channels
// were removed still answers its last offset.
int Attributes::GetColorOffset(int unit) const {
    return unit >= 0 && size_t(unit) < m_cOffset.size() ? m_cOffset[size_t(unit)] : -1;
}

int Attributes::GetTChannels(int unit, int* tag) const {
    if (unit < 0 || size_t(unit) >= m_tChannels.size()) return 0;
    const int channels = m_tChannels[size_t(unit)];
    // The tag is written for any nonzero count, even a negative one, whereas HasTCoord needs at
    // least 1. Otherwise the caller's variable is left untouched, so it should be initialized
    // beforehand.
    if (channels != 0 && tag) *tag = m_tTag[size_t(unit)];
    return channels;
}

bool Attributes::HasTCoord(int unit, int* tag) const {
    if (unit < 0 || size_t(unit) >= m_tChannels.size() || m_tChannels[size_t(unit)] < 1)
        return false;
    if (tag) *tag = m_tTag[size_t(unit)];
    return true;
}

int Attributes::GetTCoordOffset(int unit) const {
    return unit >= 0 && size_t(unit) < m_tOffset.size() ? m_tOffset[size_t(unit)] : -1;
}

bool Attributes::operator==(const Attributes& other) const {
    return MatchesParts(other, true, true, true, true);
}

bool Attributes::MatchesParts(const Attributes& other, bool position, bool normal, bool colors,
                              bool tcoords) const {
    if (position && m_pChannels != other.m_pChannels) return false;
    if (normal && m_nChannels != other.m_nChannels) return false;
    // Vector comparison includes the length, so {3} and {3, 0} differ although both place their
    // floats identically.
    if (colors && m_cChannels != other.m_cChannels) return false;
    if (tcoords && m_tChannels != other.m_tChannels) return false;
    return true;
}

}  // namespace QOR
