// ColladaCurveTarget: where one animated value of a COLLADA animation channel goes: the object
// that owns the property (a light, a camera or a mesh), the property's name and its channel
// (0, 1, 2 for X, Y, Z or red, green, blue; -1 for a single value). The null target (no object)
// stands for a value whose light or camera is missing: it is read and dropped.
#pragma once

#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxObject;

class ColladaCurveTarget {
public:
    ColladaCurveTarget() = default;
    ColladaCurveTarget(KFbxObject* object, const char* propertyName, int channel)
        : mObject(object), mPropertyName(propertyName), mChannel(channel) {}

    KFbxObject* GetObject() const { return mObject; }
    const KString& GetPropertyName() const { return mPropertyName; }
    int GetChannel() const { return mChannel; }
    // The property of the object of that name (exact); invalid for the null target.
    KFbxProperty FindProperty() const;
    // The curve of the target's channel on the layer, made when missing; NULL for the null
    // target or a property that is not there.
    KFbxAnimCurve* GetCurve(KFbxAnimLayer* layer) const;

private:
    KFbxObject* mObject = nullptr;
    KString mPropertyName;
    int mChannel = -1;
};

}  // namespace QOR::Fbx
