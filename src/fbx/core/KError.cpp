#include "fbx/core/KError.h"

namespace QOR::Fbx {

KError::KError(const char* const* table, int tableSize) : mTableSize(tableSize), mTable(table) {}

void KError::SetCode(int code) {
    mCode = code;
    // Owners set only codes of their own table; a code outside it keeps an empty text.
    mMessage = (mTable && code >= 0 && code < mTableSize) ? mTable[code] : "";
}

void KError::SetCodeAndMessage(int code, const char* message) {
    mCode = code;
    mMessage = message;
}

void KError::Clear() {
    mCode = -1;
    mMessage.Clear();
}

}  // namespace QOR::Fbx
