#include "animation/Controller.h"

#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Controller, "QOR.Controller", Object)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Controller)
QOR_REGISTER_FACTORY(Controller)

namespace {

// The first version whose controller record holds the offset.
constexpr StreamVersion OFFSET_VERSION(4, 10);

}  // namespace

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::SetObject(Object* object) { m_object = object; }

// ---- Stream ------------------------------------------------------------------------------

void Controller::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    bool active = true;
    if (!stream.ReadInt(Repeat) || !stream.ReadDouble(MinTime) || !stream.ReadDouble(MaxTime) ||
        !stream.ReadDouble(Phase) || !stream.ReadDouble(Frequency) || !stream.ReadBool(active))
        return;
    Active = active;
    if (stream.GetVersion().IsAtLeast(OFFSET_VERSION) && !stream.ReadDouble(Offset)) return;
    stream.ReadLink(link);
}

void Controller::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    m_object = stream.GetFromMap(stream.ReadLinkID(link));
}

bool Controller::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (m_object) m_object->Register(stream);
    return true;
}

void Controller::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(Repeat);
    stream.WriteDouble(MinTime);
    stream.WriteDouble(MaxTime);
    stream.WriteDouble(Phase);
    stream.WriteDouble(Frequency);
    stream.WriteBool(Active);
    stream.WriteDouble(Offset);
    stream.WriteLinkID(m_object);
}

uint64_t Controller::GetDiskUsed(const StreamVersion& version) const {
    const uint64_t offset = version.IsAtLeast(OFFSET_VERSION) ? sizeof(double) : 0;
    return Object::GetDiskUsed(version) +
           Stream::SizeOf(Repeat, MinTime, MaxTime, Phase, Frequency) + 1 + offset +
           Stream::LINK_ID_SIZE;
}

std::unique_ptr<StringTree> Controller::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    const char* repeat =
        Repeat >= RT_CLAMP && Repeat < RT_QUANTITY ? REPEAT_NAMES[Repeat] : "unknown";
    tree->Append(StringTree::FormatString("repeat type =", repeat));
    tree->Append(StringTree::FormatDouble("min time =", MinTime));
    tree->Append(StringTree::FormatDouble("max time =", MaxTime));
    tree->Append(StringTree::FormatDouble("phase =", Phase));
    tree->Append(StringTree::FormatDouble("frequency =", Frequency));
    tree->Append(StringTree::FormatBool("active =", Active));
    tree->Append(StringTree::FormatDouble("offset =", Offset));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

void Controller::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    auto* copy = DynamicCast<Controller>(clone);
    if (!copy) return;
    copy->Repeat = Repeat;
    copy->MinTime = MinTime;
    copy->MaxTime = MaxTime;
    copy->Phase = Phase;
    copy->Frequency = Frequency;
    copy->Active = Active;
    copy->Offset = Offset;
}

}  // namespace QOR
