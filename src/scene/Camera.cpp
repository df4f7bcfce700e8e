/*
 * Keeps a camera's frame, frustum and viewport, and turns them into view and projection matrices
 * and pick rays. The setters store values and mark the matrix that depends on them as stale; the
 * matrices are rebuilt on the next request, or when the current renderer API differs from the one
 * they were built for. With notify set, a setter also tells the attached renderer, if there is
 * one. The frame consists of the axes r (right), u (up) and d, with v = -d as the viewing
 * direction, and each change of d has to renew v.
 */
#include "scene/Camera.h"

#include <cmath>

#include "math/Math.h"
#include "math/Matrix3.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Camera, "QOR.Camera", Object)
QOR_IMPLEMENT_FACTORY(Camera)
QOR_REGISTER_FACTORY(Camera)

namespace {

// The version that added the perspective flag.
constexpr StreamVersion VERSION_PERSPECTIVE(4, 10);

// False for infinities as well as for values that are not a number.
bool Finite(float value) { return std::isfinite(value); }

}  // namespace

Camera::Camera(bool perspective) : Perspective(perspective) {
    // Both tables list their extents as d, u, r, each minimum before maximum, the same order the
    // stream record uses.
    const float* extents = perspective ? PERSPECTIVE_FRUSTUM : ORTHOGRAPHIC_FRUSTUM;
    m_dMin = extents[0];
    m_dMax = extents[1];
    m_uMin = extents[2];
    m_uMax = extents[3];
    m_rMin = extents[4];
    m_rMax = extents[5];
    m_viewMatrix(3, 3) = 1.0f;
    // The start frame sits at the origin with d along +z, so the camera looks along -z with +y up.
    SetFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), true);
}

Camera::~Camera() {
    // The renderer holds no reference: it must not keep drawing through a dead camera.
    if (m_renderer) m_renderer->ForgetCamera(this);
}

// ---- Notifications ------------------------------------------------------------------------

void Camera::NotifyFrame() {
    if (m_renderer) m_renderer->OnFrameChange(false);
}

void Camera::NotifyFrustum() {
    if (m_renderer) m_renderer->OnFrustumChange(false);
}

// ---- Frame ----------------------------------------------------------------------------------

void Camera::SetFrame(const Vector3f& location, const Vector3f& dVector, const Vector3f& uVector,
                      const Vector3f& rVector, bool notify) {
    // The flag is cleared whether or not the renderer is notified, so the next GetViewMatrix
    // rebuilds in either case.
    m_viewIsCurrent = false;
    m_location = location;
    m_dVector = dVector;
    m_uVector = uVector;
    m_rVector = rVector;
    // The triple product of three orthonormal axes is 1 or -1 depending on handedness, and the
    // absolute value accepts both. The start frame gives -1. Axes that are all 1.1 long give 1.331
    // in size, beyond the tolerance of 0.01, and are orthonormalized; a small rounding drift is
    // left alone.
    const float triple = m_dVector.Dot(m_uVector.Cross(m_rVector));
    if (std::fabs(1.0f - std::fabs(triple)) > 0.01f) {
        // The columns go in as r, u, d and have to be read back in the same order.
        Matrix3f frame(m_rVector, m_uVector, m_dVector, true);
        frame.Orthonormalize();
        m_rVector = frame.GetColumn(0);
        m_uVector = frame.GetColumn(1);
        m_dVector = frame.GetColumn(2);
    }
    m_vVector = -m_dVector;
    if (notify) NotifyFrame();
}

void Camera::SetLocation(const Vector3f& location, bool notify) {
    m_location = location;
    m_viewIsCurrent = false;
    if (notify) NotifyFrame();
}

// Unlike SetFrame, this takes the axes as they are. The caller has to pass orthonormal ones,
// because GetViewMatrix uses the transposed axes as the inverse rotation.
void Camera::SetAxes(const Vector3f& dVector, const Vector3f& uVector, const Vector3f& rVector,
                     bool notify) {
    m_dVector = dVector;
    m_uVector = uVector;
    m_rVector = rVector;
    m_vVector = -m_dVector;
    m_viewIsCurrent = false;
    if (notify) NotifyFrame();
}

// ---- Frustum, viewport ------------------------------------------------------------------

bool Camera::IsUsableFrustum(float rMin, float rMax, float uMin, float uMax, float dMin,
                             float dMax) {
    // The projection divides by each of the three extents, so equal ends are refused. The ends may
    // come in either order: a minimum above its maximum passes.
    return Finite(rMin) && Finite(rMax) && Finite(uMin) && Finite(uMax) && Finite(dMin) &&
           Finite(dMax) && rMin != rMax && uMin != uMax && dMin != dMax;
}

bool Camera::IsUsableViewport(float left, float right, float top, float bottom) {
    // GetPickRay divides by the viewport's width and height, hence the unequal ends.
    return Finite(left) && Finite(right) && Finite(top) && Finite(bottom) && left != right &&
           top != bottom;
}

bool Camera::SetFrustum(float fovDegrees, float aspect, float dMin, float dMax, bool notify) {
    // The angle is the full vertical one, so half of it spans from the axis to the top edge. With
    // 90 degrees, aspect 1.5 and a near distance of 2, h is 1, uMax is 2 and rMax is 3.
    const float h = std::tan(fovDegrees * 0.5f * Math<float>::DEG_TO_RAD);
    const float uMax = dMin * h;
    const float rMax = aspect * uMax;
    // The check comes before any member is written, so a refused call leaves the old frustum in
    // force. A near distance of 0 fails here as well, because it shrinks uMax and rMax to 0.
    if (!IsUsableFrustum(-rMax, rMax, -uMax, uMax, dMin, dMax)) {
        System::LogFunction(
            "%s:SetFrustum refuses a frustum of no extent (fov %g, aspect %g, near %g, far "
            "%g)\n",
            GetQualifiedName(QN_LOG).c_str(), double(fovDegrees), double(aspect), double(dMin),
            double(dMax));
        return false;
    }
    m_projectionIsCurrent = false;
    m_uMax = uMax;
    m_rMax = rMax;
    m_uMin = -m_uMax;
    m_rMin = -m_rMax;
    m_dMin = dMin;
    m_dMax = dMax;
    if (notify) NotifyFrustum();
    return true;
}

bool Camera::GetFrustum(float& fovDegrees, float& aspect, float& dMin, float& dMax) const {
    // An angle and an aspect can describe only a symmetric frustum; for any other the outputs stay
    // untouched. The exact comparison holds after SetFrustum, which stores the minima as negated
    // maxima.
    if (-m_rMax != m_rMin || -m_uMax != m_uMin) return false;
    // The inverse of SetFrustum: uMax 2 at near distance 2 gives atan(1), 45 degrees, doubled to
    // 90.
    fovDegrees = 2.0f * std::atan(m_uMax / m_dMin) * Math<float>::RAD_TO_DEG;
    aspect = m_rMax / m_uMax;
    dMin = m_dMin;
    dMax = m_dMax;
    return true;
}

// The arguments run r, u, d, while the stream record and the constructor's tables run d, u, r.
bool Camera::SetFrustumExtents(float rMin, float rMax, float uMin, float uMax, float dMin,
                               float dMax, bool notify) {
    if (!IsUsableFrustum(rMin, rMax, uMin, uMax, dMin, dMax)) {
        System::LogFunction(
            "%s:SetFrustum refuses a frustum of no extent (r %g..%g, u %g..%g, d %g..%g)\n",
            GetQualifiedName(QN_LOG).c_str(), double(rMin), double(rMax), double(uMin),
            double(uMax), double(dMin), double(dMax));
        return false;
    }
    m_rMin = rMin;
    m_rMax = rMax;
    m_uMin = uMin;
    m_uMax = uMax;
    m_dMin = dMin;
    m_dMax = dMax;
    m_projectionIsCurrent = false;
    if (notify) NotifyFrustum();
    return true;
}

void Camera::GetFrustumExtents(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin,
                               float& dMax) const {
    rMin = m_rMin;
    rMax = m_rMax;
    uMin = m_uMin;
    uMax = m_uMax;
    dMin = m_dMin;
    dMax = m_dMax;
}

bool Camera::SetViewport(float left, float right, float top, float bottom, bool notify) {
    if (!IsUsableViewport(left, right, top, bottom)) {
        System::LogFunction(
            "%s:SetViewport refuses a viewport of no size (left %g, right %g, top %g, bottom "
            "%g)\n",
            GetQualifiedName(QN_LOG).c_str(), double(left), double(right), double(top),
            double(bottom));
        return false;
    }
    m_portL = left;
    m_portR = right;
    m_portT = top;
    m_portB = bottom;
    // Neither matrix depends on the viewport, so no stale flag is cleared here.
    if (notify && m_renderer) m_renderer->OnViewportChange();
    return true;
}

void Camera::GetViewport(float& left, float& right, float& top, float& bottom) const {
    left = m_portL;
    right = m_portR;
    top = m_portT;
    bottom = m_portB;
}

void Camera::GetDepthRange(float& nearDepth, float& farDepth) const {
    nearDepth = m_portN;
    farDepth = m_portF;
}

// ---- Matrices -------------------------------------------------------------------------------

const Matrix4f& Camera::GetViewMatrix() {
    const int api = Renderer::GetCurrentAPI();
    // The cached matrix is good only for the API it was built for, because the depth axis changes
    // sign between the two.
    if (m_viewIsCurrent && m_viewAPI == api) return m_viewMatrix;
    // Direct3D view space has depth growing ahead of the camera, OpenGL has it falling. With the
    // start axes and the camera at (0, 0, 5), the world origin gets a view z of 5 for Direct3D and
    // of -5 for OpenGL.
    const Vector3f d = api == RA_D3D ? -m_dVector : m_dVector;
    Matrix4f& m = m_viewMatrix;
    for (int r = 0; r < 3; ++r) {
        m(r, 0) = m_rVector[r];
        m(r, 1) = m_uVector[r];
        m(r, 2) = d[r];
        m(r, 3) = 0.0f;
    }
    // The matrix serves row vectors: the axes stand in the columns and the translation in the last
    // row. Each entry is the negated location measured along its axis, which moves the camera to
    // the origin.
    m(3, 0) = -m_rVector.Dot(m_location);
    m(3, 1) = -m_uVector.Dot(m_location);
    m(3, 2) = -d.Dot(m_location);
    m(3, 3) = 1.0f;
    m_viewIsCurrent = true;
    m_viewAPI = api;
    return m_viewMatrix;
}

const Matrix4f& Camera::GetProjectionMatrix() {
    const int api = Renderer::GetCurrentAPI();
    if (m_projectionIsCurrent && m_projectionAPI == api) return m_projectionMatrix;
    m_projectionIsCurrent = true;
    m_projectionAPI = api;
    // For another API the matrix is returned as it stands and counts as current.
    if (api != RA_OPENGL && api != RA_D3D) return m_projectionMatrix;
    const float n = m_dMin, f = m_dMax, l = m_rMin, r = m_rMax, b = m_uMin, t = m_uMax;
    const float ir = 1.0f / (r - l);
    const float iu = 1.0f / (t - b);
    const float id = 1.0f / (f - n);
    const bool d3d = api == RA_D3D;
    float* e = m_projectionMatrix.Data();
    for (int i = 0; i < 16; ++i) e[i] = 0.0f;
    // A perspective scale includes the near distance because the extents are measured on the near
    // plane; an orthographic one depends on the extents alone.
    e[0] = (Perspective ? 2.0f * n : 2.0f) * ir;
    e[5] = (Perspective ? 2.0f * n : 2.0f) * iu;
    if (Perspective) {
        // These terms shift an off-centre frustum and are 0 for a symmetric one. Their sign
        // differs because view z does.
        e[8] = (d3d ? -(r + l) : (r + l)) * ir;
        e[9] = (d3d ? -(t + b) : (t + b)) * iu;
        // Together with e[14] this maps near and far to 0 and 1 for Direct3D and to -1 and 1 for
        // OpenGL. With n = 1 and f = 3, Direct3D gets 1.5 and -1.5: z = 1 gives 0, and z = 3 gives
        // 3, which divided by w = 3 is 1.
        e[10] = d3d ? f * id : -(f + n) * id;
        // This element copies view z into w, negated for OpenGL, so that w is positive ahead of
        // the camera.
        e[11] = d3d ? 1.0f : -1.0f;
        e[14] = d3d ? -f * n * id : -2.0f * f * n * id;
    } else {
        // The same depth ranges without a division by w: for OpenGL with n = 1 and f = 3, e[10] is
        // -1 and e[14] is -2, so z = -1 gives -1 and z = -3 gives 1.
        e[10] = d3d ? id : -2.0f * id;
        e[12] = -(r + l) * ir;
        e[13] = -(t + b) * iu;
        e[14] = d3d ? -n * id : -(f + n) * id;
        e[15] = 1.0f;
    }
    return m_projectionMatrix;
}

// Turns a window pixel into a world ray. The outputs are written only when the result is true, and
// tMax may be null.
bool Camera::GetPickRay(int x, int y, int width, int height, Vector3f& origin, Vector3f& direction,
                        bool fromNear, float* tMax) const {
    // The divisions below are by width - 1 and height - 1, which make the first and last pixels
    // land exactly on 0 and 1.
    if (width < 2 || height < 2) return false;
    const float xf = float(x) / float(width - 1);
    if (xf < m_portL || xf > m_portR) return false;
    // Pixel rows count downward and viewport fractions upward: in a window 481 high, row 0 gives
    // 1, row 240 gives 0.5 and row 480 gives 0.
    const float yf = float(height - 1 - y) / float(height - 1);
    if (yf < m_portB || yf > m_portT) return false;
    // From window fractions to fractions of the viewport, which are then blended between the
    // frustum's edges.
    const float xn = (xf - m_portL) / (m_portR - m_portL);
    const float yn = (yf - m_portB) / (m_portT - m_portB);
    const float rc = (1.0f - xn) * m_rMin + xn * m_rMax;
    const float uc = (1.0f - yn) * m_uMin + yn * m_uMax;
    if (Perspective) {
        // The vector from the camera to the picked point on the near plane.
        Vector3f ray = m_rVector * rc + m_uVector * uc + m_vVector * m_dMin;
        const float length = ray.Length();
        if (length > 0.0f) ray = Vector3f(ray.x / length, ray.y / length, ray.z / length);
        ray.Normalize();
        const float along = m_vVector.Dot(ray);
        // A ray parallel to the near plane meets neither plane.
        if (along == 0.0f) return false;
        Vector3f start = m_location;
        // The near and far distances are measured along v, and a slanted ray needs more length to
        // reach them. With along = 0.8, near 1 and far 100, the planes lie at 1.25 and 125 on the
        // ray; starting from the near plane leaves tMax at 123.75.
        float far = m_dMax / along;
        if (fromNear) {
            const float s = m_dMin / along;
            start += ray * s;
            far -= s;
        }
        origin = start;
        direction = ray;
        if (tMax) *tMax = far;
    } else if (fromNear) {
        direction = m_vVector;
        // Orthographic rays are parallel, so the picked pixel moves the origin and not the
        // direction.
        origin = m_location + m_rVector * rc + m_uVector * uc + m_vVector * m_dMin;
        if (tMax) *tMax = m_dMax - m_dMin;
    } else {
        direction = m_vVector;
        origin = m_location;
        if (tMax) *tMax = m_dMax;
    }
    return true;
}

// ---- Stream, dump, clone ------------------------------------------------------------------

void Camera::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    Vector3f axes[4];
    float frustum[6], port[6];
    // The values go to locals first, so a failed read leaves the camera's members as they were.
    if (!stream.ReadVector3s(4, axes) || !stream.ReadInts(6, frustum) ||
        !stream.ReadInts(6, port)) {
        return;
    }
    m_location = axes[0];
    m_dVector = axes[1];
    m_uVector = axes[2];
    m_rVector = axes[3];
    m_vVector = -m_dVector;
    // The record holds d, u, r and the check takes r, u, d, hence the shuffled indices.
    if (IsUsableFrustum(frustum[4], frustum[5], frustum[2], frustum[3], frustum[0], frustum[1])) {
        m_dMin = frustum[0];
        m_dMax = frustum[1];
        m_uMin = frustum[2];
        m_uMax = frustum[3];
        m_rMin = frustum[4];
        m_rMax = frustum[5];
    } else {
        System::LogFunction("Stream::Load: %s has a frustum of no extent; it keeps the default\n",
                            GetQualifiedName(QN_LOG).c_str());
    }
    if (IsUsableViewport(port[0], port[1], port[2], port[3])) {
        m_portL = port[0];
        m_portR = port[1];
        m_portT = port[2];
        m_portB = port[3];
    } else {
        System::LogFunction(
            "Stream::Load: %s has a viewport of no size; it keeps the whole window\n",
            GetQualifiedName(QN_LOG).c_str());
    }
    m_portN = port[4];
    m_portF = port[5];
    // The members were set directly, not through the setters, so both matrices have to be marked
    // stale here.
    m_viewIsCurrent = m_projectionIsCurrent = false;
    // Older streams have no flag, and the camera keeps the value it was built with.
    if (stream.GetVersion().IsAtLeast(VERSION_PERSPECTIVE)) stream.ReadBool(Perspective);
}

void Camera::Save(Stream& stream) const {
    Object::Save(stream);
    // The order of the three arrays is the record layout and has to match the indices in Load.
    const Vector3f axes[4] = {m_location, m_dVector, m_uVector, m_rVector};
    const float frustum[6] = {m_dMin, m_dMax, m_uMin, m_uMax, m_rMin, m_rMax};
    const float port[6] = {m_portL, m_portR, m_portT, m_portB, m_portN, m_portF};
    stream.WriteVector3s(4, axes);
    stream.WriteInts(6, frustum);
    stream.WriteInts(6, port);
    stream.WriteBool(Perspective);
}

uint64_t Camera::GetDiskUsed(const StreamVersion& version) const {
    // Four vectors of 12 bytes and twelve floats of 4 make 96; the flag adds one byte.
    uint64_t size = Object::GetDiskUsed(version) + 96;
    if (version.IsAtLeast(VERSION_PERSPECTIVE)) size += 1;
    return size;
}

std::unique_ptr<StringTree> Camera::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatBool("perspective =", Perspective));
    tree->Append(StringTree::FormatVector3("location =", m_location));
    tree->Append(StringTree::FormatVector3("d vector =", m_dVector));
    tree->Append(StringTree::FormatVector3("u vector =", m_uVector));
    tree->Append(StringTree::FormatVector3("r vector =", m_rVector));
    const struct {
        const char* label;
        float value;
    } lines[] = {{"dmin =", m_dMin},    {"dmax =", m_dMax},    {"umin =", m_uMin},
                 {"umax =", m_uMax},    {"rmin =", m_rMin},    {"rmax =", m_rMax},
                 {"port L =", m_portL}, {"port R =", m_portR}, {"port T =", m_portT},
                 {"port B =", m_portB}, {"port N =", m_portN}, {"port F =", m_portF}};
    for (const auto& line : lines) tree->Append(StringTree::FormatFloat(line.label, line.value));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

void Camera::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The constructor argument is only a start value: CloneData overwrites the extents and the
    // flag.
    ObjectPointer<Camera> copy = new Camera(true);
    CloneData(copy, map);
    clone = copy.Get();
}

void Camera::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    auto* copy = DynamicCast<Camera>(clone);
    if (!copy) return;
    // SetFrame also renews the copy's v vector and marks its view matrix stale.
    copy->SetFrame(m_location, m_dVector, m_uVector, m_rVector, true);
    copy->m_dMin = m_dMin;
    copy->m_dMax = m_dMax;
    copy->m_uMin = m_uMin;
    copy->m_uMax = m_uMax;
    copy->m_rMin = m_rMin;
    copy->m_rMax = m_rMax;
    // The extents were written past SetFrustumExtents, so the projection has to be marked stale by
    // hand.
    copy->m_projectionIsCurrent = false;
    copy->m_portL = m_portL;
    copy->m_portR = m_portR;
    copy->m_portT = m_portT;
    copy->m_portB = m_portB;
    copy->Perspective = Perspective;
}

}  // namespace QOR
