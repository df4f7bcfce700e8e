// Attributes: the layout of one vertex: how many float channels the position, the normal,
// each colour unit and each texture-coordinate unit take, and at which float offset inside
// the vertex each starts. Vertex buffers store their floats in this layout, programs declare
// the layouts they read and write, and renderers ask a vertex buffer to convert its floats
// into the layout they draw with.
//
// Layout order inside a vertex: position, normal, colour units in unit order, texture units
// in unit order; only parts with channels take space, each part's floats contiguous. Units
// are numbered from 0; a unit of 0 channels takes no space. Unit lists grow when a unit
// beyond their end is set (new units: 0 channels, offset 0, tag 0) and never shrink.
//
// A value class, copied rather than shared: it is not an Object, has no ID and is not
// streamed by itself (vertex buffers stream its channel counts). Its script class is
// "QOR.Attributes"; a copy starts without script state.
#pragma once

#include <cstdint>
#include <vector>

struct lua_State;

namespace QOR {

class VirtualMachine;

class Attributes {
public:
    // Empty layout: no channels, both offsets -1, empty lists.
    Attributes();
    // Copies the layout; the copy is not pushed to any script machine.
    Attributes(const Attributes& other);
    // Takes the layout, leaving other the empty layout; as a copy, the new layout is not
    // pushed to any script machine, and other keeps its own script state.
    Attributes(Attributes&& other) noexcept;
    // Copies the layout; the target keeps its own script state.
    Attributes& operator=(const Attributes& other);
    // Clears the script value that still points here (its box then points to nothing).
    virtual ~Attributes();
    // Finds or makes the object's script value on the machine's stack; answers its stack
    // index, or 0 when it could not. A new value is owned by the script side when `owned`.
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    // Setters store the count as given and recompute the offsets. Units are non-negative.
    void SetPChannels(int channels);
    void SetNChannels(int channels);
    void SetCChannels(int unit, int channels);
    // With channels > 0 the unit's tag becomes `tag` (0 when none is given); with 0 channels
    // the tag is kept.
    void SetTChannels(int unit, int channels, const int* tag = nullptr);
    void SetTChannels(int unit, int channels, int tag) { SetTChannels(unit, channels, &tag); }

    // Floats per vertex.
    int GetChannelQuantity() const { return m_channelQuantity; }
    int GetPChannels() const { return m_pChannels; }
    int GetNChannels() const { return m_nChannels; }
    // Float offsets of position and normal; -1 when absent.
    int GetPOffset() const { return m_pOffset; }
    int GetNOffset() const { return m_nOffset; }
    bool HasPosition() const { return m_pChannels > 0; }
    bool HasNormal() const { return m_nChannels > 0; }

    // Queries outside a list answer 0, false or -1. The offset of a unit without channels
    // is not meaningful: ask HasColor or HasTCoord first.
    int GetCChannels(int unit) const;
    bool HasColor(int unit) const;
    int GetColorOffset(int unit) const;
    // When the count is not 0 and tag is given, the unit's tag is written.
    int GetTChannels(int unit, int* tag = nullptr) const;
    bool HasTCoord(int unit, int* tag = nullptr) const;
    int GetTCoordOffset(int unit) const;
    // Length of the colour / texture list (absent units below the highest one count).
    int GetMaxColors() const { return int(m_cChannels.size()); }
    int GetMaxTCoords() const { return int(m_tChannels.size()); }

    // Equal channel counts of position and normal, and equal colour and texture channel
    // lists (length and values); offsets and tags are not compared.
    bool operator==(const Attributes& other) const;
    bool operator!=(const Attributes& other) const { return !(*this == other); }
    // Equality restricted to the parts whose flag is set; true with all four clear.
    bool MatchesParts(const Attributes& other, bool position, bool normal, bool colors,
                      bool tcoords) const;

    // ---- Script binding (AttributesScript.cpp) ------------------------------------------

    // Registers the class QOR.Attributes in the machine; nonzero on success.
    static int RegisterClass(VirtualMachine* machine);
    // The Attributes of the script value at a stack index, or null (also for a value whose
    // Attributes died).
    static Attributes* FromLua(lua_State* state, int index);
    bool IsPushed() const { return m_pushed; }
    bool IsOwned() const { return m_owned; }

private:
    friend struct AttributesBinding;

    void UpdateOffsets();
    // Empties the script value that points here and forgets it (AttributesScript.cpp).
    void ResetScriptState();

    int32_t m_channelQuantity = 0;
    int32_t m_pOffset = -1;
    int32_t m_pChannels = 0;
    int32_t m_nOffset = -1;
    int32_t m_nChannels = 0;
    std::vector<int32_t> m_cOffset;
    std::vector<int32_t> m_cChannels;
    std::vector<int32_t> m_tOffset;
    std::vector<int32_t> m_tChannels;
    std::vector<int32_t> m_tTag;

    // Script state: the box inside the script value that points back here, and its machine.
    bool m_pushed = false;
    bool m_owned = false;
    Attributes** m_box = nullptr;
    VirtualMachine* m_machine = nullptr;
};

}  // namespace QOR
