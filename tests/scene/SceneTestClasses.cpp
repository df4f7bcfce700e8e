/*
 * Supplies the scene tests with a concrete geometry and controller, registered with the object
 * factories so that streams can create them by type, and with builders for small meshes. The box
 * builder passes its eight corners to the general builder, which lays out the vertex buffer. The
 * start-up function must run before a test relies on the factories.
 */
#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "support/SceneTestSupport.h"

namespace QOR::Test {

QOR_IMPLEMENT_RTTI(TestMesh, "QOR.TestMesh", Geometry)
QOR_IMPLEMENT_FACTORY(TestMesh)
QOR_REGISTER_FACTORY(TestMesh)

QOR_IMPLEMENT_RTTI(TestController, "QOR.TestController", Controller)
QOR_IMPLEMENT_FACTORY(TestController)
QOR_REGISTER_FACTORY(TestController)

void TestMesh::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The smart pointer holds the copy while CloneData fills it and until the caller's pointer
    // takes over.
    ObjectPointer<TestMesh> copy = new TestMesh;
    CloneData(copy, map);
    clone = copy.Get();
}

ObjectPointer<TestMesh> MakeMesh(std::initializer_list<Vector3f> points, const std::string& name,
                                 int tcoordUnits) {
    Attributes attributes;
    attributes.SetPChannels(3);
    for (int unit = 0; unit < tcoordUnits; ++unit) attributes.SetTChannels(unit, 2);
    auto* vertices = new VertexBuffer(attributes, int(points.size()));
    int i = 0;
    for (const Vector3f& p : points) {
        float* position = vertices->Position3(i++);
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
    }
    // There are three indices however many points are given, and they are not filled in here.
    ObjectPointer<TestMesh> mesh = new TestMesh(vertices, new IndexBuffer(3));
    mesh->SetName(name);
    return mesh;
}

ObjectPointer<TestMesh> MakeBoxMesh(float h, const std::string& name) {
    return MakeMesh({{-h, -h, -h},
                     {h, -h, -h},
                     {-h, h, -h},
                     {h, h, -h},
                     {-h, -h, h},
                     {h, -h, h},
                     {-h, h, h},
                     {h, h, h}},
                    name);
}

void EnsureSceneInitialized() {
    static const bool initialized = [] {
        // An existing Node factory means the library is already started, so it is not started
        // twice.
        if (!Object::FindFactory("Node")) Main::Initialize();
        return true;
    }();
    (void)initialized;
}

}  // namespace QOR::Test
