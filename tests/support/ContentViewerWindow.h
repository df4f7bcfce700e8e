// A viewer window "Scene" built around existing content (a root with one child node), placed
// beside the viewer application's own main window "QORViewer": not a main window itself.
#pragma once

#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "viewer/QORViewerWindow.h"

namespace QOR::Test {

class ContentViewerWindow : public QORViewerWindow {
public:
    ContentViewerWindow()
        : QORViewerWindow("Scene", Rectangle(700, 100, 320, 240), SceneWithContent(),
                          new CameraNode) {}

private:
    static Node* SceneWithContent() {
        Node* root = new Node;
        root->AttachChild(new Node);
        return root;
    }
};

}  // namespace QOR::Test
