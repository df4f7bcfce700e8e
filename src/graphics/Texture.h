// Texture: what a renderer needs to sample an Image: the image itself, the texture type
// (1D, 2D, 3D, cube map or rectangle), filtering, anisotropy, wrapping per axis, a border
// colour and a depth comparison, plus the bookkeeping through which the renderers learn
// what changed since they last uploaded it. Textures are found by name through the active
// TextureCatalog; each renderer keeps its own device copy through the Bindable part.
//
// Change bookkeeping: a setter that changes a sampling parameter adds its change bit (PT_)
// and clears upToDate; a pending content transfer sets copyMode (with reallocate) and clears
// upToDate. A renderer that enables a texture whose upToDate flag is clear carries out the
// transfer, applies the parameters named by the bits and calls MarkUpToDate. A texture that a
// renderer loads for the first time gets all its parameters, so a new texture is up to date.
//
// Enumerated values are checked: setters refuse a value outside its family with a log line
// and keep the field, and a stream record with such a value keeps the default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Bindable.h"
#include "math/ColorRGBA.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class FrameBuffer;
class Image;
class Stream;
class StreamLink;
class StreamVersion;
class StringTree;

class Texture : public Object, public Bindable {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Texture)

public:
    enum FilterType : int32_t {
        NEAREST = 0,
        LINEAR = 1,
        NEAREST_NEAREST = 2,
        NEAREST_LINEAR = 3,
        LINEAR_NEAREST = 4,
        LINEAR_LINEAR = 5,
        FILTER_QUANTITY = 6
    };
    enum AnisotropicLevel : int32_t {
        OFF = 0,
        X2 = 1,
        X4 = 2,
        X8 = 3,
        X16 = 4,
        ANISO_QUANTITY = 5
    };
    enum WrapType : int32_t {
        CLAMP = 0,
        REPEAT = 1,
        MIRRORED_REPEAT = 2,
        CLAMP_BORDER = 3,
        CLAMP_EDGE = 4,
        WRAP_QUANTITY = 5
    };
    // DC_NONE (no constant in scripts) means no depth comparison.
    enum DepthCompare : int32_t {
        DC_NEVER = 0,
        DC_LESS = 1,
        DC_EQUAL = 2,
        DC_LEQUAL = 3,
        DC_GREATER = 4,
        DC_NOTEQUAL = 5,
        DC_GEQUAL = 6,
        DC_ALWAYS = 7,
        DC_NONE = 8
    };
    enum CopyMode : int32_t {
        CM_NONE = 0,
        CM_COPY_FROM_IMAGE = 1,
        CM_COPY_FROM_BUFFER = 2
    };
    enum ChangeBits : int32_t {
        PT_FILTER = 1,
        PT_ANISO = 2,
        PT_WRAP = 4,
        PT_BORDER_COLOR = 8
    };
    // TEXTURE_DERIVED is only a request: the type that suits the image.
    enum TextureType : int32_t {
        TEXTURE_1D = 0,
        TEXTURE_2D = 1,
        TEXTURE_3D = 2,
        TEXTURE_CUBE = 3,
        TEXTURE_RECT = 4,
        TEXTURE_DERIVED = 5
    };

    // Names in value order (string tree); TYPE_NAMES has "Default" after the five types:
    // the name of a texture made with neither a name nor an image.
    static const char* const FILTER_NAMES[FILTER_QUANTITY];
    static const char* const ANISO_NAMES[ANISO_QUANTITY];
    static const char* const WRAP_NAMES[WRAP_QUANTITY];
    static const char* const DEPTH_COMPARE_NAMES[DC_NONE];
    static const char* const TYPE_NAMES[6];
    static constexpr const char* DEFAULT_NAME = "Default";

    // The name is the given one, else the image's, else "Default". The type comes from
    // SetType(typeRequest). With an image the texture enters the active texture catalog.
    explicit Texture(const char* name = nullptr, Image* image = nullptr,
                     int32_t typeRequest = TEXTURE_DERIVED);
    // The texture-destroyed hook, the catalog, every renderer's copy, then the image.
    ~Texture() override;

    // The image named imageName (or name) from the active image catalog, loading allowed,
    // and a new texture of that name over it.
    static Texture* Create(const char* name, const char* imageName = nullptr);
    // The type request for a sampler type of a program (0 to 9); TEXTURE_DERIVED outside.
    static int32_t TypeForSampler(int32_t samplerType);

    // Keeps the catalog entry under the texture's name.
    void SetName(const std::string& name) override;

    QOR_DECLARE_STREAM_OVERRIDES

    // Requests 0 to 4 store the type; 5 derives it from the image: none gives 2D, a cube
    // image CUBE, a non-power-of-two image RECT (2D when the image allows NPOT and the
    // renderers accept such sizes), any other 2D. Other values are refused.
    void SetType(int32_t request);
    // References the new image; sets imageReplaced and, unless the type is fixed, derives
    // the type again.
    void SetImage(Image* image);

    void SetFilterType(int32_t filter);           // PT_FILTER
    void SetAnisotropicLevel(int32_t level);      // PT_ANISO
    void SetWrapType(int axis, int32_t wrap);     // PT_WRAP; axis 0 to 2
    void SetBorderColor(const ColorRGBA& color);  // PT_BORDER_COLOR
    // No change bit exists: a change clears upToDate, and renderers apply the value with
    // the next upload of every parameter.
    void SetDepthCompare(int32_t compare);
    void SetOffscreen(bool offscreen) { m_offscreen = offscreen; }
    void SetDynamic(bool dynamic) { m_dynamic = dynamic; }
    void SetFixedType(bool fixedType) { m_fixedType = fixedType; }

    // A pending content transfer for the renderers; clears upToDate.
    void RequestCopy(int32_t copyMode, bool reallocate);
    // The renderer has applied everything pending.
    void MarkUpToDate();
    void SetImageReplaced(bool replaced) { m_imageReplaced = replaced; }
    void SetMipmapsBuilt(bool built) { m_mipmapsBuilt = built; }

    // Remembers the frame buffer that renders into this texture (not owned).
    void SetFrameBuffer(FrameBuffer* frameBuffer) { m_frameBuffer = frameBuffer; }
    // Tells the frame buffer, when there is one, that the image changed.
    void InvalidateFrameBuffer();

    Image* GetImage() const { return m_image.Get(); }
    int32_t GetFilterType() const { return m_filter; }
    int32_t GetAnisotropicLevel() const { return m_anisotropic; }
    // Axis 0 to 2; CLAMP_EDGE outside.
    int32_t GetWrapType(int axis) const {
        return axis >= 0 && axis < 3 ? m_wrap[axis] : CLAMP_EDGE;
    }
    const ColorRGBA& GetBorderColor() const { return m_borderColor; }
    int32_t GetDepthCompare() const { return m_depthCompare; }
    bool IsOffscreen() const { return m_offscreen; }
    bool IsDynamic() const { return m_dynamic; }
    int32_t GetTextureType() const { return m_type; }
    const std::string& GetImageName() const { return m_imageName; }
    bool IsImageReplaced() const { return m_imageReplaced; }
    FrameBuffer* GetFrameBuffer() const { return m_frameBuffer; }
    bool IsFixedType() const { return m_fixedType; }
    bool IsUpToDate() const { return m_upToDate; }
    int32_t GetCopyMode() const { return m_copyMode; }
    bool GetReallocate() const { return m_reallocate; }
    int32_t GetChanges() const { return m_changes; }
    bool AreMipmapsBuilt() const { return m_mipmapsBuilt; }
    // With an image: whether its format is a depth format; without: depth compare not NONE.
    bool IsDepthTexture() const;

    static bool IsValidFilter(int32_t v) { return v >= 0 && v < FILTER_QUANTITY; }
    static bool IsValidAnisotropicLevel(int32_t v) { return v >= 0 && v < ANISO_QUANTITY; }
    static bool IsValidWrap(int32_t v) { return v >= 0 && v < WRAP_QUANTITY; }
    static bool IsValidDepthCompare(int32_t v) { return v >= 0 && v <= DC_NONE; }
    static bool IsValidCopyMode(int32_t v) { return v >= CM_NONE && v <= CM_COPY_FROM_BUFFER; }

private:
    void MarkChanged(int32_t bit);

    ObjectPointer<Image> m_image;
    int32_t m_filter = LINEAR;
    int32_t m_anisotropic = OFF;
    int32_t m_wrap[3] = {CLAMP_EDGE, CLAMP_EDGE, CLAMP_EDGE};
    ColorRGBA m_borderColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t m_depthCompare = DC_LEQUAL;
    bool m_offscreen = false;
    bool m_dynamic = false;
    int32_t m_type = TEXTURE_2D;
    mutable std::string m_imageName;  // written by Save: the name the record carries
    bool m_imageReplaced = false;
    FrameBuffer* m_frameBuffer = nullptr;
    bool m_fixedType = false;
    bool m_upToDate = true;
    int32_t m_copyMode = CM_NONE;
    bool m_reallocate = false;
    int32_t m_changes = 0;
    bool m_mipmapsBuilt = false;
};

}  // namespace QOR
