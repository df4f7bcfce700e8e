// OpenGLRenderer: the OpenGL back end of Renderer, over a compatibility-profile context of the
// platform (GLContext: surfaceless EGL offscreen, or an SDL window). It turns the renderer's
// operations into OpenGL 1.1 calls and the entry points of the extension layer
// (GLExtensions.h), and sends the frequent state changes through its OpenGLStateCache.
//
// One renderer is the hidden master: made without a shared renderer, it loads the extension
// layer, writes "OpenGLDriverInfo.txt" beside the log, detects the capabilities and owns the
// profile and the shared objects; nothing is drawn with it. Every window's renderer is made
// with the master as its shared renderer: its context shares objects with the master's, it
// copies the master's limits and owns a state cache, its fonts and a persistent frame buffer
// of the window's size, into which it draws (multisampled for anti-aliasing) and which a
// window's context copies to the window on DisplayBackBuffer.
//
// The operations live in one file per concern: core (this class's life, clears, scissor,
// screen space and 2D, buckets): OpenGLRenderer.cpp; render states: OpenGLRenderStates.cpp;
// textures: OpenGLTextures.cpp; buffers and drawing: OpenGLBuffers.cpp; programs, lights and
// matrices: OpenGLPrograms.cpp; capabilities: OpenGLCapabilities.cpp; overlays, helpers and
// images: OpenGLHelpers.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"
#include "renderer/HelperFigures.h"
#include "renderer/Renderer.h"
#include "renderer/gl/GLContext.h"

namespace QOR {

class OpenGLResolveProgram;
class OpenGLStateCache;
class OpenGLTextureFont;

class OpenGLRenderer : public Renderer {
public:
#define QOR_RENDERER_OP(result, name, parameters, ...) result name parameters __VA_ARGS__ override;
#include "renderer/RendererOperations.inc"

    // How the renderer's context is made.
    enum ContextKind : int {
        CK_SURFACELESS = 0,  // EGL without a display
        CK_WINDOW = 1        // the given SDL window
    };

    // Makes the context (sharing with the shared renderer's), makes it current and
    // initialises the renderer; IsContextCreated tells whether it worked. Each step is
    // logged. config.apiKind is set to RA_OPENGL.
    OpenGLRenderer(RendererConfig config, ContextKind kind, SDL_Window* window = nullptr);
    ~OpenGLRenderer() override;

    bool IsContextCreated() const { return m_contextCreated; }
    // The window system's handle of the window, which full screen moves and sizes.
    void SetWindowHandle(Platform::WindowHandle window) { m_windowHandle = window; }
    // Shares objects with the other renderer's context. A context that does not share with
    // it yet is made anew sharing with it: this renderer first releases what it made in the
    // old one (made again on its next use) and makes its window frame buffer again. Then
    // the state cache applies every state again and the viewport follows the size. False
    // when no sharing context can be made (the renderer keeps its own).
    bool ShareLists(OpenGLRenderer* other);
    GLContext* GetContext() const { return m_context.get(); }
    OpenGLStateCache* GetStateCache() const { return m_stateCache.get(); }
    // Pushes the client array state and leaves no buffer bound and no array enabled but those
    // of unit 0's vertices, colours and coordinates (left for the batch to set), with unit 0 the
    // client's active unit: a batch of client arrays is then drawn and glPopClientAttrib puts
    // the renderer's arrays, buffers and client unit back as they were, so that its record of
    // them stays true.
    void PushBatchClientArrays();

    // ---- Overridden base operations ---------------------------------------------------
    void Activate() override;
    void MakeCurrent(bool keepState) override;
    bool IsCurrent() const override;
    bool BeginScene() override;
    void Resize(int width, int height) override;
    // Full screen makes the window's client area cover the display; leaving it gives the
    // window back its place and size.
    bool ToggleFullscreen() override;
    void SetVerticalSync(bool enabled) override;
    void SetBackgroundColor(const ColorRGBA& color) override;
    bool BeginScreenSpace() override;
    void EndScreenSpace() override;
    bool Begin2D() override;
    void End2D() override;
    void SetAlphaState(AlphaState* state) override;
    void SetCullState(CullState* state) override;
    void SetMaterialState(MaterialState* state) override;
    void SetPolygonOffsetState(PolygonOffsetState* state) override;
    void SetStencilState(StencilState* state) override;
    void SetWireframeState(WireframeState* state) override;
    void SetZBufferState(ZBufferState* state) override;
    void SetColorMask(bool red, bool green, bool blue, bool alpha) override;
    void OnFrameChange(bool keepMatrix) override;
    void OnFrustumChange(bool keepMatrix) override;
    void PushWorldTransformation() override;
    void PopWorldTransformation() override;
    void BeginTriangles(int ignored) override;
    void EndTriangles() override;
    void DrawSkyBackground(SkyBackground* sky, bool blend) override;
    void DrawBoneVolume(Spatial* spatial) override;
    bool DetectCapabilities() override;
    void LoadResources() override;
    void ReleaseResources() override;
    // The box of the class "QOR.OpenGLRenderer" (OpenGLRendererScript.cpp), registering the
    // class in the machine first.
    int PushToLua(VirtualMachine* machine, bool owned) override;
    static bool RegisterClass(VirtualMachine* machine);
    // The renderer boxed at the index as a QOR.OpenGLRenderer, or null.
    static OpenGLRenderer* FromLua(lua_State* state, int index);
    ScriptAddressBox& OpenGLScriptBox() { return m_glScriptBox; }

    // ---- Operations of this back end --------------------------------------------------
    void Initialize();
    void SetDefaultStates();
    void UpdateTexture(Texture* texture, bool full);
    bool GetScissorRect(float out[4]) const;
    void SetScissor(int x, int y, int width, int height, bool flipY);
    bool IsCurrentScissor(int x, int y, int width, int height) const;
    // 1 when the program bound to the target is under the native limits, 0 when not, -1 when
    // unknown (and for a pixel program below the Partial level).
    int IsProgramUnderNativeLimits(bool pixel);
    // Total and available video memory in bytes (64-bit: cards hold more than 4 GiB).
    bool GetVideoMemory(uint64_t& total, uint64_t& available);
    // A byte amount rounded up to a power of two of mebibytes (at least 1 MiB).
    static uint64_t RoundVideoMemory(uint64_t bytes);
    // Scales an image with GLU (8-bit formats, on the active renderer's context) or by
    // resampling (float formats), every face of a cube. inPlace replaces the image's pixels;
    // otherwise a new catalog image named `name` (default "scaled_" + the source's name),
    // whose float pixels become bytes with toBytes. sizeOnly only resizes the buffer.
    static Image* ScaleImage(Image* image, int width, int height, bool inPlace, bool sizeOnly,
                             const char* name, bool toBytes);
    // The renderer whose context scales images: the active OpenGL renderer, else the master
    // that installed the image scaling hook (null when neither exists).
    static OpenGLRenderer* GetScalingRenderer();

    // The GL texture name behind a texture identifier of this back end (0 for none).
    static uint32_t GetTextureName(ResourceId identifier);

    bool IsAtLeastPartial() const;
    bool SupportsRectangleTargets() const;
    // The frame buffer object a renderer draws into when no render target is enabled: the
    // window's persistent one (0 for the master), or 0, the window's own buffer, while a
    // whole frame is drawn straight into it.
    uint32_t GetWindowFramebuffer() const { return m_frameIntoWindow ? 0 : m_windowFramebuffer; }
    // ---- Whole frames and the kept picture ---------------------------------------------
    // A window's renderer keeps the window's picture in its window frame buffer, which
    // frames draw into and DisplayBackBuffer copies to the window. A whole frame (the
    // buffers cleared, every pixel drawn anew) needs nothing of it: BeginWholeFrame(true)
    // draws it straight into the window's buffer, shown without the copy (true when it
    // does). That needs a picture redraw, a window of the renderer's size whose buffer has
    // 8-bit colour and the frame buffer's depth and stencil bits, no multisampling, no
    // render target and no blend with the destination's alpha (the window's buffer holds
    // none). The kept picture is then out of date until a whole frame is drawn into it
    // (BeginWholeFrame(false), also the call for a whole frame that is not shown); reading
    // it or showing it outside a frame first has the redraw draw one. A frame straight
    // into the window starts with its depth and stencil cleared.
    bool BeginWholeFrame(bool intoWindow);
    // The clear of depth that starts a frame drawn into the target bound: the stencil is
    // cleared with it, since a frame keeps nothing of an earlier frame's stencil (whoever
    // tests it clears it first). A driver keeping both in one word then fills whole words,
    // where a clear of the depth alone must keep each pixel's stencil bits.
    void ClearFrameDepth();
    // Says that nothing has drawn since the last whole clear of the depth buffer drawn into,
    // now that the depth test is off: until the test is switched on again, the buffer holds
    // only the cleared value, and clearing the depth alone there has nothing to do (a clear
    // limited by a scissor, such as a view's, is drawn by a software driver as a quad with
    // shaders of its own).
    void NoteDepthUntouched();
    bool IsPictureKept() const { return m_pictureKept; }
    // Before the window's first frame: sizes the window's buffer as a present would, calls
    // `show` (which shows the window), then shows the window's whole buffer cleared to the
    // colour. Its pixels go into the window straight where the window's layout allows, which
    // shows them without waiting for the driver's drawing threads or the display's answer;
    // presented instead when `frameFollows` (the first frame comes at once and would pay the
    // driver's first present itself) or where they cannot. What a window shows at once while
    // its first frame is still being made; that frame is drawn as it would be without. False,
    // with `show` not called, for a renderer without a window, one that presented already, or
    // one drawing into a render target.
    bool ShowPlainWindow(const ColorRGBA& color, const std::function<void()>& show,
                         bool frameFollows = false);
    void SetPictureRedraw(std::function<void()> redraw) { m_pictureRedraw = std::move(redraw); }
    // The frame's top strip (OpenGLFrameTop.cpp): a frame buffer of its own, copied above
    // the client's rows of the window on DisplayBackBuffer.
    void SetFrameTop(int height) override;
    bool BeginFrameTop(int left = 0, int right = INT32_MAX) override;
    void EndFrameTop() override;
    // Shows the strip drawn anew while the window shows the client's picture as it is;
    // else (or where the platform cannot show a part of the window) presents it whole.
    void DisplayFrameTop() override;
    // Presents the parts of the picture drawn anew since the last present (client
    // coordinates from the top left), when the window still shows that present
    // (`windowKept`: nothing covered or hid it since) and its back buffer holds it; else
    // the whole picture as DisplayBackBuffer does.
    void DisplayParts(const std::deque<Rectangle>& parts, bool windowKept);
    bool IsFrameTopKept() const override { return m_frameTopKept; }
    bool IsFrameTopShown() const override { return m_frameTopKept && m_frameTopShown; }
    // The strip's pixels of the columns from left, width wide, as the window shows them once
    // shown (rows from the top, each a word 0xXXRRGGBB); false where not all are known: only
    // columns read back after they were drawn, or put, are.
    bool GetFrameTopPixels(int left, int width, std::vector<uint32_t>& pixels) const;
    // Keeps such pixels of those columns under a key of the caller's, until the strip is drawn
    // whole or made anew; and puts the ones kept under the key, for the same columns, to the
    // strip and at once to the window's top rows without drawing (nor making the context
    // current). False, nothing changed, where none are kept so or the window does not show
    // the strip as drawn over the client's picture at the size it was shown.
    void KeepFrameTopPixels(int key, int left, int width, std::vector<uint32_t> pixels);
    bool IsFrameTopPixelsKept(int key, int left, int width) const;
    bool PutKeptFrameTopPixels(int key, int left, int width);
    void BeginTextRun() override;
    void EndTextRun() override;
    // The renderer whose helper objects are used (the master's).
    OpenGLRenderer* GetResourceOwner() const { return m_resourceOwner; }

    // Disables or enables the programmable pipeline (vertex programs, and fragment programs
    // at the Partial level or above, else the colour sum), straight to GL.
    void SetProgramEnables(bool on);

    // The helper display lists (made on the master, shared by every renderer).
    enum HelperList : int {
        HL_UNIT_QUAD,
        HL_UNIT_QUAD_OUTLINE,
        HL_UNIT_LINE,
        HL_CUBE_FACES,
        HL_CUBE_EDGES,
        HL_PYRAMID,
        HL_PYRAMID_EDGES,
        HL_SKY_CROSS,
        HL_SKY_BOX,
        HL_CUBE_CROSS,
        HL_GRID_LINES,
        HL_GRID_FILL_FRONT,
        HL_GRID_FILL_BACK,
        HL_PLANE_YZ,
        HL_PLANE_XZ,
        HL_PLANE_XY,
        HL_AXES_CROSS,
        HL_MARKER_TRIANGLE,
        HL_ORIGIN_MARKER,
        HL_SPHERE,
        HL_DISK,
        HL_CUBE,
        HL_QUANTITY
    };
    // The helper programs (made on the master; 0 when not made). Views come in the target
    // variants 2D, RECT and CUBE (HV_*).
    enum HelperProgram : int {
        HP_FADE,
        HP_FADE_CLIP,
        HP_CLIP,
        HP_SCALED_2D,
        HP_SCALED_RECT,
        HP_DEPTH_2D,
        HP_DEPTH_RECT,
        HP_CHANNEL_2D,
        HP_CHANNEL_RECT,
        HP_CHANNEL_CUBE,
        HP_ADJUSTED_2D,
        HP_ADJUSTED_RECT,
        HP_ADJUSTED_CUBE,
        HP_REGION_2D,
        HP_REGION_RECT,
        HP_QUANTITY
    };
    // Each is compiled at its first use, not with the master: most sessions need few of them
    // and a driver may compile every program it is given at once. A program of the master
    // is shared, so any renderer sharing with it may compile it; the bindings stay as found.
    uint32_t GetHelperProgram(HelperProgram program);
    // The master's list (0 when not made).
    uint32_t GetHelperList(HelperList list) const { return m_resourceOwner->m_lists[list]; }
    // The master's named helper shapes.
    std::size_t GetHelperShapeCount() const { return m_resourceOwner->m_shapes.size(); }
    const std::deque<uint32_t>& GetScreenTextures() const { return m_screenTextures; }

    // Per-renderer statistics of the draw path: draws issued since the last reset.
    uint64_t GetDrawCount() const { return m_drawCount; }

    // Whether a triangle list far denser than the pixels it covers is drawn without the
    // triangles that cover no pixel centre (DrawElements says when it applies), and how many
    // triangles were left out so far. By default it is on where the driver rasterises in
    // software, which sets up every triangle on the processor; a graphics processor sets
    // them up faster than they could be sorted out here.
    void SetDropUncoveredTriangles(bool on) { m_dropUncoveredTriangles = on ? 1 : 0; }
    uint64_t GetDroppedTriangles() const { return m_droppedTriangles; }

private:
    struct ScissorRecord {
        float Rect[4];
        bool FlipY;
    };
    struct TextureRecord;
    struct VertexBufferRecord;

    // The persistent frame buffer of a window renderer (and its single-sample copy for
    // reading a multisampled one back); remade on Resize. A renderer of a window makes it
    // when a frame first needs it (EnsureWindowFramebuffer): a first frame drawn straight
    // into the window needs none.
    bool CreateWindowFramebuffer();
    void DeleteWindowFramebuffer();
    // Draws the multisampled window frame buffer resolved into the draw frame buffer's
    // rectangle of that size, through the back end's program; false, with nothing drawn, where
    // it cannot (a single-sampled buffer, another size, no program).
    bool ResolveIntoWindow(int width, int height);
    bool EnsureWindowFramebuffer();
    // Drawing that starts outside a frame (a clear, 2D or screen-space drawing) draws into
    // the window frame buffer, made then when it was deferred.
    void BindDrawingOutsideFrames();
    bool HasWindowFramebuffer() const { return m_windowFramebuffer || m_windowFramebufferDeferred; }
    // Makes a frame buffer with one RGBA colour buffer of the size and leaves it bound;
    // false when it is not complete.
    static bool CreateColorFramebuffer(int width, int height, uint32_t& framebuffer,
                                       uint32_t& renderbuffer);
    // Binds what a draw without render target draws into.
    void BindDrawTarget();
    // Makes the single-sample copy current for reading (a multisampled buffer is resolved
    // first); answers the frame buffer to read from.
    uint32_t ResolveForReading();
    template <class Char>
    void DrawTextWith(int x, int y, const ColorRGBA& color, const Char* text, Font* font,
                      bool additive);
    // The texts of a run share the state that the first one set: its font, blending, target
    // height and scissor decide whether the next one may join, which is then placed by its
    // distance from the first one's origin.
    struct TextRun {
        bool open = false;     // between BeginTextRun and EndTextRun
        bool pending = false;  // a text's state is set and not yet put back
        OpenGLTextureFont* font = nullptr;
        bool additive = false;
        int height = 0;
        int x = 0, y = 0;
        bool scissored = false;
        float scissor[4] = {0, 0, 0, 0};
        ObjectPointer<GlobalState> keptAlpha;
        // Plain rectangles may join: blending and the texture's modulation are the ones a
        // plain rectangle gets.
        bool rectangles = false;
        // In an open run drawn in window pixels, scissor pushes and pops wait: GL keeps the
        // scissor it holds while each draw lies inside both that one and the one asked for
        // (either then leaves every pixel as it is). Known: read from GL since the last flush.
        bool lazyScissor = false, scissorKnown = false;
        struct ScissorState {
            bool enabled = false;
            int box[4] = {0, 0, 0, 0};
            bool operator==(const ScissorState& other) const;
        } held, wanted;
        // The run's own work (glyphs made and uploaded, its atlas bound) is under way.
        bool inside = false;
    };
    TextRun m_textRun;
    // Sets the state of a run that starts at window pixel (x, y) from the top left.
    void StartTextRun(OpenGLTextureFont* font, bool additive, int x, int y, int height,
                      bool scissored, const float scissor[4]);
    // A plain rectangle joins the open run (started by it when none is pending); false when it
    // must be drawn on its own.
    bool JoinTextRun(const Rectangle& rectangle, const ColorRGBA& color, bool premultiplied);
    // A draw of the run covering the pixel box (left, bottom, right, top: GL window pixels,
    // right and top excluded) whose vertices start at the index: when a scissor that waits
    // could change one of its pixels, the draw is cut to the scissor asked for on the CPU
    // where that leaves the same pixels and the scissor held cuts nothing of it; otherwise
    // what was gathered before it is drawn and the scissor asked for is set.
    void PlaceInTextRun(size_t firstVertex, const int box[4]);
    void KnowRunScissor();
    void ApplyRunScissor();
    // The box SetScissor sets for the rectangle; false when it sets none.
    bool ScissorBoxOf(const float rect[4], bool flipY, int box[4]) const;
    // Textured rectangles of an open run in window pixels (a view's icons and style faces)
    // that follow each other on one texture are gathered and drawn together: the same
    // triangles, texture coordinates and colours as drawn one by one. Texture matrices loaded
    // and the same texture enabled between them leave the gathering going on; any other
    // drawing or state change draws what was gathered first.
    struct PictureRun {
        bool pending = false;
        uint32_t target = 0;  // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE_ARB
        uint32_t texture = 0;
        bool premultiplied = false;
        // Each corner's x, y, z, its s, t and its r, g, b, a, in arrays of their own as a
        // text run's glyphs are (the driver then prepares one vertex stage for both); two
        // triangles for each rectangle.
        std::vector<float> positions;
        std::vector<float> coordinates;
        std::vector<float> colors;
        std::vector<uint32_t> indices;
    };
    PictureRun m_pictureRun;
    // A textured rectangle joins the picture run (started by it when none is pending); false
    // when it must be drawn on its own.
    bool JoinPictureRun(const Rectangle& rectangle, const ColorRGBA& color, bool premultiplied,
                        uint32_t target);
    // Draws what the picture run gathered.
    void FinishPictureRun();
    // Ends a pending run unless the run itself is at work.
    void LeaveTextRun() {
        if (m_textRun.inside) return;
        FinishPictureRun();
        FinishTextRun();
    }
    // The same for the state that gathered pictures do not depend on.
    void LeaveTextRunKeepingPictures() {
        if (!m_textRun.inside) FinishTextRun();
    }
    // Puts back the state of the run's texts (nothing when none is pending).
    void FinishTextRun();
    // Draws the glyphs the run's texts gathered so far; the run goes on. Whatever draws,
    // reads pixels or changes the scissor between texts of a run comes after them.
    void FlushTextRun();
    // The lists and named shapes of an editing context (OpenGLHelperResources.cpp).
    void CreateGridLists(unsigned mode);
    void CreateEditingHelpers(unsigned mode);
    // The light and camera symbols among the named shapes (after the sphere and cube lists).
    void CreateSymbolShapes(unsigned mode);
    static void DrawFigure(const std::vector<HelperRun>& figure);
    void ReleaseEditingHelpers();
    void DrawPlaneTrace(const Plane3f& plane, int firstRow, int rowCount, float cellSize,
                        bool anyDrawn, int drawnFirst, int drawnEnd);
    void BeginToolOverlay();
    void EndToolOverlay();
    // Binds the channel view (or the adjusted one) of the target with its parameters.
    // The sky box or cross of a cube-map sky (the texture matrix already loaded).
    void DrawSkyBox(SkyBackground* sky, bool blend);
    void SetChannelView(bool red, bool green, bool blue, bool alpha, float brightness,
                        float contrast, unsigned target);
    // Empties the QOR.OpenGLRenderer box and forgets its entry.
    void ReleaseOpenGLScript();
    // The brackets of screen space and 2D drawing.
    void PushPixelSpace(int width, int height);
    void PopPixelSpace();
    // The clears' common part.
    void Clear(int x, int y, int width, int height, uint32_t bits, bool rectangle);
    // The rows that a box of the target (from the bottom left) may take in a clear: the
    // window's rows above the client too when the box is the whole client of a frame drawn
    // into the window, else its own height.
    int WindowRowsOfClient(int x, int y, int width, int height) const;
    // Texture helpers (OpenGLTextures.cpp).
    void UploadImage(Texture* texture, uint32_t target, bool full);
    void DropMipmaps(Texture* texture, uint32_t target);
    // Enters GL's texture matrix mode before the first load that reaches GL in a bracket.
    void EnterTextureMatrixMode(const float* matrix);
    // Switches to this renderer's context when another one is current; answers whether it
    // did (then RestoreContext gives the other one back).
    bool SwitchContext();

    std::unique_ptr<GLContext> m_context;
    bool m_contextCreated = false;
    // The master's: the window renderer drawing with the master's own context (one at a
    // time), and whether the master made that context current since the window last did.
    OpenGLRenderer* m_contextBorrower = nullptr;
    bool m_borrowerStateStale = false;
    // Whether that window made the context current since the master last did.
    bool m_ownerStateStale = false;
    // A window renderer's: it draws with its living master's context.
    bool m_borrowsContext = false;
    // After the other user of the context made it current: drives the state cache to its
    // known state and applies the renderer's own state (draw target, viewport, frustum,
    // background) again.
    void TakeSharedContextBack();
    Platform::WindowHandle m_windowHandle = nullptr;
    Platform::WindowPlacement m_windowed;  // where the window was before full screen
    OpenGLRenderer* m_resourceOwner;
    std::unique_ptr<OpenGLStateCache> m_stateCache;
    float m_savedViewport[4] = {0, 0, 0, 0};
    std::deque<ScissorRecord> m_scissorStack;
    int m_matrixMode = 0;
    bool m_textureModeEntered = false;
    ObjectPointer<GlobalState> m_savedZBufferState;
    std::deque<uint32_t> m_screenTextures;
    std::deque<uint32_t> m_deferredProgramDeletions;
    uint32_t m_windowFramebuffer = 0;
    bool m_windowFramebufferDeferred = false;
    uint32_t m_colorRenderbuffer = 0;
    // The multisampled colour as a texture instead, which the resolve program reads.
    uint32_t m_colorTexture = 0;
    int m_colorTextureSamples = 0;
    std::unique_ptr<OpenGLResolveProgram> m_resolveProgram;
    int m_resolveRefusedSamples = 0;
    uint32_t m_depthRenderbuffer = 0;
    uint32_t m_resolveFramebuffer = 0;
    uint32_t m_resolveRenderbuffer = 0;
    int m_framebufferSamples = 0;
    // A whole frame is being drawn straight into the window's buffer (frame buffer 0), and
    // whether the window frame buffer holds the picture shown (false after such a frame).
    bool m_frameIntoWindow = false;
    // The rows of the window's buffer while a frame goes into it: the client's and the
    // strip's above them.
    int m_windowRows = 0;
    bool m_pictureKept = true;
    // A whole frame went straight into the window's buffer: a window frame buffer made later
    // holds nothing of the picture shown.
    bool m_drewIntoWindow = false;
    std::function<void()> m_pictureRedraw;
    // Whether the window's own buffer draws as the window frame buffer does (-1: not yet
    // asked of this context), and whether a blend read the destination's alpha, which the
    // window's buffer does not hold.
    int m_windowBufferMatches = -1;
    bool m_blendsWithDestinationAlpha = false;
    bool CanDrawIntoWindow();
    // The window's size when its context was made current, until the first present: a
    // software driver sizes the window's buffer then and looks at the window again only after
    // a present, so a window resized before its first frame (a menu bar added, a zoom) would
    // show that frame at the old size.
    int m_unpresentedWidth = -1, m_unpresentedHeight = -1;
    void NoteUnpresentedWindow();
    // Whether ShowPlainWindow showed the colour (the size above is then the one it showed).
    bool m_plainShown = false;
    // Puts the colour, as a clear of the window's buffer gives it, into the whole window
    // without a present; false where the window's pixels are laid out otherwise.
    bool PutPlainColor(const ColorRGBA& color);
    // Before drawing into the window's buffer: a present that nothing is drawn for when the
    // window changed size since the driver sized its buffer.
    void RefreshWindowBufferSize();
    // Redraws the kept picture when it is out of date and no frame is under way.
    void KeepPicture();
    // The frame's top strip: its rows, its buffer (made at the renderer's width) and the
    // client's height while the strip is drawn into.
    int m_frameTop = 0;
    int m_frameTopWidth = 0;
    uint32_t m_frameTopFramebuffer = 0;
    uint32_t m_frameTopRenderbuffer = 0;
    int m_frameTopClientHeight = -1;
    // Whether the strip's buffer holds what was drawn into it last, and whether a present
    // showed that since.
    bool m_frameTopKept = false;
    bool m_frameTopShown = false;
    // The columns of the strip drawn since the window last showed it (from the left, the
    // right one excluded): all of them for a buffer never shown.
    int m_frameTopUnshownLeft = 0;
    int m_frameTopUnshownRight = 0;
    // Buffers of the strip's size, each cleared whole to one colour and kept so, that a
    // clear of a part of the strip copies the part from: a clear limited by the scissor is
    // drawn by a software driver as a quad with shaders of its own, a whole clear and a copy
    // between frame buffers of one format are not. The copy waits until the driver has
    // drawn its source: a buffer cleared for an earlier clear of its colour is ready, one
    // cleared just now is not. Made on the first clear of their colour; the one used least
    // lately is cleared anew for a colour that has none.
    struct FrameTopFill {
        uint32_t framebuffer = 0;
        uint32_t renderbuffer = 0;
        float color[4] = {};  // the clear value it was cleared with
        uint64_t used = 0;    // when it was last used, by m_frameTopFillUses
    };
    static constexpr int FRAME_TOP_FILLS = 3;
    FrameTopFill m_frameTopFills[FRAME_TOP_FILLS];
    uint64_t m_frameTopFillUses = 0;
    // The frame buffer of the fill of the clear colour in force, cleared now where none held
    // it (the scissor test off, every colour channel written); 0 where none could be made.
    uint32_t FrameTopFillOfClearColor();
    void DeleteFrameTopFill(FrameTopFill& fill);
    // Puts the strip's columns drawn since the window showed it into the window's top rows
    // straight from its buffer (the window's back buffer keeps what it holds), without
    // waiting for the display; false, nothing shown, where the platform cannot. Its pixels
    // pass through m_frameTopPixels.
    bool PutFrameTop();
    std::vector<uint32_t> m_frameTopPixels;
    // Whether a whole present showed the strip. The first one copies the client's rows of the
    // back buffer to the window and puts the strip beside them (PresentBesideFrameTop): the
    // first copy between the strip's buffer and the window's, whose formats differ, has a
    // software driver compile the copy (some 25 ms), which a window's first picture then does
    // not wait for. Later ones copy the strip's buffer into the window's back buffer. False,
    // nothing shown, where the platform cannot copy a part of the back buffer or put the strip.
    bool m_frameTopPresented = false;
    bool PresentBesideFrameTop(int width, int height);
    // The strip's pixels as its buffer holds them (rows from the top, as the window takes them),
    // in the columns read back since they were last drawn, or put; and the columns put to the
    // window that the buffer has not taken yet (from the left, the right one excluded).
    std::vector<uint32_t> m_frameTopKnownPixels;
    std::vector<uint8_t> m_frameTopKnownColumns;
    int m_frameTopBehindLeft = 0;
    int m_frameTopBehindRight = 0;
    struct KeptFrameTopPixels {
        int left = 0;
        int width = 0;
        std::vector<uint32_t> pixels;
    };
    std::map<int, KeptFrameTopPixels> m_keptFrameTopPixels;
    // A texture of the strip's size and its frame buffer, through which the columns put reach
    // the strip's buffer.
    uint32_t m_frameTopUploadTexture = 0;
    uint32_t m_frameTopUploadFramebuffer = 0;
    // Gives the strip's buffer the columns put to the window since it was drawn into; before
    // anything draws into the buffer or copies it. Whether there were any: the strip's frame
    // buffer is then bound for reading and drawing.
    bool CatchUpFrameTop();
    // Notes the pixels (rows from the top) of those columns as the buffer holds them.
    void KnowFrameTopPixels(int left, int width, const uint32_t* rows);
    // Makes the texture and its frame buffer (the context current); false where none can be.
    bool MakeFrameTopUpload();
    void DeleteFrameTopUpload();
    // Clears that part of the strip while it is drawn into (from the bottom left, the colour
    // buffer only, every channel written); false when it is not done so.
    bool ClearFrameTopPart(int x, int y, int width, int height);
    // The draw frame buffer whose depth buffer the last clear of depth cleared whole (-1:
    // none, a part, or replaced since) and the state cache's count of depth writes then;
    // whether NoteDepthUntouched found it untouched, and that count then, which must stay as
    // it was for the depth to hold the cleared value.
    int32_t m_depthClearedFramebuffer = -1;
    uint64_t m_depthClearedWrites = 0;
    bool m_depthUntouched = false;
    uint64_t m_depthUntouchedWrites = 0;
    int32_t DrawFramebufferBinding() const;
    void ForgetDepthCleared() {
        m_depthClearedFramebuffer = -1;
        m_depthUntouched = false;
    }
    // Whether the window shows the client's picture as it is (set by a whole present,
    // cleared when drawing into the client may begin), and the drawable's size then.
    bool m_clientOnScreen = false;
    int m_shownWidth = 0, m_shownHeight = 0;
    // Whether the window's back buffer holds that picture (shown by a copy, not a swap),
    // with the frame strip's rows as the window shows them.
    bool m_backHoldsClient = false;
    // Shows that picture once more while another window's context is current, without making
    // this renderer's context current; false, nothing shown, where it must be made current.
    bool DisplayAgainFromOtherContext();
    void DeleteFrameTop();
    GLContext* m_savedContext = nullptr;
    uint64_t m_drawCount = 0;
    // Draws a dense triangle list with only the triangles that may cover a pixel centre;
    // false, nothing drawn, where that does not apply.
    bool DrawCoveringTriangles(Geometry& geometry);
    // Whether the current context's driver rasterises on the processor.
    static bool RasterisesInSoftware();
    int m_dropUncoveredTriangles = -1;  // 1 on, 0 off, -1 on for software rasterisers
    uint64_t m_droppedTriangles = 0;
    // Scratch: the first and last pixel centre near each vertex, across and down.
    std::vector<int16_t> m_centreSpans;
    std::vector<uint64_t> m_keptTriangles;  // scratch: a bit for each triangle kept
    std::vector<uint16_t> m_keptShorts;     // scratch: a batch of kept triangles, 16-bit indices
    std::vector<uint32_t> m_keptIndices;    // scratch: the same, 32-bit indices
    // The vertex programs that place vertices as the fixed transform does.
    std::vector<uint32_t> m_invariantVertexPrograms;
    uint32_t m_lists[HL_QUANTITY] = {};
    uint32_t m_programs[HP_QUANTITY] = {};
    bool m_programsTried[HP_QUANTITY] = {};    // compiled or refused: not sent again
    bool m_helpersLoaded = false;              // between LoadResources and ReleaseResources
    std::map<std::string, uint32_t> m_shapes;  // named helper shapes (display lists)
    // Edge overlay state.
    bool m_edgeOverlayActive = false;
    bool m_fadeProgramOn = false, m_clipProgramOn = false;
    // The texture last enabled on unit 0 is a render target (its rows start at the bottom).
    bool m_unit0RenderTarget = false;
    float m_groundPlane[4] = {0, 0, 0, 0};
    ObjectPointer<GlobalState> m_edgeSavedOffset;
    ScriptAddressBox m_glScriptBox;
    bool m_overlayLines = false;
    bool m_keepVertexProgram = false, m_keepFragmentProgram = false;
    PolygonOffsetState* m_savedPolygonOffsetState = nullptr;  // not counted
};

}  // namespace QOR
