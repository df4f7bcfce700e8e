// Media: the component through which images (and, with the movie services, movies and sound)
// enter and leave the system. The image half reads PNG, JPEG, TIFF, GIF, JPEG 2000, TGA, BMP,
// PSD and SGI data from memory and writes the same formats to files, over libpng,
// libjpeg-turbo, libtiff, giflib, OpenJPEG and stb_image / stb_image_write, with a reader and
// writer of our own for SGI and a writer of our own for PSD. PICT and QTIF files have neither a
// reader nor a writer here.
//
// Importers mirror what the image service needs: Describe reads the header (size and the
// layout of the pixels it will deliver), the caller allocates, Draw decodes. Every decoder
// checks the declared size against GetMaxImagePixels before it allocates anything of that
// size, and reads only inside the block it was given; failures are error codes (MediaError),
// never a crash. Exporters are opened once per file type and keep their settings (quality,
// depth) from one export to the next.
//
// The movie half opens movie files (or the bytes of one held in memory, such as an archive
// member) over FFmpeg, decodes their frames to RGBA at a size the caller picks, and encodes
// RGBA frames into a movie file whose container follows the file's extension. The audio half
// decodes the sound of such files (and of audio files) to 16-bit samples at 44,100 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QOR::Platform {

// ---- Results ------------------------------------------------------------------------------

enum MediaError : int {
    ME_NONE = 0,
    ME_UNKNOWN_FORMAT = 1,  // no codec recognises the data
    ME_BAD_HEADER = 2,      // the header cannot be read or contradicts itself
    ME_TOO_LARGE = 3,       // the declared size is 0, negative or above the pixel limit
    ME_BAD_DATA = 4,        // the pixel data is damaged or shorter than the header says
    ME_UNSUPPORTED = 5,     // a valid variant of the format that is not read or written here
    ME_CANNOT_WRITE = 6,    // the file cannot be created or written completely
    ME_NO_WRITER = 7,       // the file type has no writer
    ME_BAD_ARGUMENT = 8,    // no pixels, an empty size or an unknown layout
    ME_END_OF_DATA = 9,     // a movie has no further frame (rewind to go on)
    ME_NO_ENCODER = 10,     // no video encoder of the kind needed is available
};

// ---- The image half -----------------------------------------------------------------------

// Byte order of the pixels that pass: one grey byte, or three or four colour bytes in the
// order of the name. Rows are packed (width x bytes per pixel, no padding), top row first.
enum class PixelLayout : uint8_t {
    GREY8,
    RGB8,
    BGR8,
    BGRA8,
    RGBA8
};
int BytesPerPixel(PixelLayout layout);

// Largest width x height that a decoder accepts (a pixel count, whatever the layout).
constexpr uint64_t DEFAULT_MAX_IMAGE_PIXELS = uint64_t(1) << 28;
void SetMaxImagePixels(uint64_t count);
uint64_t GetMaxImagePixels();

// Whether every image library of the program answers with the interface version it was built
// against; the names of those that do not are appended to missing (separated by ", "). The
// libraries of the codec modules (TIFF, GIF, JPEG 2000) are checked when each is loaded.
bool CheckImageCodecs(std::string& missing);

struct ImageDescription {
    int width = 0;
    int height = 0;
    // GREY8 for grey without alpha, BGRA8 for anything with alpha (an alpha channel, a
    // transparent palette entry or colour), BGR8 for the rest.
    PixelLayout layout = PixelLayout::BGR8;
    // Set by the caller before Describe when RGBA8 serves as well as BGRA8: an importer may
    // then give RGBA8 where it would give BGRA8, when that spares it a reordering.
    bool rgbaAccepted = false;
};

class ImageImporter {
public:
    virtual ~ImageImporter() = default;
    // Reads the header; ME_NONE when the description holds a size within the pixel limit.
    virtual int Describe(ImageDescription& description) = 0;
    // After a successful Describe: height rows of width x BytesPerPixel(layout) bytes, top
    // row first, into pixels. Palettes are expanded and 16-bit samples reduced to their high
    // byte; an animated image gives its first frame.
    virtual int Draw(unsigned char* pixels) = 0;
};

// The importer of a block, which it borrows (the block must outlive it): chosen by the
// block's signature, else (for TGA, which has none) by the extension of name. Null, with
// ME_UNKNOWN_FORMAT in error, when no codec reads it.
std::unique_ptr<ImageImporter> OpenImageImporter(const void* data, size_t size,
                                                 const std::string& name, int& error);

enum class ImageFileType : uint8_t {
    PSD,
    QTIF,
    JPEG,
    JP2,
    TIFF,
    TGA,
    BMP,
    PNG,
    PICT,
    GIF,
    SGI
};

class ImageExporter {
public:
    // Quality settings: LOSSLESS is refused by lossy writers (JPEG), MAXIMUM is accepted by
    // all. Writers that are always lossless accept every value.
    static constexpr int QUALITY_LOSSLESS = 1024;
    static constexpr int QUALITY_MAXIMUM = 1023;
    static constexpr int QUALITY_DEFAULT = 768;
    // Depth settings: AUTOMATIC writes the channels the pixels have; 24 drops alpha, 32
    // keeps it, GREY writes grey levels (colour pixels by their luma).
    static constexpr int DEPTH_AUTOMATIC = 0;
    static constexpr int DEPTH_GREY = 40;

    explicit ImageExporter(ImageFileType type) : m_type(type) {}

    ImageFileType GetType() const { return m_type; }
    // No writer here shows a settings dialog: fixed settings stand in for one.
    bool HasSettingsDialog() const { return false; }
    // False, the setting unchanged, for a value the writer cannot honour.
    bool SetQuality(int quality);
    int GetQuality() const { return m_quality; }
    // 8 and DEPTH_GREY, 24, 32 or DEPTH_AUTOMATIC; false for anything else.
    bool SetDepth(int depth);
    int GetDepth() const { return m_depth; }

    // Writes the pixels (rows top first) to the file at path, replacing it.
    int Export(const unsigned char* pixels, int width, int height, PixelLayout layout,
               const std::string& path) const;

private:
    ImageFileType m_type;
    int m_quality = QUALITY_DEFAULT;
    int m_depth = DEPTH_AUTOMATIC;
};

// The exporter of a file type, or null (ME_NO_WRITER) for PICT and QTIF.
std::unique_ptr<ImageExporter> OpenImageExporter(ImageFileType type);

// The two pixel-order conversions of 32-bit pixels, in place over count pixels: swap the
// first and third byte of each (BGRA <-> RGBA), and reverse the four bytes (ARGB <-> BGRA).
void SwapFirstAndThird(unsigned char* pixels, size_t count);
void ReversePixelBytes(unsigned char* pixels, size_t count);

// ---- The movie half -----------------------------------------------------------------------

// The longest side that a decoded or encoded frame may have; its pixel count is also held to
// GetMaxImagePixels.
constexpr int MAX_MOVIE_SIDE = 16384;

class MovieDecoder {
public:
    virtual ~MovieDecoder() = default;
    // The size of the pictures in the file.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Frames per second as the file states it (0 when it states none).
    virtual double GetFrameRate() const = 0;
    // Length in milliseconds (0 when unknown).
    virtual int64_t GetDurationMs() const = 0;
    // The size of the pictures that ReadFrame delivers (the file's size until set); false,
    // nothing changed, for an empty size or one above MAX_MOVIE_SIDE.
    virtual bool SetOutputSize(int width, int height) = 0;
    // Decodes the next frame into rgba: output height rows of output width x 4 bytes, the
    // picture scaled to fill them, top row first (bottom row first with bottomUp). Its time
    // from the start of the movie, in milliseconds, goes to timeMs. ME_END_OF_DATA after the
    // last frame; ME_BAD_DATA when the stream cannot be decoded further.
    virtual int ReadFrame(unsigned char* rgba, bool bottomUp, int64_t& timeMs) = 0;
    // Back to the first frame; false when the file cannot seek.
    virtual bool Rewind() = 0;
};

// A decoder over the file at path, or over bytes (taken over; name gives the format a hint
// through its extension). Null, with the reason in error, when no video stream can be read.
std::unique_ptr<MovieDecoder> OpenMovieFile(const std::string& path, int& error);
std::unique_ptr<MovieDecoder> OpenMovieMemory(std::vector<unsigned char> bytes,
                                              const std::string& name, int& error);

class MovieEncoder {
public:
    virtual ~MovieEncoder() = default;
    // The size of the encoded pictures: the frames' size rounded up to even numbers.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The encoder chosen ("h264" or "mpeg4" by the codec's short name).
    virtual const char* GetCodecName() const = 0;
    // Encodes one frame of the size given at opening: height rows of width x 4 RGBA bytes,
    // top row first. A frame of odd size is padded by repeating its last column and row.
    virtual int AddFrame(const unsigned char* rgba) = 0;
    // Encodes what the encoder still holds and completes the file; ME_NONE when it is whole.
    virtual int Finish() = 0;
};

// An encoder writing width x height frames at framesPerSecond (1 to 1000) to a new file at
// path, the container chosen by the path's extension: H.264 when that encoder is present,
// else MPEG-4 Part 2. Null, with the reason in error, when the file cannot be made.
std::unique_ptr<MovieEncoder> OpenMovieEncoder(const std::string& path, int width, int height,
                                               int framesPerSecond, int& error);

// ---- The audio half -----------------------------------------------------------------------

constexpr int AUDIO_SAMPLE_RATE = 44100;

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // 1 (mono) or 2 (stereo), as asked at opening.
    virtual int GetChannels() const = 0;
    // Decodes up to frameCount frames of interleaved signed 16-bit samples at
    // AUDIO_SAMPLE_RATE into samples; answers the frames written. end turns true when the
    // sound has no further frame (the frames written are still valid).
    virtual int ReadFrames(int16_t* samples, int frameCount, bool& end) = 0;
    // Back to the first frame; false when the file cannot seek.
    virtual bool Rewind() = 0;
};

// A decoder of the first audio stream of the file at path or of bytes (taken over; name
// hints the format), mixed to channels (1 or 2). Null with the reason in error.
std::unique_ptr<AudioDecoder> OpenAudioFile(const std::string& path, int channels, int& error);
std::unique_ptr<AudioDecoder> OpenAudioMemory(std::vector<unsigned char> bytes,
                                              const std::string& name, int channels, int& error);

}  // namespace QOR::Platform
