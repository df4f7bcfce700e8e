#include "graphics/ImageCatalog.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/CatalogRegistry.h"
#include "graphics/Image.h"
#include "graphics/TextureCatalog.h"
#include "math/Math.h"
#include "system/System.h"

namespace QOR {

namespace {

ImageCatalog* g_active = nullptr;

// RGB888 pixels of a side x side image from a function of (row, column) giving 3 bytes.
template <class F> unsigned char* MakePixels(int side, F pixel) {
    auto* data = new unsigned char[size_t(side) * size_t(side) * 3];
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c)
            pixel(r, c, data + (size_t(r) * size_t(side) + size_t(c)) * 3);
    }
    return data;
}

// The bump tile: a ring-shaped bump as a normal map of 16 x 16, computed in floats.
void BumpTexel(int r, int c, unsigned char* out) {
    const float x = float(c) / 15.0f - 0.5f;
    const float y = float(r) / 15.0f - 0.5f;
    const float d = std::sqrt(x * x + y * y);
    if (!(d > 0.05f && d < 0.35f)) {
        out[0] = 128;
        out[1] = 128;
        out[2] = 255;
        return;
    }
    const float t = (d - 0.05f) * Mathf::TWO_PI / 0.3f;
    const float h = 0.5f - 0.5f * std::cos(t);
    const float s = 0.5f * h;
    float n[3] = {s * x / d, s * y / d, 1.0f};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n) v /= length;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>((n[i] * 0.5f + 0.5f) * 255.0f);
}

// One 1 x 1 cube image: six faces of `bytes` bytes each.
unsigned char* CubePixels(const std::vector<unsigned char>& faces) {
    auto* data = new unsigned char[faces.size()];
    std::copy(faces.begin(), faces.end(), data);
    return data;
}

// The catalogs named "Main" that start-up creates and shut-down deletes.
void CreateMainCatalogs() {
    ImageCatalog::SetActive(new ImageCatalog("Main"));
    TextureCatalog::SetActive(new TextureCatalog("Main"));
}

void DeleteUnreferencedImages() {
    if (ImageCatalog* active = ImageCatalog::GetActive()) active->DeleteUnreferenced();
}

void DeleteMainCatalogs() {
    TextureCatalog* textures = TextureCatalog::GetActive();
    TextureCatalog::SetActive(nullptr);
    delete textures;
    ImageCatalog* images = ImageCatalog::GetActive();
    ImageCatalog::SetActive(nullptr);
    delete images;
}

[[maybe_unused]] const bool g_mainCatalogsAdded = CatalogRegistry::Add(
    Main::CatalogHooks{&CreateMainCatalogs, &DeleteUnreferencedImages, &DeleteMainCatalogs});

}  // namespace

ImageCatalog::ImageCatalog(const std::string& name) : m_name(name) {
    AddFixed(new Image(
        Image::IT_RGB888, 16, 16,
        MakePixels(16, [](int r, int c,
                          unsigned char* p) { p[0] = p[1] = p[2] = (r + c) % 2 ? 128 : 255; }),
        "", false));
    AddFixed(new Image(Image::IT_RGB888, 16, 16,
                       MakePixels(16,
                                  [](int r, int c, unsigned char* p) {
                                      p[0] = p[1] = p[2] = (r < 8) == (c < 8) ? 128 : 192;
                                  }),
                       "DefaultCHECKER", false));
    AddFixed(new Image(
        Image::IT_RGB888, 128, 128,
        MakePixels(128, [](int r, int c, unsigned char* p) { BumpTexel(r % 16, c % 16, p); }),
        "DefaultBUMP", false));
    AddFixed(new Image(Image::IT_RGB888, 1, 1, CubePixels({255, 0, 255}), DEFAULT_NAME, false));
    AddFixed(new Image(
        Image::IT_CUBE_RGB888, 1, 1,
        CubePixels({255, 255, 0, 255, 255, 0, 0, 255, 255, 0, 255, 255, 255, 0, 255, 255, 0, 255}),
        "DefaultCUBE", false));
    AddFixed(new Image(Image::IT_CUBE_RGBA8888, 1, 1,
                       CubePixels({255, 192, 192, 0,   64,  192, 192, 255, 192, 255, 192, 0,
                                   192, 64,  192, 255, 192, 192, 255, 0,   192, 192, 64,  255}),
                       "CubemapFaceSelector", false));
}

ImageCatalog::~ImageCatalog() {
    // Released one by one: a fixed image that others still hold survives the catalog.
    std::map<std::string, ObjectPointer<Image>> fixed;
    fixed.swap(m_fixed);
    fixed.clear();
    m_images.clear();
    m_alphaNames.clear();
}

void ImageCatalog::AddFixed(Image* image) { m_fixed[image->GetName()] = image; }

void ImageCatalog::SetActive(ImageCatalog* catalog) { g_active = catalog; }
ImageCatalog* ImageCatalog::GetActive() { return g_active; }

Image* ImageCatalog::GetFixedImage(const std::string& name) const {
    const auto found = m_fixed.find(name);
    return found == m_fixed.end() ? nullptr : found->second.Get();
}

Image* ImageCatalog::Find(const std::string& name, bool lookupOnly) {
    if (Image* fixed = GetFixedImage(name)) return fixed;
    const auto range = m_images.equal_range(name);
    // Entries of one name keep their insertion order, so the last is the newest.
    if (range.first != range.second) return std::prev(range.second)->second;
    if (lookupOnly) return nullptr;
    if (Image* loaded = Image::Load(name)) return loaded;
    return GetFixedImage(DEFAULT_NAME);
}

bool ImageCatalog::Insert(Image* image) {
    if (!image || IsFixedName(image->GetName())) return false;
    const std::string& name = image->GetName();
    const auto range = m_images.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == image) return true;
    }
    m_images.emplace(name, image);  // after the entries of the same name
    if (image->GetFormat() == Image::IT_ALPHA8) {
        m_alphaNames.insert(name);
    } else if (IsAlphaName(name)) {
        // An image loaded again under the name of a decal image stays a decal image.
        image->SetFormat(Image::IT_ALPHA8);
    }
    return true;
}

bool ImageCatalog::Remove(Image* image) {
    if (!image || IsFixedName(image->GetName())) return false;
    const auto range = m_images.equal_range(image->GetName());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == image) {
            m_images.erase(it);
            return true;
        }
    }
    // Listed under a name it no longer has: found by the object itself, so no entry
    // outlives its image.
    for (auto it = m_images.begin(); it != m_images.end(); ++it) {
        if (it->second == image) {
            m_images.erase(it);
            return true;
        }
    }
    return false;
}

void ImageCatalog::AddAlphaName(const std::string& name) { m_alphaNames.insert(name); }

std::string ImageCatalog::MakeUniqueName(const std::string& name, bool copy) const {
    const std::string path = System::NormalizePath(name);
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);

    std::string stem = folder + base;
    if (copy) stem += "_copy";
    std::string candidate = stem + extension;
    if (m_images.count(candidate) == 0) return candidate;
    stem += '_';
    // The counter grows past 99 (three digits and more) until a free name turns up, so the
    // answer is always unique.
    for (long counter = 0;; ++counter) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%02ld", counter);
        candidate = stem + digits + extension;
        if (m_images.count(candidate) == 0) return candidate;
    }
}

void ImageCatalog::DeleteUnreferenced(const std::set<std::string>& kept) {
    std::vector<Image*> unreferenced;
    for (const auto& [name, image] : m_images) {
        if (image->GetReferences() == 0 && kept.count(name) == 0) unreferenced.push_back(image);
    }
    // Each deletion takes its image out of the active catalog through the destructor; an
    // inactive catalog lets go of it first.
    const bool active = this == GetActive();
    for (Image* image : unreferenced) {
        if (!active) Remove(image);
        delete image;
    }
}

}  // namespace QOR
