// The 3DS writer's meshes and materials.
#include <algorithm>
#include <cmath>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// The grey of the material that a textured mesh without materials receives.
constexpr float DEFAULT_GREY = 0.588f;

// Entry index of an element with an index array, or the index itself.
template <typename Element> int Indexed(const Element* element, int index) {
    // A direct element uses the index as it is, unchecked against the direct array, so callers
    // compare the result with GetCount or pass it to a lookup that checks it. An index beyond the
    // index array gives -1.
    if (!element || index < 0) return -1;
    if (element->GetReferenceMode() == E::ReferenceDirect) return index;
    const auto& indices = element->GetIndexArray();
    return index < indices.GetCount() ? indices.GetAt(index) : -1;
}

// The polygon's triangles as corner triples: (0, 1, 2), (2, 3, 0), (0, 3, n-1), (3, 4, n-1),
// (n-1, 4, n-2), ... advancing from the front and from the back in turn.
std::vector<std::array<int, 3>> Zigzag(int n) {
    // A polygon of n corners gives n - 2 triangles. For n = 6 the result is (0, 1, 2), (2, 3, 0),
    // (0, 3, 5), (3, 4, 5); fewer than 3 corners give none.
    std::vector<std::array<int, 3>> triangles;
    if (n < 3) return triangles;
    triangles.push_back({0, 1, 2});
    if (n > 3) triangles.push_back({2, 3, 0});
    // The edge from front to back bounds the part still uncovered. An even step moves back by one
    // corner, an odd step moves front.
    int front = 3, back = 0;
    for (int k = 2; k < n - 2; ++k) {
        if (k % 2 == 0) {
            // Corner 0 wraps to n - 1, so the first even step for n = 7 is (0, 3, 6) and the next
            // one (6, 4, 5).
            const int next = back == 0 ? n - 1 : back - 1;
            triangles.push_back({back, front, next});
            back = next;
        } else {
            triangles.push_back({front, front + 1, back});
            ++front;
        }
    }
    return triangles;
}

// The material index of a polygon by the layer's material element; 0 without one.
int PolygonMaterial(const KFbxLayerElementMaterial* materials, int polygon) {
    // An index array that is too short also falls back to material 0. The result may still lie
    // outside the node's materials; ConvertMesh checks that.
    if (!materials) return 0;
    const auto& indices = materials->GetIndexArray();
    switch (materials->GetMappingMode()) {
        case E::MappingAllSame:
            return indices.GetCount() > 0 ? indices.GetAt(0) : 0;
        case E::MappingByPolygon:
            return polygon < indices.GetCount() ? indices.GetAt(polygon) : 0;
        default:
            return 0;
    }
}

// The box of the points in x and y, for coordinates planar over the whole mesh.
void PlanarBounds(const KFbxVector4* points, int count, double& minX, double& minY, double& width,
                  double& height) {
    // Needs at least one point, which ConvertMesh ensures by returning early. Points that share an
    // x or y give a width or height of 0, so the caller has to test before dividing.
    double maxX = points[0][0], maxY = points[0][1];
    minX = maxX;
    minY = maxY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i][0]);
        maxX = std::max(maxX, points[i][0]);
        minY = std::min(minY, points[i][1]);
        maxY = std::max(maxY, points[i][1]);
    }
    width = maxX - minX;
    height = maxY - minY;
}

// The control point of each vertex: one vertex per control point, or one per polygon
// corner when split.
std::vector<int> VertexPoints(const KFbxMesh& mesh, bool split) {
    // When split, the vertices follow polygon order and then corner order: a triangle and a quad
    // give vertices 0 to 2 and 3 to 6. ConvertMesh computes the same numbers from a running corner
    // count, so both must keep this order.
    std::vector<int> vertexPoint;
    if (split) {
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int c = 0; c < mesh.GetPolygonSize(p); ++c)
                vertexPoint.push_back(mesh.GetPolygonVertex(p, c));
    } else {
        for (int i = 0; i < mesh.GetControlPointsCount(); ++i) vertexPoint.push_back(i);
    }
    return vertexPoint;
}

// The texture a polygon shows by a layer's texture element; -1 for none.
int TextureIndex(const KFbxLayerElementTexture* element, int polygon) {
    // Mappings other than one for all or one per polygon count as no texture. The index is not
    // checked against the texture list here; MeshView::Texture does that.
    if (!element) return -1;
    if (element->GetMappingMode() == E::MappingAllSame) return Indexed(element, 0);
    if (element->GetMappingMode() == E::MappingByPolygon) return Indexed(element, polygon);
    return -1;
}

// A triangle is flat when the normal of each corner (by control point) is its face normal.
bool IsFlat(const KFbxLayerElementNormal* normals, const KFbxVector4* points, int a, int b, int c) {
    // Without normals by control point nothing counts as flat, and the triangle stays in the
    // common smoothing group.
    if (!normals || normals->GetMappingMode() != E::MappingByControlPoint) return false;
    KFbxVector4 normal = (points[b] - points[a]).CrossProduct(points[c] - points[a]);
    normal.Normalize();
    for (const int corner : {a, b, c}) {
        const int index = Indexed(normals, corner);
        if (index < 0 || index >= normals->GetDirectArray().GetCount()) return false;
        const KFbxVector4 n = normals->GetDirectArray().GetAt(index);
        // The negated comparison makes a NaN component count as different, so such a triangle is
        // not flat.
        for (int axis = 0; axis < 3; ++axis)
            if (!(std::fabs(n[axis] - normal[axis]) <= 1e-6)) return false;
    }
    return true;
}

// A map is written for a texture only if it passes here. BuildMaterial drops or replaces the
// others.
bool Usable(const KFbxTexture* texture) {
    return texture && texture->GetMappingType() == KFbxTexture::eUV &&
           texture->TextureTypeUse.GetIntValue() == 0 && texture->GetFileName()[0] != '\0';
}

}  // namespace

// What one mesh conversion reads: the node, the mesh, its diffuse textures and the materials.
struct KFbxWriter3DS::MeshView {
    // The pointers are borrowed, and the view lives no longer than the ConvertMesh call that fills
    // it.
    KFbxNode* mNode = nullptr;
    KFbxMesh* mMesh = nullptr;
    const KFbxLayerElementTexture* mTextureElements[2] = {nullptr, nullptr};
    // The position in this list is the texture index that faces, group cells and composed material
    // names use. Entries may be null.
    std::vector<KFbxTexture*> mTextures;
    // The textures come from the materials (one per material, by the polygon's material).
    bool mByMaterial = false;
    // The node has no material and gets the grey "Default".
    bool mDefaultMaterial = false;

    // Indices outside the list, -1 included, give null, so callers can pass the result of
    // TextureIndex unchecked.
    KFbxTexture* Texture(int index) const {
        return index >= 0 && index < int(mTextures.size()) ? mTextures[size_t(index)] : nullptr;
    }
    // The index is not checked here; ConvertMesh has already brought it into the node's range.
    KFbxSurfaceMaterial* Material(int index) const {
        return mDefaultMaterial ? nullptr : mNode->GetMaterial(index);
    }
};

// One triangle on its way from polygon to object. Its material and texture indices form the key of
// its group cell.
struct KFbxWriter3DS::Face {
    // Indices into the mesh-wide vertex list. When the mesh is cut into several objects, they are
    // overwritten with indices into the vertices of the object that holds the face.
    int mCorners[3];
    uint32_t mSmoothing;
    // The texture indices are -1 for none. Once ConvertMesh has filled a face, a second texture
    // without a first does not occur.
    int mMaterial, mFirst, mSecond;
};

// Translation, rotation and scaling are converted to the file's axes one by one and then composed,
// so the matrix is in the same space as the vertices from ConvertPosition.
Matrix3ds KFbxWriter3DS::MeshMatrix(const Transform& transform) {
    KFbxMatrix toFile;
    const Point3ds t = ConvertPosition(transform.mTranslation);
    const Point3ds s = ConvertScale(transform.mScaling);
    toFile.SetTRS(KFbxVector4(t[0], t[1], t[2]), ConvertRotation(transform.mRotation),
                  KFbxVector4(s[0], s[1], s[2]));
    Matrix3ds meshMatrix;
    // The fourth column is dropped and the rest stored row by row: row 3 lands in elements 9 to
    // 11.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            meshMatrix[size_t(row * 3 + column)] = float(toFile[row][column]);
    return meshMatrix;
}

// The groups: every (material, first, second) that faces use, in that order.
KFbxWriter3DS::GroupCellList KFbxWriter3DS::GroupCells(const std::vector<Face>& faces) {
    GroupCellList cells;
    for (const Face& face : faces) cells.push_back({face.mMaterial, face.mFirst, face.mSecond});
    std::sort(cells.begin(), cells.end(), [](const auto& x, const auto& y) {
        // No texture (-1) sorts after every texture.
        const auto key = [](const std::array<int, 3>& c) {
            // As unsigned, -1 becomes the largest value. Cells (0, -1, -1), (0, 1, -1) and (0, 0,
            // -1) are therefore ordered (0, 0, -1), (0, 1, -1), (0, -1, -1).
            return std::array<unsigned, 3>{unsigned(c[0]), unsigned(c[1]), unsigned(c[2])};
        };
        return key(x) < key(y);
    });
    // Unique removes equal neighbours only, so the sort has to come first.
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// Turns one mesh into file objects in four steps: gather the textures, lay out the vertices, cut
// the polygons into triangles with their material and texture keys, then write a material per
// distinct key and pack the triangles into objects. Faces refer to mesh-wide vertices until the
// last step. The result is empty when the mesh has no polygons or points or when no triangle
// survives.
std::vector<MeshObject3ds> KFbxWriter3DS::ConvertMesh(KFbxNode* node, KFbxMesh& mesh,
                                                      const Transform& transform) {
    MeshView view;
    view.mNode = node;
    view.mMesh = &mesh;
    KFbxLayer* layer0 = mesh.GetLayer(0);
    KFbxLayer* layer1 = mesh.GetLayer(1);
    view.mTextureElements[0] = layer0 ? layer0->GetTextures(E::KindDiffuse) : nullptr;
    view.mTextureElements[1] = layer1 ? layer1->GetTextures(E::KindDiffuse) : nullptr;
    // Diffuse textures on the first layer win. The textures recorded for the node's materials
    // serve only when that element is absent; an element that is present but empty also keeps them
    // out.
    if (view.mTextureElements[0]) {
        const auto& direct = view.mTextureElements[0]->GetDirectArray();
        for (int i = 0; i < direct.GetCount(); ++i) view.mTextures.push_back(direct.GetAt(i));
    } else if (const auto found = mMaterialTextures.find(node); found != mMaterialTextures.end()) {
        view.mTextures = found->second;
        view.mByMaterial = true;
    }
    const bool textured = OptionOn(TEXTURE) && !view.mTextures.empty();
    const KFbxLayerElementUV* uvs = layer0 ? layer0->GetUVs() : nullptr;
    const bool byCorner = uvs && uvs->GetMappingMode() == E::MappingByPolygonVertex;
    // Splitting lets corners at one control point keep different coordinates. Without it they
    // share a vertex, and the last polygon visited decides its coordinates.
    const bool split = textured && byCorner && OptionOn(UVS_BY_POLYGON);
    const int polygons = mesh.GetPolygonCount();
    const int points = mesh.GetControlPointsCount();
    // This return comes before the counter, so an empty mesh uses up no number, and it ensures the
    // first point that PlanarBounds reads.
    if (polygons == 0 || points == 0 || !mesh.GetControlPoints()) return {};
    ++mMeshCounter;
    // A node with neither materials nor textures gets no default; its material count is then 0 and
    // its faces are written without groups.
    view.mDefaultMaterial = node->GetMaterialCount() == 0 && !view.mTextures.empty();
    const int materialCount = view.mDefaultMaterial ? 1 : node->GetMaterialCount();

    const Matrix3ds meshMatrix = MeshMatrix(transform);
    // The vertices are moved by the scene's own transform and converted to the file's axes
    // afterwards, so this matrix takes the unconverted values, unlike MeshMatrix.
    KFbxMatrix local;
    local.SetTRS(transform.mTranslation, transform.mRotation, transform.mScaling);

    // Vertices: one per control point, or one per polygon corner when split.
    const KFbxVector4* controlPoints = mesh.GetControlPoints();
    const std::vector<int> vertexPoint = VertexPoints(mesh, split);
    std::vector<Point3ds> positions(vertexPoint.size());
    // Vertices for which no valid coordinate is found stay at (0, 0).
    std::vector<std::array<float, 2>> coordinates(vertexPoint.size(), {0.0f, 0.0f});
    double minX = 0, minY = 0, width = 1, height = 1;
    const int uvMapping = uvs ? int(uvs->GetMappingMode()) : 0;
    if (textured && uvMapping == E::MappingAllSame)
        PlanarBounds(controlPoints, points, minX, minY, width, height);
    for (size_t v = 0; v < vertexPoint.size(); ++v) {
        const int point = vertexPoint[v];
        // The vertex keeps its place in the list even though its point is invalid, because
        // skipping it would shift the numbers of those after it. Triangles that use it are dropped
        // below.
        if (point < 0 || point >= points) continue;
        const KFbxVector4 p = local.MultVector(controlPoints[point]);
        positions[v] = ConvertPosition(p);
        if (!textured) continue;
        // Coordinates by polygon corner are not handled here: they need the polygon and are filled
        // in while the faces are built.
        if (uvMapping == E::MappingByControlPoint) {
            const int index = Indexed(uvs, point);
            if (index >= 0 && index < uvs->GetDirectArray().GetCount()) {
                const KFbxVector2 uv = uvs->GetDirectArray().GetAt(index);
                coordinates[v] = {float(uv[0]), float(uv[1])};
            }
        } else if (uvMapping == E::MappingAllSame) {
            // A box without width or height gives 0 for that coordinate in place of a division by
            // zero.
            coordinates[v] = {float(width != 0 ? (p[0] - minX) / width : 0),
                              float(height != 0 ? (p[1] - minY) / height : 0)};
        }
    }

    // Faces, their smoothing and their (material, first, second texture) triples.
    const KFbxLayerElementNormal* normals = layer0 ? layer0->GetNormals() : nullptr;
    const KFbxLayerElementMaterial* materials = layer0 ? layer0->GetMaterials() : nullptr;
    const bool twoTextureLayers = view.mTextureElements[1] && view.mTextures.size() > 1;
    // Groups need the option and at least one material, the default one included. Without them no
    // textures are assigned to faces and no materials are written.
    const bool groups = OptionOn(MATERIAL) && materialCount > 0;
    std::vector<Face> faces;
    // Triangles that are not flat share value 1. Flat ones get a bit of their own, 4, 16, 64 and
    // so on up to 1 << 30, so that they do not smooth with their neighbours; after those 15 values
    // the rest get 0, which means no smoothing.
    uint32_t flatValue = 4;
    for (int p = 0, firstCorner = 0; p < polygons; ++p) {
        const int size = mesh.GetPolygonSize(p);
        std::vector<int> vertices(size_t(std::max(size, 0)));
        for (int c = 0; c < size; ++c) {
            const int point = mesh.GetPolygonVertex(p, c);
            // Repeats the numbering of VertexPoints: after a triangle and a quad firstCorner is 7,
            // so corner 2 of the next polygon is vertex 9.
            vertices[size_t(c)] = split ? firstCorner + c : point;
            // The range check on the point matters when the mesh is not split, since the point is
            // then itself the index into coordinates. With byCorner true, uvs is not null.
            if (byCorner && textured && point >= 0 && point < points) {
                const int index = mesh.GetTextureUVIndex(p, c);
                if (index >= 0 && index < uvs->GetDirectArray().GetCount()) {
                    const KFbxVector2 uv = uvs->GetDirectArray().GetAt(index);
                    // With textures taken from materials the first layer has no texture element,
                    // so this lookup gives null and U and V are not swapped.
                    const KFbxTexture* texture =
                        view.Texture(TextureIndex(view.mTextureElements[0], p));
                    const bool swap = split && texture && texture->GetSwapUV();
                    coordinates[size_t(vertices[size_t(c)])] = {float(uv[swap ? 1 : 0]),
                                                                float(uv[swap ? 0 : 1])};
                }
            }
        }
        // Advances for polygons of one or two corners too: they yield no triangle, but
        // VertexPoints has made vertices for them.
        firstCorner += std::max(size, 0);
        int material = view.mDefaultMaterial ? 0 : PolygonMaterial(materials, p);
        // An index the node does not have falls back to the first material, which keeps
        // BuildMaterial within the node's range.
        if (material < 0 || material >= materialCount) material = 0;
        int first = -1, second = -1;
        if (textured && groups) {
            if (view.mByMaterial) {
                // Textures from materials are stored one per material, so the material index is
                // the texture index as well.
                first = view.Texture(material) ? material : -1;
            } else {
                first = TextureIndex(view.mTextureElements[0], p);
                if (twoTextureLayers) second = TextureIndex(view.mTextureElements[1], p);
            }
            // Indices without a texture behind them become -1 first, and then a lone second
            // texture moves to the first place: (-1, 2) becomes (2, -1). Equal looks thus share
            // one cell.
            if (!view.Texture(first)) first = -1;
            if (!view.Texture(second)) second = -1;
            if (first < 0) std::swap(first, second);
        }
        for (const auto& triangle : Zigzag(size)) {
            Face face{{vertices[size_t(triangle[0])], vertices[size_t(triangle[1])],
                       vertices[size_t(triangle[2])]},
                      1,
                      material,
                      first,
                      second};
            // The corners of the face may be split vertices, while the range and flatness checks
            // need control points, so these are read again from the mesh.
            const int a = mesh.GetPolygonVertex(p, triangle[0]);
            const int b = mesh.GetPolygonVertex(p, triangle[1]);
            const int c = mesh.GetPolygonVertex(p, triangle[2]);
            if (a < 0 || b < 0 || c < 0 || a >= points || b >= points || c >= points) continue;
            if (IsFlat(normals, controlPoints, a, b, c)) {
                // Set before the corners are mirrored; the test uses a, b and c in the scene's
                // winding, which is the one the normals belong to.
                face.mSmoothing = flatValue;
                flatValue = flatValue == 0 || flatValue >= (1u << 30) ? 0 : flatValue * 4;
            }
            // A left-handed scene is mirrored into the file: the corners turn the other way
            // so that the face keeps its front.
            if (mAxes.Mirrors()) std::swap(face.mCorners[1], face.mCorners[2]);
            faces.push_back(face);
        }
    }

    // Cells, groupNames and the members lists in flush run in parallel: entry g of each belongs to
    // the same group.
    const std::vector<std::array<int, 3>> cells = groups ? GroupCells(faces) : GroupCellList();
    std::vector<std::string> groupNames;
    for (const auto& cell : cells) {
        // Besides filling the record, this copies texture files that were not copied before, so it
        // runs once per cell and not once per object.
        const Material3ds material = BuildMaterial(view, cell[0], cell[1], cell[2]);
        PutMaterial3ds(mDatabase, material);
        groupNames.push_back(material.name.substr(0, 15));
    }

    // The objects, each of at most MAX_OBJECT_ITEMS vertices and faces.
    std::vector<MeshObject3ds> objects;
    // A mesh that fits goes out as one object, including vertices that no face uses. Otherwise the
    // faces are packed in order, and unused vertices are left out.
    const bool whole =
        vertexPoint.size() <= size_t(MAX_OBJECT_ITEMS) && faces.size() <= size_t(MAX_OBJECT_ITEMS);
    // Index of a mesh vertex within the object being filled, or -1 while that object does not
    // contain it.
    std::vector<int> remap(vertexPoint.size(), -1);
    std::vector<size_t> objectFaces;
    std::vector<int> objectVertices;
    // Emits the collected faces and vertices as one object and empties both lists. It does nothing
    // without faces, so the final call adds no empty object.
    const auto flush = [&] {
        if (objectFaces.empty()) return;
        MeshObject3ds object;
        InitMesh3ds(object, 0, 0, 0);
        std::string name = NameOf(node).substr(0, 10);
        // The first object takes the node's name. Later ones ask the renaming strategy, which
        // turns Box into Box1 if Box is already recorded there.
        if (!objects.empty()) {
            KString numbered = name.c_str();
            mRenaming.RenameWithLimit(numbered, KRenamingStrategy3DS::OBJECT_NAME_LIMIT);
            name = std::string(numbered.GetBuffer()).substr(0, 10);
        }
        object.name = name;
        object.fast = true;
        object.mesh_matrix = meshMatrix;
        for (const int v : objectVertices) {
            object.vertices.push_back(positions[size_t(v)]);
            object.texture_vertices.push_back(coordinates[size_t(v)]);
            // Resets just the vertices of this object, so that the next one adds its own copies. A
            // vertex used on both sides of a cut is written twice.
            if (!whole) remap[size_t(v)] = -1;
        }
        object.vertex_flags.assign(object.vertices.size(), 0);
        std::vector<std::vector<uint16_t>> members(cells.size());
        for (size_t f = 0; f < objectFaces.size(); ++f) {
            const Face& face = faces[objectFaces[f]];
            // By now the corners index this object's own vertices, either because the mesh is
            // whole or because they were remapped. They stay below MAX_OBJECT_ITEMS, and the
            // 16-bit casts rely on that.
            object.faces.push_back({uint16_t(face.mCorners[0]), uint16_t(face.mCorners[1]),
                                    uint16_t(face.mCorners[2]), 7});
            object.smoothing_groups.push_back(face.mSmoothing);
            const std::array<int, 3> key{face.mMaterial, face.mFirst, face.mSecond};
            const auto cell = std::find(cells.begin(), cells.end(), key);
            // The group stores the face's number within this object, not its number in the mesh.
            if (cell != cells.end()) members[size_t(cell - cells.begin())].push_back(uint16_t(f));
        }
        // Groups without faces in this object are left out, so a cut mesh names in each object
        // just the materials used there.
        for (size_t g = 0; g < cells.size(); ++g)
            if (!members[g].empty()) object.groups.push_back({groupNames[g], members[g]});
        objects.push_back(std::move(object));
        objectFaces.clear();
        objectVertices.clear();
    };
    if (whole) {
        // One object keeps the vertices in their order.
        for (size_t v = 0; v < vertexPoint.size(); ++v) objectVertices.push_back(int(v));
        for (size_t f = 0; f < faces.size(); ++f) objectFaces.push_back(f);
    }
    for (size_t f = 0; f < faces.size() && !whole; ++f) {
        Face& face = faces[f];
        int added = 0;
        // Counts the corners the current object lacks. A vertex that occurs twice in the triangle
        // is counted twice, which at worst starts a new object early.
        for (const int v : face.mCorners) added += remap[size_t(v)] < 0 ? 1 : 0;
        // Decided before the face is added, as a triangle cannot be spread over two objects. With
        // one vertex of room left, a triangle that needs two new ones starts the next object.
        if (objectFaces.size() + 1 > size_t(MAX_OBJECT_ITEMS) ||
            objectVertices.size() + size_t(added) > size_t(MAX_OBJECT_ITEMS))
            flush();
        // Runs after a possible flush, which has cleared remap; the three corners are then looked
        // up afresh. The corners may be rewritten only after this loop, because objectVertices
        // must hold mesh-wide indices.
        for (int& v : face.mCorners) {
            if (remap[size_t(v)] < 0) {
                remap[size_t(v)] = int(objectVertices.size());
                objectVertices.push_back(v);
            }
        }
        objectFaces.push_back(f);
        // Corners become indices of the object's own vertices.
        for (int& v : face.mCorners) v = remap[size_t(v)];
    }
    // Emits the whole mesh, or the last, partly filled object.
    flush();
    return objects;
}

// Builds the record for one group cell. The indices come from a face key, so the material index is
// in range, and the texture indices are valid or -1.
Material3ds KFbxWriter3DS::BuildMaterial(const MeshView& view, int materialIndex, int first,
                                         int second) {
    KFbxSurfaceMaterial* material = view.Material(materialIndex);
    KFbxTexture* texture1 = view.Texture(first);
    KFbxTexture* texture2 = view.Texture(second);
    if (!Usable(texture2)) texture2 = nullptr;
    // After these two lines a null texture1 means that there is no map at all. If just the second
    // texture is usable, it fills both maps.
    if (!Usable(texture1)) texture1 = texture2;
    for (KFbxTexture* texture : {texture1, texture2})
        if (texture && std::find(mCopiedTextures.begin(), mCopiedTextures.end(),
                                 texture->GetFileName()) == mCopiedTextures.end()) {
            // The name is noted before the copy, so a file whose copy fails is not tried again for
            // the next material.
            mCopiedTextures.push_back(texture->GetFileName());
            CopyTextureFile(texture->GetFileName());
        }
    Material3ds record;
    InitMaterial3ds(record);
    std::string name = view.mDefaultMaterial ? "Default" : NameOf(material);
    if (view.mDefaultMaterial) {
        record.ambient = record.diffuse = {DEFAULT_GREY, DEFAULT_GREY, DEFAULT_GREY};
    } else if (material) {
        // Every class by its properties; a missing factor counts as 1.
        const auto value = [&](const char* property, double& out) {
            const KFbxProperty found = material->FindProperty(property);
            if (found.IsValid()) out = found.GetDoubleValue();
            return found.IsValid();
        };
        const auto colour = [&](const char* property, KFbxDouble3& out) {
            const KFbxProperty found = material->FindProperty(property);
            if (found.IsValid()) out = found.GetDouble3();
            return found.IsValid();
        };
        const auto scaled = [](const KFbxDouble3& c, double factor) {
            return Point3ds{float(c.mData[0] * factor), float(c.mData[1] * factor),
                            float(c.mData[2] * factor)};
        };
        const auto mean = [](const KFbxDouble3& c) {
            return (c.mData[0] + c.mData[1] + c.mData[2]) / 3.0;
        };
        KFbxDouble3 c;
        double factor = 1.0;
        if (colour("AmbientColor", c)) {
            // Factor is shared by the steps below and must be set back to 1, or a diffuse colour
            // without a factor would take over the ambient one.
            factor = 1.0;
            value("AmbientFactor", factor);
            record.ambient = scaled(c, factor);
        }
        if (colour("DiffuseColor", c)) {
            factor = 1.0;
            value("DiffuseFactor", factor);
            record.diffuse = scaled(c, factor);
        }
        if (colour("SpecularColor", c)) record.specular = scaled(c, 1.0);
        if (value("SpecularFactor", factor)) record.shininess_strength = float(factor * 0.75);
        // The exponent is mapped by its logarithm: 32 gives 5 / 10 = 0.5, 1024 and above give 1,
        // and 1 or less gives 0. The test for a positive value keeps zero away from log2.
        if (double exponent = 0; value("ShininessExponent", exponent))
            record.shininess =
                float(std::clamp(exponent > 0 ? std::log2(exponent) / 10.0 : 0.0, 0.0, 1.0));
        // Reduces a colour and its factor to one number: (0.2, 0.4, 0.6) with factor 0.5 gives 0.4
        // * 0.5 = 0.2, and the factor alone gives 0.5. With neither property the initial value of
        // the record stays.
        const auto meanTimesFactor = [&](const char* colourName, const char* factorName,
                                         float& out) {
            KFbxDouble3 meanColour;
            double meanFactor = 1.0;
            const bool hasColour = colour(colourName, meanColour);
            const bool hasFactor = value(factorName, meanFactor);
            if (hasColour || hasFactor)
                out = float((hasColour ? mean(meanColour) : 1.0) * meanFactor);
        };
        meanTimesFactor("TransparentColor", "TransparencyFactor", record.transparency);
        meanTimesFactor("EmissiveColor", "EmissiveFactor", record.self_illumination);
        record.shading = 3;
    }
    record.two_sided = true;
    if (texture1) {
        // In the third mesh, material 0 with texture 1 becomes 3.Mat0Tex1, and with texture 2 on
        // top 3.Mat0T1T2. The mesh number is there because texture indices count within one mesh.
        const std::string composed =
            std::to_string(mMeshCounter) + ".Mat" + std::to_string(materialIndex) +
            (texture2
                 ? "T" + std::to_string(first < 0 ? second : first) + "T" + std::to_string(second)
                 : "Tex" + std::to_string(first < 0 ? second : first));
        // A composed name of 15 or more characters is not cut, since that would lose the texture
        // numbers at its end; the material's own name is used in its place.
        record.name = composed.size() < 15 ? composed : name.substr(0, 15);
    } else {
        record.name = name.substr(0, 15);
    }
    if (texture1) {
        PlaceMap(record.texture, *texture1, record.name);
        record.texture.percent = 1.0f;
    }
    if (texture2) {
        PlaceMap(record.texture2, *texture2, record.name);
        // The second map is weighted by its alpha, halved for blend mode 1: 0.8 becomes 0.4.
        record.texture2.percent =
            float(texture2->GetDefaultAlpha() * (texture2->GetBlendMode() == 1 ? 0.5 : 1.0));
    }
    return record;
}

// Fills in the file name and the placement of one map. The material name serves just for the
// message about a shortened file name.
void KFbxWriter3DS::PlaceMap(TextureMap3ds& map, const KFbxTexture& texture,
                             const std::string& material) {
    const std::string stored = texture.GetFileName();
    // A short stored name goes in unchanged, with any folder it contains. Longer ones are reduced
    // to the file name, which is shortened if it exceeds 12 characters.
    if (stored.size() <= 11) {
        map.name = stored;
    } else {
        const KString part = KFbxPath::GetFileName(stored.c_str(), true);
        if (part.GetLen() <= 12) {
            map.name = part.GetBuffer();
        } else {
            KString shortName = part;
            ShortenTo83(shortName);
            // ShortenTo83 keeps everything from the first dot on, so a long extension can still
            // exceed 12 characters; this cut enforces the limit.
            map.name = std::string(shortName.GetBuffer()).substr(0, 12);
            mMessage += ("Texture filename: \"" + std::string(part.GetBuffer()) +
                         "\" is too long.\nTexture filename changed to: \"" + map.name +
                         "\" in material \"" + material + "\" by \"" + stored +
                         "\" in order to function properly.\n\n")
                            .c_str();
        }
    }
    const double su = texture.GetScaleU(), sv = texture.GetScaleV();
    const double tu = texture.GetTranslationU(), tv = texture.GetTranslationV();
    const double w = texture.GetRotationW();
    map.u_scale = float(su);
    map.v_scale = float(sv);
    map.tiling = texture.GetWrapModeU() == 1 ? 2 : 1;
    // The offsets divide by both scales, so with a zero scale they keep the values they had on
    // entry.
    if (su == 0 || sv == 0) return;
    // The placement turns about the texture's centre: 0.5 is taken off before the rotation and
    // again after it, and V changes sign.
    if (w != 0) {
        KFbxMatrix rotation;
        KFbxMatrix::SetEulerRotation(rotation, 0, 0, -w);
        const KFbxVector4 p =
            rotation.MultVector(KFbxVector4(-(tu - 0.5) / su, -(tv - 0.5) / sv, 0));
        map.u_offset = float(p[0] - 0.5);
        map.v_offset = float(-(p[1] - 0.5));
        map.rotation = float(-w);
    } else {
        // This is what the rotated formula gives for angle 0. With scale 2 and no translation the
        // offsets are -0.25 in U and 0.25 in V.
        map.u_offset = float(-tu / su - (1 - 1 / su) / 2);
        map.v_offset = float(tv / sv + (1 - 1 / sv) / 2);
    }
}

// Puts the copy into the folder of the file being written, under a name shortened by the same rule
// as in PlaceMap. Returns the result of the copy, which BuildMaterial ignores.
bool KFbxWriter3DS::CopyTextureFile(const char* fileName) {
    KString shortName = KFbxPath::GetFileName(fileName, true);
    ShortenTo83(shortName);
    const KString folder = KFbxPath::GetFolderName(mFileName.GetBuffer());
    const KString destination = KFbxPath::BindAndClean(folder.GetBuffer(), shortName.GetBuffer());
    return KFbxCopyTextureFile(fileName, destination.GetBuffer(), mMessage);
}

}  // namespace QOR::Fbx
