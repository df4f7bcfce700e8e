// Event type identifiers, delivery to handlers in order, and what an emitter without
// handlers does (nothing).
#include "fbx/core/KFbxEmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QOR::Fbx {
namespace {

// The type identifier of an event belongs to its EVENT_NAME, so two event types need different
// names to be told apart. mValue is a payload that lets a handler show which state of the event it
// received.
struct Ping : KFbxEvent<Ping> {
    static constexpr const char* EVENT_NAME = "TestPing";
    int mValue = 0;
};
struct Pong : KFbxEvent<Pong> {
    static constexpr const char* EVENT_NAME = "TestPong";
};

TEST(KFbxEmitterTest, TypeIdentifiersAreStablePerName) {
    // Both names must be new to the process and be asked for back to back: any other name
    // registered between the two calls would take first + 1.
    const int first = KFbxEventBase::GetStaticTypeId("TestFirstName");
    const int second = KFbxEventBase::GetStaticTypeId("TestSecondName");
    EXPECT_GE(first, 2) << "identifiers start at 2";
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(KFbxEventBase::GetStaticTypeId("TestFirstName"), first);
    Ping ping;
    EXPECT_EQ(ping.GetTypeId(), KFbxEventBase::GetStaticTypeId("TestPing"));
    EXPECT_STREQ(ping.GetEventName(), "TestPing");
    EXPECT_NE(Ping::GetStaticTypeId(), Pong::GetStaticTypeId());
}

TEST(KFbxEmitterTest, HandlersReceiveTheirEventsInOrder) {
    KFbxEmitter emitter;
    Ping ping;
    emitter.Emit(ping);
    EXPECT_FALSE(emitter.HasHandlerRecord()) << "emitting makes no record";

    std::vector<std::string> heard;
    KFbxEventHandler* first = emitter.AddListener<Ping>(
        [&](const Ping& event) { heard.push_back("first " + std::to_string(event.mValue)); });
    emitter.AddListener<Pong>([&](const Pong&) { heard.push_back("pong"); });
    emitter.AddListener<Ping>(
        [&](const Ping& event) { heard.push_back("second " + std::to_string(event.mValue)); });
    ping.mValue = 7;
    emitter.Emit(ping);
    emitter.Emit(Pong());
    // The handlers were added as Ping, Pong, Ping. The Ping event reaches the two Ping handlers in
    // that order, and "pong" comes last because its event was emitted second.
    EXPECT_EQ(heard, (std::vector<std::string>{"first 7", "second 7", "pong"}));

    heard.clear();
    emitter.RemoveHandler(first);
    emitter.Emit(ping);
    EXPECT_EQ(heard, (std::vector<std::string>{"second 7"}));

    KFbxEmitter other;
    KFbxEventHandler* moved = other.AddListener<Ping>([](const Ping&) {});
    // The handler already belongs to the other emitter, and an emitter destroys its handlers, so a
    // second owner would destroy it twice.
    EXPECT_FALSE(emitter.AddHandler(moved)) << "a handler belongs to one emitter";
}

TEST(KFbxEmitterTest, HandlersGoWithTheirEmitter) {
    // A local class cannot use an automatic variable of the enclosing function, hence the static,
    // which is reset below for repeated runs.
    static int destroyed = 0;
    struct Counted : KFbxEventHandler {
        int GetHandlerEventType() const override { return Ping::GetStaticTypeId(); }
        void FunctionCall(const KFbxEventBase&) override {}
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    {
        KFbxEmitter emitter;
        emitter.AddHandler(KFbxNew<Counted>());
        emitter.AddHandler(KFbxNew<Counted>());
    }
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace QOR::Fbx
