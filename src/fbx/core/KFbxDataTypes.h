// The standard data types: one process-wide handle per standard name, the undefined type
// until KFbxSdkManager::RegisterDataTypes fills them and again after UnregisterDataTypes.
#pragma once

#include "fbx/core/KFbxDataType.h"

namespace QOR::Fbx {

extern const KFbxDataType DTUndefined;
#define QOR_FBX_DATA_TYPE(variable, name, code) extern KFbxDataType variable;
#include "fbx/core/KFbxDataTypeList.inc"
#undef QOR_FBX_DATA_TYPE

}  // namespace QOR::Fbx
