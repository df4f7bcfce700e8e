// KFbxSdkManager: the toolkit's root. The first manager of the process registers the
// toolkit's data types and the last one removes them; these registry operations are the
// manager's static part.
#pragma once

#include "fbx/core/KFbxDataType.h"

namespace QOR::Fbx {

class KFbxSdkManager {
public:
    // A new root page whose root property has the name and value code; the handle joins the
    // registry when it is valid (a name may be registered twice; a lookup then finds one).
    static KFbxDataType CreateDataType(const char* name, int code);
    // Creates the 111 standard types in registration order and sets their variables.
    static bool RegisterDataTypes();
    // Destroys every registered type's page, empties the registry and resets the standard
    // variables to the undefined type, so that no stale handle survives.
    static void UnregisterDataTypes();
    static int GetDataTypeCount();
    static KFbxDataType GetDataType(int position);
};

}  // namespace QOR::Fbx
