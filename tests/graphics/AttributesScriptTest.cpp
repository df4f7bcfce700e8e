// Runs every script in tests/graphics/lua/attributes/ in a fresh script machine, with the
// shared assertions of tests/math/script/lua/support.lua, and reports each failed check with
// its script position.
#include <gtest/gtest.h>

#include <string>

#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"

namespace QOR {
namespace {

constexpr const char* FOLDER = "graphics/lua/attributes";

class AttributesScript : public testing::TestWithParam<std::string> {};

TEST_P(AttributesScript, Passes) {
    ::QOR::Test::LogCapture log;
    VirtualMachine machine;
    QOR::Test::RunLuaTest(machine.GetState(), QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, AttributesScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
