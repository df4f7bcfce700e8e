// Compression of whole buffers and files as bare zlib streams (".qorsz" scenes and ".qoriz"
// images are the zlib stream of the whole native file, with nothing around it).
#include "system/System.h"

#include "platform/FileSystem.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace QOR {

namespace {

// Deflate cannot expand data by more than about 1032:1; anything claiming more is hostile.
constexpr uint64_t MAX_INFLATION_RATIO = 1032;
constexpr uint64_t INFLATION_SLACK = 4096;
// Absolute limit of one inflated buffer.
constexpr uint64_t MAX_INFLATED_SIZE = uint64_t(1) << 30;
// Output blocks start at this size (or a guess from the input) and then double.
constexpr uint64_t MIN_BLOCK = 64 * 1024;

// Gives the caller a buffer of exactly `length` bytes holding the first `length` bytes of
// `data`, reusing `data` when it already has that size.
char* ExactCopy(std::unique_ptr<char[]> data, uint64_t capacity, uint64_t length) {
    if (capacity == length) return data.release();
    char* exact = new (std::nothrow) char[length ? length : 1];
    if (exact && length) std::memcpy(exact, data.get(), length);
    return exact;
}

// The most that inputLength compressed bytes may inflate to before they count as hostile.
uint64_t InflationLimit(uint32_t inputLength) {
    return std::min(MAX_INFLATED_SIZE,
                    uint64_t(inputLength) * MAX_INFLATION_RATIO + INFLATION_SLACK);
}

// What a failed inflate call means.
const char* InflateFailure(int result) {
    return result == Z_BUF_ERROR                             ? "the data ends too early"
           : result == Z_MEM_ERROR                           ? "out of memory"
           : result == Z_DATA_ERROR || result == Z_NEED_DICT ? "the data is not a valid zlib stream"
                                                             : "inflation failed";
}

// One inflation of a whole input, ended when it goes out of scope. It does not start (and
// says why in the log) without input or when zlib cannot start.
class Inflation {
public:
    Inflation(const char* input, uint32_t inputLength) {
        if (!input || inputLength == 0) {
            System::LogFunction("Uncompress: no compressed data\n");
            return;
        }
        if (inflateInit(&stream) != Z_OK) {
            System::LogFunction("Uncompress: cannot start inflation\n");
            return;
        }
        m_started = true;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
        stream.avail_in = inputLength;
    }
    ~Inflation() {
        if (m_started) inflateEnd(&stream);
    }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;

    bool Started() const { return m_started; }

    z_stream stream{};

private:
    bool m_started = false;
};

}  // namespace

bool System::Compress(const char* input, uint32_t inputLength, char*& output,
                      uint32_t& outputLength) {
    output = nullptr;
    outputLength = 0;
    if (!input && inputLength) return false;
    uint64_t capacity = std::max<uint64_t>(uint64_t(inputLength) / 100 + inputLength + 12,
                                           compressBound(inputLength));
    static const Bytef empty = 0;
    const Bytef* source = input ? reinterpret_cast<const Bytef*>(input) : &empty;
    for (;;) {
        if (capacity > UINT32_MAX) return false;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity]);
        if (!buffer) return false;
        uLongf produced = static_cast<uLongf>(capacity);
        const int result =
            compress(reinterpret_cast<Bytef*>(buffer.get()), &produced, source, inputLength);
        if (result == Z_OK) {
            output = ExactCopy(std::move(buffer), capacity, produced);
            if (!output) return false;
            outputLength = static_cast<uint32_t>(produced);
            return true;
        }
        if (result != Z_BUF_ERROR) return false;
        capacity = static_cast<uint64_t>(static_cast<double>(capacity) * 1.5);
    }
}

bool System::Uncompress(const char* input, uint32_t inputLength, char*& output,
                        uint32_t& outputLength) {
    output = nullptr;
    outputLength = 0;
    Inflation inflation(input, inputLength);
    if (!inflation.Started()) return false;
    z_stream& zs = inflation.stream;
    const uint64_t limit = InflationLimit(inputLength);

    // The inflated size is stored nowhere: fill blocks of growing size, then join them.
    std::vector<std::pair<std::unique_ptr<char[]>, uint64_t>> blocks;
    uint64_t total = 0;
    // A generous first block: pages that inflation never touches cost no memory, and a
    // stream that fits in one block needs no joining copy.
    uint64_t nextSize = std::clamp<uint64_t>(uint64_t(inputLength) * 8, MIN_BLOCK, limit);
    const char* failure = nullptr;
    for (;;) {
        if (zs.avail_out == 0) {
            if (total >= limit) {
                failure = "the data inflates beyond the limit";
                break;
            }
            if (!blocks.empty()) {
                // Size the next block from the ratio seen so far (total < 2^30 and
                // avail_in < 2^32, so the product fits), at least doubling the total so
                // that a poor estimate still needs few blocks.
                const uint64_t consumed = inputLength - zs.avail_in;
                const uint64_t estimate = consumed ? total * zs.avail_in / consumed : total;
                nextSize = std::max(total, estimate + estimate / 8 + MIN_BLOCK);
            }
            const uint64_t size = std::min(nextSize, limit - total);
            std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
            if (!block) {
                failure = "out of memory";
                break;
            }
            zs.next_out = reinterpret_cast<Bytef*>(block.get());
            zs.avail_out = static_cast<uInt>(size);
            blocks.emplace_back(std::move(block), size);
        }
        const uInt before = zs.avail_out;
        const int result = inflate(&zs, Z_NO_FLUSH);
        total += before - zs.avail_out;
        if (result == Z_STREAM_END) break;
        if (result == Z_OK) continue;                              // progress was made
        if (result == Z_BUF_ERROR && zs.avail_out == 0) continue;  // needs more room
        failure = InflateFailure(result);
        break;
    }
    if (failure) {
        LogFunction("Uncompress: %s (%u compressed bytes)\n", failure, inputLength);
        return false;
    }

    if (blocks.size() == 1) {
        // Unused capacity of up to the inflated size itself is left in place (untouched
        // pages); more than that is worth a copy to the exact size.
        const uint64_t capacity = blocks[0].second;
        output = capacity > 2 * total + MIN_BLOCK
                     ? ExactCopy(std::move(blocks[0].first), capacity, total)
                     : blocks[0].first.release();
    } else {
        output = new (std::nothrow) char[total ? total : 1];
        if (output) {
            uint64_t at = 0;
            for (auto& [block, size] : blocks) {
                const uint64_t n = std::min(size, total - at);
                std::memcpy(output + at, block.get(), n);
                at += n;
            }
        }
    }
    if (!output) {
        LogFunction("Uncompress: out of memory\n");
        return false;
    }
    outputLength = static_cast<uint32_t>(total);
    return true;
}

bool System::UncompressDeclared(const char* input, uint32_t inputLength, uint32_t size,
                                InflatedSize relation, char*& output, uint32_t& outputLength) {
    output = nullptr;
    outputLength = 0;
    Inflation inflation(input, inputLength);
    if (!inflation.Started()) return false;
    z_stream& zs = inflation.stream;
    const uint64_t limit = InflationLimit(inputLength);
    if (relation != InflatedSize::AtMost && size > limit) {
        LogFunction("Uncompress: %u compressed bytes cannot inflate to the declared %u\n",
                    inputLength, size);
        return false;
    }
    const uint64_t capacity = std::min<uint64_t>(size, limit);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity ? capacity : 1]);
    if (!buffer) {
        LogFunction("Uncompress: out of memory\n");
        return false;
    }

    zs.next_out = reinterpret_cast<Bytef*>(buffer.get());
    zs.avail_out = static_cast<uInt>(capacity);

    const char* failure = nullptr;
    bool ended = false;  // the stream ended within the buffer
    for (;;) {
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (zs.avail_out == 0) break;  // the buffer is full: is there more?
        if (result == Z_OK) continue;
        failure = InflateFailure(result);
        break;
    }
    const uint64_t produced = capacity - zs.avail_out;
    if (!failure && !ended && relation != InflatedSize::AtLeast) {
        // One more byte tells whether the data would pass the buffer.
        Bytef probe = 0;
        zs.next_out = &probe;
        zs.avail_out = 1;
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (zs.avail_out == 0)
            failure = produced < size ? "the data inflates beyond the limit"
                                      : "the data inflates beyond its declared size";
        else if (result != Z_STREAM_END)
            failure = InflateFailure(result);
    }
    if (!failure && relation != InflatedSize::AtMost && produced < size)
        failure = "the data inflates to less than its declared size";
    if (failure) {
        LogFunction("Uncompress: %s (%u compressed bytes, %u declared)\n", failure, inputLength,
                    size);
        return false;
    }
    output = ExactCopy(std::move(buffer), capacity, produced);
    if (!output) {
        LogFunction("Uncompress: out of memory\n");
        return false;
    }
    outputLength = static_cast<uint32_t>(produced);
    return true;
}

bool System::CompressFile(const std::string& sourcePath, const std::string& destinationPath) {
    // A compressed native source is read as stored, not inflated.
    const bool inflate = InflateOnLoad;
    InflateOnLoad = false;
    char* source = nullptr;
    uint32_t sourceLength = 0;
    const bool loaded = LoadFile(sourcePath, source, sourceLength);
    InflateOnLoad = inflate;
    if (!loaded) return false;
    std::unique_ptr<char[]> sourceOwner(source);

    char* packed = nullptr;
    uint32_t packedLength = 0;
    if (!Compress(source, sourceLength, packed, packedLength)) return false;
    std::unique_ptr<char[]> packedOwner(packed);

    FILE* file = Fopen(destinationPath.c_str(), "wb");
    if (!file) return false;
    const size_t written = std::fwrite(packed, 1, packedLength, file);
    const bool closed = Fclose(file) == 0;
    if (written != packedLength || !closed) {
        Platform::RemoveFile(destinationPath);  // never leave a partial file behind
        return false;
    }
    return true;
}

}  // namespace QOR
