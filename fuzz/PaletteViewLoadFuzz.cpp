// Feeds arbitrary bytes to the native object reader with the toolkit's classes registered.
// Every loaded palette must hold usable sizes and a known arrangement, lay out and draw its
// dump, and come back from a save with the same fields and cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "navigation/PaletteItem.h"
#include "navigation/PaletteView.h"

namespace {

bool SameCells(const QOR::PaletteView& a, const QOR::PaletteView& b) {
    if (a.GetCellCount() != b.GetCellCount()) return false;
    for (int32_t i = 0; i < a.GetCellCount(); ++i) {
        const QOR::PaletteCell* x = a.GetCell(i);
        const QOR::PaletteCell* y = b.GetCell(i);
        if ((x->item == nullptr) != (y->item == nullptr) ||
            (x->style == nullptr) != (y->style == nullptr) ||
            (x->cornerIcon == nullptr) != (y->cornerIcon == nullptr)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("PaletteView");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto held = QOR::Fuzz::LoadAndHold(data, size);
    for (const auto& object : held) {
        auto* palette = QOR::DynamicCast<QOR::PaletteView>(object.Get());
        if (!palette) continue;
        if (palette->GetCellWidth() < 1 || palette->GetCellHeight() < 1 ||
            palette->GetSpacing() < 0 || palette->GetArrange() < 0 || palette->GetArrange() > 2) {
            std::abort();
        }
        palette->LayoutCells();
        (void)palette->SaveStrings()->ToText();
        std::string saved;
        if (!QOR::Fuzz::SaveAlone(palette, saved)) std::abort();
        QOR::Stream reloader;
        if (!reloader.Load(saved.data(), uint32_t(saved.size()))) std::abort();
        QOR::PaletteView* again = nullptr;
        for (int i = 0; i < reloader.GetObjectCount() && !again; ++i) {
            again = QOR::DynamicCast<QOR::PaletteView>(reloader.GetObjectAt(i));
        }
        if (!again || again->GetArrange() != palette->GetArrange() ||
            again->GetCellWidth() != palette->GetCellWidth() ||
            again->IsVertical() != palette->IsVertical() || !SameCells(*again, *palette)) {
            std::abort();
        }
    }
    return 0;
}
