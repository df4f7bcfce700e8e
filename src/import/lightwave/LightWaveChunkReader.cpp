/*
 * Bounds-checks reads of chunk data and carries failures up through nested readers. Field reads
 * pass through Need, where the first shortfall puts the reader into a failed state that blocks
 * later ones. A child takes its bytes out of the parent when constructed and hands a failure up
 * when destroyed, so the child must end before the parent's state is final.
 */
#include "import/lightwave/LightWaveChunkReader.h"

#include <algorithm>

namespace QOR {

LightWaveChunkReader::LightWaveChunkReader(ByteReader& reader)
    : m_reader(&reader),
      m_start(reader.GetPosition()),
      m_size(reader.GetSize() - reader.GetPosition()),
      m_held(m_size),
      m_base(reader.GetPosition()) {}

LightWaveChunkReader::LightWaveChunkReader(LightWaveChunkReader& parent, int64_t length)
    : m_parent(&parent), m_size(length > 0 ? length : 0), m_base(parent.FilePosition()) {
    // With 6 bytes left and a length of 10, the child holds 6 but keeps a size of 10, and the Skip
    // below leaves the parent 4 bytes beyond its data.
    m_held = parent.m_overrun > 0 ? 0 : std::min(m_size, parent.Remaining());
    const char* data = parent.m_reader->ReadView(int32_t(m_held));
    parent.Skip(m_size - m_held);
    m_view.emplace(data, int32_t(m_held), true);
    m_reader = &*m_view;
}

LightWaveChunkReader::~LightWaveChunkReader() {
    if (m_failed && m_parent && !m_parent->m_failed) {
        m_parent->m_failed = true;
        m_parent->m_failurePosition = m_failurePosition;
    }
}

void LightWaveChunkReader::Fail() {
    if (m_failed) return;
    m_failed = true;
    // Need fails before a byte is consumed, so this is the position of the field's first byte.
    m_failurePosition = FilePosition();
}

bool LightWaveChunkReader::Need(int64_t n) {
    if (!m_failed && m_overrun == 0 && Remaining() >= n) return true;
    Fail();
    return false;
}

uint8_t LightWaveChunkReader::U1() { return Need(1) ? m_reader->ReadU8() : 0; }

uint16_t LightWaveChunkReader::U2() { return Need(2) ? m_reader->ReadU16() : 0; }

uint32_t LightWaveChunkReader::U4() { return Need(4) ? m_reader->ReadU32() : 0; }

float LightWaveChunkReader::F4() { return Need(4) ? m_reader->ReadFloat() : 0.0f; }

int32_t LightWaveChunkReader::VX() {
    if (!Need(2)) return 0;
    const uint16_t first = m_reader->ReadU16();
    // 0x0012 is index 18; the bytes FF 01 00 02 give 0x01 << 16 | 0x0002 = 65538.
    if (first >> 8 != 0xFF) return first;
    if (Remaining() < 2) {
        m_reader->Skip(-2);  // the index reads nothing
        Fail();
        return 0;
    }
    return int32_t(uint32_t(first & 0xFF) << 16 | m_reader->ReadU16());
}

std::string LightWaveChunkReader::S0() {
    if (!Need(1)) return std::string();
    const int32_t start = m_reader->GetPosition();
    int32_t count = 0;
    std::string text = m_reader->ReadString(count);
    if (size_t(count) > text.size()) return text;  // terminated (and padded)
    // Stopped at the length limit or at the end of the chunk: the rest of a long text is
    // passed over up to its terminator; a text that the chunk does not terminate fails.
    while (Remaining() > 0) {
        if (m_reader->ReadU8() != 0) continue;
        // The distance includes the terminator: 300 characters make 301 bytes, so a pad byte is
        // due. One missing at the chunk's end is accepted.
        if ((m_reader->GetPosition() - start) % 2 != 0 && Remaining() > 0) m_reader->ReadU8();
        return text;
    }
    Fail();
    return std::string();
}

std::vector<char> LightWaveChunkReader::Bytes(int64_t n) {
    std::vector<char> block;
    // Asking for no bytes is not a failure, so Rest at the end gives an empty block.
    if (n <= 0 || !Need(n)) return block;
    block.resize(size_t(n));
    m_reader->Read(block.data(), int32_t(n));
    return block;
}

void LightWaveChunkReader::Skip(int64_t n) {
    if (n <= 0) return;
    const int64_t held = m_overrun > 0 ? 0 : Remaining();
    if (n <= held) {
        m_reader->Skip(int32_t(n));
        return;
    }
    m_reader->Skip(int32_t(held));
    m_overrun += n - held;
}

void LightWaveChunkReader::Rewind() {
    m_reader->Skip(m_start - m_reader->GetPosition());
    m_overrun = 0;
    // The parent learns of a failure only from the destructor, so one cleared here never reaches
    // it.
    m_failed = false;
    m_failurePosition = -1;
}

}  // namespace QOR
