/*
 * Gathers material bindings from a visual scene into a two-level map, geometry id to symbol to
 * material id. A scene walk starts a stack-based walk at each top-level node, and both write to
 * the same map, which lookups then read. Nothing clears the map between walks, so repeated
 * collecting adds to what is there.
 */
#include "fbx/formats/collada/ColladaMaterialBindingTable.h"

#include <algorithm>
#include <vector>

#include "fbx/formats/collada/ColladaDom.h"

namespace QOR::Fbx {

bool ColladaMaterialBindingTable::CollectFromVisualScene(xmlNodePtr visualScene) {
    if (!visualScene) return true;
    for (xmlNodePtr child = visualScene->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && ColladaDom::GetName(child) == "node")
            CollectFromNode(child);
    return true;
}

bool ColladaMaterialBindingTable::CollectFromNode(xmlNodePtr node) {
    // Nodes nest as deep as the document does: walk them with an explicit stack, children in
    // document order.
    std::vector<xmlNodePtr> pending{node};
    while (!pending.empty()) {
        xmlNodePtr current = pending.back();
        pending.pop_back();
        if (!current) continue;
        xmlNodePtr instance = ColladaDom::FindChild(current, "instance_geometry");
        if (instance) {
            const KString geometryId = ColladaDom::GetUrl(instance).id;
            xmlNodePtr common =
                ColladaDom::FindTechniqueCommon(ColladaDom::FindChild(instance, "bind_material"));
            for (xmlNodePtr bind = common ? common->children : nullptr; bind; bind = bind->next) {
                if (bind->type != XML_ELEMENT_NODE ||
                    ColladaDom::GetName(bind) != "instance_material")
                    continue;
                KString target = ColladaDom::GetAttribute(bind, "target");
                // Drops the first character whatever it is: "#steel" is stored as "steel". An
                // empty target still makes a binding, with an empty material id.
                if (!target.IsEmpty()) target = target.Mid(1);
                // The geometry's entry is created only here, so a geometry without any
                // "instance_material" stays absent and its lookup gives null.
                mGeometries[geometryId][ColladaDom::GetAttribute(bind, "symbol")] = target;
            }
        }
        const size_t mark = pending.size();
        for (xmlNodePtr child = current->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && ColladaDom::GetName(child) == "node")
                pending.push_back(child);
        // The stack pops from its end, so children pushed as A, B, C are turned to C, B, A and A
        // comes out first. Starting at the mark leaves the waiting siblings of outer nodes in
        // place.
        std::reverse(pending.begin() + long(mark), pending.end());
    }
    return true;
}

const ColladaMaterialBindingTable::SymbolMap* ColladaMaterialBindingTable::Find(
    const KString& geometryId) const {
    const auto found = mGeometries.find(geometryId);
    // The pointer is into the table's own map: later insertions leave it valid, but it must not
    // outlive the table.
    return found == mGeometries.end() ? nullptr : &found->second;
}

}  // namespace QOR::Fbx
