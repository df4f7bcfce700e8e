#include "object/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "object/HashTable.h"
#include "object/Object.h"
#include "system/System.h"

namespace QOR {

namespace {

// Load phases reported through the progress callback.
constexpr int PHASE_START = 3;
constexpr int PHASE_STEP = 4;
constexpr int PHASE_END = 5;

// The first version whose files carry the compress byte after the label.
constexpr StreamVersion COMPRESS_FLAG_VERSION(4, 31);

}  // namespace

StreamVersion StreamVersion::FromHeader(const char* text, size_t size) {
    StreamVersion version(-1, -1);
    static constexpr char PREFIX[] = "QOR Object File ";
    if (!text || size < size_t(LABEL_LENGTH)) return version;
    if (strnlen(text, LABEL_LENGTH) != size_t(LABEL_LENGTH - 1)) return version;
    if (std::memcmp(text, PREFIX, sizeof PREFIX - 1) != 0) return version;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(text[16]) || !digit(text[18]) || !digit(text[19])) return version;
    version.Major = text[16] - '0';
    version.Minor = 10 * (text[18] - '0') + (text[19] - '0');
    return version;
}

Stream::Stream(bool noReferences) : m_noReferences(noReferences) {}

Stream::~Stream() {
    m_saveMap.clear();
    m_loadMap.clear();
    m_ordered.clear();
    ReleaseTopLevel();
}

// ---- Top-level objects ----------------------------------------------------------------

bool Stream::Insert(Object* object) {
    if (!object || !m_topLevelSet.insert(object).second) return false;
    m_topLevel.push_back(object);
    if (!m_noReferences) object->IncrementReferences();
    return true;
}

Object* Stream::GetObjectAt(int i) const {
    return i >= 0 && i < int(m_topLevel.size()) ? m_topLevel[size_t(i)] : nullptr;
}

Object* Stream::GetOrderedObject(int i) const {
    return i >= 0 && i < int(m_ordered.size()) ? m_ordered[size_t(i)] : nullptr;
}

bool Stream::IsTopLevel(const Object* object) const { return m_topLevelSet.count(object) != 0; }

void Stream::ReleaseTopLevel() {
    std::vector<Object*> held;
    held.swap(m_topLevel);
    m_topLevelSet.clear();
    if (!m_noReferences) {
        for (Object* object : held) object->DecrementReferences();
    }
}

// ---- Saving ----------------------------------------------------------------------------

bool Stream::InsertInMap(const Object* object) {
    if (!object) return false;
    return m_saveMap.emplace(object, uint32_t(m_saveMap.size()) + 1).second;
}

uint32_t Stream::GetLinkID(const Object* object) const {
    if (!object) return 0;
    const auto found = m_saveMap.find(object);
    return found != m_saveMap.end() ? found->second : 0;
}

void Stream::InsertInOrdered(const Object* object) {
    // The stream never changes an object it saves; the list is shared with loading, where
    // the objects are the stream's own.
    if (object) m_ordered.push_back(const_cast<Object*>(object));
}

bool Stream::Save(char*& buffer, uint32_t& size) {
    buffer = nullptr;
    size = 0;
    m_saveMap.clear();
    m_ordered.clear();

    for (Object* object : m_topLevel) object->Register(*this);

    const uint64_t marker = GetDiskUsed(TOP_LEVEL);
    uint64_t total = 1 + uint64_t(m_topLevel.size()) * marker;
    for (const Object* object : m_ordered) total += object->GetDiskUsed(m_version);
    if (total > UINT32_MAX) {
        System::LogFunction("Stream::Save: %llu bytes do not fit one stream\n",
                            static_cast<unsigned long long>(total));
        return false;
    }

    m_writeBuffer.reset(new char[size_t(total)]);
    m_size = uint32_t(total);
    m_position = 0;
    m_overflow = false;
    m_writeBuffer[m_position++] = m_version.Compress ? 1 : 0;

    for (const Object* object : m_ordered) {
        if (IsTopLevel(object)) WriteString(TOP_LEVEL);
        object->Save(*this);
    }

    const bool exact = !m_overflow && m_position == m_size;
    if (!exact) {
        System::LogFunction(
            "Stream::Save: the records do not fill the %u bytes computed for "
            "them\n",
            m_size);
    } else {
        buffer = m_writeBuffer.release();
        size = m_size;
    }
    m_writeBuffer.reset();
    m_size = 0;
    m_position = 0;
    return exact;
}

bool Stream::SaveFile(const std::string& path) {
    if (!System::WriteNewFile(path.c_str(), StreamVersion::LABEL,
                              uint32_t(StreamVersion::LABEL_LENGTH))) {
        System::LogFunction("Stream::SaveFile cannot create '%s'\n", path.c_str());
        return false;
    }
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!Save(buffer, size)) return false;
    std::unique_ptr<char[]> owner(buffer);
    return System::AppendToFile(path.c_str(), buffer, size);
}

void Stream::WriteScalars(int width, uint64_t count, const void* source) {
    const uint64_t bytes = count * uint64_t(width);
    if (m_overflow || !m_writeBuffer || bytes > uint64_t(m_size - m_position)) {
        m_overflow = true;
        return;
    }
    char* out = m_writeBuffer.get() + m_position;
    switch (width) {
        case 1:
            System::Memcpy(out, size_t(bytes), source, size_t(bytes));
            break;
        case 2:
            System::Write2le(out, int(count), source);
            break;
        case 4:
            System::Write4le(out, int(count), source);
            break;
        default:
            System::Write8le(out, int(count), source);
            break;
    }
    m_position += uint32_t(bytes);
}

void Stream::WriteBool(bool value) {
    const unsigned char byte = value ? 1 : 0;
    WriteScalars(1, 1, &byte);
}

void Stream::WriteBools(int n, const bool* values) {
    for (int i = 0; i < n; ++i) WriteBool(values[i]);
}

void Stream::WriteBytes(int n, const void* values) {
    if (n > 0) WriteScalars(1, uint64_t(n), values);
}

void Stream::WriteString(const std::string& text) {
    WriteValue(int32_t(text.size()));
    if (!text.empty()) WriteScalars(1, text.size(), text.data());
}

void Stream::WriteTransformation(const Transformation& t) {
    WriteRaw<Matrix3f, 4>(1, &t.GetMatrix());
    WriteVector3(t.GetTranslate());
    WriteVector3(t.GetScale());
    // The stored uniform flag, whatever the form (IsUniformScale also asks for RS form).
    const bool uniform = t.IsRSMatrix()
                             ? t.IsUniformScale()
                             : t.GetScale().x == t.GetScale().y && t.GetScale().y == t.GetScale().z;
    WriteBool(t.IsIdentity());
    WriteBool(t.IsRSMatrix());
    WriteBool(uniform);
}

// ---- Loading ---------------------------------------------------------------------------

StreamLink* Stream::CreateLink(Object* object) {
    m_links.push_back(std::make_unique<StreamLink>(object));
    return m_links.back().get();
}

bool Stream::InsertInMap(uint32_t linkID, StreamLink* link) {
    if (linkID == 0) {
        Fail("an object record has the link ID 0");
        return false;
    }
    if (!m_loadMap.emplace(linkID, link).second) {
        Fail("two object records have the same link ID");
        return false;
    }
    m_loadOrder.push_back(linkID);
    return true;
}

Object* Stream::GetFromMap(uint32_t linkID) const {
    if (linkID == 0) return nullptr;
    const auto found = m_loadMap.find(linkID);
    return found != m_loadMap.end() ? found->second->GetObject() : nullptr;
}

void Stream::Fail(const char* reason) {
    if (!m_failed) {
        System::LogFunction("Stream::Load: %s (at byte %u of %u)\n", reason, m_position, m_size);
    }
    m_failed = true;
}

bool Stream::ReadScalars(int width, uint64_t count, void* destination) {
    const uint64_t bytes = count * uint64_t(width);
    if (m_failed || !m_readBuffer || bytes > GetRemaining()) {
        Fail("a record runs past the end of the data");
        return false;
    }
    const char* in = m_readBuffer + m_position;
    switch (width) {
        case 1:
            std::memcpy(destination, in, size_t(bytes));
            break;
        case 2:
            System::Read2le(in, int(count), destination);
            break;
        case 4:
            System::Read4le(in, int(count), destination);
            break;
        default:
            System::Read8le(in, int(count), destination);
            break;
    }
    m_position += uint32_t(bytes);
    return true;
}

bool Stream::ReadBool(bool& value) {
    unsigned char byte = 0;
    if (!ReadScalars(1, 1, &byte)) return false;
    value = byte != 0;
    return true;
}

bool Stream::ReadBools(int n, bool* values) {
    if (n <= 0) return true;
    if (!CanRead(n, 1)) {
        Fail("a record runs past the end of the data");
        return false;
    }
    for (int i = 0; i < n; ++i) ReadBool(values[i]);
    return true;
}

bool Stream::ReadBytes(int n, void* values) {
    return n <= 0 || ReadScalars(1, uint64_t(n), values);
}

bool Stream::ReadLink(StreamLink* link) {
    uint32_t id = 0;
    if (!ReadInt(id)) return false;
    if (link) link->AddLinkID(id);
    return true;
}

bool Stream::ReadLinks(int32_t count, StreamLink* link) {
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadLink(link)) return false;
    }
    return true;
}

bool Stream::ReadCount(int32_t& count, uint64_t elementSize, const char* failure, int32_t limit) {
    if (!ReadInt(count)) return false;
    if (CanRead(count, elementSize) && count <= limit) return true;
    Fail(failure);
    return false;
}

bool Stream::ReadString(std::string& text) {
    int32_t length = 0;
    if (!ReadInt(length)) return false;
    if (length <= 0) {
        text.clear();
        return true;
    }
    if (!CanRead(length, 1)) {
        Fail("a string runs past the end of the data");
        return false;
    }
    text.assign(m_readBuffer + m_position, size_t(length));
    m_position += uint32_t(length);
    return true;
}

bool Stream::ReadTransformation(Transformation& t) {
    if (!CanRead(1, TRANSFORMATION_SIZE)) {
        Fail("a transformation runs past the end of the data");
        return false;
    }
    Matrix3f matrix;
    Vector3f translate, scale;
    bool identity = false, rsMatrix = false, uniform = false;
    ReadRaw<Matrix3f, 4>(1, &matrix);
    ReadVector3(translate);
    ReadVector3(scale);
    ReadBool(identity);
    ReadBool(rsMatrix);
    ReadBool(uniform);
    if (identity) {
        t.MakeIdentity();
        return true;
    }
    // Scale first: in general form SetMatrix then clears the uniform flag that SetScale set.
    if (uniform) {
        t.SetUniformScale(scale.x);
    } else {
        t.SetScale(scale);
    }
    if (rsMatrix) {
        t.SetRotate(matrix);
    } else {
        t.SetMatrix(matrix);
        if (uniform) t.SetUniformScale(scale.x);
    }
    t.SetTranslate(translate);
    return true;
}

void Stream::ClearLoad() {
    m_loadMap.clear();
    m_loadOrder.clear();
    m_links.clear();
    m_readBuffer = nullptr;
    m_size = 0;
    m_position = 0;
}

void Stream::AbandonLoad() {
    // No link pass has run, so the new objects hold no references to one another: each is
    // held by nobody or by this stream's top-level list alone.
    m_topLevel.clear();
    m_topLevelSet.clear();
    m_ordered.clear();
    for (const std::unique_ptr<StreamLink>& link : m_links) delete link->GetObject();
    ClearLoad();
}

bool Stream::Load(const char* buffer, uint32_t size) {
    if (!Object::HasFactoryRegistry()) {
        System::LogFunction(
            "Stream::Load: no factory registry (before start-up or after "
            "shut-down)\n");
        return false;
    }
    m_saveMap.clear();
    m_ordered.clear();
    ReleaseTopLevel();
    ClearLoad();
    m_failed = false;

    m_readBuffer = buffer;
    m_size = buffer ? size : 0;
    m_position = 0;

    if (m_version.IsAtLeast(COMPRESS_FLAG_VERSION)) {
        bool compress = true;
        if (!ReadBool(compress)) {
            AbandonLoad();
            return false;
        }
        m_version.Compress = compress;
    } else {
        m_version.Compress = true;
    }

    System::ReportProgress(double(m_position), double(m_size), PHASE_START);
    float last = m_size ? float(m_position) / float(m_size) : 0.0f;

    std::string type;
    while (m_position < m_size) {
        const float fraction = float(m_position) / float(m_size);
        if (std::trunc(100.0f * fraction) - std::trunc(100.0f * last) >= 2.0f) {
            System::ReportProgress(double(m_position), double(m_size), PHASE_STEP);
            last = fraction;
        }

        const uint32_t recordStart = m_position;
        bool topLevel = false;
        if (!ReadString(type)) break;
        if (type == TOP_LEVEL) {
            topLevel = true;
            if (!ReadString(type)) break;
        }
        const std::string shortName = type.size() >= RuntimeType::PREFIX_LENGTH
                                          ? type.substr(RuntimeType::PREFIX_LENGTH)
                                          : std::string();
        const FactoryFunction factory =
            shortName.empty() ? nullptr : Object::FindFactory(shortName);
        if (!factory) {
            System::LogFunction(
                "Stream::Load: no factory for the type '%s' at byte %u; the "
                "rest of the data is ignored\n",
                type.c_str(), recordStart);
            m_position = m_size;
            break;
        }

        const size_t linksBefore = m_links.size();
        Object* object = factory(*this);
        if (m_failed) break;
        if (!object) {
            System::LogFunction(
                "Stream::Load: the type '%s' at byte %u creates no object; the "
                "rest of the data is ignored\n",
                type.c_str(), recordStart);
            m_position = m_size;
            break;
        }
        if (m_links.size() == linksBefore) {
            // A factory outside the pattern: keep the object deletable on failure.
            CreateLink(object);
        }
        if (topLevel) Insert(object);
    }

    if (m_failed) {
        AbandonLoad();
        return false;
    }

    System::ReportProgress(double(m_position), double(m_size), PHASE_END);

    // Bucket order, and within a bucket the latest entered first.
    std::vector<std::pair<int, size_t>> order;
    order.reserve(m_loadOrder.size());
    for (size_t i = 0; i < m_loadOrder.size(); ++i) {
        order.emplace_back(HashTable<uint32_t, StreamLink*>::Bucket(m_loadOrder[i], 1024), i);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    for (const auto& [bucket, index] : order) {
        StreamLink* link = m_loadMap[m_loadOrder[index]];
        link->GetObject()->Link(*this, link);
        m_ordered.push_back(link->GetObject());
    }

    ClearLoad();
    return true;
}

bool Stream::LoadFile(const std::string& path) {
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!System::LoadFile(path, buffer, size)) {
        System::LogFunction("Stream::LoadFile cannot read '%s'\n", path.c_str());
        return false;
    }
    std::unique_ptr<char[]> owner(buffer);
    if (size < uint32_t(StreamVersion::LABEL_LENGTH)) {
        System::LogFunction("Stream::LoadFile: '%s' is too short for an object file\n",
                            path.c_str());
        return false;
    }
    const StreamVersion version = StreamVersion::FromHeader(buffer, size);
    if (version.GetMajor() < StreamVersion::MAJOR || !version.IsValid()) {
        System::LogFunction("Stream::LoadFile: '%s' is not an object file of version 4\n",
                            path.c_str());
        return false;
    }
    m_version = version;
    // Every version's records follow its label.
    const uint32_t skip = uint32_t(StreamVersion::LABEL_LENGTH);
    const bool loaded = Load(buffer + skip, size - skip);
    if (!loaded) {
        System::LogFunction("Stream::LoadFile: '%s' could not be read\n", path.c_str());
    }
    return loaded;
}

}  // namespace QOR
