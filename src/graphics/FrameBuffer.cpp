/*
 * Creates, destroys and copies between frame buffers through functions registered per renderer
 * type. SetFunctions must have filled a type's slots before Create, Destroy or CopyRegion can work
 * for it; until then they find null and do nothing. Create and Destroy keep the renderer's list of
 * buffers current, and Enable, Disable and Destroy set its current target. CopyRegion makes all
 * its checks before it touches a context, so a refused copy leaves the renderer as it was.
 */
#include "graphics/FrameBuffer.h"

#include <algorithm>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/Renderer.h"

namespace QOR {

namespace {

// Parallel arrays indexed by renderer type; the empty initialisers make each unregistered slot
// null.
struct FunctionTables {
    FrameBuffer::Creator creators[FrameBuffer::TABLE_SIZE] = {};
    FrameBuffer::Destroyer destroyers[FrameBuffer::TABLE_SIZE] = {};
    FrameBuffer::Copier copiers[FrameBuffer::TABLE_SIZE] = {};
};

// A local static is built on the first call, so registration also works from static initialisers
// of other units.
FunctionTables& Tables() {
    static FunctionTables tables;
    return tables;
}

bool InTable(int type) { return type >= 0 && type < FrameBuffer::TABLE_SIZE; }

// A rectangle {x, y, width, height} truncated to integers, checked against a side of
// size w x h; false when it is empty or reaches outside.
bool ToCorners(const float rect[4], int w, int h, int& x0, int& y0, int& x1, int& y1) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected as
    // well.
    for (int i = 0; i < 4; ++i) {
        // Truncation of values beyond int is undefined: such a rectangle is outside anyway.
        if (!(rect[i] > -2147483648.0f && rect[i] < 2147483648.0f)) return false;
    }
    // Sums are formed in 64 bits so that x + width cannot overflow. Fractions are cut toward zero:
    // {10.7, 0, 20.9, 5} becomes x 10 and width 20, giving corners (10, 0) and (30, 5), while a
    // width of 0.9 becomes 0 and is refused.
    const int64_t x = int64_t(rect[0]), y = int64_t(rect[1]);
    const int64_t width = int64_t(rect[2]), height = int64_t(rect[3]);
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > w || y > h || x + width > w ||
        y + height > h)
        return false;
    x0 = int(x);
    y0 = int(y);
    // The far corner is one past the last pixel, so a rectangle covering a side of width 64 ends
    // at 64.
    x1 = int(x + width);
    y1 = int(y + height);
    return true;
}

// Both edges count as inside: with corners 0 and 16, x = 16 still passes.
bool Inside(int x, int y, int x0, int y0, int x1, int y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

}  // namespace

FrameBuffer::FrameBuffer(int format, int depth, int stencil, int buffering, int multisampling,
                         Renderer* renderer, Texture* texture)
    : m_format(format),
      m_depth(depth),
      m_stencil(stencil),
      m_buffering(buffering),
      m_multisampling(multisampling),
      m_renderer(renderer),
      m_texture(texture) {}

FrameBuffer::~FrameBuffer() = default;

void FrameBuffer::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
}

void FrameBuffer::GetSize(int& width, int& height) const {
    width = m_width;
    height = m_height;
}

// A negative stored size means "take the image's" on that axis alone. With width -1, height 128
// and an image of 512 x 256 the result is 512 x 128, or 512 x 256 when imageSize is set. On
// failure the outputs are left untouched.
bool FrameBuffer::GetEffectiveSize(int& width, int& height, bool imageSize) const {
    const Image* image = m_texture ? m_texture->GetImage() : nullptr;
    if (!image) return false;
    width = imageSize || m_width < 0 ? image->GetWidth() : m_width;
    height = imageSize || m_height < 0 ? image->GetHeight() : m_height;
    return true;
}

void FrameBuffer::Enable(bool) {
    // Only records the target in the renderer; no device call is made here.
    if (m_renderer) m_renderer->m_renderTarget = this;
}

void FrameBuffer::Disable(bool) {
    if (m_renderer) m_renderer->m_renderTarget = nullptr;
}

void FrameBuffer::SetFunctions(int type, Creator creator, Destroyer destroyer, Copier copier) {
    // A type outside the tables is ignored without notice; a valid one has all three functions
    // replaced together, nulls included.
    if (!InTable(type)) return;
    Tables().creators[type] = creator;
    Tables().destroyers[type] = destroyer;
    Tables().copiers[type] = copier;
}

FrameBuffer::Creator FrameBuffer::GetCreator(int type) {
    return InTable(type) ? Tables().creators[type] : nullptr;
}

FrameBuffer::Destroyer FrameBuffer::GetDestroyer(int type) {
    return InTable(type) ? Tables().destroyers[type] : nullptr;
}

FrameBuffer::Copier FrameBuffer::GetCopier(int type) {
    return InTable(type) ? Tables().copiers[type] : nullptr;
}

FrameBuffer* FrameBuffer::Create(int format, int depth, int stencil, int buffering,
                                 int multisampling, Renderer* renderer, Texture* texture) {
    if (!renderer) return nullptr;
    const Creator creator = GetCreator(renderer->GetType());
    if (!creator) return nullptr;
    FrameBuffer* buffer =
        creator(format, depth, stencil, buffering, multisampling, renderer, texture);
    // Listed only once the creator has succeeded, so the renderer's list never receives a null
    // from here. Destroy takes the buffer out again.
    if (buffer) renderer->m_frameBuffers.push_back(buffer);
    return buffer;
}

void FrameBuffer::Destroy(FrameBuffer* buffer) {
    if (!buffer) return;
    Renderer* renderer = buffer->m_renderer;
    // A missing renderer is mapped to type -1, which lies outside the tables and yields null. The
    // return below therefore also protects the uses of renderer that follow.
    const Destroyer destroyer = GetDestroyer(renderer ? renderer->GetType() : -1);
    if (!destroyer) return;
    std::vector<FrameBuffer*>& buffers = renderer->m_frameBuffers;
    // The list and the target are cleared before the destroyer runs, because the pointer must not
    // be used afterwards.
    buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
    // A buffer destroyed while it is the target leaves no dangling current target.
    if (renderer->m_renderTarget == buffer) renderer->m_renderTarget = nullptr;
    destroyer(buffer);
}

bool FrameBuffer::CopyRegion(FrameBuffer* source, FrameBuffer* target, int flags,
                             const float sourceRect[4], const float targetRect[4], bool linear,
                             Renderer* renderer) {
    if (flags == 0 || !sourceRect || !targetRect) return false;
    // A null side is described by the renderer, so the lookups below may use it without testing it
    // again.
    if ((!source || !target) && !renderer) return false;

    // Sizes; a null side is the renderer's current target or window.
    auto sizeOf = [&](FrameBuffer* side, int& w, int& h) {
        if (side) return side->GetEffectiveSize(w, h, false);
        renderer->GetTargetSize(w, h);
        return true;
    };
    int sw = 0, sh = 0, tw = 0, th = 0;
    if (!sizeOf(source, sw, sh)) return false;
    // Also true when both sides are null: the copy then stays within the renderer's current target
    // or window.
    const bool same = source == target;
    if (same) {
        tw = sw;
        th = sh;
    } else if (!sizeOf(target, tw, th)) {
        return false;
    }

    int sx0, sy0, sx1, sy1, tx0, ty0, tx1, ty1;
    if (!ToCorners(sourceRect, sw, sh, sx0, sy0, sx1, sy1)) return false;
    if (!ToCorners(targetRect, tw, th, tx0, ty0, tx1, ty1)) return false;
    if (same && (Inside(tx0, ty0, sx0, sy0, sx1, sy1) || Inside(sx0, sy0, tx0, ty0, tx1, ty1)))
        return false;

    // Formats; a null side uses the renderer's own window buffer.
    const int sourceFormat = source ? source->m_format : renderer->GetColorFormat();
    const int targetFormat = target ? target->m_format : renderer->GetColorFormat();
    const int sourceDepth = source ? source->m_depth : renderer->GetDepthFormat();
    const int targetDepth = target ? target->m_depth : renderer->GetDepthFormat();
    const int sourceStencil = source ? source->m_stencil : renderer->GetStencilFormat();
    const int targetStencil = target ? target->m_stencil : renderer->GetStencilFormat();
    // Formats that hold no colour data can be neither source nor target of a colour copy.
    auto colorless = [](int format) { return format == FORMAT_NONE || format == FORMAT_DEPTH; };
    if (flags & COPY_COLOR) {
        if (colorless(sourceFormat)) return false;
        if (!same && colorless(targetFormat)) return false;
    } else if (!(flags & (COPY_DEPTH | COPY_STENCIL))) {
        return false;
    }
    if (flags & COPY_DEPTH) {
        // Depth values are not converted, so two different buffers must have equal depth settings;
        // the stencil test below follows the same rule. Within one buffer only the presence of the
        // plane matters.
        if (sourceDepth == 0 || (!same && targetDepth != sourceDepth)) return false;
    }
    if (flags & COPY_STENCIL) {
        if (sourceStencil == 0 || (!same && targetStencil != sourceStencil)) return false;
    }
    // Depth and stencil values cannot be blended between pixels, so filtering is switched off for
    // the whole call, even when colour is copied along with them.
    if (flags & (COPY_DEPTH | COPY_STENCIL)) linear = false;

    Renderer* sourceRenderer = source ? source->m_renderer : renderer;
    Renderer* targetRenderer = target ? target->m_renderer : renderer;
    // A single copier call in one context does the work, so both sides must belong to the same
    // renderer.
    if (!sourceRenderer || sourceRenderer != targetRenderer) return false;
    Renderer* owner = sourceRenderer;

    const Copier copier = GetCopier(owner->GetType());
    if (!copier) return false;
    // The context is switched only when the owner is not current already, and the same flag
    // decides on the restore below. No return lies between the two, so a saved context is not left
    // behind.
    const bool switchContext = !owner->IsCurrent();
    if (switchContext) {
        owner->SaveContext();
        owner->MakeCurrent(true);
    }
    copier(source, target, flags, sx0, sy0, sx1, sy1, tx0, ty0, tx1, ty1, linear, owner,
           owner->GetFrameBuffer());
    if (switchContext) owner->RestoreContext();
    return true;
}

}  // namespace QOR
