/*
 * Builds the layer elements of a geometry, moves their content to and from a stream, and
 * translates kinds, channels and modes to and from the names used in FBX files. Creation
 * constructs an element in an allocator block, gives it arrays through the virtual AllocateArrays
 * and joins it to its owner last; Destroy takes it off the owner's list before freeing it. Items
 * that point at objects travel as serial numbers, looked up through the manager the owner
 * supplies, so an element needs its owner before such content is written or read. Material
 * elements also bind their direct array to the owner, and user data elements own one value array
 * per field.
 */
#include "fbx/geometry/KFbxLayerElement.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxLayerContainer.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"

namespace QOR::Fbx {

// The element classes name this template as a friend, which lets it reach their protected
// constructors. It therefore has to stay outside the unnamed namespaces below. The block comes
// from KFbxMalloc, so the element must end through KFbxDelete and not a plain delete.
template <typename E, typename... A> E* KFbxNewLayerElement(A&&... args) {
    void* block = KFbxMalloc(sizeof(E));
    return block ? new (block) E(std::forward<A>(args)...) : nullptr;
}

namespace {

// Indexed by EMappingMode, so the order must follow the enumeration. These spellings are what
// files store: "ByVertice" stands for MappingByControlPoint and must stay as it is, or
// GetMappingModeByName would no longer recognise it.
const char* const MAPPING_NAMES[] = {
    "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
const char* const REFERENCE_NAMES[] = {"Direct", "Index", "IndexToDirect"};
const char* const BLEND_NAMES[] = {"Translucent", "Add",  "Modulate",
                                   "Modulate2",   "Over", "MaxBlend"};

// The type is held by address, so the table does not depend on whether the data type globals have
// been constructed yet when it is initialised.
struct Channel {
    const char* mName;
    const KFbxDataType* mType;
};
// One row per channel in the order of the kinds 14 to 29, because the lookups subtract
// FIRST_CHANNEL: KindBump is 24, so it takes row 10. A new channel needs its row at the matching
// place; a missing row would leave a null type that GetChannelDataType dereferences.
const Channel CHANNELS[KFbxLayerElement::CHANNEL_COUNT] = {
    {"Diffuse", &DTDiffuse},
    {"DiffuseFactor", &DTDiffuseFactor},
    {"Emissive", &DTEmissive},
    {"EmissiveFactor", &DTEmissiveFactor},
    {"Ambient", &DTAmbient},
    {"AmbientFactor", &DTAmbientFactor},
    {"Specular", &DTSpecular},
    {"SpecularFactor", &DTSpecularFactor},
    {"Shininess", &DTShininess},
    {"NormalMap", &DTNormalMap},
    {"Bump", &DTBump},
    {"Transparent", &DTTransparent},
    {"TransparencyFactor", &DTTransparencyFactor},
    {"Reflection", &DTReflection},
    {"ReflectionFactor", &DTReflectionFactor},
    {"Displacement", &DTDisplacement},
};

// Items are read from a stream in pieces of this many bytes, so that what a stream claims
// costs memory only as far as it really delivers.
constexpr size_t READ_PIECE = size_t(1) << 20;

// Integers go out as the four bytes they have in memory, with no byte order conversion; ReadInt
// relies on the same layout.
bool WriteInt(KFbxStream& stream, int32_t value) {
    return stream.Write(&value, sizeof(value)) == int(sizeof(value));
}

bool ReadInt(KFbxStream& stream, int32_t& value) {
    return stream.Read(&value, sizeof(value)) == int(sizeof(value));
}

// count records of size bytes each, read piece by piece.
bool ReadRecords(KFbxStream& stream, int32_t count, size_t size, std::vector<unsigned char>& out) {
    // For 300,000 records of 8 bytes, 2,400,000 bytes are due, read as two pieces of 1,048,576 and
    // one of 302,848. A negative count fails at once and a count of 0 succeeds with out empty.
    // After a short read out holds a partial result, so callers use it only on true.
    out.clear();
    if (count < 0) return false;
    size_t left = size_t(count) * size;
    while (left > 0) {
        const size_t piece = left < READ_PIECE ? left : READ_PIECE;
        const size_t at = out.size();
        out.resize(at + piece);
        if (stream.Read(out.data() + at, int(piece)) != int(piece)) return false;
        left -= piece;
    }
    return true;
}

// Objects are written by their serial numbers (-1 for none or one that is gone), never as
// addresses, and read back as the live object of that number and class, or NULL.
KFbxSdkManager* ManagerOf(const KFbxLayerContainer* owner) {
    // Without an owner there is no manager: object pointers are then written as -1 and read back
    // as NULL.
    return owner ? owner->GetSdkManager() : nullptr;
}

// Finds objects by serial number for one FillArray call. The map is built at the first valid
// number, so an array of nothing but -1 never walks the manager's objects. It is a snapshot of raw
// pointers and must not be kept while objects are created or destroyed.
class ObjectResolver {
public:
    explicit ObjectResolver(KFbxSdkManager* manager) : mManager(manager) {}
    KFbxObject* Find(int32_t id, const KFbxClassId& classId) {
        if (id < 0 || !mManager) return nullptr;
        if (!mBuilt) {
            for (int i = 0; i < mManager->GetObjectCount(); ++i) {
                KFbxObject* object = mManager->GetObject(i);
                if (object) mObjects.emplace(object->GetUniqueId(), object);
            }
            mBuilt = true;
        }
        const auto found = mObjects.find(id);
        // The class is checked before FillArray casts the result down to the item type; a number
        // that now belongs to an object of another class gives NULL.
        return found != mObjects.end() && found->second->IsKindOf(classId) ? found->second
                                                                           : nullptr;
    }

private:
    KFbxSdkManager* mManager;
    bool mBuilt = false;
    std::unordered_map<int, KFbxObject*> mObjects;
};

// Maps a pointer item type to the class its objects must have. FillArray stores NULL for a pointer
// type without a specialisation, so a new object item type needs one here.
template <typename T> struct ObjectClass {
    static const KFbxClassId* Get() { return nullptr; }
};
template <> struct ObjectClass<KFbxSurfaceMaterial*> {
    static const KFbxClassId* Get() { return &KFbxSurfaceMaterial::ClassId; }
};
template <> struct ObjectClass<KFbxTexture*> {
    static const KFbxClassId* Get() { return &KFbxTexture::ClassId; }
};

template <typename T> constexpr bool IS_POINTER = std::is_pointer_v<T>;

// The bytes of one item in the stream.
template <typename T> constexpr size_t StreamItemSize() {
    // Pointers take four bytes in the stream whatever their size in memory, so 32-bit and 64-bit
    // builds agree on the record size.
    if constexpr (IS_POINTER<T>)
        return sizeof(int32_t);
    else
        return sizeof(T);
}

// Writes the count and then the items in one block. An empty array ends after its count, without
// being locked. ReadArray expects exactly this layout.
template <typename T>
bool WriteArray(KFbxStream& stream, KFbxLayerElementArrayTemplate<T>& array,
                KFbxSdkManager* manager) {
    const int count = array.GetCount();
    if (count < 0 || !WriteInt(stream, count)) return false;
    if (count == 0) return true;
    T* items = array.GetLocked(KFbxLayerElementArray::LockReadWrite);
    if (!items) return false;
    bool written = true;
    if constexpr (IS_POINTER<T>) {
        // Every number starts as -1, so an item only has to be filled in when its object is still
        // known to the manager.
        std::vector<int32_t> ids(size_t(count), -1);
        for (int i = 0; i < count; ++i) {
            KFbxObject* object = nullptr;
            // A void* item has no object to convert to, so user data slots go out as -1
            // placeholders; ReadArray steps over them.
            if constexpr (!std::is_same_v<T, void*>) object = items[i];
            // The registry is asked before the object itself is touched, since the array may still
            // hold the address of an object that has been destroyed.
            if (object && manager && manager->IsObjectRegistered(object))
                ids[size_t(i)] = object->GetUniqueId();
        }
        const int bytes = int(ids.size() * sizeof(int32_t));
        written = stream.Write(ids.data(), bytes) == bytes;
    } else {
        const size_t bytes = size_t(count) * sizeof(T);
        written = stream.Write(static_cast<const void*>(items), int(bytes)) == int(bytes);
    }
    // The lock is given back whether or not the write succeeded, so a failing stream does not
    // leave the array locked.
    array.Release(&items);
    return written;
}

template <typename T>
bool FillArray(KFbxLayerElementArrayTemplate<T>& array, int32_t count,
               const std::vector<unsigned char>& bytes, KFbxSdkManager* manager);

template <typename T>
bool ReadArray(KFbxStream& stream, KFbxLayerElementArrayTemplate<T>& array,
               KFbxSdkManager* manager) {
    int32_t count = 0;
    std::vector<unsigned char> bytes;
    // The whole payload is read before the array is touched, so a short stream leaves the array as
    // it was.
    if (!ReadInt(stream, count) || !ReadRecords(stream, count, StreamItemSize<T>(), bytes))
        return false;
    // User data holds its own value arrays: their addresses are never read from a stream.
    if constexpr (std::is_same_v<T, void*>) {
        // The records have been consumed and are dropped, which leaves the stream at the start of
        // the index array while the field arrays of the element stay in place.
        return true;
    } else {
        return FillArray(array, count, bytes, manager);
    }
}

// Resizes the array to count and fills it from bytes, which must hold count records of
// StreamItemSize. The resize comes before the lock because the items pointer is only good for the
// storage that exists at that moment.
template <typename T>
bool FillArray(KFbxLayerElementArrayTemplate<T>& array, int32_t count,
               const std::vector<unsigned char>& bytes, KFbxSdkManager* manager) {
    array.Resize(count);
    // With no items there is nothing to lock, so the outcome of the resize is taken from the
    // array's status.
    if (count == 0) return array.GetStatus() == KFbxLayerElementArray::StatusSuccess;
    T* items = array.GetLocked(KFbxLayerElementArray::LockReadWrite);
    if (!items) return false;
    if constexpr (IS_POINTER<T>) {
        ObjectResolver resolver(manager);
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = -1;
            // Copied rather than read through a cast pointer, as the byte buffer holds no int32_t
            // objects to point at.
            std::memcpy(&id, bytes.data() + size_t(i) * sizeof(int32_t), sizeof(id));
            const KFbxClassId* classId = ObjectClass<T>::Get();
            items[i] = classId ? static_cast<T>(resolver.Find(id, *classId)) : nullptr;
        }
    } else {
        std::memcpy(static_cast<void*>(items), bytes.data(), bytes.size());
    }
    array.Release(&items);
    return true;
}

}  // namespace

// ----- Names -----

const char* const KFbxLayerElement::FBX_ELEMENT_NAMES[FBX_NAME_COUNT] = {
    "LayerElementNormal",
    "LayerElementBinormal",
    "LayerElementTangent",
    "LayerElementMaterial",
    "LayerElementPolygonGroup",
    "LayerElementUV",
    "LayerElementColor",
    "LayerElementSmoothing",
    "LayerElementVertexCrease",
    "LayerElementEdgeCrease",
    "LayerElementHole",
    "LayerElementUserData",
    "LayerElementVisibility",
    "LayerElementTexture",
    "LayerElementDiffuseFactorTextures",
    "LayerElementEmissive_Textures",
    "LayerElementEmissiveFactorTextures",
    "LayerElementAmbientTextures",
    "LayerElementAmbientFactorTextures",
    "LayerElementSpecularTextures",
    "LayerElementSpecularFactorTextures",
    "LayerElementShininessTextures",
    "LayerElementNormalMapTextures",
    "LayerElementBumpTextures",
    "LayerElementTransparentTextures",
    "LayerElementTransparencyFactorTextures",
    "LayerElementReflectionTextures",
    "LayerElementReflectionFactorTextures",
    "LayerElementDisplacementTextures",
    "LayerElementUV",
    "LayerElementDiffuseFactorUV",
    "LayerElementEmissiveUV",
    "LayerElementEmissiveFactorUV",
    "LayerElementAmbientUV",
    "LayerElementAmbientFactorUV",
    "LayerElementSpecularUV",
    "LayerElementSpecularFactorUV",
    "LayerElementShininessUV",
    "LayerElementNormalMapUV",
    "LayerElementBumpUV",
    "LayerElementTransparentUV",
    "LayerElementTransparencyFactorUV",
    "LayerElementReflectionUV",
    "LayerElementReflectionFactorUV",
    "LayerElementDisplacementUV",
};

// Kinds 1 to 13 use entries 0 to 12 and ignore isUV. Channels follow in two blocks of 16, textures
// from entry 13 and UVs from entry 29: KindBump (24) gives 13 + 24 - 14 = 23 for its texture name
// and 29 + 24 - 14 = 39, "LayerElementBumpUV", for its UV name.
const char* KFbxLayerElement::GetFbxElementName(int kind, bool isUV) {
    if (kind >= KindNormal && kind <= KindVisibility) return FBX_ELEMENT_NAMES[kind - 1];
    if (!IsChannel(kind)) return nullptr;
    const int first = isUV ? PLAIN_KIND_COUNT + CHANNEL_COUNT : PLAIN_KIND_COUNT;
    return FBX_ELEMENT_NAMES[first + kind - FIRST_CHANNEL];
}

const char* KFbxLayerElement::GetMappingModeName(int mode) {
    return MAPPING_NAMES[mode >= MappingByControlPoint && mode <= MappingAllSame ? mode : 0];
}

// The search starts at 1 because "NoMappingInformation", an unknown name and NULL all end in the
// same fallback. The comparison is case-sensitive.
KFbxLayerElement::EMappingMode KFbxLayerElement::GetMappingModeByName(const char* name) {
    for (int mode = MappingByControlPoint; mode <= MappingAllSame; ++mode)
        if (name && std::strcmp(name, MAPPING_NAMES[mode]) == 0) return EMappingMode(mode);
    return MappingNone;
}

const char* KFbxLayerElement::GetReferenceModeName(int mode) {
    return REFERENCE_NAMES[mode == ReferenceIndex || mode == ReferenceIndexToDirect ? mode : 0];
}

// "Direct" is not searched for, since falling out of the loop already yields ReferenceDirect.
KFbxLayerElement::EReferenceMode KFbxLayerElement::GetReferenceModeByName(const char* name) {
    for (int mode = ReferenceIndex; mode <= ReferenceIndexToDirect; ++mode)
        if (name && std::strcmp(name, REFERENCE_NAMES[mode]) == 0) return EReferenceMode(mode);
    return ReferenceDirect;
}

const KFbxDataType& KFbxLayerElement::GetChannelDataType(int channel) {
    return IsChannel(channel) ? *CHANNELS[channel - FIRST_CHANNEL].mType : DTUndefined;
}

const char* KFbxLayerElement::GetChannelName(int channel) {
    return IsChannel(channel) ? CHANNELS[channel - FIRST_CHANNEL].mName : nullptr;
}

const char* KFbxLayerElementTexture::GetBlendModeName(int mode) {
    return BLEND_NAMES[mode >= BlendTranslucent && mode <= BlendMaxBlend ? mode : 0];
}

// ----- The element -----

KFbxLayerElement::~KFbxLayerElement() {
    // Covers elements deleted without Destroy. By now the derived parts are gone, so the owner may
    // only use the address to find the list entry.
    if (mOwner) mOwner->RemoveElement(this);
    mOwner = nullptr;
}

// Leaves the owner's list while the object is still whole, then clears mOwner so that the
// destructor does not ask the owner a second time. The element must not be used after this call.
void KFbxLayerElement::Destroy() {
    if (mOwner) mOwner->RemoveElement(this);
    mOwner = nullptr;
    KFbxDelete(this);
}

// Membership of the owner's element list always changes together with mOwner. Passing the current
// owner is allowed: the element leaves the list and joins it again.
void KFbxLayerElement::SetOwner(KFbxLayerContainer* owner) {
    if (mOwner) mOwner->RemoveElement(this);
    mOwner = owner;
    if (mOwner) mOwner->AddElement(this);
}

bool KFbxLayerElement::ContentWriteTo(KFbxStream& stream) const { return WriteName(stream); }

bool KFbxLayerElement::ContentReadFrom(KFbxStream& stream) { return ReadName(stream); }

// The length counts the characters only; no terminator is written.
bool KFbxLayerElement::WriteName(KFbxStream& stream) const {
    const int length = int(mName.GetLen());
    return WriteInt(stream, length) &&
           (length == 0 || stream.Write(mName.GetBuffer(), length) == length);
}

bool KFbxLayerElement::ReadName(KFbxStream& stream) {
    int32_t length = 0;
    std::vector<unsigned char> bytes;
    if (!ReadInt(stream, length) || !ReadRecords(stream, length, 1, bytes)) return false;
    // The bytes carry no terminator of their own, so strnlen bounds the name by the buffer and
    // cuts it at an embedded zero byte.
    if (length > 0)
        mName = KString(reinterpret_cast<const char*>(bytes.data()),
                        ::strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

// ----- The template -----

template <typename T> KFbxLayerElementTemplate<T>::~KFbxLayerElementTemplate() {
    KFbxDelete(mDirectArray);
    KFbxDelete(mIndexArray);
    mDirectArray = nullptr;
    mIndexArray = nullptr;
}

// Makes only the arrays that are missing, so a repeated call is harmless. On failure, whichever
// array was made stays with the element and goes with its destructor. The methods below
// dereference both arrays without a check, so they need a successful call first; Create returns no
// element without one.
template <typename T> bool KFbxLayerElementTemplate<T>::AllocateArrays() {
    if (!mDirectArray) mDirectArray = KFbxNew<ItemArray>(ItemArray::CODE);
    if (!mIndexArray) mIndexArray = KFbxNew<IndexArray>(eFbxInteger);
    return mDirectArray && mIndexArray;
}

template <typename T> bool KFbxLayerElementTemplate<T>::Clear() {
    mDirectArray->Clear();
    mIndexArray->Clear();
    return mDirectArray->GetStatus() == KFbxLayerElementArray::StatusSuccess ||
           mIndexArray->GetStatus() == KFbxLayerElementArray::StatusSuccess;
}

template <typename T> int KFbxLayerElementTemplate<T>::MemoryUsage() const {
    // For an int element with 10 direct items and 6 indices this is 10 x 4 + 6 x 4 = 64.
    return mDirectArray->GetCount() * ITEM_BYTES + mIndexArray->GetCount() * 4;
}

// The order is direct array, index array, mapping mode, reference mode, name. ContentReadFrom
// reads the same sequence with nothing to mark the parts, so both must change together.
template <typename T> bool KFbxLayerElementTemplate<T>::ContentWriteTo(KFbxStream& stream) const {
    KFbxSdkManager* manager = ManagerOf(mOwner);
    return WriteArray(stream, *mDirectArray, manager) &&
           WriteArray(stream, *mIndexArray, manager) && WriteInt(stream, mMappingMode) &&
           WriteInt(stream, mReferenceMode) && WriteName(stream);
}

template <typename T> bool KFbxLayerElementTemplate<T>::ContentReadFrom(KFbxStream& stream) {
    KFbxSdkManager* manager = ManagerOf(mOwner);
    int32_t mapping = 0;
    int32_t reference = 0;
    if (!ReadArray(stream, *mDirectArray, manager) || !ReadArray(stream, *mIndexArray, manager) ||
        !ReadInt(stream, mapping) || !ReadInt(stream, reference))
        return false;
    // The modes are taken over as any integer, without a range check; the name lookups fall back
    // to entry 0 for values they do not know. They are set only once both arrays and both numbers
    // have been read.
    mMappingMode = EMappingMode(mapping);
    mReferenceMode = EReferenceMode(reference);
    return ReadName(stream);
}

template <typename T>
KFbxLayerElementTemplate<T>& KFbxLayerElementTemplate<T>::operator=(
    const KFbxLayerElementTemplate& other) {
    if (&other == this) return *this;
    // Only the arrays that the source's reference mode uses are copied. Assigning a direct element
    // to an indexed one replaces the items and the modes but leaves the old indices in the
    // target's index array, where the new mode no longer refers to them.
    if (other.mReferenceMode == ReferenceDirect || other.mReferenceMode == ReferenceIndexToDirect)
        *mDirectArray = *other.mDirectArray;
    if (other.mReferenceMode == ReferenceIndex || other.mReferenceMode == ReferenceIndexToDirect)
        *mIndexArray = *other.mIndexArray;
    mMappingMode = other.mMappingMode;
    mReferenceMode = other.mReferenceMode;
    return *this;
}

// The template's members are defined in this source file only and the header declares these
// instantiations extern. A new item type needs a line in both places, or its users will not link.
template class KFbxLayerElementTemplate<KFbxVector4>;
template class KFbxLayerElementTemplate<KFbxVector2>;
template class KFbxLayerElementTemplate<KFbxColor>;
template class KFbxLayerElementTemplate<int>;
template class KFbxLayerElementTemplate<double>;
template class KFbxLayerElementTemplate<bool>;
template class KFbxLayerElementTemplate<void*>;
template class KFbxLayerElementTemplate<KFbxSurfaceMaterial*>;
template class KFbxLayerElementTemplate<KFbxTexture*>;

// ----- Creation -----

namespace {

// Completes a freshly constructed element and accepts NULL from a failed allocation.
// AllocateArrays and SetOwner are virtual, so materials get their proxy and user data its field
// arrays here. The owner comes last: a failed element can be deleted without ever having been on a
// container's list, and the material proxy must exist before it can be bound.
template <typename E>
E* Finish(E* element, KFbxLayerContainer* owner, const char* name, const KFbxDataType& type) {
    if (!element) return nullptr;
    element->SetName(name);
    // Only the address is kept, so type has to outlive the element; callers pass the global data
    // types.
    element->SetDataType(&type);
    if (!element->AllocateArrays()) {
        KFbxDelete(element);
        return nullptr;
    }
    element->SetOwner(owner);
    return element;
}

}  // namespace

// The null check for the allocation is left to Finish. Elements made this way keep the default
// modes, MappingNone and ReferenceDirect.
#define QOR_FBX_LAYER_ELEMENT_CREATE(Class, Type)                       \
    Class* Class::Create(KFbxLayerContainer* owner, const char* name) { \
        return Finish(KFbxNewLayerElement<Class>(), owner, name, Type); \
    }
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementNormal, DTLayerElementNormal)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementBinormal, DTLayerElementBinormal)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementTangent, DTLayerElementTangent)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementPolygonGroup, DTLayerElementPolygonGroup)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementUV, DTLayerElementUV)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementVertexColor, DTLayerElementVertexColor)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementSmoothing, DTLayerElementSmoothing)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementCrease, DTLayerElementCrease)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementHole, DTLayerElementHole)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementVisibility, DTLayerElementVisibility)
QOR_FBX_LAYER_ELEMENT_CREATE(KFbxLayerElementMaterial, DTLayerElementMaterial)
#undef QOR_FBX_LAYER_ELEMENT_CREATE

KFbxLayerElementTexture* KFbxLayerElementTexture::Create(KFbxLayerContainer* owner,
                                                         const char* name) {
    KFbxLayerElementTexture* element = KFbxNewLayerElement<KFbxLayerElementTexture>();
    // Set before Finish, which does not touch the modes, so the element already has its final
    // reference mode when it joins the owner.
    if (element) element->SetReferenceMode(ReferenceIndexToDirect);
    return Finish(element, owner, name, DTLayerElementTexture);
}

int KFbxLayerElementTexture::MemoryUsage() const {
    return KFbxLayerElementTemplate::MemoryUsage() + 12;
}

// ----- Materials -----

KFbxLayerElementMaterial::LayerElementArrayProxy::LayerElementArrayProxy(int dataType)
    : KFbxLayerElementArrayTemplate<KFbxSurfaceMaterial*>(dataType) {
    // Takes the place of the implementation the base constructor set up. The allocation can fail,
    // which is why SetContainer and AllocateArrays both look at GetImplementation.
    ReplaceImplementation(KFbxNew<LayerElementArrayProxyImp>());
}

void KFbxLayerElementMaterial::LayerElementArrayProxy::SetContainer(KFbxLayerContainer* owner,
                                                                    int instance) {
    if (auto* proxy = static_cast<LayerElementArrayProxyImp*>(GetImplementation()))
        proxy->SetOwner(owner, instance);
}

// The direct array has to be a LayerElementArrayProxy and not the template's plain array, because
// SetOwner casts it to one without a check. A proxy without an implementation counts as a failure,
// so Create returns NULL.
bool KFbxLayerElementMaterial::AllocateArrays() {
    if (!mDirectArray) mDirectArray = KFbxNew<LayerElementArrayProxy>(eFbxReference);
    if (!mIndexArray) mIndexArray = KFbxNew<IndexArray>(eFbxInteger);
    return mDirectArray && mIndexArray && mDirectArray->GetImplementation();
}

// Overrides the base's virtual, so a change of owner made through a KFbxLayerElement pointer also
// rebinds the proxy.
void KFbxLayerElementMaterial::SetOwner(KFbxLayerContainer* owner) { SetOwner(owner, mInstance); }

void KFbxLayerElementMaterial::SetOwner(KFbxLayerContainer* owner, int instance) {
    KFbxLayerElement::SetOwner(owner);
    mInstance = instance;
    // Before AllocateArrays there is no proxy to bind; the owner and instance are still recorded,
    // and a later SetOwner or SetInstance binds it.
    if (mDirectArray)
        static_cast<LayerElementArrayProxy*>(mDirectArray)->SetContainer(owner, instance);
}

// ----- User data -----

namespace {

// The returned array's item type follows the field's type code, and later casts rely on that
// pairing. Any other type gives NULL, which the field methods skip.
KFbxLayerElementArray* NewFieldArray(const KFbxDataType& type) {
    switch (type.GetType()) {
        case eFbxBool:
            return KFbxNew<KFbxLayerElementArrayTemplate<bool>>(eFbxBool);
        case eFbxInteger:
            return KFbxNew<KFbxLayerElementArrayTemplate<int>>(eFbxInteger);
        case eFbxFloat:
            return KFbxNew<KFbxLayerElementArrayTemplate<float>>(eFbxFloat);
        case eFbxNumber:
            return KFbxNew<KFbxLayerElementArrayTemplate<double>>(eFbxNumber);
        default:
            return nullptr;
    }
}

// Both arrays must really hold T: the casts are unchecked, and CreateCopy compares the data types
// first.
template <typename T>
void AssignField(KFbxLayerElementArray* to, const KFbxLayerElementArray* from) {
    *static_cast<KFbxLayerElementArrayTemplate<T>*>(to) =
        *static_cast<const KFbxLayerElementArrayTemplate<T>*>(from);
}

}  // namespace

KFbxLayerElementUserData* KFbxLayerElementUserData::Create(
    KFbxLayerContainer* owner, const char* name, int id, const KBaseArray<KFbxDataType>& dataTypes,
    const KBaseArray<const char*>& dataNames) {
    KFbxLayerElementUserData* element = KFbxNewLayerElement<KFbxLayerElementUserData>();
    if (!element) return nullptr;
    // The field types must be in place before Finish, because AllocateArrays makes one value array
    // for each of them.
    element->mId = id;
    element->mDataTypes = dataTypes;
    for (int i = 0; i < dataNames.GetCount(); ++i) {
        // The element owns its copies of the names, so the caller's strings need not outlive the
        // call. The field count comes from the types alone: with three types and two names,
        // GetFieldName(2) returns NULL.
        KString* copy = KFbxNew<KString>(dataNames[i]);
        if (copy && element->mDataNames.Add(copy) < 0) KFbxDelete(copy);
    }
    return Finish(element, owner, name, DTLayerElementUserData);
}

KFbxLayerElementUserData* KFbxLayerElementUserData::CreateCopy(
    KFbxLayerContainer* owner, const KFbxLayerElementUserData* source) {
    if (!source) return nullptr;
    KFbxLayerElementUserData* element = KFbxNewLayerElement<KFbxLayerElementUserData>();
    if (!element) return nullptr;
    element->mId = source->mId;
    element->mDataTypes = source->mDataTypes;
    for (int i = 0; i < source->mDataNames.GetCount(); ++i) {
        KString* copy = KFbxNew<KString>(*source->mDataNames[i]);
        if (copy && element->mDataNames.Add(copy) < 0) KFbxDelete(copy);
    }
    // Finish is not used here, as the values have to be copied between making the arrays and
    // joining the owner, and no name is set.
    element->SetDataType(&DTLayerElementUserData);
    if (!element->AllocateArrays()) {
        KFbxDelete(element);
        return nullptr;
    }
    const int fields = source->GetDirectArray().GetCount();
    for (int i = 0; i < fields && i < element->GetFieldCount(); ++i) {
        KFbxLayerElementArray* to = element->GetFieldArray(i);
        const KFbxLayerElementArray* from = source->GetFieldArray(i);
        // A field without a value array on either side, or with differing types, keeps its new
        // empty array or NULL slot.
        if (!to || !from || to->GetDataType() != from->GetDataType()) continue;
        switch (to->GetDataType()) {
            case eFbxBool:
                AssignField<bool>(to, from);
                break;
            case eFbxInteger:
                AssignField<int>(to, from);
                break;
            case eFbxFloat:
                AssignField<float>(to, from);
                break;
            // Field arrays come from NewFieldArray, so the one type left here is double.
            default:
                AssignField<double>(to, from);
                break;
        }
    }
    element->SetOwner(owner);
    return element;
}

// Has to happen in this class: the base destructor deletes the direct array but knows nothing of
// the value arrays its void* items point to. Inside a destructor the call resolves to this class's
// Clear.
KFbxLayerElementUserData::~KFbxLayerElementUserData() { Clear(); }

bool KFbxLayerElementUserData::AllocateArrays() {
    // The field count is never negative, so a field of an unsupported type does not make creation
    // fail.
    return KFbxLayerElementTemplate::AllocateArrays() && AllocateFieldArrays() >= 0;
}

// Meant for slots that hold no value arrays yet, because SetAt overwrites the stored address
// without deleting what it pointed to.
int KFbxLayerElementUserData::AllocateFieldArrays() {
    const int fields = mDataTypes.GetCount();
    mDirectArray->Resize(fields);
    for (int i = 0; i < fields; ++i) {
        // Stored as the address of a KFbxLayerElementArray, the same type GetFieldArray and Clear
        // cast back to; converting from another class of the hierarchy could change the address.
        void* array = NewFieldArray(mDataTypes[i]);
        mDirectArray->SetAt(i, array);
    }
    return fields;
}

KFbxDataType KFbxLayerElementUserData::GetFieldDataType(int index) const {
    return index >= 0 && index < mDataTypes.GetCount() ? mDataTypes[index] : KFbxDataType();
}

const char* KFbxLayerElementUserData::GetFieldName(int index) const {
    return index >= 0 && index < mDataNames.GetCount() ? mDataNames[index]->GetBuffer() : nullptr;
}

KFbxLayerElementArray* KFbxLayerElementUserData::GetFieldArray(int index) const {
    if (!mDirectArray || index < 0 || index >= mDirectArray->GetCount()) return nullptr;
    return static_cast<KFbxLayerElementArray*>(mDirectArray->GetAt(index));
}

void KFbxLayerElementUserData::ResizeDirectArrays(int count) {
    for (int i = 0; i < GetFieldCount(); ++i) {
        KFbxLayerElementArray* array = GetFieldArray(i);
        const int code = GetFieldDataType(i).GetType();
        if (!array || code < eFbxBool || code > eFbxNumber) continue;
        // Emptied first, so that no old value survives the resize even when the count stays the
        // same.
        array->Clear();
        array->Resize(count);
    }
}

void KFbxLayerElementUserData::RemoveFromAllFields(int index) {
    for (int i = 0; i < GetFieldCount(); ++i) {
        KFbxLayerElementArray* array = GetFieldArray(i);
        // Checked per field, since the value arrays can differ in length: a field too short for
        // index is skipped and the others still lose their value.
        if (!array || index < 0 || index >= array->GetCount()) continue;
        // Scratch room for the value taken out, which is then discarded. It is larger than a
        // double, the widest field value, and suitably aligned for one.
        double removed[4] = {};
        void* out = removed;
        array->RemoveAt(index, &out, array->GetDataType());
    }
}

// The value arrays go first, while the direct array still holds their addresses; emptying it
// earlier would lose them. The null checks matter because the destructor also runs for an element
// whose AllocateArrays failed. Afterwards the element has no fields at all, not just empty ones.
bool KFbxLayerElementUserData::Clear() {
    if (mDirectArray) {
        const int fields = mDirectArray->GetCount();
        for (int i = 0; i < fields; ++i) {
            auto* array = static_cast<KFbxLayerElementArray*>(mDirectArray->GetAt(i));
            KFbxDelete(array);
            void* none = nullptr;
            mDirectArray->SetAt(i, none);
        }
    }
    for (int i = 0; i < mDataNames.GetCount(); ++i) KFbxDelete(mDataNames[i]);
    mDataNames.Clear();
    mDataTypes.Clear();
    if (mDirectArray) mDirectArray->Clear();
    if (mIndexArray) mIndexArray->Clear();
    return true;
}

int KFbxLayerElementUserData::MemoryUsage() const {
    // Fixed sizes are counted, 4 per slot and name and 8 per type, whatever the platform's pointer
    // size. Two named fields without indices give 2 x 4 + 0 + 4 + 8 x 2 + 4 x 2 = 36.
    return mDirectArray->GetCount() * 4 + mIndexArray->GetCount() * 4 + 4 +
           8 * mDataTypes.GetCount() + 4 * mDataNames.GetCount();
}

}  // namespace QOR::Fbx
