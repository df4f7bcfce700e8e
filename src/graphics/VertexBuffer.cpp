/*
 * Holds vertices as one float array, m_vertexSize channels per vertex arranged by Attributes, and
 * converts them into interleaved or planar arrays. A conversion first becomes a list of CopyStep
 * entries; the count methods add the list up and the build methods run it over the vertices in
 * use, so both must get their list from the same function. Load and Save carry the counts, the
 * whole array and the layout in one fixed order, which GetDiskUsed adds up. After an edit,
 * Invalidate decides by the update mode whether to call Release or just clear m_dataCurrent.
 */
#include "graphics/VertexBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/LargeMemory.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(VertexBuffer, "QOR.VertexBuffer", Object)
QOR_IMPLEMENT_FACTORY(VertexBuffer)
QOR_REGISTER_FACTORY(VertexBuffer)

namespace {

// One step of a conversion, repeated for every vertex: copy `copy` floats from `source`
// (inside the vertex), then append `pad` values `padValue`; with pack, the step's values
// become one packed colour word.
struct CopyStep {
    int source;
    int copy;
    // AddStep raises this for a packed step until copy + pad is at least 4, which StepCount and
    // RunStep rely on.
    int pad;
    float padValue;
    bool pack;
};

// Bytes of a colour component: the value clamped to 0..1 (NaN counts as 0) and truncated.
// Clamping first gives the same bytes as testing the ends (255.0f and 0.0f truncate to
// themselves) and compiles to selects instead of branches.
inline uint32_t ColorByte(float v) {
    const float clamped = v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
    // Truncation, not rounding: 0.5 gives 127 (from 127.5), and nothing below 1.0 reaches 255.
    return uint32_t(clamped * 255.0f);
}

// Adds the step for one part: the layout asks for `wanted` channels and the buffer has
// `have` (at `source`).
void AddStep(std::vector<CopyStep>& steps, int source, int have, int wanted, float padValue,
             bool pack) {
    // A part the layout does not ask for yields no step and takes no room in the output.
    if (wanted <= 0) return;
    // With 3 channels present and 4 wanted, 3 are copied and 1 is padded; with 4 present and 2
    // wanted, 2 are copied and the rest are dropped.
    const int copy = std::max(0, std::min(have, wanted));
    CopyStep step{source, copy, wanted - copy, padValue, false};
    // A packed colour of three channels gets copy 3 and pad max(0, 4 - 3) = 1, so four values
    // stand ready for the word.
    if (pack) {
        // Padding to four with 1.0, then the last four values become one word; a part of
        // more than four values keeps the ones before them.
        step.pad = std::max(step.pad, 4 - copy);
        step.pack = true;
    }
    steps.push_back(step);
}

// Joins steps that copy neighbouring floats without padding, so that a conversion into the
// buffer's own arrangement copies each vertex (or the whole array) in one piece.
void MergeSteps(std::vector<CopyStep>& steps) {
    std::vector<CopyStep> merged;
    for (const CopyStep& step : steps) {
        if (!merged.empty()) {
            CopyStep& last = merged.back();
            // Packed steps stay alone because their output is not the copied floats. A padded step
            // ends a run, since its padding lies between its floats and the next ones in the
            // output. A step that only pads has no source to join. Position 3 at offset 0, normal
            // 3 at 3 and two texture channels at 6 become one copy of 8 floats from offset 0.
            if (!last.pack && !step.pack && last.pad == 0 && step.copy > 0 &&
                step.source == last.source + last.copy) {
                last.copy += step.copy;
                // The joined step may bring padding of its own; it follows the last copied float,
                // so it becomes the padding of the whole run.
                last.pad = step.pad;
                last.padValue = step.padValue;
                continue;
            }
        }
        merged.push_back(step);
    }
    steps.swap(merged);
}

// Floats that the step writes per vertex. Packing turns four values into one, hence minus 3: a
// colour of 3 + 1 values counts as 1. The offsets and array sizes of the build methods rest on
// this number, so it has to match what RunStep writes.
int StepCount(const CopyStep& step) {
    const int values = step.copy + step.pad;
    return step.pack ? values - 3 : values;
}

// Runs one step for one vertex; answers the new write position.
float* RunStep(const CopyStep& step, const float* vertex, float* out) {
    if (!step.pack) {
        const float* in = vertex + step.source;
        if (step.copy > 4) {
            std::memcpy(out, in, sizeof(float) * size_t(step.copy));
            out += step.copy;
        } else {
            for (int i = 0; i < step.copy; ++i) *out++ = in[i];
        }
        for (int i = 0; i < step.pad; ++i) *out++ = step.padValue;
        return out;
    }
    // Four channels are packed straight from the vertex, with no need for the temporary values.
    if (step.copy == 4) {
        *out++ = VertexBuffer::PackColor(vertex + step.source);
        return out;
    }
    float values[8];
    const int total = step.copy + step.pad;  // at most 8: four channels and four pads
    for (int i = 0; i < step.copy; ++i) values[i] = vertex[step.source + i];
    // Missing channels become 1.0, alpha among them, so a three-channel colour gets the alpha byte
    // 255.
    for (int i = step.copy; i < total; ++i) values[i] = 1.0f;
    for (int i = 0; i < total - 4; ++i) *out++ = values[i];
    *out++ = VertexBuffer::PackColor(values + total - 4);
    return out;
}

// Vertices converted per block: the block's source and output stay in the first-level
// cache while each step runs over it.
constexpr int BLOCK_VERTICES = 32;

// The channel count is a template argument, so the inner loop has a constant bound that the
// compiler can unroll. Both strides are counted in floats, not bytes.
template <int Copy>
void CopyColumn(const float* in, int inStride, float* out, int outStride, int n) {
    for (int v = 0; v < n; ++v, in += inStride, out += outStride)
        for (int i = 0; i < Copy; ++i) out[i] = in[i];
}

// Runs one step for n vertices whose values go to out, out + outStride, ...: the same values
// as RunStep for each vertex, with the step's counts fixed for the whole run.
void RunStepColumn(const CopyStep& step, const float* vertex, int vertexSize, float* out,
                   int outStride, int n) {
    if (step.pack) {
        // RunStep's returned position is ignored: the next value of this step belongs one whole
        // output vertex further on, not right behind this one.
        for (int v = 0; v < n; ++v, vertex += vertexSize, out += outStride)
            RunStep(step, vertex, out);
        return;
    }
    const float* in = vertex + step.source;
    switch (step.copy) {
        // A part the buffer lacks: nothing is read from the source, and the padding loop below
        // writes all its values.
        case 0:
            break;
        case 1:
            CopyColumn<1>(in, vertexSize, out, outStride, n);
            break;
        case 2:
            CopyColumn<2>(in, vertexSize, out, outStride, n);
            break;
        case 3:
            CopyColumn<3>(in, vertexSize, out, outStride, n);
            break;
        case 4:
            CopyColumn<4>(in, vertexSize, out, outStride, n);
            break;
        default:
            // Runs longer than four floats, such as the ones MergeSteps joins.
            for (int v = 0; v < n; ++v)
                std::memcpy(out + size_t(v) * size_t(outStride),
                            in + size_t(v) * size_t(vertexSize), sizeof(float) * size_t(step.copy));
            break;
    }
    if (step.pad > 0) {
        // Padding starts behind the step's copied floats in the same output vertex; with 3 copied
        // and 1 padded it is the fourth float.
        float* padOut = out + step.copy;
        for (int v = 0; v < n; ++v, padOut += outStride)
            for (int i = 0; i < step.pad; ++i) padOut[i] = step.padValue;
    }
}

}  // namespace

VertexBuffer::VertexBuffer() = default;

// A negative quantity gives an empty buffer. The later initialisers read m_vertexSize,
// m_vertexQuantity and m_channelQuantity, and members are initialised in the order the class
// declares them, so that order has to match this list.
VertexBuffer::VertexBuffer(const Attributes& attributes, int quantity)
    : m_attributes(attributes),
      m_vertexSize(attributes.GetChannelQuantity()),
      m_vertexQuantity(std::max(quantity, 0)),
      m_vertexCapacity(m_vertexQuantity),
      m_channelQuantity(m_vertexSize * m_vertexQuantity),
      m_channels(Platform::NewZeroedArray<float>(size_t(m_channelQuantity))) {}

// The floats start with no defined values; whoever uses this constructor has to write every
// channel before it is read.
VertexBuffer::VertexBuffer(const Attributes& attributes, int quantity, Unfilled)
    : m_attributes(attributes),
      m_vertexSize(attributes.GetChannelQuantity()),
      m_vertexQuantity(std::max(quantity, 0)),
      m_vertexCapacity(m_vertexQuantity),
      m_channelQuantity(m_vertexSize * m_vertexQuantity),
      m_channels(Platform::NewUnfilledArray<float>(size_t(m_channelQuantity))) {}

// The vertex size comes from m_attributes, not from the parameter, whose contents have already
// been moved away.
VertexBuffer::VertexBuffer(Attributes&& attributes, int quantity, Unfilled)
    : m_attributes(std::move(attributes)),
      m_vertexSize(m_attributes.GetChannelQuantity()),
      m_vertexQuantity(std::max(quantity, 0)),
      m_vertexCapacity(m_vertexQuantity),
      m_channelQuantity(m_vertexSize * m_vertexQuantity),
      m_channels(Platform::NewUnfilledArray<float>(size_t(m_channelQuantity))) {}

VertexBuffer::~VertexBuffer() { Release(); }

// Changes how many vertices are in use without touching the array. A buffer made for 100 vertices
// answers 100 to a request for 150 and 0 to one for -1; the caller should go on with the returned
// number. Lowering it to 60 keeps the other 40 vertices, which a later call can bring back.
int VertexBuffer::SetVertexQuantity(int quantity) {
    ++m_changeCount;
    m_vertexQuantity = std::clamp<int32_t>(quantity, 0, m_vertexCapacity);
    return m_vertexQuantity;
}

// The checked way in: Color3 is reached only for a colour unit the layout has and a vertex in use,
// and other requests get null. A vertex above the current quantity is refused even though the
// array still holds it.
float* VertexBuffer::ColorTuple(int unit, int i) {
    if (!m_attributes.HasColor(unit) || i < 0 || i >= m_vertexQuantity) return nullptr;
    return Color3(unit, i);
}

float* VertexBuffer::TCoordTuple(int unit, int i) {
    if (!m_attributes.HasTCoord(unit) || i < 0 || i >= m_vertexQuantity) return nullptr;
    return TCoord(unit, i);
}

// No position or an index out of range gives (0, 0, 0), which a caller cannot tell from a vertex
// at the origin.
Vector3f VertexBuffer::GetPosition(int i) const {
    if (!m_attributes.HasPosition() || i < 0 || i >= m_vertexQuantity) return Vector3f(0, 0, 0);
    const float* p = m_channels.get() + Index(i, m_attributes.GetPOffset());
    if (m_attributes.GetPChannels() >= 3) return Vector3f(p[0], p[1], p[2]);
    // A position of fewer than three channels (a file may bring one) reads no further.
    Vector3f position(0, 0, 0);
    // Channels the buffer lacks stay 0: a two-channel position (4, 5) is returned as (4, 5, 0).
    for (int k = 0; k < std::min(m_attributes.GetPChannels(), 3); ++k) position[k] = p[k];
    return position;
}

// To be called after the floats were edited. In UM_DYNAMIC mode the data is just marked as not
// current; in other modes Release is called. The change count rises in both cases.
void VertexBuffer::Invalidate() {
    ++m_changeCount;
    if (m_updateMode == UM_DYNAMIC) {
        m_dataCurrent = false;
    } else {
        Release();
    }
}

void VertexBuffer::SetUpdateMode(int mode) {
    if (mode == m_updateMode) return;
    // The mode is stored first because Invalidate branches on it. Release is called explicitly
    // since Invalidate, once the mode is UM_DYNAMIC, would only clear m_dataCurrent. The converted
    // array goes too, so nothing prepared under the old mode remains.
    m_updateMode = mode;
    Release();
    Invalidate();
    m_converted.reset();
    m_convertedCount = 0;
}

// Takes ownership of the array and frees the previous one. The count is forced to 0 for a null
// array, so a positive count always comes with an array.
void VertexBuffer::SetConvertedArray(std::unique_ptr<float[]> array, int count) {
    m_converted = std::move(array);
    m_convertedCount = m_converted ? std::max(count, 0) : 0;
}

// Copies vertex a of one buffer over vertex b of another. Null or identical buffers, an index
// outside the vertices in use and differing layouts are refused with false.
bool VertexBuffer::CopyVertex(const VertexBuffer* from, int a, VertexBuffer* to, int b) {
    if (!from || !to || from == to) return false;
    if (a < 0 || a >= from->m_vertexQuantity || b < 0 || b >= to->m_vertexQuantity) return false;
    const Attributes& layout = from->m_attributes;
    if (layout != to->m_attributes) return false;

    const float* source = from->m_channels.get() + size_t(a) * size_t(from->m_vertexSize);
    // The writable array is requested after all checks have passed, so a refused copy leaves the
    // target alone.
    float* target = to->Writable() + size_t(b) * size_t(to->m_vertexSize);
    auto copy = [&](int sourceOffset, int targetOffset, int channels) {
        std::memcpy(target + targetOffset, source + sourceOffset, sizeof(float) * size_t(channels));
    };
    // Whole parts, the fourth channel of a position or normal included.
    if (layout.HasPosition())
        copy(layout.GetPOffset(), to->m_attributes.GetPOffset(), layout.GetPChannels());
    if (layout.HasNormal())
        copy(layout.GetNOffset(), to->m_attributes.GetNOffset(), layout.GetNChannels());
    for (int unit = 0; unit < layout.GetMaxColors(); ++unit) {
        if (layout.HasColor(unit))
            copy(layout.GetColorOffset(unit), to->m_attributes.GetColorOffset(unit),
                 layout.GetCChannels(unit));
    }
    for (int unit = 0; unit < layout.GetMaxTCoords(); ++unit) {
        if (layout.HasTCoord(unit))
            copy(layout.GetTCoordOffset(unit), to->m_attributes.GetTCoordOffset(unit),
                 layout.GetTChannels(unit));
    }
    return true;
}

// Packs red, green, blue and alpha into one word with alpha in the top byte, then red, green and
// blue. The colour (1, 0.5, 0, 1) gives the bytes 255, 255, 127, 0 and so the word 0xFFFF7F00.
float VertexBuffer::PackColor(const float* rgba) {
    const uint32_t word = (ColorByte(rgba[3]) << 24) | (ColorByte(rgba[0]) << 16) |
                          (ColorByte(rgba[1]) << 8) | ColorByte(rgba[2]);
    float value;
    // The bits are carried over unchanged, not converted to a number. The result merely occupies a
    // float's place in the array and must not be used in arithmetic; 0xFFFF7F00 read as a float is
    // a NaN.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

namespace {

// Steps in output order: position, normal, colours, texture coordinates of the requested layout.
// Channels the buffer lacks are filled with 1.0 for positions and colours and 0.0 for normals and
// texture coordinates, so a three-channel position asked for with four gets 1.0 as its fourth.
std::vector<CopyStep> InterleavedSteps(const Attributes& own, const Attributes& layout, bool pack) {
    std::vector<CopyStep> steps;
    AddStep(steps, own.GetPOffset(), own.GetPChannels(), layout.GetPChannels(), 1.0f, false);
    AddStep(steps, own.GetNOffset(), own.GetNChannels(), layout.GetNChannels(), 0.0f, false);
    for (int unit = 0; unit < layout.GetMaxColors(); ++unit) {
        if (!layout.HasColor(unit)) continue;
        // A unit that the buffer lacks counts as 0 channels: the step then copies nothing and pads
        // all of them, so the output still has the size the layout promises.
        const int have = own.HasColor(unit) ? own.GetCChannels(unit) : 0;
        AddStep(steps, own.GetColorOffset(unit), have, layout.GetCChannels(unit), 1.0f, pack);
    }
    for (int unit = 0; unit < layout.GetMaxTCoords(); ++unit) {
        if (!layout.HasTCoord(unit)) continue;
        const int have = own.HasTCoord(unit) ? own.GetTChannels(unit) : 0;
        AddStep(steps, own.GetTCoordOffset(unit), have, layout.GetTChannels(unit), 0.0f, false);
    }
    // Merging moves no value; it only lets neighbouring parts be copied together.
    MergeSteps(steps);
    return steps;
}

// The blocks of the planar arrangement: one step per part, run for all vertices in turn.
std::vector<CopyStep> PlanarSteps(const Attributes& own, bool pack, bool skip) {
    // The buffer's own channel counts are asked for, so padding occurs only where a packed colour
    // has fewer than four channels. The steps are not merged, because each part has to form a
    // block of its own.
    std::vector<CopyStep> steps;
    AddStep(steps, own.GetPOffset(), own.GetPChannels(), own.GetPChannels(), 0.0f, false);
    AddStep(steps, own.GetNOffset(), own.GetNChannels(), own.GetNChannels(), 0.0f, false);
    if (!skip) {
        for (int unit = 0; unit < own.GetMaxColors(); ++unit) {
            if (!own.HasColor(unit)) continue;
            const int channels = own.GetCChannels(unit);
            AddStep(steps, own.GetColorOffset(unit), channels, channels, 1.0f, pack);
        }
    }
    for (int unit = 0; unit < own.GetMaxTCoords(); ++unit) {
        if (!own.HasTCoord(unit)) continue;
        const int channels = own.GetTChannels(unit);
        AddStep(steps, own.GetTCoordOffset(unit), channels, channels, 0.0f, false);
    }
    return steps;
}

// Despite its name, the floats that one output vertex takes, a packed colour of up to four
// channels counting as 1. The callers multiply it by the number of vertices.
int64_t VertexCount(const std::vector<CopyStep>& steps) {
    int64_t count = 0;
    for (const CopyStep& step : steps) count += StepCount(step);
    return count;
}

}  // namespace

int VertexBuffer::GetInterleavedCount(const Attributes& layout, bool pack) const {
    // A layout without channels stands for the buffer's own. BuildInterleavedArray makes the same
    // choice, so this count fits the array it fills. Three position channels and a packed
    // four-channel colour take 3 + 1 floats, which is 40 for 10 vertices.
    const Attributes& target = layout.GetChannelQuantity() == 0 ? m_attributes : layout;
    return int(VertexCount(InterleavedSteps(m_attributes, target, pack)) * m_vertexQuantity);
}

// Pass the same pack and skip as to BuildPlanarArray, or the count will not fit what that writes;
// skip leaves the colours out.
int VertexBuffer::GetPlanarCount(bool pack, bool skip) const {
    return int(VertexCount(PlanarSteps(m_attributes, pack, skip)) * m_vertexQuantity);
}

void VertexBuffer::BuildInterleavedArray(const Attributes& layout, bool pack, int& count,
                                         float*& array) const {
    const Attributes& target = layout.GetChannelQuantity() == 0 ? m_attributes : layout;
    const std::vector<CopyStep> steps = InterleavedSteps(m_attributes, target, pack);
    count = int(VertexCount(steps) * m_vertexQuantity);
    // A null array is allocated here with new[] and handed to the caller, who has to release it
    // with delete[]. An array passed in must have room for count floats. At least one float is
    // allocated, so even an empty buffer yields a pointer.
    if (!array) array = new float[size_t(std::max(count, 1))];

    float* out = array;
    const float* vertex = m_channels.get();
    // True when merging left one plain copy of the full vertex. Count covers the vertices in use,
    // so those above the quantity are not copied.
    if (steps.size() == 1 && !steps[0].pack && steps[0].pad == 0 && steps[0].source == 0 &&
        steps[0].copy == m_vertexSize) {
        // The buffer's own arrangement: one copy of the whole array.
        if (count > 0) std::memcpy(out, vertex, sizeof(float) * size_t(count));
        return;
    }
    // Block by block, each step over the whole block: the step's branches are decided once
    // per block instead of once per vertex. Every value lands where the vertex-by-vertex
    // order puts it, at the step's offset inside the output vertex.
    const int outStride = int(VertexCount(steps));
    // Where each step writes inside an output vertex. Three position channels, a packed colour and
    // two texture channels give the offsets 0, 3 and 4 and a stride of 6.
    std::vector<int> offsets;
    offsets.reserve(steps.size());
    int offset = 0;
    for (const CopyStep& step : steps) {
        offsets.push_back(offset);
        offset += StepCount(step);
    }
    for (int first = 0; first < m_vertexQuantity; first += BLOCK_VERTICES) {
        // The last block may be shorter: 70 vertices run as 32, 32 and 6.
        const int n = std::min(BLOCK_VERTICES, m_vertexQuantity - first);
        const float* block = vertex + size_t(first) * size_t(m_vertexSize);
        float* blockOut = out + size_t(first) * size_t(outStride);
        for (size_t k = 0; k < steps.size(); ++k)
            RunStepColumn(steps[k], block, m_vertexSize, blockOut + offsets[k], outStride, n);
    }
}

// Writes all positions, then all normals, then one block per colour and texture unit. Two vertices
// with three position and two texture channels give 6 position floats followed by 4 texture
// floats. The array is allocated or reused as in BuildInterleavedArray.
void VertexBuffer::BuildPlanarArray(bool pack, int& count, float*& array, bool skip) const {
    const std::vector<CopyStep> steps = PlanarSteps(m_attributes, pack, skip);
    count = int(VertexCount(steps) * m_vertexQuantity);
    if (!array) array = new float[size_t(std::max(count, 1))];

    float* out = array;
    for (const CopyStep& step : steps) {
        // Every step starts again at the first vertex, while out runs on from where the previous
        // block ended.
        const float* vertex = m_channels.get();
        for (int v = 0; v < m_vertexQuantity; ++v, vertex += m_vertexSize)
            out = RunStep(step, vertex, out);
    }
}

// ---- Stream ---------------------------------------------------------------------------------

void VertexBuffer::Load(Stream& stream, StreamLink* link) {
    // Everything is read into locals and the members are assigned at the very end, so a record
    // that fails on the way leaves the old vertices and layout in place. The change count rises
    // even then.
    ++m_changeCount;
    Object::Load(stream, link);
    if (stream.HasFailed()) return;

    int32_t vertexSize = 0, vertexQuantity = 0, channelQuantity = 0;
    if (!stream.ReadInt(vertexSize) || !stream.ReadInt(vertexQuantity) ||
        !stream.ReadInt(channelQuantity)) {
        stream.Fail("VertexBuffer: record ends before its counts");
        return;
    }
    // The counts must describe the float array that follows, so that every accessor stays
    // inside it: whole vertices, at least the quantity in use (a buffer whose quantity was
    // lowered keeps its whole array).
    if (vertexSize < 0 || vertexQuantity < 0 || channelQuantity < 0 ||
        int64_t(vertexSize) * vertexQuantity > channelQuantity ||
        (vertexSize == 0 ? channelQuantity != 0 : channelQuantity % vertexSize != 0) ||
        !stream.CanRead(channelQuantity, 4)) {
        System::LogFunction(
            "VertexBuffer: counts %d x %d do not describe %d whole vertices, or more floats "
            "than the record holds\n",
            vertexSize, vertexQuantity, channelQuantity);
        stream.Fail("VertexBuffer: invalid counts");
        return;
    }
    // Allocated only after the checks above, so the size is limited by what the record can still
    // supply. The floats start undefined because the read fills them all.
    std::unique_ptr<float[]> channels(channelQuantity > 0 ? new float[size_t(channelQuantity)]
                                                          : nullptr);
    if (!stream.ReadInts(channelQuantity, channels.get())) {
        stream.Fail("VertexBuffer: record ends inside the floats");
        return;
    }

    Attributes layout;
    // Reads one channel count and accepts 0 to 4. On false the stream has already been marked as
    // failed, so the caller just returns.
    auto readChannels = [&](int32_t& channels, const char* what) {
        if (!stream.ReadInt(channels)) {
            stream.Fail("VertexBuffer: record ends inside the layout");
            return false;
        }
        if (channels < 0 || channels > 4) {
            System::LogFunction("VertexBuffer: %s channel count %d outside 0 to 4\n", what,
                                channels);
            stream.Fail("VertexBuffer: invalid channel count");
            return false;
        }
        return true;
    };
    auto readUnits = [&](int32_t& units, int32_t fieldBytes, const char* what) {
        if (!stream.ReadInt(units)) {
            stream.Fail("VertexBuffer: record ends inside the layout");
            return false;
        }
        // fieldBytes is what one unit takes in the record, so a count whose units could not all
        // follow is refused before the loop over them starts.
        if (units < 0 || units > MAX_STREAM_UNITS || !stream.CanRead(units, uint64_t(fieldBytes))) {
            System::LogFunction("VertexBuffer: %s unit count %d invalid\n", what, units);
            stream.Fail("VertexBuffer: invalid unit count");
            return false;
        }
        return true;
    };

    int32_t pChannels = 0, nChannels = 0;
    if (!readChannels(pChannels, "position") || !readChannels(nChannels, "normal")) return;
    layout.SetPChannels(pChannels);
    layout.SetNChannels(nChannels);

    int32_t colorUnits = 0;
    if (!readUnits(colorUnits, 4, "colour")) return;
    for (int32_t unit = 0; unit < colorUnits; ++unit) {
        int32_t channels = 0;
        if (!readChannels(channels, "colour")) return;
        layout.SetCChannels(unit, channels);
    }

    // Three generations of records: before TAG_VERSION a texture unit has no tag, from then on it
    // has one, and before TAG_VALUE_VERSION that tag uses an older numbering.
    const bool hasTags = stream.GetVersion().IsAtLeast(TAG_VERSION);
    const bool oldTags = stream.GetVersion().IsOlderThan(TAG_VALUE_VERSION);
    int32_t textureUnits = 0;
    if (!readUnits(textureUnits, hasTags ? 8 : 4, "texture")) return;
    for (int32_t unit = 0; unit < textureUnits; ++unit) {
        int32_t channels = 0;
        if (!readChannels(channels, "texture")) return;
        if (!hasTags) {
            layout.SetTChannels(unit, channels);
            continue;
        }
        int32_t tag = 0;
        if (!stream.ReadInt(tag)) {
            stream.Fail("VertexBuffer: record ends inside the layout");
            return;
        }
        // The old numbers are shifted by one and wrap at five: 0 becomes 1, 3 becomes 4 and 4
        // becomes 0. The sum is formed in 64 bits because adding 1 to the largest int32_t would
        // overflow.
        if (oldTags) tag = int32_t((int64_t(tag) + 1) % 5);
        layout.SetTChannels(unit, channels, tag);
    }

    // Offsets come from the layout but the stride is the vertex size, so the two have to agree or
    // a part would be read from the wrong floats. Position 3, normal 3 and one texture unit of 2
    // require a vertex size of 8.
    if (layout.GetChannelQuantity() != vertexSize) {
        System::LogFunction(
            "VertexBuffer: vertex size %d differs from the layout's %d "
            "channels\n",
            vertexSize, layout.GetChannelQuantity());
        stream.Fail("VertexBuffer: vertex size does not match the layout");
        return;
    }

    m_attributes = layout;
    m_vertexSize = vertexSize;
    m_vertexQuantity = vertexQuantity;
    // The array may hold more vertices than are in use: 800 floats of size 8 give room for 100
    // even if the quantity is 60. With a vertex size of 0 there are no floats to divide, so the
    // quantity itself serves.
    m_vertexCapacity = vertexSize > 0 ? channelQuantity / vertexSize : vertexQuantity;
    m_channelQuantity = channelQuantity;
    m_channels = std::move(channels);
}

// The order of the writes is the record's format: Load reads the fields back in the same sequence,
// and GetDiskUsed counts them. A change here needs both of those changed as well.
void VertexBuffer::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(m_vertexSize);
    stream.WriteValue(m_vertexQuantity);
    stream.WriteValue(m_channelQuantity);
    // The whole array is written, including vertices above the quantity in use, so a lowered
    // quantity can be raised again after loading.
    stream.WriteInts(m_channelQuantity, m_channels.get());
    stream.WriteValue(int32_t(m_attributes.GetPChannels()));
    stream.WriteValue(int32_t(m_attributes.GetNChannels()));
    const int colorUnits = m_attributes.GetMaxColors();
    stream.WriteValue(int32_t(colorUnits));
    for (int unit = 0; unit < colorUnits; ++unit)
        stream.WriteValue(int32_t(m_attributes.GetCChannels(unit)));
    const int textureUnits = m_attributes.GetMaxTCoords();
    stream.WriteValue(int32_t(textureUnits));
    for (int unit = 0; unit < textureUnits; ++unit) {
        int tag = 0;
        const int channels = m_attributes.GetTChannels(unit, &tag);
        stream.WriteValue(int32_t(channels));
        stream.WriteValue(int32_t(tag));
    }
}

uint64_t VertexBuffer::GetDiskUsed(const StreamVersion& version) const {
    // The layout is written as 32-bit integers: the position and normal channels, then per
    // kind of unit the unit count and one channel number per unit (and, for texture units,
    // a tag from TAG_VERSION on).
    constexpr uint64_t INTEGER = sizeof(int32_t);
    const uint64_t colorUnits = uint64_t(m_attributes.GetMaxColors());
    const uint64_t textureUnits = uint64_t(m_attributes.GetMaxTCoords());
    const uint64_t perTextureUnit = version.IsAtLeast(TAG_VERSION) ? 2 * INTEGER : INTEGER;
    // Has to equal what the record takes in the given version. For one texture unit and no
    // colours, the layout part is 8 + 4 + 4 bytes plus 8 for the unit with its tag, 24 in all, or
    // 20 without tags.
    return Object::GetDiskUsed(version) +
           Stream::SizeOf(m_vertexSize, m_vertexQuantity, m_channelQuantity) +
           uint64_t(m_channelQuantity) * sizeof(float) + 2 * INTEGER + INTEGER * (1 + colorUnits) +
           INTEGER + perTextureUnit * textureUnits;
}

std::unique_ptr<StringTree> VertexBuffer::SaveStrings(const char* title) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("vertex quantity = ", m_vertexQuantity));
    tree->Append(StringTree::FormatInt("vertex size = ", m_vertexSize));
    tree->Append(StringTree::FormatInt("p channels =", m_attributes.GetPChannels()));
    tree->Append(StringTree::FormatInt("n channels =", m_attributes.GetNChannels()));
    tree->Append(StringTree::FormatInt("c units =", m_attributes.GetMaxColors()));
    // Long enough for both labels with any int: the fixed text takes 14 characters, the number at
    // most 11, and the end mark one.
    char label[32];
    for (int unit = 0; unit < m_attributes.GetMaxColors(); ++unit) {
        std::snprintf(label, sizeof label, "c[%d] channels =", unit);
        tree->Append(StringTree::FormatInt(label, m_attributes.GetCChannels(unit)));
    }
    tree->Append(StringTree::FormatInt("t units =", m_attributes.GetMaxTCoords()));
    for (int unit = 0; unit < m_attributes.GetMaxTCoords(); ++unit) {
        std::snprintf(label, sizeof label, "t[%d] channels =", unit);
        tree->Append(StringTree::FormatInt(label, m_attributes.GetTChannels(unit)));
    }
    tree->AppendChild(Object::SaveStrings(nullptr));

    // The title labels the float list, not the node itself, and the list covers the whole array
    // rather than just the vertices in use.
    tree->AppendChild(StringTree::FormatFloatArray(title, m_channelQuantity, m_channels.get()));
    return tree;
}

}  // namespace QOR
