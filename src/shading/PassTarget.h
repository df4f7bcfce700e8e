// PassTarget: the render target of a shading atom's extra pass (shadow maps, planar and cubic
// reflection and refraction images) on one renderer. The frame buffer over the atom's texture
// is made on the first pass and kept while the atom draws again, with the culler of the pass; the atom is registered with
// the renderer meanwhile, so that the renderer's teardown frees the buffer first. A copy (a
// clone's) starts without renderer or buffer.
#pragma once

#include <memory>

namespace QOR {

class Culler;
class FrameBuffer;
class Renderer;
class ShadingAtom;
class Spatial;
class Texture;

class PassTarget {
public:
    PassTarget();
    PassTarget(const PassTarget&);
    PassTarget& operator=(const PassTarget&) { return *this; }
    ~PassTarget();

    // The culler of the pass with its bucket manager (made on first use); with opaqueOnly
    // decal and transparent geometry is left out.
    Culler& GetCuller(bool opaqueOnly = false);

    Renderer* GetRenderer() const { return m_renderer; }
    FrameBuffer* GetFrameBuffer() const { return m_frameBuffer; }

    // Makes the renderer the one the atom draws on (registered there); a change of renderer
    // frees the buffer of the previous one.
    void Adopt(ShadingAtom* atom, Renderer* renderer);
    // Loads the texture, makes the buffer over it when there is none (format and depth as
    // FrameBuffer::Create takes them) and binds it; false (logged, nothing bound) when the
    // renderer makes no such target or there is no texture.
    bool Enable(ShadingAtom* atom, Renderer* renderer, Texture* texture, int format, int depth,
                int stencil);
    // Unbinds the buffer (the window or the outer target is drawn into again).
    void Disable();
    void ReleaseFrameBuffer();
    // Frees the buffer and leaves the renderer.
    void Leave();
    // The renderer releases its resources: the buffer goes, the renderer is forgotten.
    void Forget(Renderer* renderer);

    // The renderer's context is made current for the pass when it is not; Restore puts the
    // previous one back.
    bool SwitchContext();
    void RestoreContext(bool switched);

private:
    ShadingAtom* m_atom = nullptr;
    Renderer* m_renderer = nullptr;
    FrameBuffer* m_frameBuffer = nullptr;
    std::unique_ptr<Culler> m_culler;
};

// Hides an object from the pass (culled always, hidden) and gives it its culling mode back
// afterwards, visible unless that mode culls it always.
class HiddenDuringPass {
public:
    explicit HiddenDuringPass(Spatial* object);
    ~HiddenDuringPass();
    HiddenDuringPass(const HiddenDuringPass&) = delete;
    HiddenDuringPass& operator=(const HiddenDuringPass&) = delete;

private:
    Spatial* m_object;
    int m_culling;
};

// Keeps the renderer's colour mask and puts it back when it goes.
class ColorMaskKeeper {
public:
    explicit ColorMaskKeeper(Renderer* renderer);
    ~ColorMaskKeeper();
    ColorMaskKeeper(const ColorMaskKeeper&) = delete;
    ColorMaskKeeper& operator=(const ColorMaskKeeper&) = delete;

private:
    Renderer* m_renderer;
    bool m_mask[4];
};

// Draws the buckets of the pass culler, with the sky of the scene's root when the buckets
// have none of their own and inheritSky is on.
void DrawPassBuckets(Renderer* renderer, Culler& culler, Spatial* scene, bool inheritSky);

}  // namespace QOR
