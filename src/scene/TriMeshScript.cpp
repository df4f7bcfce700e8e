// QOR.TriMesh, QOR.TriFan and QOR.TriStrip: the triangle kinds add nothing to QOR.Triangles
// but their own indexing messages; scripts get them from generators, loaders and scenes.
#include "scene/TriFan.h"
#include "scene/TriMesh.h"
#include "scene/TriStrip.h"

namespace QOR {

namespace {

constexpr ObjectMethod TRIMESH_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TriMesh),
    ObjectMethod{nullptr, nullptr},
};
constexpr ObjectMethod TRIFAN_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TriFan),
    ObjectMethod{nullptr, nullptr},
};
constexpr ObjectMethod TRISTRIP_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TriStrip),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(TriMesh, Triangles::SCRIPT_CLASS, TRIMESH_METHODS, nullptr, nullptr)
QOR_IMPLEMENT_SCRIPT_CLASS(TriFan, Triangles::SCRIPT_CLASS, TRIFAN_METHODS, nullptr, nullptr)
QOR_IMPLEMENT_SCRIPT_CLASS(TriStrip, Triangles::SCRIPT_CLASS, TRISTRIP_METHODS, nullptr, nullptr)

}  // namespace QOR
