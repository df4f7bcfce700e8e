// The stored form of curve node trees in FBX 5 and 6 files: one "Channel" field per node (or
// "LayerChannel" for the next node of its layer chain) with the node's name as its value and a
// block holding the user name, the time-warp ID, the curve's legacy fields, the children, the
// layer ID and type and the next layer.
#include <cstring>
#include <string>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/core/KDataType.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

// Channels nested deeper than this are skipped: no stored take nests so far, and the reader's
// recursion stays bounded on hostile files.
constexpr int MAX_DEPTH = 64;

// Maps a node to the one-letter name that FindChannel turns back into a data type on reading.
// Types are compared by pointer, so the node must share the KDataType object that Find returns.
// NULL tells FbxStore to write the full name instead.
const char* ShortName(const KFCurveNode& node) {
    const KDataType* type = node.GetDataType();
    if (!type) return nullptr;
    if (type == KDataType::Find("Lcl Translation")) return "T";
    if (type == KDataType::Find("Lcl Rotation")) return "R";
    if (type == KDataType::Find("Lcl Scaling")) return "S";
    return nullptr;
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The child of parent that a stored channel name designates, or NULL.
KFCurveNode* FindChannel(KFCurveNode& parent, const char* name) {
    // The three letters are tried as data types first. If no child has that type, control falls
    // through to the name lookup, so a child that is literally named "R" can still match.
    if (std::strcmp(name, "R") == 0)
        if (KFCurveNode* found = parent.FindByDataType(KDataType::Find("Lcl Rotation")))
            return found;
    if (std::strcmp(name, "S") == 0)
        if (KFCurveNode* found = parent.FindByDataType(KDataType::Find("Lcl Scaling")))
            return found;
    if (std::strcmp(name, "T") == 0)
        if (KFCurveNode* found = parent.FindByDataType(KDataType::Find("Lcl Translation")))
            return found;
    if (KFCurveNode* found = parent.Get(parent.IndexOfName(name))) return found;
    // "Position (suffix)" is looked up as "Position": cut at the first "(" and at up to two
    // blanks before it.
    std::string cut(name);
    // A bracket beyond the first 1023 characters is cut away here and so counts as no bracket,
    // which ends the search with NULL.
    if (cut.size() > 1023) cut.resize(1023);
    const size_t bracket = cut.find('(');
    if (bracket == std::string::npos) return nullptr;
    size_t end = bracket;
    // For "Position  (x)" the bracket is at index 10, and two steps back leave end at 8, which
    // gives "Position". A third blank would stay in the name.
    for (int blanks = 0; blanks < 2 && end > 0 && cut[end - 1] == ' '; ++blanks) --end;
    cut.resize(end);
    return parent.Get(parent.IndexOfName(cut.c_str()));
}

}  // namespace

// Writes the node and then recurses into its children and its next layer, all inside this node's
// block, so a chain of layers nests one block deeper per layer. The result reports only whether
// there was a file; the results of the recursive calls are ignored.
bool KFCurveNode::FbxStore(KFbx* file, bool defaultsOnly, bool shortNames, bool omitUserNames,
                           const char* fieldName, bool writeColor, int keyVersion) {
    if (!file) return false;
    file->FieldWriteBegin(fieldName ? fieldName : "Channel");
    const char* shortName = shortNames ? ShortName(*this) : nullptr;
    file->FieldWriteString(shortName ? shortName : GetName());
    file->FieldWriteBlockBegin();
    if (!omitUserNames && std::strcmp(GetUserName(), GetName()) != 0)
        file->FieldWriteStringNamed("UserName", GetUserName());
    // The ID comes from the global time-warp set. A warp that is not in that set gets no field,
    // and the node is then read back without one.
    int warpId = 0;
    if (mTimeWarp && FindTimeWarpId(mTimeWarp, warpId))
        file->FieldWriteIntNamed("TimeWarpID", warpId);
    if (mCurve) mCurve->FbxStoreLegacy(file, defaultsOnly, writeColor, keyVersion);
    for (KFCurveNode* child : mChildren)
        child->FbxStore(file, defaultsOnly, shortNames, omitUserNames, "Channel", writeColor,
                        keyVersion);
    // Zero is left out for the ID and the type because the reader takes 0 when the field is
    // absent.
    if (mLayerId != 0) file->FieldWriteIntNamed("LayerID", mLayerId);
    if (mLayerType != 0) file->FieldWriteIntNamed("LayerType", mLayerType);
    // A store of defaults only drops the layers. Layer curves are written without colour, which
    // matches LayerChannelDepth, where colour reading is off.
    if (mNextLayer && !defaultsOnly)
        mNextLayer->FbxStore(file, false, shortNames, omitUserNames, "LayerChannel", false,
                             keyVersion);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
    return true;
}

// With no parent there is nothing to match, so the first "Channel" field becomes a new node that
// is attached to no tree.
KFCurveNode* KFCurveNode::FbxRetrieveRoot(KFbx* file, bool defaultsOnly, bool readColor) {
    return FbxRetrieve(file, nullptr, defaultsOnly, true, readColor);
}

KFCurveNode* KFCurveNode::FbxRetrieve(KFbx* file, KFCurveNode* parent, bool defaultsOnly,
                                      bool createMissing, bool readColor) {
    return FbxRetrieveDepth(file, parent, defaultsOnly, createMissing, readColor, 0);
}

// Skips fields until one channel is accepted, reads it and returns its node. The content reader
// calls this in a loop until it gets NULL, so NULL means either that no channel is left or that a
// node could not be created.
KFCurveNode* KFCurveNode::FbxRetrieveDepth(KFbx* file, KFCurveNode* parent, bool defaultsOnly,
                                           bool createMissing, bool readColor, int depth) {
    if (!file) return nullptr;
    // Channels that match nothing and may not be created are passed over.
    while (file->FieldReadBegin("Channel")) {
        const char* value = file->FieldGetRemainingValueCount() > 0 ? file->FieldReadString() : "";
        const std::string name(value ? value : "");
        KFCurveNode* node = parent ? FindChannel(*parent, name.c_str()) : nullptr;
        // A parent that holds a curve gets no new children, since a node carries either a curve or
        // channels here. The field must still be closed before the next one is tried.
        if (!node && ((parent && parent->GetCurve()) || !createMissing || depth >= MAX_DEPTH)) {
            file->FieldReadEnd();
            continue;
        }
        bool created = false;
        if (!node) {
            node = CreatePlain(name.c_str());
            if (!node) {
                file->FieldReadEnd();
                return nullptr;
            }
            created = true;
            // The node joins its parent before its content is read, because the content step
            // consults mParent when it places the time warp of an axis channel.
            if (parent) parent->Add(node);
        }
        node->FbxRetrieveContentDepth(file, defaultsOnly, createMissing, readColor, depth + 1);
        file->FieldReadEnd();
        (void)created;
        // A channel on a layer above the base is tied to the channel of the same name under the
        // parent's base node and shares its name record. The test against node keeps a channel
        // from becoming its own base.
        if (node->mLayerId >= 1 && parent) {
            KFCurveNode* base = parent->GetBaseNode();
            if (KFCurveNode* same = base ? base->Get(base->IndexOfName(node->GetName())) : nullptr;
                same && same != node) {
                node->mBaseNode = same;
                node->SetNameRecord(same->mNameRecord);
            }
        }
        return node;
    }
    return nullptr;
}

bool KFCurveNode::FbxRetrieveContent(KFbx* file, bool defaultsOnly, bool createMissing,
                                     bool readColor) {
    return FbxRetrieveContentDepth(file, defaultsOnly, createMissing, readColor, 0);
}

// Fills this node from the open field's block. A field without a block is no error: the node keeps
// what it had and the result is still true.
bool KFCurveNode::FbxRetrieveContentDepth(KFbx* file, bool defaultsOnly, bool createMissing,
                                          bool readColor, int depth) {
    if (!file || !file->FieldReadBlockBegin()) return true;
    const std::string userName = file->FieldReadStringNamed("UserName", "");
    if (!userName.empty()) SetUserName(userName.c_str());
    if (file->FieldReadBegin("Default")) {
        if (mCurve) {
            // An existing curve is emptied first, so that the stored keys do not mix with the old
            // ones.
            mCurve->KeyClear();
            mCurve->FbxRetrieveLegacy(file, defaultsOnly, readColor);
        } else if (KFCurve* curve = KFCurve::Create()) {
            curve->FbxRetrieveLegacy(file, defaultsOnly, readColor);
            // The curve is read in any case to consume its fields, but a node that already has
            // children cannot take it, so it is destroyed.
            if (GetCount() == 0)
                SetCurve(curve, true);
            else
                KFCurveDestroy(curve);
        } else {
            file->FieldReadEnd();
        }
    }
    mLayerId = file->FieldReadIntNamed("LayerID", 0);
    SetLayerType(file->FieldReadIntNamed("LayerType", 0));
    if (depth < MAX_DEPTH) {
        // Children use up a level of depth in FbxRetrieveDepth and the next layer uses one in the
        // call below, so nested channels and long layer chains count against the same limit.
        while (FbxRetrieveDepth(file, this, defaultsOnly, createMissing, readColor, depth)) {}
        LayerChannelDepth(file, defaultsOnly, depth + 1);
    }
    // The time-warp set must be filled before nodes are read, or the ID finds nothing. A warp node
    // that names itself is ignored.
    const int warpId = file->FieldReadIntNamed("TimeWarpID", 0);
    if (warpId != 0) {
        if (KFCurveNode* warp = FindTimeWarpById(warpId); warp && warp != this) {
            const char* name = GetName();
            const bool axis = std::strcmp(name, "X") == 0 || std::strcmp(name, "Y") == 0 ||
                              std::strcmp(name, "Z") == 0;
            // On the base layer a warp stored on X, Y or Z moves to the compound, so that its axes
            // share one warp.
            if (mParent && mLayerId == 0 && axis)
                mParent->SetTimeWarp(warp);
            else
                SetTimeWarp(warp);
        }
    }
    file->FieldReadBlockEnd();

    const char* name = GetName();
    const KDataType* type = GetDataType();
    const KDataType* rotation = KDataType::Find("Lcl Rotation");
    const KDataType* translation = KDataType::Find("Lcl Translation");
    const KDataType* scaling = KDataType::Find("Lcl Scaling");
    // The name and data type override the stored layer type. A rotation is Euler only with exactly
    // three children; with another count Euler falls back to plain, while other stored types stay.
    if (type == rotation || std::strcmp(name, "R") == 0) {
        if (GetCount() == 3)
            mLayerType = eLAYER_EULER;
        else if (mLayerType == eLAYER_EULER)
            mLayerType = eLAYER_PLAIN;
    }
    if (type == translation || std::strcmp(name, "T") == 0 || Contains(name, "Translation"))
        mLayerType = eLAYER_TRANSLATION;
    if (type == scaling || std::strcmp(name, "S") == 0 || Contains(name, "Scaling"))
        mLayerType = eLAYER_SCALING;
    // In sections of version 4000 a typed node with a long name goes back to plain: "Lcl Rotation"
    // contains "R" without being "R", so it loses the Euler type, while a node named just "R"
    // keeps it.
    if (file->GetCurrentSectionVersion() == 4000 && mLayerType != 0) {
        const bool r = Contains(name, "R") && std::strcmp(name, "R") != 0 && type == rotation;
        const bool t = Contains(name, "T") && std::strcmp(name, "T") != 0 && type == translation;
        const bool s = Contains(name, "S") && std::strcmp(name, "S") != 0 && type == scaling;
        if (r || t || s) mLayerType = eLAYER_PLAIN;
    }
    return true;
}

KFCurveNode* KFCurveNode::FbxRetrieveLayerChannel(KFbx* file, bool defaultsOnly) {
    return LayerChannelDepth(file, defaultsOnly, 1);
}

// Reads one "LayerChannel" field into a new node modelled on this one and hangs it behind this
// node. Further layers come from the recursion, as the content reader looks for a nested
// "LayerChannel" itself.
KFCurveNode* KFCurveNode::LayerChannelDepth(KFbx* file, bool defaultsOnly, int depth) {
    if (!file || !file->FieldReadBegin("LayerChannel")) return nullptr;
    KFCurveNode* layer = CreateFromTemplate(this);
    if (!layer) {
        file->FieldReadEnd();
        return nullptr;
    }
    // The ID is cleared so that it comes from the file and not from the template.
    layer->mLayerId = 0;
    if (layer != mNextLayer) SetNextLayer(layer, true);
    layer->mBaseNode = mBaseNode;
    // At the depth limit the layer stays in the chain, but its content is skipped.
    if (depth < MAX_DEPTH) layer->FbxRetrieveContentDepth(file, defaultsOnly, true, false, depth);
    file->FieldReadEnd();
    return layer;
}

}  // namespace QOR::Fbx
