// Feeds arbitrary bytes to the native object reader with the toolkit's classes registered.
// Every loaded palette item must hold a known item type and images only in its image list,
// print its string tree, and come back from a save with its own fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "graphics/Image.h"
#include "navigation/PaletteItem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("PaletteItem");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto held = QOR::Fuzz::LoadAndHold(data, size);
    for (const auto& object : held) {
        auto* item = QOR::DynamicCast<QOR::PaletteItem>(object.Get());
        if (!item) continue;
        if (item->GetItemType() < QOR::PaletteItem::IT_OBJECT ||
            item->GetItemType() > QOR::PaletteItem::IT_NONE) {
            std::abort();
        }
        for (const auto& image : item->GetImages()) {
            if (!image) std::abort();
        }
        (void)item->SaveStrings()->ToText();
        std::string saved;
        if (!QOR::Fuzz::SaveAlone(item, saved)) std::abort();
        QOR::Stream reloader;
        if (!reloader.Load(saved.data(), uint32_t(saved.size()))) std::abort();
        QOR::PaletteItem* again = nullptr;
        for (int i = 0; i < reloader.GetObjectCount() && !again; ++i) {
            again = QOR::DynamicCast<QOR::PaletteItem>(reloader.GetObjectAt(i));
        }
        if (!again || again->GetItemType() != item->GetItemType() ||
            again->GetIconWidth() != item->GetIconWidth() ||
            again->GetIconHeight() != item->GetIconHeight() ||
            again->IsFactory() != item->IsFactory() || again->GetStatus() != item->GetStatus()) {
            std::abort();
        }
    }
    return 0;
}
