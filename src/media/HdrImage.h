// HdrImage: the codec of Radiance HDR images (".hdr", ".rgbe", ".xyze"), which the image
// service uses to import and export float images. It knows nothing of engine images: an
// HdrImage is a width, a height and width x height triples of 32-bit floats, row after row,
// with the header's format text, gamma and exposure. One object serves one read or one
// write.
//
// File format: the line "#?RADIANCE", header lines up to an empty line (comments begin with
// '#'; "FORMAT=", "GAMMA=" and "EXPOSURE=" are read, others ignored), the resolution line
// "-Y <height> +X <width>" (scanlines from the top down, pixels from left to right), then
// the pixels as 4 bytes each: R, G, B mantissas (X, Y, Z for ".xyze") and a shared exponent
// E, the triple being (R, G, B) x 2^(E - 136), or black for E = 0. A scanline of 8 to 32767
// pixels may be run-length encoded: the bytes 2, 2, width / 256, width % 256, then four
// planes (all R, all G, all B, all E) of runs: a count above 128 repeats the next byte
// count - 128 times, a count of 1 to 128 is followed by that many literal bytes. Other
// widths, and files whose first scanline lacks the marker, hold the pixels flat.
//
// Reading refuses what cannot be right before it allocates: sizes that are not positive, a
// float array of 2^30 bytes / 4 or more, or more pixels than the remaining data could hold.
// Failures are false or null results with an error record (what went wrong and at which
// byte) for the caller; the codec logs nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "system/ImportError.h"

namespace QOR {

class ByteReader;

class HdrImage {
public:
    static constexpr const char* DEFAULT_FORMAT = "32-bit_rle_rgbe";
    // Longest header line, and longest format text.
    static constexpr int MAX_LINE = 512;
    // Widths that scanlines may run-length encode.
    static constexpr int MIN_RLE_WIDTH = 8;
    static constexpr int MAX_RLE_WIDTH = 0x7FFF;

    // Empty: no pixels, 0 x 0, the default format, gamma and exposure 1.
    HdrImage();
    // Over width x height float triples held in a buffer made with new unsigned char[]; the
    // object deletes them when it owns them.
    HdrImage(int width, int height, unsigned char* pixels, bool ownsPixels);
    ~HdrImage();
    HdrImage(const HdrImage&) = delete;
    HdrImage& operator=(const HdrImage&) = delete;

    // With bottomUp, scanline s of the file (0 at the top) is row height - 1 - s of the
    // array, else row s. Null on any failure (a missing file, a bad header or pixels); error,
    // when given, then receives the reason and the byte offset.
    static std::unique_ptr<HdrImage> ReadFile(const std::string& path, bool bottomUp,
                                              ImportError* error = nullptr);
    // Null also for no data or a size of 0.
    static std::unique_ptr<HdrImage> ReadMemory(const char* data, int32_t size, bool bottomUp,
                                                ImportError* error = nullptr);
    // Writes the header and run-length scanlines; false without an image or pixels, or when
    // the file cannot be opened or a write fails (a partial file stays).
    static bool WriteFile(const std::string& path, const HdrImage* image, bool bottomUp);

    // The readers fill error, when given, as they fail.
    static bool ReadHeader(ByteReader& reader, HdrImage& image, ImportError* error = nullptr);
    static bool WriteHeader(FILE* file, const HdrImage& image);
    // The image's pixel array must hold width x height triples.
    static bool ReadPixels(ByteReader& reader, HdrImage& image, bool bottomUp,
                           ImportError* error = nullptr);
    static bool ReadPixelsRLE(ByteReader& reader, HdrImage& image, bool bottomUp,
                              ImportError* error = nullptr);
    static bool WritePixels(FILE* file, const HdrImage& image, bool bottomUp);
    static bool WritePixelsRLE(FILE* file, const HdrImage& image, bool bottomUp);

    // One pixel to its 4 bytes and back. Negative components and NaN count as 0; values too
    // large for the exponent byte are written as the largest value it can hold.
    static void Encode(const float* rgb, unsigned char* rgbe);
    static void Decode(const unsigned char* rgbe, float* rgb);
    // Run-length codes of one plane of count bytes, appended to output.
    static void EncodePlane(const unsigned char* plane, int count, std::string& output);

    // The pixel buffer; with take, the caller owns it from now on.
    unsigned char* TakePixels(bool take);
    const float* GetPixels() const { return reinterpret_cast<const float*>(m_pixels); }
    float* GetPixels() { return reinterpret_cast<float*>(m_pixels); }

    const std::string& GetFormat() const { return m_format; }
    float GetGamma() const { return m_gamma; }
    float GetExposure() const { return m_exposure; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    // Allocates the pixel array after checking the size against the limit and the bytes
    // left in the reader.
    bool AllocatePixels(const ByteReader& reader, ImportError* error);

    std::string m_format = DEFAULT_FORMAT;
    float m_gamma = 1.0f;
    float m_exposure = 1.0f;
    int32_t m_width = 0;
    int32_t m_height = 0;
    unsigned char* m_pixels = nullptr;
    bool m_ownsPixels = true;
};

}  // namespace QOR
