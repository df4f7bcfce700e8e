// PaletteItem: one filled cell of a palette: a private copy of an engine object that the user
// drags out of the palette (images are shared, freshly imported scenes kept as they are), the
// icons that stand for it and a one-line status text. Items are streamed with the palette;
// the record carries link IDs of the stream, never addresses, and every count and link read
// back is checked before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/Vector3.h"
#include "object/Object.h"

namespace QOR {

class Camera;
class DragItem;
class Icon;
class KeyframeController;
class Script;
class Image;
class Renderer;
class Spatial;

class PaletteItem : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    enum ItemType : int32_t {
        IT_OBJECT = 0,  // an Image, Light, Camera or Script
        IT_GLOBALSTATE = 1,
        IT_SHADINGATOM = 2,
        IT_CONTROLLER = 3,
        IT_SPATIAL = 4,
        IT_NONE = 5
    };

    PaletteItem();
    PaletteItem(int32_t iconWidth, int32_t iconHeight);
    ~PaletteItem() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES

    // Fills the item from a drop: the object the drag carries, or the first file dropped on
    // the application (scene, image, ".qoro"/".qoroz" object file, ".lua" script). False,
    // leaving the item empty, for anything it cannot hold.
    bool SetFromDragItem(DragItem* item);
    // Loading: the object under the next link ID of owner's record; null for 0, and null with
    // a log line naming what was looked for when the ID names nothing.
    static Object* ResolveLink(Stream& stream, StreamLink* link, const Object& owner,
                               const char* what);
    // The item type that an object gets; IT_NONE for objects a palette cannot hold.
    static int32_t ClassifyObject(const Object* object);

    void SetStatus(const std::string& status) { m_status = status; }
    const std::string& GetStatus() const { return m_status; }
    Object* GetObject() const { return m_object.Get(); }
    Icon* GetIcon() const { return m_icon.Get(); }
    Icon* GetPixelIcon() const { return m_pixelIcon.Get(); }
    Icon* GetCompanion() const { return m_companion.Get(); }
    int32_t GetItemType() const { return m_type; }
    bool IsFactory() const { return m_isFactory; }
    int32_t GetIconWidth() const { return m_iconWidth; }
    int32_t GetIconHeight() const { return m_iconHeight; }
    const std::vector<ObjectPointer<Image>>& GetImages() const { return m_images; }
    void SetIcon(Icon* icon);
    // With useOwnSize the icon's explicit bounds become its image size; with fit they fit
    // the image into the slot (FitsByWidth), the computed side rounded.
    void SetIcon(Icon* icon, bool useOwnSize, bool fit, bool fill);
    void SetPixelIcon(Icon* icon);

    // The item's icon, rendered once (true at once when it has one). textureMode: into a
    // texture of its own that becomes the icon; else into the renderer's current target,
    // read back into the image "PaletteItem_%p", with a pixel icon scaled to the slot.
    // Images show themselves fitted into the slot, lights and cameras their symbol, states
    // and atoms a box wearing them, scripts their text, keyframe controllers their key
    // counts; the rest the ID of their object (or their own) as centred text. False without
    // a renderer and for objects that have no icon.
    bool BuildIcon(Renderer* renderer, bool fill, bool textureMode);
    bool MakeImageIcon(Image* image, Renderer* renderer, bool fill, bool textureMode);
    // Whether an image of aspect width / height fits the slot by its width.
    bool FitsByWidth(float aspect, bool fill) const;
    // A lit view of a node or geometry (its own lights, else two sample lights) through a
    // camera fitted to its bound; false for other spatials.
    bool DrawSpatialPreview(Spatial& subject, Renderer& renderer, int32_t width, int32_t height,
                            bool fill);
    // The box turned towards the camera, wearing the state or atom, lit and fitted like a
    // geometry.
    bool DrawBoxPreview(Object& worn, Renderer& renderer, int32_t width, int32_t height, bool fill);
    // The symbol of a light (by its type) or camera in its own figure, as a wire in the
    // overlay colour (a camera's tinted); the light's or camera's frame is kept.
    bool DrawSymbolPreview(Object& subject, Renderer& renderer, int32_t width, int32_t height,
                           bool fill);
    // The lines of the script's text from the top left, as many as fit.
    void DrawScriptIcon(const Script& script, Renderer& renderer, int32_t width, int32_t height);
    // The controller's path seen along its flattest axis; a large icon (wider than 99) adds
    // its title and key counts on a dark panel, a small one only the counts and only when
    // the path is a point or a straight line.
    void DrawKeyframeControllerIcon(KeyframeController& controller, Renderer& renderer,
                                    int32_t width, int32_t height);
    // The path as a white line strip through an orthographic camera; false (nothing drawn)
    // when its box is degenerate in two directions.
    bool DrawKeyframePath(KeyframeController& controller, Renderer& renderer, int32_t width,
                          int32_t height, bool large);
    // (Re)makes the pixel icon from the icon: its image scaled to the explicit bounds (else
    // the slot) as "scaled_" + the image's name; cleared without an icon.
    void MakePixelIcon();
    void SetCompanion(Icon* icon);

private:
    struct IconTarget;
    // Makes the preview image of the size (and in texture mode its texture and a frame buffer
    // with the depth format, enabled), clears it and begins the scene; false when any of it
    // cannot be made.
    bool BeginIconTarget(Renderer& renderer, IconTarget& target, int32_t width, int32_t height,
                         bool textureMode, int32_t depth);
    // Ends the scene and makes the icon: around the texture, or from the read-back image
    // with its pixel icon.
    void EndIconTarget(Renderer& renderer, IconTarget& target, bool textureMode);
    // A perspective camera of 45 degrees looking down the Z axis at a box of the centre and
    // half extents, fitted to the target by its width or height; null when it has no frustum.
    ObjectPointer<Camera> FramingCamera(const Vector3f& center, const Vector3f& half, int32_t width,
                                        int32_t height, bool fill) const;
    // A cube image as a sky seen from inside.
    bool DrawCubeIcon(Image& image, Renderer* renderer, bool textureMode);

    // Stores the object (shared image, kept import, or a private copy); false when refused.
    bool Store(Object* object, bool imported);

    bool m_isFactory = true;
    int32_t m_type = IT_NONE;
    int32_t m_iconWidth = 32, m_iconHeight = 32;
    ObjectPointer<Icon> m_icon;
    ObjectPointer<Object> m_object;
    ObjectPointer<Icon> m_companion;
    std::string m_status;
    ObjectPointer<Icon> m_pixelIcon;
    mutable std::vector<ObjectPointer<Image>> m_images;
};

}  // namespace QOR
