// KDataType: the descriptors of the kinds of animatable values ("Number", "Vector",
// "Lcl Rotation", "Color" ...), which tell the animation curve nodes and filters how large
// a value is, how many components it has, what they are called and how the value reads and
// writes as text. Every descriptor is a process-wide object that exists from static
// initialisation on; five storage classes hold the values (a double, a KTime, three, four or
// sixteen doubles) and the other kinds derive from them, changing at most the component
// names.
#pragma once

#include <cstddef>

namespace QOR::Fbx {

class KDataType {
public:
    virtual ~KDataType() = default;

    // Writes the kind's default value.
    virtual bool ResetValue(void* value) const;
    // Reads a value from text; components read before a failure stay written.
    virtual bool FromText(const char* text, void* value) const;
    // Writes the value's text, cut to length - 1 characters and terminated.
    virtual bool ToText(char* buffer, size_t length, const void* value) const;
    // The name of a component; NULL for kinds without names.
    virtual const char* GetComponentName(int index) const;

    const char* GetName() const { return mName; }
    int GetByteSize() const { return mByteSize; }
    int GetComponentCount() const { return mComponentCount; }
    // The descriptor of the kind's storage class (itself for a storage class).
    const KDataType* GetBase() const { return mBase; }

    // "Trigger" gives the "Action" descriptor; otherwise a case-sensitive search by name.
    // NULL when absent.
    static const KDataType* Find(const char* name);
    // The 47 descriptors in registration order.
    static const KDataType* GetAt(int index);
    static int GetCount();

protected:
    KDataType(const char* name, int byteSize, int componentCount, const KDataType* base);

private:
    friend struct KDataTypeTable;

    const char* mName;
    int mByteSize;
    int mComponentCount;
    const KDataType* mBase;
};

class KDataTypeNumber : public KDataType {
public:
    KDataTypeNumber(const char* name = "Number");
    bool ResetValue(void* value) const override;
    bool FromText(const char* text, void* value) const override;
    bool ToText(char* buffer, size_t length, const void* value) const override;
};

class KDataTypeTime : public KDataType {
public:
    KDataTypeTime();
    bool ResetValue(void* value) const override;
    bool FromText(const char* text, void* value) const override;
    // 40 bytes hold every time text.
    bool ToText(char* buffer, size_t length, const void* value) const override;
    const char* GetComponentName(int index) const override;
};

// Storage of n doubles (3, 4 or 16) with the text form "{x,y,z}".
class KDataTypeComponents : public KDataType {
public:
    bool ResetValue(void* value) const override;
    bool FromText(const char* text, void* value) const override;
    bool ToText(char* buffer, size_t length, const void* value) const override;
    const char* GetComponentName(int index) const override;

protected:
    // names: count entries, or NULL for a kind without component names. printed: how many
    // components the text shows.
    KDataTypeComponents(const char* name, int count, int printed, const char* const* names,
                        int nameCount, const KDataType* base);

private:
    int mPrinted;
    const char* const* mNames;
    int mNameCount;
};

class KDataTypeVector : public KDataTypeComponents {
public:
    KDataTypeVector();

protected:
    KDataTypeVector(const char* name, const char* const* names, int nameCount);
};

class KDataTypeVector4 : public KDataTypeComponents {
public:
    KDataTypeVector4();

protected:
    KDataTypeVector4(const char* name, const char* const* names, int nameCount);
};

// Reads sixteen numbers but writes only the first four, so its own text does not read back.
class KDataTypeMatrix : public KDataTypeComponents {
public:
    KDataTypeMatrix(const char* name = "Matrix");
};

// The other kinds, each with one process-wide descriptor.
#define QOR_FBX_KIND(Class, Storage) \
    class Class : public Storage {   \
    public:                          \
        Class();                     \
    };
QOR_FBX_KIND(KDataTypeReal, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeInteger, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeFloat, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeAction, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeIntensity, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeConeAngle, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeFog, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeShape, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeFieldOfView, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeFieldOfViewX, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeFieldOfViewY, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeOpticalCenterX, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeOpticalCenterY, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeRoll, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeCameraIndex, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeTimeWarp, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeVisibility, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeBool, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeEnum, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeColor, KDataTypeVector)
QOR_FBX_KIND(KDataTypeColorAndAlpha, KDataTypeVector4)
QOR_FBX_KIND(KDataTypeTranslationUV, KDataTypeVector)
QOR_FBX_KIND(KDataTypeScalingUV, KDataTypeVector)
QOR_FBX_KIND(KDataTypeColorHSB, KDataTypeVector)
QOR_FBX_KIND(KDataTypeTranslation, KDataTypeVector)
QOR_FBX_KIND(KDataTypeScaling, KDataTypeVector)
QOR_FBX_KIND(KDataTypeRotation, KDataTypeVector)
QOR_FBX_KIND(KDataTypeLclTranslation, KDataTypeVector)
QOR_FBX_KIND(KDataTypeLclScaling, KDataTypeVector)
QOR_FBX_KIND(KDataTypeLclRotation, KDataTypeVector)
QOR_FBX_KIND(KDataTypeMatrixTranslation, KDataTypeMatrix)
QOR_FBX_KIND(KDataTypeMatrixScaling, KDataTypeMatrix)
QOR_FBX_KIND(KDataTypeMatrixRotation, KDataTypeMatrix)
QOR_FBX_KIND(KDataTypeMatrixTransformation, KDataTypeMatrix)
QOR_FBX_KIND(KDataTypeOrientation, KDataTypeVector)
QOR_FBX_KIND(KDataTypeLookAt, KDataTypeVector)
QOR_FBX_KIND(KDataTypeQuaternion, KDataTypeVector4)
QOR_FBX_KIND(KDataTypeLclQuaternion, KDataTypeVector4)
QOR_FBX_KIND(KDataTypeOcclusion, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeWeight, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeIKReachTranslation, KDataTypeNumber)
QOR_FBX_KIND(KDataTypeIKReachRotation, KDataTypeNumber)
#undef QOR_FBX_KIND

}  // namespace QOR::Fbx
