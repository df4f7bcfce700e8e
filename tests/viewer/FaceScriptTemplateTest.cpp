#include "viewer/FaceScriptTemplate.h"

#include <gtest/gtest.h>

#include <string>

#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

FaceScriptTemplate::Values Sample() {
    FaceScriptTemplate::Values values;
    values.label = "car/car.obj";
    values.path = "/scenes/car/car.obj";
    values.thumbnail = "QORViewerCache_1a_5f00.qori";
    values.row = 2;
    values.column = 3;
    values.wallWidth = 6.5;
    values.time = 0xFFFFFFFEu;
    return values;
}

TEST(FaceScriptTemplateTest, TheSevenValuesFillTheirConversions) {
    FaceScriptTemplate script;
    ASSERT_TRUE(script.Parse("a=%s b=%s c=%s r=%d c=%02d w=%.2f t=%u 100%%"));
    EXPECT_EQ(script.Format(Sample()),
              "a=\"car/car.obj\" b=\"/scenes/car/car.obj\" c=\"QORViewerCache_1a_5f00.qori\" "
              "r=2 c=03 w=6.50 t=4294967294 100%");
    // Fewer conversions than values is fine; the rest are not used.
    ASSERT_TRUE(script.Parse("return %s"));
    EXPECT_EQ(script.Format(Sample()), "return \"car/car.obj\"");
}

// A template is text from a data file: a conversion the values do not fit would read what was
// never passed, so such a template is refused whole.
TEST(FaceScriptTemplateTest, ConversionsThatDoNotFitTheValuesAreRefused) {
    using namespace std::string_literals;
    const std::string refused[] = {
        "%d",                       // an integer where the label goes
        "%s %s %s %s",              // a string where the row goes
        "%s %s %s %d %d %d",        // an integer where the wall width goes
        "%s %s %s %d %d %f %d %d",  // an eighth conversion
        "%n",                       // writes through a pointer
        "%s %s %s %*d",             // a width read from the values
        "%10s",                     // a string must stay whole
        "%.3s",                     // ... never cut
        "%s %s %s %1000d",          // a huge width
        "%s %s %s %d %d %.999f",    // a huge precision
        "%1$s",                     // positional arguments
        "end %",                    // unfinished
        "%s %s %s %+03\0d"s,        // a zero byte where the conversion goes
        "%s %s %s %\0d"s,           // ... or among the flags
    };
    for (const std::string& text : refused) {
        FaceScriptTemplate script;
        EXPECT_FALSE(script.Parse(text)) << text.c_str();
        EXPECT_FALSE(script.GetError().empty()) << text.c_str();
        EXPECT_EQ(script.Format(Sample()), "") << text.c_str();
    }
}

// Strings arrive as whole Lua literals: any byte of a label or path reads back unchanged, and
// long values are never cut.
TEST(FaceScriptTemplateTest, StringsReadBackInLuaUnchanged) {
    FaceScriptTemplate script;
    ASSERT_TRUE(script.Parse("return %s, %s, %s"));
    FaceScriptTemplate::Values values = Sample();
    values.label = "quote\" back\\slash\nnew line\r\t\x01\x7f" + std::string(1, '\0') + "9 end";
    values.path = std::string(5000, 'p') + "]]--";
    values.thumbnail = "\xc3\xa9t\xc3\xa9.qori";
    const std::string text = script.Format(values);
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    const int top = lua_gettop(L);
    ASSERT_TRUE(machine.RunString(text.c_str()));
    ASSERT_EQ(lua_gettop(L) - top, 3);
    size_t length = 0;
    const char* label = lua_tolstring(L, top + 1, &length);
    EXPECT_EQ(std::string(label, length), values.label);
    EXPECT_EQ(std::string(lua_tostring(L, top + 2)), values.path);
    EXPECT_EQ(std::string(lua_tostring(L, top + 3)), values.thumbnail);
    lua_settop(L, top);
}

}  // namespace
}  // namespace QOR
