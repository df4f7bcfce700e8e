/*
 * Describes value types by name, byte size and component count, resets their values and converts
 * them to and from text. Three classes do the work, for a single double, a time, and a group of
 * doubles written in braces; the many named kinds only hand them a name and component names.
 * KDataTypeTable builds one descriptor of each kind at first use, links it to the storage
 * descriptor with the same layout, and sorts the kinds so that Find can search by name. Callers
 * get pointers into that one table.
 */
#include "fbx/core/KDataType.h"

#include <algorithm>
#include <cstring>

#include "fbx/core/KFbxNumberText.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

namespace {

// Passed to PrintFixed as the precision of numbers in ToText, so a value turned into text and read
// back may come out rounded.
constexpr int PRECISION = 2;

// Copies text into buffer, at most length - 1 characters, terminated.
bool CopyText(char* buffer, size_t length, const char* text) {
    // A length of zero has no room even for the terminator, and length - 1 would wrap to a huge
    // count.
    if (!buffer || length == 0) return false;
    // Text that is too long is cut without an error: with a length of 4, "12.50" becomes "12." and
    // the result is still true.
    const size_t n = std::min(std::strlen(text), length - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return true;
}

// Descriptors keep only a pointer to these name arrays, so the arrays must live as long as the
// descriptor table.
const char* const XYZ[] = {"x", "y", "z"};
const char* const XYZW[] = {"x", "y", "z", "w"};
const char* const RGB[] = {"r", "g", "b"};
const char* const RGBA[] = {"r", "g", "b", "a"};
const char* const UV[] = {"U", "V"};
const char* const HSB[] = {"H", "S", "B"};

}  // namespace

// The descriptors in registration order, and the same sorted by name.
struct KDataTypeTable {
    KDataTypeNumber number;
    KDataTypeTime time;
    KDataTypeVector vector;
    KDataTypeVector4 vector4;
    KDataTypeMatrix matrix;
    KDataTypeReal real;
    KDataTypeInteger integer;
    KDataTypeFloat floating;
    KDataTypeAction action;
    KDataTypeIntensity intensity;
    KDataTypeConeAngle coneAngle;
    KDataTypeFog fog;
    KDataTypeShape shape;
    KDataTypeFieldOfView fieldOfView;
    KDataTypeFieldOfViewX fieldOfViewX;
    KDataTypeFieldOfViewY fieldOfViewY;
    KDataTypeOpticalCenterX opticalCenterX;
    KDataTypeOpticalCenterY opticalCenterY;
    KDataTypeRoll roll;
    KDataTypeCameraIndex cameraIndex;
    KDataTypeTimeWarp timeWarp;
    KDataTypeVisibility visibility;
    KDataTypeBool boolean;
    KDataTypeEnum enumeration;
    KDataTypeColor color;
    KDataTypeColorAndAlpha colorAndAlpha;
    KDataTypeTranslationUV translationUV;
    KDataTypeScalingUV scalingUV;
    KDataTypeColorHSB hsb;
    KDataTypeTranslation translation;
    KDataTypeScaling scaling;
    KDataTypeRotation rotation;
    KDataTypeLclTranslation lclTranslation;
    KDataTypeLclScaling lclScaling;
    KDataTypeLclRotation lclRotation;
    KDataTypeMatrixTranslation matrixTranslation;
    KDataTypeMatrixScaling matrixScaling;
    KDataTypeMatrixRotation matrixRotation;
    KDataTypeMatrixTransformation matrixTransformation;
    KDataTypeOrientation orientation;
    KDataTypeLookAt lookAt;
    KDataTypeQuaternion quaternion;
    KDataTypeLclQuaternion lclQuaternion;
    KDataTypeOcclusion occlusion;
    KDataTypeWeight weight;
    KDataTypeIKReachTranslation ikReachTranslation;
    KDataTypeIKReachRotation ikReachRotation;

    // Must equal the number of entries in the array below. A larger value would leave null
    // pointers at its end, which the constructor would dereference; a smaller one does not
    // compile.
    static constexpr int COUNT = 47;
    const KDataType* ordered[COUNT];
    const KDataType* sorted[COUNT];

    KDataTypeTable() {
        // The order here defines the indices of GetAt, so a kind inserted in the middle shifts the
        // index of each one after it.
        const KDataType* all[COUNT] = {&number,
                                       &time,
                                       &vector,
                                       &vector4,
                                       &matrix,
                                       &real,
                                       &integer,
                                       &floating,
                                       &action,
                                       &intensity,
                                       &coneAngle,
                                       &fog,
                                       &shape,
                                       &fieldOfView,
                                       &fieldOfViewX,
                                       &fieldOfViewY,
                                       &opticalCenterX,
                                       &opticalCenterY,
                                       &roll,
                                       &cameraIndex,
                                       &timeWarp,
                                       &visibility,
                                       &boolean,
                                       &enumeration,
                                       &color,
                                       &colorAndAlpha,
                                       &translationUV,
                                       &scalingUV,
                                       &hsb,
                                       &translation,
                                       &scaling,
                                       &rotation,
                                       &lclTranslation,
                                       &lclScaling,
                                       &lclRotation,
                                       &matrixTranslation,
                                       &matrixScaling,
                                       &matrixRotation,
                                       &matrixTransformation,
                                       &orientation,
                                       &lookAt,
                                       &quaternion,
                                       &lclQuaternion,
                                       &occlusion,
                                       &weight,
                                       &ikReachTranslation,
                                       &ikReachRotation};
        // Each of these has its own pair of byte size and component count (8 and 1, 8 and 0, 24
        // and 3, 32 and 4, 128 and 16), so a kind matches exactly one. A kind with a new layout
        // would match none and keep the base from its constructor.
        const KDataType* storage[] = {&number, &time, &vector, &vector4, &matrix};
        for (int i = 0; i < COUNT; ++i) {
            ordered[i] = sorted[i] = all[i];
            // A kind stores its values like the storage descriptor of its size.
            KDataType* kind = const_cast<KDataType*>(all[i]);
            for (const KDataType* s : storage)
                if (s->mByteSize == kind->mByteSize && s->mComponentCount == kind->mComponentCount)
                    kind->mBase = s;
        }
        // Find searches with the same strcmp order, so the two comparisons must change together.
        std::sort(sorted, sorted + COUNT, [](const KDataType* a, const KDataType* b) {
            return std::strcmp(a->GetName(), b->GetName()) < 0;
        });
    }

    static const KDataTypeTable& Get() {
        // Built at the first call, and the language makes other threads wait until it is complete.
        // ordered, sorted and mBase point at members of this very object, so the table must not be
        // copied.
        static const KDataTypeTable table;
        return table;
    }
};

KDataType::KDataType(const char* name, int byteSize, int componentCount, const KDataType* base)
    : mName(name), mByteSize(byteSize), mComponentCount(componentCount), mBase(base) {}

// The base versions leave value and buffer untouched; false tells the caller that the type has no
// such conversion.
bool KDataType::ResetValue(void*) const { return false; }
bool KDataType::FromText(const char*, void*) const { return false; }
bool KDataType::ToText(char*, size_t, const void*) const { return false; }
const char* KDataType::GetComponentName(int) const { return nullptr; }

const KDataType* KDataType::Find(const char* name) {
    if (!name) return nullptr;
    // No descriptor is registered as "Trigger", so this alias has to be replaced before the
    // search.
    if (std::strcmp(name, "Trigger") == 0) name = "Action";
    const KDataTypeTable& table = KDataTypeTable::Get();
    const auto end = table.sorted + KDataTypeTable::COUNT;
    // The search yields the first name that is not less than the wanted one, so equality still has
    // to be tested: "Colour" stops at "Cone angle" and gives NULL.
    const auto at = std::lower_bound(
        table.sorted, end, name,
        [](const KDataType* d, const char* n) { return std::strcmp(d->GetName(), n) < 0; });
    return (at != end && std::strcmp((*at)->GetName(), name) == 0) ? *at : nullptr;
}

const KDataType* KDataType::GetAt(int index) {
    if (index < 0 || index >= KDataTypeTable::COUNT) return nullptr;
    return KDataTypeTable::Get().ordered[index];
}

int KDataType::GetCount() { return KDataTypeTable::COUNT; }

// The value is one double whatever the kind is called, so Integer, Bool and Enum values also take
// eight bytes and must be read as double. The base constructor only stores the this pointer, which
// is why it can be passed before the object is complete.
KDataTypeNumber::KDataTypeNumber(const char* name) : KDataType(name, 8, 1, this) {}

bool KDataTypeNumber::ResetValue(void* value) const {
    *static_cast<double*>(value) = 0.0;
    return true;
}

// NULL text is replaced before parsing. The result is true whatever the text holds, so a caller
// cannot tell from it whether a number was found.
bool KDataTypeNumber::FromText(const char* text, void* value) const {
    *static_cast<double*>(value) = NumberText::ReadDouble(text ? text : "");
    return true;
}

bool KDataTypeNumber::ToText(char* buffer, size_t length, const void* value) const {
    // The number is printed at full length here first, so the caller's buffer may be shorter and
    // then receives the cut text.
    char text[NumberText::ROOM];
    NumberText::PrintFixed(text, *static_cast<const double*>(value), PRECISION);
    return CopyText(buffer, length, text);
}

// A time takes eight bytes like a number; the component count of 0 is what keeps the two apart
// when the table assigns storage descriptors.
KDataTypeTime::KDataTypeTime() : KDataType("Time", 8, 0, this) {}

bool KDataTypeTime::ResetValue(void* value) const {
    *static_cast<KTime*>(value) = KTime();
    return true;
}

bool KDataTypeTime::FromText(const char* text, void* value) const {
    // Uses the same default mode and format constants as ToText, so that both directions agree on
    // the notation.
    static_cast<KTime*>(value)->SetTimeString(text, KTime::eDEFAULT_MODE, KTime::eDEFAULT_FORMAT);
    return true;
}

bool KDataTypeTime::ToText(char* buffer, size_t length, const void* value) const {
    // Checked here because the time is written straight into the caller's buffer, without CopyText
    // and its test.
    if (!buffer || length == 0) return false;
    static_cast<const KTime*>(value)->GetTimeString(buffer, length, 5, KTime::eDEFAULT_MODE,
                                                    KTime::eDEFAULT_FORMAT);
    return true;
}

const char* KDataTypeTime::GetComponentName(int) const { return "?"; }

// count is how many doubles a value holds, printed how many ToText writes, and nameCount how many
// have a name. They may differ: a matrix has 16, 4 and 0. printed must not exceed 4, the room that
// ToText provides. Without a base the descriptor serves as its own storage type.
KDataTypeComponents::KDataTypeComponents(const char* name, int count, int printed,
                                         const char* const* names, int nameCount,
                                         const KDataType* base)
    : KDataType(name, count * 8, count, base ? base : this),
      mPrinted(printed),
      mNames(names),
      mNameCount(nameCount) {}

// Clears each component, so a reset matrix is all zeros and not the identity.
bool KDataTypeComponents::ResetValue(void* value) const {
    std::memset(value, 0, size_t(GetByteSize()));
    return true;
}

// Reads text such as "{1,2,3}". Before each number, at stands on the brace or comma in front of
// it, and afterwards on the character that ended it. A vector given "{1,2}" fails at the second
// number, where a comma is required but the brace follows. Components read before a failure stay
// written in value.
bool KDataTypeComponents::FromText(const char* text, void* value) const {
    if (!text || *text != '{') return false;
    double* components = static_cast<double*>(value);
    const char* at = text;
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i) {
        const char* start = at + 1;
        const char* end = start;
        const double number = NumberText::ReadDouble(start, &end);
        // An end that has not moved means that no number was read.
        if (end == start) return false;
        components[i] = number;
        // The last number is exempt because the closing brace should follow it, which the return
        // statement tests.
        if (*end != ',' && i != count - 1) return false;
        at = end;
    }
    // Whatever follows the brace is ignored, so "{1,2,3} m" is accepted for a vector.
    return *at == '}';
}

bool KDataTypeComponents::ToText(char* buffer, size_t length, const void* value) const {
    const double* components = static_cast<const double*>(value);
    // Beyond four numbers the text needs two braces, three commas and the terminator, 6
    // characters, which the extra 8 cover.
    char text[4 * NumberText::ROOM + 8] = "{";
    size_t used = 1;
    for (int i = 0; i < mPrinted; ++i) {
        if (i) text[used++] = ',';
        used += size_t(NumberText::PrintFixed(text + used, components[i], PRECISION));
    }
    text[used++] = '}';
    text[used] = '\0';
    return CopyText(buffer, length, text);
}

const char* KDataTypeComponents::GetComponentName(int index) const {
    // NULL says that the type names no components at all, as with matrices; "?" says that only
    // this index has no name.
    if (!mNames) return nullptr;
    return (index >= 0 && index < mNameCount) ? mNames[index] : "?";
}

KDataTypeVector::KDataTypeVector() : KDataTypeComponents("Vector", 3, 3, XYZ, 3, nullptr) {}
KDataTypeVector::KDataTypeVector(const char* name, const char* const* names, int nameCount)
    : KDataTypeComponents(name, 3, 3, names, nameCount, nullptr) {}
KDataTypeVector4::KDataTypeVector4() : KDataTypeComponents("Vector4", 4, 4, XYZW, 4, nullptr) {}
KDataTypeVector4::KDataTypeVector4(const char* name, const char* const* names, int nameCount)
    : KDataTypeComponents(name, 4, 4, names, nameCount, nullptr) {}
// Sixteen doubles make 128 bytes; ToText prints just the first four of them.
KDataTypeMatrix::KDataTypeMatrix(const char* name)
    : KDataTypeComponents(name, 16, 4, nullptr, 0, nullptr) {}

// The kinds from here on add only a name and, for groups, component names. Find compares names
// exactly, so the case and the spaces in names such as "Cone angle" and "Camera Index" matter.
KDataTypeReal::KDataTypeReal() : KDataTypeNumber("Real") {}
KDataTypeInteger::KDataTypeInteger() : KDataTypeNumber("Integer") {}
KDataTypeFloat::KDataTypeFloat() : KDataTypeNumber("Float") {}
KDataTypeAction::KDataTypeAction() : KDataTypeNumber("Action") {}
KDataTypeIntensity::KDataTypeIntensity() : KDataTypeNumber("Intensity") {}
KDataTypeConeAngle::KDataTypeConeAngle() : KDataTypeNumber("Cone angle") {}
KDataTypeFog::KDataTypeFog() : KDataTypeNumber("Fog") {}
KDataTypeShape::KDataTypeShape() : KDataTypeNumber("Shape") {}
KDataTypeFieldOfView::KDataTypeFieldOfView() : KDataTypeNumber("FieldOfView") {}
KDataTypeFieldOfViewX::KDataTypeFieldOfViewX() : KDataTypeNumber("FieldOfViewX") {}
KDataTypeFieldOfViewY::KDataTypeFieldOfViewY() : KDataTypeNumber("FieldOfViewY") {}
KDataTypeOpticalCenterX::KDataTypeOpticalCenterX() : KDataTypeNumber("OpticalCenterX") {}
KDataTypeOpticalCenterY::KDataTypeOpticalCenterY() : KDataTypeNumber("OpticalCenterY") {}
KDataTypeRoll::KDataTypeRoll() : KDataTypeNumber("Roll") {}
KDataTypeCameraIndex::KDataTypeCameraIndex() : KDataTypeNumber("Camera Index") {}
KDataTypeTimeWarp::KDataTypeTimeWarp() : KDataTypeNumber("TimeWarp") {}
KDataTypeVisibility::KDataTypeVisibility() : KDataTypeNumber("Visibility") {}
KDataTypeBool::KDataTypeBool() : KDataTypeNumber("Bool") {}
KDataTypeEnum::KDataTypeEnum() : KDataTypeNumber("Enum") {}
KDataTypeColor::KDataTypeColor() : KDataTypeVector("Color", RGB, 3) {}
KDataTypeColorAndAlpha::KDataTypeColorAndAlpha() : KDataTypeVector4("ColorAndAlpha", RGBA, 4) {}
// The UV kinds still store three doubles, 24 bytes, but name two of them, so GetComponentName(2)
// answers "?".
KDataTypeTranslationUV::KDataTypeTranslationUV() : KDataTypeVector("Translation UV", UV, 2) {}
KDataTypeScalingUV::KDataTypeScalingUV() : KDataTypeVector("Scaling UV", UV, 2) {}
KDataTypeColorHSB::KDataTypeColorHSB() : KDataTypeVector("HSB", HSB, 3) {}
KDataTypeTranslation::KDataTypeTranslation() : KDataTypeVector("Translation", XYZ, 3) {}
KDataTypeScaling::KDataTypeScaling() : KDataTypeVector("Scaling", XYZ, 3) {}
KDataTypeRotation::KDataTypeRotation() : KDataTypeVector("Rotation", XYZ, 3) {}
KDataTypeLclTranslation::KDataTypeLclTranslation() : KDataTypeVector("Lcl Translation", XYZ, 3) {}
KDataTypeLclScaling::KDataTypeLclScaling() : KDataTypeVector("Lcl Scaling", XYZ, 3) {}
KDataTypeLclRotation::KDataTypeLclRotation() : KDataTypeVector("Lcl Rotation", XYZ, 3) {}
KDataTypeMatrixTranslation::KDataTypeMatrixTranslation() : KDataTypeMatrix("Matrix Translation") {}
KDataTypeMatrixScaling::KDataTypeMatrixScaling() : KDataTypeMatrix("Matrix Scaling") {}
KDataTypeMatrixRotation::KDataTypeMatrixRotation() : KDataTypeMatrix("Matrix Rotation") {}
KDataTypeMatrixTransformation::KDataTypeMatrixTransformation()
    : KDataTypeMatrix("Matrix Transformation") {}
KDataTypeOrientation::KDataTypeOrientation() : KDataTypeVector("Orientation", XYZ, 3) {}
KDataTypeLookAt::KDataTypeLookAt() : KDataTypeVector("Look at", XYZ, 3) {}
// Quaternions have four components and therefore share the storage of Vector4, unlike the
// three-component rotation kinds.
KDataTypeQuaternion::KDataTypeQuaternion() : KDataTypeVector4("Quaternion", XYZW, 4) {}
KDataTypeLclQuaternion::KDataTypeLclQuaternion() : KDataTypeVector4("Lcl Quaternion", XYZW, 4) {}
// The remaining kinds hold a single double again, including the IK reach pair, whose names
// resemble the three-component Translation and Rotation.
KDataTypeOcclusion::KDataTypeOcclusion() : KDataTypeNumber("Occlusion") {}
KDataTypeWeight::KDataTypeWeight() : KDataTypeNumber("Weight") {}
KDataTypeIKReachTranslation::KDataTypeIKReachTranslation()
    : KDataTypeNumber("IK Reach Translation") {}
KDataTypeIKReachRotation::KDataTypeIKReachRotation() : KDataTypeNumber("IK Reach Rotation") {}

}  // namespace QOR::Fbx
