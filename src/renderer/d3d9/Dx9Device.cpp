#include "renderer/d3d9/Dx9Device.h"

namespace QOR::Dx9 {

D3DCOLOR ToD3DColor(float red, float green, float blue, float alpha) {
    return ToColorByte(alpha) << 24 | ToColorByte(red) << 16 | ToColorByte(green) << 8 |
           ToColorByte(blue);
}

DWORD ToColorByte(float channel) {
    // NaN and values below 0 give 0, values above 1 give 255.
    if (!(channel > 0.0f)) return 0;
    if (channel >= 1.0f) return 255;
    return DWORD(channel * 255.0f);
}

}  // namespace QOR::Dx9
