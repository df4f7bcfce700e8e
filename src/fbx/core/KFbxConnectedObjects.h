// The objects of a class among a property's sources or destinations, as GetSrcObjectCount,
// GetSrcObject, GetDstObjectCount and GetDstObject answer them, for questions asked a few
// times in the life of a point that holds one or two connections (a node's attribute, an
// attribute's node). Those functions make a view of the class on the point, kept up to date at
// each later connection and destroyed with the point; here a short list without a kept view
// of the class is walked instead, and no view is made. A view lists what its filter accepts in
// the point's order, so the answers are the same.
#pragma once

#include "fbx/core/KFbxClassId.h"

namespace QOR::Fbx {

class KFbxObject;
class KFbxProperty;

int KFbxCountConnectedObjects(const KFbxProperty& property, const KFbxClassId& classId,
                              bool sources);
// NULL outside 0 to count - 1.
KFbxObject* KFbxGetConnectedObject(const KFbxProperty& property, const KFbxClassId& classId,
                                   int index, bool sources);

}  // namespace QOR::Fbx
