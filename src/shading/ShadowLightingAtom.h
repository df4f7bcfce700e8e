// ShadowLightingAtom: a LightingAtom whose light casts shadows: it renders the depth of a
// scene as its shadow camera sees it into a map that the generated programs compare with:
// one map seen through the camera, or, when cubic, six 90-degree views around the camera's
// location packed into a 3 x 2 atlas. The map is a depth image named "SHDW_<object ID>" that
// the core effect samples through the atom's shadow TextureAtom (clamped to a white border).
//
// Here: the settings that the program generator, the generated-program constants and the
// script class read and write, the shadow image and its texture atom, the sizes (rounded to
// powers of two when the renderer needs them) and the preparation for a renderer. A change
// of size or mode re-sizes the image and asks for a new map (UpdateDone cleared). Script class
// QOR.ShadowLightingAtom: ShadowLightingAtomScript.cpp.
#pragma once

#include "scene/SpatialLink.h"
#include "shading/LightingAtom.h"
#include "shading/PassTarget.h"

namespace QOR {

class Image;
class Texture;

class ShadowLightingAtom : public LightingAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ShadowLightingAtom)

public:
    // Cube faces, bit k for face k.
    enum : int32_t {
        NO_FACES = 0,
        POSITIVE_X = 1,
        NEGATIVE_X = 2,
        POSITIVE_Y = 4,
        NEGATIVE_Y = 8,
        POSITIVE_Z = 16,
        NEGATIVE_Z = 32,
        ALL_FACES = 63
    };
    static constexpr int32_t DEFAULT_SIZE = 64;
    // The largest width, height or cube side a file may give the map.
    static constexpr int32_t MAX_MAP_SIDE = 8192;

    ShadowLightingAtom();
    ShadowLightingAtom(const std::string& name, Light* light);
    ~ShadowLightingAtom() override;

    // The searches look through the lighting atom's parts, then the shadow texture atom, the
    // shadow camera and the shadow texture.
    Object* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(uint32_t id) override;
    // Record (after the LightingAtom record): the settings, the cubic and dynamic flags from
    // version 4.12 on, then the links of the shadow texture atom, the shadow camera and the
    // scene (held without a reference). A map side outside 1 to MAX_MAP_SIDE fails the load.
    QOR_DECLARE_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // The scene and the shadow camera become their clones where the map holds them.
    void RelinkClone(CloneMap* map) override;
    // The renderer is going: it is forgotten.
    void ReleaseResources(Renderer* renderer) override;

    Camera* GetShadowCamera() const;
    void SetShadowCamera(Camera* camera);
    Spatial* GetScene() const { return m_scene.Get(); }
    void SetScene(Spatial* scene) { m_scene = scene; }

    // A light that is not ambient, a scene and a shadow camera.
    bool HasShadow() const;
    bool IsCubic() const { return Cubic; }
    bool IsDynamic() const { return Dynamic; }
    // The texture atom through which a core effect samples the shadow map.
    TextureAtom* GetShadow() const { return m_shadowTexAtom; }
    Image* GetShadowImage() const { return m_shadowImage; }
    Texture* GetShadowTexture() const { return m_shadowTexture; }

    // The core effect's preparation at each compilation: filtered comparisons by the texture
    // unit (HardwareFilter) when PCFilter is on and the renderer has depth textures.
    void PrepareForRenderer(Renderer* renderer);
    // The catalog texture of the shadow image, taken once.
    void SetShadowTexture(Texture* texture);

    // Sizes: a value of 0 or less or the current one changes nothing; a change re-sizes the
    // image and clears UpdateDone. SetBounds changes both when both differ (or when forced),
    // and applies a change when only one of them differs.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetBounds(int32_t width, int32_t height, bool force = false);
    // The side of one cube face; every face is to be drawn again.
    void SetCubeSide(int32_t side, bool force = false);
    // The map's mode, at the last requested sizes (64 where none was requested).
    void SetCubic(bool cubic);
    void SetDynamic(bool dynamic);
    void ResetUpdateDone() { UpdateDone = false; }

    // Renders the depth of the scene as the shadow camera sees it into the shadow map
    // while the map is not up to date (the renderer calls it while it prepares an effect
    // that samples the map). Every renderer state the pass touches (camera, render target,
    // colour mask, wireframe, polygon offset, state enables, bucket state, reverse culling)
    // is as before afterwards. A static map is drawn once; its frame buffer is then freed.
    void RenderShadowMap(Renderer* renderer);
    // Destroys the render target (the map stays in the texture).
    void ReleaseFrameBuffer();
    // Frees the render target and leaves the renderer.
    void ReleaseRenderer();
    bool GetUpdateDone() const { return UpdateDone; }
    Renderer* GetRenderer() const { return m_target.GetRenderer(); }
    FrameBuffer* GetFrameBuffer() const { return m_target.GetFrameBuffer(); }
    // The camera the cube faces are drawn through (made on the first cube pass).
    Camera* GetCubeCamera() const;
    // The field of view of a cube face in degrees: slightly above 90 so that filtered
    // lookups near a face's edge stay inside it.
    float GetCubeFieldOfView(const Renderer* renderer) const;

    int32_t UpdateMask = ALL_FACES;
    // The shadow map is drawn only while this is false; drawing sets it.
    bool UpToDate = true;
    float POScale = 0.0f;
    float POBias = 0.0f;
    // The shadow test clamps the projective w, so nothing behind the camera is shadowed.
    bool RemoveBackShadow = true;
    // Percentage-closer filtering of the shadow test.
    bool PCFilter = false;
    bool Reverse = false;
    bool Sorted = false;
    bool ZPass = false;
    int32_t Width = DEFAULT_SIZE;
    int32_t Height = DEFAULT_SIZE;
    int32_t ActualWidth = DEFAULT_SIZE;
    int32_t ActualHeight = DEFAULT_SIZE;
    int32_t CubeSide = DEFAULT_SIZE;
    int32_t ActualCubeSide = DEFAULT_SIZE;
    // Six faces into one atlas instead of one map.
    bool Cubic = false;
    bool Dynamic = false;
    // A map has been drawn since the last change of size, mode or the dynamic flag.
    bool UpdateDone = false;
    // PCFilter is served by filtered depth-texture lookups.
    bool HardwareFilter = false;

protected:
    ObjectPointer<TextureAtom> m_shadowTexAtom;

private:
    // The shadow image at the current size and its texture atom.
    void CreateShadowTexture();
    // A new shadow image of the current size; its name, "" (nothing changed) below 1 x 1.
    std::string CreateShadowImage(int32_t format);
    // The image at the current size; the textures over it are loaded again.
    void ResizeShadowImage();
    void GetMapSize(int32_t& width, int32_t& height) const;
    // One cube face: its atlas cell as viewport, the camera turned to it; whether the face
    // is mirrored.
    bool SetupCubeFace(Renderer* renderer, Camera* camera, int face);
    void DrawCube(Renderer* renderer);

    ObjectPointer<Object> m_shadowCamera;
    SpatialLink m_scene;
    ObjectPointer<Image> m_shadowImage;
    ObjectPointer<Texture> m_shadowTexture;
    PassTarget m_target;
    ObjectPointer<Object> m_cubeCamera;
    bool m_prepared = false;
    std::string m_pendingImageName;
};

}  // namespace QOR
