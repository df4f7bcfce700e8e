// Camera: one view of a scene: an eye point E with a frame (RVector right, UVector up,
// DVector backwards, VVector = -DVector the viewing direction), a frustum (near and far
// distance along V, bottom and top along U, left and right along R, measured on the near
// plane for a perspective camera), a viewport as fractions of the window and a depth
// range. From these it builds the view and projection matrices in the convention of the
// current rendering API (16 floats, row-major, points as row vectors on the left; OpenGL:
// clip depth -1 to 1, looking along -z; Direct3D 9: clip depth 0 to 1, left-handed view
// space) and turns a window pixel into a pick ray.
//
// A renderer draws through one camera at a time; the camera keeps a plain link to it and
// notifies it when its frame, frustum or viewport changes (the notifying setters). The
// renderer maintains the link (Renderer::SetCamera); a camera that dies leaves its
// renderer without a camera.
//
// Divisions by a frustum extent or a viewport size are never made with a zero: the setters
// refuse a frustum or a viewport of zero width, height or depth (and non-finite values),
// leaving the camera as it was, and a pick ray needs a window of at least 2 x 2 pixels.
//
// Record (after the Object record): Location, DVector, UVector, RVector (3 floats each),
// DMin, DMax, UMin, UMax, RMin, RMax, PortL, PortR, PortT, PortB, PortN, PortF (floats);
// from 4.10 on Perspective (1 byte; older files give a perspective camera).
#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Renderer;

class Camera : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Camera)

public:
    explicit Camera(bool perspective = true);
    ~Camera() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // The frame (through SetFrame), the frustum, the viewport and Perspective; the depth
    // range is not copied.
    void CloneData(Object* clone, CloneMap* map) const override;

    // ---- Frame ------------------------------------------------------------------------

    // Stores the frame; when |1 - |D . (U x R)|| > 0.01 the axes are repaired by Gram-
    // Schmidt over R, U, D in this order. V = -D.
    void SetFrame(const Vector3f& location, const Vector3f& dVector, const Vector3f& uVector,
                  const Vector3f& rVector, bool notify = true);
    void SetLocation(const Vector3f& location, bool notify = true);
    // Stores the axes unchanged (no repair); V = -D.
    void SetAxes(const Vector3f& dVector, const Vector3f& uVector, const Vector3f& rVector,
                 bool notify = true);
    const Vector3f& GetLocation() const { return m_location; }
    const Vector3f& GetDVector() const { return m_dVector; }
    const Vector3f& GetUVector() const { return m_uVector; }
    const Vector3f& GetRVector() const { return m_rVector; }
    const Vector3f& GetVVector() const { return m_vVector; }

    // ---- Frustum, viewport, depth range -------------------------------------------------

    // Symmetric about V from the vertical field of view in degrees and width / height;
    // false (nothing changed, a log line) for a frustum of zero extent.
    bool SetFrustum(float fovDegrees, float aspect, float dMin, float dMax, bool notify = true);
    // False, outputs untouched, for a frustum that is not symmetric.
    bool GetFrustum(float& fovDegrees, float& aspect, float& dMin, float& dMax) const;
    // Note the order R, U, D. False (nothing changed, a log line) when rMin == rMax, uMin ==
    // uMax or dMin == dMax, or a value is not finite.
    bool SetFrustumExtents(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax,
                           bool notify = true);
    void GetFrustumExtents(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin,
                           float& dMax) const;
    // Fractions of the window, 0 at the left and the bottom. False (nothing changed, a log
    // line) when left == right, top == bottom or a value is not finite.
    bool SetViewport(float left, float right, float top, float bottom, bool notify = true);
    void GetViewport(float& left, float& right, float& top, float& bottom) const;
    void GetDepthRange(float& nearDepth, float& farDepth) const;

    // ---- Matrices and picking ----------------------------------------------------------

    // Rebuilt when the frame (or frustum) changed or the current API differs from the one
    // the cached matrix was built for. Without a current API the projection stays as it is.
    const Matrix4f& GetViewMatrix();
    const Matrix4f& GetProjectionMatrix();

    // The ray through pixel (x, y) of a width x height window (y down from the top row);
    // fromNear starts it on the near plane, tMax receives the parameter of the far plane.
    // False, outputs untouched, for a pixel outside the viewport or a window smaller than
    // 2 x 2 pixels.
    bool GetPickRay(int x, int y, int width, int height, Vector3f& origin, Vector3f& direction,
                    bool fromNear, float* tMax) const;

    // The renderer link; written by Renderer only.
    Renderer* GetRenderer() const { return m_renderer; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }

    bool Perspective;

    // The default frustum extents of each projection, in the order DMin, DMax, UMin, UMax,
    // RMin, RMax.
    static constexpr float PERSPECTIVE_FRUSTUM[6] = {1.0f, 2.0f, -0.5f, 0.5f, -0.5f, 0.5f};
    static constexpr float ORTHOGRAPHIC_FRUSTUM[6] = {-1.0f, 1.0f, -0.5f, 0.5f, -0.5f, 0.5f};

private:
    static bool IsUsableFrustum(float rMin, float rMax, float uMin, float uMax, float dMin,
                                float dMax);
    static bool IsUsableViewport(float left, float right, float top, float bottom);
    void NotifyFrame();
    void NotifyFrustum();

    Vector3f m_location{0.0f, 0.0f, 0.0f};
    Vector3f m_dVector{0.0f, 0.0f, 1.0f};
    Vector3f m_uVector{0.0f, 1.0f, 0.0f};
    Vector3f m_rVector{1.0f, 0.0f, 0.0f};
    Vector3f m_vVector{0.0f, 0.0f, -1.0f};
    float m_dMin, m_dMax, m_uMin, m_uMax, m_rMin, m_rMax;
    float m_portL = 0.0f, m_portR = 1.0f, m_portT = 1.0f, m_portB = 0.0f;
    float m_portN = 0.0f, m_portF = 1.0f;
    Renderer* m_renderer = nullptr;
    Matrix4f m_projectionMatrix;
    bool m_projectionIsCurrent = false;
    int m_projectionAPI = 0;
    Matrix4f m_viewMatrix;
    bool m_viewIsCurrent = false;
    int m_viewAPI = 0;
};

}  // namespace QOR
