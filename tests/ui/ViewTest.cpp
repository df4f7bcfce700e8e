/*
 * Checks how a view takes its rectangle from the one it is offered, how a parent lays its children
 * out inside its borders, and how hiding a parent shows in its child's state. The tests build bare
 * TestView objects without a window, keep the root in an ObjectPointer and add children as raw
 * pointers. They then drive Fit, LayoutChildren, Hide or Show and read the rectangles and flags
 * back.
 */
#include "ui/View.h"

#include <gtest/gtest.h>

#include "object/ObjectPointer.h"
#include "support/ToolkitTestSupport.h"

namespace QOR {
namespace {

using QOR::Test::TestView;

TEST(View, FitPlacesByAnchorMode) {
    const Rectangle offered(10, 20, 100, 50);
    struct Case {
        int32_t mode;
        int32_t width;
        Rectangle placed;
    };
    // From (1, 2, 33, 11): the free room is 67 by 39, halves truncated.
    const Case cases[] = {
        {View::AM_NONE, 33, {1, 2, 33, 11}},      {View::AM_CENTER, 33, {43, 39, 33, 11}},
        {View::AM_N, 33, {43, 20, 33, 11}},       {View::AM_NE, 33, {77, 20, 33, 11}},
        {View::AM_E, 33, {77, 39, 33, 11}},       {View::AM_SE, 33, {77, 59, 33, 11}},
        {View::AM_S, 33, {43, 59, 33, 11}},       {View::AM_SW, 33, {10, 59, 33, 11}},
        {View::AM_W, 33, {10, 39, 33, 11}},       {View::AM_NW, 33, {10, 20, 33, 11}},
        {View::AM_FIT, 33, {10, 20, 100, 50}},    {11, 33, {1, 2, 33, 11}},
        {View::AM_CENTER, 103, {9, 39, 103, 11}},  // half(-3) is -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ObjectPointer<TestView> view = new TestView("v");
        view->SetRect(Rectangle(1, 2, c.width, 11));
        view->SetAnchorMode(c.mode);
        EXPECT_TRUE(view->IsUnplaced());
        // AM_CENTER adds half the free room to the offered corner: 10 + 67 / 2 is 43 and 20 + 39 /
        // 2 is 39. AM_NONE and the unknown mode 11 keep the view's own rectangle but still count
        // as placed.
        view->Fit(offered);
        EXPECT_EQ(view->GetRect(), c.placed);
        EXPECT_FALSE(view->IsUnplaced());
    }
}

TEST(View, ChildrenAreLaidOutInsideTheBordersHiddenOnesToo) {
    ObjectPointer<TestView> parent = new TestView("parent");
    auto* child = new TestView("child");
    auto* hidden = new TestView("hidden");
    ASSERT_TRUE(parent->AddChild(child) && parent->AddChild(hidden));
    child->SetAnchorMode(View::AM_FIT);
    hidden->SetAnchorMode(View::AM_FIT);
    hidden->Hide();
    parent->SetBorders(2, 3, 4, 5);
    parent->SetRect(Rectangle(7, 7, 40, 30));
    parent->LayoutChildren();
    // Children use the parent's own coordinates, so its position (7, 7) plays no part: 40 - 2 - 4
    // is 34 and 30 - 3 - 5 is 22.
    EXPECT_EQ(child->GetRect(), Rectangle(2, 3, 34, 22));
    EXPECT_EQ(hidden->GetRect(), Rectangle(2, 3, 34, 22));

    // Borders of 20 and 20 use up the whole width of 40.
    parent->SetBorders(20, 0, 20, 0);
    parent->LayoutChildren();
    EXPECT_EQ(child->GetRect(), Rectangle(7, 7, 40, 30)) << "no room: the rectangle unchanged";
}

TEST(View, HiddenAncestorsHideOnlyWhenAskedFor) {
    ObjectPointer<TestView> parent = new TestView("parent");
    auto* child = new TestView("child");
    ASSERT_TRUE(parent->AddChild(child));
    parent->Fit(Rectangle(0, 0, 50, 50));
    EXPECT_FALSE(child->IsUnplaced()) << "placed with its parent";
    parent->Hide();
    EXPECT_TRUE(parent->IsHidden());
    EXPECT_FALSE(child->IsHidden());
    EXPECT_TRUE(child->IsHidden(true));
    EXPECT_TRUE(child->IsUnplaced()) << "hiding detaches the subtree";
    parent->Show();
    EXPECT_FALSE(child->IsHidden(true));
}

}  // namespace
}  // namespace QOR
