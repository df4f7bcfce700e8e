/*
 * Reads and writes Radiance pictures, converting between 4-byte shared-exponent pixels in the file
 * and three floats per pixel in memory. Reading runs in a fixed order: ReadHeader sets the size,
 * AllocatePixels checks it against the data left and makes the array, and ReadPixelsRLE fills it,
 * turning to ReadPixels for flat data. Writing mirrors this, with Encode and EncodePlane producing
 * what Decode and the run loop take apart. The reader's position links the reading steps, and
 * RowOf alone decides which array row a scanline belongs to.
 */
#include "media/HdrImage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/ByteReader.h"
#include "platform/ByteCursor.h"
#include "system/System.h"

namespace QOR {

namespace {

constexpr const char* SIGNATURE = "#?RADIANCE\n";
// The count includes the line feed, so a first line that goes on after the word does not match.
constexpr size_t SIGNATURE_LENGTH = 11;
// A float array of this many bytes or more is not allocated.
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t(0x40000000) * 4;
// Bytes of the shortest possible run-length scanline: the marker and, for each of the four
// planes, one 2-byte run for every 127 pixels.
uint64_t ShortestScanline(int width) { return 4 + 8 * ((uint64_t(width) + 126) / 127); }

bool IsRleWidth(int width) {
    return width >= HdrImage::MIN_RLE_WIDTH && width <= HdrImage::MAX_RLE_WIDTH;
}

// Row of the array that holds file scanline s.
int32_t RowOf(int32_t s, int32_t height, bool bottomUp) { return bottomUp ? height - 1 - s : s; }

// The value after "KEY", read as " = %f"; -1 when there is no number.
float ReadSetting(const char* text) {
    float value = 0;
    // A blank in the format matches any amount of white space, none included, so "=2.2" and " =
    // 2.2" both give 2.2.
    return std::sscanf(text, " = %f", &value) == 1 ? value : -1.0f;
}

// Parses " -Y <height> +X <width>": spaces, the two axis words and two decimal numbers that
// fit an int. Only the top-down, left-to-right orientation is read.
bool ParseResolution(const char* text, int32_t& height, int32_t& width) {
    // Both helpers advance text itself, so each call in the chain below goes on where the last one
    // stopped. " -Y 512 +X 1024" gives the height 512 and the width 1024.
    const auto axis = [&text](const char* word) {
        while (*text == ' ' || *text == '\t') ++text;
        if (std::strncmp(text, word, 2) != 0) return false;
        text += 2;
        return true;
    };
    const auto number = [&text](int32_t& value) {
        while (*text == ' ' || *text == '\t') ++text;
        // strtol would skip further kinds of white space by itself, line feeds included; the test
        // requires a digit or sign right here. Signed values pass, and AllocatePixels refuses
        // those below 1.
        if (!(*text >= '0' && *text <= '9') && *text != '-' && *text != '+') return false;
        char* end = nullptr;
        // strtol sets errno on a range error but does not clear it on success, so an older value
        // must go first.
        errno = 0;
        const long parsed = std::strtol(text, &end, 10);
        // Where long has 64 bits, a number can fit it and still be too large for int32_t, hence
        // the two explicit bounds.
        if (end == text || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
            return false;
        value = int32_t(parsed);
        text = end;
        return true;
    };
    return axis("-Y") && number(height) && axis("+X") && number(width);
}

// Records a failure when the caller asked for it; answers false for the read.
bool Fail(ImportError* error, ImportError::Code code, int64_t offset, const std::string& text) {
    if (error) error->Set(code, offset, text);
    return false;
}

}  // namespace

HdrImage::HdrImage() = default;

// The pixels are width * height * 3 floats held in a byte array. When ownsPixels is set they must
// come from new unsigned char[], because the destructor frees them with delete[].
HdrImage::HdrImage(int width, int height, unsigned char* pixels, bool ownsPixels)
    : m_width(width), m_height(height), m_pixels(pixels), m_ownsPixels(ownsPixels) {}

HdrImage::~HdrImage() {
    if (m_ownsPixels) delete[] m_pixels;
}

unsigned char* HdrImage::TakePixels(bool take) {
    // After taking, the caller must delete[] the array, but this image still points to it and must
    // not be used for pixels once it is freed. With take false the array is only lent.
    if (take) m_ownsPixels = false;
    return m_pixels;
}

// ---- Pixels -------------------------------------------------------------------------------

void HdrImage::Encode(const float* rgb, unsigned char* rgbe) {
    float c[3];
    for (int i = 0; i < 3; ++i) {
        const float v = rgb[i];
        // Infinity becomes a finite value near the largest float, because the scale below divides
        // by the brightest component.
        c[i] = v > 0 ? (std::isfinite(v) ? v : 3.4e38f) : 0.0f;  // NaN and negatives are 0
    }
    const float v = std::max({c[0], c[1], c[2]});
    // Four zero bytes stand for black. Values from 1e-32 up have an exponent of -106 or more, so
    // their exponent byte is at least 22 and never collides with the 0 that Decode takes as black.
    if (v < 1e-32f) {
        std::memset(rgbe, 0, 4);
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent);
    // The scale is 2 to the power 8 - exponent, which brings the brightest component into 128 to
    // 255. For (1, 0.5, 0.25) frexp gives 0.5 and exponent 1, so the scale is 128 and the bytes
    // are 128, 64, 32 and 129.
    float scale = mantissa * 256.0f / v;
    // Exponent 128 would need the byte value 256, which wraps to 0 and would read back as black.
    if (exponent > 127) {  // beyond the exponent byte: the largest value it holds
        exponent = 127;
        scale = std::ldexp(256.0f, -127);
    }
    for (int i = 0; i < 3; ++i) {
        // With the exponent held at 127 the scaled value can pass 255: 3.4e38 gives about 511. The
        // limit keeps it from wrapping in the byte.
        const float scaled = std::min(c[i] * scale, 255.0f);
        rgbe[i] = static_cast<unsigned char>(static_cast<int>(scaled) & 0xFF);
    }
    rgbe[3] = static_cast<unsigned char>(exponent + 128);
}

void HdrImage::Decode(const unsigned char* rgbe, float* rgb) {
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // 136 is the exponent bias of 128 plus the 8 bits by which Encode scaled up. The bytes 128,
    // 64, 32, 129 get the factor 2 to the power -7 and return to 1, 0.5 and 0.25.
    const float f = std::ldexp(1.0f, int(rgbe[3]) - 136);
    rgb[0] = float(rgbe[0]) * f;
    rgb[1] = float(rgbe[1]) * f;
    rgb[2] = float(rgbe[2]) * f;
}

// Appends one plane as records: a byte above 128 means that the next byte repeats (value - 128)
// times, and 1 to 128 means that many literal bytes follow. The plane 5 5 5 5 7 becomes 132 5 1 7.
// An empty plane adds nothing.
void HdrImage::EncodePlane(const unsigned char* plane, int count, std::string& output) {
    constexpr int MIN_RUN = 4;
    int cur = 0;
    while (cur < count) {
        int beg = cur, run = 0, old = 0;
        // Looks ahead for the next run of at least MIN_RUN equal bytes. Afterwards beg is where it
        // starts, or count when there is none, and old is the length of the short run just before
        // beg.
        while (run < MIN_RUN && beg < count) {
            beg += run;
            old = run;
            run = 1;
            while (beg + run < count && run < 127 && plane[beg + run] == plane[beg]) ++run;
        }
        // A short run right at the current position is worth a run record too.
        if (old > 1 && old == beg - cur) {
            output += char(128 + old);
            output += char(plane[cur]);
            cur = beg;
        }
        while (cur < beg) {
            // The bytes before the run go out literally, split because one record holds at most
            // 128.
            const int n = std::min(beg - cur, 128);
            output += char(n);
            output.append(reinterpret_cast<const char*>(plane + cur), size_t(n));
            cur += n;
        }
        // The search can also end at the end of the plane with a shorter run and beg equal to
        // count; plane[beg] must not be read then.
        if (run >= MIN_RUN) {
            output += char(128 + run);
            output += char(plane[beg]);
            cur += run;
        }
    }
}

// ---- Reading ------------------------------------------------------------------------------

bool HdrImage::ReadHeader(ByteReader& reader, HdrImage& image, ImportError* error) {
    char line[MAX_LINE + 1];
    if (!reader.ReadLineInto(line, MAX_LINE) ||
        std::strncmp(line, SIGNATURE, SIGNATURE_LENGTH) != 0)
        return Fail(error, ImportError::BAD_HEADER, 0, "the first line is not #?RADIANCE");
    for (;;) {
        if (!reader.ReadLineInto(line, MAX_LINE))
            return Fail(error, ImportError::TRUNCATED, reader.GetPosition(),
                        "the header has no empty line at its end");
        if (line[0] == '\n') break;
        // Comment lines are passed over, and so are settings with other keys, which match no
        // branch below.
        if (line[0] == '#') continue;
        if (std::strncmp(line, "FORMAT", 6) == 0) {
            char format[MAX_LINE + 1] = {};
            // The text ends at the first white space, so the line feed is left out. Without a
            // value the image keeps the format it had.
            if (std::sscanf(line + 6, " = %512s", format) == 1) image.m_format = format;
        } else if (std::strncmp(line, "GAMMA", 5) == 0) {
            image.m_gamma = ReadSetting(line + 5);
        } else if (std::strncmp(line, "EXPOSURE", 8) == 0) {
            image.m_exposure = ReadSetting(line + 8);
        }
    }
    // Remembered before the line is read, so that both errors below point to its start.
    const int32_t resolution = reader.GetPosition();
    if (!reader.ReadLineInto(line, MAX_LINE))
        return Fail(error, ImportError::TRUNCATED, resolution, "the resolution line is missing");
    if (!ParseResolution(line, image.m_height, image.m_width))
        return Fail(error, ImportError::UNSUPPORTED, resolution,
                    "the resolution line is not -Y <height> +X <width>");
    return true;
}

bool HdrImage::AllocatePixels(const ByteReader& reader, ImportError* error) {
    const std::string size = std::to_string(m_width) + " x " + std::to_string(m_height);
    if (m_width < 1 || m_height < 1)
        return Fail(error, ImportError::BAD_DATA, reader.GetPosition(),
                    "the image size " + size + " is not positive");
    const uint64_t count = uint64_t(m_width) * uint64_t(m_height);
    if (count * 3 * sizeof(float) >= MAX_PIXEL_BYTES)
        return Fail(error, ImportError::BAD_DATA, reader.GetPosition(),
                    "the image size " + size + " is too large");
    const uint64_t left = uint64_t(reader.GetSize() - reader.GetPosition());
    // The fewest bytes that the pixels could take, so that a header promising more than the data
    // can hold is refused before the array is made. For a width of 128 ShortestScanline gives 4 +
    // 8 * 2 = 20 bytes, since each plane needs two runs.
    const uint64_t least =
        IsRleWidth(m_width) ? uint64_t(m_height) * ShortestScanline(m_width) : count * 4;
    if (least > left)
        return Fail(error, ImportError::TRUNCATED, reader.GetSize(),
                    "the data ends before the pixels of a " + size + " image");
    // An array the image owned is replaced; a borrowed one is left to its owner.
    if (m_ownsPixels) delete[] m_pixels;
    m_pixels = new unsigned char[size_t(count * 3 * sizeof(float))];
    m_ownsPixels = true;
    return true;
}

// Reads four bytes per pixel without any scanline marker. AllocatePixels must have run before, and
// the reader must stand at the first pixel.
bool HdrImage::ReadPixels(ByteReader& reader, HdrImage& image, bool bottomUp, ImportError* error) {
    if (!image.m_pixels) return false;
    const uint64_t count = uint64_t(image.m_width) * uint64_t(image.m_height);
    const uint64_t left = uint64_t(reader.GetSize() - reader.GetPosition());
    if (count * 4 > left)
        return Fail(error, ImportError::TRUNCATED, reader.GetSize(),
                    "the data ends before the last flat pixel");
    Platform::ByteCursor cursor(reader.GetData() + reader.GetPosition(), uint32_t(count * 4));
    float* pixels = image.GetPixels();
    for (int32_t s = 0; s < image.m_height; ++s) {
        float* row =
            pixels + size_t(RowOf(s, image.m_height, bottomUp)) * size_t(image.m_width) * 3;
        // The length check above covers every scanline, so this view cannot come back null.
        const auto* bytes =
            reinterpret_cast<const unsigned char*>(cursor.View(uint32_t(image.m_width) * 4));
        for (int32_t x = 0; x < image.m_width; ++x) Decode(bytes + x * 4, row + x * 3);
    }
    // The pixels were read through a cursor of their own, so the reader is moved past them only
    // now.
    reader.Skip(int32_t(count * 4));
    return true;
}

bool HdrImage::ReadPixelsRLE(ByteReader& reader, HdrImage& image, bool bottomUp,
                             ImportError* error) {
    const int32_t width = image.m_width, height = image.m_height;
    if (!IsRleWidth(width)) return ReadPixels(reader, image, bottomUp, error);
    if (!image.m_pixels) return false;
    const uint32_t start = uint32_t(reader.GetPosition());
    // A separate cursor leaves the reader at the first pixel until all scanlines are read, which
    // is what lets the flat case below start over from there.
    Platform::ByteCursor cursor(reader.GetData() + start, uint32_t(reader.GetSize()) - start);
    const auto fail = [&](ImportError::Code code, uint32_t at, const std::string& text) {
        // Cursor positions count from the first pixel; adding start turns them into offsets in the
        // whole data.
        return Fail(error, code, int64_t(start) + at, text);
    };
    const auto truncated = [&](int32_t s) {
        return fail(ImportError::TRUNCATED, cursor.GetFailurePosition(),
                    "the data ends inside scanline " + std::to_string(s));
    };
    // Holds one scanline as four planes in a row, each with one byte of every pixel, and is reused
    // for the next.
    std::vector<unsigned char> planes(size_t(width) * 4);
    float* pixels = image.GetPixels();
    for (int32_t s = 0; s < height; ++s) {
        const uint32_t markerAt = cursor.GetPosition();
        unsigned char marker[4];
        if (!cursor.Read(marker, 4)) return truncated(s);
        // A marker is 2, 2 and then the width, high byte first. The width has 15 bits, so a set
        // top bit in the third byte means that these are pixel bytes.
        if (marker[0] != 2 || marker[1] != 2 || (marker[2] & 0x80) != 0) {
            // Flat data: only a file whose first scanline lacks the marker holds it.
            // The four bytes are the first pixel.
            if (s != 0)
                return fail(ImportError::BAD_DATA, markerAt,
                            "scanline " + std::to_string(s) + " has no run-length marker");
            return ReadPixels(reader, image, bottomUp, error);
        }
        // Bytes 4 and 0 stand for 4 << 8 = 1024. The planes are sized for the header's width, so
        // another one cannot be accepted.
        if ((marker[2] << 8 | marker[3]) != width)
            return fail(ImportError::BAD_DATA, markerAt,
                        "scanline " + std::to_string(s) + " gives another width");
        for (int p = 0; p < 4; ++p) {
            unsigned char* plane = planes.data() + size_t(p) * size_t(width);
            int32_t filled = 0;
            while (filled < width) {
                const uint32_t runAt = cursor.GetPosition();
                uint8_t count = 0;
                if (!cursor.ReadU8(count)) return truncated(s);
                // Checked before anything is stored, so no run writes past its plane or spills
                // into the next. With width 10 and 8 bytes filled, a count of 131 means 3 repeats
                // where only 2 fit, and the read fails. Refusing 0 keeps every record advancing.
                if (count == 0 || (count > 128 ? count - 128 : count) > width - filled)
                    return fail(ImportError::BAD_DATA, runAt,
                                "a run of scanline " + std::to_string(s) +
                                    " is empty or longer than its plane");
                if (count > 128) {
                    const int32_t n = count - 128;
                    uint8_t value = 0;
                    if (!cursor.ReadU8(value)) return truncated(s);
                    std::memset(plane + filled, value, size_t(n));
                    filled += n;
                } else {
                    if (!cursor.Read(plane + filled, count)) return truncated(s);
                    filled += count;
                }
            }
        }
        float* row = pixels + size_t(RowOf(s, height, bottomUp)) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            // Gathers pixel x again from the four planes, undoing the split that WritePixelsRLE
            // makes.
            const unsigned char rgbe[4] = {planes[size_t(x)], planes[size_t(width + x)],
                                           planes[size_t(2 * width + x)],
                                           planes[size_t(3 * width + x)]};
            Decode(rgbe, row + x * 3);
        }
    }
    // Leaves the reader just behind the last scanline; after a failure it still stands at the
    // first pixel.
    reader.Skip(int32_t(cursor.GetPosition()));
    return true;
}

std::unique_ptr<HdrImage> HdrImage::ReadMemory(const char* data, int32_t size, bool bottomUp,
                                               ImportError* error) {
    if (!data || size <= 0) {
        Fail(error, ImportError::TRUNCATED, 0, "there is no data");
        return nullptr;
    }
    // The reader borrows data, which is needed only during this call, as the image gets an array
    // of its own. Byte order plays no part because only single bytes and text are read.
    ByteReader reader(data, size, false);
    auto image = std::make_unique<HdrImage>();
    // The order matters: the array's size comes from the header, and the pixels need the array.
    // The first step that fails has recorded the error, and the partly filled image is freed on
    // return.
    if (!ReadHeader(reader, *image, error) || !image->AllocatePixels(reader, error) ||
        !ReadPixelsRLE(reader, *image, bottomUp, error))
        return nullptr;
    return image;
}

std::unique_ptr<HdrImage> HdrImage::ReadFile(const std::string& path, bool bottomUp,
                                             ImportError* error) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (!System::LoadFileLocal(path.c_str(), bytes, length)) {
        Fail(error, ImportError::CANNOT_READ, ImportError::NO_OFFSET, "cannot read " + path);
        return nullptr;
    }
    // Frees the file's bytes on every path below, and only after ReadMemory has returned.
    const std::unique_ptr<char[]> owner(bytes);
    if (length > uint32_t(INT32_MAX)) {
        Fail(error, ImportError::BAD_DATA, ImportError::NO_OFFSET, "the file is too large");
        return nullptr;
    }
    return ReadMemory(bytes, int32_t(length), bottomUp, error);
}

// ---- Writing ------------------------------------------------------------------------------

bool HdrImage::WriteHeader(FILE* file, const HdrImage& image) {
    // The chain stops at the first print that fails. The line feed that opens the last print makes
    // the empty line at which ReadHeader stops looking for settings.
    return System::Fprintf(file, "#?RADIANCE\n") > 0 &&
           System::Fprintf(file, "# Made with QOR3D\n") > 0 &&
           System::Fprintf(file, "%s=%s\n", "FORMAT", image.m_format.c_str()) > 0 &&
           System::Fprintf(file, "%s=%f\n", "GAMMA", double(image.m_gamma)) > 0 &&
           System::Fprintf(file, "%s=%f\n", "EXPOSURE", double(image.m_exposure)) > 0 &&
           System::Fprintf(file, "\n-Y %d +X %d\n", image.m_height, image.m_width) > 0;
}

bool HdrImage::WritePixels(FILE* file, const HdrImage& image, bool bottomUp) {
    std::vector<unsigned char> bytes(size_t(image.m_width) * 4);
    for (int32_t s = 0; s < image.m_height; ++s) {
        const float* row = image.GetPixels() +
                           size_t(RowOf(s, image.m_height, bottomUp)) * size_t(image.m_width) * 3;
        for (int32_t x = 0; x < image.m_width; ++x) Encode(row + x * 3, &bytes[size_t(x) * 4]);
        // A short count means that the scanline did not reach the file whole, and writing stops
        // there.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    }
    return true;
}

bool HdrImage::WritePixelsRLE(FILE* file, const HdrImage& image, bool bottomUp) {
    const int32_t width = image.m_width;
    // Widths that the run-length form does not cover are stored flat; ReadPixelsRLE applies the
    // same test and so expects the same form.
    if (!IsRleWidth(width)) return WritePixels(file, image, bottomUp);
    std::vector<unsigned char> planes(size_t(width) * 4);
    std::string scanline;
    for (int32_t s = 0; s < image.m_height; ++s) {
        const float* row =
            image.GetPixels() + size_t(RowOf(s, image.m_height, bottomUp)) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            unsigned char rgbe[4];
            Encode(row + x * 3, rgbe);
            // The bytes are split into planes because equal neighbours are more common within one
            // component than across a pixel, which gives EncodePlane longer runs.
            for (int p = 0; p < 4; ++p) planes[size_t(p) * size_t(width) + size_t(x)] = rgbe[p];
        }
        // The assignment also drops the previous scanline. The width goes high byte first, so 1024
        // is written as 4 and 0.
        scanline.assign({char(2), char(2), char(width >> 8), char(width & 0xFF)});
        for (int p = 0; p < 4; ++p)
            EncodePlane(planes.data() + size_t(p) * size_t(width), width, scanline);
        if (std::fwrite(scanline.data(), 1, scanline.size(), file) != scanline.size()) return false;
    }
    return true;
}

bool HdrImage::WriteFile(const std::string& path, const HdrImage* image, bool bottomUp) {
    if (!image || !image->m_pixels || image->m_width < 1 || image->m_height < 1) return false;
    FILE* file = System::Fopen(path.c_str(), "wb");
    if (!file) return false;
    // The result is kept rather than returned at once, so that the file is closed after a failed
    // write too.
    const bool written = WriteHeader(file, *image) && WritePixelsRLE(file, *image, bottomUp);
    // Buffered bytes may reach the disk only on closing, so an error here also counts as a failed
    // write.
    const bool closed = System::Fclose(file) == 0;
    return written && closed;
}

}  // namespace QOR
