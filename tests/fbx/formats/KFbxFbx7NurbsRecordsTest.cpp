// FBX 7 parametric geometry: a NURBS surface, an older-form NURBS, a patch, and a trimmed
// surface with its boundary and curve, written in binary and ASCII, read back equal and write
// the same bytes again. Hand-written records show the reader's checks: form names by class and
// record version, point, multiplicity and knot counts, weights, patch types.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxSampleScenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::BuildNurbsScene;

using Test::First;

// Each test of this suite runs once for each file form: the parameter goes to WriteFbx7, with 0
// for ASCII and 1 for binary. The tests write a scene built in memory, read it into a second scene
// under the same manager and compare the two, with their files kept in the fixture's folder.
class KFbxFbx7NurbsRoundTripTest : public Fbx::Test::FbxTest,
                                   public ::testing::WithParamInterface<int> {
protected:
    TempDir dir;
};

TEST_P(KFbxFbx7NurbsRoundTripTest, ParametricGeometryReadsBackAndRewritesTheSameBytes) {
    KFbxScene* scene = BuildNurbsScene(manager);
    const std::string first = dir / "first.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(manager, scene, first, GetParam()));
    KFbxScene* read = KFbxScene::Create(manager, "nurbs");
    ASSERT_TRUE(Fbx::Test::ReadFbx7(manager, read, first));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();

    Fbx::Test::ExpectParametricGeometry(read);

    const std::string second = dir / "second.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(manager, read, second, GetParam()));
    // Comparing inside EXPECT_TRUE keeps the output to this message, where EXPECT_EQ would print
    // the contents of both files.
    EXPECT_TRUE(TempDir::Read(second) == TempDir::Read(first)) << "the rewritten file differs";
    // Setting this variable, to whatever value, makes the test also copy its first file over the
    // reader's fuzz seed in the source tree. The parameter picks the name, so a full run refreshes
    // both the ASCII and the binary seed.
    if (std::getenv("QOR_WRITE_FUZZ_SEEDS")) {
        const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fbx7_reader/";
        std::filesystem::copy_file(first,
                                   corpus + (GetParam() ? "nurbs_binary.fbx" : "nurbs_ascii.fbx"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A NURBS that asks for U and V exchanged is written as its exchanged copy: it reads back with
// 2 x 3 points, the orders, forms and knots swapped, and the NURBS written is as it was.
TEST_P(KFbxFbx7NurbsRoundTripTest, ANurbsAskingForUAndVExchangedIsWrittenExchanged) {
    KFbxScene* scene = KFbxScene::Create(manager, "swapped");
    KFbxNurb* nurb = KFbxNurb::Create(manager, "Swapped");
    nurb->SetOrder(2, 3);
    // U has 3 points and is open, V has 2 and is periodic. Counts, orders and forms all differ
    // between the directions, so an exchange that misses one of them shows up below.
    nurb->InitControlPoints(3, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::ePERIODIC);
    for (int i = 0; i < 6; ++i) nurb->GetControlPoints()[i] = KFbxVector4(i, 0, 0, 1);
    // U knots start at 0 and V knots at 10, so the first knot alone tells which direction a vector
    // came from.
    for (int i = 0; i < nurb->GetUKnotCount(); ++i) nurb->GetUKnotVector()[i] = i;
    for (int i = 0; i < nurb->GetVKnotCount(); ++i) nurb->GetVKnotVector()[i] = 10 + i;
    nurb->SetApplyFlipU(true);
    KFbxNode* node = KFbxNode::Create(manager, "SwappedNode");
    node->SetNodeAttribute(nurb);
    scene->GetRootNode()->AddChild(node);
    // The count is taken once the scene is complete, so only the write can change it.
    const int objects = manager->GetObjectCount();
    const std::string path = dir / "swapped.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(manager, scene, path, GetParam()));
    EXPECT_EQ(manager->GetObjectCount(), objects) << "the copy lives only for the write";
    EXPECT_EQ(nurb->GetUCount(), 3);
    EXPECT_EQ(nurb->GetControlPoints()[1], KFbxVector4(1, 0, 0, 1));

    KFbxScene* read = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(Fbx::Test::ReadFbx7(manager, read, path));
    KFbxNode* back = read->GetRootNode()->FindChild("SwappedNode");
    ASSERT_NE(back, nullptr);
    const KFbxNurb* written = back->GetNurb();
    ASSERT_NE(written, nullptr);
    // The 3 x 2 grid of orders 2 and 3 comes back as 2 x 3 with orders 3 and 2. The V knots now
    // begin at 0, as the U knots did, and the U knots at 10.
    EXPECT_EQ(written->GetUCount(), 2);
    EXPECT_EQ(written->GetVCount(), 3);
    EXPECT_EQ(written->GetUOrder(), 3);
    EXPECT_EQ(written->GetVOrder(), 2);
    EXPECT_EQ(written->GetUForm(), KFbxNurbsGrid::ePERIODIC);
    EXPECT_EQ(written->GetVForm(), KFbxNurbsGrid::eOPEN);
    ASSERT_GE(written->GetVKnotCount(), 1);
    EXPECT_EQ(written->GetVKnotVector()[0], 0.0);
    EXPECT_EQ(written->GetUKnotVector()[0], 10.0);
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxFbx7NurbsRoundTripTest, ::testing::Values(0, 1));

// This fixture feeds the reader one hand-written Geometry record at a time. Read builds the file
// around the given fields, returns the geometry it finds in the scene and leaves the last error
// numbers in members, while the messages gather in the log that Logged searches. The tests use
// this to pin down how form names, counts, weights and patch types are taken, and what is reported
// when they are wrong.
class KFbxFbx7NurbsRecordsTest : public Fbx::Test::FbxTest {
protected:
    // The geometry record (its fields) read from a hand-written file; error texts in errors.
    KFbxGeometry* Read(const char* subType, const std::string& fields) {
        const std::string path = dir / "fixture.fbx";
        std::ofstream(path) << "; FBX 7.1.0 project file\nFBXHeaderExtension:  {\n"
                               "    FBXHeaderVersion: 1003\n    FBXVersion: 7100\n}\n"
                               "Definitions:  {\n    ObjectType: \"Geometry\" {\n        Count: 1\n"
                               "    }\n}\nObjects:  {\n    Geometry: 5, \"Geometry::G\", \""
                            << subType << "\" {\n"
                            << fields << "\n    }\n}\n";
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        EXPECT_TRUE(reader.FileOpen(path.c_str()));
        KFbxScene* scene = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(scene));
        // Errors are kept in two places, the file object and the reader. Both numbers are copied
        // out here because the reader is local to this function, and before FileClose so that
        // closing cannot affect them.
        fileError = reader.GetImpl().GetFbx()->GetError().GetLastErrorID();
        readerError = reader.GetLastErrorID();
        reader.FileClose();
        // The record has no connection of its own, so the geometry is looked up as the scene's
        // first source object of that class. The class filter is what makes the static cast valid.
        return static_cast<KFbxGeometry*>(
            scene->RootProperty.GetSrcObject(KFbxGeometry::ClassId, 0));
    }
    bool Logged(const char* text) const {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    int fileError = -1;
    int readerError = -1;
};

TEST_F(KFbxFbx7NurbsRecordsTest, FormsFollowTheClassAndTheRecordVersion) {
    // Names match without regard to case, but their numbers depend on the class. A surface gives
    // Periodic 0 and Closed 1, while a curve gives Open 0 and Periodic 2. In a Nurb record of
    // version 100 "Closed" reads as 0, the periodic form, and from version 200 it reads as 1. The
    // -1 of the curve rows is a filler that is not checked.
    const struct {
        const char* subType;
        const char* fields;
        int uForm;
        int vForm;
    } cases[] = {
        {"Nurb", "NurbVersion: 100\nForm: \"Closed\", \"open\"", 0, 2},
        {"Nurb", "NurbVersion: 200\nForm: \"Closed\", \"PERIODIC\"", 1, 0},
        {"NurbsSurface", "Form: \"Periodic\", \"Closed\"", 0, 1},
        {"NurbsCurve", "Form: \"Periodic\"", 2, -1},
        {"NurbsCurve", "Form: \"open\"", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // Zero dimensions ask for no control points, so a record without a Points array still
        // reads with nothing logged.
        KFbxGeometry* geometry = Read(c.subType, std::string(c.fields) + "\nDimensions: 0,0");
        ASSERT_NE(geometry, nullptr);
        if (auto* curve = KFbxCast<KFbxNurbsCurve>(geometry)) {
            EXPECT_EQ(curve->GetForm(), c.uForm);
        } else {
            // The cast gives both branches the shared base pointer type; without it the
            // conditional would mix two unrelated pointer types and not compile.
            const auto* grid = KFbxCast<KFbxNurb>(geometry)
                                   ? static_cast<const KFbxNurbsGrid*>(KFbxCast<KFbxNurb>(geometry))
                                   : KFbxCast<KFbxNurbsSurface>(geometry);
            EXPECT_EQ(grid->GetUForm(), c.uForm);
            EXPECT_EQ(grid->GetVForm(), c.vForm);
        }
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(KFbxFbx7NurbsRecordsTest, ChecksReportTheirFaultAndReadingGoesOn) {
    // A 2 x 2 grid takes 4 points of four values, x, y, z and weight, which makes 16. The first
    // case gives 15, and the second gives all 16 with a last weight that is too small.
    const std::string grid2x2 = "NurbOrder: 2,2\nForm: \"Open\", \"Open\"\nDimensions: 2,2\n";
    const std::string points16 = "Points: *16 {\na: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,1\n}\n";
    // Each later case breaks one rule. Two V rows need 2 multiplicities and get 1, and 2 open
    // points of order 2 need 2 + 2 = 4 knots and get 3. The curve has 20 / 4 = 5 points of order
    // 4, so it needs 9 knots and gets 8. Its numbers are 10 and 2, while the Nurb cases with a
    // "wrong number of data" text give 9, so take the expected numbers from the case and not from
    // the wording.
    const struct {
        const char* subType;
        std::string fields;
        int fileError;
        int readerError;
        const char* text;
    } cases[] = {
        {"Nurb", grid2x2 + "Points: *15 {\na: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0\n}\n", 9, 1,
         "Control point definition error (wrong number of data)."},
        {"Nurb", grid2x2 + "Points: *16 {\na: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,0.00001\n}\n", 10, 2,
         "Weight of control point must be greater than 0 (invalid data)."},
        {"Nurb", grid2x2 + points16 + "MultiplicityV: *1 {\na: 1\n}\n", 9, 4,
         "Multiplicity V definition error (wrong number of data)."},
        {"Nurb", grid2x2 + points16 + "KnotVectorU: *3 {\na: 0,1,2\n}\n", 9, 5,
         "U knot vector definition error (wrong number of data)."},
        {"Nurb", "Form: \"Spiral\", \"Open\"", 10, 0, "Type of nurb unknown (invalid data)."},
        {"NurbsCurve",
         "Order: 4\nForm: \"Open\"\nPoints: *20 {\na: " +
             std::string("0,0,0,1,1,0,0,1,2,0,0,1,3,0,0,1,4,0,0,1") +
             "\n}\nKnotVector: *8 {\na: 0,0,0,0,1,1,1,1\n}\n",
         10, 2, "Knot vector definition error (wrong number of data)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The log grows over the reads of one test, so it is emptied first; otherwise a message
        // from an earlier case could satisfy this one.
        log.lines.clear();
        KFbxGeometry* geometry = Read(c.subType, c.fields);
        ASSERT_NE(geometry, nullptr) << "the object stays";
        EXPECT_EQ(fileError, c.fileError);
        EXPECT_EQ(readerError, c.readerError);
        EXPECT_TRUE(Logged(c.text));
    }
    // A weight just above the limit passes.
    log.lines.clear();
    // With the refused 0.00001 above, this pins the limit from both sides: a weight equal to it
    // fails, and 0.0000101 passes.
    Read("Nurb", grid2x2 + "Points: *16 {\na: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,0.0000101\n}\n");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KFbxFbx7NurbsRecordsTest, PatchTypesAndShortPointLists) {
    // Patch points have three values and no weight, so 12 values make 4 points of the 9 that 3 x 3
    // asks for. Unlike the NURBS records above, a short list is accepted here.
    auto* patch = KFbxCast<KFbxPatch>(Read("Patch",
                                           "PatchType: \"bspline\", \"Spiral\"\nDimensions: 3,3\n"
                                           "Points: *12 {\na: 1,1,1,2,2,2,3,3,3,4,4,4\n}\n"));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetPatchUType(), KFbxPatch::eBSPLINE);
    // An unknown type name falls back to linear.
    EXPECT_EQ(patch->GetPatchVType(), KFbxPatch::eLINEAR);
    EXPECT_EQ(patch->GetControlPoints()[3], KFbxVector4(4, 4, 4, 1));
    // The 5 points the list does not reach sit at the origin with weight 1, the same weight the
    // points that were read receive.
    for (int i = 4; i < 9; ++i) EXPECT_EQ(patch->GetControlPoints()[i], KFbxVector4(0, 0, 0, 1));
}

}  // namespace
}  // namespace QOR::Fbx
