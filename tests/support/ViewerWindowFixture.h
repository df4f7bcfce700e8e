// A focused viewer window with its 3D view at hand, for tests that drive the view inside a
// window of their own type, and a small cube scene that such a test can open as a file.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/FocusedWindowFixture.h"
// Xlib defines Status, a field name of the navigator tools.
#undef Status
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

namespace QOR::Test {

// WindowType is a QORViewerWindow made with no arguments.
template <class ApplicationType, class WindowType>
class ViewerWindowFixture : public FocusedWindowFixture<ApplicationType, WindowType> {
protected:
    using Base = FocusedWindowFixture<ApplicationType, WindowType>;

    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        viewer = static_cast<WindowType*>(this->window.Get());
        view = viewer->GetView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        view = nullptr;
        viewer = nullptr;
        Base::TearDown();
    }

    // A cube of side 2 around the origin, opened as the window's scene; returns once its
    // frames run.
    void OpenCube() {
        const std::string path = this->folder / "cube.obj";
        std::ofstream(path) << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                               "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                               "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";
        ASSERT_TRUE(viewer->OpenFile(path, true));
        ASSERT_NE(view->GetScene(), nullptr);
        ASSERT_TRUE(this->WaitFor([&] { return view->IsFrameTimerRunning(); }));
    }

    WindowType* viewer = nullptr;
    QORSpatialView* view = nullptr;
};

}  // namespace QOR::Test
