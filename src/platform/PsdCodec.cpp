// PSD writer of our own: the flattened image alone, 8 bits a channel in RGB mode, without
// compression, resources or layers. Grey pixels are written as three equal channels. With
// alpha the colour channels are matted against white, as readers of the format expect of
// the flattened image of a transparent document.
//
// File layout (big-endian): "8BPS", version 1, six reserved zero bytes, channel count,
// height, width, depth 8, colour mode 3 (RGB); three empty sections (colour mode data, image
// resources, layers and masks: a zero length each); compression 0; then each channel as a
// plane of height rows of width bytes, top row first.
#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// The format's own limit on each side.
constexpr int MAX_SIDE = 30000;

// Channel c (0 red, 1 green, 2 blue, 3 alpha) of pixel i as written.
unsigned char ChannelOf(const EncoderInput& input, size_t i, int c) {
    const unsigned char* p = input.pixels + i * size_t(input.channels);
    if (input.channels == 1) return p[0];
    if (input.channels != 4 || c == 3) return p[c];
    const unsigned int alpha = p[3];
    return static_cast<unsigned char>((p[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace

int EncodePsd(const EncoderInput& input, Bytes& output) {
    if (input.width > MAX_SIDE || input.height > MAX_SIDE) return ME_UNSUPPORTED;
    const int channels = input.channels == 4 ? 4 : 3;
    const size_t count = size_t(input.width) * size_t(input.height);
    output.reserve(output.size() + 64 + count * size_t(channels));
    for (const char c : {'8', 'B', 'P', 'S'}) output.push_back(static_cast<unsigned char>(c));
    PutU16BE(output, 1);
    output.insert(output.end(), 6, 0);
    PutU16BE(output, uint32_t(channels));
    PutU32BE(output, uint32_t(input.height));
    PutU32BE(output, uint32_t(input.width));
    PutU16BE(output, 8);
    PutU16BE(output, 3);
    for (int section = 0; section < 3; ++section) PutU32BE(output, 0);
    PutU16BE(output, 0);
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < count; ++i) output.push_back(ChannelOf(input, i, c));
    return ME_NONE;
}

}  // namespace QOR::Platform::ImageCodecs
