/*
 * Creates log messages and expands their text into a caller's buffer. Format picks the text,
 * translated if there is a table, then scans it once and sends the output through BoundedWriter,
 * which cuts it at the buffer's end and remembers that it did. Placeholder values come from the
 * message's attributes, so these must be set before formatting.
 */
#include "fbx/core/KFbxLogMsg.h"

#include <cstring>

#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

namespace {

// Writes into a buffer of a fixed size, counting every character against it.
class BoundedWriter {
public:
    // One byte is kept for the final NUL, so size must be at least 1; Format checks this. With
    // size 4, "abcde" leaves "abc" and Finish returns false.
    BoundedWriter(char* buffer, size_t size) : mBuffer(buffer), mRoom(size - 1) {}
    void Put(char c) {
        if (mWritten < mRoom)
            mBuffer[mWritten++] = c;
        else
            mOverflow = true;
    }
    void Put(const char* text) {
        for (; *text; ++text) Put(*text);
    }
    bool Finish() {
        mBuffer[mWritten] = '\0';
        return !mOverflow;
    }

private:
    char* mBuffer;
    size_t mRoom;
    size_t mWritten = 0;
    bool mOverflow = false;
};

}  // namespace

KFbxLogMsg* KFbxLogMsg::New(const char* classText) { return KFbxNew<KFbxLogMsg>(classText); }

KFbxLogMsg* KFbxLogMsg::NewErrorMessage(const char* text, const char* id) {
    KFbxLogMsg* message = New("KFbxLogMsg:Error");
    if (message) message->SetAttribute(RAW_MESSAGE, text).SetAttribute(MESSAGE_ID, id);
    return message;
}

KString KFbxLogMsg::GetChannel() const {
    KString messageClass;
    GetAttribute("KFbxMessageClass", messageClass);
    const char* channel = FindLogChannel(messageClass.GetBuffer());
    return KString(channel ? channel : "LOG");
}

bool KFbxLogMsg::Format(char* buffer, size_t size, const KFbxLocalizationTable* table) const {
    KString raw;
    if (!buffer || size < 1 || !GetAttribute(RAW_MESSAGE, raw) || raw.IsEmpty()) return false;
    const char* text = raw.GetBuffer();
    if (table) {
        KString id;
        GetAttribute(MESSAGE_ID, id);
        // The identifier is tried first, then the raw text. Placeholders are looked for in the
        // translated text, so a translation may reorder them.
        text = table->Contains(id.GetBuffer()) ? table->Lookup(id.GetBuffer(), nullptr)
                                               : table->Lookup(raw.GetBuffer(), nullptr);
    }
    BoundedWriter out(buffer, size);
    for (const char* c = text; *c; ++c) {
        // A backslash before a brace makes it literal: "\{x}" comes out as "{x}". A brace that is
        // never closed is copied as it is.
        if (*c == '\\' && c[1] == '{') {
            out.Put('{');
            ++c;
            continue;
        }
        const char* close = *c == '{' ? std::strchr(c + 1, '}') : nullptr;
        if (!close) {
            out.Put(*c);
            continue;
        }
        const KString name(c + 1, size_t(close - c - 1));
        KString value;
        if (GetAttribute(name.GetBuffer(), value)) {
            // The value is itself translated when the table knows it. It is not scanned again, so
            // braces inside it stay as they are.
            out.Put(table ? table->Lookup(value.GetBuffer(), nullptr) : value.GetBuffer());
        } else {
            // A name without an attribute is put back in its braces, which keeps the gap visible
            // in the output.
            out.Put('{');
            out.Put(name.GetBuffer());
            out.Put('}');
        }
        c = close;
    }
    return out.Finish();
}

}  // namespace QOR::Fbx
