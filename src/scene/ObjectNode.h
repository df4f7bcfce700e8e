// ObjectNode<T>: what the nodes that carry one engine object into the scene graph share (a
// camera node its Camera, a light node its Light): the held object, its record, its place
// in the searches, the dump and the cloning of shared objects.
//
// Record (after the Node record): the object's link ID (0 for none), in every version.
// Registering registers the object only when the node was newly registered. Cloning keeps
// sharing: a node whose object was cloned before in the same operation takes that clone.
// The dump is titled with the type and object name, with the Node dump and then the
// object's dump as children.
#pragma once

#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Node.h"

namespace QOR {

template <class T> class ObjectNode : public Node {
public:
    Object* GetObjectByName(const std::string& name) override {
        if (Object* found = Node::GetObjectByName(name)) return found;
        return m_object ? m_object->GetObjectByName(name) : nullptr;
    }
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override {
        Node::GetAllObjectsByName(name, objects);
        if (m_object) m_object->GetAllObjectsByName(name, objects);
    }
    Object* GetObjectByID(uint32_t id) override {
        if (Object* found = Node::GetObjectByID(id)) return found;
        return m_object ? m_object->GetObjectByID(id) : nullptr;
    }
    void Load(Stream& stream, StreamLink* link) override {
        Node::Load(stream, link);
        if (!stream.HasFailed()) stream.ReadLink(link);
    }
    void Link(Stream& stream, StreamLink* link) override {
        Node::Link(stream, link);
        m_object = DynamicCast<T>(stream.GetFromMap(stream.ReadLinkID(link)));
    }
    bool Register(Stream& stream) const override {
        if (!Node::Register(stream)) return false;
        if (m_object) m_object->Register(stream);
        return true;
    }
    void Save(Stream& stream) const override {
        Node::Save(stream);
        stream.WriteLinkID(m_object.Get());
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Node::GetDiskUsed(version) + 4;
    }
    std::unique_ptr<StringTree> SaveStrings(const char* = nullptr) const override {
        auto tree = std::make_unique<StringTree>();
        tree->Append(StringTree::FormatType(*GetType(), GetName().c_str()));
        tree->AppendChild(Node::SaveStrings(nullptr));
        if (m_object) tree->AppendChild(m_object->SaveStrings(nullptr));
        return tree;
    }
    void CloneData(Object* clone, CloneMap* map) const override {
        Node::CloneData(clone, map);
        // A clone is of this node's own class.
        if (!clone || clone->GetType() != GetType() || !m_object) return;
        auto* copy = static_cast<ObjectNode*>(clone);
        if (Object** found = map ? map->Find(m_object.Get()) : nullptr) {
            if (T* shared = DynamicCast<T>(*found)) {
                copy->m_object = shared;
                return;
            }
        }
        ObjectPointer<Object> object;
        m_object->CreateClone(object, map);
        copy->m_object = DynamicCast<T>(object.Get());
    }

protected:
    ObjectNode() = default;
    explicit ObjectNode(T* object) : m_object(object) {}

    ObjectPointer<T> m_object;
};

}  // namespace QOR
