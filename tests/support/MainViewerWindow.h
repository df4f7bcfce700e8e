// A main viewer window "QORViewer" with an empty root and a user camera node, placed at 50, 50:
// 640 x 480 unless a test asks for another client size.
#pragma once

#include <cstdint>

#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "viewer/QORViewerWindow.h"

namespace QOR::Test {

class MainViewerWindow : public QORViewerWindow {
public:
    MainViewerWindow() : MainViewerWindow(640, 480) {}
    MainViewerWindow(int32_t width, int32_t height)
        : QORViewerWindow("QORViewer", Rectangle(50, 50, width, height), new Node, new CameraNode) {
    }
};

}  // namespace QOR::Test
