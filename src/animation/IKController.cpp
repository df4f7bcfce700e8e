/*
 * Solves a jointed chain by cyclic coordinate descent: one axis of one joint is adjusted at a
 * time, each step being the closed-form best for that axis, cut to its limits. The controller's
 * update first refreshes the joints' World transforms, then runs passes in which a joint reads
 * goal positions from World, writes its Local, and has World recomputed from itself to the chain's
 * end before the next step. World therefore has to be current whenever a step begins. The rest is
 * searching, cloning and streaming, where Load, Link and Save have to agree on the order of fields
 * and links.
 */
#include "animation/IKController.h"
#include "animation/ObjectSearch.h"

#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Spatial.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(IKGoal, "De4.IKGoal", Object)
QOR_IMPLEMENT_FACTORY(IKGoal)
QOR_REGISTER_FACTORY(IKGoal)
QOR_IMPLEMENT_RTTI(IKJoint, "De4.IKJoint", Object)
QOR_IMPLEMENT_FACTORY(IKJoint)
QOR_REGISTER_FACTORY(IKJoint)
QOR_IMPLEMENT_RTTI(IKController, "De4.IKController", Controller)
QOR_IMPLEMENT_FACTORY(IKController)
QOR_REGISTER_FACTORY(IKController)

namespace {

// Compared with a sum of weights in the translation step and with a squared length in the rotation
// step, where 1e-6 corresponds to a length of 0.001.
constexpr float TOLERANCE = 1e-6f;

// Plain pointers for the ObjectSearch calls. Null entries are kept and no references are taken, so
// the result is good only while the source list holds its objects.
template <class T> std::vector<Object*> Raw(const std::vector<ObjectPointer<T>>& list) {
    std::vector<Object*> out;
    out.reserve(list.size());
    for (const auto& item : list) out.push_back(item.Get());
    return out;
}

// Reads count link IDs into the record and sizes the list for them (entries null). A count
// that is negative or larger than the data left fails the load before anything is sized.
template <class T>
bool ReadLinkList(Stream& stream, StreamLink* link, int32_t count,
                  std::vector<ObjectPointer<T>>& list) {
    if (!stream.CanRead(count, Stream::LINK_ID_SIZE)) {
        stream.Fail("a link count is negative or exceeds the data");
        return false;
    }
    // The size set here is what later tells LinkList how many IDs belong to this list.
    list.assign(size_t(count), nullptr);
    return stream.ReadLinks(count, link);
}

// Takes one ID per entry, in the order ReadLinkList recorded them. An object of another type
// leaves its entry null.
template <class T>
void LinkList(Stream& stream, StreamLink* link, std::vector<ObjectPointer<T>>& list) {
    for (auto& item : list) item = DynamicCast<T>(stream.GetFromMap(stream.ReadLinkID(link)));
}

// Empty entries are skipped here, yet they still count in the saved quantity and are written as
// links.
template <class T> void RegisterList(Stream& stream, const std::vector<ObjectPointer<T>>& list) {
    for (const auto& item : list) {
        if (item) item->Register(stream);
    }
}

// Null entries add no child, so a tree may show fewer children than the quantity printed by its
// owner.
template <class T>
std::unique_ptr<StringTree> ListStrings(const char* title,
                                        const std::vector<ObjectPointer<T>>& list) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatTitle(title));
    for (const auto& item : list) {
        if (item) tree->AppendChild(item->SaveStrings(nullptr));
    }
    return tree;
}

// For {true, false, false} the text is "( true false false )".
std::string FlagsText(const bool flags[3]) {
    std::string text = "( ";
    for (int i = 0; i < 3; ++i) text += flags[i] ? "true " : "false ";
    return text + ")";
}

// The limits of one component: the desired value within (min, max), else the limit it
// passed; `change` becomes the change that reaches the result.
float Clamp(float current, float desired, float min, float max, float& change) {
    // Within the limits `change` is left alone, so the caller has to pass in the step it wants.
    // With current 0.5, desired 2 and limits -1 to 1, the result is 1 and `change` becomes 0.5.
    if (min < desired) {
        if (desired < max) return desired;
        change = max - current;
        return max;
    }
    change = min - current;
    return min;
}

}  // namespace

// ---- IKGoal -------------------------------------------------------------------------------

IKGoal::IKGoal() = default;

IKGoal::IKGoal(Spatial* target, Spatial* effector, float weight)
    : Weight(weight), m_target(target), m_effector(effector) {}

IKGoal::~IKGoal() = default;

// The members are held as Object pointers, but the constructor and Link put only Spatials in them,
// so the cast succeeds whenever the member is set.
Spatial* IKGoal::GetTarget() const { return DynamicCast<Spatial>(m_target.Get()); }
Spatial* IKGoal::GetEffector() const { return DynamicCast<Spatial>(m_effector.Get()); }

// Neither position getter tests for null. Call them only after IsComplete() has returned true, as
// both solver steps do.
Vector3f IKGoal::GetTargetPosition() const { return GetTarget()->World.GetTranslate(); }
Vector3f IKGoal::GetEffectorPosition() const { return GetEffector()->World.GetTranslate(); }

// The goal's own match wins; after that the target is listed ahead of the effector.
Object* IKGoal::GetObjectByName(const std::string& name) {
    if (Object* found = Object::GetObjectByName(name)) return found;
    return ObjectSearch::ByName(std::vector<Object*>{m_target, m_effector}, name);
}

void IKGoal::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    ObjectSearch::AllByName(std::vector<Object*>{m_target, m_effector}, name, objects);
}

Object* IKGoal::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    return ObjectSearch::ByID(std::vector<Object*>{m_target, m_effector}, id);
}

// Records the target's link ID first and the effector's second. Link takes them back in that
// order, so swapping either pair would exchange the two roles.
void IKGoal::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadInt(Weight) || !stream.ReadLink(link)) return;
    stream.ReadLink(link);
}

void IKGoal::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    m_target = DynamicCast<Spatial>(stream.GetFromMap(stream.ReadLinkID(link)));
    m_effector = DynamicCast<Spatial>(stream.GetFromMap(stream.ReadLinkID(link)));
}

// When the base class declines the registration, the target and effector are not visited from here
// either.
bool IKGoal::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (m_target) m_target->Register(stream);
    if (m_effector) m_effector->Register(stream);
    return true;
}

void IKGoal::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(Weight);
    stream.WriteLinkID(m_target.Get());
    stream.WriteLinkID(m_effector.Get());
}

uint64_t IKGoal::GetDiskUsed(const StreamVersion& version) const {
    return Object::GetDiskUsed(version) + sizeof(float) + 2 * Stream::LINK_ID_SIZE;
}

std::unique_ptr<StringTree> IKGoal::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatFloat("weight =", Weight));
    tree->AppendChild(Object::SaveStrings(nullptr));
    if (m_target) tree->AppendChild(m_target->SaveStrings(nullptr));
    if (m_effector) tree->AppendChild(m_effector->SaveStrings(nullptr));
    return tree;
}

// ---- IKJoint ------------------------------------------------------------------------------

IKJoint::IKJoint() = default;

// Goals are kept through ObjectPointer, but the moved object is a plain pointer, so something else
// has to keep it alive for as long as the joint uses it.
IKJoint::IKJoint(Spatial* object, const std::vector<IKGoal*>& goals) : m_object(object) {
    for (IKGoal* goal : goals) m_goals.emplace_back(goal);
}

IKJoint::~IKJoint() = default;

IKGoal* IKJoint::GetGoal(int i) const {
    return i >= 0 && i < int(m_goals.size()) ? m_goals[size_t(i)].Get() : nullptr;
}

// Run for each joint at the start of an update. It also sets the World scale, which UpdateWorldRT
// leaves untouched during the passes.
void IKJoint::UpdateWorldSRT() {
    if (!m_object) return;
    if (const Spatial* parent = m_object->GetParent()) {
        m_object->World.Product(parent->World, m_object->Local);
    } else {
        m_object->World = m_object->Local;
    }
}

// Enough after a solver step, since a step changes only Local's translation or rotation. The
// parent's scale still counts for the position, because the translation goes through ApplyForward
// of the parent's whole World.
void IKJoint::UpdateWorldRT() {
    if (!m_object) return;
    Transformation& world = m_object->World;
    const Transformation& local = m_object->Local;
    if (const Spatial* parent = m_object->GetParent()) {
        world.SetRotate(parent->World.GetRotate() * local.GetRotate());
        world.SetTranslate(parent->World.ApplyForward(local.GetTranslate()));
    } else {
        world.SetRotate(local.GetRotate());
        world.SetTranslate(local.GetTranslate());
    }
}

// Gives the world direction of the parent's axis i, the frame in which Local is expressed. With a
// parent turned 90 degrees about z, axis 0 is (0, 1, 0). An index outside 0 to 2 is treated as 2
// in both branches.
Vector3f IKJoint::GetAxis(int i) const {
    if (m_object && m_object->GetParent()) {
        const Matrix3f& r = m_object->GetParent()->World.GetRotate();
        const int c = i >= 0 && i <= 2 ? i : 2;
        return Vector3f(r(0, c), r(1, c), r(2, c));
    }
    if (i == 0) return Vector3f(1.0f, 0.0f, 0.0f);
    if (i == 1) return Vector3f(0.0f, 1.0f, 0.0f);
    return Vector3f(0.0f, 0.0f, 1.0f);
}

// Finds the shift t along the unit axis u that minimises the weighted sum of |d - t*u|^2, which is
// sum(w * u.d) / sum(w). For weights 1 and 3 with u.d of 4 and 0, t is 4 / 4 = 1. The weights
// shape the step only; the test that accepts it compares plain squared distances, here 16 before
// and 9 + 1 = 10 after.
bool IKJoint::UpdateLocalT(int i) {
    if (!m_object) return false;
    const Vector3f u = GetAxis(i);
    float oldNorm = 0.0f, numer = 0.0f, denom = 0.0f;
    for (const auto& goal : m_goals) {
        if (!goal || !goal->IsComplete()) continue;
        const Vector3f d = goal->GetTargetPosition() - goal->GetEffectorPosition();
        oldNorm += d.SquaredLength();
        numer += goal->Weight * u.Dot(d);
        denom += goal->Weight;
    }
    // Without a complete goal, or with weights that sum to about zero, the quotient below has no
    // usable value.
    if (std::fabs(denom) <= TOLERANCE) return false;
    float t = numer / denom;
    Vector3f translate = m_object->Local.GetTranslate();
    // The desired value is computed before the call, so t can serve as both input and output.
    // Afterwards it is the shift the limits permit, and the test below has to use that one.
    translate[i] = Clamp(translate[i], translate[i] + t, MinTranslation[i], MaxTranslation[i], t);
    float newNorm = 0.0f;
    for (const auto& goal : m_goals) {
        if (!goal || !goal->IsComplete()) continue;
        // Predicts where the effector would land without touching the scene, so a rejected step
        // needs no undoing.
        const Vector3f moved = goal->GetEffectorPosition() + t * u;
        newNorm += (goal->GetTargetPosition() - moved).SquaredLength();
    }
    // A step that only equals the old distance is refused as well. Accepting it would report
    // movement and keep the controller's passes running without progress.
    if (newNorm >= oldNorm) return false;
    // Only Local changes here. World is stale until the controller calls UpdateWorldFrom.
    m_object->Local.SetTranslate(translate);
    return true;
}

// Turning e about the unit axis u by theta gives e + sin(theta) * a + (1 - cos(theta)) * b. The
// weighted sum of target.(turned e) is therefore a constant plus numer * sin(theta) + denom *
// cos(theta), which is largest at atan2(numer, denom). With u = z, e = (1, 0, 0) and target = (0,
// 1, 0), numer is 1 and denom 0, so theta is a quarter turn.
bool IKJoint::UpdateLocalR(int i) {
    if (!m_object) return false;
    const Vector3f u = GetAxis(i);
    // The pivot is the joint's own world position, so a translation accepted just before must
    // already have reached World.
    const Vector3f origin = m_object->World.GetTranslate();
    float oldNorm = 0.0f, numer = 0.0f, denom = 0.0f;
    for (const auto& goal : m_goals) {
        if (!goal || !goal->IsComplete()) continue;
        const Vector3f e = goal->GetEffectorPosition() - origin;
        const Vector3f target = goal->GetTargetPosition() - origin;
        oldNorm += (target - e).SquaredLength();
        const Vector3f a = u.Cross(e);
        const Vector3f b = u.Cross(a);
        numer += goal->Weight * target.Dot(a);
        denom -= goal->Weight * target.Dot(b);
    }
    // Both terms vanish when there is no complete goal or the effectors lie on the axis through
    // the pivot. No angle is then better than another.
    if (numer * numer + denom * denom <= TOLERANCE) return false;
    float theta = std::atan2(numer, denom);
    float euler[3] = {0.0f, 0.0f, 0.0f};
    // The angles come out in the order z, y, x and are stored so that euler[i] belongs to axis i,
    // matching the indices of MinRotation and MaxRotation.
    m_object->Local.GetRotate().ToEulerAnglesZYX(euler[2], euler[1], euler[0]);
    euler[i] = Clamp(euler[i], euler[i] + theta, MinRotation[i], MaxRotation[i], theta);
    // Built after the clamp, because theta now holds the permitted turn. The unclamped angle would
    // test a pose that the joint may not take.
    const Matrix3f turn(u, theta);
    float newNorm = 0.0f;
    for (const auto& goal : m_goals) {
        if (!goal || !goal->IsComplete()) continue;
        const Vector3f e = goal->GetEffectorPosition() - origin;
        const Vector3f target = goal->GetTargetPosition() - origin;
        newNorm += (target - turn * e).SquaredLength();
    }
    if (newNorm >= oldNorm) return false;
    Matrix3f rotation;
    // The angles go back in the same z, y, x order in which they were extracted; another order
    // would produce a different rotation.
    rotation.FromEulerAnglesZYX(euler[2], euler[1], euler[0]);
    m_object->SetLocalRotation(rotation);
    return true;
}

// Searches the joint itself, then the object it moves, then its goals, and stops at the first
// match.
Object* IKJoint::GetObjectByName(const std::string& name) {
    if (Object* found = Object::GetObjectByName(name)) return found;
    if (m_object) {
        if (Object* found = m_object->GetObjectByName(name)) return found;
    }
    return ObjectSearch::ByName(Raw(m_goals), name);
}

void IKJoint::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    if (m_object) m_object->GetAllObjectsByName(name, objects);
    ObjectSearch::AllByName(Raw(m_goals), name, objects);
}

Object* IKJoint::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    if (m_object) {
        if (Object* found = m_object->GetObjectByID(id)) return found;
    }
    return ObjectSearch::ByID(Raw(m_goals), id);
}

void IKJoint::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t goals = 0;
    if (!stream.ReadBools(3, AllowTranslation) || !stream.ReadInts(3, MinTranslation) ||
        !stream.ReadInts(3, MaxTranslation) || !stream.ReadBools(3, AllowRotation) ||
        !stream.ReadInts(3, MinRotation) || !stream.ReadInts(3, MaxRotation) ||
        !stream.ReadInt(goals))
        return;
    // The extra one is the link of the joint's object, which precedes the goal links. The sum is
    // made in 64 bits because a count of 2147483647 plus one would overflow an int32_t.
    if (goals < 0 || !stream.CanRead(int64_t(goals) + 1, Stream::LINK_ID_SIZE)) {
        stream.Fail("a joint's goal count exceeds the data");
        return;
    }
    if (!stream.ReadLink(link)) return;
    ReadLinkList(stream, link, goals, m_goals);
}

// Relies on Load having sized m_goals. The object's ID has to be taken first, as it was recorded
// first.
void IKJoint::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    m_object = DynamicCast<Spatial>(stream.GetFromMap(stream.ReadLinkID(link)));
    LinkList(stream, link, m_goals);
}

bool IKJoint::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (m_object) m_object->Register(stream);
    RegisterList(stream, m_goals);
    return true;
}

void IKJoint::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteBools(3, AllowTranslation);
    stream.WriteInts(3, MinTranslation);
    stream.WriteInts(3, MaxTranslation);
    stream.WriteBools(3, AllowRotation);
    stream.WriteInts(3, MinRotation);
    stream.WriteInts(3, MaxRotation);
    // The count goes ahead of all links, since Load checks it against the remaining data before
    // reading any of them.
    stream.WriteValue(int32_t(m_goals.size()));
    stream.WriteLinkID(m_object);
    for (const auto& goal : m_goals) stream.WriteLinkID(goal.Get());
}

// The 62 bytes are 6 for the flags, 48 for the twelve limit floats, 4 for the goal count and 4 for
// the object's link. A new field in Save has to be added here too.
uint64_t IKJoint::GetDiskUsed(const StreamVersion& version) const {
    return Object::GetDiskUsed(version) + 62 + Stream::LINK_ID_SIZE * m_goals.size();
}

std::unique_ptr<StringTree> IKJoint::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    auto vector = [](const float v[3]) { return Vector3f(v[0], v[1], v[2]); };
    tree->Append(StringTree::FormatString("allow trn =", FlagsText(AllowTranslation).c_str()));
    tree->Append(StringTree::FormatVector3("min trn =", vector(MinTranslation)));
    tree->Append(StringTree::FormatVector3("max trn =", vector(MaxTranslation)));
    tree->Append(StringTree::FormatString("allow rot =", FlagsText(AllowRotation).c_str()));
    tree->Append(StringTree::FormatVector3("min rot =", vector(MinRotation)));
    tree->Append(StringTree::FormatVector3("max rot =", vector(MaxRotation)));
    tree->Append(StringTree::FormatInt("goal quantity =", int(m_goals.size())));
    tree->AppendChild(Object::SaveStrings(nullptr));
    tree->AppendChild(ListStrings("goals", m_goals));
    return tree;
}

// ---- IKController -------------------------------------------------------------------------

IKController::IKController() = default;

// A controller made by the default constructor keeps Iterations at 0 and so runs no pass until
// Load or a caller sets it.
IKController::IKController(const std::vector<IKJoint*>& joints, const std::vector<IKGoal*>& goals)
    : Iterations(128), OrderEndToRoot(true) {
    for (IKJoint* joint : joints) m_joints.emplace_back(joint);
    for (IKGoal* goal : goals) m_goals.emplace_back(goal);
}

IKController::~IKController() = default;

// Null can mean an index out of range or an empty entry.
IKJoint* IKController::GetJoint(int i) const {
    return i >= 0 && i < int(m_joints.size()) ? m_joints[size_t(i)].Get() : nullptr;
}

IKGoal* IKController::GetGoal(int i) const {
    return i >= 0 && i < int(m_goals.size()) ? m_goals[size_t(i)].Get() : nullptr;
}

// Starts at joint r itself, whose Local has just changed. Going upwards through the list works
// because the chain is stored from root to end, so a parent's World is ready before its child
// reads it.
void IKController::UpdateWorldFrom(int r) {
    for (size_t j = size_t(r); j < m_joints.size(); ++j) {
        if (m_joints[j]) m_joints[j]->UpdateWorldRT();
    }
}

// If the base update returns false the chain is left alone. Otherwise the result is true, even
// when no joint moved.
bool IKController::Update(double applicationTime) {
    if (!Controller::Update(applicationTime)) return false;
    // Brings World in line with Local for the whole chain before any goal distance is measured.
    // This happens even when Iterations is zero or negative and no pass follows.
    for (const auto& joint : m_joints) {
        if (joint) joint->UpdateWorldSRT();
    }
    const int n = int(m_joints.size());
    // A pass that moves nothing leaves the chain as it found it, so every later pass would
    // move nothing either: the passes end there.
    bool moved = true;
    for (int pass = 0; pass < Iterations && moved; ++pass) {
        moved = false;
        for (int k = 0; k < n; ++k) {
            // With three joints and end-to-root order, k = 0, 1, 2 visits joints 2, 1, 0.
            const int r = OrderEndToRoot ? n - 1 - k : k;
            IKJoint* joint = m_joints[size_t(r)];
            if (!joint || !joint->GetJointObject()) continue;
            for (int i = 0; i < 3; ++i) {
                if (joint->AllowTranslation[i] && joint->UpdateLocalT(i)) {
                    // Done after each accepted axis, not once per joint, because the next axis
                    // measures its distances from World.
                    UpdateWorldFrom(r);
                    moved = true;
                }
            }
            // Rotation comes second, so it turns about the position the joint reached in the
            // translation steps above.
            for (int i = 0; i < 3; ++i) {
                if (joint->AllowRotation[i] && joint->UpdateLocalR(i)) {
                    UpdateWorldFrom(r);
                    moved = true;
                }
            }
        }
    }
    return true;
}

Object* IKController::GetObjectByName(const std::string& name) {
    if (Object* found = Controller::GetObjectByName(name)) return found;
    if (Object* found = ObjectSearch::ByName(Raw(m_joints), name)) return found;
    return ObjectSearch::ByName(Raw(m_goals), name);
}

void IKController::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Controller::GetAllObjectsByName(name, objects);
    ObjectSearch::AllByName(Raw(m_joints), name, objects);
    ObjectSearch::AllByName(Raw(m_goals), name, objects);
}

// The controller's own match comes first, then the joints, then the goals. A goal shared with a
// joint may thus be found through that joint.
Object* IKController::GetObjectByID(uint32_t id) {
    if (Object* found = Controller::GetObjectByID(id)) return found;
    if (Object* found = ObjectSearch::ByID(Raw(m_joints), id)) return found;
    return ObjectSearch::ByID(Raw(m_goals), id);
}

void IKController::Load(Stream& stream, StreamLink* link) {
    Controller::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t joints = 0, goals = 0;
    if (!stream.ReadInt(joints) || !stream.ReadInt(goals) || !stream.ReadInt(Iterations) ||
        !stream.ReadBool(OrderEndToRoot))
        return;
    // Each sign is tested separately because the sum can hide a negative count: 5 joints and -3
    // goals would add up to a harmless 2. The sum is 64 bits wide so that two large counts cannot
    // overflow.
    if (joints < 0 || goals < 0 ||
        !stream.CanRead(int64_t(joints) + int64_t(goals), Stream::LINK_ID_SIZE)) {
        stream.Fail("an IK chain's joint or goal count exceeds the data");
        return;
    }
    // The goal links follow the joint links, so they are read only if the joint list was read
    // whole.
    if (ReadLinkList(stream, link, joints, m_joints)) ReadLinkList(stream, link, goals, m_goals);
}

// Joints before goals, as Load recorded them; both lists already have their sizes.
void IKController::Link(Stream& stream, StreamLink* link) {
    Controller::Link(stream, link);
    LinkList(stream, link, m_joints);
    LinkList(stream, link, m_goals);
}

bool IKController::Register(Stream& stream) const {
    if (!Controller::Register(stream)) return false;
    RegisterList(stream, m_joints);
    RegisterList(stream, m_goals);
    return true;
}

void IKController::Save(Stream& stream) const {
    Controller::Save(stream);
    stream.WriteValue(int32_t(m_joints.size()));
    stream.WriteValue(int32_t(m_goals.size()));
    stream.WriteValue(Iterations);
    stream.WriteBool(OrderEndToRoot);
    for (const auto& joint : m_joints) stream.WriteLinkID(joint.Get());
    for (const auto& goal : m_goals) stream.WriteLinkID(goal.Get());
}

// The 13 bytes are three int32 values and the one-byte order flag.
uint64_t IKController::GetDiskUsed(const StreamVersion& version) const {
    return Controller::GetDiskUsed(version) + 13 +
           Stream::LINK_ID_SIZE * (m_joints.size() + m_goals.size());
}

std::unique_ptr<StringTree> IKController::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("joint quantity =", int(m_joints.size())));
    tree->Append(StringTree::FormatInt("goal quantity =", int(m_goals.size())));
    tree->Append(StringTree::FormatInt("iterations =", Iterations));
    tree->Append(StringTree::FormatBool("end to root =", OrderEndToRoot));
    tree->AppendChild(Controller::SaveStrings(nullptr));
    tree->AppendChild(ListStrings("joints", m_joints));
    tree->AppendChild(ListStrings("goals", m_goals));
    return tree;
}

// The copy starts with the same joints and goals as this controller, not copies of them;
// RelinkClone later swaps in their clones. The local ObjectPointer holds the new controller while
// CloneData fills it and until `clone` takes over.
void IKController::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    std::vector<IKJoint*> joints;
    std::vector<IKGoal*> goals;
    for (const auto& joint : m_joints) joints.push_back(joint.Get());
    for (const auto& goal : m_goals) goals.push_back(goal.Get());
    ObjectPointer<IKController> copy = new IKController(joints, goals);
    CloneData(copy, map);
    clone = copy.Get();
}

// Overwrites the 128 passes and end-to-root order set by the constructor. The lists are not
// handled here, so a caller other than CreateClone has to supply them.
void IKController::CloneData(Object* clone, CloneMap* map) const {
    Controller::CloneData(clone, map);
    auto* copy = DynamicCast<IKController>(clone);
    if (!copy) return;
    copy->Iterations = Iterations;
    copy->OrderEndToRoot = OrderEndToRoot;
}

// An entry whose clone is not in the map goes on sharing the original, and with a null map both
// lists stay shared. Solving the copy then moves the same scene objects as the original does.
void IKController::RelinkClone(CloneMap* map) {
    Controller::RelinkClone(map);
    if (!map) return;
    for (auto& joint : m_joints) {
        if (Object** found = map->Find(joint.Get())) {
            if (auto* clone = DynamicCast<IKJoint>(*found)) joint = clone;
        }
    }
    for (auto& goal : m_goals) {
        if (Object** found = map->Find(goal.Get())) {
            if (auto* clone = DynamicCast<IKGoal>(*found)) goal = clone;
        }
    }
}

}  // namespace QOR
