// KFbxLayerElement: one kind of per-surface data of a geometry (normals, binormals, tangents,
// material assignments, polygon groups, UVs, vertex colours, smoothing, crease, holes, user
// data, visibility, and per texture channel the textures used and the UV set they use). An
// element says how its values map onto the geometry (the mapping mode) and how they are
// referenced (the reference mode), and holds them in a direct array and, when referenced
// through indices, an index array (KFbxLayerElementArray.h). Elements live in the slots of a
// KFbxLayer and belong to the geometry's layer container, their owner.
//
// The kind numbers index a layer's slots, the container's lookups, the layer's content stream
// and the table of element names through which the FBX files name each element; the mapping
// and reference modes are stored in files by their names below.
//
// Elements are made by their class's Create (in a block of the toolkit's allocator) and end
// with Destroy; nothing else deletes them.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KString.h"
#include "fbx/geometry/KFbxLayerElementArray.h"

namespace QOR::Fbx {

class KFbxLayerContainer;
class KFbxStream;

class KFbxLayerElement {
public:
    // Files may carry any number: the enumerations hold any int.
    enum EMappingMode : int {
        MappingNone = 0,
        MappingByControlPoint = 1,
        MappingByPolygonVertex = 2,
        MappingByPolygon = 3,
        MappingByEdge = 4,
        MappingAllSame = 5
    };
    enum EReferenceMode : int {
        ReferenceDirect = 0,
        ReferenceIndex = 1,
        ReferenceIndexToDirect = 2
    };
    // The slots of a layer; 14 to 29 are the texture channels, each with a texture and a UV
    // element. KindUV is no slot of its own: it is the UV element of KindDiffuse.
    enum ELayerElementType : int {
        KindUndefined = 0,
        KindNormal = 1,
        KindBinormal = 2,
        KindTangent = 3,
        KindMaterial = 4,
        KindPolygonGroup = 5,
        KindUV = 6,
        KindVertexColor = 7,
        KindSmoothing = 8,
        KindVertexCrease = 9,
        KindEdgeCrease = 10,
        KindHole = 11,
        KindUserData = 12,
        KindVisibility = 13,
        KindDiffuse = 14,
        KindDiffuseFactor = 15,
        KindEmissive = 16,
        KindEmissiveFactor = 17,
        KindAmbient = 18,
        KindAmbientFactor = 19,
        KindSpecular = 20,
        KindSpecularFactor = 21,
        KindShininess = 22,
        KindNormalMap = 23,
        KindBump = 24,
        KindTransparent = 25,
        KindTransparencyFactor = 26,
        KindReflection = 27,
        KindReflectionFactor = 28,
        KindDisplacement = 29
    };
    static constexpr int FIRST_CHANNEL = KindDiffuse;
    static constexpr int LAST_CHANNEL = KindDisplacement;
    static constexpr int CHANNEL_COUNT = LAST_CHANNEL - FIRST_CHANNEL + 1;
    static constexpr int PLAIN_KIND_COUNT = KindVisibility;
    static bool IsChannel(int kind) { return kind >= FIRST_CHANNEL && kind <= LAST_CHANNEL; }

    // The element names of the FBX files: kinds 1 to 13, then the texture element names of
    // the channels, then their UV element names.
    static constexpr int FBX_NAME_COUNT = PLAIN_KIND_COUNT + 2 * CHANNEL_COUNT;
    static const char* const FBX_ELEMENT_NAMES[FBX_NAME_COUNT];
    // NULL outside the kinds; a channel without isUV names its texture element.
    static const char* GetFbxElementName(int kind, bool isUV = false);
    // "ByVertice" ...; "NoMappingInformation" for a value outside 1 to 5. An unknown name
    // reads as MappingNone.
    static const char* GetMappingModeName(int mode);
    static EMappingMode GetMappingModeByName(const char* name);
    // "Direct", "Index", "IndexToDirect"; "Direct" for anything but 1 and 2, and an unknown
    // name reads as ReferenceDirect.
    static const char* GetReferenceModeName(int mode);
    static EReferenceMode GetReferenceModeByName(const char* name);
    // The data type of a texture channel ("Diffuse" to "Displacement"); the undefined type
    // outside the channels.
    static const KFbxDataType& GetChannelDataType(int channel);
    // The channel's name ("Diffuse" ...); NULL outside the channels.
    static const char* GetChannelName(int channel);

    // Removes the element from its owner's list, destroys it and returns its block.
    void Destroy();

    // Empties the arrays; true here.
    virtual bool Clear() { return true; }
    virtual ~KFbxLayerElement();
    // Leaves the old owner's element list and joins the new one's (none for NULL).
    virtual void SetOwner(KFbxLayerContainer* owner);
    // The bytes of the items; 0 here.
    virtual int MemoryUsage() const { return 0; }
    // The element's content: its arrays, modes and name. False on a short transfer.
    virtual bool ContentWriteTo(KFbxStream& stream) const;
    virtual bool ContentReadFrom(KFbxStream& stream);
    // The arrays whatever the item type; NULL here.
    virtual KFbxLayerElementArray* GetDirectArrayBase() const { return nullptr; }
    virtual KFbxLayerElementArray* GetIndexArrayBase() const { return nullptr; }

    const char* GetName() const { return mName.GetBuffer(); }
    void SetName(const char* name) { mName = name; }
    EMappingMode GetMappingMode() const { return mMappingMode; }
    void SetMappingMode(EMappingMode mode) { mMappingMode = mode; }
    EReferenceMode GetReferenceMode() const { return mReferenceMode; }
    void SetReferenceMode(EReferenceMode mode) { mReferenceMode = mode; }
    KFbxLayerContainer* GetOwner() const { return mOwner; }
    // The registered data type the element was made with; NULL before.
    const KFbxDataType* GetDataType() const { return mDataType; }
    void SetDataType(const KFbxDataType* type) { mDataType = type; }

protected:
    KFbxLayerElement() = default;
    KFbxLayerElement(const KFbxLayerElement&) = delete;
    KFbxLayerElement& operator=(const KFbxLayerElement&) = delete;

    // The name's content (length and characters).
    bool WriteName(KFbxStream& stream) const;
    bool ReadName(KFbxStream& stream);

    EMappingMode mMappingMode = MappingNone;
    EReferenceMode mReferenceMode = ReferenceDirect;
    KString mName;
    const KFbxDataType* mDataType = nullptr;
    KFbxLayerContainer* mOwner = nullptr;
};

// The elements of one item type: a direct array of T and an index array of integers.
template <typename T> class KFbxLayerElementTemplate : public KFbxLayerElement {
public:
    using ItemArray = KFbxLayerElementArrayTemplate<T>;
    using IndexArray = KFbxLayerElementArrayTemplate<int>;

    ~KFbxLayerElementTemplate() override;

    ItemArray& GetDirectArray() const { return *mDirectArray; }
    IndexArray& GetIndexArray() const { return *mIndexArray; }
    KFbxLayerElementArray* GetDirectArrayBase() const override { return mDirectArray; }
    KFbxLayerElementArray* GetIndexArrayBase() const override { return mIndexArray; }

    // Clear on both arrays; true when either reports success.
    bool Clear() override;
    // Direct count x item size + index count x 4.
    int MemoryUsage() const override;
    bool ContentWriteTo(KFbxStream& stream) const override;
    bool ContentReadFrom(KFbxStream& stream) override;
    // The arrays: the direct array in the template's code, the index array of integers.
    virtual bool AllocateArrays();

    // The direct items (reference mode 0 or 2), the indices (1 or 2) and both modes of an
    // element of the same type; not the name.
    KFbxLayerElementTemplate& operator=(const KFbxLayerElementTemplate& other);

    // The bytes MemoryUsage counts for one direct item.
    static constexpr int ITEM_BYTES =
        KFbxLayerElementArrayCode<T>::value == eFbxReference ? 4 : int(sizeof(T));

protected:
    KFbxLayerElementTemplate() = default;

    ItemArray* mDirectArray = nullptr;
    IndexArray* mIndexArray = nullptr;
};

extern template class KFbxLayerElementTemplate<KFbxVector4>;
extern template class KFbxLayerElementTemplate<KFbxVector2>;
extern template class KFbxLayerElementTemplate<KFbxColor>;
extern template class KFbxLayerElementTemplate<int>;
extern template class KFbxLayerElementTemplate<double>;
extern template class KFbxLayerElementTemplate<bool>;
extern template class KFbxLayerElementTemplate<void*>;
extern template class KFbxLayerElementTemplate<KFbxSurfaceMaterial*>;
extern template class KFbxLayerElementTemplate<KFbxTexture*>;

// The element classes of the kinds. Create (owner, name) makes one with the kind's data type
// and joins the owner (which may be NULL); NULL when it cannot be allocated.
#define QOR_FBX_LAYER_ELEMENT_CLASS(Class, Item)                                    \
    class Class : public KFbxLayerElementTemplate<Item> {                           \
    public:                                                                         \
        static Class* Create(KFbxLayerContainer* owner, const char* name);          \
        Class& operator=(const Class& other) {                                      \
            KFbxLayerElementTemplate<Item>::operator=(other);                       \
            return *this;                                                           \
        }                                                                           \
                                                                                    \
    protected:                                                                      \
        Class() = default;                                                          \
        template <typename E, typename... A> friend E* KFbxNewLayerElement(A&&...); \
    };
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementNormal, KFbxVector4)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementBinormal, KFbxVector4)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementTangent, KFbxVector4)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementPolygonGroup, int)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementUV, KFbxVector2)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementVertexColor, KFbxColor)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementSmoothing, int)
// Vertex and edge crease alike: the slot decides the kind.
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementCrease, double)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementHole, bool)
QOR_FBX_LAYER_ELEMENT_CLASS(KFbxLayerElementVisibility, bool)
#undef QOR_FBX_LAYER_ELEMENT_CLASS

// Material assignments. The direct array mirrors the materials of the owner's instance-th
// node (LayerElementArrayProxyImp): empty, it reads them; written, it orders them.
class KFbxLayerElementMaterial : public KFbxLayerElementTemplate<KFbxSurfaceMaterial*> {
public:
    class LayerElementArrayProxy : public KFbxLayerElementArrayTemplate<KFbxSurfaceMaterial*> {
    public:
        explicit LayerElementArrayProxy(int dataType);
        void SetContainer(KFbxLayerContainer* owner, int instance);
    };

    static KFbxLayerElementMaterial* Create(KFbxLayerContainer* owner, const char* name);
    KFbxLayerElementMaterial& operator=(const KFbxLayerElementMaterial& other) {
        KFbxLayerElementTemplate::operator=(other);
        return *this;
    }

    // The owner change also binds the proxy to the owner (at the current instance), so that
    // the proxy never points at another container than the owner.
    void SetOwner(KFbxLayerContainer* owner) override;
    virtual void SetOwner(KFbxLayerContainer* owner, int instance);
    virtual void SetInstance(int instance) { SetOwner(mOwner, instance); }
    int GetInstance() const { return mInstance; }

    bool AllocateArrays() override;

protected:
    KFbxLayerElementMaterial() = default;
    template <typename E, typename... A> friend E* KFbxNewLayerElement(A&&...);

private:
    int mInstance = 0;
};

// Textures of a channel, with how they blend and their alpha.
class KFbxLayerElementTexture : public KFbxLayerElementTemplate<KFbxTexture*> {
public:
    enum EBlendMode : int {
        BlendTranslucent = 0,
        BlendAdd = 1,
        BlendModulate = 2,
        BlendModulate2 = 3,
        BlendOver = 4,
        BlendMaxBlend = 5
    };
    // "Translucent", "Add", "Modulate", "Modulate2", "Over", "MaxBlend"; "Translucent" for
    // any other value.
    static const char* GetBlendModeName(int mode);

    // Reference mode index-to-direct, blend mode translucent, alpha 1.
    static KFbxLayerElementTexture* Create(KFbxLayerContainer* owner, const char* name);
    KFbxLayerElementTexture& operator=(const KFbxLayerElementTexture& other) {
        KFbxLayerElementTemplate::operator=(other);
        return *this;
    }

    EBlendMode GetBlendMode() const { return mBlendMode; }
    void SetBlendMode(EBlendMode mode) { mBlendMode = mode; }
    double GetAlpha() const { return mAlpha; }
    void SetAlpha(double alpha) { mAlpha = alpha; }
    // The template's, and 12 for the blend mode and alpha.
    int MemoryUsage() const override;

protected:
    KFbxLayerElementTexture() = default;
    template <typename E, typename... A> friend E* KFbxNewLayerElement(A&&...);

private:
    EBlendMode mBlendMode = BlendTranslucent;
    double mAlpha = 1.0;
};

// User data: named fields of boolean, integer, float or double values. The direct array holds
// one owned value array per field (NULL for a field of another type).
class KFbxLayerElementUserData : public KFbxLayerElementTemplate<void*> {
public:
    static KFbxLayerElementUserData* Create(KFbxLayerContainer* owner, const char* name, int id,
                                            const KBaseArray<KFbxDataType>& dataTypes,
                                            const KBaseArray<const char*>& dataNames);
    // The fields and their values of source; the name, the index array and the modes stay
    // as new.
    static KFbxLayerElementUserData* CreateCopy(KFbxLayerContainer* owner,
                                                const KFbxLayerElementUserData* source);

    int GetId() const { return mId; }
    int GetFieldCount() const { return mDataTypes.GetCount(); }
    KFbxDataType GetFieldDataType(int index) const;
    // NULL outside the fields.
    const char* GetFieldName(int index) const;
    // The value array of a field (a KFbxLayerElementArrayTemplate of bool, int, float or
    // double by the field's type); NULL outside the fields or for another type.
    KFbxLayerElementArray* GetFieldArray(int index) const;
    template <typename T> KFbxLayerElementArrayTemplate<T>* GetFieldArrayOf(int index) const {
        KFbxLayerElementArray* array = GetFieldArray(index);
        return array && array->GetDataType() == KFbxLayerElementArrayCode<T>::value
                   ? static_cast<KFbxLayerElementArrayTemplate<T>*>(array)
                   : nullptr;
    }
    // Removes one value at index from every field's value array.
    void RemoveFromAllFields(int index);
    // Every value array of a boolean, integer, float or double field becomes count zeros.
    void ResizeDirectArrays(int count);

    // Destroys the value arrays and the field descriptions, then empties the arrays.
    bool Clear() override;
    int MemoryUsage() const override;
    // The arrays, then one value array per field.
    bool AllocateArrays() override;
    // One value array per field; the field count.
    int AllocateFieldArrays();

    ~KFbxLayerElementUserData() override;

protected:
    KFbxLayerElementUserData() = default;
    template <typename E, typename... A> friend E* KFbxNewLayerElement(A&&...);

private:
    int mId = 0;
    KBaseArray<KFbxDataType> mDataTypes;
    KBaseArray<KString*> mDataNames;
};

}  // namespace QOR::Fbx
