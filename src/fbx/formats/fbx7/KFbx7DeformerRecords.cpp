// The deformer slot of the FBX 7 reader and writer: skins ("Deformer", "Skin") with their
// clusters ("Deformer", "Cluster": link mode, user data, control-point indices and weights,
// bind matrices), vertex cache deformers, caches, binding tables and binding operators with
// their "Entry" rows, containers with their embedded template files, implementations and
// generic nodes, and the legacy "Link" fields of older geometry records, each read into
// a cluster of the geometry's skin. Once the file's objects are connected, every cluster's
// indices and weights are checked against the geometry it deforms.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/core/KFbxBindingTableEntry.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxDeformerReading.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxCache.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxVertexCacheDeformer.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

// Written as the "Version" of each record here. On reading, the field's value is fetched and
// thrown away, so nothing in this code branches on the version of a file.
constexpr int RECORD_VERSION = 100;
const char* const LEGACY_LINK_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Link";

// The 16 doubles of a named matrix field, rows first, whether one array or values one by one
// (missing values 0); false (and out untouched) without the field.
bool ReadMatrix(KFbx& fbx, const char* name, KFbxMatrix& out) {
    // Index i maps to row i / 4 and column i % 4, so value 7 lands in row 1, column 3. Values past
    // the sixteenth are ignored.
    const KFbxFieldNumbers<double> values(fbx, name);
    if (!values.Found()) return false;
    for (int i = 0; i < 16; ++i) out.Set(i / 4, i % 4, i < values.Count() ? values[i] : 0.0);
    return true;
}

// Lays the elements out in the same rows-first order that ReadMatrix expects; changing one without
// the other would transpose matrices on a round trip.
void WriteMatrix(KFbx& fbx, const char* name, const KFbxMatrix& matrix) {
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = matrix.Get(i / 4, i % 4);
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayDouble(16, values);
    fbx.FieldWriteEnd();
}

// The comparison ignores case, and any text other than the two names, including an empty one,
// falls back to normalizing.
int LinkMode(const char* text) {
    const KString mode(text);
    if (mode.CompareNoCase("Additive") == 0) return KFbxCluster::eADDITIVE;
    if (mode.CompareNoCase("Total1") == 0) return KFbxCluster::eTOTAL1;
    return KFbxCluster::eNORMALIZE;
}

void ReadModeAndUserData(KFbx& fbx, KFbxCluster& cluster) {
    // The mode is set before the field is looked for, because WriteCluster leaves "Mode" out for
    // normalizing clusters: a missing field has to mean eNORMALIZE.
    cluster.SetLinkMode(KFbxCluster::eNORMALIZE);
    if (fbx.FieldReadBegin("Mode")) {
        cluster.SetLinkMode(LinkMode(fbx.FieldReadString()));
        fbx.FieldReadEnd();
    }
    if (fbx.FieldReadBegin("UserData")) {
        // The two strings are read in the order WriteCluster writes them, id first. Each is copied
        // before the next read, so nothing depends on how long the pointer returned by
        // FieldReadString stays valid.
        const std::string id = fbx.FieldReadString();
        const std::string data = fbx.FieldReadString();
        cluster.SetUserData(id.c_str(), data.c_str());
        fbx.FieldReadEnd();
    }
}

void ReadCluster(KFbxReaderFbx7Impl& reader, KFbxCluster& cluster) {
    KFbx& fbx = *reader.GetFbx();
    fbx.FieldReadIntNamed("Version", RECORD_VERSION);
    reader.ReadObjectProperties(cluster);
    // The false marks a record of its own rather than a "Link" field, so no model name is expected
    // in front of the "AssociateModel" block.
    KFbxReadClusterContent(fbx, cluster, false);
}

}  // namespace

// Appends one table entry for each "Entry" field that opens; entries already in the table stay. An
// entry's four strings come in a fixed order, source, source type, destination, destination type,
// which KFbxWriteBindingEntries must keep to.
void KFbxReadBindingEntries(KFbx& fbx, KFbxBindingTableBase& table) {
    const int count = fbx.FieldGetInstanceCount("Entry");
    for (int i = 0; i < count; ++i) {
        if (!fbx.FieldReadBeginAt("Entry", i)) continue;
        KFbxBindingTableEntry* entry = table.AddNewEntry();
        const std::string source = fbx.FieldReadString();
        const std::string sourceType = fbx.FieldReadString();
        const std::string destination = fbx.FieldReadString();
        const std::string destinationType = fbx.FieldReadString();
        // Without a new entry the strings have still been read and the field is still closed
        // below, so the loop carries on with the next row.
        if (entry) {
            entry->SetSource(source.c_str());
            // The flag of SetEntryType picks the side: true for the type of the source, false for
            // that of the destination.
            entry->SetEntryType(sourceType.c_str(), true);
            entry->SetDestination(destination.c_str());
            entry->SetEntryType(destinationType.c_str(), false);
        }
        fbx.FieldReadEnd();
    }
}

// A cache file that moved with the FBX file is found by its relative name next to it, as
// long as that name stays inside the FBX file's folder.
void KFbxRelocateCache(KFbx& fbx, KFbxCache& cache) {
    namespace fs = std::filesystem;
    KString relative, absolute;
    cache.GetCacheFileName(relative, absolute);
    std::error_code error;
    // An absolute name that still exists wins, and without a relative name there is nothing to
    // search for. The error_code overloads report file system trouble through the code instead of
    // throwing, so an unreadable path just counts as not existing.
    if (relative.IsEmpty() || (!absolute.IsEmpty() && fs::exists(absolute.GetBuffer(), error)))
        return;
    // The folder is made absolute and normalized first, because the containment test below
    // compares path components as text.
    const fs::path folder =
        fs::absolute(fs::path(fbx.GetFolder().GetBuffer()), error).lexically_normal();
    std::string name = relative.GetBuffer();
    // Where the backslash is no path separator, "..\x.mc" would be a single ordinary file name,
    // and the test for ".." below would not see the step upwards.
    for (char& c : name)
        if (c == '\\') c = '/';
    // With the folder /a/b, the name "c/d.mc" gives /a/b/c/d.mc and the inside path "c/d.mc". The
    // name "../x.mc" gives /a/x.mc and the inside path "../x.mc", whose first component is "..",
    // so it is turned down.
    const fs::path candidate = (folder / name).lexically_normal();
    const fs::path inside = candidate.lexically_relative(folder);
    // An absolute name needs its own test, since joining it to the folder with the / operator
    // replaces the folder. The inside path is empty when no relative path exists between the two,
    // as with different drives on Windows.
    if (fs::path(name).is_absolute() || inside.empty() || *inside.begin() == "..") {
        KFbx7Warn(cache, "Fbx7CacheOutsideFolder",
                  ("The cache file \"" + std::string(relative.GetBuffer()) +
                   "\" lies outside the folder of the file and is not looked up.")
                      .c_str());
        return;
    }
    // The relative name is passed back as it was stored, backslashes included; only the absolute
    // name changes, and only when the candidate is really there.
    if (fs::exists(candidate, error))
        cache.SetCacheFileName(relative.GetBuffer(), candidate.generic_string().c_str());
}

// "<last part of the dotted name>.template": the name of an extracted template file (only its
// last path part counts when it is written, so it stays in its folder). A name that already
// is a template file's path gives that file's name.
namespace {

// "lib.shaders.Phong" gives "Phong.template", and "/x/y/Phong.template" also gives
// "Phong.template". Directories are cut off first, so dots in folder names play no part.
KString TemplateFileName(const KString& dottedName) {
    std::string name = dottedName.GetBuffer();
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::string suffix = ".template";
    // The suffix has to go before the search for the last dot; otherwise "Phong.template" would be
    // reduced to "template" and come out as "template.template".
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    return KString((name + suffix).c_str());
}

// The open "Content" field at index into folder under the name; the extracted path, or "".
KString ExtractContent(KFbx& fbx, int index, const KString& folder, const KString& name) {
    // A field that does not open gives "", the same answer as a failed extraction, so callers test
    // only for an empty path.
    if (!fbx.FieldReadBeginAt("Content", index)) return KString();
    KString path = name, relative;
    // The path variable goes in holding the wanted file name and comes back holding the place of
    // the extracted file. The relative name is not needed here.
    const bool extracted = fbx.FieldReadEmbeddedFile(path, relative, folder.GetBuffer());
    fbx.FieldReadEnd();
    return extracted ? path : KString();
}

}  // namespace

void KFbxWriteBindingEntries(KFbx& fbx, const KFbxBindingTableBase& table) {
    for (int i = 0; i < table.GetEntryCount(); ++i) {
        const KFbxBindingTableEntry& entry = table.GetEntry(i);
        fbx.FieldWriteBegin("Entry");
        fbx.FieldWriteString(entry.GetSource());
        fbx.FieldWriteString(entry.GetEntryType(true));
        fbx.FieldWriteString(entry.GetDestination());
        fbx.FieldWriteString(entry.GetEntryType(false));
        fbx.FieldWriteEnd();
    }
}

// Writes one "Content" field for the container's own template and then one for each template it
// extends. KFbxReadContainerContent finds them by position alone, so this order is part of the
// format. The result is true only if every file was embedded.
bool KFbxWriteContainerContent(KFbx& fbx, const KFbxContainer& container) {
    const auto content = [&](const KString& path) {
        fbx.FieldWriteBegin("Content");
        const bool embedded = fbx.FieldWriteEmbeddedFile(path.GetBuffer(), path.GetBuffer());
        fbx.FieldWriteEnd();
        return embedded;
    };
    KFbxContainerTemplate* containerTemplate = container.GetTemplate();
    const KString path = container.TemplatePath.GetStringValue();
    bool embedded = content(path);
    if (!containerTemplate) return embedded;
    // The list of extended templates is asked for only after parsing, so that it reflects the file
    // named by TemplatePath.
    containerTemplate->ParseTemplate(path.GetBuffer());
    // The call stands on the left of && on purpose: with the operands swapped, one failure would
    // skip the remaining fields and shift the positions that the reader counts on.
    for (int i = 0; i < containerTemplate->GetExtendsCount(); ++i)
        embedded = content(containerTemplate->GetExtendsTemplate(i)) && embedded;
    return embedded;
}

// Extracts the container's own template, parses it, and uses the extended templates found there to
// name the files of the "Content" fields that follow.
bool KFbxReadContainerContent(KFbx& fbx, KFbxContainer& container) {
    const int contents = fbx.FieldGetInstanceCount("Content");
    KFbxContainerTemplate* containerTemplate = container.GetTemplate();
    // Having nothing to extract, or no named file to extract next to, counts as success and leaves
    // the container as it was.
    if (contents == 0 || !containerTemplate || fbx.GetGivenName().IsEmpty()) return true;
    const KString name = container.TemplateName.GetStringValue();
    KString folder = fbx.GetTemplateFolder(true, name.GetBuffer());
    // A separator is added only if the folder does not end in one already, since the folder is
    // handed on as a text prefix for the file names.
    if (!folder.IsEmpty() && folder[folder.GetLen() - 1] != '/' &&
        folder[folder.GetLen() - 1] != '\\')
        folder += "/";
    const KString path = ExtractContent(fbx, 0, folder, TemplateFileName(name));
    // Without the first template the names of the extended ones are unknown, so the remaining
    // "Content" fields are not tried either.
    if (path.IsEmpty()) {
        KFbx7Warn(container, "FbxContainerTemplateRefused",
                  ("The template of the container \"" + std::string(container.GetName()) +
                   "\" could not be extracted.")
                      .c_str());
        return false;
    }
    containerTemplate->ContainerTemplatePath.Set(&path, eFbxKString);
    // Parsing must come before the loop below, which takes both the number and the names of the
    // extended templates from the parsed result.
    containerTemplate->ParseTemplate(path.GetBuffer());
    bool extracted = true;
    // "Content" 0 was the container's own template, so extended template i sits at i + 1. Both
    // limits count: with 2 fields and 3 extended templates only i = 0 is read.
    for (int i = 0; i < containerTemplate->GetExtendsCount() && i + 1 < contents; ++i)
        extracted = !ExtractContent(fbx, i + 1, folder,
                                    TemplateFileName(containerTemplate->GetExtendsTemplate(i)))
                         .IsEmpty();
    return extracted;
}

namespace {

bool InScene(KFbxReaderFbx7Impl& reader) {
    // Only a scene gives the file's identifier 0 to its root node.
    return KFbxCast<KFbxNode>(reader.FindObject(0)) != nullptr;
}

// Picks the class from the field name, creates the object and fills it from the open record. A
// null result means that the record was not taken here or that the object could not be created.
// The strings compared must match what FieldName and SubType return for writing.
KFbxObject* ReadDeformerRecord(KFbxReaderFbx7Impl& reader, const char* fieldName,
                               const char* subType, const char* name) {
    KFbxSdkManager* manager = reader.GetSdkManager();
    KFbx* fbx = reader.GetFbx();
    if (!manager || !fbx) return nullptr;
    KFbxClassId classId;
    const bool deformer = std::strcmp(fieldName, "Deformer") == 0;
    // The subtype matters only for "Deformer"; the other kinds are recognized by field name alone.
    // A "Deformer" with another subtype matches no branch and gives null.
    if (deformer && std::strcmp(subType, "Skin") == 0)
        classId = KFbxSkin::ClassId;
    else if (deformer && std::strcmp(subType, "Cluster") == 0)
        classId = KFbxCluster::ClassId;
    else if (deformer && std::strcmp(subType, "VertexCacheDeformer") == 0)
        classId = KFbxVertexCacheDeformer::ClassId;
    else if (std::strcmp(fieldName, "Cache") == 0)
        classId = KFbxCache::ClassId;
    else if (std::strcmp(fieldName, "BindingTable") == 0)
        classId = KFbxBindingTable::ClassId;
    else if (std::strcmp(fieldName, "BindingOperator") == 0)
        classId = KFbxBindingOperator::ClassId;
    else if (std::strcmp(fieldName, "Container") == 0)
        classId = KFbxContainer::ClassId;
    else if (std::strcmp(fieldName, "Implementation") == 0)
        classId = KFbxImplementation::ClassId;
    else if (std::strcmp(fieldName, "GenericNode") == 0)
        classId = KFbxGenericNode::ClassId;
    else
        return nullptr;
    // Deformers belong to scenes; caches outside a scene are generic records.
    if ((deformer || classId == KFbxCache::ClassId || classId == KFbxContainer::ClassId) &&
        !InScene(reader))
        return nullptr;
    KFbxObject* object = manager->CreateObject(classId, name);
    if (!object) return nullptr;
    // The template's values go in before the record's own properties are read, so that the record
    // can override them.
    reader.ApplyTemplate(*object);
    // ReadCluster reads the version and the properties itself, so clusters leave here rather than
    // have both read a second time below.
    if (KFbxCluster* cluster = KFbxCast<KFbxCluster>(object)) {
        ReadCluster(reader, *cluster);
        return object;
    }
    fbx->FieldReadIntNamed("Version", RECORD_VERSION);
    reader.ReadObjectProperties(*object);
    if (KFbxSkin* skin = KFbxCast<KFbxSkin>(object)) {
        // The spelling of this field name is part of the file format; WriteDeformerRecords uses
        // the same one.
        if (fbx->FieldReadBegin("Link_DeformAcuracy")) {
            skin->SetDeformAccuracy(fbx->FieldReadDouble());
            fbx->FieldReadEnd();
        }
    } else if (KFbxCache* cache = KFbxCast<KFbxCache>(object)) {
        KFbxRelocateCache(*fbx, *cache);
    } else if (KFbxBindingTableBase* table = KFbxCast<KFbxBindingTableBase>(object)) {
        KFbxReadBindingEntries(*fbx, *table);
    } else if (KFbxContainer* container = KFbxCast<KFbxContainer>(object)) {
        KFbxReadContainerContent(*fbx, *container);
    }
    return object;
}

// Clusters of "Link" fields wait for the connections: they join the skin that the file gives
// their geometry, or a new one.
struct PendingLink {
    // The geometry whose record held the "Link" field. Only the pointer is kept, so the object
    // must still exist when AttachLegacyLinks runs.
    KFbxGeometry* mGeometry;
    // Created by ReadGeometryLinks, and not joined to a skin or added to the document by this code
    // until AttachLegacyLinks does both.
    KFbxCluster* mCluster;
};
// Keyed by the reader's address, so several readers on one thread keep their links apart. Because
// the map is per thread, a reader's geometry and its finishing step must run on the same thread,
// or the links are not found.
thread_local std::unordered_map<const KFbxReaderFbx7Impl*, std::vector<PendingLink>> g_pending;

// Turns each "Link" field of the open geometry record into a cluster and queues it. No skin is
// looked up here, because the geometry's connections are not made yet.
void ReadGeometryLinks(KFbxReaderFbx7Impl& reader, KFbxGeometry& geometry) {
    KFbx* fbx = reader.GetFbx();
    KFbxSdkManager* manager = reader.GetSdkManager();
    const int count = fbx ? fbx->FieldGetInstanceCount("Link") : 0;
    if (count == 0 || !manager) return;
    const KFbxIOSettings* settings = reader.GetIOSettings();
    // Links are read unless the settings say otherwise: both missing settings and the default
    // passed for the option mean yes.
    if (settings && !settings->GetBoolProp(LEGACY_LINK_OPTION, true)) return;
    for (int i = 0; i < count; ++i) {
        if (!fbx->FieldReadBeginAt("Link", i)) continue;
        KFbxCluster* cluster = KFbxCluster::Create(manager, "");
        if (cluster) KFbxReadLegacyLink(*fbx, *cluster);
        fbx->FieldReadEnd();
        // The field is closed before the cluster is queued, whether or not a cluster could be
        // created, so the next "Link" is looked up from the geometry record again.
        if (cluster) g_pending[&reader].push_back({&geometry, cluster});
    }
}

void AttachLegacyLinks(KFbxReaderFbx7Impl& reader, KFbxDocument& document) {
    const auto found = g_pending.find(&reader);
    if (found == g_pending.end()) return;
    // The list is taken out and its map entry erased before any work is done, so a second call for
    // this reader attaches nothing twice and a later reader at the same address does not inherit
    // these links.
    const std::vector<PendingLink> pending = std::move(found->second);
    g_pending.erase(found);
    for (const PendingLink& link : pending) {
        // The search is limited to skins, which is what allows the static_cast. For a geometry
        // with two links and no skin, the first link creates one and the second finds it here.
        auto* skin = static_cast<KFbxSkin*>(link.mGeometry->GetDeformer(0, KFbxDeformer::eSKIN));
        if (!skin) {
            skin = KFbxSkin::Create(reader.GetSdkManager(), "");
            if (!skin) continue;
            link.mGeometry->AddDeformer(skin);
            // A new skin has to be added to the document as well as to the geometry, since
            // KFbxCheckClusterIndices finds skins through the document.
            document.AddMember(skin);
        }
        skin->RootProperty.ConnectSrcObject(link.mCluster);
        document.AddMember(link.mCluster);
    }
}

void CheckClusters(KFbxReaderFbx7Impl& reader, KFbxDocument& document) {
    // Attaching comes first so that the clusters of "Link" fields already hang on their skins and
    // are checked with the rest.
    AttachLegacyLinks(reader, document);
    KFbxCheckClusterIndices(document);
}

// ----- Writing -----

const KFbxClassId* const WRITTEN_KINDS[] = {
    &KFbxSkin::ClassId,      &KFbxCluster::ClassId,        &KFbxVertexCacheDeformer::ClassId,
    &KFbxCache::ClassId,     &KFbxBindingTable::ClassId,   &KFbxBindingOperator::ClassId,
    &KFbxContainer::ClassId, &KFbxImplementation::ClassId, &KFbxGenericNode::ClassId};

// Tests against the same list that WriteDeformerRecords loops over, so a kind added there is both
// claimed and visited. Kinds whose class id is not valid are passed over.
bool HandlesDeformer(const KFbxObject& object) {
    for (const KFbxClassId* kind : WRITTEN_KINDS)
        if (kind->IsValid() && object.GetRuntimeClassId().Is(*kind)) return true;
    return false;
}

void WriteCluster(KFbx& fbx, const KFbxCluster& cluster) {
    // Only the two modes that differ from the reader's default are written; a normalizing cluster
    // gets no "Mode" field.
    if (cluster.GetLinkMode() == KFbxCluster::eADDITIVE)
        fbx.FieldWriteStringNamed("Mode", "Additive");
    if (cluster.GetLinkMode() == KFbxCluster::eTOTAL1) fbx.FieldWriteStringNamed("Mode", "Total1");
    fbx.FieldWriteBegin("UserData");
    fbx.FieldWriteString(cluster.GetUserDataID());
    fbx.FieldWriteString(cluster.GetUserData());
    fbx.FieldWriteEnd();
    const int count = cluster.GetControlPointIndicesCount();
    // A cluster without control points gets neither field. Otherwise both arrays have the same
    // length, which keeps index i and weight i together.
    if (count > 0) {
        fbx.FieldWriteBegin("Indexes");
        fbx.FieldWriteArrayInt(count, cluster.GetControlPointIndices());
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Weights");
        fbx.FieldWriteArrayDouble(count, cluster.GetControlPointWeights());
        fbx.FieldWriteEnd();
    }
    const KFbxMatrix& link = cluster.GetStoredTransformLinkMatrix();
    // The file holds the transform relative to the link, so it is multiplied by the inverse of the
    // link from the left. KFbxReadClusterContent undoes this with link * transform; the order of
    // the factors must stay matched on both sides.
    const KFbxMatrix inverse = link.Inverse();
    WriteMatrix(fbx, "Transform", inverse * cluster.GetStoredTransformMatrix());
    WriteMatrix(fbx, "TransformLink", link);
    // The associate matrix is written only when a node is actually connected to the reference.
    // Like "Transform", it is stored relative to the link.
    if (cluster.SrcModelReference.IsValid() &&
        cluster.SrcModelReference.GetSrcObject(KFbxNode::ClassId, 0)) {
        fbx.FieldWriteBegin("AssociateModel");
        fbx.FieldWriteBlockBegin();
        WriteMatrix(fbx, "Transform", inverse * cluster.GetStoredTransformAssociateModelMatrix());
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    // Unlike the other two, the parent matrix is stored as it is, and the reader likewise applies
    // no link to it.
    if (cluster.IsTransformParentSet())
        WriteMatrix(fbx, "TransformParent", cluster.GetStoredTransformParentMatrix());
}

// Gives the second half of a record's identity. Kinds that ReadDeformerRecord recognizes by field
// name alone get an empty subtype.
const char* SubType(const KFbxObject& object) {
    if (KFbxCast<KFbxSkin>(&object)) return "Skin";
    if (KFbxCast<KFbxCluster>(&object)) return "Cluster";
    if (KFbxCast<KFbxVertexCacheDeformer>(&object)) return "VertexCacheDeformer";
    return "";
}

const char* FieldName(const KFbxObject& object) {
    if (KFbxCast<KFbxSkin>(&object) || KFbxCast<KFbxCluster>(&object) ||
        KFbxCast<KFbxVertexCacheDeformer>(&object))
        return "Deformer";
    if (KFbxCast<KFbxCache>(&object)) return "Cache";
    if (KFbxCast<KFbxBindingOperator>(&object)) return "BindingOperator";
    if (KFbxCast<KFbxContainer>(&object)) return "Container";
    if (KFbxCast<KFbxImplementation>(&object)) return "Implementation";
    if (KFbxCast<KFbxGenericNode>(&object)) return "GenericNode";
    // The last case needs no test as long as callers pass only objects of WRITTEN_KINDS. A kind
    // added to that list needs its own line above, or it would be written as a binding table.
    return "BindingTable";
}

// Writes each handled object as a block of version, properties and the content of its kind. The
// result reports whether the properties of all written objects succeeded.
bool WriteDeformerRecords(KFbxWriterFbx7Impl& writer, KFbxDocument& document) {
    const bool embed = writer.GetOption("EMBEDDED", false);
    std::vector<KFbxObject*> all;
    writer.CollectObjects(document, all);
    KFbx& fbx = *writer.GetFbx();
    bool ok = true;
    // Looping over kinds on the outside groups the records in the order of WRITTEN_KINDS, all
    // skins before all clusters and so on. The IsWritten test keeps an object that was already
    // written from appearing again.
    for (const KFbxClassId* kind : WRITTEN_KINDS) {
        for (KFbxObject* object : all) {
            if (!kind->IsValid() || !object->GetRuntimeClassId().Is(*kind) ||
                writer.IsWritten(object))
                continue;
            // The header opens the record's field, which the FieldWriteEnd at the bottom of the
            // loop closes. If no header is written, nothing is open and the object is passed over.
            if (!writer.WriteObjectHeader(*object, FieldName(*object), SubType(*object))) continue;
            fbx.FieldWriteBlockBegin();
            fbx.FieldWriteIntNamed("Version", RECORD_VERSION);
            // The write stands before "&& ok" so that an earlier failure does not stop later
            // objects from getting their properties.
            ok = writer.WriteObjectProperties(*object) && ok;
            if (const KFbxSkin* skin = KFbxCast<KFbxSkin>(object)) {
                fbx.FieldWriteDoubleNamed("Link_DeformAcuracy", skin->GetDeformAccuracy());
            } else if (const KFbxCluster* cluster = KFbxCast<KFbxCluster>(object)) {
                WriteCluster(fbx, *cluster);
            } else if (const KFbxContainer* container = KFbxCast<KFbxContainer>(object)) {
                // Template files go into the output only with the "EMBEDDED" option, which is off
                // by default; the container's record itself is written either way.
                if (embed) KFbxWriteContainerContent(fbx, *container);
            } else if (const KFbxBindingTableBase* table = KFbxCast<KFbxBindingTableBase>(object)) {
                KFbxWriteBindingEntries(fbx, *table);
            }
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }
    }
    return ok;
}

// Initializing this constant is what registers the functions above, during static initialization.
// Its value has no other use here, but removing it would leave the deformer slot and the geometry
// link hook unset by this code.
const bool g_installed = [] {
    KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    KFbx7RecordHooks::Slot& slot = hooks.mDeformers;
    slot.mRead = &ReadDeformerRecord;
    slot.mHandles = &HandlesDeformer;
    slot.mWrite = &WriteDeformerRecords;
    slot.mFinish = &CheckClusters;
    hooks.mGeometryLinks = &ReadGeometryLinks;
    return true;
}();

}  // namespace

// Shared by cluster records and "Link" fields. The caller must have the record or the field's
// block open, and legacyLink says which of the two it is.
void KFbxReadClusterContent(KFbx& fbx, KFbxCluster& cluster, bool legacyLink) {
    ReadModeAndUserData(fbx, cluster);
    // Indices and weights go in pairs: indices beyond the weights given are dropped; without
    // "Weights" every weight is 0.
    const KFbxFieldNumbers<int32_t> indexes(fbx, "Indexes");
    if (indexes.Found()) {
        const KFbxFieldNumbers<double> weights(fbx, "Weights");
        int count = indexes.Count();
        // With 5 indices and 3 weights, the count becomes 3 and the last two points go. Without a
        // "Weights" field this branch is not taken, so all 5 points stay and get the weight 0.
        if (weights.Found() && weights.Count() < count) {
            KFbx7Warn(cluster, "FbxClusterWeightsMissing",
                      ("The cluster \"" + std::string(cluster.GetName()) + "\" lists " +
                       std::to_string(count) + " control points but only " +
                       std::to_string(weights.Count()) +
                       " weights; the points without a weight are dropped.")
                          .c_str());
            count = weights.Count();
        }
        cluster.SetControlPointIWCount(count);
        // The count is read back from the cluster, and the array pointers are fetched only after
        // the resize, so the loop follows what the cluster really holds.
        count = cluster.GetControlPointIndicesCount();
        int* indices = cluster.GetControlPointIndices();
        double* target = cluster.GetControlPointWeights();
        for (int i = 0; i < count && indices && target; ++i) {
            indices[i] = indexes[i];
            target[i] = i < weights.Count() ? weights[i] : 0.0;
        }
    }
    // The file keeps the transform relative to the link.
    KFbxMatrix transform, link;
    ReadMatrix(fbx, "Transform", transform);
    // Both matrices are needed before either is set, because the stored transform means something
    // only together with the link. ReadMatrix leaves a matrix without a field as it was
    // constructed.
    ReadMatrix(fbx, "TransformLink", link);
    cluster.SetTransformLinkMatrix(link);
    cluster.SetTransformMatrix(link * transform);
    if (fbx.FieldReadBegin("AssociateModel")) {
        // In a "Link" field the model's name stands in front of the block, so it has to be read
        // before the block is entered.
        if (legacyLink) cluster.SetAssociateModelName(fbx.FieldReadString());
        if (fbx.FieldReadBlockBegin()) {
            KFbxMatrix associate;
            // Set only if the matrix is there, and multiplied by the link from the left to undo
            // what WriteCluster did.
            if (ReadMatrix(fbx, "Transform", associate))
                cluster.SetTransformAssociateModelMatrix(link * associate);
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
    KFbxMatrix parent;
    // Setting it only when the field exists keeps IsTransformParentSet meaningful, on which
    // WriteCluster decides whether to write the field.
    if (ReadMatrix(fbx, "TransformParent", parent)) cluster.SetTransformParentMatrix(parent);
}

// Expects an open "Link" field and leaves closing it to the caller. The link's name comes first; a
// field without a block gives a cluster with only that name read.
void KFbxReadLegacyLink(KFbx& fbx, KFbxCluster& cluster) {
    cluster.SetLinkName(fbx.FieldReadString());
    if (!fbx.FieldReadBlockBegin()) return;
    KFbxReadClusterContent(fbx, cluster, true);
    fbx.FieldReadBlockEnd();
}

// Drops the index and weight pairs that name no control point of the geometry or carry a
// weight that is not a number.
void KFbxCheckClusterIndices(KFbxDocument& document) {
    const int skins = document.RootProperty.GetSrcObjectCount(KFbxSkin::ClassId);
    for (int s = 0; s < skins; ++s) {
        auto* skin =
            static_cast<KFbxSkin*>(document.RootProperty.GetSrcObject(KFbxSkin::ClassId, s));
        // Only the first geometry that the skin is connected to supplies the limit for its
        // clusters; a skin without one is left unchecked.
        auto* geometry =
            KFbxCast<KFbxGeometry>(skin->RootProperty.GetDstObject(KFbxGeometry::ClassId, 0));
        if (!geometry) continue;
        const int points = geometry->GetControlPointsCount();
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            KFbxCluster* cluster = skin->GetCluster(c);
            const int count = cluster->GetControlPointIndicesCount();
            int* indices = cluster->GetControlPointIndices();
            double* weights = cluster->GetControlPointWeights();
            int kept = 0;
            // Compacts both arrays in place. Since kept never passes i, no pair is overwritten
            // before it has been looked at. With 4 points, the indices 0, 7, 2 become 0, 2 with
            // their own weights, and kept ends at 2.
            for (int i = 0; i < count; ++i) {
                if (indices[i] < 0 || indices[i] >= points || !std::isfinite(weights[i])) continue;
                indices[kept] = indices[i];
                weights[kept] = weights[i];
                ++kept;
            }
            // A cluster that lost nothing is neither resized nor reported. Otherwise the resize
            // cuts off the leftovers behind the kept pairs.
            if (kept == count) continue;
            cluster->SetControlPointIWCount(kept);
            KFbx7Warn(*cluster, "Fbx7ClusterIndexOutOfRange",
                      ("The cluster \"" + std::string(cluster->GetName()) + "\" lists " +
                       std::to_string(count - kept) +
                       " control points that its geometry does not have, or weights that are "
                       "not numbers; they are dropped.")
                          .c_str());
        }
    }
}

}  // namespace QOR::Fbx
