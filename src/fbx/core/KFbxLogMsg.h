// KFbxLogMsg: a message of the toolkit's log. Its class text names a log channel
// ("KFbxLogMsg:Error" is on "ERROR"; a class without a channel is on "LOG"); its raw text may
// hold placeholders (a name in braces) that the message's own attributes fill, and it can be
// translated through a localisation table when it is formatted. The toolkit emits log
// messages through the SDK manager's message emitter.
#pragma once

#include <cstddef>

#include "fbx/core/KFbxMessage.h"

namespace QOR::Fbx {

class KFbxLocalizationTable;

class KFbxLogMsg : public KFbxMessage {
public:
    static constexpr const char* RAW_MESSAGE = "KFbxLogMsgRawMessage";
    static constexpr const char* MESSAGE_ID = "KFbxLogMsgID";

    explicit KFbxLogMsg(const char* classText) : KFbxMessage(classText) {}
    KString GetClassName() const override { return KString("KFbxLogMsg"); }

    // A new log message of the class; NULL when it cannot be allocated.
    static KFbxLogMsg* New(const char* classText);
    // A new error with its raw text and identifier (NULL stores ""); the caller adds the
    // placeholder attributes and emits it.
    static KFbxLogMsg* NewErrorMessage(const char* text, const char* id);

    // The text with its placeholders filled, translated through the table when one is given,
    // in at most size bytes (NUL included); false when it did not fit, or when there is no
    // buffer or no raw text (the buffer is then untouched).
    virtual bool Format(char* buffer, size_t size, const KFbxLocalizationTable* table) const;
    virtual KString GetChannel() const;
};

}  // namespace QOR::Fbx
