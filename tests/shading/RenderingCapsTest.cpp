// The capability profile: the level from the capabilities, the card table and the editing
// context read from "cards.lua" and "editingcontext.lua" on the search directories, the
// limits they give, the lock and the report.
#include "shading/RenderingCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/Renderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

// A folder on the search directories for the two scripts of one test.
class ScriptFolder {
public:
    // The member m_dir is built before this body runs, so its path can already be registered here.
    // The destructor body in turn runs before m_dir is destroyed, so the directory leaves the
    // search list first.
    ScriptFolder() { System::InsertDirectory(m_dir.Path().c_str()); }
    ~ScriptFolder() { System::RemoveDirectory(m_dir.Path().c_str()); }
    // A copy would have its destructor remove the same path a second time, so copying is ruled
    // out.
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;
    // The tests write their script before they construct the profile, so it is in place whenever
    // the profile looks for it.
    void Cards(const std::string& script) { m_dir.Write("cards.lua", script); }
    void EditingContext(const std::string& script) { m_dir.Write("editingcontext.lua", script); }

private:
    QOR::Test::TempDir m_dir;
};

// Every capability that the Minimal level asks for.
void SetMinimal(RenderingCaps& caps) {
    for (int type : {CT_SEPSPEC, CT_DYNTEXTURES, CT_COPYTOVIDMEM, CT_COPYTOSYSMEM, CT_CUBEMAPS,
                     CT_MIPMAPS, CT_WRAPUV, CT_LINEZ, CT_VERTEXSHADING, CT_FF_TEXTURES}) {
        caps.SetCapability(type, 1);
    }
    // The size has to lie above 1024, as a width of exactly 1024 leaves the level at Basic.
    caps.SetCapability(CT_TEXWIDTH, 2048);
    caps.SetCapability(CT_TEXHEIGHT, 2048);
}

// A profile at Full HDR with 8 samples, filled with the given texts.
void FillFullHDR(RenderingCaps& caps, const std::string& vendor = "nvidia corporation",
                 const std::string& renderer = "geforce 8800 gtx/pcie/sse2") {
    SetMinimal(caps);
    // CT_OFFSCREENMS stays unset on purpose: with it the level would be Full HDR MS, one step
    // higher.
    for (int type : {CT_PIXELSHADING, CT_OFFSCREEN, CT_TEXFLOAT}) caps.SetCapability(type, 1);
    caps.SetCapability(CT_MULTISAMPLE_MAX, 8);
    // Fill locks the profile, so every capability must be set before this call. A test that needs
    // other capabilities cannot add them after this helper.
    caps.Fill(vendor, renderer, 512, "n/a", "2.1.2");
}

// Each case sets capabilities on a fresh profile, fills it and compares the level. The steps above
// Minimal are pixel programs for Partial, off-screen targets for Full, float textures for Full HDR
// and multisampled off-screen targets for Full HDR MS.
TEST(RenderingCaps, TheLevelClimbsTheChainOfCapabilities) {
    QOR::Test::LogCapture log;
    struct Case {
        const char* name;
        void (*arrange)(RenderingCaps&);
        AccelerationType level;
    };
    const Case cases[] = {
        {"nothing set", [](RenderingCaps&) {}, AT_BASIC},
        {"textures of exactly 1024",
         [](RenderingCaps& c) {
             SetMinimal(c);
             // Until the profile is filled a later value replaces an earlier one, so this
             // overrides the 2048 from SetMinimal. The height stays at 2048, which shows that one
             // small dimension is enough to fail.
             c.SetCapability(CT_TEXWIDTH, 1024);
         },
         AT_BASIC},
        {"no texture units",
         [](RenderingCaps& c) {
             SetMinimal(c);
             c.SetCapability(CT_FF_TEXTURES, 0);
         },
         AT_BASIC},
        {"program coordinates instead of fixed units",
         [](RenderingCaps& c) {
             SetMinimal(c);
             c.SetCapability(CT_FF_TEXTURES, 0);
             // Either source of texture coordinates satisfies Minimal: the 8 program coordinates
             // make up for the 0 fixed units that failed in the case before.
             c.SetCapability(CT_PP_TEXCOORDS, 8);
         },
         AT_MINIMAL},
        {"pixel programs",
         [](RenderingCaps& c) {
             SetMinimal(c);
             c.SetCapability(CT_PIXELSHADING, 1);
         },
         AT_PARTIAL},
        {"the chain stops at the missing off-screen targets",
         [](RenderingCaps& c) {
             SetMinimal(c);
             c.SetCapability(CT_PIXELSHADING, 1);
             // Both later steps are present, yet without CT_OFFSCREEN they count for nothing and
             // the level stays at Partial.
             c.SetCapability(CT_OFFSCREENMS, 1);
             c.SetCapability(CT_TEXFLOAT, 1);
         },
         AT_PARTIAL},
        {"off-screen targets",
         [](RenderingCaps& c) {
             SetMinimal(c);
             c.SetCapability(CT_PIXELSHADING, 1);
             c.SetCapability(CT_OFFSCREEN, 1);
         },
         AT_FULL},
        {"everything",
         [](RenderingCaps& c) {
             SetMinimal(c);
             for (int t : {CT_PIXELSHADING, CT_OFFSCREEN, CT_TEXFLOAT, CT_OFFSCREENMS})
                 c.SetCapability(t, 1);
         },
         AT_FULL_HDR_MS},
    };
    for (const Case& c : cases) {
        RenderingCaps caps(RA_OPENGL);
        c.arrange(caps);
        // The capabilities are already set here, but the level is only worked out by Fill.
        EXPECT_EQ(caps.GetAcceleration(true), AT_UNKNOWN) << c.name;
        ASSERT_TRUE(caps.Fill("vendor", "renderer", 256, "n/a", "1.0")) << c.name;
        // No card row applies in this test, so the limited level (false) and the pure level (true)
        // must agree.
        EXPECT_EQ(caps.GetAcceleration(false), c.level) << c.name;
        EXPECT_EQ(caps.GetAcceleration(true), c.level) << c.name;
        // These checks rely on the order of the enumeration values. Sufficient starts above Basic,
        // so Minimal is the lowest level that passes.
        EXPECT_EQ(caps.IsSufficient(), c.level > AT_BASIC) << c.name;
        EXPECT_EQ(caps.IsAtLeastPartial(), c.level >= AT_PARTIAL) << c.name;
        EXPECT_EQ(caps.IsAtLeastFull(), c.level >= AT_FULL) << c.name;
        EXPECT_EQ(caps.IsAtLeastFullHDR(), c.level >= AT_FULL_HDR) << c.name;
    }
}

// A row holds a vendor key, a renderer key, a level limit and whether antialiasing is allowed,
// optionally followed by a software vertex flag and a further value. Keys match when they occur
// anywhere in the profile's text, ignoring case, and a leading tilde inverts the renderer key.
TEST(RenderingCaps, CardRowsLimitTheProfile) {
    QOR::Test::LogCapture log;
    struct Case {
        const char* name;
        const char* cards;
        AccelerationType level;
        int antialias;
        bool software;
    };
    // Each cards text leaves its outer table open, and this closes it and adds the second result.
    // The first case becomes "return { {'nvidia', '', 4, true}}, true".
    const char* const tail = "}, true";
    // The profile starts at Full HDR, level 6, with 8 samples. A limit of 4 lowers it to Partial,
    // while 0 and 8 lie outside the levels 1 to 7 and change nothing. An empty key occurs in every
    // text, so it matches any card, and for the same reason its negation, the lone tilde, matches
    // none.
    const Case cases[] = {
        {"a limit of Partial", "{ {'nvidia', '', 4, true}", AT_PARTIAL, 8, false},
        {"a limit of None", "{ {'nvidia', '', 1, true}", AT_NONE, 8, false},
        {"limit 0 is no limit", "{ {'nvidia', '', 0, true}", AT_FULL_HDR, 8, false},
        {"limit 8 is no limit", "{ {'nvidia', '', 8, true}", AT_FULL_HDR, 8, false},
        {"no antialiasing, software vertices", "{ {'nvidia', 'geforce', 0, false, true, 7}",
         AT_FULL_HDR, 0, true},
        {"a key written in capitals", "{ {'NVIDIA', 'GeForce 8800', 5, true}", AT_FULL, 8, false},
        {"an empty vendor key", "{ {'', '', 5, true}", AT_FULL, 8, false},
        {"a renderer key that must not occur", "{ {'nvidia', '~radeon', 5, true}", AT_FULL, 8,
         false},
        {"a negated key that occurs", "{ {'nvidia', '~geforce', 5, true}", AT_FULL_HDR, 8, false},
        {"a lone tilde never matches", "{ {'nvidia', '~', 5, true}", AT_FULL_HDR, 8, false},
        {"another vendor", "{ {'intel', '', 2, false}", AT_FULL_HDR, 8, false},
        // "ati" is tried before "nvidia" and occurs in "corporation".
        {"rows in the order of their vendor keys",
         "{ {'nvidia', '', 5, true}, {'ati', '', 3, true}", AT_MINIMAL, 8, false},
        {"equal keys in file order", "{ {'nvidia', '', 4, true}, {'nvidia', '', 3, true}",
         AT_PARTIAL, 8, false},
        {"the first matching row decides",
         "{ {'nvidia', 'radeon', 2, true}, {'nvidia', '', 4, true}", AT_PARTIAL, 8, false},
        {"numbers as keys", "{ {'', 8800, 4, true}", AT_PARTIAL, 8, false},
        {"rows of 3 or 7 entries and other values are skipped",
         "{ {'nvidia', '', 2}, {'nvidia', '', 2, true, false, 3, 9}, 'x', 5, {'nvidia', '', 4, "
         "true}",
         AT_PARTIAL, 8, false},
        {"keys that are not texts are skipped", "{ {{}, '', 2, true}, {'nvidia', '', 4, true}",
         AT_PARTIAL, 8, false},
    };
    for (const Case& c : cases) {
        // A folder per case leaves the search directories at the end of the pass, so no case can
        // pick up the card table of the one before.
        ScriptFolder folder;
        folder.Cards(std::string("return ") + c.cards + tail);
        RenderingCaps caps(RA_OPENGL);
        FillFullHDR(caps);
        EXPECT_EQ(caps.GetAcceleration(false), c.level) << c.name;
        // The card row lowers only the limited values. The pure level and the pure sample count
        // still report what the capabilities gave.
        EXPECT_EQ(caps.GetAcceleration(true), AT_FULL_HDR) << c.name;
        EXPECT_EQ(caps.GetAntialiasing(false), c.antialias) << c.name;
        EXPECT_EQ(caps.GetAntialiasing(true), 8) << c.name;
        EXPECT_EQ(caps.UseSoftwareVertexProcessing(), c.software) << c.name;
    }
}

TEST(RenderingCaps, CardFilesWithoutTheirTwoResultsApplyNothing) {
    QOR::Test::LogCapture log;
    // A card table counts only if the script returns exactly two results, a table and the boolean
    // true. The scripts break this in turn with false, a third result, a missing one, the number
    // 1, a text for the table, a runtime error, a syntax error and an endless loop.
    const char* const scripts[] = {
        "return { {'nvidia', '', 2, true} }, false",
        "return { {'nvidia', '', 2, true} }, true, 1",
        "return { {'nvidia', '', 2, true} }",
        "return { {'nvidia', '', 2, true} }, 1",
        "return 'rows', true",
        "error('broken card table')",
        "return {",
        "while true do end",
    };
    for (const char* script : scripts) {
        ScriptFolder folder;
        folder.Cards(script);
        RenderingCaps caps(RA_OPENGL);
        FillFullHDR(caps);
        // Had the row been applied, its limit of 2 would show as a lower level here.
        EXPECT_EQ(caps.GetAcceleration(false), AT_FULL_HDR) << script;
        EXPECT_TRUE(caps.GetCards().empty()) << script;
        // A failing script does not stop Fill from completing and locking the profile.
        EXPECT_TRUE(caps.IsLocked()) << script;
    }
    // The run-away script was stopped, not waited for.
    bool stopped = false;
    // The capture was created outside the loop, so it holds the messages of all the scripts.
    for (const std::string& line : log.Lines())
        stopped |= line.find("instruction budget") != std::string::npos;
    EXPECT_TRUE(stopped);
}

TEST(RenderingCaps, TheEditingContextAsksForMore) {
    QOR::Test::LogCapture log;
    struct Case {
        const char* script;
        int context;
    };
    // Only a single result that is the boolean true switches the context on. An extra result, a
    // text or an error counts as off.
    const Case cases[] = {{"return true", 1},
                          {"return false", 0},
                          {"return true, 1", 0},
                          {"return 'yes'", 0},
                          {"error('no context')", 0}};
    for (const Case& c : cases) {
        ScriptFolder folder;
        folder.EditingContext(c.script);
        RenderingCaps partial(RA_OPENGL);
        SetMinimal(partial);
        partial.SetCapability(CT_PIXELSHADING, 1);
        partial.Fill("v", "r", 0, "n/a", "1");
        EXPECT_EQ(partial.GetCapability(CT_EDITINGCONTEXT), c.context) << c.script;
        // Partial is normally sufficient, but no longer once the editing context is on. Full HDR
        // passes either way.
        EXPECT_EQ(partial.IsSufficient(), c.context == 0) << c.script;
        RenderingCaps full(RA_OPENGL);
        FillFullHDR(full);
        EXPECT_TRUE(full.IsSufficient()) << c.script;
    }
    // The folders of the loop are gone by now, so no script is found. Fill then stores 0, not the
    // -1 of a capability that was never set.
    RenderingCaps none(RA_OPENGL);
    none.Fill("v", "r", 0, "n/a", "1");
    EXPECT_EQ(none.GetCapability(CT_EDITINGCONTEXT), 0);
}

TEST(RenderingCaps, AFilledProfileIsLockedAndReported) {
    QOR::Test::LogCapture log;
    ScriptFolder folder;
    folder.Cards("return { {'nvidia', '', 4, true} }, true");
    RenderingCaps caps(RA_D3D);
    EXPECT_EQ(caps.GetCapability(CT_ANISO), -1);
    // An index past the last capability reads as -1, just like an unset one, so the result does
    // not tell the two apart.
    EXPECT_EQ(caps.GetCapability(CT_QUANTITY), -1);
    EXPECT_FALSE(caps.SetCapability(-1, 1));
    FillFullHDR(caps);
    // The whole report is one log entry with line breaks inside it. The assertion ends the test
    // early because the next statement reads entry 0.
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string report = log.Lines()[0];
    // The three fragments cover the head up to the first capability, one from the middle and the
    // end. The acceleration in use is the lower of the pure level, Full HDR, and the card limit,
    // Partial. The 512 given to Fill also appears as CT_VRAM.
    for (const char* line :
         {"\n*** RenderingAPI = Direct3D 9\n    Acceleration = Partial\n"
          "    Acceleration (pure) = Full HDR\n    Acceleration (limit) = Partial\n"
          "    Vendor = nvidia corporation\n    Renderer = geforce 8800 gtx/pcie/sse2\n"
          "    Driver = n/a\n    Version = 2.1.2\n    VRAM = 512\n    CT_ANISO = -1\n",
          "\n    CT_MULTISAMPLE_MAX = 8\n", "\n    CT_VRAM = 512\n    CT_WRAPUV = 1\n\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nin\n" << report;
    }
    EXPECT_STREQ(caps.GetAccelerationName(), "Partial");

    // Locked: nothing changes, and nothing is logged again.
    EXPECT_FALSE(caps.SetCapability(CT_ANISO, 16));
    EXPECT_EQ(caps.GetCapability(CT_ANISO), -1);
    EXPECT_FALSE(caps.Fill("other", "other", 1, "x", "y"));
    EXPECT_EQ(caps.GetVendorText(), "nvidia corporation");
    EXPECT_EQ(caps.GetAcceleration(false), AT_PARTIAL);
    // This count has to come before the second profile is filled, as that adds a report of its
    // own.
    EXPECT_EQ(log.Lines().size(), 1u);

    RenderingCaps unlimited(RA_OPENGL);
    // The vendor text does not contain "nvidia", so the row does not match and this profile stays
    // at Full HDR.
    FillFullHDR(unlimited, "ati technologies", "radeon");
    EXPECT_TRUE(unlimited.IsAtLeast(caps));
    // Both profiles have the same pure level, so the comparison has to take the card limit into
    // account.
    EXPECT_FALSE(caps.IsAtLeast(unlimited));
    EXPECT_FALSE(caps.IsEqualTo(unlimited));
    EXPECT_STREQ(RenderingCaps::GetAccelerationName(0), "Unknown");
    EXPECT_STREQ(RenderingCaps::GetAccelerationName(7), "Full HDR MS");
    EXPECT_STREQ(RenderingCaps::GetCapabilityName(CT_WRAPUV), "CT_WRAPUV");
    // This pins the number itself, so a change that renumbers the capabilities fails here.
    EXPECT_EQ(CT_WRAPUV, 48);
}

}  // namespace
}  // namespace QOR
