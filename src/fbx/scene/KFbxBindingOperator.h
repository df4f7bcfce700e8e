// KFbxBindingOperator: a binding table that names an operator function ("FunctionName") and
// binds its operands: each entry's destination is an operand ("X", "predicate" ...) and its
// source a property of the evaluated object, another operator of the same implementation (by
// its "TargetName") or a constant under the implementation's "Constants". Evaluating the
// operator on an object yields one typed value: a value code and a buffer of that code
// (KFbxDataType::NewValueBuffer) that the caller releases with DeleteValueBuffer.
//
// The functions are stateless classes registered by name in a process-wide registry while the
// SDK manager's classes are registered. An operator instantiates its function on its first
// evaluation and keeps it; copies and clones instantiate their own.
//
// Operators that reach themselves through their operator entries form a cycle: an operator
// already being evaluated answers false (with a log line) when it is reached again. A chain
// of operators deeper than MAX_CHAIN_DEPTH is refused the same way.
#pragma once

#include <memory>

#include "fbx/core/KFbxBindingTableBase.h"

namespace QOR::Fbx {

class KFbxDistance;
class KFbxImplementation;

class KFbxBindingOperator : public KFbxBindingTableBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxBindingOperator];
    KFbxClassId GetClassId() const override { return ClassId; }

    static constexpr int MAX_CHAIN_DEPTH = 256;

    // Slot 1 Evaluate, slot 2 ReverseEvaluate. Every function answers false when the
    // operator, the object or an output (and for the reverse the input) is NULL.
    class Function {
    public:
        virtual ~Function() = default;
        virtual bool Evaluate(const KFbxBindingOperator* op, const KFbxObject* object, int* outType,
                              void** outValue) const = 0;
        // From a value of the result, the operand value; with setObj, also written into the
        // bound property (index selects among the forms of a function that has several).
        virtual bool ReverseEvaluate(const KFbxBindingOperator* op, const KFbxObject* object,
                                     const void* in, void** outValue, int* outType, bool setObj,
                                     int index) const = 0;
    };

    class FunctionCreatorBase {
    public:
        virtual ~FunctionCreatorBase() = default;
        virtual const char* GetFunctionName() const = 0;
        virtual Function* CreateFunction() const = 0;
    };

    template <typename F> class FunctionCreator : public FunctionCreatorBase {
    public:
        const char* GetFunctionName() const override { return F::FunctionName; }
        Function* CreateFunction() const override { return new F; }
    };

    static KFbxBindingOperator* Create(KFbxSdkManager* manager, const char* name);
    KFbxBindingOperator(KFbxSdkManager* manager, const char* name)
        : KFbxBindingTableBase(manager, name) {}
    ~KFbxBindingOperator() override;

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxBindingOperator* CloneAs(KFbxObject* container, int cloneType) const;
    // "FunctionName" and "TargetName", both "".
    bool CreateProperties(bool forceSet) override;

    // False for a NULL argument, an unregistered function name, an operator that is already
    // being evaluated (a cycle) or one reached through too long a chain; else the function's
    // result.
    bool Evaluate(const KFbxObject* object, int* outType, void** outValue) const;
    // The function's reverse evaluation, under the same conditions.
    bool ReverseEvaluate(const KFbxObject* object, const void* in, void** outValue, int* outType,
                         bool setObj, int index) const;
    // Looks "FunctionName" up once; a later change of the name keeps the function.
    void InstantiateFunction() const;

    // One operand, by its entry's destination: a property entry reads the object's property
    // at the source path, an operator entry evaluates that operator of the implementation, a
    // constant entry reads the implementation's constant. False for a missing entry, an
    // absent property or one of data type "Reference", and an entry of another type.
    bool EvaluateEntry(const KFbxObject* object, const char* entryName, int* outType,
                       void** outValue) const;
    // The property a property entry binds (absent, "Reference" and other entries: false).
    bool GetEntryProperty(const KFbxObject* object, const char* entryName,
                          KFbxProperty& outProperty) const;
    // EvaluateEntry converted into the target; a value without a conversion to the target
    // leaves it as it was. The result is that of EvaluateEntry.
    bool EvaluateEntryAsBool(const KFbxObject* object, const char* entryName, bool& out) const;
    bool EvaluateEntryAsInt(const KFbxObject* object, const char* entryName, int& out) const;
    bool EvaluateEntryAsFloat(const KFbxObject* object, const char* entryName, float& out) const;
    bool EvaluateEntryAsDouble3(const KFbxObject* object, const char* entryName,
                                double (&out)[3]) const;
    bool EvaluateEntryAsString(const KFbxObject* object, const char* entryName, KString& out) const;
    bool EvaluateEntryAsDistance(const KFbxObject* object, const char* entryName,
                                 KFbxDistance& out) const;

    // The first destination implementation; NULL when none.
    KFbxImplementation* GetImplementation() const;

    // Insert (and erase) the built-in functions in the process-wide registry; the manager
    // calls them when it registers its classes and when it shuts down.
    static void RegisterFunctions();
    static void UnregisterFunctions();
    // The creator registered under exactly that name; NULL when none.
    static const FunctionCreatorBase* FindFunctionCreator(const char* name);

    KFbxProperty FunctionName;
    KFbxProperty TargetName;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    mutable std::unique_ptr<Function> mFunction;
    mutable bool mEvaluating = false;
};

}  // namespace QOR::Fbx
