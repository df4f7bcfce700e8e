// The meshes of the COLLADA reader: sources, "vertices" and the polygon primitives, with every
// index checked against its source before use.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;
using E = KFbxLayerElement;

namespace {

// Writes the items into a layer element array at once.
template <typename T>
void Fill(KFbxLayerElementArrayTemplate<T>& array, const std::vector<T>& items) {
    // Sizing comes first because GetLocked hands out a view of the array as it stands; the view
    // must be released once the items are copied. If no view is given, the array keeps its new
    // size and nothing is written.
    array.Resize(int(items.size()));
    T* view = array.GetLocked(KFbxLayerElementArray::LockReadWrite);
    if (!view) return;
    for (size_t i = 0; i < items.size(); ++i) view[i] = items[i];
    array.Release(&view);
}

// The source that an input's "source" names (a local reference, "#" and the id).
xmlNodePtr SourceOf(const std::unordered_map<std::string, xmlNodePtr>& sources, xmlNodePtr input) {
    const KString source = ColladaDom::GetAttribute(input, "source");
    const auto found = sources.find(Text(source.Mid(source.FindChar('#') + 1)));
    // An id that matches no source gives null, and callers treat that as an input that is absent.
    return found == sources.end() ? nullptr : found->second;
}

// The set of a texture whose coordinates no "bind_vertex_input" names.
constexpr int NO_SET = INT_MIN;

}  // namespace

// The working state of one geometry, filled by ReadVertices and then by each primitive in document
// order. ReadGeometry writes it into layer elements only after the last primitive, since a later
// primitive can still add sets, normals or colours.
struct KFbxReaderCollada::MeshBuild {
    KFbxMesh* mesh = nullptr;
    KFbxNode* node = nullptr;
    const InstanceBindings* bindings = nullptr;
    // Keyed by id. The map is filled with emplace, so of two sources with the same id the first is
    // kept.
    std::unordered_map<std::string, xmlNodePtr> sources;
    KString verticesId;
    int positionCount = 0;
    // Vertex-level inputs of "vertices" besides the positions.
    xmlNodePtr vertexNormals = nullptr;
    xmlNodePtr vertexTexcoords = nullptr;
    std::vector<KFbxVector4> normals;
    // The texture coordinates of each "set" (by number): the values of each source once, and
    // an index a corner.
    struct UvSet {
        std::vector<KFbxVector2> uvs;
        std::vector<int> indices;
        // Where each source's values begin in uvs. Indices of a primitive are relative to its own
        // source, so this base is added to them before they are stored.
        std::unordered_map<xmlNodePtr, int> bases;
    };
    // An ordered map, because the position of a set in it becomes the number of its layer. Its
    // nodes also stay put when sets are added, which the UvSet pointers held by ReadPolygons rely
    // on.
    std::map<int, UvSet> uvSets;
    // The textures of the primitives' materials, each with the input set of its coordinates
    // (NO_SET: the first set) and the polygons of its primitive; they go on the layer of that
    // set once the sets are known.
    struct LayerTexture {
        KFbxTexture* texture;
        // The set is the number looked up through the instance's bindings, not a layer number;
        // ReadGeometry turns it into one.
        int channel, set;
        // A half-open range: endPolygon is one past the last polygon. Both stay 0 until
        // ReadPolygons has added the primitive's polygons.
        int firstPolygon = 0, endPolygon = 0;
    };
    std::vector<LayerTexture> textures;
    std::vector<KFbxColor> colors;
    // The vertex colours take the name of the first colour source.
    KString colorName;
    bool hasNormals = false, hasColors = false;
    // The corners of the polygons accepted so far. Between polygons, the indices of each set, and
    // the normals and colours once in use, have exactly this length; the layer elements map by
    // polygon vertex and depend on it.
    int corners = 0;
    std::unordered_map<KFbxSurfaceMaterial*, int> materialIndices;
    int skipped = 0;
    // Each source's items, read once for every primitive that uses it, and whether they
    // matched their accessor.
    template <typename T> struct SourceItems {
        KBaseArray<T> items;
        bool matched = false;
    };
    std::unordered_map<xmlNodePtr, SourceItems<KFbxVector4>> xyzSources;
    std::unordered_map<xmlNodePtr, SourceItems<KFbxVector2>> stSources;
    // Reads the source on the first call and returns the stored items later. The reference stays
    // valid while other sources are added, because unordered_map does not move its elements on a
    // rehash; ReadPolygons keeps pointers to the items.
    const SourceItems<KFbxVector4>& ReadXYZ(xmlNodePtr source) {
        auto [entry, added] = xyzSources.try_emplace(source);
        if (added) entry->second.matched = Dom::ReadSourceXYZ(source, entry->second.items);
        return entry->second;
    }
    const SourceItems<KFbxVector2>& ReadST(xmlNodePtr source) {
        auto [entry, added] = stSources.try_emplace(source);
        if (added) entry->second.matched = Dom::ReadSourceST(source, entry->second.items);
        return entry->second;
    }
};

// Gathers the sources, reads the vertices, then the primitives, and last builds the layer elements
// from the collected arrays. Null is returned for a geometry without a mesh element, a mesh that
// could not be created or vertices that could not be read.
KFbxMesh* KFbxReaderCollada::ReadGeometry(xmlNodePtr geometry, KFbxNode& node,
                                          const InstanceBindings* bindings) {
    xmlNodePtr meshElement = Dom::FindChild(geometry, "mesh");
    if (!meshElement) {
        WarnOnce("geometry kind", "Only <mesh> geometries are read; " +
                                      Dom::GetAttributeText(geometry, "id") + " is left out.");
        return nullptr;
    }
    MeshBuild build;
    build.node = &node;
    build.bindings = bindings;
    // The sources are collected before anything else is read, so an input can refer to a source
    // wherever it stands in the mesh.
    for (xmlNodePtr child = meshElement->children; child; child = child->next)
        if (Named(child, "source"))
            build.sources.emplace(Dom::GetAttributeText(child, "id"), child);
    build.mesh = KFbxMesh::Create(mManager, Dom::GetAttribute(geometry, "name").GetBuffer());
    if (!build.mesh) return nullptr;
    if (!ReadVertices(meshElement, build)) {
        // The mesh was created before its vertices were known to be readable, so it has to be
        // destroyed here before the failure is returned.
        build.mesh->Destroy();
        return nullptr;
    }
    // This comes before the primitives because each BeginPolygon call passes a material index.
    build.mesh->InitMaterialIndices(E::MappingByPolygon);
    for (xmlNodePtr child = meshElement->children; child; child = child->next) {
        if (Named(child, "polygons") || Named(child, "polylist") || Named(child, "triangles") ||
            Named(child, "tristrips") || Named(child, "trifans"))
            ReadPolygons(child, build);
        else if (Named(child, "lines") || Named(child, "linestrips"))
            WarnOnce(std::string("primitive ") + (const char*)child->name,
                     std::string("<") + (const char*)child->name +
                         "> primitives are not read: they give no polygons.");
    }
    if (build.skipped > 0)
        Warn(std::to_string(build.skipped) + " polygons of " +
             Dom::GetAttributeText(geometry, "id") +
             " with an index outside its source are left out.");
    KFbxMesh* mesh = build.mesh;
    // One normal a corner, in the order the polygons were added, so the direct array needs no
    // index array.
    if (build.hasNormals) {
        mesh->InitNormals();
        if (KFbxLayerElementNormal* element = mesh->GetLayer(0)->GetNormals()) {
            element->SetMappingMode(E::MappingByPolygonVertex);
            element->SetReferenceMode(E::ReferenceDirect);
            Fill(element->GetDirectArray(), build.normals);
        }
    }
    if (build.hasColors && mesh->GetLayer(0)) {
        if (auto* element =
                KFbxLayerElementVertexColor::Create(mesh, build.colorName.GetBuffer())) {
            element->SetMappingMode(E::MappingByPolygonVertex);
            element->SetReferenceMode(E::ReferenceDirect);
            mesh->GetLayer(0)->SetVertexColors(element);
            Fill(element->GetDirectArray(), build.colors);
        }
    }
    // The sets in the order of their numbers on layers 0, 1, ...; the lowest set carries the
    // diffuse texture's coordinates.
    int layerIndex = 0;
    // Sets 0 and 3, for example, go on layers 0 and 1: the numbers give the order, not the layer.
    // A set without a number has the key INT_MIN and so comes first, on layer 0.
    for (auto& [set, uvSet] : build.uvSets) {
        while (mesh->GetLayerCount() <= layerIndex)
            if (mesh->CreateLayer() < 0) break;
        // If CreateLayer failed above, the layer is null here, which ends the loop and leaves the
        // remaining sets out.
        KFbxLayer* layer = mesh->GetLayer(layerIndex++);
        if (!layer) break;
        KFbxLayerElementUV* element = layer->GetUVs();
        if (!element) {
            element = KFbxLayerElementUV::Create(mesh, "");
            if (!element) break;
            layer->SetUVs(element);
        }
        element->SetMappingMode(E::MappingByPolygonVertex);
        element->SetReferenceMode(E::ReferenceIndexToDirect);
        // Corners of primitives that lack this set hold index 0. When its sources gave no values,
        // one zero pair gives that index something to point to.
        if (uvSet.uvs.empty()) uvSet.uvs.emplace_back(0.0, 0.0);
        Fill(element->GetDirectArray(), uvSet.uvs);
        Fill(element->GetIndexArray(), uvSet.indices);
    }
    // Each texture on the layer of its set (a set the mesh does not have gives the first),
    // picked by the polygons of its primitive; the other polygons of the layer pick none.
    const int polygons = mesh->GetPolygonCount();
    // The texture elements already prepared. Several textures can share a layer and channel, and
    // filling with -1 again would wipe the polygons given to an earlier one.
    std::set<KFbxLayerElementTexture*> made;
    for (const MeshBuild::LayerTexture& texture : build.textures) {
        int layer = 0;
        if (texture.set != NO_SET) {
            const auto set = build.uvSets.find(texture.set);
            // The distance from the first set equals the layer number given in the loop above, as
            // both follow the order of the map.
            if (set != build.uvSets.end()) layer = int(std::distance(build.uvSets.begin(), set));
        }
        // The position of the texture in its element, which is the value its polygons store. A
        // negative one means it was not added, and the texture is passed over.
        const int position = mesh->AddTexture(texture.texture, layer, texture.channel);
        KFbxLayerElementTexture* element =
            position < 0 ? nullptr : mesh->GetLayer(layer)->GetTextures(texture.channel);
        if (!element) continue;
        auto& indices = element->GetIndexArray();
        if (made.insert(element).second) {
            element->SetMappingMode(E::MappingByPolygon);
            element->SetReferenceMode(E::ReferenceIndexToDirect);
            Fill(indices, std::vector<int>(size_t(polygons), -1));
        }
        // With firstPolygon 10 and endPolygon 14, polygons 10 to 13 pick this texture and the
        // others keep what they had.
        for (int p = texture.firstPolygon; p < texture.endPolygon && p < polygons; ++p)
            indices.SetAt(p, position);
    }
    return mesh;
}

// Fills the build's vertex-level inputs and the mesh's control points. It has to run before
// ReadPolygons, which checks vertex indices against positionCount.
bool KFbxReaderCollada::ReadVertices(xmlNodePtr meshElement, MeshBuild& build) {
    xmlNodePtr vertices = Dom::FindChild(meshElement, "vertices");
    if (!vertices) {
        Warn("A mesh without <vertices> is left out.");
        return false;
    }
    build.verticesId = Dom::GetAttribute(vertices, "id");
    xmlNodePtr positions = nullptr;
    for (xmlNodePtr input = vertices->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const std::string semantic = Dom::GetAttributeText(input, "semantic");
        // Null when the reference matches no source. For POSITION this leads to the same warning
        // as a missing input; for normals and texture coordinates the input simply counts as
        // absent.
        xmlNodePtr element = SourceOf(build.sources, input);
        if (semantic == "POSITION")
            positions = element;
        else if (semantic == "NORMAL")
            build.vertexNormals = element;
        else if (semantic == "TEXCOORD")
            build.vertexTexcoords = element;
    }
    if (!positions) {
        Warn("A mesh whose <vertices> has no POSITION source is left out.");
        return false;
    }
    // The positions are read straight into the mesh's control points.
    KFbxMesh& mesh = *build.mesh;
    bool sized = false, matched = false;
    // Gives ReadSourcePoints the memory to write to. The first call initialises the control points
    // and later calls change their count; null is returned when the mesh ends up with fewer points
    // than asked for.
    const auto room = [&](int count) {
        if (sized)
            mesh.SetControlPointCount(count);
        else
            mesh.InitControlPoints(count);
        sized = true;
        return mesh.GetControlPointsCount() >= count ? mesh.GetControlPoints() : nullptr;
    };
    build.positionCount = Dom::ReadSourcePoints(positions, room, matched);
    // When the reader never asked for room, the control points still have to be initialised, with
    // the count it returned.
    if (!sized) mesh.InitControlPoints(build.positionCount);
    if (!matched)
        Warn("The positions of " + Dom::GetAttributeText(positions, "id") +
             " do not match their accessor.");
    return true;
}

// Reads the positions alone, without building a mesh: it follows the first POSITION input of the
// vertices to its source. The result is false when there is no such input.
bool KFbxReaderCollada::ReadPositions(xmlNodePtr geometry, KBaseArray<KFbxVector4>& positions) {
    xmlNodePtr mesh = Dom::FindChild(geometry, "mesh");
    xmlNodePtr vertices = Dom::FindChild(mesh, "vertices");
    for (xmlNodePtr input = vertices ? vertices->children : nullptr; input; input = input->next) {
        if (!Named(input, "input") || Dom::GetAttribute(input, "semantic") != "POSITION") continue;
        const KString source = Dom::GetAttribute(input, "source");
        return Dom::ReadSourceXYZ(Dom::FindChildById(mesh, source.Mid(source.FindChar('#') + 1)),
                                  positions);
    }
    return false;
}

namespace {

// Calls add with the index list of each triangle of a strip or fan of corners of stride
// indices each; strips alternate their winding so that every triangle faces the same way.
template <typename Add>
void ForEachStripTriangle(const KBaseArray<int>& indices, int stride, bool fan, Add add) {
    // Indices left over after the last whole corner are dropped. A list of n corners gives n - 2
    // triangles, and none when n is below 3.
    const long long corners = indices.GetCount() / stride;
    KBaseArray<int> triangle;
    for (long long t = 0; t + 2 < corners; ++t) {
        // A fan keeps corner 0 in each triangle: 0 1 2, then 0 2 3. A strip moves on by one
        // corner: 0 1 2, then 1 2 3 before the winding is put right.
        const long long order[3] = {fan ? 0 : t, t + 1, t + 2};
        const bool flip = !fan && t % 2 == 1;
        triangle.Clear();
        for (int c = 0; c < 3; ++c) {
            // In odd triangles of a strip the first two corners change places, so the second one,
            // 1 2 3, is given as 2 1 3.
            const long long corner = order[flip && c < 2 ? 1 - c : c];
            for (int k = 0; k < stride; ++k) triangle.Add(indices[int(corner * stride + k)]);
        }
        // The same list is cleared and refilled for the next triangle, so add must finish with it
        // before returning.
        add(triangle);
    }
}

}  // namespace

// The material of the primitive's symbol, bound by the instance, as an index of the node's
// materials, with its textures added to the build; -1 for none.
int KFbxReaderCollada::BindPrimitiveMaterial(xmlNodePtr primitive, MeshBuild& build) {
    int material = -1;
    const KString symbol = Dom::GetAttribute(primitive, "material");
    if (!symbol.IsEmpty()) {
        // Without a binding for the symbol, the symbol itself is tried as the material's id.
        KString materialId = symbol;
        if (build.bindings) {
            const auto bound = build.bindings->materials.find(symbol);
            if (bound != build.bindings->materials.end()) materialId = bound->second;
        }
        if (KFbxSurfaceMaterial* surface = ReadMaterial(materialId)) {
            // Primitives that share a material reuse the index found the first time, so
            // AddMaterial is called once for each material of this mesh.
            auto [entry, added] = build.materialIndices.try_emplace(surface, 0);
            if (added) {
                // A material the node already has (another geometry of it uses it too) keeps
                // its place.
                entry->second = build.node->AddMaterial(surface);
                for (int m = 0; entry->second < 0 && m < build.node->GetMaterialCount(); ++m)
                    if (build.node->GetMaterial(m) == surface) entry->second = m;
            }
            material = entry->second;
            const auto textures = mMaterialTextures.find(Text(materialId));
            if (textures != mMaterialTextures.end()) {
                const std::map<KString, int>* sets = nullptr;
                if (build.bindings) {
                    const auto found = build.bindings->texcoordSets.find(symbol);
                    if (found != build.bindings->texcoordSets.end()) sets = &found->second;
                }
                for (const ChannelTexture& texture : textures->second) {
                    // Stays NO_SET when the instance binds no set to the texture's coordinate
                    // name; the texture then goes on layer 0.
                    int set = NO_SET;
                    if (sets) {
                        const auto found = sets->find(texture.texcoord);
                        if (found != sets->end()) set = found->second;
                    }
                    // The polygon range is left at 0 here because the primitive's polygons do not
                    // exist yet; ReadPolygons fills it in at its end.
                    build.textures.push_back({texture.texture, texture.channel, set});
                }
                if (!textures->second.empty()) build.node->SetShading(5);
            }
        }
    }
    return material;
}

// Collects the inputs, brings the build's per-corner arrays up to the current corner, then adds
// the polygons in the way the primitive's kind lists them. A rejected primitive returns before its
// material is bound, so it leaves no polygons, materials or textures behind.
void KFbxReaderCollada::ReadPolygons(xmlNodePtr primitive, MeshBuild& build) {
    // The inputs: which offset gives which kind of index, into which items.
    struct Input {
        int offset = -1;
        const KBaseArray<KFbxVector4>* vectors = nullptr;
        const KBaseArray<KFbxVector2>* pairs = nullptr;
        std::vector<KFbxColor> colors;
        int count = 0;
        xmlNodePtr source = nullptr;
    };
    Input vertex, normal, color;
    const int firstPolygon = build.mesh->GetPolygonCount();
    const size_t firstTexture = build.textures.size();
    // The texture coordinates by set number (the first input of a set wins).
    std::map<int, Input> texcoords;
    Input vertexTexcoord;
    // The number of indices a corner takes: the highest offset plus one. Offsets 0, 1 and 2 give
    // 3; inputs that share an offset share the index and do not raise it.
    int stride = 1;
    auto sourceOf = [&](xmlNodePtr input) { return SourceOf(build.sources, input); };
    for (xmlNodePtr input = primitive->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const int offset = Dom::GetInputOffset(input);
        if (offset < 0 || offset > 1024) {
            Warn("An input offset outside 0 to 1024 leaves its primitive out.");
            return;
        }
        if (offset + 1 > stride) stride = offset + 1;
        const std::string semantic = Dom::GetAttributeText(input, "semantic");
        if (semantic == "VERTEX") {
            vertex.offset = offset;
            vertex.count = build.positionCount;
            // Normals of the vertices are indexed by the vertex index, hence the VERTEX offset.
            // They are used whether a NORMAL input of the primitive stands before or after this
            // one.
            if (build.vertexNormals) {
                normal.offset = offset;
                normal.vectors = &build.ReadXYZ(build.vertexNormals).items;
                normal.count = normal.vectors->GetCount();
            }
            if (build.vertexTexcoords) {
                vertexTexcoord.offset = offset;
                vertexTexcoord.pairs = &build.ReadST(build.vertexTexcoords).items;
                vertexTexcoord.count = vertexTexcoord.pairs->GetCount();
            }
        } else if (semantic == "NORMAL" && normal.offset < 0) {
            // An input whose source is not found leaves the offset at -1, so a later NORMAL input
            // can still serve.
            if (xmlNodePtr source = sourceOf(input)) {
                normal.offset = offset;
                normal.vectors = &build.ReadXYZ(source).items;
                normal.count = normal.vectors->GetCount();
            }
        } else if (semantic == "TEXCOORD" || semantic == "UV") {
            // Without a "set", before every numbered set.
            const KString setText = Dom::GetAttribute(input, "set");
            const char* cursor = setText.GetBuffer();
            // INT_MIN is also the value of NO_SET, and as the lowest key it puts these coordinates
            // on layer 0, where textures without a bound set go.
            const int set = setText.IsEmpty() ? INT_MIN : Dom::ParseInt(cursor);
            xmlNodePtr source = sourceOf(input);
            if (source && !texcoords.count(set)) {
                Input& texcoord = texcoords[set];
                texcoord.offset = offset;
                texcoord.source = source;
                const auto& read = build.ReadST(source);
                if (!read.matched)
                    Warn("The texture coordinates " + Dom::GetAttributeText(source, "id") +
                         " do not match their accessor.");
                texcoord.pairs = &read.items;
                texcoord.count = texcoord.pairs->GetCount();
            }
        } else if (semantic == "COLOR" && color.offset < 0) {
            if (xmlNodePtr source = sourceOf(input)) {
                color.offset = offset;
                if (!build.hasColors) build.colorName = Dom::GetAttribute(source, "name");
                Dom::ReadSourceColors(source, color.colors);
                color.count = int(color.colors.size());
            }
        }
    }
    if (vertex.offset < 0) {
        Warn("A primitive without a VERTEX input is left out.");
        return;
    }
    // Coordinates of "vertices" serve when the primitive gives none.
    if (texcoords.empty() && vertexTexcoord.offset >= 0)
        texcoords[INT_MIN] = std::move(vertexTexcoord);
    // Bound only now that the primitive is known to be usable. The textures it adds start at
    // firstTexture, which was taken before.
    const int material = BindPrimitiveMaterial(primitive, build);
    // A per-corner array that starts with a later primitive covers the corners before it.
    if (normal.offset >= 0 && !build.hasNormals) {
        build.hasNormals = true;
        // If the primitives so far gave 30 corners without normals, 30 zero normals go in first,
        // so the next one pushed belongs to corner 30.
        build.normals.assign(size_t(build.corners), KFbxVector4(0, 0, 0, 0));
    }
    if (color.offset >= 0 && !build.hasColors) {
        build.hasColors = true;
        build.colors.assign(size_t(build.corners), KFbxColor());
    }
    // Each set's values once per source; a set that starts with a later primitive covers the
    // corners before it.
    std::vector<std::pair<MeshBuild::UvSet*, int>> uvBases;
    for (auto& [set, texcoord] : texcoords) {
        auto [entry, added] = build.uvSets.try_emplace(set);
        MeshBuild::UvSet& uvSet = entry->second;
        if (added) uvSet.indices.assign(size_t(build.corners), 0);
        // If set 0 already holds 4 values from one source, a second source gets base 4 and its
        // index 2 is stored as 6. Coordinates from the vertices carry a null source as their key;
        // a mesh has one such source at most, so the key is not ambiguous.
        auto [base, first] = uvSet.bases.try_emplace(texcoord.source, int(uvSet.uvs.size()));
        if (first)
            for (int i = 0; i < texcoord.count; ++i) uvSet.uvs.push_back((*texcoord.pairs)[i]);
        uvBases.emplace_back(&uvSet, base->second);
    }
    // The inputs of this primitive's sets in the order of uvBases, and every set of the mesh.
    std::vector<const Input*> setInputs;
    for (const auto& entry : texcoords) setInputs.push_back(&entry.second);
    // Gathered after this primitive's sets were added, so it holds those as well as the sets of
    // earlier primitives.
    std::vector<MeshBuild::UvSet*> meshSets;
    for (auto& entry : build.uvSets) meshSets.push_back(&entry.second);
    // One polygon of corners corners from the index list at start; checked first.
    auto addPolygon = [&](const KBaseArray<int>& p, long long start, int corners) {
        // The end is worked out in 64 bits, so a large corner count cannot overflow before it is
        // compared with the length of the list.
        if (corners < 3 || start < 0 || start + (long long)corners * stride > p.GetCount()) {
            ++build.skipped;
            return;
        }
        auto valid = [&](const Input& input, long long c) {
            // An input the primitive does not have puts no condition on the corner.
            if (input.offset < 0) return true;
            const int index = p[int(start + c * stride + input.offset)];
            return index >= 0 && index < input.count;
        };
        // All corners are checked before BeginPolygon, so a bad index drops the whole polygon and
        // never leaves part of it in the mesh or the per-corner arrays.
        for (int c = 0; c < corners; ++c) {
            bool ok = valid(vertex, c) && valid(normal, c) && valid(color, c);
            for (const Input* input : setInputs) ok = ok && valid(*input, c);
            if (!ok) {
                ++build.skipped;
                return;
            }
        }
        build.mesh->BeginPolygon(material, -1, -1, true);
        for (int c = 0; c < corners; ++c) {
            auto at = [&](const Input& input) {
                return p[int(start + (long long)c * stride + input.offset)];
            };
            build.mesh->AddPolygon(at(vertex));
            // Raised before the sets are topped up, because the test below compares with the new
            // count. Going from 8 to 9 corners, this primitive's sets already have 9 indices,
            // while the others have 8 and get a 0.
            ++build.corners;
            // The sets of this primitive, then 0 for the others.
            for (size_t k = 0; k < setInputs.size(); ++k)
                uvBases[k].first->indices.push_back(uvBases[k].second + at(*setInputs[k]));
            for (MeshBuild::UvSet* set : meshSets)
                if (set->indices.size() < size_t(build.corners)) set->indices.push_back(0);
            if (build.hasNormals)
                build.normals.push_back(normal.offset >= 0 ? (*normal.vectors)[at(normal)]
                                                           : KFbxVector4(0, 0, 0, 0));
            if (build.hasColors)
                build.colors.push_back(color.offset >= 0 ? color.colors[size_t(at(color))]
                                                         : KFbxColor());
        }
    };

    // Room for the corners to come in every per-corner array, growing geometrically.
    auto reserveCorners = [&](long long corners) {
        // Called after the missing corners were filled in and the flags set, so the arrays this
        // primitive uses are included. With room for 100 and a need of 120, 200 are reserved,
        // which keeps many small primitives from reallocating each time.
        const size_t needed = size_t(build.corners) + size_t(std::max(0LL, corners));
        auto grow = [needed](auto& items) {
            if (items.capacity() < needed) items.reserve(std::max(needed, 2 * items.capacity()));
        };
        if (build.hasNormals) grow(build.normals);
        if (build.hasColors) grow(build.colors);
        for (auto& entry : build.uvSets) grow(entry.second.indices);
    };
    auto parseInts = [](xmlNodePtr element, KBaseArray<int>& ints) {
        const Dom::ContentText text(element);
        Dom::ParseIntList(text.Get(), ints);
    };

    KBaseArray<int> indices;
    if (Named(primitive, "triangles")) {
        parseInts(Dom::FindChild(primitive, "p"), indices);
        // With a stride of 3 a triangle takes 9 indices, so 27 of them give 3 triangles.
        const long long triangles = indices.GetCount() / (3LL * stride);
        reserveCorners(triangles * 3);
        for (long long t = 0; t < triangles; ++t) addPolygon(indices, t * 3 * stride, 3);
        // An incomplete triangle at the end counts as one skipped polygon, however many indices it
        // has.
        if (indices.GetCount() % (3 * stride) != 0) ++build.skipped;
    } else if (Named(primitive, "polylist")) {
        KBaseArray<int> counts;
        parseInts(Dom::FindChild(primitive, "vcount"), counts);
        parseInts(Dom::FindChild(primitive, "p"), indices);
        reserveCorners(indices.GetCount() / stride);
        long long start = 0;
        for (int i = 0; i < counts.GetCount(); ++i) {
            const int corners = counts[i];
            if (corners < 0 || start + (long long)corners * stride > indices.GetCount()) {
                // Once a count is negative or runs past the list, the starts of the polygons after
                // it are unknown, so this one and the rest count as skipped. With counts 4, 4, 3,
                // a stride of 2 and 18 indices, the third would end at 22 and is skipped.
                build.skipped += counts.GetCount() - i;
                break;
            }
            addPolygon(indices, start, corners);
            // Moves on even when addPolygon turned the polygon down, so the next one still starts
            // at its own indices.
            start += (long long)corners * stride;
        }
    } else if (Named(primitive, "tristrips") || Named(primitive, "trifans")) {
        // Each "p" is one strip or fan of triangles.
        const bool fan = Named(primitive, "trifans");
        for (xmlNodePtr p = primitive->children; p; p = p->next) {
            if (!Named(p, "p")) continue;
            indices.Clear();
            parseInts(p, indices);
            const long long corners = indices.GetCount() / stride;
            // A list that is too short or has a broken last corner is counted once, but its whole
            // triangles are still added.
            if (corners < 3 || indices.GetCount() % stride != 0) ++build.skipped;
            ForEachStripTriangle(indices, stride, fan, [&](const KBaseArray<int>& triangle) {
                // Each triangle is checked by itself, so a bad index loses only the triangles that
                // use that corner, at most three in a strip.
                addPolygon(triangle, 0, 3);
            });
        }
    } else {
        for (xmlNodePtr child = primitive->children; child; child = child->next) {
            // Each "p" is one polygon here. Of a "ph" only its "p" is used.
            xmlNodePtr p = Named(child, "p")    ? child
                           : Named(child, "ph") ? Dom::FindChild(child, "p")
                                                : nullptr;
            if (!p) continue;
            indices.Clear();
            parseInts(p, indices);
            addPolygon(indices, 0, indices.GetCount() / stride);
        }
    }
    // The textures from firstTexture on belong to this primitive. If its polygons were all
    // skipped, the range is empty and no polygon picks them.
    for (size_t t = firstTexture; t < build.textures.size(); ++t) {
        build.textures[t].firstPolygon = firstPolygon;
        build.textures[t].endPolygon = build.mesh->GetPolygonCount();
    }
}

}  // namespace QOR::Fbx
