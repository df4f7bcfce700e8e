/*
 * Owns a block of pixels with its format and bounds, keeps the active image catalog in step with
 * the image's name and life, resamples pixel rows and moves images to and from streams. The
 * constructors and Load set format, bounds and pixel count together, and the raw byte size is
 * derived from them, so these members must change as a set. The pixel buffer is an array the image
 * frees itself. Resampling works on plain memory, apart from any image: it pulls rows through a
 * width pass and then a height pass. Save, Load and GetDiskUsed share one record layout that
 * depends on the stream version.
 */
#include "graphics/Image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "graphics/ImageCatalog.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Image, "QOR.Image", Object)
QOR_IMPLEMENT_FACTORY(Image)
QOR_REGISTER_FACTORY(Image)

const int Image::BYTES_PER_PIXEL[IT_QUANTITY] = {3, 4, 4, 4, 4,  3,  4,  12, 16, 4,
                                                 3, 4, 1, 1, 12, 16, 12, 16, 12, 16};
// This table, BYTES_PER_PIXEL and FORMAT_NAMES are indexed by the same format number, so a new
// format needs an entry at the same place in all three. Bytes do not follow from the names:
// IT_RGB16 takes 12 bytes, 4 for each of 3 components, just like IT_RGB32. Cube entries describe
// one pixel of one face.
const int Image::COMPONENTS_PER_PIXEL[IT_QUANTITY] = {3, 4, 1, 1, 1, 3, 4, 3, 4, 4,
                                                      3, 4, 1, 1, 3, 4, 3, 4, 3, 4};
const char* const Image::FORMAT_NAMES[IT_QUANTITY] = {
    "IT_RGB888",      "IT_RGBA8888",      "IT_DEPTH16",     "IT_DEPTH24",    "IT_DEPTH32",
    "IT_CUBE_RGB888", "IT_CUBE_RGBA8888", "IT_RGB32",       "IT_RGBA32",     "IT_ARGB8888",
    "IT_BGR888",      "IT_BGRA8888",      "IT_ALPHA8",      "IT_LUMINANCE8", "IT_RGB16",
    "IT_RGBA16",      "IT_CUBE_RGB16",    "IT_CUBE_RGBA16", "IT_CUBE_RGB32", "IT_CUBE_RGBA32"};

namespace {

// Stream versions at which the record gained its items.
constexpr StreamVersion PACKED_VERSION(4, 10);
// From this version the flag sits between the pixel count and the packed size. The packed size and
// the catalog flag at the record's end came with the earlier version above.
constexpr StreamVersion NPOT_VERSION(4, 13);

}  // namespace

// True for the formats with one byte per component, where bytes and components per pixel are
// equal. Depth formats, the 4-byte component formats and invalid numbers give false.
bool Image::IsByteFormat(int32_t format) {
    switch (format) {
        case IT_RGB888:
        case IT_RGBA8888:
        case IT_CUBE_RGB888:
        case IT_CUBE_RGBA8888:
        case IT_ARGB8888:
        case IT_BGR888:
        case IT_BGRA8888:
        case IT_ALPHA8:
        case IT_LUMINANCE8:
            return true;
        default:
            return false;
    }
}

// Returns 0 for an invalid format or a negative bound and the largest 64-bit value on overflow. An
// IT_CUBE_RGBA8888 image of 64 x 64 x 1 needs 4 x 6 x 64 x 64 = 98304 bytes.
uint64_t Image::ComputeRawSize(int32_t format, int width, int height, int depth) {
    if (!IsValidFormat(format) || width < 0 || height < 0 || depth < 0) return 0;
    // Each bound is below 2^31, so the product of three and a factor of 96 fits 64 bits
    // only when checked: compute in steps and saturate.
    const uint64_t limit = std::numeric_limits<uint64_t>::max();
    uint64_t size = uint64_t(BYTES_PER_PIXEL[format]) * (IsCubeFormat(format) ? 6u : 1u);
    for (const int bound : {width, height, depth}) {
        // Dividing the limit tests the product before it is formed, since an unsigned overflow
        // would wrap unnoticed; the zero test keeps the division defined.
        if (bound != 0 && size > limit / uint64_t(bound)) return limit;
        size *= uint64_t(bound);
    }
    return size;
}

// Counts the pixels of one face and answers -1 for a negative bound or a count that does not fit
// 32 signed bits: 65536 x 32768 is 2^31, one too many. A zero bound is valid and gives 0.
int32_t Image::CountPixels(int width, int height, int depth) {
    if (width < 0 || height < 0 || depth < 0) return -1;
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    // Each factor is below 2^31, so each partial product checked against the limit fits.
    int64_t count = int64_t(width) * height;
    if (count > LIMIT) return -1;
    count *= depth;
    return count > LIMIT ? -1 : int32_t(count);
}

// ---- Life ------------------------------------------------------------------------------

Image::Image() = default;

Image::Image(int32_t format, int width, unsigned char* data, const std::string& name,
             bool catalog) {
    Initialize(format, 1, width, 1, 1, data, name, catalog);
}

Image::Image(int32_t format, int width, int height, unsigned char* data, const std::string& name,
             bool catalog, bool allowNPOT) {
    // Non-power-of-two sizes are allowed only for a catalog image that is neither a depth nor a
    // cube image. The flag is set first because Initialize may already hand the image to the
    // catalog.
    m_allowsNPOT = allowNPOT && catalog && !IsDepthFormat(format) && !IsCubeFormat(format);
    Initialize(format, 2, width, height, 1, data, name, catalog);
}

Image::Image(int32_t format, int width, int height, int depth, unsigned char* data,
             const std::string& name, bool catalog) {
    Initialize(format, 3, width, height, depth, data, name, catalog);
}

// Takes ownership of data, which must come from new[] because the destructor uses delete[]; null
// leaves the image without pixels.
void Image::Initialize(int32_t format, int dimension, int width, int height, int depth,
                       unsigned char* data, const std::string& name, bool catalog) {
    m_format = format;
    m_dimension = dimension;
    m_bound[0] = width;
    m_bound[1] = height;
    m_bound[2] = depth;
    const int32_t quantity = CountPixels(width, height, depth);
    // Bounds that cannot be counted are kept as given, but the count becomes 0, so GetRawSize
    // reports no bytes.
    m_quantity = quantity >= 0 ? quantity : 0;
    m_data = data;
    m_catalog = catalog;
    m_mipmaps = true;
    // The base version is called because Image::SetName would remove and insert a catalog entry
    // that does not exist yet. The name must be in place before Insert below.
    Object::SetName(name);
    if (m_catalog) {
        if (ImageCatalog* active = ImageCatalog::GetActive()) active->Insert(this);
    }
}

Image::~Image() {
    // The catalog is told while the image is still whole. It may no longer be there, hence the
    // null test.
    if (m_catalog) {
        if (ImageCatalog* active = ImageCatalog::GetActive()) active->Remove(this);
    }
    delete[] m_data;
}

void Image::SetName(const std::string& name) {
    // The catalog is fetched once so that removal under the old name and insertion under the new
    // one reach the same catalog.
    ImageCatalog* active = m_catalog ? ImageCatalog::GetActive() : nullptr;
    if (active) active->Remove(this);
    Object::SetName(name);
    if (active) active->Insert(this);
}

// ---- Pixels ----------------------------------------------------------------------------

uint64_t Image::GetRawSize() const {
    if (!IsValidFormat(m_format) || m_quantity <= 0) return 0;
    // No saturation is needed here: at most 16 bytes x 6 faces x (2^31 - 1) pixels stays below
    // 2^38.
    return uint64_t(BYTES_PER_PIXEL[m_format]) * uint64_t(m_quantity) *
           (IsCubeFormat(m_format) ? 6u : 1u);
}

const char* Image::GetFormatName() const {
    return IsValidFormat(m_format) ? FORMAT_NAMES[m_format] : "";
}

int Image::GetBytesPerPixel() const {
    return IsValidFormat(m_format) ? BYTES_PER_PIXEL[m_format] : 0;
}

int Image::GetComponentsPerPixel() const {
    return IsValidFormat(m_format) ? COMPONENTS_PER_PIXEL[m_format] : 0;
}

// Replaces the pixels of a two-dimensional image and keeps its format. On success the image owns
// data; on false the caller still owns it and the image is unchanged, because everything that can
// fail comes before the first member is written.
bool Image::SetData(unsigned char* data, int width, int height) {
    if (m_dimension != 2) return false;
    const int32_t quantity = CountPixels(width, height, m_bound[2]);
    if (quantity < 0) {
        System::LogFunction("Image::SetData: %s cannot take %d x %d pixels\n",
                            GetQualifiedName(QN_LOG).c_str(), width, height);
        return false;
    }
    if (!data) {
        const uint64_t raw = ComputeRawSize(m_format, width, height, m_bound[2]);
        // The new pixels are not initialised, so the caller must fill them. At least one byte is
        // requested, so an image of size zero still gets a buffer of its own.
        data = new (std::nothrow) unsigned char[raw ? size_t(raw) : 1];
        if (!data) {
            System::LogFunction("Image::SetData: no memory for %d x %d pixels\n", width, height);
            return false;
        }
    }
    m_bound[0] = width;
    m_bound[1] = height;
    m_quantity = quantity;
    // The old buffer is freed before the new one is stored, so data must not be the buffer the
    // image already holds.
    delete[] m_data;
    m_data = data;
    return true;
}

// Relabels the bytes without converting any pixel; the caller must rewrite them if they are to
// show the same picture.
void Image::SetFormat(int32_t format) {
    if (!IsValidFormat(format)) {
        System::LogFunction("Image::SetFormat: %d is no pixel format; %s keeps %s\n", format,
                            GetQualifiedName(QN_LOG).c_str(), GetFormatName());
        return;
    }
    const uint64_t before = GetRawSize();
    const uint64_t after = ComputeRawSize(format, m_bound[0], m_bound[1], m_bound[2]);
    // The buffer grows only when the new format needs more. A 4 x 4 image going from IT_RGB888 to
    // IT_RGBA8888 keeps its 48 bytes and gains 16 zero bytes; a smaller format keeps the larger
    // buffer.
    if (m_data && after > before) {
        auto* grown = new (std::nothrow) unsigned char[size_t(after)];
        if (!grown) {
            System::LogFunction("Image::SetFormat: no memory to hold %s as %s\n",
                                GetQualifiedName(QN_LOG).c_str(), FORMAT_NAMES[format]);
            return;
        }
        std::memcpy(grown, m_data, size_t(before));
        std::memset(grown + before, 0, size_t(after - before));
        delete[] m_data;
        m_data = grown;
    }
    // Stored only after any growth has succeeded, so a failed allocation leaves format and buffer
    // matching.
    m_format = format;
    if (format == IT_ALPHA8) {
        if (ImageCatalog* active = ImageCatalog::GetActive()) active->AddAlphaName(GetName());
    }
}

bool Image::IsNonPowerOfTwoSize(int width, int height) {
    // Subtracting 1 flips the lowest set bit and those below it, so only a single-bit value gives
    // 0: 64 & 63 is 0, but 96 & 95 is 64. Zero and negative sizes count as no power of two.
    auto powerOfTwo = [](int value) { return value > 0 && (value & (value - 1)) == 0; };
    return !powerOfTwo(width) || !powerOfTwo(height);
}

bool Image::IsNonPowerOfTwo() const {
    return !IsCubeImage() && IsNonPowerOfTwoSize(m_bound[0], m_bound[1]);
}

// ---- Resampling ------------------------------------------------------------------------

namespace {

// One step of a reduction: output value `output` adds weight x source pixel `source`.
struct Tap {
    // Both indices count from 0, although the loop that makes the taps counts from 1.
    int source;
    int output;
    float weight;
};

// The overlap weights of a reduction of n pixels to m (m < n). Every source pixel covers
// [i - 1, i], output k covers [b(k - 1), b(k)] with b(k) = k x r, r = n / m; a pixel that
// straddles a boundary contributes to both outputs. The taps come in the order in which the
// accumulation runs, so applying them in sequence gives the same floats for every line.
std::vector<Tap> ReductionTaps(int n, int m) {
    std::vector<Tap> taps;
    // Each pass of the loop advances the pixel, the output or both, so n + m taps are enough.
    taps.reserve(size_t(n) + size_t(m));
    // For n = 3 and m = 2, r is 1.5: output 0 takes 2/3 of pixel 0 and 1/3 of pixel 1, output 1
    // takes 1/3 of pixel 1 and 2/3 of pixel 2. The weights of one output add up to 1, apart from
    // rounding.
    const float r = float(n) / float(m);
    float s = 0.0f;
    int k = 1;
    float boundary = float(k) * r;
    for (int i = 1; i <= n && k <= m;) {
        // For the last pixel the boundary is n itself, because k x r may round to slightly less or
        // more and would leave the last output with a wrong share.
        const float b = i == n ? float(n) : boundary;
        const float e = std::min(float(i), b);
        const float w = (e - s) / r;
        taps.push_back(Tap{i - 1, k - 1, w});
        s = e;
        if (b <= float(i)) {
            ++k;
            boundary = float(k) * r;
            // The boundary lay inside pixel i: the pixel is taken again for the next output.
            if (b < float(i)) continue;
        }
        ++i;
    }
    return taps;
}

// The interpolation of an enlargement of n pixels to m (m > n): output j reads pixel
// index[j] and, with a fraction above 0, its right neighbour.
void EnlargementSteps(int n, int m, std::vector<int>& index, std::vector<float>& fraction) {
    index.resize(size_t(m));
    fraction.resize(size_t(m));
    for (int j = 0; j < m; ++j) {
        // The end pixels map onto each other: for n = 2 and m = 4, x runs 0, 1/3, 2/3, 1. The
        // product is formed in 64 bits since it can exceed 32, and m > n >= 1 keeps the divisor
        // above 0.
        const float x = float(int64_t(j) * (n - 1)) / float(m - 1);
        int i = int(x);
        float f = x - float(i);
        // The last pixel has no right neighbour, so its fraction is forced to 0 and no reader goes
        // past the end. This also covers n = 1, where each output repeats the single pixel.
        if (i >= n - 1) {
            i = n - 1;
            f = 0.0f;
        }
        index[size_t(j)] = i;
        fraction[size_t(j)] = f;
    }
}

// One line of n pixels of c channels becomes m pixels (m != n).
class LineResampler {
public:
    // Equal lengths must not reach this constructor: they would take the enlargement branch, which
    // divides by m - 1 and so by zero for a length of 1. Resample builds a resampler only for a
    // dimension that changes.
    LineResampler(int n, int m) : m_n(n), m_m(m) {
        if (m < n)
            m_taps = ReductionTaps(n, m);
        else
            EnlargementSteps(n, m, m_index, m_fraction);
    }

    // One row: pixels of c floats one after another.
    void Apply(const float* source, float* result, size_t c) const {
        if (m_m < m_n) {
            // The taps add to the output, so it must start at zero; the enlargement below assigns
            // each value and needs no clearing.
            std::fill(result, result + c * size_t(m_m), 0.0f);
            for (const Tap& tap : m_taps) {
                const float* p = source + size_t(tap.source) * c;
                float* o = result + size_t(tap.output) * c;
                const float w = tap.weight;
                for (size_t ch = 0; ch < c; ++ch) o[ch] += w * p[ch];
            }
            return;
        }
        for (int j = 0; j < m_m; ++j) {
            const float f = m_fraction[size_t(j)];
            const float* p = source + size_t(m_index[size_t(j)]) * c;
            float* o = result + size_t(j) * c;
            // The right neighbour is touched only with a positive fraction, which EnlargementSteps
            // never gives the last pixel.
            if (f > 0.0f) {
                const float g = 1.0f - f;
                for (size_t ch = 0; ch < c; ++ch) o[ch] = g * p[ch] + f * p[ch + c];
            } else {
                std::memcpy(o, p, c * sizeof(float));
            }
        }
    }

    // The column pass over rows of `length` floats, row(i) answering source row i: every
    // column sees the operations of Apply in the same order. Rows are asked for in
    // non-decreasing order, at most two neighbours at a time. Output rows complete one after
    // another (the taps of a reduction come in output order) and each goes to
    // emit(j, values) as it completes.
    template <class Row, class Emit>
    void ApplyToRows(Row row, size_t length, float* line, Emit emit) const {
        if (m_m < m_n) {
            int current = -1;
            for (const Tap& tap : m_taps) {
                // A tap for another output means that the row being summed is complete, so it is
                // emitted before the line is cleared for reuse.
                if (tap.output != current) {
                    if (current >= 0) emit(current, line);
                    current = tap.output;
                    std::fill(line, line + length, 0.0f);
                }
                const float* p = row(tap.source);
                const float w = tap.weight;
                for (size_t x = 0; x < length; ++x) line[x] += w * p[x];
            }
            // No further tap follows to trigger the last row, so it is emitted here.
            if (current >= 0) emit(current, line);
            return;
        }
        for (int j = 0; j < m_m; ++j) {
            const float f = m_fraction[size_t(j)];
            const int i = m_index[size_t(j)];
            const float* p = row(i);
            if (f > 0.0f) {
                const float g = 1.0f - f;
                // Row i must stay readable while row i + 1 is fetched; the row source has to keep
                // two neighbours alive.
                const float* q = row(i + 1);
                for (size_t x = 0; x < length; ++x) line[x] = g * p[x] + f * q[x];
                emit(j, line);
            } else {
                // An exact hit passes the source row on without a copy, so emit must use the
                // pointer it is given rather than assume line.
                emit(j, p);
            }
        }
    }

private:
    int m_n, m_m;
    std::vector<Tap> m_taps;
    std::vector<int> m_index;
    std::vector<float> m_fraction;
};

}  // namespace

// Resizes rows of interleaved channels, width first and then height, converting between bytes and
// floats on the way. Bytes become 0..1 floats; float results are not clamped. Returns false, with
// nothing written, for a null pointer or a count or size below 1.
bool Image::Resample(int channels, int width, int height, bool sourceIsFloat, const void* source,
                     int newWidth, int newHeight, bool resultIsFloat, void* result) {
    if (!source || !result || channels < 1 || width < 1 || height < 1 || newWidth < 1 ||
        newHeight < 1) {
        return false;
    }
    const size_t c = size_t(channels);
    const size_t sourceRow = c * size_t(width);
    const size_t resultRow = c * size_t(newWidth);

    // The float nearest to 1/255.
    constexpr float BYTE_SCALE = 1.0f / 255.0f;
    // One row is reused for byte input, so a pointer from sourceLine holds only until the next
    // call; float input is read in place and needs no buffer.
    std::vector<float> inputRow(sourceIsFloat ? 0 : sourceRow);
    // Row y of the source as floats.
    auto sourceLine = [&](int y) -> const float* {
        if (sourceIsFloat) return static_cast<const float*>(source) + size_t(y) * sourceRow;
        const auto* bytes = static_cast<const unsigned char*>(source) + size_t(y) * sourceRow;
        for (size_t i = 0; i < sourceRow; ++i) inputRow[i] = float(bytes[i]) * BYTE_SCALE;
        return inputRow.data();
    };
    // Output row y, from resultRow floats.
    auto emit = [&](int y, const float* values) {
        if (resultIsFloat) {
            // With float input and an unchanged width, values can point straight into the source;
            // memmove stays defined even if that is the row being written.
            std::memmove(static_cast<float*>(result) + size_t(y) * resultRow, values,
                         resultRow * sizeof(float));
            return;
        }
        unsigned char* bytes = static_cast<unsigned char*>(result) + size_t(y) * resultRow;
        // Byte results are clamped and then truncated, not rounded: 0.5 gives 127.5 and is stored
        // as 127, while 1.0 gives 255.
        for (size_t i = 0; i < resultRow; ++i) {
            const float v = values[i];
            // Negative values and NaN give 0.
            bytes[i] = v > 1.0f ? 255 : v > 0.0f ? static_cast<unsigned char>(v * 255.0f) : 0;
        }
    };

    // Rows after the width pass, made when the height pass first asks for them: two
    // slots suffice (row y lives in slot y mod 2), so no image-sized buffer is needed.
    const bool widthPass = newWidth != width;
    std::optional<LineResampler> rows;
    if (widthPass) rows.emplace(width, newWidth);
    std::vector<float> slots[2] = {std::vector<float>(resultRow), std::vector<float>(resultRow)};
    // The row number held by each slot, -1 while it is empty.
    int slotRow[2] = {-1, -1};
    auto widthLine = [&](int y) -> const float* {
        if (!widthPass && sourceIsFloat)
            return static_cast<const float*>(source) + size_t(y) * sourceRow;
        // Neighbouring rows differ in their lowest bit: row 5 uses slot 1 and row 6 slot 0, so
        // fetching the second leaves the first intact.
        std::vector<float>& slot = slots[y & 1];
        // A reduction reads a straddling row twice and an enlargement reads the same row for
        // several outputs, so a row still in its slot is not computed again.
        if (slotRow[y & 1] != y) {
            const float* in = sourceLine(y);
            if (rows)
                rows->Apply(in, slot.data(), c);
            else
                std::memcpy(slot.data(), in, resultRow * sizeof(float));
            slotRow[y & 1] = y;
        }
        return slot.data();
    };

    // Without a height change each row goes straight to the output. If the width is unchanged too,
    // only the byte or float conversion remains.
    if (newHeight == height) {
        for (int y = 0; y < height; ++y) emit(y, widthLine(y));
        return true;
    }
    std::vector<float> line(resultRow);
    const LineResampler heights(height, newHeight);
    heights.ApplyToRows(widthLine, resultRow, line.data(), emit);
    return true;
}

// ---- Streams ---------------------------------------------------------------------------

void Image::PackPixels(bool compress, std::unique_ptr<char[]>& packed, uint32_t& packedSize) const {
    // An empty result with size 0 tells the callers to store raw pixels. That is the outcome when
    // compression is off, there are no pixels, the raw size exceeds 32 bits, or packing fails or
    // saves nothing.
    packed.reset();
    packedSize = 0;
    const uint64_t raw = GetRawSize();
    if (!compress || !m_data || raw == 0 || raw > std::numeric_limits<uint32_t>::max()) return;
    char* output = nullptr;
    uint32_t length = 0;
    if (System::Compress(reinterpret_cast<const char*>(m_data), uint32_t(raw), output, length) &&
        output && length < raw) {
        // The buffer made by Compress passes to the caller's pointer here; on the path below it is
        // deleted, which does nothing for null.
        packed.reset(output);
        packedSize = length;
        return;
    }
    delete[] output;
}

// Reads the items in the order in which Save writes them. A failure marks the stream and returns
// before the image is inserted in the catalog.
void Image::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    const StreamVersion& version = stream.GetVersion();

    int32_t format = 0, dimension = 0, quantity = 0;
    int32_t bound[3] = {0, 0, 0};
    if (!stream.ReadInt(format) || !stream.ReadInt(dimension) || !stream.ReadInts(3, bound) ||
        !stream.ReadInt(quantity)) {
        stream.Fail("an image record ends early");
        return;
    }
    // The pixel count depends on these, so a bad value cannot be kept as a default.
    if (!IsValidFormat(format) || dimension < 1 || dimension > 3 ||
        CountPixels(bound[0], bound[1], bound[2]) != quantity || quantity < 0) {
        System::LogFunction(
            "Image::Load: %s has format %d, dimension %d, bounds %d x %d x %d and "
            "%d pixels, which do not describe an image\n",
            GetQualifiedName(QN_LOG).c_str(), format, dimension, bound[0], bound[1], bound[2],
            quantity);
        stream.Fail("an image record is malformed");
        return;
    }
    // These members must be set before GetRawSize is called below, since it works from them.
    m_format = format;
    m_dimension = dimension;
    std::copy(bound, bound + 3, m_bound);
    m_quantity = quantity;

    bool allowsNPOT = false;
    const bool hasNPOT = version.IsAtLeast(NPOT_VERSION);
    if (hasNPOT && !stream.ReadBool(allowsNPOT)) {
        stream.Fail("an image record ends early");
        return;
    }

    const uint64_t raw = GetRawSize();
    uint32_t packedSize = 0;
    // Records from before the packed version have no such item; the size then stays 0 and the
    // pixels are read raw.
    if (version.IsAtLeast(PACKED_VERSION) && !stream.ReadInt(packedSize)) {
        stream.Fail("an image record ends early");
        return;
    }
    std::unique_ptr<unsigned char[]> pixels;
    if (packedSize > 0) {
        // The sizes are checked before anything is allocated, so a damaged record cannot ask for a
        // huge buffer of packed bytes. The bound on a signed 32-bit integer is there because
        // ReadBytes takes an int.
        if (packedSize > raw || packedSize > uint32_t(std::numeric_limits<int32_t>::max()) ||
            raw > std::numeric_limits<uint32_t>::max() || !stream.CanRead(packedSize, 1)) {
            stream.Fail(packedSize > raw ? "an image's packed pixels exceed its raw size"
                                         : "an image's packed pixels exceed the data");
            return;
        }
        std::unique_ptr<char[]> packed(new char[packedSize]);
        stream.ReadBytes(int(packedSize), packed.get());
        // Inflated no further than the raw size: what lies beyond it is never kept.
        char* inflated = nullptr;
        uint32_t length = 0;
        if (!System::UncompressDeclared(packed.get(), packedSize, uint32_t(raw),
                                        System::InflatedSize::AtLeast, inflated, length)) {
            stream.Fail("an image's packed pixels do not inflate to its size");
            return;
        }
        // The inflated array now belongs to this function, and owner frees it once the pixels are
        // copied.
        std::unique_ptr<char[]> owner(inflated);
        pixels.reset(new unsigned char[size_t(raw)]);
        std::memcpy(pixels.get(), inflated, size_t(raw));
    } else {
        if (raw > std::numeric_limits<int32_t>::max() || !stream.CanRead(int64_t(raw), 1)) {
            stream.Fail("an image's pixels exceed the data");
            return;
        }
        pixels.reset(new unsigned char[size_t(raw) ? size_t(raw) : 1]);
        stream.ReadBytes(int(raw), pixels.get());
    }
    // The old pixels go only after the new ones are complete; until then a local pointer owns the
    // new buffer and frees it on a failed return.
    delete[] m_data;
    m_data = pixels.release();

    // A record is written only for a catalog image, so one from before the flag existed
    // was a catalog image.
    bool catalog = true;
    if (version.IsAtLeast(PACKED_VERSION) && !stream.ReadBool(catalog)) {
        stream.Fail("an image record ends early");
        return;
    }
    m_catalog = catalog;
    // For a record without the flag the value is derived: a two-dimensional catalog image that is
    // neither depth nor cube is allowed non-power-of-two sizes.
    m_allowsNPOT = hasNPOT ? allowsNPOT
                           : m_dimension == 2 && m_catalog && !IsDepthFormat(m_format) &&
                                 !IsCubeFormat(m_format);
    // Insertion comes last, when the name, pixels and flags are all in place.
    if (m_catalog) {
        if (ImageCatalog* active = ImageCatalog::GetActive()) active->Insert(this);
    }
}

void Image::Link(Stream& stream, StreamLink* link) {
    if (m_catalog) Object::Link(stream, link);
}

// Refusing registration for a non-catalog image agrees with GetDiskUsed, which counts no bytes for
// it.
bool Image::Register(Stream& stream) const { return m_catalog && Object::Register(stream); }

void Image::Save(Stream& stream) const {
    Object::Save(stream);
    const StreamVersion& version = stream.GetVersion();
    stream.WriteValue(m_format);
    stream.WriteValue(m_dimension);
    stream.WriteInts(3, m_bound);
    stream.WriteValue(m_quantity);
    if (version.IsAtLeast(NPOT_VERSION)) stream.WriteBool(m_allowsNPOT);

    const uint64_t raw = GetRawSize();
    std::unique_ptr<char[]> packed;
    uint32_t packedSize = 0;
    if (version.IsAtLeast(PACKED_VERSION)) {
        // A size of 0 is written as well when packing gave nothing, because Load takes it as the
        // sign that raw pixels follow.
        PackPixels(version.Compress, packed, packedSize);
        stream.WriteValue(packedSize);
    }
    if (packedSize > 0) {
        stream.WriteBytes(int(packedSize), packed.get());
    } else if (m_data) {
        stream.WriteBytes(int(raw), m_data);
    } else {
        // An image without pixels is stored as black, so the record keeps its size.
        const std::vector<unsigned char> zeros(size_t(raw), 0);
        stream.WriteBytes(int(raw), zeros.data());
    }
    if (version.IsAtLeast(PACKED_VERSION)) stream.WriteBool(m_catalog);
}

// Must add up the same items under the same version tests as Save. The packed length is known only
// by packing, so for a compressing version each call compresses the pixels once more.
uint64_t Image::GetDiskUsed(const StreamVersion& version) const {
    if (!m_catalog) return 0;
    uint64_t size =
        Object::GetDiskUsed(version) + Stream::SizeOf(m_format, m_dimension, m_bound, m_quantity);
    if (version.IsAtLeast(NPOT_VERSION)) size += Stream::SizeOf(m_allowsNPOT);
    if (version.IsAtLeast(PACKED_VERSION)) {
        std::unique_ptr<char[]> packed;
        uint32_t packedSize = 0;
        PackPixels(version.Compress, packed, packedSize);
        size += Stream::SizeOf(packedSize) + (packedSize > 0 ? packedSize : GetRawSize()) +
                Stream::SizeOf(m_catalog);
    } else {
        size += GetRawSize();
    }
    return size;
}

std::unique_ptr<StringTree> Image::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatString("format =", GetFormatName()));
    tree->Append(StringTree::FormatInt("dimension = ", m_dimension));
    // Only the bounds that the dimension uses are printed, and the second test keeps the index
    // inside the array.
    for (int i = 0; i < m_dimension && i < 3; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "bound[%d] =", i);
        tree->Append(StringTree::FormatInt(label, m_bound[i]));
    }
    tree->Append(StringTree::FormatBool("catalog =", m_catalog));
    tree->Append(StringTree::FormatBool("allowsNPOT =", m_allowsNPOT));
    tree->AppendChild(Object::SaveStrings());
    return tree;
}

void Image::RoundSizeToPowerOfTwo(int& width, int& height, bool keep) {
    // The size is left alone when either bound is 0, when the renderer supports rectangular
    // textures or when the caller asks to keep it.
    if (width == 0 || height == 0 || Renderer::SupportsRectTextures() || keep) return;
    // 2^30 is the largest power of two an int holds, so a larger bound stays as it is. Otherwise
    // each bound is rounded by itself: 300 x 200 becomes 512 x 256.
    constexpr int LARGEST = 1 << 30;
    if (width > 0 && width <= LARGEST) width = System::RoundUpToPowerOfTwo(width);
    if (height > 0 && height <= LARGEST) height = System::RoundUpToPowerOfTwo(height);
}

}  // namespace QOR
