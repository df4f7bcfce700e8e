// Messages with their Base64-kept attributes, the message emitter, and log messages: channels,
// placeholders, translation and the size of the buffer.
#include "fbx/core/KFbxLogMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {
namespace {

// Exercises messages and log messages through their public calls: text goes in as attributes,
// comes back with GetAttribute, and reaches a caller's buffer through Format. A message is created
// on the heap and has to be ended with Destroy, unless it is handed to an emitter, which does that
// itself. The log message tests share a fixture that registers two channels before each test and
// takes them away afterwards. Format picks the translated text first, if a table is given, then
// fills the placeholders and cuts the result to the buffer.
TEST(KFbxMessageTest, AttributesKeepAnyText) {
    KFbxMessage* message = KFbxNew<KFbxMessage>("TestClass");
    // The class name given at creation is itself kept as an attribute, so a new message already
    // holds one.
    EXPECT_EQ(message->GetAttributeCount(), 1);
    KString text;
    ASSERT_TRUE(message->GetAttribute("KFbxMessageClass", text));
    EXPECT_EQ(text, "TestClass");
    message->SetAttribute("a", "x").SetAttribute("a", "y");
    ASSERT_TRUE(message->GetAttribute("a", text));
    EXPECT_EQ(text, "x") << "the first value stays";
    message->SetAttribute("empty", "");
    ASSERT_TRUE(message->GetAttribute("empty", text));
    EXPECT_EQ(text, "");
    // A null value still creates the attribute, so the lookup succeeds, unlike the one for
    // "missing" below.
    message->SetAttribute("null", nullptr);
    ASSERT_TRUE(message->GetAttribute("null", text));
    EXPECT_EQ(text, "");
    message->SetAttribute("odd", "quote \" < & \xC3\xA9 {brace}");
    ASSERT_TRUE(message->GetAttribute("odd", text));
    EXPECT_EQ(text, "quote \" < & \xC3\xA9 {brace}");
    EXPECT_FALSE(message->GetAttribute("missing", text));
    // The bytes 0x61 0x62 split into the 6-bit values 24, 22 and 8, giving Y, W and I. The last
    // place holds A, where standard Base64 pads with an equals sign.
    EXPECT_EQ(KFbxMessage::EncodeString("ab"), "YWIA");
    EXPECT_EQ(message->GetClassName(), "KFbxMessage");
    message->Destroy();
}

TEST(KFbxMessageTest, EmitterBroadcastsThenDestroys) {
    struct Recorder : KFbxMessageListener {
        void MessageReceived(KFbxMessage* message) override {
            KString text;
            if (message) message->GetAttribute("KFbxMessageClass", text);
            // Copied into a std::string, because the message is destroyed once Emit has served the
            // listeners.
            heard.push_back(message ? text.GetBuffer() : "(null)");
        }
        std::vector<std::string> heard;
    } one, two;
    KFbxMessageEmitter emitter;
    emitter.Emit(KFbxNew<KFbxMessage>("nobody listens"));  // destroyed all the same
    emitter.AddListener(&one);
    emitter.AddListener(&two);
    // Adding a listener twice gives it two entries, so it hears each message twice.
    emitter.AddListener(&one);
    emitter.Emit(KFbxNew<KFbxMessage>("m"));
    EXPECT_EQ(one.heard, (std::vector<std::string>{"m", "m"}));
    EXPECT_EQ(two.heard, (std::vector<std::string>{"m"}));
    // One call drops one entry: the list one, two, one becomes two, one.
    emitter.RemoveListener(&one);
    EXPECT_EQ(emitter.GetListenerCount(), 2);
    EXPECT_EQ(emitter.GetListener(0), &two) << "the first entry went";
    emitter.Emit(nullptr);
    EXPECT_EQ(two.heard.back(), "(null)");
}

class KFbxLogMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLogChannel("KFbxLogMsg:Warning", "WARNING");
        RegisterLogChannel("KFbxLogMsg:Error", "ERROR");
    }
    void TearDown() override {
        UnregisterLogChannel("KFbxLogMsg:Warning");
        UnregisterLogChannel("KFbxLogMsg:Error");
    }
    // The result is read up to the terminator that Format writes, so callers need a size of at
    // least 1 and a message with text. The cases where nothing is written call Format directly.
    static std::string Format(const KFbxLogMsg& message, size_t size, bool* fitted = nullptr,
                              const KFbxLocalizationTable* table = nullptr) {
        std::vector<char> buffer(size + 1, '#');
        const bool whole = message.Format(buffer.data(), size, table);
        if (fitted) *fitted = whole;
        return std::string(buffer.data());
    }
};

TEST_F(KFbxLogMsgTest, Channels) {
    struct Case {
        const char* messageClass;
        const char* channel;
    };
    // The last two classes have no channel registered and fall back to "LOG"; sharing a prefix
    // with a registered class does not help.
    for (const Case& c : {Case{"KFbxLogMsg:Warning", "WARNING"}, Case{"KFbxLogMsg:Error", "ERROR"},
                          Case{"KFbxLogMsg:PluginError", "LOG"}, Case{"KFbxLogMsg", "LOG"}}) {
        KFbxLogMsg* message = KFbxLogMsg::New(c.messageClass);
        EXPECT_EQ(message->GetChannel(), c.channel) << c.messageClass;
        message->Destroy();
    }
}

TEST_F(KFbxLogMsgTest, PlaceholdersAndBudget) {
    KFbxLogMsg* message = KFbxLogMsg::NewErrorMessage(
        "{object}.{property}: \\{object} {missing} {open", "CopyFailed");
    message->SetAttribute("object", "Cube").SetAttribute("property", "Url");
    bool fitted = false;
    // An escaped brace loses its backslash and stays literal; a name without an attribute and a
    // brace that is not closed are copied as they stand.
    EXPECT_EQ(Format(*message, 200, &fitted), "Cube.Url: {object} {missing} {open");
    EXPECT_TRUE(fitted);
    message->Destroy();

    KFbxLogMsg* six = KFbxLogMsg::NewErrorMessage("abcdef", nullptr);
    // The size counts the terminator: 4 leaves room for three characters, and the six of "abcdef"
    // need 7.
    EXPECT_EQ(Format(*six, 4, &fitted), "abc");
    EXPECT_FALSE(fitted);
    EXPECT_EQ(Format(*six, 7, &fitted), "abcdef");
    EXPECT_TRUE(fitted);
    char untouched[4] = "xyz";
    EXPECT_FALSE(six->Format(untouched, 0, nullptr));
    EXPECT_STREQ(untouched, "xyz");
    six->Destroy();

    KFbxLogMsg* cut = KFbxLogMsg::NewErrorMessage("a{value}", nullptr);
    cut->SetAttribute("value", "long value");
    // An inserted value can be cut in the middle: five characters fit, "a" and then "long".
    EXPECT_EQ(Format(*cut, 6, &fitted), "along");
    EXPECT_FALSE(fitted);
    cut->Destroy();

    KFbxLogMsg* empty = KFbxLogMsg::New("KFbxLogMsg");
    char buffer[8] = "keep";
    EXPECT_FALSE(empty->Format(buffer, sizeof buffer, nullptr)) << "no raw text";
    EXPECT_STREQ(buffer, "keep");
    empty->Destroy();
}

TEST_F(KFbxLogMsgTest, TranslatedThroughATable) {
    KFbxLocalizationTable table("en");
    table.Add("Greeting", "Hello {name}", "Bonjour {name}");
    table.Add("", "World", "Monde");
    KFbxLogMsg* byId = KFbxLogMsg::NewErrorMessage("Hello {name}", "Greeting");
    byId->SetAttribute("name", "World");
    // The identifier selects the French pattern, and the attribute value "World" is then
    // translated as well before it is inserted.
    EXPECT_EQ(Format(*byId, 100, nullptr, &table), "Bonjour Monde");
    byId->Destroy();
    KFbxLogMsg* byText = KFbxLogMsg::NewErrorMessage("World", "Unknown");
    // No entry has this identifier, so the entry is found by the text instead.
    EXPECT_EQ(Format(*byText, 100, nullptr, &table), "Monde");
    byText->Destroy();
}

}  // namespace
}  // namespace QOR::Fbx
