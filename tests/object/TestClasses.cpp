// The object tests' own engine classes and helpers (declared in support/ObjectTestSupport.h).
#include "object/Stream.h"
#include "support/ObjectTestSupport.h"

namespace QOR::Test {

// The string is the name the class goes by in RTTI, and it need not match the C++ name:
// TestController below uses "QOR.Controller".
QOR_IMPLEMENT_RTTI(TestRecord, "QOR.TestRecord", Object)
QOR_IMPLEMENT_FACTORY(TestRecord)
QOR_REGISTER_FACTORY(TestRecord)

QOR_IMPLEMENT_RTTI(TestController, "QOR.Controller", Object)
QOR_IMPLEMENT_FACTORY(TestController)
QOR_REGISTER_FACTORY(TestController)

Object* TestRecord::GetObjectByName(const std::string& name) {
    // The record itself comes first, then its children depth first, and the first match wins.
    // Array and Target are not searched.
    if (Object* found = Object::GetObjectByName(name)) return found;
    for (const auto& child : Children) {
        if (child) {
            if (Object* found = child->GetObjectByName(name)) return found;
        }
    }
    return nullptr;
}

// Unlike the single search, this one does not stop at a match: the whole child tree adds to the
// same vector.
void TestRecord::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    for (const auto& child : Children) {
        if (child) child->GetAllObjectsByName(name, objects);
    }
}

Object* TestRecord::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    for (const auto& child : Children) {
        if (child) {
            if (Object* found = child->GetObjectByID(id)) return found;
        }
    }
    return nullptr;
}

// Reads the fields in exactly the order Save writes them. Links arrive only as IDs here; Link
// turns them into pointers later.
void TestRecord::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    stream.ReadInt(Int);
    stream.ReadInt(Float);
    stream.ReadDouble(Double);
    stream.ReadBool(Bool);
    stream.ReadString(Text);
    stream.ReadVector3(Vector);
    stream.ReadColorRGBA(Color);
    stream.ReadTransformation(Transform);
    stream.ReadLink(link);
    int32_t count = 0;
    // On failure Load returns before the resize, so a count the data cannot hold never sizes
    // Children.
    if (!stream.ReadCount(count, Stream::LINK_ID_SIZE, "a child count exceeds the data")) return;
    Children.resize(size_t(count));
    stream.ReadLinks(count, link);
    stream.ReadLink(link);
}

// Takes the IDs in the order Load read them: Array, each child, Target. Children already has its
// final size from Load, which decides how many IDs the loop takes.
void TestRecord::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    Array = stream.GetFromMap(stream.ReadLinkID(link));
    for (auto& child : Children) {
        child = DynamicCast<TestRecord>(stream.GetFromMap(stream.ReadLinkID(link)));
    }
    Target = DynamicCast<TestRecord>(stream.GetFromMap(stream.ReadLinkID(link)));
}

// A false from the base ends the walk before any link is followed. The results of the linked
// objects are ignored, so the return value speaks for this record alone.
bool TestRecord::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (Array) Array->Register(stream);
    for (const auto& child : Children) {
        if (child) child->Register(stream);
    }
    if (Target) Target->Register(stream);
    return true;
}

void TestRecord::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteInt(Int);
    stream.WriteInt(Float);
    stream.WriteDouble(Double);
    stream.WriteBool(Bool);
    stream.WriteString(Text);
    stream.WriteVector3(Vector);
    stream.WriteColorRGBA(Color);
    stream.WriteTransformation(Transform);
    stream.WriteLinkID(Array);
    // Written as int32_t because Load reads the count into one. Null children are written too, so
    // the number of IDs that follow equals the count.
    stream.WriteValue(int32_t(Children.size()));
    for (const auto& child : Children) stream.WriteLinkID(child);
    stream.WriteLinkID(Target);
}

// Has to change together with Save. With three children the links take five IDs (Array, three
// children, Target), plus four bytes for the count.
uint64_t TestRecord::GetDiskUsed(const StreamVersion& version) const {
    // The fields, the array's link, the child count and links, the target's link.
    return Object::GetDiskUsed(version) +
           Stream::SizeOf(Int, Float, Double, Bool, Text, Vector, Color, Transform) +
           Stream::LINK_ID_SIZE + sizeof(int32_t) + Stream::LINK_ID_SIZE * Children.size() +
           Stream::LINK_ID_SIZE;
}

void TestRecord::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    auto* copy = new TestRecord;
    CloneData(copy, map);
    clone = copy;
}

// The clone must already be a TestRecord, since the cast is unchecked. Children are cloned in
// turn, while Array and Target still point to the original's objects afterwards.
void TestRecord::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    auto* copy = static_cast<TestRecord*>(clone);
    copy->Int = Int;
    copy->Float = Float;
    copy->Double = Double;
    copy->Bool = Bool;
    copy->Text = Text;
    copy->Vector = Vector;
    copy->Color = Color;
    copy->Transform = Transform;
    copy->Array = Array;
    copy->Target = Target;
    // The loop appends, so entries already in the copy would otherwise remain in front. A null
    // child still adds an entry, which keeps the positions equal.
    copy->Children.clear();
    for (const auto& child : Children) {
        ObjectPointer<Object> childClone;
        if (child) child->CreateClone(childClone, map);
        copy->Children.emplace_back(DynamicCast<TestRecord>(childClone.Get()));
    }
}

// Meant for a clone once its whole tree is copied, as a Target may be cloned after the record that
// points to it. If child B targets its sibling C, B's copy first points to the original C and
// moves to C's copy when the map has it. A Target not in the map stays. The walk follows Children
// only, so records that target each other cause no loop.
void TestRecord::RelinkClone(CloneMap* map) {
    Object::RelinkClone(map);
    if (Target && map) {
        if (Object** found = map->Find(Target)) {
            if (auto* target = DynamicCast<TestRecord>(*found)) Target = target;
        }
    }
    for (const auto& child : Children) {
        if (child) child->RelinkClone(map);
    }
}

void TestController::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    auto* copy = new TestController;
    CloneData(copy, map);
    // CloneData is followed by Answer alone; Controlled and Updates are not set here.
    copy->Answer = Answer;
    clone = copy;
}

// ---- Start-up ------------------------------------------------------------------------

void EnsureMainInitialized() {
    // The initializer of a function-local static runs once, even with concurrent callers, so each
    // test may call this freely.
    static const bool done = [] {
        Object::ControllerHooks hooks;
        // Both hooks cast without a check, so every controller that reaches them must be a
        // TestController.
        hooks.SetObject = [](Object& controller, Object* object) {
            static_cast<TestController&>(controller).Controlled = object;
        };
        hooks.Update = [](Object& controller, double) {
            auto& c = static_cast<TestController&>(controller);
            ++c.Updates;
            return c.Answer;
        };
        Object::SetControllerHooks(hooks);
        Main::Initialize();
        return true;
    }();
    (void)done;
}

}  // namespace QOR::Test
