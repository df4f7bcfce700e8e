// The toolkit's process-wide tables keyed by texts:
// - the name pool, which gives every property name and label one shared KString (equal
//   texts give the same handle, so pooled texts compare by handle); it exists while an SDK
//   manager exists, and interning answers NULL when it does not;
// - the symbol identifiers of the binding operators, numbered 1, 2, 3 ... in the order
//   their (first, second) pairs are first asked for, stable for the process;
// - the log channel of each message class text.
// The pool and the channel table change only while managers are created and destroyed, the
// symbol table on first use; none takes a lock.
#pragma once

#include <vector>

namespace QOR::Fbx {

class KString;

void CreateNamePool();
void DestroyNamePool();
bool NamePoolExists();
// The pooled string of the text, interned when absent; NULL for a NULL name or without a
// pool.
const KString* InternName(const char* name);
// The pooled string of the text when the pool holds it, else NULL; it adds nothing.
const KString* FindInternedName(const char* name);
// The pooled strings that equal the text but for the case of ASCII letters, in the order they
// were pooled; NULL when the pool holds none (or there is no pool). It adds nothing.
const std::vector<const KString*>* FindInternedNamesNoCase(const char* name);
// The same into a handle, with a NULL name interned as "".
void InternName(const KString*& handle, const char* name);

int GetSymbolId(const char* first, const char* second);

void RegisterLogChannel(const char* classText, const char* channelText);
void UnregisterLogChannel(const char* classText);
// The channel of the class text, or NULL.
const char* FindLogChannel(const char* classText);

}  // namespace QOR::Fbx
