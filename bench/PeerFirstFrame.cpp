// The peer of the viewer's launch benchmark: an OpenSceneGraph viewer in a window of the
// viewer's default size (1000 x 625 at 12, 48) titled "PeerFirstFrame". Without an argument
// it shows an empty scene; with a file it loads it (osgDB) and frames it with the trackball's
// home position. It presents one frame and then waits until it is killed, so that the
// benchmark can see the frame on the screen.
#include <osg/Group>
#include <osgDB/ReadFile>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>

#include <unistd.h>

int main(int argc, char** argv) {
    osg::ref_ptr<osg::Node> scene = new osg::Group;
    if (argc > 1) {
        scene = osgDB::readNodeFile(argv[1]);
        if (!scene) return 2;
    }
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 12;
    traits->y = 48;
    traits->width = 1000;
    traits->height = 625;
    traits->windowDecoration = true;
    traits->doubleBuffer = true;
    traits->windowName = "PeerFirstFrame";
    osg::ref_ptr<osg::GraphicsContext> context =
        osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!context) return 1;
    osgViewer::Viewer viewer;
    viewer.getCamera()->setGraphicsContext(context.get());
    viewer.getCamera()->setViewport(new osg::Viewport(0, 0, traits->width, traits->height));
    viewer.getCamera()->setClearColor(osg::Vec4(0.22f, 0.24f, 0.27f, 1.0f));
    viewer.setSceneData(scene.get());
    viewer.setCameraManipulator(new osgGA::TrackballManipulator);
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.realize();
    viewer.frame();
    for (;;) pause();
}
