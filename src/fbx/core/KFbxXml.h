// What the toolkit's XML files (localisation tables, option files) share over libxml2: the
// library is set up once per process and cleaned up only at exit; documents are read quietly
// (no network, no external entities, no messages on the standard error), and a document that
// does not parse gives the reason as text for the toolkit's log.
#pragma once

#include <libxml/tree.h>

#include "fbx/core/KString.h"

namespace QOR::Fbx::Xml {

// Once per process; the clean-up is registered to run at exit.
void Initialize();
// What a document keeps of the texts of only blanks: every one, or none of those that stand
// between two tags (indentation), which a reader of elements and their values never sees.
enum class Blanks {
    Keep,
    DropBetweenTags
};
// The document of a file (toolkit path); NULL with the reason ("line 3: ...") when the file
// cannot be read or parsed.
xmlDocPtr ReadFile(const char* path, KString& reason, Blanks blanks = Blanks::Keep);
// Calls handler (node, state); when it answers true, walks each child of the node in order
// with the same handler and state. The last answer.
bool WalkElementTree(xmlNodePtr node, bool (*handler)(xmlNodePtr, void*), void* state);
// An attribute's text, or false when the element has none.
bool GetAttribute(xmlNodePtr node, const char* name, KString& value);

}  // namespace QOR::Fbx::Xml
