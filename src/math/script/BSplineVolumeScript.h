// BSplineVolumeScript: the script classes QOR.BSplineVolumef and QOR.BSplineVolumed. A
// script volume owns its control points and bases for as long as it lives: the constructor
// builds the volume inside the script's block, ScriptValue<BSplineVolumef>::PushToLua gives
// a script an independent copy of a native volume, and the collector destroys the block's
// volume.
#pragma once

#include "math/BSplineVolume.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition BSplineVolumefScriptClass;
extern const ScriptClassDefinition BSplineVolumedScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<BSplineVolumef>() {
    return BSplineVolumefScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<BSplineVolumed>() {
    return BSplineVolumedScriptClass;
}

}  // namespace QOR
