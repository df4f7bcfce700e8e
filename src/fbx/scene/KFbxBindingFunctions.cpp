/*
 * Implements the built-in functions that a binding operator can run and lists one creator for
 * each. Evaluate reads named operands through the operator, computes, and hands back a newly
 * allocated value buffer with its type code; the caller owns that buffer. ReverseEvaluate, where a
 * function supports it, turns a result back into an operand value and, in several functions, also
 * writes it into the object's bound property when setObj is set. The function objects keep no
 * state, so all they work on comes from the arguments and the scene. The list at the end is what
 * registration walks through.
 */
#include "fbx/scene/KFbxBindingFunctions.h"

#include <cmath>
#include <cstdio>

#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using Op = KFbxBindingOperator;

// A new buffer of the code holding value; false when it cannot be allocated.
template <typename V> bool Output(int code, const V& value, int* outType, void** outValue) {
    // V must be the very type that a buffer of this code holds, as the cast is unchecked. On
    // failure both outputs stay as they were. On success the caller has to release the buffer with
    // the same code; a pointer already in outValue is overwritten, not released.
    void* buffer = KFbxDataType::NewValueBuffer(code);
    if (!buffer) return false;
    *static_cast<V*>(buffer) = value;
    *outType = code;
    *outValue = buffer;
    return true;
}

bool Output3(const double (&value)[3], int* outType, void** outValue) {
    return Output(eFbxVector, KFbxDouble3{{value[0], value[1], value[2]}}, outType, outValue);
}

// Writes the value into the property that the operand entry binds; false when none.
bool WriteBack(const Op* op, const KFbxObject* object, const char* entry, const void* value,
               int code) {
    // Only an operand bound to a property can be written: GetEntryProperty refuses constants and
    // the results of other operators. The outcome of Set is not looked at, so true means that a
    // property was found, not that it accepted the value.
    KFbxProperty property;
    if (!op->GetEntryProperty(object, entry, property)) return false;
    property.Set(value, code);
    return true;
}

// The functions that do not run in reverse.
class ForwardOnly : public Op::Function {
public:
    // Refuses without touching the outputs or the object, whatever setObj says.
    bool ReverseEvaluate(const Op*, const KFbxObject*, const void*, void**, int*, bool,
                         int) const override {
        return false;
    }
};

class AssignBOF : public ForwardOnly {
public:
    static constexpr const char* FunctionName = "AssignOp";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        // The operand's buffer and type code are passed on unchanged, so the result has whatever
        // type the entry behind "X" has.
        return op->EvaluateEntry(object, "X", type, value);
    }
};

class ConditionalBOF : public Op::Function {
public:
    static constexpr const char* FunctionName = "ConditionalOperator";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        bool predicate = false;
        if (!op->EvaluateEntryAsBool(object, "predicate", predicate)) {
            op->EvaluateEntry(object, "ifFalse", type, value);
            return false;
        }
        // Only the chosen branch is evaluated; an operator bound to the other one does not run.
        return op->EvaluateEntry(object, predicate ? "ifTrue" : "ifFalse", type, value);
    }
    bool ReverseEvaluate(const Op* op, const KFbxObject* object, const void* in, void** value,
                         int* type, bool setObj, int) const override {
        // The input has to point to an int, which is taken as the predicate without consulting the
        // two branches. It is returned even when "predicate" is not bound to a property and
        // nothing could be written.
        const int v = *static_cast<const int*>(in);
        if (setObj) WriteBack(op, object, "predicate", &v, eFbxInteger);
        return Output(eFbxInteger, v, type, value);
    }
};

// The longest text, "case_-2147483648", takes 17 bytes with its terminator, so the buffer of 32
// holds every int.
void CaseName(char (&name)[32], int index) { std::snprintf(name, sizeof(name), "case_%d", index); }

class SwitchBOF : public Op::Function {
public:
    static constexpr const char* FunctionName = "SwitchOperator";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        int index = 0;
        if (!op->EvaluateEntryAsInt(object, "switch", index)) return false;
        char name[32];
        CaseName(name, index);
        // The default serves both an index without an entry and a case whose evaluation fails.
        // With cases 0 to 2, an index of 7 looks for "case_7", finds none and takes "default".
        return op->EvaluateEntry(object, name, type, value) ||
               op->EvaluateEntry(object, "default", type, value);
    }
    bool ReverseEvaluate(const Op* op, const KFbxObject* object, const void* in, void** value,
                         int* type, bool setObj, int) const override {
        KFbxProperty first;
        // The property behind "case_0" decides how the input is read, as a vector or as a float,
        // so this case must be bound to a property and the input must be of its type.
        if (!op->GetEntryProperty(object, "case_0", first)) return false;
        int found = 0;
        // The output is allocated first, holding 0, and corrected after the search, so a failed
        // allocation ends the call before a case is evaluated or the object is changed.
        if (!Output(eFbxInteger, found, type, value)) return false;
        const KFbxDataType caseType = first.GetPropertyDataType();
        const bool vector = caseType == DTVector;
        if (vector || caseType == DTFloat) {
            // Case 0 is never compared: 0 is the result both when it would match and when nothing
            // does. The entry count includes entries such as "switch" and "default", so the loop
            // can run past the last case. With those two and cases 0 to 2 the count is 5; names 3
            // and 4 are not found and are skipped.
            for (int i = 1; i < op->GetEntryCount() && found == 0; ++i) {
                char name[32];
                CaseName(name, i);
                int code = 0;
                void* candidate = nullptr;
                if (!op->EvaluateEntry(object, name, &code, &candidate)) continue;
                // A case counts only if its value has the same type as case 0. Floats must be
                // exactly equal, with no tolerance. The first match ends the loop, so of two equal
                // cases the lower index wins.
                if (vector && code == eFbxVector)
                    found = KFbxValuesEqual(candidate, in, eFbxVector) ? i : 0;
                else if (!vector && code == eFbxFloat)
                    found = *static_cast<const float*>(candidate) == *static_cast<const float*>(in)
                                ? i
                                : 0;
                // Each candidate is a buffer of its own and has to be released before the next
                // turn replaces the pointer.
                KFbxDataType::DeleteValueBuffer(code, candidate);
            }
            *static_cast<int*>(*value) = found;
        }
        // A failed write does not change the result: the index found is still returned with true.
        if (setObj) WriteBack(op, object, "switch", &found, eFbxInteger);
        return true;
    }
};

class TRSToMatrixBOF : public ForwardOnly {
public:
    static constexpr const char* FunctionName = "TRSToMatrix";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        // The zeros matter: a typed read can succeed without storing a value when the operand's
        // type does not convert. A scalar operand fills all three components, so an "S" of 2
        // scales by (2, 2, 2).
        double t[3] = {}, r[3] = {}, s[3] = {};
        if (!op->EvaluateEntryAsDouble3(object, "T", t) ||
            !op->EvaluateEntryAsDouble3(object, "R", r) ||
            !op->EvaluateEntryAsDouble3(object, "S", s))
            return false;
        const KFbxMatrix matrix{KFbxVector4(t), KFbxVector4(r), KFbxVector4(s)};
        return Output(eFbxMatrix, matrix, type, value);
    }
};

// X and Y read as floats, combined in single precision.
template <typename Combine> class BinaryFloatBOF : public ForwardOnly {
public:
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        // Both operands must be readable, or no output is made. Combine is an empty type created
        // for the one call, so a new operator needs just a struct with a call operator and a class
        // with its name.
        float x = 0.0f, y = 0.0f;
        if (!op->EvaluateEntryAsFloat(object, "X", x) || !op->EvaluateEntryAsFloat(object, "Y", y))
            return false;
        return Output(eFbxFloat, Combine()(x, y), type, value);
    }
};

struct Add {
    float operator()(float x, float y) const { return x + y; }
};
struct Substract {
    float operator()(float x, float y) const { return x - y; }
};
struct Multiply {
    float operator()(float x, float y) const { return x * y; }
};
struct Power {
    // Works through the logarithm, so x has to be positive for an ordinary result: 2 and 3 give
    // about 8, a negative x gives NaN.
    float operator()(float x, float y) const { return std::exp(y * std::log(x)); }
};

class AddBOF : public BinaryFloatBOF<Add> {
public:
    static constexpr const char* FunctionName = "AddOp";
};
class SubstractBOF : public BinaryFloatBOF<Substract> {
public:
    static constexpr const char* FunctionName = "SubstractOp";
};
class MultiplyBOF : public BinaryFloatBOF<Multiply> {
public:
    static constexpr const char* FunctionName = "MultiplyOp";
};
class PowerBOF : public BinaryFloatBOF<Power> {
public:
    static constexpr const char* FunctionName = "PowerOp";
};

class MultiplyDistBOF : public Op::Function {
public:
    static constexpr const char* FunctionName = "MultiplyDistOp";
    // The distance is brought to metres before multiplying, whatever unit "X" is stated in: 250
    // centimetres with a "Y" of 2 give 5. The result is a plain float and carries no unit.
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        KFbxDistance x;
        float y = 0.0f;
        if (!op->EvaluateEntryAsDistance(object, "X", x) ||
            !op->EvaluateEntryAsFloat(object, "Y", y))
            return false;
        const float metres = float(x.GetValue() * x.GetUnit().GetScaleRatio(KFbxSystemUnit::m));
        return Output(eFbxFloat, metres * y, type, value);
    }
    // The index tells how to read the input: 0 means a KFbxDistance, 1 a float in metres. With
    // another index the call returns true and leaves the outputs alone.
    bool ReverseEvaluate(const Op* op, const KFbxObject* object, const void* in, void** value,
                         int* type, bool setObj, int index) const override {
        const float one = 1.0f;
        if (index == 0) {
            const auto& distance = *static_cast<const KFbxDistance*>(in);
            if (!Output(eFbxDistance, distance, type, value)) return false;
            if (!setObj) return true;
            const bool x = WriteBack(op, object, "X", &distance, eFbxDistance);
            // "Y" is set to 1 so that "X" alone carries the product. Both writes are tried even if
            // the first fails, and the call succeeds only if both do.
            const bool y = WriteBack(op, object, "Y", &one, eFbxFloat);
            return x && y;
        }
        if (index != 1) return true;
        // "X" is read only for its unit; its present value is discarded.
        KFbxDistance x;
        if (!op->EvaluateEntryAsDistance(object, "X", x)) return false;
        const float r = *static_cast<const float*>(in);
        // Turns metres into the unit of "X" through centimetres: with a scale factor of 1 an input
        // of 2 becomes 200, with a scale factor of 100 it stays 2.
        const float converted = float(r * (100.0 / x.GetUnit().GetScaleFactor()));
        if (!Output(eFbxFloat, converted, type, value)) return false;
        if (!setObj) return true;
        const KFbxDistance distance(converted, x.GetUnit());
        const bool wroteX = WriteBack(op, object, "X", &distance, eFbxDistance);
        const bool wroteY = WriteBack(op, object, "Y", &one, eFbxFloat);
        return wroteX && wroteY;
    }
};

// "X" as a float through a function, and back through its inverse.
template <typename Forward, typename Inverse> class UnaryFloatBOF : public Op::Function {
public:
    // Only the result of Forward is stored, as a float, whatever numeric type the operand had.
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        float x = 0.0f;
        if (!op->EvaluateEntryAsFloat(object, "X", x)) return false;
        return Output(eFbxFloat, Forward()(x), type, value);
    }
    bool ReverseEvaluate(const Op* op, const KFbxObject* object, const void* in, void** value,
                         int* type, bool setObj, int) const override {
        // Inverse must undo Forward, or a value written back to "X" would not evaluate to the
        // input again. The result is returned even when the write fails, but the call then reports
        // false.
        const float result = Inverse()(*static_cast<const float*>(in));
        if (!Output(eFbxFloat, result, type, value)) return false;
        return !setObj || WriteBack(op, object, "X", &result, eFbxFloat);
    }
};

struct OneOver {
    // Serves as its own inverse: 4 gives 0.25, and 0.25 gives 4. A zero divides to infinity.
    float operator()(float x) const { return 1.0f / x; }
};
struct ToRadians {
    float operator()(float x) const { return x * 0.017453292f; }
};
struct ToDegrees {
    float operator()(float x) const { return x * 57.29578f; }
};

class OneOverXBOF : public UnaryFloatBOF<OneOver, OneOver> {
public:
    static constexpr const char* FunctionName = "OneOverXOp";
};
class DegreeToRadianBOF : public UnaryFloatBOF<ToRadians, ToDegrees> {
public:
    static constexpr const char* FunctionName = "DegreeToRadian";
};

class VectorDegreeToVectorRadianBOF : public Op::Function {
public:
    static constexpr const char* FunctionName = "VectorDegreeToVectorRadian";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        double x[3] = {};
        if (!op->EvaluateEntryAsDouble3(object, "X", x)) return false;
        // Unlike the scalar version this computes in double precision, component by component:
        // (180, 90, 0) becomes about (3.1416, 1.5708, 0).
        const double radians[3] = {x[0] * M_PI / 180.0, x[1] * M_PI / 180.0, x[2] * M_PI / 180.0};
        return Output3(radians, type, value);
    }
    bool ReverseEvaluate(const Op* op, const KFbxObject* object, const void* in, void** value,
                         int* type, bool setObj, int) const override {
        // The input must point to at least three doubles.
        const auto* y = static_cast<const double*>(in);
        const double degrees[3] = {y[0] * 180.0 / M_PI, y[1] * 180.0 / M_PI, y[2] * 180.0 / M_PI};
        if (!Output3(degrees, type, value)) return false;
        // The write takes its data from the buffer just made, so it has to come after Output3 has
        // succeeded.
        return !setObj || WriteBack(op, object, "X", *value, eFbxVector);
    }
};

class SphericalToCartesianBOF : public Op::Function {
public:
    static constexpr const char* FunctionName = "SphericalToCartesian";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        float rho = 0.0f, theta = 0.0f, phi = 0.0f;
        bool yUp = false;
        if (!op->EvaluateEntryAsFloat(object, "rho", rho) ||
            !op->EvaluateEntryAsFloat(object, "theta", theta) ||
            !op->EvaluateEntryAsFloat(object, "phi", phi) ||
            !op->EvaluateEntryAsBool(object, "YUp", yUp))
            return false;
        // The angles are in radians. Phi is measured from the up axis and theta turns around it.
        const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
        const float sinTheta = std::sin(theta), cosTheta = std::cos(theta);
        double xyz[3];
        // The Y-up result is the Z-up one with (x, y, z) turned into (x, z, -y), which keeps the
        // handedness. With rho 2 and both angles at a quarter turn, Z-up gives about (0, 2, 0) and
        // Y-up about (0, 0, -2).
        if (yUp) {
            xyz[0] = cosTheta * sinPhi * rho;
            xyz[1] = cosPhi * rho;
            xyz[2] = -rho * sinPhi * sinTheta;
        } else {
            xyz[0] = cosTheta * (sinPhi * rho);
            xyz[1] = sinTheta * (sinPhi * rho);
            xyz[2] = cosPhi * rho;
        }
        return Output3(xyz, type, value);
    }
    bool ReverseEvaluate(const Op*, const KFbxObject*, const void* in, void** value, int* type,
                         bool, int) const override {
        const auto* p = static_cast<const double*>(in);
        const float x = float(p[0]), y = float(p[1]), z = float(p[2]);
        const double spherical[3] = {std::sqrt(x * x + y * y + z * z), std::atan2(p[0], p[1]),
                                     std::atan2(p[2], std::sqrt(double(x * x + y * y)))};
        return Output3(spherical, type, value);
    }
};

class IsYupBOF : public ForwardOnly {
public:
    static constexpr const char* FunctionName = "IsSceneYUp";
    bool Evaluate(const Op*, const KFbxObject* object, int* type, void** value) const override {
        // No operand is read: the answer comes from the scene of the evaluated object, and without
        // a scene or its settings there is none.
        KFbxScene* scene = object->GetScene();
        KFbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
        if (!settings) return false;
        int sign = 0;
        // Tests for "not Z", so a scene with X up also counts as true. The sign is ignored. The
        // result is stored as one byte, the form in which bool operands are read back.
        const bool yUp = settings->GetAxisSystem().GetUpVector(sign) != KFbxAxisSystem::eZAxis;
        return Output(eFbxBool, uint8_t(yUp ? 1 : 0), type, value);
    }
};

constexpr const char* UV_MAP_NAME = "UVMapName";

class SymbolIDBOF : public Op::Function {
public:
    static constexpr const char* FunctionName = "SymbolIDOp";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        KString text;
        if (!op->EvaluateEntryAsString(object, "StringEntry", text)) return false;
        // Yields the number that the name registry gives this text under the UV map names, not the
        // text itself.
        return Output(eFbxInteger, GetSymbolId(text.GetBuffer(), UV_MAP_NAME), type, value);
    }
    bool ReverseEvaluate(const Op* op, const KFbxObject* object, const void* in, void** value,
                         int* type, bool setObj, int) const override {
        // The input is an integer that becomes part of a channel name. The output is the symbol id
        // of that name, while "StringEntry" receives the name itself.
        const KString text = KString("UVChannel_") + *static_cast<const int*>(in);
        if (!Output(eFbxInteger, GetSymbolId(text.GetBuffer(), UV_MAP_NAME), type, value))
            return false;
        return !setObj || WriteBack(op, object, "StringEntry", &text, eFbxKString);
    }
};

class SpotDistributionChooserBOF : public ForwardOnly {
public:
    static constexpr const char* FunctionName = "SpotDistributionChooser";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        int x = 0;
        if (!op->EvaluateEntryAsInt(object, "X", x)) return false;
        // Inputs 1 and 4 both give 4, so the result does not tell which one it came from. Other
        // values pass through unchanged.
        return Output(eFbxInteger, x == 1 ? 4 : x, type, value);
    }
};

// The global translation of the node connected to the operand's property, w 0.
bool NodeTranslation(const Op* op, const KFbxObject* object, const char* entry, int* type,
                     void** value) {
    KFbxProperty property;
    if (!op->GetEntryProperty(object, entry, property)) return false;
    // The property's value is not used; what counts is the first node connected to it as a source.
    const auto* node = static_cast<const KFbxNode*>(property.GetSrcObject(KFbxNode::ClassId, 0));
    // The scene is the operator's own, not that of the evaluated object.
    KFbxScene* scene = op->GetScene();
    KFbxAnimEvaluator* evaluator = scene ? scene->GetEvaluator() : nullptr;
    if (!node || !evaluator) return false;
    // At time zero, with the animation of the evaluator's stack, the source pivot set and
    // the look-at target.
    const KFbxVector4 t = evaluator
                              ->GetNodeGlobalTransform(const_cast<KFbxNode*>(node), KTime(0),
                                                       KFbxNode::eSOURCE_SET, true, false)
                              .GetTranslation();
    return Output(eFbxVector4, KFbxDouble4{{t[0], t[1], t[2], 0.0}}, type, value);
}

class NodePositionBOF : public ForwardOnly {
public:
    static constexpr const char* FunctionName = "NodePosition";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        // The function's registry name doubles as the name of its operand entry, so renaming one
        // renames the other.
        return NodeTranslation(op, object, FunctionName, type, value);
    }
};

class NodeDirectionBOF : public ForwardOnly {
public:
    static constexpr const char* FunctionName = "NodeDirection";
    bool Evaluate(const Op* op, const KFbxObject* object, int* type, void** value) const override {
        return NodeTranslation(op, object, FunctionName, type, value);
    }
};

template <typename F> const Op::FunctionCreatorBase* Creator() {
    // One creator per function type, made on first use and kept until the process ends, so its
    // address can be stored without ownership.
    static const Op::FunctionCreator<F> creator;
    return &creator;
}

}  // namespace

// Registration sees only what is listed here, so a new function class has no effect until it is
// added. Names have to differ, because a second creator under a present name is not registered.
std::span<const KFbxBindingOperator::FunctionCreatorBase* const> KFbxBindingFunctionCreators() {
    static const Op::FunctionCreatorBase* const CREATORS[] = {
        Creator<AssignBOF>(),
        Creator<ConditionalBOF>(),
        Creator<SwitchBOF>(),
        Creator<TRSToMatrixBOF>(),
        Creator<AddBOF>(),
        Creator<SubstractBOF>(),
        Creator<MultiplyBOF>(),
        Creator<MultiplyDistBOF>(),
        Creator<OneOverXBOF>(),
        Creator<PowerBOF>(),
        Creator<DegreeToRadianBOF>(),
        Creator<VectorDegreeToVectorRadianBOF>(),
        Creator<SphericalToCartesianBOF>(),
        Creator<IsYupBOF>(),
        Creator<SymbolIDBOF>(),
        Creator<SpotDistributionChooserBOF>(),
        Creator<NodePositionBOF>(),
        Creator<NodeDirectionBOF>(),
    };
    // The span refers to the static array, so it stays valid after the return.
    return CREATORS;
}

}  // namespace QOR::Fbx
