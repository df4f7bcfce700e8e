// FrameBuffer: an off-screen render target of one renderer. While it is enabled the renderer
// draws into the image of a texture instead of the window. The class is abstract: each back
// end derives its own buffer and supplies the operations that touch the device. Buffers are
// created, destroyed and copied only through per-back-end function tables indexed by the
// renderer's type (RT_OPENGL, RT_D3D9), so that code above the renderers never names a back
// end; each back end fills its entries once from an initialiser on the start-up list.
//
// Value sets (shared with the renderer's description of its window buffer):
//   format         0 none (no colour), 1 RGB, 2 RGBA, 3 depth (a depth-only target)
//   depth          0 none, 1 16 bits, 2 24 bits, 3 32 bits
//   stencil        0 none, 1 8 bits
//   buffering      0 single, 1 double
//   multisampling  0 none, 1 2 samples, 2 4 samples, 3 6 samples, 4 8 samples
//
// A FrameBuffer is not an Object, is not streamed and has no script class.
#pragma once

namespace QOR {

class Renderer;
class Texture;

class FrameBuffer {
public:
    // Colour formats.
    enum Format : int {
        FORMAT_NONE = 0,
        FORMAT_RGB = 1,
        FORMAT_RGBA = 2,
        FORMAT_DEPTH = 3
    };
    // Copy flags of CopyRegion.
    enum CopyFlag : int {
        COPY_COLOR = 1,
        COPY_DEPTH = 2,
        COPY_STENCIL = 4
    };

    using Creator = FrameBuffer* (*)(int format, int depth, int stencil, int buffering,
                                     int multisampling, Renderer* renderer, Texture* texture);
    // Deletes the buffer and its device objects.
    using Destroyer = void (*)(FrameBuffer* buffer);
    // Copies the rectangle (sx0, sy0)-(sx1, sy1) of the source into (tx0, ty0)-(tx1, ty1)
    // of the target (either null for the window), then binds currentTarget again.
    using Copier = void (*)(FrameBuffer* source, FrameBuffer* target, int flags, int sx0, int sy0,
                            int sx1, int sy1, int tx0, int ty0, int tx1, int ty1, bool linear,
                            Renderer* renderer, FrameBuffer* currentTarget);

    static constexpr int TABLE_SIZE = 3;

    virtual ~FrameBuffer();
    // -1 keeps the image's size for that dimension.
    virtual void SetSize(int width, int height);
    virtual void GetSize(int& width, int& height) const;
    // False when there is no texture or it has no image. Otherwise the image's size when
    // imageSize is true; else per dimension the stored size, or the image's when negative.
    virtual bool GetEffectiveSize(int& width, int& height, bool imageSize) const;
    // Makes this buffer the renderer's current render target. Back ends extend it: with
    // resume false they save the viewport and the outer buffer, suspend that one and bind
    // this one; with true only the current-target pointer changes.
    virtual void Enable(bool resume);
    // Clears the renderer's current render target (back ends restore the outer buffer
    // unless suspend is true).
    virtual void Disable(bool suspend);
    // True while this buffer has suspended another buffer that was enabled before it.
    virtual bool HasOuterTarget() const = 0;
    // With a cube-map texture, direct the drawing to face 0..5.
    virtual void SetCubeFace(int face) = 0;
    // With copy true, read the rendered pixels back into the texture's image.
    virtual void ReadBack(bool copy) = 0;
    // The texture's image was replaced or changed: rebuild the attachment before the next
    // Enable.
    virtual void OnTextureChanged(Texture* texture) = 0;

    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // A new buffer from the creator of the renderer's type, entered in the renderer's
    // frame-buffer set; null when the type has no creator or the creator refuses.
    static FrameBuffer* Create(int format, int depth, int stencil, int buffering, int multisampling,
                               Renderer* renderer, Texture* texture);
    // Erases the buffer from its renderer's set and hands it to the destroyer of the
    // renderer's type; nothing (the buffer stays in the set) when the type has none or the
    // buffer is null.
    static void Destroy(FrameBuffer* buffer);
    // Copies a rectangle of colour, depth and/or stencil (flags 1, 2, 4) between two
    // buffers of one renderer; null stands for the renderer's window buffers. Rectangles are
    // {x, y, width, height}, truncated to integers. False when refused (see FrameBuffer.cpp).
    static bool CopyRegion(FrameBuffer* source, FrameBuffer* target, int flags,
                           const float sourceRect[4], const float targetRect[4], bool linear,
                           Renderer* renderer);

    // The per-back-end tables; an index outside 0..TABLE_SIZE-1 reads as an empty entry and
    // is not stored.
    static void SetFunctions(int type, Creator creator, Destroyer destroyer, Copier copier);
    static Creator GetCreator(int type);
    static Destroyer GetDestroyer(int type);
    static Copier GetCopier(int type);

    bool IsAttached() const { return m_attached; }
    int GetFormat() const { return m_format; }
    int GetDepth() const { return m_depth; }
    int GetStencil() const { return m_stencil; }
    int GetBuffering() const { return m_buffering; }
    int GetMultisampling() const { return m_multisampling; }
    Renderer* GetRenderer() const { return m_renderer; }
    Texture* GetTexture() const { return m_texture; }

protected:
    // The back ends' base constructor: stores the arguments; size (-1, -1), not attached.
    FrameBuffer(int format, int depth, int stencil, int buffering, int multisampling,
                Renderer* renderer, Texture* texture);

    // Set by a back end when it made the depth and stencil attachments asked for.
    bool m_attached = false;
    int m_format;
    int m_depth;
    int m_stencil;
    int m_buffering;
    int m_multisampling;
    Renderer* m_renderer;  // not owned
    Texture* m_texture;    // not owned
    int m_width = -1;
    int m_height = -1;
};

}  // namespace QOR
