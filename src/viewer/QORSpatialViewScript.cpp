// QOR.QORSpatialView: the viewer's 3D view, published to the window's scripts as "view". Beside
// the spatial view's methods it has a byte buffer that scripts fill and read back, the key
// navigation switches and the two scene operations.
#include <algorithm>
#include <new>

#include "math/script/ScriptBinding.h"
#include "scene/Spatial.h"
#include "system/System.h"
#include "viewer/QORSpatialView.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The largest block the buffer grows to; appends that need more are refused.
constexpr int64_t BUFFER_CAPACITY_LIMIT = int64_t(1) << 30;

}  // namespace

// ---- Script byte buffer --------------------------------------------------------------------

void QORSpatialView::InitBuffer() {
    // Releasing the block, not just zeroing the length, makes the next append start again from
    // BUFFER_FIRST_CAPACITY; until then GetFromBuffer yields an empty string.
    m_buffer.reset();
    m_bufferLength = 0;
    m_bufferCapacity = 0;
}

// Appends at most count bytes of data. The length, capacity and block change only once the new
// size is accepted and memory for it is there, so a refused append leaves the old content
// readable.
void QORSpatialView::AddToBuffer(const char* data, size_t size, int32_t count) {
    if (count < 0) return;
    // Only the bytes the caller has: a count beyond them would read past the string.
    const int64_t n = std::min<int64_t>(count, int64_t(data ? size : 0));
    // Sums and doublings run in 64 bits, since a length and a count that each fit 32 bits can
    // together exceed them.
    const int64_t needed = int64_t(m_bufferLength) + n;
    // Growth by doubling keeps repeated small appends from copying the whole buffer each time.
    // From a first capacity C, a need of 3C bytes passes 2C and settles at 4C.
    int64_t capacity = m_buffer ? m_bufferCapacity : BUFFER_FIRST_CAPACITY;
    while (capacity < needed) capacity *= 2;
    if (capacity > BUFFER_CAPACITY_LIMIT) {
        System::LogFunction("QORSpatialView:AddToBuffer(): %lld bytes exceed the buffer's limit\n",
                            static_cast<long long>(needed));
        return;
    }
    // An append of zero bytes still allocates the first block.
    if (!m_buffer || capacity != m_bufferCapacity) {
        std::unique_ptr<char[]> block(new (std::nothrow) char[size_t(capacity)]());
        if (!block) {
            System::LogFunction("QORSpatialView:AddToBuffer(): no memory for %lld bytes\n",
                                static_cast<long long>(capacity));
            return;
        }
        // The old block must stay alive until its bytes are copied; the move below then frees it.
        if (m_buffer) std::copy(m_buffer.get(), m_buffer.get() + m_bufferLength, block.get());
        m_buffer = std::move(block);
        m_bufferCapacity = int32_t(capacity);
    }
    if (n > 0) std::copy(data, data + n, m_buffer.get() + m_bufferLength);
    // The narrowing is lossless: needed is at most capacity, which the limit holds to 2^30.
    m_bufferLength = int32_t(needed);
}

// ---- Script class --------------------------------------------------------------------------

namespace {

int InitBuffer(QORSpatialView& view, lua_State*) {
    view.InitBuffer();
    return 0;
}

int AddToBuffer(QORSpatialView& view, lua_State* L) {
    size_t size = 0;
    // Lua counts a number as a string here and converts it in place. The size comes from Lua, so
    // zero bytes inside the string are kept.
    const char* data = lua_isstring(L, 1) ? lua_tolstring(L, 1, &size) : nullptr;
    view.AddToBuffer(data, size, ScriptToInt(L, 2));
    // The length comes back even after a refused append, so a script can detect the refusal by
    // seeing it unchanged.
    lua_pushnumber(L, view.GetBufferLength());
    lua_pushnumber(L, view.GetBufferCapacity());
    return 2;
}

int GetFromBuffer(QORSpatialView& view, lua_State* L) {
    const char* data = view.GetBufferData();
    // The explicit length lets binary content with zero bytes reach the script whole.
    lua_pushlstring(L, data ? data : "", data ? size_t(view.GetBufferLength()) : 0);
    return 1;
}

int GetKeyNavigationSwitches(QORSpatialView& view, lua_State* L) {
    for (int i = 0; i < QORSpatialView::KS_QUANTITY; ++i) lua_pushboolean(L, view.GetKeySwitch(i));
    return QORSpatialView::KS_QUANTITY;
}

int SetKeyNavigationSwitches(QORSpatialView& view, lua_State* L) {
    bool switches[QORSpatialView::KS_QUANTITY];
    bool valid = true;
    for (int i = 0; i < QORSpatialView::KS_QUANTITY; ++i) {
        // Only real booleans pass: nil, a missing argument or the number 1 makes the whole call
        // invalid.
        valid = valid && lua_isboolean(L, i + 1);
        switches[i] = lua_toboolean(L, i + 1) != 0;
    }
    // Checked before the view is touched, so the switches change all together or not at all.
    if (!valid)
        return ScriptErrorf(L,
                            "Invalid call to QORSpatialView:SetKeyNavigationSwitches(escape,mode,"
                            "perspective,gravity): not all parameters are boolean (%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4));
    view.SetKeySwitches(switches);
    return 0;
}

int ProcessScene(QORSpatialView& view, lua_State* L) {
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene)
        return ScriptErrorf(L,
                            "Invalid call to QORSpatialView.ProcessScene(scene): scene is not a "
                            "valid Spatial (%s)",
                            ScriptTypeName(L, 1));
    // Without a reset the navigators and lists gathered so far stay, and scripts already listed as
    // started are not initialized again.
    view.ProcessScene(scene, false);
    return 0;
}

int UpdateScene(QORSpatialView& view, lua_State* L) {
    // Anything but a true boolean, including no argument, updates the whole scene.
    const bool userOnly = lua_isboolean(L, 1) && lua_toboolean(L, 1);
    view.UpdateScene(userOnly, false);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(QORSpatialView),
    ObjectMethodOf<&InitBuffer>("InitBuffer"),
    ObjectMethodOf<&AddToBuffer>("AddToBuffer"),
    ObjectMethodOf<&GetFromBuffer>("GetFromBuffer"),
    ObjectMethodOf<&GetKeyNavigationSwitches>("GetKeyNavigationSwitches"),
    ObjectMethodOf<&SetKeyNavigationSwitches>("SetKeyNavigationSwitches"),
    ObjectMethodOf<&ProcessScene>("ProcessScene"),
    ObjectMethodOf<&UpdateScene>("UpdateScene"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(QORSpatialView, SpatialView::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
