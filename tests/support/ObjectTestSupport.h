// Test support for the object layer: start-up of the factory registry once per test process,
// the log capture (support/LogCapture.h), and two small engine classes used by the object
// tests: TestRecord (fields of several kinds, owned children, a shared array and a plain
// pointer) and TestController (a stand-in for the animation layer's controller, with the type
// name "QOR.Controller").
#pragma once

#include <string>
#include <vector>

#include "math/ColorRGBA.h"
#include "math/Transformation.h"
#include "math/Vector3.h"
#include "object/Main.h"
#include "object/Object.h"
#include "support/LogCapture.h"
#include "system/System.h"

namespace QOR::Test {

// A record of every kind of field. Record after the Object record: int32, float, double,
// bool, string, Vector3 (3 floats), ColorRGBA (4 floats), Transformation (63 bytes), the
// array's link ID, the child count and the children's link IDs, the target's link ID.
class TestRecord : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
public:
    TestRecord() = default;
    explicit TestRecord(const std::string& name) { SetName(name); }

    int32_t Int = 0;
    float Float = 0.0f;
    double Double = 0.0;
    bool Bool = false;
    std::string Text;
    Vector3f Vector;
    ColorRGBA Color;
    Transformation Transform;
    ObjectPointer<Object> Array;                      // shared, counted
    std::vector<ObjectPointer<TestRecord>> Children;  // owned, cloned with the record
    TestRecord* Target = nullptr;                     // plain pointer, no count

    Object* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(uint32_t id) override;
    void Load(Stream& stream, StreamLink* link) override;
    void Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;
};

// Counts the calls that Object makes through the controller hooks.
class TestController : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
public:
    TestController() = default;
    explicit TestController(const std::string& name, bool answer = true) : Answer(answer) {
        SetName(name);
    }

    Object* Controlled = nullptr;
    int Updates = 0;
    bool Answer = true;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
};

// Installs the controller hooks, then runs Main::Initialize once per process, so that the
// factory registry holds every registered class.
void EnsureMainInitialized();

}  // namespace QOR::Test
