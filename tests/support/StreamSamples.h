// StreamSamples: a default and a populated instance of every streamable class, and the check
// that walks the factory table with them. For every class the table holds, at the current
// version with and without compression, the instance saves (which succeeds only when the
// GetDiskUsed of every saved object equals what its Save writes), and the bytes load back into
// an object of the same class that saves to the same bytes.
//
// A class's tests register its sample beside them:
//   QOR_STREAM_SAMPLE(Light) { object.Type = Light::LT_SPOT; ... }
// fills a default-constructed Light with a value in every field that the record carries,
// variable-length fields included (RegisterStreamSample takes the two makers instead, for a
// class whose instances need more than its default constructor). A class in the table without a sample
// fails the check, unless its factory creates nothing (an abstract base).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "object/Stream.h"
#include "support/RecordBytes.h"

namespace QOR::Test {

struct StreamSample {
    std::function<ObjectPointer<Object>()> makeDefault;
    std::function<ObjectPointer<Object>()> makePopulated;
    // For a record that names parts after the session's object IDs: the bytes with those
    // names taken out, compared in place of the bytes (none: the bytes as they are).
    std::function<std::string(const std::string&)> withoutSessionNames;
};

// Factory name -> sample.
inline std::map<std::string, StreamSample>& StreamSamples() {
    static std::map<std::string, StreamSample> samples;
    return samples;
}

inline bool RegisterStreamSample(const std::string& name,
                                 std::function<ObjectPointer<Object>()> makeDefault,
                                 std::function<ObjectPointer<Object>()> makePopulated) {
    StreamSamples()[name] = {std::move(makeDefault), std::move(makePopulated), nullptr};
    return true;
}

template <class T>
bool RegisterStreamSample(ObjectPointer<T> (*makeDefault)(), ObjectPointer<T> (*makePopulated)(),
                          std::string (*withoutSessionNames)(const std::string&) = nullptr) {
    RegisterStreamSample(
        T::TYPE.GetShortName(), [makeDefault] { return ObjectPointer<Object>(makeDefault()); },
        [makePopulated] { return ObjectPointer<Object>(makePopulated()); });
    if (withoutSessionNames)
        StreamSamples()[T::TYPE.GetShortName()].withoutSessionNames = withoutSessionNames;
    return true;
}

// The sample of T: a default-constructed T, and one that `populate` fills.
template <class T> bool RegisterStreamSample(void (*populate)(T&)) {
    return RegisterStreamSample(
        T::TYPE.GetShortName(), [] { return ObjectPointer<Object>(new T); },
        [populate] {
            ObjectPointer<T> object(new T);
            populate(*object);
            return ObjectPointer<Object>(object);
        });
}

// At namespace scope in a test file, followed by the body that populates `object`.
#define QOR_STREAM_SAMPLE(classname)                                              \
    static void PopulateSample##classname(classname& object);                     \
    [[maybe_unused]] static const bool qorStreamSample_##classname =              \
        ::QOR::Test::RegisterStreamSample<classname>(&PopulateSample##classname); \
    static void PopulateSample##classname([[maybe_unused]] classname& object)

// Saves one object at the current version; empty when the save fails.
inline std::string SaveSample(Object* object, bool compress) {
    return SaveRecords({object}, compress);
}

// The check over the whole factory table (EnsureFactories first).
inline void ExpectEveryStreamableClassSizesAndReloads() {
    EnsureFactories();
    StringHashTable<FactoryFunction>* registry = Object::GetFactoryRegistry();
    ASSERT_NE(registry, nullptr);
    std::map<std::string, FactoryFunction> factories;
    std::string key;
    for (FactoryFunction* f = registry->GetFirst(&key); f; f = registry->GetNext(&key))
        factories.emplace(key, *f);

    for (const auto& [name, factory] : factories) {
        SCOPED_TRACE(name);
        const auto found = StreamSamples().find(name);
        if (found == StreamSamples().end()) {
            // An abstract base reads nothing and creates nothing.
            Stream empty;
            const ObjectPointer<Object> made(factory(empty));
            EXPECT_EQ(made, nullptr) << name << " is in the factory table but has no stream "
                                     << "sample (QOR_STREAM_SAMPLE beside its tests)";
            continue;
        }
        for (const bool populated : {false, true}) {
            const ObjectPointer<Object> object =
                populated ? found->second.makePopulated() : found->second.makeDefault();
            EXPECT_STREQ(object->GetType()->GetShortName(), name.c_str());
            for (const bool compress : {true, false}) {
                SCOPED_TRACE(std::string(populated ? "populated" : "default") +
                             (compress ? ", compressed" : ", uncompressed"));
                const std::string bytes = SaveSample(object.Get(), compress);
                ASSERT_FALSE(bytes.empty()) << "GetDiskUsed differs from what Save writes";
                StreamVersion version;
                version.Compress = compress;
                const std::vector<ObjectPointer<Object>> loaded = LoadObjects(bytes, version);
                ASSERT_EQ(loaded.size(), 1u) << "the saved record does not load";
                EXPECT_EQ(loaded[0]->GetType(), object->GetType());
                const auto& strip = found->second.withoutSessionNames;
                const auto comparable = [&](const std::string& saved) {
                    return strip ? strip(saved) : saved;
                };
                EXPECT_EQ(comparable(SaveSample(loaded[0].Get(), compress)), comparable(bytes))
                    << "the loaded object saves to other bytes";
            }
        }
    }
}

}  // namespace QOR::Test
