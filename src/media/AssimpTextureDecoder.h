// AssimpTextureDecoder: decodes the compressed PNG and JPEG textures that a library scene
// embeds on worker threads, so that the decoding runs beside the library's validation and
// post-processing (the adapter starts it once the library's reader has given its scene).
//
// It copies the bytes it decodes when it is made, so the scene may change or go while the
// workers run. Textures of the same bytes and format hint are decoded once, and each of them
// gets its own copy of the pixels: the images are those that decoding each texture alone
// gives. At most MAX_WORKERS threads decode; the thread that takes the results works through
// what is left with them and then joins them. Everything but the workers' decoding belongs
// to the thread that made the decoder; the destructor joins the workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "media/ImageIO.h"

struct aiScene;
struct aiTexture;

namespace QOR {

class AssimpTextureDecoder {
public:
    static constexpr size_t MAX_WORKERS = 2;

    // Takes the textures of the scene that decode apart (ImageIO::DecodesApart under their
    // catalog names) and starts the workers; none when there are none, or when no thread
    // can be made (Take then decodes on the calling thread).
    explicit AssimpTextureDecoder(const aiScene& scene);
    ~AssimpTextureDecoder();
    AssimpTextureDecoder(const AssimpTextureDecoder&) = delete;
    AssimpTextureDecoder& operator=(const AssimpTextureDecoder&) = delete;

    // The catalog name of an embedded texture ("embedded_tex_<index>", with "." and its format
    // hint when it is compressed).
    static std::string ImageName(const aiTexture& texture, unsigned int index);

    // Whether the decoder took any texture.
    bool IsEmpty() const { return m_groups.empty(); }
    // The decoding of the scene's texture `index` when the decoder took it and the texture
    // still holds the bytes and hint it copied; false otherwise, leaving the texture to the
    // caller. Waits for the workers at the first call.
    bool Take(const aiScene& scene, unsigned int index, ImageIO::DecodedPixels& decoded);

private:
    // The textures of one set of bytes and hint; the first member's name is the decoding's.
    struct Group {
        std::string bytes;
        std::string hint;
        std::vector<unsigned int> members;
        std::vector<std::string> names;
        std::vector<ImageIO::DecodedPixels> results;  // by member
    };

    void Work();
    static void Decode(Group& group);
    void Finish();

    std::vector<Group> m_groups;
    // The group of each texture of the scene, or -1.
    std::vector<int> m_groupOf;
    std::atomic<size_t> m_next{0};
    std::vector<std::thread> m_workers;
    bool m_finished = false;
};

}  // namespace QOR
