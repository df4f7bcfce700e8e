// Feeds arbitrary bytes to the native object reader with the toolkit's classes registered.
// Input that starts with a valid label is read as a file of that version (label skipped);
// anything else as the records of a current-version stream. Every loaded icon must measure
// itself, print its string tree, and come back from a save with its own fields (the bytes of
// its texture and image are the engine's own fuzz targets' business).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "object/Main.h"
#include "system/System.h"
#include "ui/Icon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("Icon");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto held = QOR::Fuzz::LoadAndHold(data, size);
    for (const auto& object : held) {
        auto* icon = QOR::DynamicCast<QOR::Icon>(object.Get());
        if (!icon) continue;
        // A loaded icon has no style; its picture, when any, is its texture's image.
        if (icon->GetStyle()) std::abort();
        int32_t width = -1, height = -1;
        icon->GetBounds(width, height);
        if (width < 0 || height < 0) std::abort();
        (void)icon->SaveStrings()->ToText();
        std::string saved;
        if (!QOR::Fuzz::SaveAlone(icon, saved)) std::abort();
        QOR::Stream reloader;
        if (!reloader.Load(saved.data(), uint32_t(saved.size())) || reloader.GetObjectCount() != 1)
            std::abort();
        auto* again = QOR::DynamicCast<QOR::Icon>(reloader.GetObjectAt(0));
        if (!again || again->GetClip() != icon->GetClip() ||
            again->GetExplicitWidth() != icon->GetExplicitWidth() ||
            again->GetExplicitHeight() != icon->GetExplicitHeight() ||
            (again->GetTexture() == nullptr) != (icon->GetTexture() == nullptr)) {
            std::abort();
        }
    }
    return 0;
}
