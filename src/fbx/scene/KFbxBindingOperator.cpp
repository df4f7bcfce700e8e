/*
 * Evaluates binding operators: an operator names a function, and that function asks the operator
 * for its operands. EvaluateEntry resolves an operand by its entry to a property of the object, a
 * constant of the implementation or the result of another operator, which leads back into
 * Evaluate. The typed reads wrap this and convert the value, releasing the temporary buffer. A
 * flag on each operator and a depth counter on each thread stop cycles and overlong chains.
 * Functions come from a process-wide registry, which RegisterFunctions must fill before the first
 * evaluation can find one.
 */
#include "fbx/scene/KFbxBindingOperator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/KRedBlackTree.h"
#include "fbx/scene/KFbxBindingFunctions.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using T = KFbxBindingOperator;
// Each row ties a member to its property name, data type and default value; CreateProperties
// passes the table on.
const KFbxPropertyRow<T> PROPERTIES[] = {
    {&T::FunctionName, "FunctionName", &DTString, DefaultString("")},
    {&T::TargetName, "TargetName", &DTString, DefaultString("")},
};

// Compares the characters. Ordering by the pointers themselves would miss a name that comes from a
// property, as its text lies at another address than the registered one.
struct ByteOrder {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Keyed by the creators' names (texts that live as long as the process), compared byte by
// byte; an insertion under a present key keeps the existing creator.
using FunctionRegistry =
    KRedBlackTree<const char*, const KFbxBindingOperator::FunctionCreatorBase*, ByteOrder>;

FunctionRegistry& Registry() {
    // Built on the first call, so it is ready even if that call comes from the initialisation of
    // another static object.
    static FunctionRegistry registry;
    return registry;
}

// A value buffer released at the end of its scope.
struct ValueBuffer {
    // Both members are filled through the output pointers of EvaluateEntry. The type code has to
    // be kept along with the pointer, because releasing a buffer needs it.
    int mType = 0;
    void* mValue = nullptr;
    ~ValueBuffer() {
        // Tests the pointer, not the success of the evaluation, so a buffer that was set is
        // released in either case.
        if (mValue) KFbxDataType::DeleteValueBuffer(mType, mValue);
    }
};

// The two's complement bits of an integer-like value (codes 1 to 7, 9, 10, 17).
bool IntegerValue(int code, const void* v, int64_t& out) {
    switch (code) {
        case eFbxByte:
            out = *static_cast<const int8_t*>(v);
            return true;
        case eFbxUByte:
        case eFbxBool:
            out = *static_cast<const uint8_t*>(v);
            return true;
        case eFbxShort:
            out = *static_cast<const int16_t*>(v);
            return true;
        case eFbxUShort:
            out = *static_cast<const uint16_t*>(v);
            return true;
        case eFbxUInteger:
            out = *static_cast<const uint32_t*>(v);
            return true;
        case eFbxLongLong:
            out = *static_cast<const int64_t*>(v);
            return true;
        case eFbxULongLong:
            // Values from 2^63 up turn negative here. That suits ToInt, which keeps only the low
            // 32 bits, but ScalarValue has to treat this code separately.
            out = int64_t(*static_cast<const uint64_t*>(v));
            return true;
        case eFbxInteger:
        case eFbxEnum:
            out = *static_cast<const int32_t*>(v);
            return true;
        default:
            return false;
    }
}

// The scalar value of codes 1 to 12 and 17.
bool ScalarValue(int code, const void* v, double& out) {
    int64_t integer = 0;
    // Has to come before the integer branch: through int64_t the largest unsigned value would
    // become -1 instead of about 1.8e19.
    if (code == eFbxULongLong) {
        out = double(*static_cast<const uint64_t*>(v));
    } else if (IntegerValue(code, v, integer)) {
        // A double holds whole numbers exactly only up to 2^53; larger ones are rounded.
        out = double(integer);
    } else if (code == eFbxHalfFloat) {
        out = KFbxHalfToFloat(*static_cast<const uint16_t*>(v));
    } else if (code == eFbxFloat) {
        out = *static_cast<const float*>(v);
    } else if (code == eFbxNumber) {
        out = *static_cast<const double*>(v);
    } else {
        return false;
    }
    return true;
}

// Of the texts, only "true" gives true; "1" gives false. A number is true when it differs from
// zero, so NaN is true as well. Half floats are refused, although ScalarValue could read them.
bool ToBool(int code, const void* v, bool& out) {
    double scalar = 0.0;
    if (code == eFbxKString) {
        out = *static_cast<const KString*>(v) == "true";
    } else if (code != eFbxHalfFloat && ScalarValue(code, v, scalar)) {
        out = scalar != 0.0;
    } else {
        return false;
    }
    return true;
}

bool ToInt(int code, const void* v, int& out) {
    int64_t integer = 0;
    if (IntegerValue(code, v, integer)) {
        // Keeps the low 32 bits instead of clamping: 4294967297 becomes 1, and an unsigned
        // 4294967295 becomes -1.
        out = int32_t(uint32_t(uint64_t(integer)));
    } else if (code == eFbxFloat) {
        out = KFbxTruncateToInt32(*static_cast<const float*>(v));
    } else if (code == eFbxNumber) {
        out = KFbxTruncateToInt32(*static_cast<const double*>(v));
    } else if (code == eFbxKString) {
        // Reads the leading decimal number, so "12abc" gives 12 and text without digits gives 0. A
        // number too large for 64 bits is first clamped to their maximum, whose low 32 bits are
        // -1.
        out = int32_t(uint32_t(
            uint64_t(std::strtoll(static_cast<const KString*>(v)->GetBuffer(), nullptr, 10))));
    } else {
        return false;
    }
    return true;
}

bool ToFloat(int code, const void* v, float& out) {
    double scalar = 0.0;
    // A distance is read in inches whatever its own unit is; a function that needs another unit
    // must read it with EvaluateEntryAsDistance. The 64-bit integers are refused.
    if (code == eFbxDistance) {
        out = float(static_cast<const KFbxDistance*>(v)->GetInches());
    } else if (code != eFbxLongLong && code != eFbxULongLong && ScalarValue(code, v, scalar)) {
        out = float(scalar);
    } else {
        return false;
    }
    return true;
}

bool ToDouble3(int code, const void* v, double (&out)[3]) {
    double scalar = 0.0;
    if (code == eFbxVector || code == eFbxVector4) {
        // Copies three doubles; the fourth component of a four-part vector is dropped.
        std::memcpy(out, v, sizeof(out));
    } else if (ScalarValue(code, v, scalar)) {
        // A scalar is spread over all components: 2 becomes (2, 2, 2).
        out[0] = out[1] = out[2] = scalar;
    } else {
        return false;
    }
    return true;
}

bool ToString(int code, const void* v, KString& out) {
    // References and blobs are settled here, before the general conversion is asked. A blob gives
    // a fixed placeholder, not its content.
    if (code == eFbxReference) return false;
    if (code == eFbxBlob) {
        out = "<blob>";
        return true;
    }
    return KFbxConvertValue(&out, eFbxKString, v, code);
}

bool ToDistance(int code, const void* v, KFbxDistance& out) {
    // Nothing is converted: a plain number is refused and leaves out as it was.
    if (code != eFbxDistance) return false;
    out = *static_cast<const KFbxDistance*>(v);
    return true;
}

// A property read as an operand: present and not a reference; a new buffer of its code.
bool ReadOperand(const KFbxProperty& property, int* outType, void** outValue) {
    if (!property.IsValid() || property.GetPropertyDataType() == DTReference) return false;
    const int code = property.GetTypeCode();
    // The buffer has the property's own type code, so the value is read without conversion. The
    // outputs are set only after it is filled, and the caller then owns it.
    void* buffer = KFbxDataType::NewValueBuffer(code);
    if (!buffer) return false;
    property.Get(buffer, code);
    *outType = code;
    *outValue = buffer;
    return true;
}

template <typename Target, typename Convert>
bool EvaluateAs(const KFbxBindingOperator& op, const KFbxObject* object, const char* entry,
                Target& out, Convert convert) {
    // The conversion's result is dropped: true means that the entry gave a value, not that it had
    // a convertible type. In the second case out keeps what the caller put there, so callers have
    // to initialise it.
    ValueBuffer value;
    if (!op.EvaluateEntry(object, entry, &value.mType, &value.mValue)) return false;
    convert(value.mType, value.mValue, out);
    return true;
}

void LogRefusal(const KFbxBindingOperator& op, bool cycle) {
    // Without a message object the refusal passes silently; the evaluation fails all the same.
    KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Warning");
    if (!message) return;
    message
        ->SetAttribute(KFbxLogMsg::RAW_MESSAGE,
                       cycle ? "Binding operator \"{operator}\" reaches itself through its "
                               "operator entries; it is not evaluated."
                             : "Binding operator \"{operator}\" is reached through too long a "
                               "chain of operators; it is not evaluated.")
        .SetAttribute(KFbxLogMsg::MESSAGE_ID,
                      cycle ? "BindingOperatorCycle" : "BindingOperatorChainTooDeep")
        .SetAttribute("operator", op.GetName());
    op.EmitMessage(message);
}

// The operators being evaluated on this thread, one above the other.
thread_local int gChainDepth = 0;

// Marks the operator as being evaluated for the scope; refused (with a log line) when it
// already was, or when the chain is already as deep as allowed.
class EvaluationGuard {
public:
    // Sets mEntered from the flag as it was before this scope. The flag belongs to the operator
    // and the depth to the thread, so a flag already set points to a cycle, and a clear flag on
    // refusal means that the chain is too deep. LogRefusal relies on that difference.
    EvaluationGuard(const KFbxBindingOperator& op, bool& flag)
        : mFlag(flag), mEntered(!flag && gChainDepth < KFbxBindingOperator::MAX_CHAIN_DEPTH) {
        if (!mEntered) {
            LogRefusal(op, flag);
            return;
        }
        mFlag = true;
        ++gChainDepth;
    }
    ~EvaluationGuard() {
        // A refused guard must leave both alone. The flag still belongs to the outer evaluation;
        // clearing it would let the cycle be entered again.
        if (!mEntered) return;
        mFlag = false;
        --gChainDepth;
    }
    // A copy would clear the flag and lower the depth a second time.
    EvaluationGuard(const EvaluationGuard&) = delete;
    EvaluationGuard& operator=(const EvaluationGuard&) = delete;
    bool Entered() const { return mEntered; }

private:
    bool& mFlag;
    bool mEntered;
};

}  // namespace

KFbxBindingOperator* KFbxBindingOperator::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxBindingOperator>(manager, name);
}

KFbxBindingOperator::~KFbxBindingOperator() = default;

void KFbxBindingOperator::Destruct(bool recursive, bool dependents) {
    mFunction.reset();
    KFbxBindingTableBase::Destruct(recursive, dependents);
}

KFbxObject* KFbxBindingOperator::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
}

KFbxBindingOperator* KFbxBindingOperator::CloneAs(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxBindingOperator>(this, container, cloneType);
}

bool KFbxBindingOperator::CreateProperties(bool forceSet) {
    // The base class sets up its properties before those of this class. Its result is not passed
    // on.
    KFbxBindingTableBase::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

void KFbxBindingOperator::InstantiateFunction() const {
    // The function is created on first use and then kept, so a later change of FunctionName is not
    // noticed here. An unknown name leaves it empty, and the next call looks it up again, which
    // allows the function to be registered in the meantime.
    if (mFunction) return;
    const FunctionCreatorBase* creator =
        FindFunctionCreator(FunctionName.GetStringValue().GetBuffer());
    if (creator) mFunction.reset(creator->CreateFunction());
}

bool KFbxBindingOperator::Evaluate(const KFbxObject* object, int* outType, void** outValue) const {
    if (!object || !outType || !outValue) return false;
    InstantiateFunction();
    if (!mFunction) return false;
    // Lives until the function has returned, so that the mark covers the evaluation of all its
    // operands. An operator without a function fails before this point and logs nothing.
    const EvaluationGuard guard(*this, mEvaluating);
    if (!guard.Entered()) return false;
    return mFunction->Evaluate(this, object, outType, outValue);
}

bool KFbxBindingOperator::ReverseEvaluate(const KFbxObject* object, const void* in, void** outValue,
                                          int* outType, bool setObj, int index) const {
    if (!object || !in || !outType || !outValue) return false;
    InstantiateFunction();
    if (!mFunction) return false;
    // Uses the same flag as Evaluate, so an operand that leads back to this operator is refused in
    // this direction too. The index goes to the function untouched; what it selects is up to the
    // function.
    const EvaluationGuard guard(*this, mEvaluating);
    if (!guard.Entered()) return false;
    return mFunction->ReverseEvaluate(this, object, in, outValue, outType, setObj, index);
}

// The implementation is the first one that this operator is connected to as a source; null when
// there is none.
KFbxImplementation* KFbxBindingOperator::GetImplementation() const {
    return static_cast<KFbxImplementation*>(
        RootProperty.GetDstObject(KFbxImplementation::ClassId, 0));
}

bool KFbxBindingOperator::EvaluateEntry(const KFbxObject* object, const char* entryName,
                                        int* outType, void** outValue) const {
    if (!object || !outType || !outValue) return false;
    // The entry name is the destination of a table entry; its source then names the property,
    // operator or constant to read.
    const KFbxBindingTableEntry* entry = GetEntryByDestination(entryName);
    if (!entry) return false;
    const char* type = entry->GetEntryType(true);
    // A property is looked up on the evaluated object, so this kind of entry works even for an
    // operator outside an implementation. The other two kinds need one.
    if (std::strcmp(type, KFbxBindingTableEntry::PROPERTY_ENTRY) == 0)
        return ReadOperand(object->RootProperty.FindHierarchical(entry->GetSource()), outType,
                           outValue);
    const bool isOperator = std::strcmp(type, KFbxBindingTableEntry::OPERATOR_ENTRY) == 0;
    if (!isOperator && std::strcmp(type, KFbxBindingTableEntry::CONSTANT_ENTRY) != 0) return false;
    const KFbxImplementation* implementation = GetImplementation();
    if (!implementation) return false;
    if (isOperator) {
        const KFbxBindingOperator* other = implementation->GetOperator(entry->GetSource());
        // Runs the other operator on the same object. If A reads B and B reads A, the second
        // Evaluate of A finds its flag set and returns false; the read in B then fails, and so
        // does the one in A that asked for it.
        return other && other->Evaluate(object, outType, outValue);
    }
    return ReadOperand(implementation->GetConstants().FindHierarchical(entry->GetSource()), outType,
                       outValue);
}

bool KFbxBindingOperator::GetEntryProperty(const KFbxObject* object, const char* entryName,
                                           KFbxProperty& outProperty) const {
    if (!object) return false;
    const KFbxBindingTableEntry* entry = GetEntryByDestination(entryName);
    // Constants and operators are refused, as they have no property on the object. References are
    // refused too, as in ReadOperand. The output is assigned only on success.
    if (!entry ||
        std::strcmp(entry->GetEntryType(true), KFbxBindingTableEntry::PROPERTY_ENTRY) != 0)
        return false;
    const KFbxProperty property = object->RootProperty.FindHierarchical(entry->GetSource());
    if (!property.IsValid() || property.GetPropertyDataType() == DTReference) return false;
    outProperty = property;
    return true;
}

// The typed reads differ only in the converter they pass on. They return false when the entry is
// missing or cannot be evaluated.
bool KFbxBindingOperator::EvaluateEntryAsBool(const KFbxObject* object, const char* entryName,
                                              bool& out) const {
    return EvaluateAs(*this, object, entryName, out, ToBool);
}

bool KFbxBindingOperator::EvaluateEntryAsInt(const KFbxObject* object, const char* entryName,
                                             int& out) const {
    return EvaluateAs(*this, object, entryName, out, ToInt);
}

bool KFbxBindingOperator::EvaluateEntryAsFloat(const KFbxObject* object, const char* entryName,
                                               float& out) const {
    return EvaluateAs(*this, object, entryName, out, ToFloat);
}

bool KFbxBindingOperator::EvaluateEntryAsDouble3(const KFbxObject* object, const char* entryName,
                                                 double (&out)[3]) const {
    return EvaluateAs(*this, object, entryName, out, ToDouble3);
}

bool KFbxBindingOperator::EvaluateEntryAsString(const KFbxObject* object, const char* entryName,
                                                KString& out) const {
    return EvaluateAs(*this, object, entryName, out, ToString);
}

bool KFbxBindingOperator::EvaluateEntryAsDistance(const KFbxObject* object, const char* entryName,
                                                  KFbxDistance& out) const {
    return EvaluateAs(*this, object, entryName, out, ToDistance);
}

void KFbxBindingOperator::RegisterFunctions() {
    for (const FunctionCreatorBase* creator : KFbxBindingFunctionCreators()) {
        // A name already present keeps its creator, so a repeated call changes nothing. The
        // registry stores the name's pointer, not a copy, so the text must outlive the entry.
        const auto [node, added] = Registry().Insert(creator->GetFunctionName());
        if (added) node->mValue = creator;
    }
}

void KFbxBindingOperator::UnregisterFunctions() {
    // Removes by name alone, whichever creator is stored there. Operators that already hold their
    // function go on using it, as they look up a creator only while they have none.
    for (const FunctionCreatorBase* creator : KFbxBindingFunctionCreators())
        Registry().Remove(creator->GetFunctionName());
}

const KFbxBindingOperator::FunctionCreatorBase* KFbxBindingOperator::FindFunctionCreator(
    const char* name) {
    // The byte comparison cannot take a null pointer, so null is answered before the search.
    if (!name) return nullptr;
    const FunctionRegistry::Node* node = Registry().Find(name);
    return node ? node->mValue : nullptr;
}

}  // namespace QOR::Fbx
