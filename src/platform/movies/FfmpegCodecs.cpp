// The movie and audio halves of the media component over FFmpeg: decoders that read a file or
// a block of memory through a custom I/O context, and an encoder that writes RGBA frames as H.264 (or
// MPEG-4 Part 2 when no H.264 encoder is present) in the container of the file's extension.
// Built as a module of its own and loaded at the first use (platform/MovieCodecs.h).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/MovieCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace QOR::Platform {

namespace {

// The program's pixel limit, handed over when the module is loaded.
uint64_t (*g_maxPixels)() = nullptr;

// The libraries' own messages stay out of the system's log.
void QuietLibraries() {
    // The log level is one setting for the whole process, so a single call is enough however many
    // coders are opened. Both OpenStream and the encoder's Open come through here first, and
    // call_once makes two threads opening at the same moment harmless.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Both sides must be positive and within MAX_MOVIE_SIDE, and the product within the program's
// limit. The factors are widened to 64 bits before multiplying, because 65536 by 65536 would
// already wrap to 0 in 32 bits. g_maxPixels is called without a null check, so it must be set
// before any coder is opened; qor_movie_codecs sees to that.
bool IsUsableSize(int width, int height) {
    return width > 0 && height > 0 && width <= MAX_MOVIE_SIDE && height <= MAX_MOVIE_SIDE &&
           uint64_t(width) * uint64_t(height) <= g_maxPixels();
}

// Full chroma and exact rounding: the quick converter of equal sizes leaves the last pixels of
// a row that is not a multiple of eight wide unwritten.
constexpr int SCALER_FLAGS = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

// In samples per second. A stream at exactly this rate is still accepted by FfmpegAudio::Open.
constexpr int MAX_AUDIO_RATE = 384000;

// ---- Reading ------------------------------------------------------------------------------

// The bytes of a movie held in memory, read by FFmpeg through callbacks.
struct MemorySource {
    // The reader holds a raw pointer to this object, so it must stay at one address while the I/O
    // context lives. Position stays between 0 and bytes.size(), which keeps the subtraction in
    // Read from wrapping.
    std::vector<unsigned char> bytes;
    size_t position = 0;

    // Hands out at most what is left and reports the end only when nothing is. With 100 bytes held
    // and position 90, a request for 32 copies 10, and the next call returns AVERROR_EOF.
    static int Read(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<MemorySource*>(opaque);
        const size_t left = self->bytes.size() - self->position;
        if (left == 0) return AVERROR_EOF;
        // A negative size is raised to 0 before the cast, which would otherwise turn it into a
        // huge count.
        const size_t count = std::min(left, size_t(std::max(size, 0)));
        std::memcpy(buffer, self->bytes.data() + self->position, count);
        self->position += count;
        return int(count);
    }

    // Follows FFmpeg's seek convention: the new position comes back on success and a negative
    // error code on failure, with position left as it was.
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemorySource*>(opaque);
        const auto size = int64_t(self->bytes.size());
        // AVSEEK_SIZE is a question, not a movement: the total size is returned and position stays
        // put.
        if (whence & AVSEEK_SIZE) return size;
        int64_t target = 0;
        // AVSEEK_FORCE may be combined with the origin as an extra bit, so it is masked off before
        // the origin is compared.
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET:
                target = offset;
                break;
            case SEEK_CUR:
                target = int64_t(self->position) + offset;
                break;
            case SEEK_END:
                target = size + offset;
                break;
            default:
                return AVERROR(EINVAL);
        }
        // A target equal to size is allowed and means the end, where the next Read gives
        // AVERROR_EOF.
        if (target < 0 || target > size) return AVERROR(EINVAL);
        self->position = size_t(target);
        return target;
    }
};

// The first stream of one kind in a file or a memory block, its decoder, and the packet loop
// that feeds it.
class FfmpegStream {
public:
    // The object owns raw FFmpeg handles that the destructor frees, so a copy would free them
    // twice; copying is deleted for that reason.
    FfmpegStream() = default;
    FfmpegStream(const FfmpegStream&) = delete;
    FfmpegStream& operator=(const FfmpegStream&) = delete;
    // Works after an OpenStream that stopped at any step, since the handles start as null and the
    // FFmpeg free functions accept a pointer to null. The order matters: the format context reads
    // through m_io, and m_io reads from m_memory, so they go in that sequence, with m_memory
    // released last as a member.
    ~FfmpegStream() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        // A custom I/O context is not released by avformat_close_input. Its buffer is freed
        // through m_io->buffer rather than through the pointer first allocated, because FFmpeg may
        // have replaced the buffer with another in the meantime.
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    // With a null memory FFmpeg opens url itself; otherwise the bytes come from memory and url
    // serves only as a name that can help in recognising the format. On any error the object is
    // left half built and should only be destroyed, which OpenCoder does.
    int OpenStream(const std::string& url, std::unique_ptr<MemorySource> memory, AVMediaType type) {
        QuietLibraries();
        m_format = avformat_alloc_context();
        if (!m_format) return ME_BAD_ARGUMENT;
        if (memory) {
            m_memory = std::move(memory);
            constexpr int BUFFER_SIZE = 1 << 16;
            // The buffer must come from av_malloc, because FFmpeg may free or reallocate it with
            // its own allocator. Until avio_alloc_context succeeds it belongs to this function,
            // hence the av_free on that failure.
            auto* buffer = static_cast<unsigned char*>(av_malloc(BUFFER_SIZE));
            if (!buffer) return ME_BAD_ARGUMENT;
            // The 0 marks the context as read-only, which is why no write callback is given.
            m_io = avio_alloc_context(buffer, BUFFER_SIZE, 0, m_memory.get(), &MemorySource::Read,
                                      nullptr, &MemorySource::Seek);
            if (!m_io) {
                av_free(buffer);
                return ME_BAD_ARGUMENT;
            }
            m_format->pb = m_io;
            m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        // On failure avformat_open_input frees the context and clears the pointer.
        if (avformat_open_input(&m_format, url.c_str(), nullptr, nullptr) < 0)
            return ME_UNKNOWN_FORMAT;
        // Some containers carry too little in their header, so a few packets are read here to fill
        // in sizes, rates and durations. The stream choice and the checks below rely on those
        // values.
        if (avformat_find_stream_info(m_format, nullptr) < 0) return ME_BAD_HEADER;
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, type, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec) return ME_UNSUPPORTED;
        const AVCodecParameters* parameters = m_format->streams[m_stream]->codecpar;
        // The declared size is tested before a decoder exists, so an oversized picture is refused
        // without its buffers being allocated.
        if (type == AVMEDIA_TYPE_VIDEO && !IsUsableSize(parameters->width, parameters->height))
            return ME_TOO_LARGE;
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || avcodec_parameters_to_context(m_codec, parameters) < 0)
            return ME_BAD_HEADER;
        m_codec->thread_count = 1;
        // The size in the container is only a claim, and the coded data may state another. This
        // makes the decoder itself hold to the pixel limit, which is capped at INT32_MAX. It has
        // to be set before avcodec_open2.
        m_codec->max_pixels = int64_t(std::min<uint64_t>(g_maxPixels(), INT32_MAX));
        if (avcodec_open2(m_codec, codec, nullptr) < 0) return ME_UNSUPPORTED;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_frame || !m_packet) return ME_BAD_ARGUMENT;
        const AVStream* stream = m_format->streams[m_stream];
        // Streams need not begin at 0. The first timestamp is kept as the origin for ReadFrame's
        // times and as the target of SeekToStart; an unknown one counts as 0.
        m_startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        return ME_NONE;
    }

    // Seeks the chosen stream to its first timestamp and, if the container refuses, tries the
    // whole file for any position at or before 0. When both fail it returns false and leaves the
    // decoder and m_draining untouched.
    bool SeekToStart() {
        if (av_seek_frame(m_format, m_stream, m_startTime, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(m_format, -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        // The decoder still holds frames and references from the old position, and once drained it
        // keeps answering AVERROR_EOF until it is flushed. Clearing m_draining belongs with this,
        // or NextFrame would stop at the first request for more input.
        avcodec_flush_buffers(m_codec);
        m_draining = false;
        return true;
    }

    // The next decoded frame into m_frame.
    int NextFrame() {
        for (;;) {
            const int result = avcodec_receive_frame(m_codec, m_frame);
            if (result == 0) return ME_NONE;
            if (result == AVERROR_EOF) return ME_END_OF_DATA;
            if (result != AVERROR(EAGAIN)) return ME_BAD_DATA;
            if (m_draining) return ME_END_OF_DATA;
            const int read = av_read_frame(m_format, m_packet);
            // Any read failure, not just the end of the file, is taken as the end of input. The
            // null packet tells the decoder to give out the frames it has held back for
            // reordering, and the loop goes on to collect them.
            if (read < 0) {
                m_draining = true;
                if (avcodec_send_packet(m_codec, nullptr) < 0) return ME_END_OF_DATA;
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                const int sent = avcodec_send_packet(m_codec, m_packet);
                // The decoder takes its own reference to the data, so the packet is released here
                // whatever the result, and before the next av_read_frame fills it again.
                av_packet_unref(m_packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) return ME_BAD_DATA;
            } else {
                // Packets of the other streams, such as the sound beside a picture, are dropped
                // unread.
                av_packet_unref(m_packet);
            }
        }
    }

protected:
    // Declared here as an owning pointer so that the address given to m_io stays valid when
    // ownership moves in from the caller.
    std::unique_ptr<MemorySource> m_memory;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_stream = -1;
    int64_t m_startTime = 0;
    bool m_draining = false;
};

class FfmpegDecoder : public MovieDecoder, private FfmpegStream {
public:
    // Only the scaler is freed here; the FfmpegStream base destructor runs afterwards and releases
    // the decoder and the input.
    ~FfmpegDecoder() override { sws_freeContext(m_scaler); }

    int Open(const std::string& url, std::unique_ptr<MemorySource> memory) {
        const int error = OpenStream(url, std::move(memory), AVMEDIA_TYPE_VIDEO);
        if (error != ME_NONE) return error;
        const AVStream* stream = m_format->streams[m_stream];
        // The output size starts as the stream's own, so without a call to SetOutputSize the
        // frames come out unscaled.
        m_width = m_outWidth = stream->codecpar->width;
        m_height = m_outHeight = stream->codecpar->height;
        // The average rate is preferred, and the container's base rate stands in when no average
        // is known. For example 30000/1001 becomes about 29.97. If neither is usable the rate
        // stays 0.0, which callers must take as unknown.
        const AVRational rate =
            stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        m_frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        // The stream's length is counted in its own time base, the container's in microseconds.
        // AV_TIME_BASE / 1000 is 1000, so a container duration of 2500000 gives 2500 ms. With
        // neither present the result stays 0.
        if (stream->duration > 0)
            m_durationMs = av_rescale_q(stream->duration, stream->time_base, {1, 1000});
        else if (m_format->duration > 0)
            m_durationMs = m_format->duration / (AV_TIME_BASE / 1000);
        return ME_NONE;
    }

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    double GetFrameRate() const override { return m_frameRate; }
    int64_t GetDurationMs() const override { return m_durationMs; }

    // May be called between frames: ReadFrame passes the size to the scaler each time. GetWidth
    // and GetHeight go on giving the stream's own size. A refused size leaves the former one in
    // force.
    bool SetOutputSize(int width, int height) override {
        if (!IsUsableSize(width, height)) return false;
        m_outWidth = width;
        m_outHeight = height;
        return true;
    }

    // Decodes one frame and scales it into rgba, which must hold the output width times the output
    // height times 4 bytes, with no gap between rows. timeMs is set only when ME_NONE is returned.
    int ReadFrame(unsigned char* rgba, bool bottomUp, int64_t& timeMs) override {
        const int received = NextFrame();
        if (received != ME_NONE) return received;
        const int frameWidth = m_frame->width, frameHeight = m_frame->height;
        // A stream may change its picture size on the way, so the frame's size is tested again and
        // not taken from Open.
        if (!IsUsableSize(frameWidth, frameHeight)) return ME_BAD_DATA;
        // The cached context is reused while sizes and pixel format stay the same and rebuilt when
        // one changes, for instance after SetOutputSize.
        m_scaler = sws_getCachedContext(m_scaler, frameWidth, frameHeight,
                                        AVPixelFormat(m_frame->format), m_outWidth, m_outHeight,
                                        AV_PIX_FMT_RGBA, SCALER_FLAGS, nullptr, nullptr, nullptr);
        if (!m_scaler) return ME_UNSUPPORTED;
        const int rowBytes = m_outWidth * 4;
        uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
        int strides[4] = {rowBytes, 0, 0, 0};
        // A negative stride makes the scaler write upwards from the last row. For a 4 by 3 output
        // a row is 16 bytes, so writing starts at offset 32 and goes on at 16 and 0.
        if (bottomUp) {
            planes[0] = rgba + size_t(m_outHeight - 1) * size_t(rowBytes);
            strides[0] = -rowBytes;
        }
        sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, frameHeight, planes, strides);
        const int64_t stamp = m_frame->best_effort_timestamp;
        const AVRational base = m_format->streams[m_stream]->time_base;
        // Times are counted from the stream's first timestamp. With a time base of 1/90000, a
        // start of 9000 and a stamp of 99000, the result is 1000 ms. A frame without a stamp
        // reports 0.
        timeMs = stamp == AV_NOPTS_VALUE ? 0 : av_rescale_q(stamp - m_startTime, base, {1, 1000});
        av_frame_unref(m_frame);
        return ME_NONE;
    }

    bool Rewind() override { return SeekToStart(); }

private:
    SwsContext* m_scaler = nullptr;
    int m_width = 0, m_height = 0, m_outWidth = 0, m_outHeight = 0;
    double m_frameRate = 0.0;
    int64_t m_durationMs = 0;
};

// The audio of a file, resampled to 16-bit frames at AUDIO_SAMPLE_RATE; what one decoded
// frame gives beyond what the caller asked for waits in m_pending.
class FfmpegAudio : public AudioDecoder, private FfmpegStream {
public:
    // The resampler goes first, then the base destructor releases the decoder and the input.
    ~FfmpegAudio() override { swr_free(&m_resampler); }

    int Open(const std::string& url, std::unique_ptr<MemorySource> memory, int channels) {
        if (channels != 1 && channels != 2) return ME_BAD_ARGUMENT;
        m_channels = channels;
        const int error = OpenStream(url, std::move(memory), AVMEDIA_TYPE_AUDIO);
        if (error != ME_NONE) return error;
        if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0) return ME_BAD_HEADER;
        // Rates and channel counts beyond those of real recordings would make the resampler
        // allocate without bound.
        if (m_codec->sample_rate > MAX_AUDIO_RATE || m_codec->ch_layout.nb_channels > 64)
            return ME_UNSUPPORTED;
        AVChannelLayout out;
        // The layout is needed only while the resampler is being set up, which takes its own copy,
        // so it is released right after, before the result is tested.
        av_channel_layout_default(&out, channels);
        const int made = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16,
                                             AUDIO_SAMPLE_RATE, &m_codec->ch_layout,
                                             m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (made < 0 || swr_init(m_resampler) < 0) return ME_UNSUPPORTED;
        return ME_NONE;
    }

    int GetChannels() const override { return m_channels; }

    // Fills samples with interleaved frames and returns how many were written. A short count comes
    // together with end set. If the sound runs out exactly as the request is met, end stays false
    // and the next call returns 0 with end set.
    int ReadFrames(int16_t* samples, int frameCount, bool& end) override {
        end = false;
        int written = 0;
        while (written < frameCount) {
            // m_taken counts frames while m_pending counts single samples. With two channels, 2048
            // pending samples are 1024 frames; after a request for 1000 the next call begins with
            // the 24 left over.
            const size_t frames = m_pending.size() / size_t(m_channels) - m_taken;
            if (frames > 0) {
                const size_t count = std::min(frames, size_t(frameCount - written));
                std::memcpy(samples + size_t(written) * m_channels,
                            m_pending.data() + m_taken * m_channels,
                            count * size_t(m_channels) * sizeof(int16_t));
                m_taken += count;
                written += int(count);
                continue;
            }
            // Refill may succeed and still leave m_pending empty, so the loop checks the count
            // again instead of copying at once.
            if (!Refill()) {
                end = true;
                break;
            }
        }
        return written;
    }

    // Everything that remembers the old position is dropped: the leftover frames, the flushed mark
    // that would make Refill report the end, and, by initialising it again, the samples inside the
    // resampler. If the seek fails none of them is touched.
    bool Rewind() override {
        if (!SeekToStart()) return false;
        m_pending.clear();
        m_taken = 0;
        m_flushed = false;
        swr_init(m_resampler);
        return true;
    }

private:
    // Decodes and resamples the next frame into m_pending; false at the end.
    bool Refill() {
        m_pending.clear();
        m_taken = 0;
        // The order of the test matters: once the resampler has been flushed, the decoder is not
        // asked again. A decoding error is handled like the end of data, so the sound before it is
        // still delivered.
        const bool decoded = !m_flushed && NextFrame() == ME_NONE;
        const int inCount = decoded ? m_frame->nb_samples : 0;
        if (!decoded) {
            if (m_flushed) return false;
            m_flushed = true;  // what the resampler still holds comes out once
        }
        // An upper bound for the output, counting what the resampler already holds. The vector is
        // sized to it for the conversion and cut to the true count afterwards.
        const int room = swr_get_out_samples(m_resampler, inCount);
        if (room <= 0) {
            if (decoded) av_frame_unref(m_frame);
            return decoded;
        }
        m_pending.resize(size_t(room) * size_t(m_channels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_pending.data())};
        // Null input with a count of 0 asks the resampler for its remaining samples.
        const int made = swr_convert(
            m_resampler, out, room,
            decoded ? const_cast<const uint8_t**>(m_frame->extended_data) : nullptr, inCount);
        if (decoded) av_frame_unref(m_frame);
        m_pending.resize(size_t(std::max(made, 0)) * size_t(m_channels));
        // A decoded frame that gave no output yet is not the end, because the resampler may only
        // be filling its delay. In the flushing pass an empty result is the end.
        return decoded || made > 0;
    }

    SwrContext* m_resampler = nullptr;
    int m_channels = 2;
    std::vector<int16_t> m_pending;
    size_t m_taken = 0;
    bool m_flushed = false;
};

// A new Coder opened with the arguments, or null with the reason in error.
template <class Base, class Coder, class... Arguments>
std::unique_ptr<Base> OpenCoder(int& error, Arguments&&... arguments) {
    // A coder whose Open failed is destroyed on return, so each coder's destructor must cope with
    // being only partly set up.
    auto coder = std::make_unique<Coder>();
    error = coder->Open(std::forward<Arguments>(arguments)...);
    if (error != ME_NONE) return nullptr;
    return coder;
}

std::unique_ptr<MemorySource> Memory(std::vector<unsigned char> bytes) {
    auto memory = std::make_unique<MemorySource>();
    memory->bytes = std::move(bytes);
    return memory;
}

// ---- Writing ------------------------------------------------------------------------------

// The encoder of the fixed settings: H.264 when present, else MPEG-4 Part 2, either only
// when the container can hold it.
const AVCodec* ChooseEncoder(const AVOutputFormat* container) {
    // The order is the preference. The query answers 1 only for a codec the container is known to
    // hold; 0 for no and a negative value for unknown both move on to the next name.
    for (const char* name : {"libx264", "mpeg4"}) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec && avformat_query_codec(container, codec->id, FF_COMPLIANCE_NORMAL) == 1)
            return codec;
    }
    return nullptr;
}

class FfmpegEncoder : public MovieEncoder {
public:
    // Also runs for a coder that failed to open or was never finished. After Finish the output is
    // already closed and pb is null, so it is not closed twice. Closing comes before
    // avformat_free_context, which does not close the file and would lose the pointer to it.
    ~FfmpegEncoder() override {
        if (m_format && m_format->pb && !(m_format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_format->pb);
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_free_context(m_format);
    }

    int Open(const std::string& path, int width, int height, int rate) {
        QuietLibraries();
        if (!IsUsableSize(width, height) || rate < 1 || rate > 1000) return ME_BAD_ARGUMENT;
        m_sourceWidth = width;
        m_sourceHeight = height;
        // Sides are rounded up to even numbers because YUV 4:2:0 stores one colour sample for each
        // two by two block. 641 becomes 642, and 640 stays 640.
        m_width = (width + 1) & ~1;
        m_height = (height + 1) & ~1;
        // Extensions that name no container of their own (".movie", ".mv2") get QuickTime's.
        if (avformat_alloc_output_context2(&m_format, nullptr, nullptr, path.c_str()) < 0 &&
            avformat_alloc_output_context2(&m_format, nullptr, "mov", path.c_str()) < 0)
            return ME_UNSUPPORTED;
        const AVCodec* codec = ChooseEncoder(m_format->oformat);
        if (!codec) return ME_NO_ENCODER;
        m_codecName = codec->id == AV_CODEC_ID_H264 ? "h264" : "mpeg4";
        AVStream* stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!stream || !m_codec || !m_frame || !m_packet) return ME_BAD_ARGUMENT;
        m_codec->width = m_width;
        m_codec->height = m_height;
        // One tick is one frame, so timestamps are simply frame numbers: at a rate of 25, frame 50
        // stands at two seconds.
        m_codec->time_base = {1, rate};
        m_codec->framerate = {rate, 1};
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // As many frames as there are in a second, so key frames are at most about one second
        // apart.
        m_codec->gop_size = rate;
        m_codec->thread_count = 0;  // as many as the encoder likes
        // Four bits per pixel and second, whatever the rate: 640 by 480 gives 1228800 bits per
        // second. The width is widened first so that the product cannot overflow an int.
        if (codec->id == AV_CODEC_ID_MPEG4) m_codec->bit_rate = int64_t(m_width) * m_height * 4;
        // Some containers keep the codec's setup data in their own header and not in the stream.
        // The encoder has to be told before it is opened, and the parameters are copied to the
        // stream only after that, when the setup data exists.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_codec, codec, nullptr) < 0) return ME_NO_ENCODER;
        if (avcodec_parameters_from_context(stream->codecpar, m_codec) < 0) return ME_BAD_ARGUMENT;
        stream->time_base = m_codec->time_base;
        m_streamIndex = stream->index;
        if (!(m_format->oformat->flags & AVFMT_NOFILE) &&
            avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return ME_CANNOT_WRITE;
        // The header needs the stream's parameters and an open output. The muxer may replace the
        // stream's time base here, which is why Encode converts the packet times.
        if (avformat_write_header(m_format, nullptr) < 0) return ME_CANNOT_WRITE;
        m_frame->format = m_codec->pix_fmt;
        m_frame->width = m_width;
        m_frame->height = m_height;
        if (av_frame_get_buffer(m_frame, 0) < 0) return ME_BAD_ARGUMENT;
        m_scaler = sws_getContext(m_width, m_height, AV_PIX_FMT_RGBA, m_width, m_height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler) return ME_UNSUPPORTED;
        // The scratch exists only when a side was rounded up; AddFrame takes its being non-empty
        // as the sign that padding is needed.
        if (m_width != width || m_height != height)
            m_padded.resize(size_t(m_width) * size_t(m_height) * 4);
        return ME_NONE;
    }

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    const char* GetCodecName() const override { return m_codecName; }

    // rgba holds the source width by the source height in tightly packed rows, top row first. The
    // pixels are converted before the return, so the caller may reuse the buffer.
    int AddFrame(const unsigned char* rgba) override {
        if (!rgba) return ME_BAD_ARGUMENT;
        if (m_finished) return ME_CANNOT_WRITE;
        const unsigned char* source = rgba;
        if (!m_padded.empty()) source = Pad(rgba);
        // The encoder may still hold a reference to the picture of an earlier call. This gives the
        // frame a buffer of its own in that case, so that writing the new picture does not alter
        // one waiting to be encoded.
        if (av_frame_make_writable(m_frame) < 0) return ME_BAD_DATA;
        const uint8_t* planes[4] = {source, nullptr, nullptr, nullptr};
        const int strides[4] = {m_width * 4, 0, 0, 0};
        sws_scale(m_scaler, planes, strides, 0, m_height, m_frame->data, m_frame->linesize);
        m_frame->pts = m_nextPts++;
        return Encode(m_frame);
    }

    // Drains the encoder, writes the trailer and closes the file, in that order, because the
    // trailer describes the packets before it. Each step runs even if an earlier one failed, and
    // the first error is the one returned. A second call, or AddFrame afterwards, gets
    // ME_CANNOT_WRITE.
    int Finish() override {
        if (m_finished) return ME_CANNOT_WRITE;
        m_finished = true;
        const int flushed = Encode(nullptr);
        const int trailer = av_write_trailer(m_format) < 0 ? ME_CANNOT_WRITE : ME_NONE;
        int closed = ME_NONE;
        if (!(m_format->oformat->flags & AVFMT_NOFILE) && avio_closep(&m_format->pb) < 0)
            closed = ME_CANNOT_WRITE;
        if (flushed != ME_NONE) return flushed;
        return trailer != ME_NONE ? trailer : closed;
    }

private:
    // The frame copied into the even-sized scratch, its last column and row repeated.
    const unsigned char* Pad(const unsigned char* rgba) {
        const size_t sourceRow = size_t(m_sourceWidth) * 4, row = size_t(m_width) * 4;
        for (int y = 0; y < m_height; ++y) {
            // Rows past the last source row read that row again. With a height of 3 padded to 4, y
            // = 3 takes source row 2.
            const unsigned char* from = rgba + size_t(std::min(y, m_sourceHeight - 1)) * sourceRow;
            unsigned char* to = m_padded.data() + size_t(y) * row;
            std::memcpy(to, from, sourceRow);
            // For a width of 3 padded to 4, the source row is 12 bytes and the scratch row 16:
            // bytes 8 to 11, the last pixel, are copied again to 12 to 15.
            if (row > sourceRow) std::memcpy(to + sourceRow, from + sourceRow - 4, 4);
        }
        return m_padded.data();
    }

    // Sends a frame (null to drain) and writes every packet that comes out.
    int Encode(AVFrame* frame) {
        // One frame may give no packet at once and several later, so the loop below empties the
        // encoder after each send. EAGAIN then means that it wants more frames, and AVERROR_EOF
        // that draining is complete.
        if (avcodec_send_frame(m_codec, frame) < 0) return ME_BAD_DATA;
        for (;;) {
            const int result = avcodec_receive_packet(m_codec, m_packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return ME_NONE;
            if (result < 0) return ME_BAD_DATA;
            // Every frame lasts one tick of the rate, the last one too.
            if (m_packet->duration <= 0) m_packet->duration = 1;
            // Converts from frame ticks to the stream's units. If the muxer chose 1/12800 for a
            // rate of 25, one tick becomes 512. The duration must be set before this, while it is
            // still counted in ticks.
            av_packet_rescale_ts(m_packet, m_codec->time_base,
                                 m_format->streams[m_streamIndex]->time_base);
            m_packet->stream_index = m_streamIndex;
            const int written = av_interleaved_write_frame(m_format, m_packet);
            av_packet_unref(m_packet);
            if (written < 0) return ME_CANNOT_WRITE;
        }
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    std::vector<unsigned char> m_padded;
    const char* m_codecName = "";
    int m_streamIndex = 0;
    // The source size is what AddFrame's caller supplies; m_width and m_height are the even size
    // that is encoded and that GetWidth and GetHeight report.
    int m_sourceWidth = 0, m_sourceHeight = 0, m_width = 0, m_height = 0;
    int64_t m_nextPts = 0;
    bool m_finished = false;
};

std::unique_ptr<MovieDecoder> DecodeMovieFile(const std::string& path, int& error) {
    // The null stands for the memory source, so FFmpeg opens the path itself.
    return OpenCoder<MovieDecoder, FfmpegDecoder>(error, path, nullptr);
}

std::unique_ptr<MovieDecoder> DecodeMovieMemory(std::vector<unsigned char> bytes,
                                                const std::string& name, int& error) {
    return OpenCoder<MovieDecoder, FfmpegDecoder>(error, name, Memory(std::move(bytes)));
}

std::unique_ptr<AudioDecoder> DecodeAudioFile(const std::string& path, int channels, int& error) {
    return OpenCoder<AudioDecoder, FfmpegAudio>(error, path, nullptr, channels);
}

std::unique_ptr<AudioDecoder> DecodeAudioMemory(std::vector<unsigned char> bytes,
                                                const std::string& name, int channels, int& error) {
    return OpenCoder<AudioDecoder, FfmpegAudio>(error, name, Memory(std::move(bytes)), channels);
}

std::unique_ptr<MovieEncoder> EncodeMovieFile(const std::string& path, int width, int height,
                                              int framesPerSecond, int& error) {
    return OpenCoder<MovieEncoder, FfmpegEncoder>(error, path, width, height, framesPerSecond);
}

}  // namespace

}  // namespace QOR::Platform

// C linkage and default visibility keep the symbol findable under its plain name once the module
// is loaded.
extern "C" __attribute__((visibility("default"))) const QOR::Platform::MovieCodecs*
qor_movie_codecs(uint64_t (*maxPixels)()) {
    using namespace QOR::Platform;
    // The entries are matched by position, so their order must follow the fields of MovieCodecs.
    static const MovieCodecs TABLE = {&DecodeMovieFile, &DecodeMovieMemory, &DecodeAudioFile,
                                      &DecodeAudioMemory, &EncodeMovieFile};
    // Without the limit function no table is given out, because IsUsableSize calls it unchecked.
    // It is stored before the table is returned, so that it is in place by the time a coder can be
    // opened.
    if (!maxPixels) return nullptr;
    g_maxPixels = maxPixels;
    return &TABLE;
}
