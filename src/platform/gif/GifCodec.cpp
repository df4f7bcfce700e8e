// GIF over giflib's record interface, so that nothing is allocated before the sizes are
// checked. The first frame is drawn onto the logical screen (the frame's own size when the
// screen has none); a transparent colour index makes the image 32-bit with that index clear,
// otherwise the screen's background colour fills what the frame does not cover. Writing
// keeps the colours exactly when there are at most 256 (255 beside a transparent entry),
// else reduces them with giflib's quantiser; pixels with alpha below 128 become transparent.
// The codec is a module of its own, loaded at the first GIF block or export
// (platform/ImageCodecs.h).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/ImageCodecs.h"

namespace QOR::Platform::ImageCodecs {

namespace {

// giflib calls this for its input. UserData is the importer's m_input, handed to DGifOpen in
// Describe, so the cast holds only while that stays a ByteCursor. A negative count is raised to 0
// first, since the cast to uint32_t would turn it into a huge request.
int ReadInput(GifFileType* gif, GifByteType* destination, int count) {
    auto* input = static_cast<ByteCursor*>(gif->UserData);
    return int(input->ReadUpTo(destination, uint32_t(std::max(count, 0))));
}

// giflib compares the result with the count it asked for, so returning count reports a complete
// write. UserData is the Bytes buffer that WriteGifFile passes to EGifOpen.
int WriteOutput(GifFileType* gif, const GifByteType* data, int count) {
    auto* output = static_cast<Bytes*>(gif->UserData);
    output->insert(output->end(), data, data + count);
    return count;
}

// Describe has to succeed before Draw: it leaves the decoder just behind the descriptor of the
// first frame, and Draw reads that frame's lines from there. The lines are consumed as they are
// read.
class GifImporter : public BlockImporter {
public:
    using BlockImporter::BlockImporter;
    ~GifImporter() override {
        // Closing also frees the colour maps, so m_colours must not be used after this.
        if (m_gif) DGifCloseFile(m_gif, nullptr);
    }

    int Describe(ImageDescription& description) override {
        int error = 0;
        m_gif = DGifOpen(&m_input, &ReadInput, &error);
        if (!m_gif) return ME_BAD_HEADER;
        int transparent = NO_TRANSPARENT_COLOR;
        // Walks the records up to the first image descriptor. Each graphics control block on the
        // way replaces the transparent index found before it, and a file that ends before any
        // image is bad data.
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(m_gif, &record) == GIF_ERROR) return ME_BAD_HEADER;
            if (record == IMAGE_DESC_RECORD_TYPE) break;
            if (record == TERMINATE_RECORD_TYPE) return ME_BAD_DATA;
            if (record == EXTENSION_RECORD_TYPE && !ReadExtension(transparent))
                return ME_BAD_HEADER;
        }
        if (DGifGetImageDesc(m_gif) == GIF_ERROR) return ME_BAD_HEADER;
        const GifImageDesc& frame = m_gif->Image;
        if (const int error = CheckSize(frame.Width, frame.Height)) return error;
        // The frame's own colour map goes before the screen's. The pointer is borrowed from m_gif
        // and is not freed separately.
        m_colours = frame.ColorMap ? frame.ColorMap : m_gif->SColorMap;
        if (!m_colours || m_colours->ColorCount < 1) return ME_BAD_DATA;
        // Each side falls back on its own: a screen of 0 x 50 with a frame of 20 x 10 gives an
        // image of 20 x 50.
        m_width = m_gif->SWidth > 0 ? m_gif->SWidth : frame.Width;
        m_height = m_gif->SHeight > 0 ? m_gif->SHeight : frame.Height;
        // The screen can be larger than the frame that was checked above, and it is the screen
        // that sets the size of the pixel buffer.
        if (const int error = CheckSize(m_width, m_height)) return error;
        m_transparent = transparent;
        description.width = m_width;
        description.height = m_height;
        description.layout =
            transparent != NO_TRANSPARENT_COLOR ? PixelLayout::BGRA8 : PixelLayout::BGR8;
        m_bytes = BytesPerPixel(description.layout);
        return ME_NONE;
    }

    // The caller's buffer holds m_height rows of m_width * m_bytes bytes with no padding between
    // them. After an error halfway it keeps the background and the lines drawn so far.
    int Draw(unsigned char* pixels) override {
        if (!m_gif || !m_colours) return ME_BAD_ARGUMENT;
        FillBackground(pixels);
        const GifImageDesc& frame = m_gif->Image;
        std::vector<GifPixelType> line(size_t(frame.Width));
        // Interlaced frames arrive in four passes of rows: every 8th from 0, every 8th from
        // 4, every 4th from 2, every 2nd from 1.
        static constexpr int START[4] = {0, 4, 2, 1};
        static constexpr int STEP[4] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = frame.Interlace ? START[pass] : 0;
            const int step = frame.Interlace ? STEP[pass] : 1;
            // For an interlaced frame 10 rows high the passes take rows 0 and 8, then 4, then 2
            // and 6, then 1, 3, 5, 7 and 9. In a frame of 3 rows the second pass starts beyond the
            // end and reads nothing.
            for (int y = start; y < frame.Height; y += step) {
                // Lines come out of the decoder in file order, so a line must be read even when
                // its row lies outside the screen; StoreLine drops it afterwards.
                if (DGifGetLine(m_gif, line.data(), frame.Width) == GIF_ERROR) return ME_BAD_DATA;
                StoreLine(line, frame.Top + y, pixels);
            }
        }
        return ME_NONE;
    }

private:
    // Reads one extension with its sub-blocks; a graphics control block may name the
    // transparent colour of the frame that follows.
    bool ReadExtension(int& transparent) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(m_gif, &code, &block) == GIF_ERROR) return false;
        // The first byte of a block is its length and the data follows, hence block[0] and block +
        // 1. A control block without the transparency flag yields NO_TRANSPARENT_COLOR and so
        // cancels an earlier one; one that giflib rejects leaves the index as it was.
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        // The sub-blocks have to be read up to the null that ends them, or the next record type
        // would be taken from the middle of this extension.
        while (block) {
            if (DGifGetExtensionNext(m_gif, &block) == GIF_ERROR) return false;
        }
        return true;
    }

    void FillBackground(unsigned char* pixels) const {
        const size_t count = size_t(m_width) * size_t(m_height);
        if (m_transparent != NO_TRANSPARENT_COLOR) {
            // All bytes zero means alpha 0, so whatever the frame leaves uncovered stays
            // transparent.
            std::memset(pixels, 0, count * size_t(m_bytes));
            return;
        }
        // Black stands in when the screen has no colour map or its background index lies outside
        // the map.
        GifColorType background{0, 0, 0};
        const ColorMapObject* screen = m_gif->SColorMap;
        if (screen && m_gif->SBackGroundColor >= 0 && m_gif->SBackGroundColor < screen->ColorCount)
            background = screen->Colors[m_gif->SBackGroundColor];
        // Three bytes a pixel is right here because Describe chooses BGR8 whenever there is no
        // transparent index.
        for (size_t i = 0; i < count; ++i) {
            pixels[i * 3] = background.Blue;
            pixels[i * 3 + 1] = background.Green;
            pixels[i * 3 + 2] = background.Red;
        }
    }

    // Rows and columns outside the screen are dropped; indices outside the colour map
    // take its first colour.
    void StoreLine(const std::vector<GifPixelType>& line, int y, unsigned char* pixels) const {
        // y already includes the frame's Top, so a frame that hangs over the edge of the screen
        // gives rows beyond m_height.
        if (y < 0 || y >= m_height) return;
        const int left = m_gif->Image.Left;
        unsigned char* row = pixels + size_t(y) * size_t(m_width) * size_t(m_bytes);
        for (int x = 0; x < int(line.size()); ++x) {
            const int column = left + x;
            if (column < 0 || column >= m_width) continue;
            const int index = line[size_t(x)] < m_colours->ColorCount ? line[size_t(x)] : 0;
            const GifColorType& colour = m_colours->Colors[index];
            unsigned char* d = row + size_t(column) * size_t(m_bytes);
            d[0] = colour.Blue;
            d[1] = colour.Green;
            d[2] = colour.Red;
            // A transparent pixel keeps its palette colour in the first three bytes; only its
            // alpha is 0.
            if (m_bytes == 4) d[3] = index == m_transparent ? 0 : 255;
        }
    }

    GifFileType* m_gif = nullptr;
    const ColorMapObject* m_colours = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_transparent = NO_TRANSPARENT_COLOR;
    int m_bytes = 3;
};

// The frame to write: one palette index a pixel and the palette, with the transparent
// entry (if any) last.
struct IndexedImage {
    // One entry a pixel, row by row from the top without gaps; each must be below palette.size().
    std::vector<GifPixelType> indices;
    std::vector<GifColorType> palette;
    int transparent = NO_TRANSPARENT_COLOR;
};

// The channel test comes first, so that no alpha byte is looked up in grey or RGB input.
bool IsClear(const EncoderInput& input, size_t i) {
    return input.channels == 4 && input.pixels[i * 4 + 3] < 128;
}

// The encoder's input is in RGB order, unlike the BGR rows that GifImporter writes. Grey is
// repeated in all three channels.
GifColorType ColourOf(const EncoderInput& input, size_t i) {
    const unsigned char* p = input.pixels + i * size_t(input.channels);
    if (input.channels == 1) return GifColorType{p[0], p[0], p[0]};
    return GifColorType{p[0], p[1], p[2]};
}

// Exact palette: false when there are more colours than entries.
bool IndexExactly(const EncoderInput& input, size_t count, int entries, IndexedImage& image) {
    std::unordered_map<uint32_t, GifPixelType> slots;
    for (size_t i = 0; i < count; ++i) {
        if (IsClear(input, i)) continue;
        const GifColorType c = ColourOf(input, i);
        const uint32_t key = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        auto found = slots.find(key);
        if (found == slots.end()) {
            // Tested only for a colour not seen before: with 256 entries an image of 256 colours
            // passes however often they recur, and the 257th colour ends the attempt. Palette and
            // indices are then half filled, which MakeIndexed and the quantiser put right.
            if (int(slots.size()) == entries) return false;
            // The new slot is the palette size before the push, at most 255, so it fits a
            // GifPixelType.
            found = slots.emplace(key, GifPixelType(image.palette.size())).first;
            image.palette.push_back(c);
        }
        image.indices[i] = found->second;
    }
    return true;
}

bool IndexQuantised(const EncoderInput& input, size_t count, int entries, IndexedImage& image) {
    // The quantiser takes the channels as three separate planes. Clear pixels go in with their
    // colours too; MakeIndexed overwrites their indices later.
    std::vector<GifByteType> red(count), green(count), blue(count);
    for (size_t i = 0; i < count; ++i) {
        const GifColorType c = ColourOf(input, i);
        red[i] = c.Red;
        green[i] = c.Green;
        blue[i] = c.Blue;
    }
    // Goes in as the number of colours wanted and comes back as the number made.
    int size = entries;
    image.palette.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(unsigned(input.width), unsigned(input.height), &size, red.data(),
                          green.data(), blue.data(), image.indices.data(),
                          image.palette.data()) == GIF_ERROR)
        return false;
    // Never more than entries, so that the slot for a transparent colour stays free, and at least
    // one, so that size() - 1 below cannot wrap around.
    image.palette.resize(size_t(std::clamp(size, 1, entries)));
    for (GifPixelType& index : image.indices)
        index = std::min<GifPixelType>(index, GifPixelType(image.palette.size() - 1));
    return true;
}

bool MakeIndexed(const EncoderInput& input, IndexedImage& image) {
    const size_t count = size_t(input.width) * size_t(input.height);
    bool anyClear = false;
    for (size_t i = 0; i < count && !anyClear; ++i) anyClear = IsClear(input, i);
    // Indices have 8 bits, so a transparent entry leaves room for 255 colours.
    const int entries = anyClear ? 255 : 256;
    image.indices.assign(count, 0);
    if (!IndexExactly(input, count, entries, image)) {
        image.palette.clear();
        if (!IndexQuantised(input, count, entries, image)) return false;
    }
    // Empty when every pixel is clear. The palette then becomes black at 0 and the transparent
    // entry at 1, with all indices 1.
    if (image.palette.empty()) image.palette.push_back(GifColorType{0, 0, 0});
    if (anyClear) {
        image.transparent = int(image.palette.size());
        image.palette.push_back(GifColorType{0, 0, 0});
        // This must follow the indexing, which leaves 0 or a quantised colour in the clear pixels.
        for (size_t i = 0; i < count; ++i)
            if (IsClear(input, i)) image.indices[i] = GifPixelType(image.transparent);
    }
    return true;
}

int WriteGif(GifFileType* gif, const EncoderInput& input, const IndexedImage& image) {
    // A GIF colour map has a power of two entries, at least 2. A palette of 5 colours gives 3 bits
    // and a map of 8; one of 256 gives 8 bits.
    int bits = 1;
    while ((1 << bits) < int(image.palette.size())) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return ME_CANNOT_WRITE;
    std::copy(image.palette.begin(), image.palette.end(), map->Colors);
    // Must precede the screen descriptor, because the version is written in the header with it.
    // Graphics control blocks belong to the newer version of the format.
    EGifSetGifVersion(gif, image.transparent != NO_TRANSPARENT_COLOR);
    int result = EGifPutScreenDesc(gif, input.width, input.height, bits, 0, map);
    // giflib has taken its own copy of the map by now, so it can go whether or not the call
    // succeeded.
    GifFreeMapObject(map);
    if (result == GIF_OK && image.transparent != NO_TRANSPARENT_COLOR) {
        // A graphics control block applies to the image that follows it, so it is written before
        // the image descriptor.
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = image.transparent;
        GifByteType block[4] = {};
        const size_t length = EGifGCBToExtension(&control, block);
        result = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block);
    }
    if (result == GIF_OK)
        result = EGifPutImageDesc(gif, 0, 0, input.width, input.height, false, nullptr);
    for (int y = 0; result == GIF_OK && y < input.height; ++y) {
        // EGifPutLine wants a row it may write to. The cast is allowed because the IndexedImage in
        // WriteGifFile is not itself const.
        auto* row =
            const_cast<GifPixelType*>(image.indices.data() + size_t(y) * size_t(input.width));
        result = EGifPutLine(gif, row, input.width);
    }
    return result == GIF_OK ? ME_NONE : ME_CANNOT_WRITE;
}

// Null means the data is not a GIF block; damage further in shows up as an error from Describe or
// Draw.
std::unique_ptr<ImageImporter> OpenGif(const unsigned char* data, size_t size) {
    if (!IsGifBlock(data, size)) return nullptr;
    return std::make_unique<GifImporter>(data, size);
}

int WriteGifFile(const EncoderInput& input, Bytes& output) {
    // GIF stores its sizes in 16 bits, so 65535 is the longest side.
    if (input.width > 0xFFFF || input.height > 0xFFFF) return ME_UNSUPPORTED;
    IndexedImage image;
    if (!MakeIndexed(input, image)) return ME_CANNOT_WRITE;
    // The file is built in a buffer of its own, so output is left untouched on failure.
    Bytes file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, &WriteOutput, &error);
    if (!gif) return ME_CANNOT_WRITE;
    const int result = WriteGif(gif, input, image);
    // Closing writes the trailer and releases the encoder. It therefore runs after a failed
    // WriteGif as well, and its own failure makes the file incomplete.
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (result != ME_NONE || !closed) return ME_CANNOT_WRITE;
    output.insert(output.end(), file.begin(), file.end());
    return ME_NONE;
}

bool GifLinked() {
    // giflib 5 has no run-time version query; its colour-map constructor shows it answers.
    ColorMapObject* map = GifMakeMapObject(2, nullptr);
    const bool linked = map != nullptr;
    if (map) GifFreeMapObject(map);
    return linked;
}

}  // namespace

}  // namespace QOR::Platform::ImageCodecs

// The JPEG 2000 codec exports a function of the same name, so the two cannot be linked into one
// module.
extern "C" __attribute__((visibility("default"))) const QOR::Platform::ImageCodecs::LibraryCodec*
qor_image_codec(uint64_t (*maxPixels)()) {
    using namespace QOR::Platform::ImageCodecs;
    static constexpr LibraryCodec CODEC = {&OpenGif, &WriteGifFile, &GifLinked};
    return HandOutCodec(CODEC, maxPixels);
}
