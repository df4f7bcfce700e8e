// KFbxMessage: a diagnostic of the toolkit, a set of named text attributes. Values are kept
// Base64-encoded (with their terminating NUL), so that any text survives unchanged. A
// message lives in a block of the toolkit's allocator and belongs to whoever holds it until
// it is emitted (KFbxMessageEmitter::Emit destroys it).
#pragma once

#include <cstddef>
#include <map>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxMessage {
public:
    // The attribute "KFbxMessageClass" holds the class text.
    explicit KFbxMessage(const char* classText);
    KFbxMessage(const KFbxMessage&) = delete;
    KFbxMessage& operator=(const KFbxMessage&) = delete;

    // Runs the destructor and returns the block.
    virtual void Destroy();
    virtual ~KFbxMessage() = default;
    virtual KString GetClassName() const { return KString("KFbxMessage"); }

    // An attribute already present keeps its value. NULL reads as "".
    KFbxMessage& SetAttribute(const char* key, const char* value);
    // False when absent; otherwise the decoded text.
    bool GetAttribute(const char* key, KString& text) const;
    int GetAttributeCount() const { return int(mAttributes.size()); }

    static KString EncodeValue(const void* bytes, size_t length);
    // The text and its terminating NUL.
    static KString EncodeString(const char* text);

private:
    std::map<KString, KString> mAttributes;
};

// Receives the messages of an emitter.
class KFbxMessageListener {
public:
    virtual ~KFbxMessageListener() = default;
    virtual void MessageReceived(KFbxMessage* message) = 0;
};

}  // namespace QOR::Fbx
