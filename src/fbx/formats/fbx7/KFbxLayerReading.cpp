// The layer elements of FBX 6 and FBX 7 geometry blocks, shared by both readers: every
// element field ("LayerElementNormal", "LayerElementUV", the textures of the sixteen channels
// ...) into an element of the geometry, then the "Layer" fields that place them. An element
// whose indices leave its values is left out with a warning; a "Layer" number beyond the
// layers read so far places nothing.
#include "fbx/formats/fbx7/KFbxLayerReading.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerContainer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// Reads the named 'd' array into items of width doubles; count of items.
template <typename T>
int ReadVectors(KFbx& fbx, const char* name, KFbxLayerElementArrayTemplate<T>& array, int width) {
    // Only whole items are kept, since the count is divided without remainder: 8 doubles at width
    // 3 give 2 items and the last 2 doubles are dropped.
    const KFbxFieldNumbers<double> values(fbx, name);
    const int items = values.Count() / width;
    array.Resize(items);
    for (int i = 0; i < items; ++i) {
        T item;
        // Just the first width components are written; further ones stay as T's constructor leaves
        // them.
        for (int k = 0; k < width; ++k) item.mData[k] = values[i * width + k];
        array.SetAt(i, item);
    }
    return items;
}

// Stores the integers as read, without a range check; a caller that needs one passes the array to
// IndicesWithin afterwards.
int ReadInts(KFbx& fbx, const char* name, KFbxLayerElementArrayTemplate<int>& array) {
    const KFbxFieldNumbers<int32_t> values(fbx, name);
    array.Resize(values.Count());
    for (int i = 0; i < values.Count(); ++i) array.SetAt(i, values[i]);
    return values.Count();
}

// Every index in -1 .. size - 1 (index-to-direct elements).
bool IndicesWithin(const KFbxLayerElementArrayTemplate<int>& indices, int size) {
    // With size 4 the values -1, 0 and 3 pass while -2 and 4 fail. An empty list passes. Callers
    // that cannot know the size pass INT_MAX, so that only values below -1 and INT_MAX itself
    // fail.
    for (int i = 0; i < indices.GetCount(); ++i) {
        const int index = indices.GetAt(i);
        if (index < -1 || index >= size) return false;
    }
    return true;
}

// The plain kinds with their element classes and layer setters.
#define QOR_FBX_PLAIN_LAYER_KINDS(X)                                    \
    X(KindNormal, KFbxLayerElementNormal, SetNormals)                   \
    X(KindBinormal, KFbxLayerElementBinormal, SetBinormals)             \
    X(KindTangent, KFbxLayerElementTangent, SetTangents)                \
    X(KindMaterial, KFbxLayerElementMaterial, SetMaterials)             \
    X(KindPolygonGroup, KFbxLayerElementPolygonGroup, SetPolygonGroups) \
    X(KindVertexColor, KFbxLayerElementVertexColor, SetVertexColors)    \
    X(KindSmoothing, KFbxLayerElementSmoothing, SetSmoothing)           \
    X(KindVertexCrease, KFbxLayerElementCrease, SetVertexCrease)        \
    X(KindEdgeCrease, KFbxLayerElementCrease, SetEdgeCrease)            \
    X(KindHole, KFbxLayerElementHole, SetHoles)                         \
    X(KindVisibility, KFbxLayerElementVisibility, SetVisibility)

// Turns the kind into the layer's typed setter. The casts are unchecked, so the element must have
// been created as the class paired with its kind in the list above. UV and channel elements have
// no case here, because Place sends them elsewhere first.
void SetElement(KFbxLayer& layer, int kind, KFbxLayerElement* element) {
#define QOR_SET_CASE(Kind, Class, Setter)           \
    case E::Kind:                                   \
        layer.Setter(static_cast<Class*>(element)); \
        break;
    switch (kind) {
        // The list expands to one case per plain kind, so a kind added to it gets its setter here
        // and its copy in CopyElement at once. The creating switch in ReadLayerElement is separate
        // and needs its case by hand.
        QOR_FBX_PLAIN_LAYER_KINDS(QOR_SET_CASE)
        case E::KindUserData:
            // User data has its own case because the list also drives CopyElement, where this kind
            // is copied through CreateCopy and not by assignment.
            layer.SetUserData(static_cast<KFbxLayerElementUserData*>(element));
            break;
        default:
            break;
    }
#undef QOR_SET_CASE
}

// A channel number stands for a texture element or for the UV set of the same channel, so kind
// alone does not tell them apart. That is why isUV is tested first.
void Place(KFbxLayer& layer, int kind, bool isUV, KFbxLayerElement* element) {
    if (isUV)
        layer.SetUVs(static_cast<KFbxLayerElementUV*>(element), kind);
    else if (E::IsChannel(kind))
        layer.SetTextures(kind, static_cast<KFbxLayerElementTexture*>(element));
    else
        SetElement(layer, kind, element);
}

// Assigns through the concrete type, so that T's own assignment runs and not just that of the base
// class. Both elements must really be T, as the casts are not checked.
template <typename T> void Assign(KFbxLayerElement& to, const KFbxLayerElement& from) {
    static_cast<T&>(to) = static_cast<const T&>(from);
}

// A copy of the element of that kind, placed in the layer; NULL when none can be made.
KFbxLayerElement* CopyElement(KFbxLayer& layer, int kind, bool isUV,
                              const KFbxLayerElement& source) {
    // User data is copied first and then set on the layer by hand, whereas
    // CreateLayerElementOfType below makes the element and places it in one call.
    if (kind == E::KindUserData) {
        auto* copy = KFbxLayerElementUserData::CreateCopy(
            layer.GetOwner(), static_cast<const KFbxLayerElementUserData*>(&source));
        layer.SetUserData(copy);
        return copy;
    }
    KFbxLayerElement* copy = layer.CreateLayerElementOfType(kind, isUV);
    if (!copy) return nullptr;
    if (isUV) {
        Assign<KFbxLayerElementUV>(*copy, source);
        return copy;
    }
    if (E::IsChannel(kind)) {
        Assign<KFbxLayerElementTexture>(*copy, source);
        return copy;
    }
#define QOR_COPY_CASE(Kind, Class, Setter) \
    case E::Kind:                          \
        Assign<Class>(*copy, source);      \
        break;
    // Only plain kinds get this far, as UV and channel elements have returned above. A kind
    // outside the list would keep its fresh element without copied values.
    switch (kind) {
        QOR_FBX_PLAIN_LAYER_KINDS(QOR_COPY_CASE)
        default:
            break;
    }
#undef QOR_COPY_CASE
    return copy;
}

// Reads one element record whose field is already open. The result belongs to no layer yet, and
// the caller has to place or destroy it. It is null when no element could be made or when its
// indices were refused. listed turns false just for an FBX 6 texture element without ids, which
// tells the caller to give it no place in the list.
KFbxLayerElement* ReadLayerElement(KFbx& fbx, KFbxLayerContainer& container, int kind, bool isUV,
                                   const KFbxLayerReadRules& rules, bool& listed) {
    listed = true;
    KFbxLayerElement* element = nullptr;
    if (isUV)
        element = KFbxLayerElementUV::Create(&container, "");
    else if (E::IsChannel(kind))
        element = KFbxLayerElementTexture::Create(&container, "");
    else
        switch (kind) {
            case E::KindNormal:
                element = KFbxLayerElementNormal::Create(&container, "");
                break;
            case E::KindBinormal:
                element = KFbxLayerElementBinormal::Create(&container, "");
                break;
            case E::KindTangent:
                element = KFbxLayerElementTangent::Create(&container, "");
                break;
            case E::KindMaterial:
                element = KFbxLayerElementMaterial::Create(&container, "");
                break;
            case E::KindPolygonGroup:
                element = KFbxLayerElementPolygonGroup::Create(&container, "");
                break;
            case E::KindVertexColor:
                element = KFbxLayerElementVertexColor::Create(&container, "");
                break;
            case E::KindSmoothing:
                element = KFbxLayerElementSmoothing::Create(&container, "");
                break;
            // Both crease kinds share one class, so the element does not tell vertex from edge;
            // the kind decides which field is read and which setter places it.
            case E::KindVertexCrease:
            case E::KindEdgeCrease:
                element = KFbxLayerElementCrease::Create(&container, "");
                break;
            case E::KindHole:
                element = KFbxLayerElementHole::Create(&container, "");
                break;
            case E::KindVisibility:
                element = KFbxLayerElementVisibility::Create(&container, "");
                break;
            default:
                // User data would end here too; KFbxReadLayers sends that kind to
                // ReadLayerElementUserData instead.
                return nullptr;
        }
    if (!element) return nullptr;
    // A record without a block is still an element: it comes back with the defaults of its class
    // and takes its place in the list.
    if (!fbx.FieldReadBlockBegin()) return element;
    // A missing version counts as 0, so the element takes no name unless it is a crease or a hole,
    // and smoothing is read as booleans.
    const int version = fbx.FieldReadIntNamed("Version", 0);
    if (version >= 101 || kind == E::KindVertexCrease || kind == E::KindEdgeCrease ||
        kind == E::KindHole)
        element->SetName(KFbxObject::StripPrefix(fbx.FieldReadStringNamed("Name", "")).GetBuffer());
    element->SetMappingMode(E::EMappingMode(
        KFbxReaderFbx6::ParseMappingMode(fbx.FieldReadStringNamed("MappingInformationType", ""))));
    const E::EReferenceMode reference = E::EReferenceMode(KFbxReaderFbx6::ParseReferenceMode(
        fbx.FieldReadStringNamed("ReferenceInformationType", "")));
    // These four kinds keep the reference mode their class starts with, and the mode in the file
    // is dropped. The two flags below are therefore taken from the element and not from the parsed
    // value, so they agree with what the element reports later.
    const bool keepsReference = kind == E::KindSmoothing || kind == E::KindVertexCrease ||
                                kind == E::KindEdgeCrease || kind == E::KindHole;
    if (!keepsReference) element->SetReferenceMode(reference);
    // indexed covers each mode but direct, toDirect only index-to-direct. Normals, binormals,
    // tangents and FBX 6 texture ids go by the first, UVs and vertex colors by the second.
    const bool indexed = element->GetReferenceMode() != E::ReferenceDirect;
    const bool toDirect = element->GetReferenceMode() == E::ReferenceIndexToDirect;
    bool valid = true;
    if (isUV) {
        auto* uv = static_cast<KFbxLayerElementUV*>(element);
        // The values are read before the indices because their number is the bound: 4 UV pairs
        // allow indices up to 3.
        const int items = ReadVectors(fbx, "UV", uv->GetDirectArray(), 2);
        if (toDirect) {
            ReadInts(fbx, "UVIndex", uv->GetIndexArray());
            valid = IndicesWithin(uv->GetIndexArray(), items);
        }
    } else if (E::IsChannel(kind)) {
        auto* textures = static_cast<KFbxLayerElementTexture*>(element);
        textures->SetBlendMode(KFbxLayerElementTexture::EBlendMode(
            KFbxReaderFbx6::ParseBlendMode(fbx.FieldReadStringNamed("BlendMode", ""))));
        if (rules.mFbx6) {
            // Older files: the alpha defaults to 0 and stays within 0 to 1; ids only with an
            // indexed reference, and an element without ids is listed nowhere.
            const double alpha = fbx.FieldReadDoubleNamed("TextureAlpha", 0.0);
            textures->SetAlpha(alpha < 0 ? 0 : alpha > 1 ? 1 : alpha);
            if (indexed) ReadInts(fbx, "TextureId", textures->GetIndexArray());
            // An element without ids passes the check below, so it comes back non-null and
            // KFbxReadLayers destroys it. Later records of the kind then move down by one in the
            // list that TypedIndex looks into.
            listed = textures->GetIndexArray().GetCount() > 0;
        } else {
            textures->SetAlpha(fbx.FieldReadDoubleNamed("TextureAlpha", 1.0));
            // Here the ids are read whatever the reference mode is, and the alpha is taken as
            // written, without a clamp.
            ReadInts(fbx, "TextureId", textures->GetIndexArray());
        }
        // The ids count into the textures of a node, which are not at hand while the geometry is
        // read, so there is no real upper bound to test against.
        valid = IndicesWithin(textures->GetIndexArray(), INT_MAX);
    } else {
        switch (kind) {
            case E::KindNormal:
            case E::KindBinormal:
            case E::KindTangent: {
                // Both tables are indexed by kind - 1, which relies on normal, binormal and
                // tangent being the kinds 1, 2 and 3 in that order.
                const char* names[] = {"Normals", "Binormals", "Tangents"};
                const char* indexNames[] = {"NormalsIndex", "BinormalsIndex", "TangentsIndex"};
                const auto readVectors = [&](auto* vectors) {
                    const int items =
                        ReadVectors(fbx, names[kind - 1], vectors->GetDirectArray(), 3);
                    if (indexed) {
                        ReadInts(fbx, indexNames[kind - 1], vectors->GetIndexArray());
                        valid = IndicesWithin(vectors->GetIndexArray(), items);
                    }
                };
                if (kind == E::KindNormal)
                    readVectors(static_cast<KFbxLayerElementNormal*>(element));
                else if (kind == E::KindBinormal)
                    readVectors(static_cast<KFbxLayerElementBinormal*>(element));
                else
                    readVectors(static_cast<KFbxLayerElementTangent*>(element));
                break;
            }
            case E::KindMaterial:
                // The record brings indices but no values of its own, so there is no count to hold
                // them against and INT_MAX serves as the bound.
                ReadInts(fbx, "Materials",
                         static_cast<KFbxLayerElementMaterial*>(element)->GetIndexArray());
                valid = IndicesWithin(
                    static_cast<KFbxLayerElementMaterial*>(element)->GetIndexArray(), INT_MAX);
                break;
            case E::KindPolygonGroup:
                // Group numbers go into the index array as written; no range is tested for them.
                ReadInts(fbx, "PolygonGroup",
                         static_cast<KFbxLayerElementPolygonGroup*>(element)->GetIndexArray());
                break;
            case E::KindVertexColor: {
                auto* colors = static_cast<KFbxLayerElementVertexColor*>(element);
                int items = 0;
                const KFbxFieldNumbers<double> values(fbx, "Colors");
                // Four doubles make a color, so 10 values give 2 colors and the last two are
                // dropped. Add appends, which relies on the element being new.
                items = values.Count() / 4;
                for (int i = 0; i < items; ++i)
                    colors->GetDirectArray().Add(KFbxColor(values[i * 4], values[i * 4 + 1],
                                                           values[i * 4 + 2], values[i * 4 + 3]));
                if (toDirect) {
                    ReadInts(fbx, "ColorIndex", colors->GetIndexArray());
                    valid = IndicesWithin(colors->GetIndexArray(), items);
                }
                break;
            }
            case E::KindSmoothing: {
                auto& array = static_cast<KFbxLayerElementSmoothing*>(element)->GetDirectArray();
                // From version 102 on the values are integers and kept whole; before that they are
                // flags, stored in the same array as 1 or 0.
                if (version >= 102) {
                    const KFbxFieldNumbers<int32_t> values(fbx, "Smoothing");
                    array.Resize(values.Count());
                    for (int i = 0; i < values.Count(); ++i) array.SetAt(i, values[i]);
                } else {
                    const KFbxFieldNumbers<bool> values(fbx, "Smoothing");
                    array.Resize(values.Count());
                    for (int i = 0; i < values.Count(); ++i) array.SetAt(i, values[i] ? 1 : 0);
                }
                break;
            }
            case E::KindVisibility:
            case E::KindHole: {
                const auto readFlags = [&](auto& array) {
                    const KFbxFieldNumbers<bool> values(
                        fbx, kind == E::KindHole ? "Hole" : "Visibility");
                    array.Resize(values.Count());
                    for (int i = 0; i < values.Count(); ++i) array.SetAt(i, values[i]);
                };
                if (kind == E::KindHole)
                    readFlags(static_cast<KFbxLayerElementHole*>(element)->GetDirectArray());
                else
                    readFlags(static_cast<KFbxLayerElementVisibility*>(element)->GetDirectArray());
                break;
            }
            case E::KindEdgeCrease:
            case E::KindVertexCrease: {
                auto& array = static_cast<KFbxLayerElementCrease*>(element)->GetDirectArray();
                const KFbxFieldNumbers<double> values(
                    fbx, kind == E::KindEdgeCrease ? "EdgeCrease" : "VertexCrease");
                array.Resize(values.Count());
                for (int i = 0; i < values.Count(); ++i) array.SetAt(i, values[i]);
                break;
            }
            default:
                break;
        }
    }
    // The block is closed before the verdict on the indices, so a refused record leaves the
    // reading position balanced like an accepted one.
    fbx.FieldReadBlockEnd();
    if (!valid) {
        KFbx7Warn(container, rules.mFbx6 ? "Fbx6BadLayerIndex" : "Fbx7BadLayerIndex",
                  (std::string("Geometry \"") + container.GetName() + "\": the " +
                   E::GetFbxElementName(kind, isUV) +
                   " record holds an index outside its values and is left out.")
                      .c_str());
        // listed is still true here, so the null takes the record's place in the list and the
        // TypedIndex of later records keeps its meaning.
        element->Destroy();
        return nullptr;
    }
    return element;
}

// The open field's values into a user-data column of that type.
void ReadUserDataColumn(KFbx& fbx, KFbxLayerElementUserData& user, int column, int code) {
    // The lambda is generic over array and values, so doubles from the file can go into a float
    // column with the conversion done at SetAt. A column without an array of the asked type is
    // skipped.
    const auto fill = [&](auto* array, const auto& values) {
        if (!array) return;
        array->Resize(values.Count());
        for (int i = 0; i < values.Count(); ++i) array->SetAt(i, values[i]);
    };
    switch (code) {
        case eFbxBool:
            fill(user.GetFieldArrayOf<bool>(column), KFbxFieldNumbers<bool>(fbx));
            break;
        case eFbxInteger:
            fill(user.GetFieldArrayOf<int>(column), KFbxFieldNumbers<int32_t>(fbx));
            break;
        case eFbxFloat:
            // Float columns may be stored in 32 or 64 bits. The type code 'f' marks a float array,
            // which is read directly; other encodings go through doubles and are narrowed.
            if (fbx.FieldGetValueType() == 'f') {
                int count = 0;
                const float* values = fbx.FieldReadFloatArray(count);
                auto* array = user.GetFieldArrayOf<float>(column);
                if (!array || !values) break;
                array->Resize(count);
                for (int i = 0; i < count; ++i) array->SetAt(i, values[i]);
            } else {
                fill(user.GetFieldArrayOf<float>(column), KFbxFieldNumbers<double>(fbx));
            }
            break;
        case eFbxNumber:
            fill(user.GetFieldArrayOf<double>(column), KFbxFieldNumbers<double>(fbx));
            break;
        default:
            break;
    }
}

// Goes over UserDataArray twice, since Create needs the types and names of the columns before
// there are arrays to fill. The result is null for a missing block, an unsupported column or a
// failed creation, and the caller lists that null, so the record still takes its place.
KFbxLayerElement* ReadLayerElementUserData(KFbx& fbx, KFbxLayerContainer& container) {
    if (!fbx.FieldReadBlockBegin()) return nullptr;
    const int id = fbx.FieldReadIntNamed("UserDataId", 0);
    // The columns' types and names first: only booleans, integers, floats and doubles.
    KBaseArray<KFbxDataType> types;
    std::vector<std::string> names;
    const int columns = fbx.FieldGetInstanceCount("UserDataArray");
    bool supported = true;
    for (int k = 0; k < columns; ++k) {
        if (!fbx.FieldReadBeginAt("UserDataArray", k)) continue;
        std::string name, type;
        if (fbx.FieldReadBlockBegin()) {
            name = fbx.FieldReadStringNamed("UserDataName", "");
            type = fbx.FieldReadStringNamed("UserDataType", "");
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
        const KFbxDataType dataType = KFbxDataType::FindByName(type.c_str());
        const int code = dataType.IsValid() ? dataType.GetType() : 0;
        // One unsupported column refuses the whole element, as the flag never turns true again.
        // The test relies on the four accepted codes lying together from eFbxBool to eFbxNumber;
        // an unknown type name gives 0.
        supported = supported && code >= eFbxBool && code <= eFbxNumber;
        types.Add(dataType);
        names.push_back(name);
    }
    KFbxLayerElementUserData* user = nullptr;
    if (supported) {
        KBaseArray<const char*> namePointers;
        // The pointers are taken once names is complete, because adding to the vector may move its
        // strings and leave earlier pointers dangling. names also has to outlive the Create call.
        for (const std::string& name : names) namePointers.Add(name.c_str());
        user = KFbxLayerElementUserData::Create(&container, "", id, types, namePointers);
    }
    if (user) {
        if (fbx.FieldReadIntNamed("Version", 0) >= 101)
            user->SetName(
                KFbxObject::StripPrefix(fbx.FieldReadStringNamed("Name", "")).GetBuffer());
        user->SetMappingMode(E::EMappingMode(KFbxReaderFbx6::ParseMappingMode(
            fbx.FieldReadStringNamed("MappingInformationType", ""))));
        user->SetReferenceMode(E::EReferenceMode(KFbxReaderFbx6::ParseReferenceMode(
            fbx.FieldReadStringNamed("ReferenceInformationType", ""))));
        // Each column keeps as many values as its own record holds.
        for (int k = 0; k < columns; ++k) {
            if (!fbx.FieldReadBeginAt("UserDataArray", k)) continue;
            if (fbx.FieldReadBlockBegin()) {
                if (fbx.FieldReadBegin("UserData")) {
                    // The declared type of the column decides how the values are read, because its
                    // array was made for that type.
                    ReadUserDataColumn(fbx, *user, k, types[k].GetType());
                    fbx.FieldReadEnd();
                }
                fbx.FieldReadBlockEnd();
            }
            fbx.FieldReadEnd();
        }
        if (user->GetReferenceMode() == E::ReferenceIndexToDirect)
            ReadInts(fbx, "UserDataIndex", user->GetIndexArray());
    }
    fbx.FieldReadBlockEnd();
    return user;
}

}  // namespace

// Works in three steps: the element records go into lists by kind, the Layer records place the
// listed elements, and what no layer holds is destroyed. Elements have to be complete first, since
// a layer names them by their position in the list.
void KFbxReadLayers(KFbx& fbx, KFbxLayerContainer& container, const KFbxLayerReadRules& rules) {
    // Every record of every kind, in file order per kind; a refused record keeps its place.
    struct Kind {
        int kind;
        bool isUV;
        std::vector<KFbxLayerElement*> elements;
    };
    std::vector<Kind> kinds;
    // UV is left out as a plain kind because UV sets are found by channel: each channel number
    // enters twice below, once for its texture element and once for its UV set.
    for (int kind = E::KindNormal; kind <= E::KindVisibility; ++kind)
        if (kind != E::KindUV) kinds.push_back({kind, false, {}});
    for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
        kinds.push_back({channel, false, {}});
        kinds.push_back({channel, true, {}});
    }
    for (Kind& kind : kinds) {
        const char* name = E::GetFbxElementName(kind.kind, kind.isUV);
        const int count = fbx.FieldGetInstanceCount(name);
        for (int i = 0; i < count; ++i) {
            if (!fbx.FieldReadBeginAt(name, i)) {
                // TypedIndex counts the records in the file, so one that cannot be opened still
                // needs an entry, or the later ones would shift.
                kind.elements.push_back(nullptr);
                continue;
            }
            bool listed = true;
            KFbxLayerElement* element =
                kind.kind == E::KindUserData
                    ? ReadLayerElementUserData(fbx, container)
                    : ReadLayerElement(fbx, container, kind.kind, kind.isUV, rules, listed);
            if (listed)
                kind.elements.push_back(element);
            else if (element)
                element->Destroy();
            fbx.FieldReadEnd();
        }
    }
    // Counts how many layer slots hold each element now. A new entry starts at 0, and null is
    // never a key, so looking up an empty slot finds nothing.
    std::map<KFbxLayerElement*, int> placed;
    const int layers = fbx.FieldGetInstanceCount("Layer");
    for (int l = 0; l < layers; ++l) {
        if (!fbx.FieldReadBeginAt("Layer", l)) continue;
        const int number = fbx.FieldReadInt();
        // Layers have to come without gaps: with layers 0 and 1 present, number 2 makes a new
        // layer, 0 or 1 adds to an existing one, and 3 is refused.
        if (number < 0 || number > container.GetLayerCount()) {
            KFbx7Warn(container, rules.mFbx6 ? "Fbx6LayerGap" : "Fbx7LayerGap",
                      (std::string("Geometry \"") + container.GetName() + "\": layer " +
                       std::to_string(number) + " does not follow layer " +
                       std::to_string(container.GetLayerCount() - 1) + " and is left out.")
                          .c_str());
            fbx.FieldReadEnd();
            continue;
        }
        if (number == container.GetLayerCount()) container.CreateLayer();
        KFbxLayer* layer = container.GetLayer(number);
        if (layer && fbx.FieldReadBlockBegin()) {
            const int entries = fbx.FieldGetInstanceCount("LayerElement");
            for (int e = 0; e < entries; ++e) {
                if (!fbx.FieldReadBeginAt("LayerElement", e)) continue;
                std::string type;
                int typed = 0;
                if (fbx.FieldReadBlockBegin()) {
                    type = fbx.FieldReadStringNamed("Type", "");
                    typed = fbx.FieldReadIntNamed("TypedIndex", 0);
                    fbx.FieldReadBlockEnd();
                }
                fbx.FieldReadEnd();
                for (Kind& kind : kinds) {
                    if (type != E::GetFbxElementName(kind.kind, kind.isUV)) continue;
                    // A TypedIndex outside the list gives null, just like the entry of a refused
                    // record.
                    KFbxLayerElement* element = typed >= 0 && typed < int(kind.elements.size())
                                                    ? kind.elements[size_t(typed)]
                                                    : nullptr;
                    // A layer that names the first material or texture record when there is none
                    // to use gets an empty element, mapped all-same and direct. No list holds it,
                    // so the placed map alone keeps track of it.
                    if (!element && typed == 0 && !kind.isUV &&
                        (kind.kind == E::KindMaterial || E::IsChannel(kind.kind))) {
                        element = kind.kind == E::KindMaterial
                                      ? static_cast<KFbxLayerElement*>(
                                            KFbxLayerElementMaterial::Create(&container, ""))
                                      : KFbxLayerElementTexture::Create(&container, "");
                        if (element) {
                            element->SetMappingMode(E::MappingAllSame);
                            element->SetReferenceMode(E::ReferenceDirect);
                        }
                    }
                    if (!element) break;
                    // A layer owns its elements: an element placed before is placed again as
                    // a copy, and an element pushed out of its slot is no longer placed there.
                    const auto old =
                        placed.find(layer->GetLayerElementOfType(kind.kind, kind.isUV));
                    // The old element is counted out before the test below. When the same element
                    // is set twice in one slot, its count goes from 1 to 0 and it is placed again;
                    // testing first would make a copy.
                    if (old != placed.end()) --old->second;
                    // An element that layer 0 holds has count 1 when layer 1 names it too, so
                    // layer 1 gets a copy and the original stays where it is.
                    if (placed[element] > 0) {
                        element = CopyElement(*layer, kind.kind, kind.isUV, *element);
                    } else {
                        ++placed[element];
                        Place(*layer, kind.kind, kind.isUV, element);
                    }
                    break;
                }
            }
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
    }
    // Elements no layer holds go: nothing else would free them.
    for (const Kind& kind : kinds)
        for (KFbxLayerElement* element : kind.elements)
            if (element && placed[element] <= 0) {
                // The count is set to 1 so that the sweep below does not destroy this element a
                // second time.
                placed[element] = 1;
                element->Destroy();
            }
    // What is left at 0 here are empty elements that were made for a layer and later pushed out of
    // their slot.
    for (auto& [element, count] : placed)
        if (count <= 0) element->Destroy();
}

}  // namespace QOR::Fbx
