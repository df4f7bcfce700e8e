/*
 * Sets up the properties of an implementation and finds the binding operators connected to it. The
 * five string properties are bound to members through a table, while the "Constants" compound has
 * no member and is looked up by name. GetOperator searches the live connections on each call, so
 * there is no index to keep in step when operators are connected or removed.
 */
#include "fbx/scene/KFbxImplementation.h"

#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using T = KFbxImplementation;
const KFbxPropertyRow<T> PROPERTIES[] = {
    {&T::ShaderLanguage, "ShaderLanguage", &DTString, DefaultString("MentalRaySL")},
    {&T::ShaderLanguageVersion, "ShaderLanguageVersion", &DTString, DefaultString("")},
    {&T::RenderAPI, "RenderAPI", &DTString, DefaultString("MentalRay")},
    {&T::RenderAPIVersion, "RenderAPIVersion", &DTString, DefaultString("")},
    {&T::RootBindingName, "RootBindingName", &DTString, DefaultString("")},
};

}  // namespace

KFbxImplementation* KFbxImplementation::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxImplementation>(manager, name);
}

KFbxImplementation* KFbxImplementation::CastFrom(KFbxObject* object) {
    // IsKindOf is tested first because static_cast itself checks nothing at run time.
    return object && object->IsKindOf(ClassId) ? static_cast<KFbxImplementation*>(object) : nullptr;
}

KFbxObject* KFbxImplementation::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
}

KFbxImplementation* KFbxImplementation::CloneAs(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxImplementation>(this, container, cloneType);
}

bool KFbxImplementation::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    // A local handle is enough here: the compound is created under this object, and GetConstants
    // finds it again by its name.
    KFbxProperty constants;
    KFbxInitProperty(constants, this, CONSTANTS, DTCompound, Compound(), forceSet, 0);
    return true;
}

KFbxBindingOperator* KFbxImplementation::GetOperator(const char* name) const {
    const char* wanted = name ? name : "";
    const int count = RootProperty.GetSrcObjectCount(KFbxBindingOperator::ClassId);
    for (int i = 0; i < count; ++i) {
        auto* op = static_cast<KFbxBindingOperator*>(
            RootProperty.GetSrcObject(KFbxBindingOperator::ClassId, i));
        // The comparison is exact, case included, and connection order decides between operators
        // with the same target name.
        if (op && std::strcmp(op->TargetName.GetStringValue().GetBuffer(), wanted) == 0) return op;
    }
    return nullptr;
}

}  // namespace QOR::Fbx
