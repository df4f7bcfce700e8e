// Font files by face name: the installed fonts as fontconfig lists them stand in for the
// system's font registry. A face name is matched exactly first, as a whole family name without
// regard to case ("Arial" never matches "Arial Black"), choosing among the family's faces the
// one closest to the asked style; only when no installed family carries the name does
// fontconfig's substitute answer (a face of another system, "Tahoma" say, resolves to the
// closest installed face). Faces of other systems that serve one script (the Japanese and
// Chinese faces) are substituted by an installed face covering that script's language.
#pragma once

#include <string>

namespace QOR::Platform {

struct FontFileMatch {
    std::string path;    // UTF-8 path of the font file
    int index = 0;       // face index inside the file (collections hold several faces)
    std::string family;  // the first family name of the chosen face
    bool exact = false;  // the face carries the asked family name (no substitute)
};

// False for an empty face name, and when no font at all is installed.
bool FindFontFile(const std::string& face, bool bold, bool italic, FontFileMatch& match);

// Starts reading the font configuration (tens of milliseconds) on a thread of its own, so
// that the first lookup finds it read; lookups wait for that reading to end. Nothing happens
// once a reading was started or a lookup was made.
void PrepareFontLookup();

}  // namespace QOR::Platform
