// TextList3ds: a growing list of owned texts (a light's excluded objects, the names of the
// keyframer's nodes of one kind). A list made for n texts holds n empty items and room for n,
// or for 5 when n is 0; a full list grows by 5 items.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace QOR::Fbx {

struct TextList3ds {
    size_t count = 0;
    std::vector<std::string> items;  // capacity items; the first count are in use

    size_t Capacity() const { return items.size(); }
};

void NewTextList3ds(TextList3ds& list, size_t count);
void FreeTextList3ds(TextList3ds& list);
void AppendText3ds(TextList3ds& list, const std::string& text);

}  // namespace QOR::Fbx
