// Test support for the scene graph: a concrete geometry (TestMesh, "QOR.TestMesh", streamed
// as a Geometry record), a controller that counts its updates and rewinds
// ("QOR.TestController"), and the start-up of the factory registry once per test process.
#pragma once

#include <initializer_list>
#include <string>

#include "animation/Controller.h"
#include "object/ObjectPointer.h"
#include "scene/Geometry.h"

namespace QOR::Test {

class TestMesh : public Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    TestMesh() = default;
    TestMesh(VertexBuffer* vertices, IndexBuffer* indices) : Geometry(vertices, indices) {}
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
};

// A mesh whose vertices are the points (positions only, or with `tcoordUnits` units of two
// texture coordinates), named as given.
ObjectPointer<TestMesh> MakeMesh(std::initializer_list<Vector3f> points,
                                 const std::string& name = "", int tcoordUnits = 0);
// The mesh of the box [-h, h]^3 (its eight corners).
ObjectPointer<TestMesh> MakeBoxMesh(float h = 1.0f, const std::string& name = "");

// A controller that counts its updates and rewinds: every update runs and records its time.
class TestController : public Controller {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    TestController() = default;
    explicit TestController(const std::string& name) { SetName(name); }
    bool Update(double applicationTime) override {
        ++Updates;
        LastTime = applicationTime;
        return true;
    }
    bool Rewind() override {
        ++Rewinds;
        return true;
    }
    int Rewinds = 0;
    int Updates = 0;
    double LastTime = 0.0;
};

// Runs Main::Initialize once per process.
void EnsureSceneInitialized();

}  // namespace QOR::Test
