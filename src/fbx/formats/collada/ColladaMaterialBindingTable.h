// ColladaMaterialBindingTable: the material symbols of each geometry of a visual scene, bound
// to material ids by the "instance_material" elements of the nodes' "instance_geometry". The
// strings are copies: the table can outlive the document.
#pragma once

#include <libxml/tree.h>

#include <map>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class ColladaMaterialBindingTable {
public:
    using SymbolMap = std::map<KString, KString>;

    // Every "node" child of the visual scene, in document order. True.
    bool CollectFromVisualScene(xmlNodePtr visualScene);
    // The bindings of the node's first "instance_geometry", then its child nodes, depth first;
    // a binding met later replaces an earlier one of the same geometry and symbol. True.
    bool CollectFromNode(xmlNodePtr node);
    // The symbol-to-material map of the geometry; NULL when none of its symbols is bound.
    const SymbolMap* Find(const KString& geometryId) const;

private:
    std::map<KString, SymbolMap> mGeometries;
};

}  // namespace QOR::Fbx
