// The command bar of the viewer's view under Xvfb: Zoom Selected and Zoom Center sit before the
// navigation bars while the navigator is free, and leave the navigation area while a scene
// camera (a fixed navigator) is shown, where there is nothing to zoom.
#include <gtest/gtest.h>

#include <string>

#include "navigation/Navigator.h"
#include "scene/Camera.h"
#include "support/ViewerViewFixture.h"
#include "ui/IconBar.h"
#include "ui/PopupMenu.h"
#include "ui/SplitView.h"

namespace QOR {
namespace {

class QORSpatialViewCommandBarXTest : public Test::ViewerViewFixture {
protected:
    // The split view that holds the command bar and the navigation bars.
    SplitView* CommandSplitter() const {
        SplitView* area = view->GetNavigationArea();
        View* second = area ? area->GetViewB() : nullptr;
        return second && second->IsDerived(SplitView::TYPE) ? static_cast<SplitView*>(second)
                                                            : nullptr;
    }
    // Chooses the navigator at the index from the navigator menu, as a click on it does.
    void Choose(int index) {
        view->OnControlCommand(view->GetNavigatorMenuView(), SpatialView::MENU_ITEM_CHOSEN,
                               view->GetNavigatorCommand(index));
        ASSERT_EQ(view->GetNavigator(), view->GetNavigatorAt(index));
        Pump(100);
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

// Free, fixed, free again: the command bar leaves the split view for the scene camera and comes
// back first, placed in its cell; the navigation bars stay second throughout.
TEST_F(QORSpatialViewCommandBarXTest, FixedNavigatorLeavesOnlyTheNavigationBars) {
    SplitView* splitter = CommandSplitter();
    ASSERT_NE(splitter, nullptr);
    EXPECT_TRUE(EndsWith(splitter->GetName(), "_CBSplitter")) << splitter->GetName();
    IconBar* bar = view->GetCommandBar();
    ASSERT_NE(bar, nullptr);
    View* bars = splitter->GetViewB();
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(EndsWith(bars->GetName(), "_NavBarArea")) << bars->GetName();
    ASSERT_EQ(view->GetNavigator()->GetFixedCamera(), nullptr);
    EXPECT_EQ(splitter->GetViewA(), bar);

    ObjectPointer<Camera> camera = new Camera(true);
    ObjectPointer<Navigator> fixed = new Navigator(camera.Get(), true, true, 0);
    fixed->SetName("Scene camera");
    ASSERT_TRUE(view->AddNavigator(fixed.Get()));
    const int last = view->GetNavigatorQuantity() - 1;
    ASSERT_EQ(view->GetNavigatorAt(last), fixed.Get());

    struct Step {
        int index;
        bool barShown;
    };
    for (const Step& step : {Step{last, false}, Step{1, true}, Step{last, false}, Step{0, true}}) {
        Choose(step.index);
        SCOPED_TRACE(view->GetNavigator()->GetName());
        EXPECT_EQ(CommandSplitter(), splitter) << "the split view stays in the navigation area";
        EXPECT_EQ(splitter->GetViewA(), step.barShown ? bar : nullptr);
        EXPECT_EQ(splitter->GetViewB(), bars);
        EXPECT_EQ(bar->GetParent(), step.barShown ? splitter : nullptr);
        EXPECT_EQ(bars->GetParent(), splitter);
        if (step.barShown) {
            EXPECT_FALSE(bar->IsUnplaced());
            EXPECT_EQ(bar->GetItemCount(), 2) << "Zoom Selected and Zoom Center";
        }
    }
    // A navigator switch that the navigator menu did not make refills the split view too.
    view->SelectNavigatorAt(last);
    EXPECT_EQ(splitter->GetViewA(), nullptr);
    view->SelectNavigatorAt(0);
    EXPECT_EQ(splitter->GetViewA(), bar);
    ASSERT_TRUE(view->RemoveNavigator(fixed.Get()));
}

}  // namespace
}  // namespace QOR
