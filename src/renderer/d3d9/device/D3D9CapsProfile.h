// D3D9CapsProfile: what devices can do: their capabilities, the formats they take for each
// use and the most samples per pixel. The profile "driver" (the one in force unless another is
// chosen) reads them from OpenGL; the others are fixed tables that tests choose to see how
// callers behave on smaller devices. Devices refuse what their profile lacks.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

#include <vector>

namespace QOR::D3D9 {

struct D3D9CapsProfile {
    const char* Name;
    bool FromDriver;                  // capabilities read from OpenGL (the tables below then hold)
    D3DCAPS9 Caps;                    // the capabilities of a table
    std::vector<D3DFORMAT> Textures;  // formats of textures
    std::vector<D3DFORMAT> RenderTargets;  // formats drawn into (surfaces and textures)
    bool FilterFloats;                     // whether floating-point textures filter linearly
    UINT MaxSamples;                       // samples per pixel (0: no multisampling)
    // The shader profiles the caps' versions reach, when wider than their names say.
    const char* VertexProfile;
    const char* PixelProfile;

    // D3D_OK when the profile takes the format for the use (D3DUSAGE_RENDERTARGET,
    // D3DUSAGE_DEPTHSTENCIL, D3DUSAGE_QUERY_FILTER or none) and kind of resource, else
    // D3DERR_NOTAVAILABLE.
    HRESULT CheckFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
    bool AcceptsSamples(UINT samples) const { return samples <= MaxSamples; }

    // The profile of a name; null for an unknown one.
    static const D3D9CapsProfile* Find(const char* name);
    // The profile devices made from now on take.
    static const D3D9CapsProfile& Current();
    // Chooses the profile of a name; false (the profile unchanged) for an unknown one.
    static bool Select(const char* name);
};

}  // namespace QOR::D3D9
