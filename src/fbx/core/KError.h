// KError: the code and text of the last error that a toolkit object met. Codes are indices
// into a table of fixed messages that belongs to the owner's class (KFbxErrorTables.h);
// -1 means "no error". Operations report failure through their result and leave the reason
// here; reading it never clears it.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KError {
public:
    KError(const char* const* table, int tableSize);

    // The table's message for the code.
    void SetCode(int code);
    // A message of the caller's own (NULL reads as "").
    void SetCodeAndMessage(int code, const char* message);
    void Clear();

    int GetLastErrorID() const { return mCode; }
    // Valid until the next change.
    const char* GetLastErrorString() const { return mMessage.GetBuffer(); }
    int GetTableSize() const { return mTableSize; }

private:
    int mCode = -1;
    int mTableSize;
    KString mMessage;
    const char* const* mTable;
};

}  // namespace QOR::Fbx
