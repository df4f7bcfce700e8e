#include "fbx/core/PropertyPage.h"

#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

PropertyPage::PropertyPage(const char* name, int rawTypeCode)
    : mRootName(InternName(name)), mRootTypeCode(rawTypeCode) {}

const char* PropertyPage::GetName(int id) const {
    return (id == 0 && mRootName) ? mRootName->GetBuffer() : "";
}

int PropertyPage::GetTypeCode(int id) const { return id == 0 ? mRootTypeCode : 0; }

}  // namespace QOR::Fbx
