/*
 * Turns arrays of fixed-size elements into zlib streams and back, passing the output to a consumer
 * piece by piece. Compress brings the elements into packed form and file byte order, in small
 * stack buffers where needed, and feeds them to one deflate stream that a last call finishes.
 * Inflate runs the other way and writes straight into the consumer's own room if it offers any.
 * Both directions share one lazily made state with its output area, so a codec object does one job
 * at a time. A consumer that takes less than it was offered stops either direction.
 */
#include "fbx/io/KFbxFieldZlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/io/KFbxByteOrder.h"

namespace QOR::Fbx {

namespace {

// zlib's allocations go through the toolkit's allocator.
voidpf Allocate(voidpf, uInt items, uInt size) { return KFbxMalloc(size_t(items) * size_t(size)); }
void Release(voidpf, voidpf block) { KFbxFree(block); }

// Larger inputs are handed to zlib in pieces of this size (its counters are 32-bit).
constexpr uint64_t FEED_LIMIT = 1u << 30;
// Entries of this size or more are fed one by one; smaller ones are gathered first.
constexpr int64_t GATHER_SIZE = 4096;
// Entries below this limit fit into the gathering buffer at least four at a time.
constexpr int64_t DIRECT_ENTRY_SIZE = 1024;
constexpr int SWAP_BATCH = 1024;

}  // namespace

int KFbxFieldZlibFileConsumer::Consume(const void* bytes, int count) {
    // A missing stream takes nothing, which the codec treats as a refusal.
    if (!mStream || !bytes || count <= 0) return 0;
    return int(mStream->Write(bytes, size_t(count)));
}

int KFbxFieldZlibBufferConsumer::Consume(const void* bytes, int count) {
    if (!bytes || count < 0 || !mBuffer) return 0;
    // With a capacity of 10 and 8 bytes filled, an offer of 5 takes 2 and returns 2. The two bytes
    // stay in the buffer although the codec then fails.
    const size_t taken = std::min(size_t(count), mCapacity - mFill);
    std::memcpy(mBuffer + mFill, bytes, taken);
    mFill += taken;
    return int(taken);
}

// zlib keeps a pointer back to its z_stream, so the two streams must not move while they are in
// use; the state therefore lives in its own allocation. The flags tell which stream has to be
// ended.
struct KFbxFieldZlibCodec::State {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;
    uint8_t output[OUTPUT_SIZE];
};

KFbxFieldZlibCodec::~KFbxFieldZlibCodec() {
    if (!mState) return;
    if (mState->deflaterReady) deflateEnd(&mState->deflater);
    if (mState->inflaterReady) inflateEnd(&mState->inflater);
    KFbxDelete(mState);
}

void KFbxFieldZlibCodec::SetLevel(int level) {
    if (level >= 0 && level <= 9) mLevel = level;
}

bool KFbxFieldZlibCodec::ShouldCompress(int64_t entryCount, int valuesPerEntry, int elementSize) {
    // The product starts with the 64-bit count and so is worked out in 64 bits. 128 doubles make
    // 1,024 bytes and are compressed; 127 make 1,016 and are not.
    return entryCount * valuesPerEntry * elementSize >= COMPRESSION_THRESHOLD;
}

bool KFbxFieldZlibCodec::MakeState() {
    // Made on first use and then kept, so a codec that never runs does not hold the output area.
    if (!mState) mState = KFbxNew<State>();
    return mState != nullptr;
}

namespace {

// Deflates one piece of input (or finishes the stream) and hands every produced piece to the
// consumer; false when deflate fails or the consumer takes less.
bool Deflate(z_stream& stream, uint8_t* output, KFbxFieldZlibConsumer& consumer,
             const uint8_t* bytes, uint64_t count, int flush, int64_t& total) {
    // The body runs at least once even for a count of 0, which is how the finishing call without
    // input reaches deflate.
    do {
        const uint64_t piece = std::min(count, FEED_LIMIT);
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = uInt(piece);
        bytes += piece;
        count -= piece;
        // The caller's flush applies to the last piece only; finishing earlier would close the
        // stream with input still to come.
        const int mode = count == 0 ? flush : Z_NO_FLUSH;
        int result;
        do {
            stream.next_out = output;
            stream.avail_out = KFbxFieldZlibCodec::OUTPUT_SIZE;
            // Called again while it fills the whole output area, since more may be waiting, and
            // when finishing until the stream reports its end. A call that finds nothing to do
            // leaves the area unfilled and ends the loop, so its result is no failure.
            result = deflate(&stream, mode);
            if (result == Z_STREAM_ERROR) return false;
            const int produced = KFbxFieldZlibCodec::OUTPUT_SIZE - int(stream.avail_out);
            if (produced > 0 && consumer.Consume(output, produced) != produced) return false;
            total += produced;
        } while (stream.avail_out == 0 || (mode == Z_FINISH && result != Z_STREAM_END));
    } while (count > 0);
    return true;
}

}  // namespace

int64_t KFbxFieldZlibCodec::Compress(KFbxFieldZlibConsumer& consumer, const void* data,
                                     int64_t entryCount, int valuesPerEntry, int64_t stride,
                                     int elementSize, bool swap) {
    mStartFailed = false;
    const int64_t entrySize = int64_t(valuesPerEntry) * elementSize;
    if (stride == 0) stride = entrySize;
    if (!data || entryCount < 0 || valuesPerEntry < 1 || elementSize < 1 || stride < entrySize)
        return -1;
    if (!MakeState()) {
        mStartFailed = true;
        return -1;
    }
    z_stream& stream = mState->deflater;
    if (mState->deflaterReady) deflateEnd(&stream);
    stream = z_stream{};
    stream.zalloc = Allocate;
    stream.zfree = Release;
    // Each call starts a new stream, so a changed level takes effect at the next Compress.
    mState->deflaterReady = deflateInit(&stream, mLevel) == Z_OK;
    if (!mState->deflaterReady) {
        mStartFailed = true;
        return -1;
    }

    const uint8_t* in = static_cast<const uint8_t*>(data);
    int64_t total = 0;
    bool ok = true;
    auto feed = [&](const uint8_t* bytes, uint64_t count) {
        // After a failure the later feeds do nothing, and the first error decides the result.
        if (ok && count)
            ok = Deflate(stream, mState->output, consumer, bytes, count, Z_NO_FLUSH, total);
    };
    if (ByteOrder::Reversed(swap) && elementSize > 1) {
        // Room for 1,024 elements of up to eight bytes each, because the caller's array is const
        // and cannot be reversed in place.
        uint8_t staging[SWAP_BATCH * 8];
        int staged = 0;
        for (int64_t e = 0; e < entryCount && ok; ++e) {
            const uint8_t* entry = in + e * stride;
            for (int v = 0; v < valuesPerEntry; ++v) {
                if (staged == SWAP_BATCH) {
                    feed(staging, uint64_t(staged) * uint64_t(elementSize));
                    staged = 0;
                }
                uint8_t* element = staging + staged * elementSize;
                std::memcpy(element, entry + v * elementSize, size_t(elementSize));
                std::reverse(element, element + elementSize);
                ++staged;
            }
        }
        // Feeds what is left over: 700 entries of three values make 2,100 elements, fed as 1,024,
        // 1,024 and here 52.
        feed(staging, uint64_t(staged) * uint64_t(elementSize));
    } else if (stride == entrySize) {
        // Packed data in the right byte order needs no copy and goes in as one block.
        feed(in, uint64_t(entryCount) * uint64_t(entrySize));
    } else if (entrySize >= DIRECT_ENTRY_SIZE) {
        for (int64_t e = 0; e < entryCount && ok; ++e) feed(in + e * stride, uint64_t(entrySize));
    } else {
        uint8_t gathered[GATHER_SIZE];
        int64_t fill = 0;
        for (int64_t e = 0; e < entryCount && ok; ++e) {
            // Fed before an entry would overflow the buffer: entries of 24 bytes go out 170 at a
            // time, 4,080 bytes, as one more would need 4,104.
            if (fill + entrySize > GATHER_SIZE) {
                feed(gathered, uint64_t(fill));
                fill = 0;
            }
            std::memcpy(gathered + fill, in + e * stride, size_t(entrySize));
            fill += entrySize;
        }
        feed(gathered, uint64_t(fill));
    }
    // Writes what deflate still holds and the trailer. With no entries this alone gives a complete
    // stream of an empty array.
    if (ok) ok = Deflate(stream, mState->output, consumer, nullptr, 0, Z_FINISH, total);
    deflateEnd(&stream);
    mState->deflaterReady = false;
    return ok ? total : -1;
}

int64_t KFbxFieldZlibCodec::Inflate(KFbxFieldZlibConsumer& consumer, const void* compressed,
                                    uint64_t length) {
    if (!compressed || !MakeState()) return -1;
    z_stream& stream = mState->inflater;
    if (mState->inflaterReady) {
        // A stream set up earlier is reset and used again, which spares its allocations.
        if (inflateReset(&stream) != Z_OK) return -1;
    } else {
        stream = z_stream{};
        stream.zalloc = Allocate;
        stream.zfree = Release;
        if (inflateInit(&stream) != Z_OK) return -1;
        mState->inflaterReady = true;
    }
    const uint8_t* in = static_cast<const uint8_t*>(compressed);
    uint64_t remaining = length;
    stream.avail_in = 0;
    size_t roomSize = 0;
    // Asked for once; from here on the loop tracks the room itself and reports each step through
    // Produced, so the consumer's fill stays right if Consume is called later.
    uint8_t* room = consumer.DirectRoom(roomSize);
    for (;;) {
        if (stream.avail_in == 0 && remaining > 0) {
            const uint64_t piece = std::min(remaining, FEED_LIMIT);
            stream.next_in = const_cast<Bytef*>(in + (length - remaining));
            stream.avail_in = uInt(piece);
            remaining -= piece;
        }
        // Output goes straight to the consumer's room while it lasts, then through the output
        // area, where a consumer without room refuses it.
        const bool direct = room && roomSize > 0;
        // When the data fills the room exactly, the end of the stream may still be unread. The
        // next step then uses the output area, produces nothing and finds the end. If it does
        // produce bytes, the buffer consumer is full and refuses them.
        const uInt offered = direct ? uInt(std::min<size_t>(roomSize, FEED_LIMIT)) : OUTPUT_SIZE;
        stream.next_out = direct ? room : mState->output;
        stream.avail_out = offered;
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
            result == Z_STREAM_ERROR)
            return -1;
        const size_t produced = offered - stream.avail_out;
        if (direct) {
            consumer.Produced(produced);
            room += produced;
            roomSize -= produced;
        } else if (produced > 0 &&
                   consumer.Consume(mState->output, int(produced)) != int(produced)) {
            return -1;
        }
        // Bytes behind the stream are not counted: with a length of 1,000 and 60 bytes left in
        // avail_in, the result is 940.
        if (result == Z_STREAM_END) return int64_t(length - remaining - stream.avail_in);
        // A step that left room in the output means the input is used up.
        if (stream.avail_out != 0 && !(stream.avail_in == 0 && remaining > 0)) return 0;
    }
}

}  // namespace QOR::Fbx
