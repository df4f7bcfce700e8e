// The plain records of the LightWave scene import: motion channels as the scene text gives
// them (keys with their shape and parameters, pre and post behaviour) and the sample that
// lets an object file copied under another name share one loaded object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

struct LightWaveChannelKey {
    float value = 0.0f;
    float time = 0.0f;  // seconds
    int32_t shape = 0;
    float params[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

struct LightWaveChannel {
    int32_t preBehavior = 0;
    int32_t postBehavior = 0;
    std::vector<LightWaveChannelKey> keys;
};

// Empty until every announced channel was read, so an incomplete block leaves no channels.
struct LightWaveChannelTable {
    std::vector<LightWaveChannel> channels;

    int32_t Count() const { return int32_t(channels.size()); }
    bool IsEmpty() const { return channels.empty(); }
};

// A morph of an object item towards another item: the amount channel, the target's
// identifier and the child numbers whose geometries morph.
struct LightWaveMorph {
    LightWaveChannelTable amount;
    int32_t target = 0;
    std::vector<int32_t> children;
};

// An image that a light projects, from the "proj" command.
struct LightWaveProjector {
    std::string image;
    float falloff = 0.0f;   // kept, no effect
    int32_t blendMode = 0;  // TextureAtom::BlendMode
    int32_t filter = 1;     // Texture::LINEAR
    int32_t wrap = 0;       // Texture::WrapType
};

// An object file as the scene import loaded it.
struct LightWaveObjectSample {
    std::string path;
    uint64_t length = 0;
    int32_t sampleSize = 0;      // length / 10
    std::vector<uint8_t> bytes;  // the first sampleSize bytes
};

}  // namespace QOR
