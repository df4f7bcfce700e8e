// The last-error record and the classes' message tables.
#include "fbx/core/KError.h"

#include <gtest/gtest.h>

#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {
namespace {

// Checks that a last-error record answers with a code and a text, the text coming either from the
// message table the record was built on or from the caller along with the code. The first test
// takes one record through setting, reading, clearing and custom messages, where no error reads as
// -1 with an empty string. The second builds a fresh record on each listed table, compares the
// table's size and samples one text.
TEST(KErrorTest, CodesAndMessages) {
    KError error(KFbxErrorTables::IO.mTexts, KFbxErrorTables::IO.mSize);
    EXPECT_EQ(error.GetLastErrorID(), -1);
    EXPECT_STREQ(error.GetLastErrorString(), "");
    error.SetCode(3);
    EXPECT_EQ(error.GetLastErrorID(), 3);
    EXPECT_STREQ(error.GetLastErrorString(), "File not opened");
    EXPECT_EQ(error.GetLastErrorID(), 3) << "reading does not clear";
    error.Clear();
    EXPECT_EQ(error.GetLastErrorID(), -1);
    EXPECT_STREQ(error.GetLastErrorString(), "");
    error.SetCodeAndMessage(7, "Custom");
    EXPECT_EQ(error.GetLastErrorID(), 7);
    EXPECT_STREQ(error.GetLastErrorString(), "Custom");
    // A null message reads back as an empty string, not as a null pointer, and nothing of the
    // earlier custom text is left.
    error.SetCodeAndMessage(2, nullptr);
    EXPECT_STREQ(error.GetLastErrorString(), "");

    KError manager(KFbxErrorTables::SdkManager.mTexts, KFbxErrorTables::SdkManager.mSize);
    manager.SetCode(1);
    // The code is kept although its text is empty, so an empty string does not mean that no error
    // is set; the ID tells that.
    EXPECT_EQ(manager.GetLastErrorID(), 1);
    EXPECT_STREQ(manager.GetLastErrorString(), "");
}

TEST(KErrorTest, TableSizesAndSamples) {
    struct Case {
        const KFbxErrorTable& table;
        int size;
        // Many rows sample the last code, size - 1, as Cache does with 23 of 24, so an entry added
        // or dropped before it shows up in the text as well as in the size.
        int code;
        const char* text;
    };
    const Case cases[] = {
        {KFbxErrorTables::SdkManager, 2, 0, "Object not found"},
        {KFbxErrorTables::Node, 9, 6,
         "Operation with a target of the entity would generate a cyclic graph"},
        {KFbxErrorTables::Geometry, 7, 6, ""},
        {KFbxErrorTables::Document, 6, 5, "Failed to off-load one or more objects."},
        {KFbxErrorTables::Pose, 7, 6, "The relative matrices do not match."},
        {KFbxErrorTables::GenericError, 1, 0, "Error"},
        {KFbxErrorTables::Character, 1, 0, "internal error"},
        {KFbxErrorTables::IO, 11, 6,
         "Uninitialized filename, use method Initialize(char* pFilename) first"},
        {KFbxErrorTables::Reader, 10, 5, "Wrong password"},
        {KFbxErrorTables::Writer, 8, 7, "Unidentified error"},
        {KFbxErrorTables::FieldFile, 13, 6, "CRC check failed"},
        {KFbxErrorTables::Cache, 24, 23, "BeginWriteAt not called"},
        {KFbxErrorTables::GlobalLightSettings, 1, 0, "Index out of range."},
        {KFbxErrorTables::GlobalCameraSettings, 2, 1, "Unknown camera name."},
        {KFbxErrorTables::GlobalTimeSettings, 1, 0, "Index out of range."},
        {KFbxErrorTables::MatrixConverter.mErrors, 4, 3,
         "Missing at least a transform KFCurve.  pCurveNode must possess T(x, y, z), R(x, y, z), "
         "S(x, y, z) KFCurves"},
        {KFbxErrorTables::KeySync.mErrors, 5, 4, "Too many curves"},
        {KFbxErrorTables::Unroll.mErrors, 4, 3, "Unexepected"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table.mSize, c.size) << c.text;
        KError error(c.table.mTexts, c.table.mSize);
        error.SetCode(c.code);
        EXPECT_STREQ(error.GetLastErrorString(), c.text);
    }
    EXPECT_STREQ(KFbxErrorTables::KeyReducer.mDisplayName, "Bezier Fit/Key Reducer");
    EXPECT_STREQ(KFbxErrorTables::TimeShiftAndScale.mDisplayName, "TimeShiftAndScaleFilter");
}

}  // namespace
}  // namespace QOR::Fbx
