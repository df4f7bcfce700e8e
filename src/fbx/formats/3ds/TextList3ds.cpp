/*
 * Makes, empties and extends text lists, count marking where the next append lands.
 */
#include "fbx/formats/3ds/TextList3ds.h"

namespace QOR::Fbx {

namespace {

constexpr size_t GROWTH = 5;

}  // namespace

void NewTextList3ds(TextList3ds& list, size_t count) {
    list.count = count;
    list.items.assign(count == 0 ? GROWTH : count, std::string());
}

void FreeTextList3ds(TextList3ds& list) {
    list.count = 0;
    list.items.clear();
    list.items.shrink_to_fit();
}

void AppendText3ds(TextList3ds& list, const std::string& text) {
    // Made for 3 texts, a list already has count 3, so its first append grows items to 8 and fills
    // index 3.
    if (list.count >= list.items.size()) list.items.resize(list.count + GROWTH);
    list.items[list.count++] = text;
}

}  // namespace QOR::Fbx
