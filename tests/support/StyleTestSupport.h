// Test support for styles, faces, backgrounds and icons: a recording renderer that keeps
// every rectangle it is asked to draw with the texture transform in force (translation u, v
// and scale su, sv of the last texture matrix), the texture enabled last, and a scope with
// its own image, texture and face catalogs and the renderer's texture capabilities.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "support/ImageTestSupport.h"
#include "support/RecordingRenderer.h"
#include "ui/FaceCatalog.h"

namespace QOR::Test {

class StyleRenderer : public RecordingRenderer {
public:
    struct Drawn {
        Rectangle rect;
        ColorRGBA color;
        bool invert, textured, rectangleTexture, depthView;
        float depthExponent;
        float u, v, su, sv;  // the texture transform in force
        Texture* texture;    // enabled last
    };
    struct Preview {
        Rectangle rect;
        bool cube, red, green, blue, alpha;
        float low, high;
        bool window;
        float region[4];
    };

    std::vector<Drawn> Draws;
    std::vector<Preview> Previews;
    int IdentityLoads = 0;

    void DrawRectangle(const Rectangle& rect, const ColorRGBA& color, bool invert, bool textured,
                       bool rectangleTexture, bool, float, bool, bool depthView,
                       float depthExponent, bool, float) override {
        float u = 0, v = 0, su = 1, sv = 1;
        if (!TextureMatrices.empty()) {
            const Matrix4f& m = TextureMatrices.back();
            u = m(3, 0);
            v = m(3, 1);
            su = m(0, 0);
            sv = m(1, 1);
        }
        Draws.push_back({rect, color, invert, textured, rectangleTexture, depthView, depthExponent,
                         u, v, su, sv, m_enabled});
    }
    void DrawTexturePreview(const Rectangle& rect, bool, bool red, bool green, bool blue,
                            bool alpha, float low, float high, const float* region) override {
        Preview p{rect, false, red, green, blue, alpha, low, high, region != nullptr, {}};
        for (int i = 0; region && i < 4; ++i) p.region[i] = region[i];
        Previews.push_back(p);
    }
    void DrawCubeTexturePreview(int, const Rectangle& rect, bool, bool red, bool green, bool blue,
                                bool alpha, float low, float high) override {
        Previews.push_back({rect, true, red, green, blue, alpha, low, high, false, {}});
    }
    void LoadIdentityTextureMatrix(int) override {
        ++IdentityLoads;
        TextureMatrices.push_back(Matrix4f::IDENTITY);
    }
    void OnEnableTexture(ResourceId id) override {
        RecordingRenderer::OnEnableTexture(id);
        const auto found = m_loaded.find(id);
        m_enabled = found == m_loaded.end() ? nullptr : found->second;
    }
    void OnLoadTexture(ResourceId& id, Texture* texture) override {
        RecordingRenderer::OnLoadTexture(id, texture);
        m_loaded[id] = texture;
    }
    void Reset() {
        Draws.clear();
        Previews.clear();
        TextureMatrices.clear();
        IdentityLoads = 0;
        m_enabled = nullptr;
    }

private:
    Texture* m_enabled = nullptr;
    std::map<ResourceId, Texture*> m_loaded;
};

// Catalogs of images, textures and faces of one test, the face catalog active, and the
// texture capabilities (rectangle textures as asked).
class StyleScope {
public:
    explicit StyleScope(bool rectangleTextures = true)
        : m_capabilities(true, rectangleTextures), m_previous(FaceCatalog::GetActive()) {
        FaceCatalog::SetActive(&Faces);
    }
    ~StyleScope() { FaceCatalog::SetActive(m_previous); }
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

    // A catalog image of the format, its pixels as given (bytes of the raw layout).
    Image* AddImage(const std::string& name, int32_t format, int width, int height,
                    const std::vector<uint8_t>& bytes) {
        const uint64_t size = Image::ComputeRawSize(format, width, height, 1);
        auto* data = new unsigned char[size ? size : 1]();
        std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), size), data);
        auto* image = new Image(format, width, height, data, name, true);
        Kept.push_back(image);
        return image;
    }

private:
    Capabilities m_capabilities;
    FaceCatalog* m_previous;

public:
    CatalogScope Catalogs;
    FaceCatalog Faces{"Main"};
    std::vector<ObjectPointer<Image>> Kept;
};

}  // namespace QOR::Test
