// Textures of the OpenGL back end: creation and upload by texture type, sampling parameters
// with the mipmap levels that the filter needs (made by GL, or level by level from the
// full-size image), lazy updates at the next enable, release, and pixel read-back.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "renderer/opengl/OpenGLTextureFormats.h"
#include "shading/RenderingCaps.h"

namespace QOR {

namespace {

// Pick reads this table and the four below by the value of a texture or image setting, so the
// order of the entries must follow the order of those enumerations. The first entry of each is
// also the fallback for a value outside it.
constexpr GLenum TARGETS[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                              GL_TEXTURE_RECTANGLE_ARB};
constexpr GLint MIN_FILTERS[] = {GL_NEAREST,
                                 GL_LINEAR,
                                 GL_NEAREST_MIPMAP_NEAREST,
                                 GL_NEAREST_MIPMAP_LINEAR,
                                 GL_LINEAR_MIPMAP_NEAREST,
                                 GL_LINEAR_MIPMAP_LINEAR};
constexpr float ANISOTROPY[] = {1, 2, 4, 8, 16};
constexpr GLint WRAPS[] = {GL_CLAMP, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER,
                           GL_CLAMP_TO_EDGE};
constexpr GLint DEPTH_COMPARE[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// Bounds-checked lookup: the sign is tested before the conversion to size_t, and a value outside
// the table takes entry 0. With the five entries of TARGETS, both -1 and 5 give GL_TEXTURE_1D.
template <class T, size_t N> T Pick(const T (&table)[N], int value) {
    return table[value >= 0 && size_t(value) < N ? size_t(value) : 0];
}

GLenum TargetOf(const Texture* texture) { return Pick(TARGETS, texture->GetTextureType()); }

// Relies on the two plain filters coming before NEAREST_NEAREST in the enumeration, as they do in
// MIN_FILTERS.
bool IsMipmapped(int filter) { return filter >= Texture::NEAREST_NEAREST; }

// The filter in effect: a depth image samples every filter but NEAREST as LINEAR.
int EffectiveFilter(const Texture* texture) {
    const Image* image = texture->GetImage();
    const int filter = texture->GetFilterType();
    // LINEAR is not a mipmapped filter, so NeedsMipmaps is false for a depth image whatever filter
    // was asked for.
    if (image && image->IsDepthImage() && filter != Texture::NEAREST) return Texture::LINEAR;
    return filter;
}

// Rectangle textures have no mipmap levels in OpenGL, so a mipmapped filter asks for none there.
bool NeedsMipmaps(const Texture* texture) {
    return IsMipmapped(EffectiveFilter(texture)) &&
           texture->GetTextureType() != Texture::TEXTURE_RECT;
}

int ImageAlignment(const Image* image) {
    return UnpackAlignment(image->GetBytesPerPixel(), image->GetWidth());
}

// floor(log2(largest dimension)); 0 for no image.
int LevelCount(const Image* image) {
    if (!image) return 0;
    const int largest = std::max({image->GetWidth(), image->GetHeight(), image->GetBound(2), 1});
    // Counts the levels below the full-size one: 256 x 64 gives 8, since 256 >> 8 is 1 and 256 >>
    // 9 is 0, and 5 x 3 gives 2. The 1 in the list above keeps the shift meaningful for an image
    // of size 0.
    int levels = 0;
    while ((largest >> (levels + 1)) > 0) ++levels;
    return levels;
}

// The extent a rectangle texture keeps its image in. A software driver prepares its drawing
// anew for each texture whose sides differ from the others' in being powers of two or not, so
// the interface's pictures, of every size, share one preparation when no side is a power of
// two: such a side is kept one texel longer, the new texels copies of the image's last ones,
// which sampling clamped to the edge reads as that edge itself. Only an image uploaded from its
// pixels and clamped to the edge on both axes is kept so (a render target's or a copied
// buffer's texture, other wraps and very large images keep the image's own extent).
constexpr int WIDENED_SIDE_LIMIT = 4096;

// The caller must have checked that the texture has an image. UploadImage and
// OnApplyTextureParameters both decide through this method whether the storage that GL holds still
// fits, so a changed condition here affects when textures are made anew.
void StoredExtent(const Texture* texture, int& width, int& height) {
    const Image* image = texture->GetImage();
    width = image->GetWidth();
    height = image->GetHeight();
    if (texture->GetTextureType() != Texture::TEXTURE_RECT || !image->GetData() ||
        image->IsDepthImage() || texture->IsOffscreen() ||
        texture->GetCopyMode() == Texture::CM_COPY_FROM_BUFFER ||
        texture->GetWrapType(0) != Texture::CLAMP_EDGE ||
        texture->GetWrapType(1) != Texture::CLAMP_EDGE) {
        return;
    }
    const auto widen = [](int side) {
        // A power of two has a single bit set, so side & (side - 1) is 0: 64 becomes 65 and 1
        // becomes 2, while 48, 0 and 4096 stay as they are. The two sides are treated apart, so 64
        // x 48 is kept as 65 x 48.
        return side > 0 && side < WIDENED_SIDE_LIMIT && (side & (side - 1)) == 0 ? side + 1 : side;
    };
    width = widen(width);
    height = widen(height);
}

// The image's pixels in rows of the stored width, each added column and row a copy of the last.
std::vector<unsigned char> Widened(const unsigned char* data, size_t bytes, int width, int height,
                                   int storedWidth, int storedHeight) {
    const size_t row = bytes * size_t(width), storedRow = bytes * size_t(storedWidth);
    // Rows are tightly packed on both sides, so the upload needs an unpack alignment worked out
    // for the stored width. A 2 x 2 image of 3 bytes per pixel kept at 3 x 3 goes from rows of 6
    // bytes to rows of 9, 27 bytes in all.
    std::vector<unsigned char> widened(storedRow * size_t(storedHeight));
    for (int y = 0; y < storedHeight; ++y) {
        unsigned char* to = widened.data() + storedRow * size_t(y);
        // Rows past the image's height read its last row again; as the column loop below runs for
        // these rows too, the new corner texel is filled as well. Width and height must be at
        // least 1, or there is no last texel to copy.
        const unsigned char* from = data + row * size_t(std::min(y, height - 1));
        std::copy_n(from, row, to);
        for (int x = width; x < storedWidth; ++x)
            std::copy_n(from + row - bytes, bytes, to + bytes * size_t(x));
    }
    return widened;
}

// The extent of level 0 of the texture bound to the target.
void BoundExtent(GLenum target, int& width, int& height) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
    width = w;
    height = h;
}

// What a texture's ResourceId points to. The record is allocated in OnLoadTexture and freed in
// OnReleaseTexture, or in OnLoadTexture when the image was replaced; Owner is a plain back pointer
// and is not freed with it.
struct TextureId {
    GLuint Name = 0;
    Texture* Owner = nullptr;
};

// The identifier is the record's address, so 0 gives a null pointer, and an identifier kept after
// its release must not be used.
TextureId* Record(ResourceId identifier) { return reinterpret_cast<TextureId*>(identifier); }

}  // namespace

const TextureFormat& TextureFormatOf(int format) {
    // Indexed by image format, so the rows must stay in the order of the Image enumeration. The
    // table is static because a reference into it is returned. The 16-bit float rows still have
    // GL_FLOAT as pixel type: GL converts between 32-bit floats in memory and the smaller stored
    // form.
    static constexpr TextureFormat FORMATS[Image::IT_QUANTITY] = {
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_FLOAT},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT},
        {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_FLOAT},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGB32F_ARB, GL_RGB, GL_FLOAT},
        {GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
        {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
        {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE},
        {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
        {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
        {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
        {GL_RGB16F_ARB, GL_RGB, GL_FLOAT},
        {GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT},
        {GL_RGB16F_ARB, GL_RGB, GL_FLOAT},
        {GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT},
        {GL_RGB32F_ARB, GL_RGB, GL_FLOAT},
        {GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT}};
    return FORMATS[Image::IsValidFormat(format) ? format : 0];
}

// Taken from the pixel type in the table, so a new float format needs only its row there.
bool IsFloatFormat(int format) { return TextureFormatOf(format).Type == GL_FLOAT; }

int UnpackAlignment(int bytesPerPixel, int width) {
    // Three bytes per pixel at width 4 make rows of 12 bytes, which allow 4; at width 5 the rows
    // have 15 bytes, and alignment 4 would make GL step 16 from row to row and skew the image.
    return (bytesPerPixel * width) % 4 == 0 ? 4 : 1;
}

// Makes a new GL texture and its record, sets every sampling parameter, then uploads the image.
// The parameters come first because they tell whether levels are needed, and driver-made levels
// must be switched on before level 0 arrives.
void OpenGLRenderer::OnLoadTexture(ResourceId& identifier, Texture* texture) {
    LeaveTextRun();
    // GL may hand the deleted name out again in glGenTextures below, so the state cache has to
    // forget it, or a binding of the new texture could be taken for the old one. ForgetTexture
    // reads the name from the record, so the record is deleted after it.
    if (identifier != 0 && texture->IsImageReplaced()) {
        TextureId* old = Record(identifier);
        glDeleteTextures(1, &old->Name);
        ForgetTexture(identifier);
        texture->RemoveIdentifier(this, identifier);
        delete old;
        texture->SetImageReplaced(false);
    }
    auto* record = new TextureId{0, texture};
    glGenTextures(1, &record->Name);
    identifier = ResourceId(record);
    const GLenum target = TargetOf(texture);
    // A negative unit means none was chosen, and the texture is then bound on whichever unit is
    // active.
    if (m_textureUnit >= 0) m_stateCache->ActiveTexture(GLenum(GL_TEXTURE0 + m_textureUnit));
    m_stateCache->BindTexture(target, record->Name, true);
    bool noMipmaps = true;
    // Passing a pointer asks for all parameters rather than the changed ones, and returns whether
    // the texture can do without mipmap levels.
    OnApplyTextureParameters(texture, &noMipmaps);
    // With this parameter the driver makes the levels whenever level 0 is specified, so it must be
    // set before the uploads below.
    if (!noMipmaps && LegacyMipmaps) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);

    Image* image = texture->GetImage();
    if (image) {
        const TextureFormat& f = TextureFormatOf(image->GetFormat());
        const int width = image->GetWidth(), height = image->GetHeight();
        switch (texture->GetTextureType()) {
            case Texture::TEXTURE_1D:
                m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, 4);
                glTexImage1D(target, 0, GLint(f.Internal), width, 0, f.Format, f.Type,
                             image->GetData());
                break;
            case Texture::TEXTURE_3D:
                m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, ImageAlignment(image));
                GL::TexImage3D(target, 0, GLint(f.Internal), width, height, image->GetBound(2), 0,
                               f.Format, f.Type, image->GetData());
                break;
            case Texture::TEXTURE_CUBE:
                m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, ImageAlignment(image));
                UploadImage(texture, target, true);
                break;
            default:
                m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, ImageAlignment(image));
                if (image->IsDepthImage()) {
                    // A depth image gets storage only; its pixels in memory, if it has any, are
                    // not uploaded.
                    glTexImage2D(target, 0, GLint(f.Internal), width, height, 0, f.Format, f.Type,
                                 nullptr);
                    // GL_INTENSITY returns the depth value in all four channels of a sample.
                    glTexParameteri(target, GL_DEPTH_TEXTURE_MODE_ARB, GL_INTENSITY);
                    if (GetVendor() == RV_NVIDIA) {
                        // With the comparison on, a sample gives the result of testing the r
                        // coordinate against the stored depth; in the other branch it gives the
                        // depth itself.
                        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB,
                                        GL_COMPARE_R_TO_TEXTURE_ARB);
                        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC_ARB,
                                        Pick(DEPTH_COMPARE, texture->GetDepthCompare()));
                    } else {
                        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
                    }
                } else {
                    UploadImage(texture, target, true);
                }
                break;
        }
        const bool levels =
            texture->GetTextureType() != Texture::TEXTURE_3D && !image->IsDepthImage();
        // Comes after the upload of level 0, because GL derives the levels from what the texture
        // holds. With LegacyMipmaps the driver has already made them during that upload.
        if (levels && !noMipmaps && !LegacyMipmaps) UpdateTexture(texture, true);
    }
    // Remembered so that a later change of filter can tell whether levels must be built or
    // dropped.
    texture->SetMipmapsBuilt(!noMipmaps);
}

// Level 0 from the image's pixels: six faces for a cube, else the texture's target; full
// respecification or a sub-image of the whole.
void OpenGLRenderer::UploadImage(Texture* texture, uint32_t target, bool full) {
    const Image* image = texture->GetImage();
    // Without pixels there is nothing to put in a sub-image, but a full upload still goes on, to
    // allocate the storage.
    if (!image || (!image->GetData() && !full)) return;
    const TextureFormat& f = TextureFormatOf(image->GetFormat());
    const int width = image->GetWidth(), height = image->GetHeight();
    const bool cube = texture->GetTextureType() == Texture::TEXTURE_CUBE;
    if (texture->GetTextureType() == Texture::TEXTURE_RECT && image->GetData()) {
        int storedWidth = 0, storedHeight = 0;
        StoredExtent(texture, storedWidth, storedHeight);
        // A texture kept at another extent before (its wraps changed since) is made anew.
        if (!full) {
            int boundWidth = 0, boundHeight = 0;
            BoundExtent(target, boundWidth, boundHeight);
            // A sub-image must fit the storage that exists. A 64 x 64 image kept at 65 x 65 whose
            // wraps became GL_REPEAT is now to be stored at 64 x 64, so the texture is specified
            // again.
            full = boundWidth != storedWidth || boundHeight != storedHeight;
        }
        if (storedWidth != width || storedHeight != height) {
            const size_t bytes = size_t(image->GetBytesPerPixel());
            const std::vector<unsigned char> widened =
                Widened(image->GetData(), bytes, width, height, storedWidth, storedHeight);
            // The caller's alignment fits the image's rows, not the longer ones: at 3 bytes per
            // pixel a width of 64 gives 192 bytes and alignment 4, but 65 gives 195 and needs 1.
            m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, UnpackAlignment(int(bytes), storedWidth));
            if (full) {
                glTexImage2D(target, 0, GLint(f.Internal), storedWidth, storedHeight, 0, f.Format,
                             f.Type, widened.data());
            } else {
                glTexSubImage2D(target, 0, 0, 0, storedWidth, storedHeight, f.Format, f.Type,
                                widened.data());
            }
            return;
        }
    }
    // The faces of a cube lie one after another in the image without gaps. At 64 x 64 with 4 bytes
    // per pixel a face takes 16384 bytes, so face 2 starts at byte 32768. The product is made in
    // size_t, so that large images do not overflow an int.
    const size_t faceBytes = size_t(image->GetBytesPerPixel()) * size_t(width) * size_t(height);
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        // The six face targets have consecutive values in GL, starting at positive X.
        const GLenum faceTarget = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        // An image without pixels in memory (a render target's) gets storage only.
        const unsigned char* data =
            image->GetData() ? image->GetData() + faceBytes * size_t(face) : nullptr;
        if (full) {
            glTexImage2D(faceTarget, 0, GLint(f.Internal), width, height, 0, f.Format, f.Type,
                         data);
        } else {
            glTexSubImage2D(faceTarget, 0, 0, 0, width, height, f.Format, f.Type, data);
        }
    }
}

// Works in two ways. With noMipmaps given, as at creation, it sets every parameter and reports
// there whether levels are unnecessary, leaving their making to the caller. With null it sets only
// what has changed, and builds or drops the levels itself. The texture must already be bound on
// the active unit.
int OpenGLRenderer::OnApplyTextureParameters(Texture* texture, bool* noMipmaps) {
    const GLenum target = TargetOf(texture);
    const int type = texture->GetTextureType();
    // Without shaders the fixed-function stage combines the texture with the colour, so its mode
    // is set here too.
    if (!IsAtLeastPartial()) {
        static constexpr GLfloat WHITE[4] = {1, 1, 1, 1};
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, WHITE);
    }
    const int changes = texture->GetChanges();
    if (!noMipmaps && changes == 0) return 0;
    const bool all = noMipmaps != nullptr;
    if (all || (changes & Texture::PT_FILTER)) {
        const int filter = EffectiveFilter(texture);
        // Magnification reads level 0 alone and knows only nearest and linear, so each mipmapped
        // filter is reduced to the way it samples within a level.
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                        filter == Texture::NEAREST || filter == Texture::NEAREST_NEAREST ||
                                filter == Texture::NEAREST_LINEAR
                            ? GL_NEAREST
                            : GL_LINEAR);
        const bool needs = NeedsMipmaps(texture);
        // GL rejects a mipmapped filter on a rectangle texture, so the minification filter is left
        // as it was.
        if (!(type == Texture::TEXTURE_RECT && IsMipmapped(filter)))
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, Pick(MIN_FILTERS, filter));
        if (all) {
            *noMipmaps = !needs;
        } else if (needs && !texture->AreMipmapsBuilt()) {
            // The filter now needs levels that the texture lacks; sampled without them, the
            // texture would be incomplete in GL.
            if (LegacyMipmaps) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
            UpdateTexture(texture, true);
            texture->SetMipmapsBuilt(true);
        } else if (!needs && texture->AreMipmapsBuilt()) {
            // DropMipmaps works out how many levels to clear from AreMipmapsBuilt, so the flag may
            // be reset only after it.
            DropMipmaps(texture, target);
            texture->SetMipmapsBuilt(false);
        }
    }
    if ((all || (changes & Texture::PT_ANISO)) && SupportsAnisotropy()) {
        const float degree =
            std::min(Pick(ANISOTROPY, texture->GetAnisotropicLevel()), GetMaxAnisotropy());
        // The degree asked for is cut to what the hardware offers: 16 on hardware with a maximum
        // of 8 sets 8. GL refuses a value below 1, so such a value is not sent.
        if (degree >= 1.0f) glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, degree);
    }
    if (all || (changes & Texture::PT_BORDER_COLOR)) {
        const ColorRGBA& c = texture->GetBorderColor();
        const GLfloat border[4] = {c.r, c.g, c.b, c.a};
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    }
    if (all || (changes & Texture::PT_WRAP)) {
        static constexpr GLenum AXES[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        // One wrap for a 1D texture, three for a 3D texture, and S and T for the others.
        const int axes = type == Texture::TEXTURE_1D ? 1 : type == Texture::TEXTURE_3D ? 3 : 2;
        for (int axis = 0; axis < axes; ++axis) {
            const int wrap = texture->GetWrapType(axis);
            if (type == Texture::TEXTURE_CUBE) {
                // The texture's own wrap settings are ignored for a cube.
                glTexParameteri(target, AXES[axis], GL_CLAMP_TO_EDGE);
            } else if (type != Texture::TEXTURE_RECT || wrap != Texture::REPEAT) {
                // GL does not accept GL_REPEAT for a rectangle texture; the axis then keeps the
                // wrap it had.
                glTexParameteri(target, AXES[axis], Pick(WRAPS, wrap));
            }
        }
        // A widened rectangle texture whose wraps leave the edge is made anew at the image's
        // extent (StoredExtent); it is widened again only by an upload of the image.
        const Image* image = texture->GetImage();
        // Skipped at creation, when level 0 has no storage to compare yet.
        if (!all && type == Texture::TEXTURE_RECT && image && image->GetData()) {
            int storedWidth = 0, storedHeight = 0, boundWidth = 0, boundHeight = 0;
            StoredExtent(texture, storedWidth, storedHeight);
            BoundExtent(target, boundWidth, boundHeight);
            const bool widened =
                boundWidth != image->GetWidth() || boundHeight != image->GetHeight();
            // With a 64 x 64 image bound at 65 x 65, leaving the edge clamp makes the stored
            // extent 64 x 64, and the image is uploaded again. Going the other way, the bound
            // extent equals the image's, so nothing happens here.
            if (widened && (boundWidth != storedWidth || boundHeight != storedHeight)) {
                m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, ImageAlignment(image));
                UploadImage(texture, target, true);
            }
        }
    }
    texture->MarkUpToDate();
    return 0;
}

// Respecifies levels L..1 empty, and with driver-made levels uploads level 0 again.
void OpenGLRenderer::DropMipmaps(Texture* texture, uint32_t target) {
    const Image* image = texture->GetImage();
    const int levels = texture->AreMipmapsBuilt() ? LevelCount(image) : 0;
    if (!image || texture->GetTextureType() == Texture::TEXTURE_3D) return;
    const TextureFormat& f = TextureFormatOf(image->GetFormat());
    const bool cube = texture->GetTextureType() == Texture::TEXTURE_CUBE;
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        const GLenum faceTarget = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        // A level specified with extent 0 holds no texels, which lets the driver give up its
        // memory. Level 0 is left out, since the plain filters still sample it.
        for (int level = levels; level >= 1; --level) {
            if (texture->GetTextureType() == Texture::TEXTURE_1D) {
                glTexImage1D(faceTarget, level, GLint(f.Internal), 0, 0, f.Format, f.Type, nullptr);
            } else {
                glTexImage2D(faceTarget, level, GLint(f.Internal), 0, 0, 0, f.Format, f.Type,
                             nullptr);
            }
        }
    }
    if (LegacyMipmaps) {
        // The driver stops making levels, or the upload below would make them all again.
        glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_FALSE);
        m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, ImageAlignment(image));
        UploadImage(texture, target, true);
    }
}

// Makes the levels below the full-size one for the bound texture, by GL or on the processor. The
// full flag matters only on the processor's path: true specifies each level anew, false writes
// into levels that must already exist at the same extents.
void OpenGLRenderer::UpdateTexture(Texture* texture, bool full) {
    const Image* image = texture ? texture->GetImage() : nullptr;
    if (!image || !image->GetData() || image->GetWidth() < 1 || image->GetHeight() < 1) return;
    const GLenum target = TargetOf(texture);
    const bool cube = texture->GetTextureType() == Texture::TEXTURE_CUBE;
    const int width = image->GetWidth(), height = image->GetHeight();
    int levels = 0;
    while ((std::max(width, height) >> (levels + 1)) > 0) ++levels;
    const bool floats = IsFloatFormat(image->GetFormat());
    const TextureFormat& f = TextureFormatOf(image->GetFormat());
    // Levels of a render target come from the texture: its memory copy is not current.
    const bool cpu = image->HasCpuData() && (!GetCaps()->IsAtLeastFullHDR() ||
                                             (GetVendor() == RV_ATI && image->IsNonPowerOfTwo()));
    if (!cpu) {
        if (GetVendor() == RV_ATI) glEnable(target);
        const bool clamp = floats && GL::Has(GL::ARB_color_buffer_float);
        // Levels may be made by drawing, and fragment clamping would cut float values to 0..1. It
        // is switched off for the call and then put back to GL_FIXED_ONLY_ARB, which is GL's
        // default.
        if (clamp) GL::ClampColor(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
        GL::GenerateMipmap(target);
        if (clamp) GL::ClampColor(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FIXED_ONLY_ARB);
        if (GetVendor() == RV_ATI) glDisable(target);
        return;
    }
    const int bytes = image->GetBytesPerPixel();
    const size_t faceBytes = size_t(bytes) * size_t(width) * size_t(height);
    // Sized once for level 1, the largest level made, and used again for the smaller ones and for
    // each face.
    std::vector<unsigned char> scratch(size_t(bytes) * size_t(std::max(width / 2, 1)) *
                                       size_t(std::max(height / 2, 1)));
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        const GLenum faceTarget = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        // Each level is scaled from the full-size face, not from the level above it, so rounding
        // errors do not add up from level to level.
        const unsigned char* source = image->GetData() + faceBytes * size_t(face);
        for (int level = 1; level <= levels; ++level) {
            // The shorter side stops at 1 while the longer one goes on halving: level 7 of a 256 x
            // 64 image is 2 x 1, and level 8 is 1 x 1.
            const int w = std::max(1, width >> level), h = std::max(1, height >> level);
            if (floats) {
                // A float takes 4 bytes, so bytes / 4 is the number of components: 12 bytes per
                // pixel make 3.
                Image::Resample(bytes / 4, width, height, true, source, w, h, true, scratch.data());
            } else {
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                // gluScaleImage reads by the unpack alignment and writes by the pack alignment, so
                // the first must fit the full-size rows, while a pack alignment of 1 keeps the
                // result tight in the scratch buffer.
                m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, UnpackAlignment(bytes, width));
                gluScaleImage(f.Format, width, height, f.Type, source, w, h, f.Type,
                              scratch.data());
            }
            // Set again for the smaller rows: at 3 bytes per pixel a width of 4 allows alignment
            // 4, but level 1, 2 texels wide, has rows of 6 bytes and needs 1.
            m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, UnpackAlignment(bytes, w));
            if (full) {
                glTexImage2D(faceTarget, level, GLint(f.Internal), w, h, 0, f.Format, f.Type,
                             scratch.data());
            } else {
                glTexSubImage2D(faceTarget, level, 0, 0, w, h, f.Format, f.Type, scratch.data());
            }
        }
    }
}

// Binds the texture and carries out the updates put off until now: first new pixels, from the
// image or the frame buffer, then the changed parameters. A texture that is up to date costs only
// the binding.
void OpenGLRenderer::OnEnableTexture(ResourceId identifier) {
    TextureId* record = Record(identifier);
    Texture* texture = record ? record->Owner : nullptr;
    const GLenum target = texture ? TargetOf(texture) : 0;
    // The texture the gathered pictures show, enabled again unchanged on their unit, leaves
    // them as they are.
    const PictureRun& pictures = m_pictureRun;
    // Name, target and unit 0 must all match, and the texture must be up to date: otherwise the
    // code below would rebind it or change its pixels while gathered pictures still wait to be
    // drawn with it.
    const bool samePictures =
        texture && pictures.pending && m_textureUnit <= 0 && m_stateCache->GetActiveUnit() == 0 &&
        record->Name == pictures.texture && target == pictures.target && texture->IsUpToDate();
    samePictures ? LeaveTextRunKeepingPictures() : LeaveTextRun();
    if (!record) return;
    if (m_textureUnit <= 0) m_unit0RenderTarget = texture->IsOffscreen();
    m_stateCache->ActiveTexture(GLenum(GL_TEXTURE0 + std::max(m_textureUnit, 0)));
    m_stateCache->BindTexture(target, record->Name, false);
    // Enabling a target matters only to the fixed-function pipeline; a shader chooses its texture
    // through its sampler.
    if (!IsAtLeastPartial()) glEnable(target);
    if (texture->IsUpToDate()) return;
    if (texture->GetCopyMode() == Texture::CM_COPY_FROM_IMAGE && texture->GetImage()) {
        m_stateCache->PixelStore(GL_UNPACK_ALIGNMENT, ImageAlignment(texture->GetImage()));
        UploadImage(texture, target, texture->GetReallocate());
        // Levels built earlier still show the old pixels until they are made again; they are
        // specified anew just when level 0 was asked to be.
        if (texture->AreMipmapsBuilt()) UpdateTexture(texture, texture->GetReallocate());
    } else if (texture->GetCopyMode() == Texture::CM_COPY_FROM_BUFFER && texture->GetImage()) {
        const Image* image = texture->GetImage();
        if (texture->GetTextureType() == Texture::TEXTURE_RECT) {
            // The copy covers the image's extent: a widened texture is kept at that extent.
            int boundWidth = 0, boundHeight = 0;
            BoundExtent(target, boundWidth, boundHeight);
            if (boundWidth != image->GetWidth() || boundHeight != image->GetHeight()) {
                const TextureFormat& f = TextureFormatOf(image->GetFormat());
                // Storage only, since the copy below fills the whole of it.
                glTexImage2D(target, 0, GLint(f.Internal), image->GetWidth(), image->GetHeight(), 0,
                             f.Format, f.Type, nullptr);
            }
        }
        // Copies from the lower left corner of the buffer GL currently reads from, into level 0
        // alone.
        glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, image->GetWidth(), image->GetHeight());
    }
    // Runs after the new pixels are in place, so that levels built for a changed filter are made
    // from them.
    OnApplyTextureParameters(texture, nullptr);
    // Needed besides the call above, which returns early when no parameter has changed, as when
    // only the image was new.
    texture->MarkUpToDate();
}

void OpenGLRenderer::OnDisableTexture(ResourceId identifier) {
    LeaveTextRun();
    TextureId* record = Record(identifier);
    // With shaders there is no target to disable, so the texture simply stays bound.
    if (!record || IsAtLeastPartial()) return;
    m_stateCache->ActiveTexture(GLenum(GL_TEXTURE0 + std::max(m_textureUnit, 0)));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(TargetOf(record->Owner));
}

// Frees the GL texture and its record; the identifier points to nothing afterwards. The owning
// texture must still exist, since its frame buffer is invalidated through the record.
void OpenGLRenderer::OnReleaseTexture(ResourceId identifier) {
    TextureId* record = Record(identifier);
    if (!record) return;
    // The name has to be deleted in the context that holds it, and the former context is restored
    // only if this call changed it.
    const bool switched = SwitchContext();
    // Rectangles gathered on the texture are drawn while it still holds its pixels: a name
    // bound after its deletion is a new, empty texture, which draws as the colour alone.
    if (m_pictureRun.pending && m_pictureRun.texture == record->Name) {
        FinishPictureRun();
        m_stateCache->ForgetTexture(record->Name);
    }
    record->Owner->InvalidateFrameBuffer();
    glDeleteTextures(1, &record->Name);
    delete record;
    if (switched) RestoreContext();
}

// Only clears the name from the state cache, without deleting the GL texture. The record must
// still exist, so this has to come before its deletion.
void OpenGLRenderer::ForgetTexture(ResourceId identifier) {
    if (const TextureId* record = Record(identifier)) m_stateCache->ForgetTexture(record->Name);
}

// Gives 0 for an empty identifier, which in GL is the name of no texture.
uint32_t OpenGLRenderer::GetTextureName(ResourceId identifier) {
    const TextureId* record = Record(identifier);
    return record ? record->Name : 0;
}

void OpenGLRenderer::ReadTextureImage(Texture* texture) {
    Image* image = texture ? texture->GetImage() : nullptr;
    if (!image || !image->IsCubeImage() || !image->GetData()) return;
    const int unit = m_textureUnit;
    // EnableTexture binds on the unit held in this member, and glGetTexImage below reads from the
    // active unit. The former value is put back at once, for the calls that follow.
    m_textureUnit = 0;
    EnableTexture(texture);
    m_textureUnit = unit;
    const GLenum format = image->GetComponentsPerPixel() == 4 ? GL_RGBA : GL_RGB;
    const size_t faceBytes =
        size_t(image->GetBytesPerPixel()) * size_t(image->GetWidth()) * size_t(image->GetHeight());
    // Bytes are packed at the start of each face's area: a float cube receives its faces as
    // bytes, which never run past the face.
    for (int face = 0; face < 6; ++face) {
        glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, format, GL_UNSIGNED_BYTE,
                      image->GetData() + faceBytes * size_t(face));
    }
}

void OpenGLRenderer::ReadPixels(int x, int y, int width, int height, Image* image) {
    if (!image || !image->GetData() || width < 1 || height < 1) return;
    // Never more than the image holds.
    width = std::min(width, image->GetWidth());
    height = std::min(height, image->GetHeight());
    const TextureFormat& f = TextureFormatOf(image->GetFormat());
    // What has been gathered but not yet drawn must reach the target first, or it would be absent
    // from the pixels read.
    FlushTextRun();
    ResolveForReading();
    // Rows are written back to back at the width read. The default alignment of 4 would add
    // padding, for example 1 byte after a row of 5 pixels of 3 bytes, and could run past the
    // image's memory.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, f.Format, f.Type, image->GetData());
    BindDrawTarget();
}

void OpenGLRenderer::ReadBackBufferToImage(Image* image) {
    int width = 0, height = 0;
    GetTargetSize(width, height);
    // Unlike ReadPixels, which cuts the area down, this leaves the image untouched unless it is
    // IT_RGBA8888 and fits within the target. A smaller image receives the lower left part of the
    // target.
    if (!image || image->GetFormat() != Image::IT_RGBA8888 || image->GetWidth() > width ||
        image->GetHeight() > height || !image->GetData())
        return;
    FlushTextRun();
    ResolveForReading();
    glReadPixels(0, 0, image->GetWidth(), image->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                 image->GetData());
    BindDrawTarget();
}

}  // namespace QOR
