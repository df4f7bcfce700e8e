// Deformer, cache, binding-table and container blocks as FBX 6 and FBX 7 files write them,
// shared by both readers, and the binding entries and container files both writers write.
#pragma once

namespace QOR::Fbx {

class KFbx;
class KFbxBindingTableBase;
class KFbxCache;
class KFbxCluster;
class KFbxContainer;
class KFbxDocument;

// A cluster's "Mode", "UserData", "Indexes" with their "Weights" (indices without a weight are
// dropped with a warning), "Transform", "TransformLink", "AssociateModel" (with its name in a
// legacy link) and "TransformParent", from the current block.
void KFbxReadClusterContent(KFbx& fbx, KFbxCluster& cluster, bool legacyLink);
// The open "Link" field of a geometry block: the linked model's name and the cluster's block.
void KFbxReadLegacyLink(KFbx& fbx, KFbxCluster& cluster);
// Drops, with a warning, the index and weight pairs of every skin's clusters that name no
// control point of the skin's geometry or whose weight is not a number.
void KFbxCheckClusterIndices(KFbxDocument& document);
// The "Entry" fields: source, source type, destination, destination type.
void KFbxReadBindingEntries(KFbx& fbx, KFbxBindingTableBase& table);
// A cache file that moved with the FBX file is found by its relative name next to it, as long
// as that name stays inside the FBX file's folder.
void KFbxRelocateCache(KFbx& fbx, KFbxCache& cache);
// The template files a container's block embeds ("Content"), extracted under their base
// names into the template folder; false when one could not be extracted.
bool KFbxReadContainerContent(KFbx& fbx, KFbxContainer& container);
// One "Entry" field per entry of the table.
void KFbxWriteBindingEntries(KFbx& fbx, const KFbxBindingTableBase& table);
// One "Content" field embedding the container's template file, then one per template it
// extends; false when one of them could not be embedded.
bool KFbxWriteContainerContent(KFbx& fbx, const KFbxContainer& container);

}  // namespace QOR::Fbx
