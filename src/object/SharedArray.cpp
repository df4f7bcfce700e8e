/*
 * Gives the shared array classes their streaming, string trees, type records and factories. At
 * static initialisation g_sharedArraysRegistered has every class queue an initialiser with Main,
 * which enters the class's factory in the registry under its short type name. Stream::Load later
 * finds that factory by the name in a record, and the factory creates the object, links it and has
 * it load itself. Load, Save and GetDiskUsed must describe the same layout, because a save whose
 * bytes differ from the computed sizes is discarded.
 */
#include "object/SharedArray.h"

#include <cstdio>
#include <type_traits>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

namespace {

// Bytes of one component on disk: doubles are 8, everything else 4.
template <class T> constexpr int ComponentWidth() {
    // A new element type made of doubles must be added to this list. Otherwise it falls through to
    // 4, and the static_assert in Load does not notice, since a multiple of 8 also divides by 4.
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Vector2d> ||
                  std::is_same_v<T, Vector3d> || std::is_same_v<T, Vector4d> ||
                  std::is_same_v<T, Quaterniond> || std::is_same_v<T, Matrix2d> ||
                  std::is_same_v<T, Matrix3d> || std::is_same_v<T, Matrix4d> ||
                  std::is_same_v<T, Plane3d>) {
        return 8;
    } else {
        return 4;
    }
}

// One overload per element type, so that the template SaveStrings gets its formatter by overload
// resolution; a new element type needs one here.
std::string ElementLine(const char* label, float v) { return StringTree::FormatFloat(label, v); }
std::string ElementLine(const char* label, int32_t v) { return StringTree::FormatInt(label, v); }
std::string ElementLine(const char* label, double v) { return StringTree::FormatDouble(label, v); }
std::string ElementLine(const char* label, const Vector2f& v) {
    return StringTree::FormatVector2(label, v);
}
std::string ElementLine(const char* label, const Vector2d& v) {
    return StringTree::FormatVector2d(label, v);
}
std::string ElementLine(const char* label, const Vector3f& v) {
    return StringTree::FormatVector3(label, v);
}
std::string ElementLine(const char* label, const Vector3d& v) {
    return StringTree::FormatVector3d(label, v);
}
std::string ElementLine(const char* label, const Vector4f& v) {
    return StringTree::FormatVector4(label, v);
}
std::string ElementLine(const char* label, const Vector4d& v) {
    return StringTree::FormatVector4d(label, v);
}
std::string ElementLine(const char* label, const Quaternionf& v) {
    return StringTree::FormatQuaternion(label, v);
}
std::string ElementLine(const char* label, const Quaterniond& v) {
    return StringTree::FormatQuaterniond(label, v);
}
std::string ElementLine(const char* label, const ColorRGB& v) {
    return StringTree::FormatColorRGB(label, v);
}
std::string ElementLine(const char* label, const ColorRGBA& v) {
    return StringTree::FormatColorRGBA(label, v);
}
std::string ElementLine(const char* label, const Matrix2f& v) {
    return StringTree::FormatMatrix2(label, v);
}
std::string ElementLine(const char* label, const Matrix2d& v) {
    return StringTree::FormatMatrix2d(label, v);
}
std::string ElementLine(const char* label, const Matrix3f& v) {
    return StringTree::FormatMatrix3(label, v);
}
std::string ElementLine(const char* label, const Matrix3d& v) {
    return StringTree::FormatMatrix3d(label, v);
}
std::string ElementLine(const char* label, const Matrix4f& v) {
    return StringTree::FormatMatrix4(label, v);
}
std::string ElementLine(const char* label, const Matrix4d& v) {
    return StringTree::FormatMatrix4d(label, v);
}
std::string ElementLine(const char* label, const Plane3f& v) {
    return StringTree::FormatPlane3(label, v);
}
std::string ElementLine(const char* label, const Plane3d& v) {
    return StringTree::FormatPlane3d(label, v);
}

}  // namespace

// One flag per element type. It is constant-initialised, so it already holds false when
// RegisterFactory runs during static initialisation.
template <class T> bool SharedArray<T>::ms_factoryQueued = false;

template <class T> void SharedArray<T>::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    // A quantity that the remaining data cannot hold fails the stream, and the object keeps the
    // array it had. Ten Vector3f, for example, need 120 more bytes.
    int32_t quantity = 0;
    // The elements must be in the data before anything is allocated for them.
    if (!stream.ReadCount(quantity, sizeof(T), "an array quantity exceeds the data")) return;
    delete[] m_array;
    m_array = new T[size_t(quantity)]();
    m_quantity = quantity;
    if (quantity > 0) {
        // Each element is a packed run of components of one width.
        constexpr int width = ComponentWidth<T>();
        static_assert(sizeof(T) % width == 0);
        if constexpr (width == 8) {
            // The count passed is in components, not elements: 5 Vector3d give 5 * (24 / 8) = 15
            // doubles. It fits an int, because the data is below 2^32 bytes and so holds fewer
            // than 2^30 components of even the smaller width.
            stream.ReadDoubles(int(uint64_t(quantity) * (sizeof(T) / 8)),
                               reinterpret_cast<double*>(m_array));
        } else {
            stream.ReadInts(int(uint64_t(quantity) * (sizeof(T) / 4)),
                            reinterpret_cast<uint32_t*>(m_array));
        }
    }
}

// Mirrors Load step by step: the Object part, the quantity, then the components. An empty array
// ends after its quantity, so a null m_array is not read.
template <class T> void SharedArray<T>::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(int32_t(m_quantity));
    if (m_quantity > 0) {
        constexpr int width = ComponentWidth<T>();
        if constexpr (width == 8) {
            stream.WriteDoubles(int(uint64_t(m_quantity) * (sizeof(T) / 8)),
                                reinterpret_cast<const double*>(m_array));
        } else {
            stream.WriteInts(int(uint64_t(m_quantity) * (sizeof(T) / 4)),
                             reinterpret_cast<const uint32_t*>(m_array));
        }
    }
}

// Memory size serves as disk size, which holds because elements have no padding. Three Vector3f
// add 4 + 3 * 12 = 40 bytes to the Object part. The 64-bit product lets Stream refuse a save too
// large for one stream instead of seeing a wrapped size.
template <class T> uint64_t SharedArray<T>::GetDiskUsed(const StreamVersion& version) const {
    return Object::GetDiskUsed(version) + Stream::SizeOf(m_quantity) +
           uint64_t(m_quantity) * sizeof(T);
}

template <class T>
std::unique_ptr<StringTree> SharedArray<T>::SaveStrings(const char* title) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    tree->AppendChild(StringTree::FormatArray(
        title, m_quantity, m_array,
        [](const char* label, const T& v) { return ElementLine(label, v); }));
    return tree;
}

// Called by Stream::Load once the type name has been read. CreateLink runs before the object's
// Load, so when that fails the stream already lists the object and AbandonLoad deletes it.
template <class T> Object* SharedArray<T>::Factory(Stream& stream) {
    auto* object = new SharedArray<T>;
    object->Load(stream, stream.CreateLink(object));
    return object;
}

// The key lacks the prefix, "FloatArray" for "QOR.FloatArray", just as Stream::FindFactory strips
// it before the lookup.
template <class T> void SharedArray<T>::InitializeFactory() {
    InsertFactory(TYPE.GetShortName(), &SharedArray<T>::Factory);
}

// Repeated calls queue the initialiser only once for each element type.
template <class T> bool SharedArray<T>::RegisterFactory() {
    if (!ms_factoryQueued) {
        Main::AddInitializer(&SharedArray<T>::InitializeFactory);
        ms_factoryQueued = true;
    }
    return true;
}

// The size check guards the record layout, since elements are streamed as raw runs of components
// and padding would end up in the data. TYPE must be specialised before the class is instantiated,
// and constinit makes the record usable by other static initialisers. The instantiation emits the
// members that the header declares extern.
#define QOR_SHARED_ARRAY(element, typeName, size)                                                \
    static_assert(sizeof(element) == size && std::is_trivially_copyable_v<element>);             \
    template <> constinit const RuntimeType SharedArray<element>::TYPE(typeName, &Object::TYPE); \
    template class SharedArray<element>;

// The names identify records in saved data: after a rename, Stream::Load finds no factory for an
// older record and ignores the rest of that data.
QOR_SHARED_ARRAY(float, "QOR.FloatArray", 4)
QOR_SHARED_ARRAY(int32_t, "QOR.IntArray", 4)
QOR_SHARED_ARRAY(double, "QOR.DoubleArray", 8)
QOR_SHARED_ARRAY(Vector2f, "QOR.Vector2fArray", 8)
QOR_SHARED_ARRAY(Vector2d, "QOR.Vector2dArray", 16)
QOR_SHARED_ARRAY(Vector3f, "QOR.Vector3fArray", 12)
QOR_SHARED_ARRAY(Vector3d, "QOR.Vector3dArray", 24)
QOR_SHARED_ARRAY(Vector4f, "QOR.Vector4fArray", 16)
QOR_SHARED_ARRAY(Vector4d, "QOR.Vector4dArray", 32)
QOR_SHARED_ARRAY(Quaternionf, "QOR.QuaternionfArray", 16)
QOR_SHARED_ARRAY(Quaterniond, "QOR.QuaterniondArray", 32)
QOR_SHARED_ARRAY(ColorRGB, "QOR.ColorRGBArray", 12)
QOR_SHARED_ARRAY(ColorRGBA, "QOR.ColorRGBAArray", 16)
QOR_SHARED_ARRAY(Matrix2f, "QOR.Matrix2fArray", 16)
QOR_SHARED_ARRAY(Matrix2d, "QOR.Matrix2dArray", 32)
QOR_SHARED_ARRAY(Matrix3f, "QOR.Matrix3fArray", 36)
QOR_SHARED_ARRAY(Matrix3d, "QOR.Matrix3dArray", 72)
QOR_SHARED_ARRAY(Matrix4f, "QOR.Matrix4fArray", 64)
QOR_SHARED_ARRAY(Matrix4d, "QOR.Matrix4dArray", 128)
QOR_SHARED_ARRAY(Plane3f, "QOR.Plane3fArray", 16)
QOR_SHARED_ARRAY(Plane3d, "QOR.Plane3dArray", 32)

namespace {

// A type instantiated above but left out here would have no factory, so its records could be saved
// but not loaded.
bool RegisterSharedArrays() {
    FloatArray::RegisterFactory();
    IntArray::RegisterFactory();
    DoubleArray::RegisterFactory();
    Vector2fArray::RegisterFactory();
    Vector2dArray::RegisterFactory();
    Vector3fArray::RegisterFactory();
    Vector3dArray::RegisterFactory();
    Vector4fArray::RegisterFactory();
    Vector4dArray::RegisterFactory();
    QuaternionfArray::RegisterFactory();
    QuaterniondArray::RegisterFactory();
    ColorRGBArray::RegisterFactory();
    ColorRGBAArray::RegisterFactory();
    Matrix2fArray::RegisterFactory();
    Matrix2dArray::RegisterFactory();
    Matrix3fArray::RegisterFactory();
    Matrix3dArray::RegisterFactory();
    Matrix4fArray::RegisterFactory();
    Matrix4dArray::RegisterFactory();
    Plane3fArray::RegisterFactory();
    Plane3dArray::RegisterFactory();
    return true;
}

// Exists for its initialiser, which makes the registrations run before the program's start-up code
// asks for them.
[[maybe_unused]] const bool g_sharedArraysRegistered = RegisterSharedArrays();

}  // namespace

}  // namespace QOR
