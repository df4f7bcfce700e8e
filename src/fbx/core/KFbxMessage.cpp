/*
 * Keeps attributes as Base64 text, encoded in SetAttribute and decoded again in GetAttribute.
 */
#include "fbx/core/KFbxMessage.h"

#include <cstring>
#include <vector>

#include "fbx/core/KFbxBase64.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

// Set first, and as a first value stays, a later SetAttribute cannot change the class.
KFbxMessage::KFbxMessage(const char* classText) { SetAttribute("KFbxMessageClass", classText); }

void KFbxMessage::Destroy() { KFbxDelete(this); }

KFbxMessage& KFbxMessage::SetAttribute(const char* key, const char* value) {
    mAttributes.emplace(KString(key), EncodeString(value));
    return *this;
}

bool KFbxMessage::GetAttribute(const char* key, KString& text) const {
    const auto at = mAttributes.find(KString(key));
    if (at == mAttributes.end()) return false;
    const KString& encoded = at->second;
    // Base64 is longer than its bytes, so this is ample: "abc" and its NUL are 4 bytes, 8
    // characters, 9 here. The decoder is not offered the last byte, which stays NUL.
    std::vector<char> decoded(encoded.GetLen() + 1, '\0');
    Base64Decode(encoded.GetBuffer(), encoded.GetLen(), decoded.data(), decoded.size() - 1);
    text = decoded.data();
    return true;
}

KString KFbxMessage::EncodeValue(const void* bytes, size_t length) {
    KString text;
    Base64Encode(bytes, length, text);
    return text;
}

KString KFbxMessage::EncodeString(const char* text) {
    if (!text) text = "";
    return EncodeValue(text, std::strlen(text) + 1);
}

}  // namespace QOR::Fbx
