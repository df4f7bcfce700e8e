// Feeds arbitrary bytes to the content reader of geometries: control points and layers with
// every kind of element. What was read must write out and read back into the same bytes. The
// bytes after the content become polygons over the points read (a size, then that many
// control-point indices, each an int32), which are triangulated: whatever the points (NaN and
// infinities included) and the indices, every polygon of three corners or more gives n - 2
// triangles and nothing outside the result is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxMesh.h"

using namespace QOR::Fbx;

namespace {

// Polygons of at most this many corners, this many in all: the run stays short.
constexpr int32_t MAX_CORNERS = 64;
constexpr int MAX_POLYGONS = 256;

void ReadBack(KFbxSdkManager* manager, KFbxMesh* mesh) {
    KFbxMemoryStream written;
    if (!mesh->WriteContent(written)) std::abort();
    KFbxMesh* again = KFbxMesh::Create(manager, "again");
    KFbxMemoryStream reading(written.GetBytes().data(), written.GetBytes().size());
    if (!again->ReadContent(reading) || reading.GetRemaining() != 0) std::abort();
    KFbxMemoryStream rewritten;
    if (!again->WriteContent(rewritten) || rewritten.GetBytes() != written.GetBytes()) std::abort();
    again->Destroy();
}

void Triangulate(KFbxSdkManager* manager, KFbxMesh* mesh, KFbxMemoryStream& rest) {
    int expected = 0;
    for (int polygon = 0; polygon < MAX_POLYGONS; ++polygon) {
        int32_t size = 0;
        if (rest.Read(&size, sizeof size) != int(sizeof size)) break;
        size = int32_t(uint32_t(size) % uint32_t(MAX_CORNERS));
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int32_t k = 0; k < size; ++k) {
            int32_t point = 0;
            rest.Read(&point, sizeof point);
            mesh->AddPolygon(point);
        }
        if (size >= 3) expected += size - 2;
    }
    KFbxGeometryConverter converter(manager);
    bool status = false;
    KFbxMesh* triangles = converter.TriangulateMesh(mesh, &status);
    if (!triangles || !status || triangles->GetPolygonCount() != expected) std::abort();
    if (triangles->GetPolygonVertexCount() != 3 * expected) std::abort();
    triangles->Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    if (!manager) std::abort();
    KFbxMesh* mesh = KFbxMesh::Create(manager, "fuzz");
    KFbxMemoryStream stream(data, size);
    if (mesh->ReadContent(stream)) {
        ReadBack(manager, mesh);
        Triangulate(manager, mesh, stream);
    }
    mesh->Destroy();
    return 0;
}
