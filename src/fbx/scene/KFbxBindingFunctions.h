// The built-in functions of binding operators, by registry name: "AssignOp",
// "ConditionalOperator", "SwitchOperator", "TRSToMatrix", "AddOp", "SubstractOp", "MultiplyOp",
// "MultiplyDistOp", "OneOverXOp", "PowerOp", "DegreeToRadian", "VectorDegreeToVectorRadian",
// "SphericalToCartesian", "IsSceneYUp", "SymbolIDOp", "SpotDistributionChooser",
// "NodePosition" and "NodeDirection". Each reads its operands by their entry names through
// the operator's typed reads; float operators compute in single precision.
#pragma once

#include <span>

#include "fbx/scene/KFbxBindingOperator.h"

namespace QOR::Fbx {

// One creator per function, in registration order; they live for the process.
std::span<const KFbxBindingOperator::FunctionCreatorBase* const> KFbxBindingFunctionCreators();

}  // namespace QOR::Fbx
