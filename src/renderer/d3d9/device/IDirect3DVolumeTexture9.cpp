/*
 * Hands out the levels of a 3D texture as plain memory: LockBox returns a pointer into a level
 * with its pitches, and UnlockBox reports the level as changed. m_lockedLevel holds the one lock
 * the whole texture can have, so a lock must be undone on its own level before another level can
 * be locked.
 */
#include "renderer/d3d9/device/IDirect3DVolumeTexture9.h"

#include "system/System.h"

namespace QOR::D3D9 {

HRESULT IDirect3DVolumeTexture9::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) const {
    if (desc == nullptr || !Valid(0, level)) return D3DERR_INVALIDCALL;
    *desc = {GetFormat(),          D3DRTYPE_VOLUMETEXTURE, GetUsage(),          GetPool(),
             GetLevelWidth(level), GetLevelHeight(level),  GetLevelDepth(level)};
    return D3D_OK;
}

HRESULT IDirect3DVolumeTexture9::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                                         DWORD flags) {
    // Cleared before any check, so a refused lock leaves no old pointer with the caller.
    if (locked != nullptr) *locked = {0, 0, nullptr};
    const bool valid = Valid(0, level);
    D3DBOX area = {0, 0, 0, 0, 0, 0};
    // The level's sizes are asked for only once the level is known to exist.
    if (valid) area = {0, 0, GetLevelWidth(level), GetLevelHeight(level), 0, GetLevelDepth(level)};
    const bool inside = box == nullptr || (box->Left < box->Right && box->Top < box->Bottom &&
                                           box->Front < box->Back && box->Right <= area.Right &&
                                           box->Bottom <= area.Bottom && box->Back <= area.Back);
    if (locked == nullptr || m_device == nullptr || !valid || m_lockedLevel >= 0 || !inside) {
        System::LogFunction("Direct3D device: volume lock refused (%s)\n",
                            !valid               ? "no such level"
                            : m_lockedLevel >= 0 ? "already locked"
                            : !inside            ? "box outside the level"
                                                 : "bad call");
        return D3DERR_INVALIDCALL;
    }
    if (box != nullptr) area = *box;
    const UINT row = GetLevelWidth(level) * m_description.Bytes;
    const UINT slice = row * GetLevelHeight(level);
    m_lockedLevel = int(level);
    m_lockFlags = flags;
    locked->RowPitch = std::int32_t(row);
    locked->SlicePitch = std::int32_t(slice);
    // With 4 bytes a texel, an 8 by 8 level has rows of 32 bytes and slices of 256, so a box at
    // Left 2, Top 1, Front 3 starts at 768 + 32 + 8 = 808.
    locked->pBits = Level(0, level) + std::size_t(area.Front) * slice +
                    std::size_t(area.Top) * row + std::size_t(area.Left) * m_description.Bytes;
    return D3D_OK;
}

HRESULT IDirect3DVolumeTexture9::UnlockBox(UINT level) {
    if (m_lockedLevel != int(level) || m_device == nullptr) return D3DERR_INVALIDCALL;
    m_lockedLevel = -1;
    // The whole level is reported, whatever box was locked; a read-only lock skips this.
    if ((m_lockFlags & D3DLOCK_READONLY) == 0) LevelChanged(0, level);
    return D3D_OK;
}

}  // namespace QOR::D3D9
