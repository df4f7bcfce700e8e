/*
 * A node that shows and animates one of its children at a time, chosen by an index. Culling and
 * controller activation go to that child alone, while the other children stay attached but are
 * passed over. The index is saved after the Node record and copied to clones.
 */
#include "scene/SwitchNode.h"

#include "graphics/Effect.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SwitchNode, "QOR.SwitchNode", Node)
QOR_IMPLEMENT_FACTORY(SwitchNode)
QOR_REGISTER_FACTORY(SwitchNode)

SwitchNode::SwitchNode() = default;

SwitchNode::~SwitchNode() = default;

// Ignores the camera and leaves the active index as it is; CollectVisible does not call it.
void SwitchNode::SelectChild(const Camera*) {}

void SwitchNode::CollectVisible(Culler& culler, bool noCull) {
    // With no active child, nothing is inserted, not even the helper or the node's effects.
    if (m_activeChild == SN_INVALID_CHILD) return;
    if (culler.CollectHelpers) culler.InsertHelper(this);
    for (const ObjectPointer<Effect>& effect : m_effects) culler.Insert(this, effect);
    // GetChild answers null for a slot outside the child array.
    if (Spatial* child = GetChild(m_activeChild)) child->TestAndCollectVisible(culler, noCull);
    // One null pair for each effect inserted above, so the child's entries are bracketed: two
    // effects give two inserts, the child's entries, then two null pairs.
    for (size_t i = 0; i < m_effects.size(); ++i) culler.Insert(nullptr, nullptr);
}

int SwitchNode::ActivateControllers(const std::string& name, bool activate) {
    // Calls Spatial's version, not Node's, so this node's own controllers are counted here and the
    // active child's are added below. Inactive children are not reached.
    int count = Spatial::ActivateControllers(name, activate);
    if (Spatial* child = GetChild(m_activeChild))
        count += child->ActivateControllers(name, activate);
    return count;
}

// ---- Stream, dump, clone ---------------------------------------------------------------------

void SwitchNode::Load(Stream& stream, StreamLink* link) {
    Node::Load(stream, link);
    // Read only after the Node record has loaded, since Save writes the index last.
    if (!stream.HasFailed()) stream.ReadInt(m_activeChild);
}

void SwitchNode::Save(Stream& stream) const {
    Node::Save(stream);
    stream.WriteValue(m_activeChild);
}

uint64_t SwitchNode::GetDiskUsed(const StreamVersion& version) const {
    return Node::GetDiskUsed(version) + 4;
}

std::unique_ptr<StringTree> SwitchNode::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("active =", m_activeChild));
    tree->AppendChild(Node::SaveStrings(nullptr));
    return tree;
}

void SwitchNode::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void SwitchNode::CloneData(Object* clone, CloneMap* map) const {
    Node::CloneData(clone, map);
    // The index is copied as a number, so it selects the same slot in the clone.
    if (auto* copy = DynamicCast<SwitchNode>(clone)) copy->m_activeChild = m_activeChild;
}

}  // namespace QOR
