// KFbxProperty: the handle through which the toolkit creates, finds, reads and writes the
// named, typed values of its objects, and connects them. A handle names one property of one
// property page, {page, id}; it owns nothing and is copied freely. An object's root property
// is {the object's page, 0} and its children are the object's properties. Reads and writes
// of values ask the object that owns the page first (KFbxObject::OnPropertyEvent), so that
// the object can refuse them or react to them; connection changes ask both owners
// (KFbxObject::OnConnectionEvent). An empty handle, or one whose id no page knows, answers
// every query with its neutral result (-1, NULL, "", 0, false, the empty handle) and changes
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimLayer;
class KFbxConnectionPoint;
class KFbxObject;
class KFbxQuery;
class PropertyDefinition;
class PropertyPage;

// The flag bits of properties (the low 16 bits of KFbxProperty::GetFlags). Bits 4 and 16
// have no name; the import and export settings also use 2048 and 8192 without one.
struct PropertyFlag {
    enum EFlag : uint32_t {
        NoFlag = 0,
        Animatable = 1,
        UserDefined = 2,
        Animated = 8,
        NotSaved = 32,
        Hidden = 64,
        UIDisabled = 128,
        UIGroup = 256,
        UIBoolGroup = 512,
        UIX = 1024,
        UIP = 4096,
        UIHidden = 16384
    };
};

struct KFbxDouble2 {
    double mData[2] = {0.0, 0.0};
};
struct KFbxDouble3 {
    double mData[3] = {0.0, 0.0, 0.0};
};
struct KFbxDouble4 {
    double mData[4] = {0.0, 0.0, 0.0, 0.0};
};

class KFbxProperty {
public:
    // The connection type of a plain connection.
    static constexpr int DEFAULT_CONNECTION = 0;

    constexpr KFbxProperty() = default;
    constexpr KFbxProperty(PropertyPage* page, int id) : mPage(page), mId(id) {}

    // ----- Creation and lookup -----
    // CreateChild under the object's root property.
    static KFbxProperty Create(KFbxObject* object, const KFbxDataType& type, const char* name,
                               const char* label = "", bool check = true, bool* found = nullptr);
    // With check, an existing child of that name (of any type) is answered and found set.
    static KFbxProperty CreateChild(const KFbxProperty& parent, const KFbxDataType& type,
                                    const char* name, const char* label = "", bool check = true,
                                    bool* found = nullptr);
    // A child shaped like the template: name, type, label, limits, flags 1 to 64 and items;
    // not the value.
    static KFbxProperty CreateFrom(const KFbxProperty& parent, const KFbxProperty& model,
                                   bool check = true);
    static KFbxProperty NewChild(const KFbxProperty& parent, const char* name,
                                 const KFbxDataType& type, const char* label = nullptr);
    // {page, -1} when absent, {NULL, -1} for an empty handle.
    KFbxProperty Find(const char* name, bool exact = true) const;
    // Parts joined by "|".
    KFbxProperty FindHierarchical(const char* path, bool exact = true) const;
    void BeginCreateOrFind() const;
    void EndCreateOrFind() const;

    // ----- The properties of a class (each class's CreateProperties) -----
    // Finds the property of that name under the object's root property or creates it with
    // the data type and an empty label, and stores its handle. Only when it was created now,
    // or with forceSet, are the flag bits set and the default written (stored locally): an
    // existing property, such as one an instance sees through its class, keeps its value.
    static void InitDouble3(KFbxProperty& handle, KFbxObject* object, const char* name,
                            const KFbxDataType& type, const KFbxDouble3& value, bool forceSet,
                            uint32_t flags = 0);
    static void InitDouble(KFbxProperty& handle, KFbxObject* object, const char* name,
                           const KFbxDataType& type, double value, bool forceSet,
                           uint32_t flags = 0);
    static void InitBool(KFbxProperty& handle, KFbxObject* object, const char* name,
                         const KFbxDataType& type, bool value, bool forceSet, uint32_t flags = 0);
    static void InitInt(KFbxProperty& handle, KFbxObject* object, const char* name,
                        const KFbxDataType& type, int value, bool forceSet, uint32_t flags = 0);
    // The selected item; the items are added by the caller.
    static void InitEnum(KFbxProperty& handle, KFbxObject* object, const char* name,
                         const KFbxDataType& type, int value, bool forceSet, uint32_t flags = 0);
    static void InitString(KFbxProperty& handle, KFbxObject* object, const char* name,
                           const KFbxDataType& type, const char* value, bool forceSet,
                           uint32_t flags = 0);
    static void InitTime(KFbxProperty& handle, KFbxObject* object, const char* name,
                         const KFbxDataType& type, KTime value, bool forceSet, uint32_t flags = 0);
    // Object references: found or created, the flag bits always set, no value written.
    static void InitNoValue(KFbxProperty& handle, KFbxObject* object, const char* name,
                            const KFbxDataType& type, uint32_t flags = 0);

    bool IsValid() const { return mPage != nullptr && mId != -1; }
    PropertyPage* GetPage() const { return mPage; }
    int GetId() const { return mId; }
    bool IsRoot() const { return IsValid() && mId == 0; }
    bool operator==(const KFbxProperty& other) const {
        return mPage == other.mPage && mId == other.mId;
    }
    bool operator!=(const KFbxProperty& other) const { return !(*this == other); }

    // ----- Names and type -----
    const char* GetNameRaw() const;
    // For the root property of an object's page, the object's name.
    KString GetName() const;
    const char* GetLabelRaw() const;
    KString GetLabel(bool nameIfEmpty = false) const;
    // The label is shared with every page that inherits the definition.
    bool SetLabel(const char* label);
    // Names from below the root down to this one, joined by "|".
    KString GetHierarchicalName() const;
    KFbxDataType GetPropertyDataType() const;
    int GetTypeCode() const;
    KFbxObject* GetFbxObject() const;

    // ----- Navigation (creation order) -----
    KFbxProperty GetParent() const;
    KFbxProperty GetChild() const;
    KFbxProperty GetSibling() const;
    KFbxProperty GetFirstDescendant() const;
    KFbxProperty GetNextDescendant(const KFbxProperty& current) const;

    // ----- Values -----
    bool Get(void* out, int code) const;
    bool Set(const void* value, int code, bool checkEqual = true);
    int8_t GetCharValue() const;
    uint8_t GetUCharValue() const;
    int16_t GetShortValue() const;
    uint16_t GetUShortValue() const;
    uint32_t GetUIntValue() const;
    int64_t GetLongLongValue() const;
    uint64_t GetULongLongValue() const;
    uint16_t GetHalfFloatValue() const;
    bool GetBoolValue() const;
    // Also an enumeration's item index.
    int GetIntValue() const;
    float GetFloatValue() const;
    double GetDoubleValue() const;
    KFbxDouble2 GetDouble2Prop() const;
    KFbxDouble3 GetDouble3() const;
    KFbxDouble4 GetDouble4() const;
    KFbxMatrix GetMatrix() const;
    KString GetStringValue() const;
    KTime GetTimeValue() const;
    KFbxBlob GetBlobValue() const;
    KFbxDistance GetDistanceProp() const;
    KFbxDateTime GetDateTimeValue() const;
    // The same reads under the names that the readers and writers use.
    KString GetStringProp() const { return GetStringValue(); }
    KString GetKString() const { return GetStringValue(); }
    KFbxDouble3 GetDouble3Prop() const { return GetDouble3(); }
    double GetDoubleProp() const { return GetDoubleValue(); }
    bool GetBoolProp() const { return GetBoolValue(); }

    // Same data type required; the value read from source is written with the equality check.
    bool CopyValue(const KFbxProperty& source);
    bool CompareValue(const KFbxProperty& other) const;
    bool IsValueInherited() const;
    bool IsValueOverridden() const;
    bool HasDefaultValue() const;

    // ----- Flags -----
    uint32_t GetFlags() const;
    bool GetFlag(uint32_t bits) const;
    bool ModifyFlag(uint32_t bits, bool value);
    bool IsFlagOverridden(uint32_t bits) const;

    // ----- Limits (doubles) -----
    bool HasMinLimit() const { return HasLimit(false); }
    bool HasMaxLimit() const { return HasLimit(true); }
    bool SetMinLimit(double value) { return SetLimit(false, value); }
    bool SetMaxLimit(double value) { return SetLimit(true, value); }
    // 0.0 when the limit is not set.
    double GetMinLimit() const { return GetLimit(false); }
    double GetMaxLimit() const { return GetLimit(true); }
    bool SetLimits(double minimum, double maximum);

    // ----- Enumerations, user data -----
    int AddEnumValue(const char* text);
    int GetEnumCount() const;
    const char* GetEnumValue(int index) const;
    // The index of the first item equal to text (ASCII case ignored when asked); -1.
    int FindEnumValue(const char* text, bool ignoreCase) const;
    bool SetUserData(void* data);
    void* GetUserData() const;
    bool SetUserTag(int tag);
    int GetUserTag() const;

    // ----- Destruction -----
    // Disconnects everything, then removes the property (on a root property, the page; an
    // object's root property is refused: the page goes with its object).
    bool Destroy();
    bool DestroyRecursively();
    bool DestroyChildren();
    bool MoveOverridesToParent();

    // ----- Connections -----
    bool ConnectSrcObject(KFbxObject* object, int type = DEFAULT_CONNECTION);
    bool ConnectSrcProperty(const KFbxProperty& property);
    bool ConnectDstObject(KFbxObject* object, int type = DEFAULT_CONNECTION);
    bool ConnectDstProperty(const KFbxProperty& property, int type = DEFAULT_CONNECTION);
    bool DisconnectSrcObject(KFbxObject* object);
    bool DisconnectSrcProperty(const KFbxProperty& property);
    bool DisconnectDstObject(KFbxObject* object);
    bool DisconnectDstProperty(const KFbxProperty& property);
    bool IsConnectedSrcObject(const KFbxObject* object) const;
    bool IsConnectedSrcProperty(const KFbxProperty& property) const;
    bool IsConnectedDstObject(const KFbxObject* object) const;
    bool IsConnectedDstProperty(const KFbxProperty& property) const;
    bool DisconnectAllSrc();
    bool DisconnectAllDst();
    bool DisconnectAllSrcObjects();
    bool DisconnectAllSrcObjectsOfClass(const KFbxClassId& classId);

    int GetSrcObjectCount(const KFbxClassId& classId) const;
    int GetSrcObjectCountAny() const;
    KFbxObject* GetSrcObject(const KFbxClassId& classId, int index = 0) const;
    KFbxObject* GetSrcObjectAny(int index = 0) const;
    KFbxObject* FindSrcObject(const KFbxClassId& classId, const char* name, int start = 0) const;
    // The sources of the class in GetSrcObject's order. Without a kept view of the class, they
    // are picked from all sources and no view is made: for one walk over a point of many
    // connections whose class is asked nothing more.
    std::vector<KFbxObject*> GetSrcObjectsOnce(const KFbxClassId& classId) const;
    // Whether GetSrcObjectCount(classId) would be above 0, asked the same way.
    bool HasSrcObjectOnce(const KFbxClassId& classId) const;
    int GetDstObjectCount(const KFbxClassId& classId) const;
    int GetDstObjectCountAny() const;
    KFbxObject* GetDstObject(const KFbxClassId& classId, int index = 0) const;
    KFbxObject* GetDstObjectAny(int index = 0) const;
    int GetSrcPropertyCount() const;
    KFbxProperty GetSrcProperty(int index) const;
    int GetDstPropertyCount() const;
    KFbxProperty GetDstProperty(int index) const;
    // The general forms; without a query, all sources (destinations).
    int GetSrcCount(KFbxQuery* query = nullptr) const;
    KFbxProperty GetSrc(KFbxQuery* query, int index) const;
    int GetDstCount(KFbxQuery* query = nullptr) const;
    KFbxProperty GetDst(KFbxQuery* query, int index) const;
    KFbxProperty FindSrc(KFbxQuery* query, const char* name, int start = 0) const;

    // ----- Animation -----
    KFbxAnimCurveNode* GetCurveNode(KFbxAnimLayer* layer, bool create = false);
    KFbxAnimCurveNode* GetCurveNodeForStack(bool create = false, const char* stackName = nullptr);
    KFbxAnimCurve* GetCurveInternal(KFbxAnimLayer* layer, const char* nodeName,
                                    const char* channelName, bool create);
    KFbxAnimCurveNode* CreateCurveNode(KFbxAnimLayer* layer);
    KFbxAnimCurve* GetCurveForChannel(KFbxAnimLayer* layer, const char* channelName,
                                      bool create = false);
    KFbxAnimCurve* GetCurve(KFbxAnimLayer* layer, bool create = false);

    // The property's connection point when this page holds it; NULL otherwise.
    KFbxConnectionPoint* GetConnectionPoint() const;
    // The property of a connection point; the empty handle for a point without property.
    static KFbxProperty FromConnectionPoint(const KFbxConnectionPoint* point);

private:
    template <typename T> T ReadAs(int code, T refused) const;
    bool AskOwner(int kind) const;
    bool Connect(const KFbxProperty& source, const KFbxProperty& destination, int type,
                 int direction) const;
    bool Disconnect(const KFbxProperty& source, const KFbxProperty& destination,
                    int direction) const;
    KFbxConnectionPoint* GetView(KFbxQuery* query, bool create) const;
    // The kept view of the class on the property's point (which is point), made when missing.
    KFbxConnectionPoint* ClassView(const KFbxClassId& classId, KFbxConnectionPoint* point) const;
    // The view ClassView would answer with when it has one already; NULL otherwise.
    const KFbxConnectionPoint* KeptClassView(const KFbxClassId& classId) const;
    PropertyDefinition* Definition() const;
    bool HasLimit(bool maximum) const;
    bool SetLimit(bool maximum, double value);
    double GetLimit(bool maximum) const;
    KFbxObject* NthObject(const KFbxClassId& classId, int index, bool sources) const;
    int CountObjects(const KFbxClassId& classId, bool sources) const;
    bool DisconnectAllMatching(const KFbxClassId* classId);

    PropertyPage* mPage = nullptr;
    int mId = -1;
};

// What a connection change tells the owners of both ends.
struct ConnectionEvent {
    enum EKind {
        eRequestConnect = 0,
        eAboutToConnect = 1,
        eConnected = 2,
        eRequestDisconnect = 3,
        eAboutToDisconnect = 4,
        eDisconnected = 5
    };
    enum EDirection {
        // Called on the destination (ConnectSrc..., DisconnectSrc...).
        eOnDestination = 0,
        // Called on the source (ConnectDst..., DisconnectDst...).
        eOnSource = 1
    };
    int mKind;
    int mDirection;
    KFbxProperty mSource;
    KFbxProperty mDestination;
};

}  // namespace QOR::Fbx
