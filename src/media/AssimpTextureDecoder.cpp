/*
 * Decodes a scene's compressed embedded textures ahead of the time they are asked for. The
 * constructor sorts them into groups of equal bytes and hint, begins each decoding, allocates the
 * pixels and starts the workers. Work claims groups through the shared counter m_next, so one
 * thread alone writes a group's results and no lock is needed. The first Take that finds its
 * texture unchanged runs Finish, which helps with the remaining groups and joins the workers; only
 * then are results read and moved out to the caller.
 */
#include "media/AssimpTextureDecoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include <assimp/scene.h>

namespace QOR {

namespace {

// The length is bounded by the array's size, so a hint that fills it without a zero byte is not
// read past its end.
std::string HintOf(const aiTexture& texture) {
    return std::string(texture.achFormatHint, strnlen(texture.achFormatHint, HINTMAXTEXTURELEN));
}

// A height of 0 marks a compressed texture, whose mWidth is then its byte count. The sizes are
// compared before memcmp, so it never reads beyond either block.
bool HoldsBytes(const aiTexture& texture, const std::string& bytes, const std::string& hint) {
    return texture.mHeight == 0 && texture.pcData && texture.mWidth == bytes.size() &&
           std::memcmp(texture.pcData, bytes.data(), bytes.size()) == 0 && HintOf(texture) == hint;
}

}  // namespace

std::string AssimpTextureDecoder::ImageName(const aiTexture& texture, unsigned int index) {
    std::string name = "embedded_tex_" + std::to_string(index);
    // Texture 3 with the hint "png" becomes "embedded_tex_3.png"; an uncompressed one is just
    // "embedded_tex_3".
    if (texture.mHeight == 0) name += '.' + HintOf(texture);
    return name;
}

AssimpTextureDecoder::AssimpTextureDecoder(const aiScene& scene) {
    m_groupOf.assign(scene.mNumTextures, -1);
    for (unsigned int i = 0; scene.mTextures && i < scene.mNumTextures; ++i) {
        const aiTexture* texture = scene.mTextures[i];
        if (!texture || texture->mHeight != 0 || !texture->pcData) continue;
        const char* data = reinterpret_cast<const char*>(texture->pcData);
        const std::string name = ImageName(*texture, i);
        if (!ImageIO::DecodesApart(data, texture->mWidth, name)) continue;
        const std::string hint = HintOf(*texture);
        int group = -1;
        // The search stops at the first match, and since each new content opens a group, there is
        // at most one.
        for (size_t g = 0; g < m_groups.size() && group < 0; ++g)
            if (HoldsBytes(*texture, m_groups[g].bytes, m_groups[g].hint)) group = int(g);
        if (group < 0) {
            group = int(m_groups.size());
            m_groups.push_back(Group{std::string(data, texture->mWidth), hint, {}, {}, {}});
        }
        m_groups[size_t(group)].members.push_back(i);
        m_groups[size_t(group)].names.push_back(name);
        m_groupOf[i] = group;
    }
    // The pixels are allocated here, on the heap of the thread that takes them.
    for (Group& group : m_groups) {
        // m_groups no longer grows from here on, so the addresses given to BeginDecode and the
        // references the workers use stay valid.
        group.results.resize(group.members.size());
        ImageIO::DecodedPixels& first = group.results[0];
        ImageIO::BeginDecode(group.bytes.data(), uint32_t(group.bytes.size()), group.names[0],
                             first);
        const Platform::ImageDescription& description = first.description;
        const size_t size = size_t(description.width) * size_t(description.height) *
                            size_t(Platform::BytesPerPixel(description.layout));
        for (size_t m = 1; m < group.results.size(); ++m) {
            ImageIO::DecodedPixels& copy = group.results[m];
            copy.description = description;
            // Without pixels in the first result there is nothing to copy: the member stays
            // without a buffer, and Decode hands it the first one's failure.
            if (!first.pixels) continue;
            copy.pixels.reset(new (std::nothrow) unsigned char[size]);
            if (!copy.pixels)
                copy.failure = "Error while getting bitmap data: no valid buffer found!\n";
        }
    }
    const size_t workers = std::min(m_groups.size(), MAX_WORKERS);
    try {
        for (size_t w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
        // Fewer workers, or none: Take does the rest.
    }
}

AssimpTextureDecoder::~AssimpTextureDecoder() {
    // A joinable std::thread must not be destroyed, and the workers use m_groups, so they run to
    // the end of the list before the members go.
    for (std::thread& worker : m_workers) worker.join();
}

void AssimpTextureDecoder::Work() {
    // fetch_add gives every index to one thread only. With three groups and two workers, they take
    // 0 and 1, whoever is done first takes 2, and the next claims, 3 and 4, end both loops.
    for (size_t g = m_next.fetch_add(1); g < m_groups.size(); g = m_next.fetch_add(1))
        Decode(m_groups[g]);
}

void AssimpTextureDecoder::Decode(Group& group) {
    ImageIO::DecodedPixels& first = group.results[0];
    ImageIO::EndDecode(first, true);
    const Platform::ImageDescription& description = first.description;
    const size_t size = size_t(description.width) * size_t(description.height) *
                        size_t(Platform::BytesPerPixel(description.layout));
    for (size_t m = 1; m < group.results.size(); ++m) {
        ImageIO::DecodedPixels& copy = group.results[m];
        if (first.pixels && copy.pixels) {
            std::memcpy(copy.pixels.get(), first.pixels.get(), size);
        } else if (copy.failure.empty()) {
            // The first decoding failed, so the unused buffer is freed and its failure passed on.
            // A copy whose own allocation failed keeps its own message instead.
            copy.pixels.reset();
            copy.failure = first.failure;
        }
    }
}

void AssimpTextureDecoder::Finish() {
    if (m_finished) return;
    Work();
    for (std::thread& worker : m_workers) worker.join();
    m_workers.clear();
    m_finished = true;
}

bool AssimpTextureDecoder::Take(const aiScene& scene, unsigned int index,
                                ImageIO::DecodedPixels& decoded) {
    if (index >= m_groupOf.size() || m_groupOf[index] < 0 || !scene.mTextures ||
        index >= scene.mNumTextures || !scene.mTextures[index])
        return false;
    Group& group = m_groups[size_t(m_groupOf[index])];
    // The scene may have been changed since the constructor copied the bytes, so they are compared
    // again, and before Finish, so that a refusal costs no waiting.
    if (!HoldsBytes(*scene.mTextures[index], group.bytes, group.hint)) return false;
    Finish();
    for (size_t m = 0; m < group.members.size(); ++m) {
        if (group.members[m] != index) continue;
        decoded = std::move(group.results[m]);
        // No valid index equals ~0u, so a second Take of the same texture answers false instead of
        // handing out the moved-from result.
        group.members[m] = ~0u;  // taken
        return true;
    }
    return false;
}

}  // namespace QOR
