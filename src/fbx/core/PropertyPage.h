// PropertyPage: where the toolkit's properties live, one page per data type, class and
// object. What stands here is the root page of a data type: its root property (id 0) carries
// the type's name, interned in the name pool, and its value code.
#pragma once

namespace QOR::Fbx {

class KString;

class PropertyPage {
public:
    // A root page whose root property has the name and the raw value code.
    PropertyPage(const char* name, int rawTypeCode);
    ~PropertyPage() = default;
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    // The property's name; "" when the page has no such property or the name was interned
    // without a name pool.
    const char* GetName(int id) const;
    // The property's value code; 0 when the page has no such property.
    int GetTypeCode(int id) const;

private:
    const KString* mRootName;
    int mRootTypeCode;
};

}  // namespace QOR::Fbx
