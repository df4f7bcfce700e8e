// FuzzSupport: what the fuzz targets of the native object reader share. They read the input
// as a stream, hold every object it loaded, and check that each object of the classes they
// cover prints and survives being saved alone, loaded and saved again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuietLog.h"
#include "object/Main.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "system/System.h"

namespace QOR::Fuzz {

// Input that starts with a valid label is read as a file of that version (label skipped);
// anything else as the records of a current-version stream.
inline bool LoadInput(Stream& stream, const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const StreamVersion version = StreamVersion::FromHeader(bytes, size);
    if (version.IsValid()) {
        stream.SetVersion(version);
        const uint32_t skip = StreamVersion::LABEL_LENGTH;
        return stream.Load(bytes + skip, uint32_t(size - skip));
    }
    return stream.Load(bytes, uint32_t(size));
}

// Every object the stream loaded, in load order, with its controllers detached: a hostile
// input can link objects into counted cycles, which would otherwise outlive the input.
inline std::vector<ObjectPointer<Object>> HoldLoaded(const Stream& stream) {
    std::vector<ObjectPointer<Object>> held;
    for (int i = 0; i < stream.GetOrderedQuantity(); ++i)
        held.emplace_back(stream.GetOrderedObject(i));
    for (const auto& object : held) object->DetachAllControllers();
    return held;
}

// Silences the log and starts the object system unless the factory of a class the target
// reads is registered already.
inline void StartQuietly(const char* factoryName) {
    System::LogFunction = &QuietLog;
    if (!Object::FindFactory(factoryName)) Main::Initialize();
}

// Every object of an input of at most limit bytes read as a stream (see LoadInput and
// HoldLoaded); none when the input is larger or does not load.
inline std::vector<ObjectPointer<Object>> LoadAndHold(const uint8_t* data, size_t size,
                                                      size_t limit = size_t(1) << 16) {
    if (size > limit) return {};
    Stream stream;
    if (!LoadInput(stream, data, size)) return {};
    return HoldLoaded(stream);
}

// The record bytes of one object saved alone.
inline bool SaveAlone(Object* object, std::string& bytes) {
    Stream saver(true);
    saver.Insert(object);
    char* buffer = nullptr;
    uint32_t length = 0;
    if (!saver.Save(buffer, length)) return false;
    bytes.assign(buffer, length);
    delete[] buffer;
    return true;
}

// Prints the object's string tree, then aborts unless the object saved alone loads back as
// one object that saves into the same bytes.
inline void CheckPrintAndRoundTrip(Object* object) {
    (void)object->SaveStrings()->ToText();
    std::string saved;
    if (!SaveAlone(object, saved)) std::abort();
    Stream reloader;
    if (!reloader.Load(saved.data(), uint32_t(saved.size())) || reloader.GetObjectCount() != 1)
        std::abort();
    std::string again;
    if (!SaveAlone(reloader.GetObjectAt(0), again) || again != saved) std::abort();
}

}  // namespace QOR::Fuzz
