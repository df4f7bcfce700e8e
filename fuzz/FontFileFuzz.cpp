// Feeds arbitrary bytes to the fonts as a font file. The first byte picks the size (1 to 96
// points), the curve steps and the depth and bevel of the text geometry; the rest is the file.
// A file FreeType refuses must leave the font without a face and log a line. A face that opens
// is measured, its glyphs are rendered into the texture font's atlas and rasterised into a
// string image, and its outlines are built into outline, filled, extruded and bevelled text
// geometry whose indices must all address its vertices.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/ObjectPointer.h"
#include "renderer/text/TextureFont.h"
#include "renderer/text/VectorFont.h"
#include "scene/Geometry.h"
#include "system/System.h"

namespace {

int g_logged = 0;
int Counting(const char*, ...) {
    ++g_logged;
    return 0;
}

// A texture font without a back end: glyphs are placed in the atlas, nothing is drawn.
class AtlasOnlyFont : public QOR::TextureFont {
public:
    AtlasOnlyFont(int size, const std::string& path)
        : TextureFont(nullptr, "Fuzz", size, false, false, path, 0) {}
    bool UploadGlyph(QOR::TextureGlyph*, const std::vector<uint8_t>&) override { return true; }
    bool DrawGlyph(QOR::TextureGlyph*, const QOR::Vector3f&) override { return true; }
};

// The characters asked of the face: letters with holes and curves, and eight UTF-16 units of
// the input.
std::u16string TextOf(const uint8_t* data, size_t size) {
    std::u16string text = u"Ao8&g@ \u00e9\u4e2d";
    for (size_t i = 1; i + 1 < size && text.size() < 18; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    for (char16_t& c : text) {
        if (c == 0) c = u'?';
    }
    return text;
}

void CheckGeometry(QOR::Geometry* geometry) {
    if (!geometry) std::abort();
    const int vertices = geometry->GetVertices()->GetVertexQuantity();
    const QOR::IndexBuffer* indices = geometry->GetIndices();
    for (int i = 0; i < indices->GetIndexQuantity(); ++i) {
        const int index = int(indices->GetIndices()[i]);
        if (index < 0 || index >= vertices) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &Counting;
    QOR::ImageCatalog::SetActive(new QOR::ImageCatalog("Fuzz"));
    return QOR::Font::InitializeFreeType() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int points = 1 + data[0] % 96;
    const std::string path = "font_fuzz_" + std::to_string(getpid()) + ".ttf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    g_logged = 0;
    QOR::VectorFont vector(nullptr, "Fuzz", points, false, false, path, 0);
    if (!vector.HasFace()) {
        std::remove(path.c_str());
        if (g_logged == 0) std::abort();
        return 0;
    }
    const std::u16string text = TextOf(data, size);
    std::vector<float> advances;
    vector.GetTextExtent(text.c_str(), &advances);
    if (advances.size() != text.size()) std::abort();
    vector.GetMaxGlyphSize();
    vector.SetCurveSteps(1 + (data[0] >> 5));

    QOR::Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetTChannels(0, 2);
    const float depth = (data[0] & 0x40) ? 40.0f : 0.0f;
    const float radius = (data[0] & 0x80) ? 6.0f : 0.0f;
    for (const int mode : {QOR::OutlineGlyph::VFRM_OUTLINE, QOR::OutlineGlyph::VFRM_POLYGON}) {
        QOR::ObjectPointer<QOR::Geometry> built(
            vector.CreateTextGeometry(text.c_str(), layout, mode, true, depth, radius));
        CheckGeometry(built.Get());
    }

    {
        AtlasOnlyFont texture(points, path);
        const QOR::Vector3f extent = texture.GetTextExtent(text.c_str());
        // Only small texts become images, so that each input stays quick.
        if (extent.x < 1024.0f && extent.y < 1024.0f) {
            QOR::ObjectPointer<QOR::Image> image = texture.RasterizeStringImage(
                text.c_str(), QOR::ColorRGBA(1, 1, 1, 1), QOR::ColorRGBA(0, 0, 0, 0), true,
                (data[0] & 1) != 0, (data[0] & 2) != 0);
            if (!image) std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
