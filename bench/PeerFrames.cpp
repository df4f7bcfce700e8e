// The peer of the viewer's frame benchmark: an OpenSceneGraph viewer that loads a model file
// (its own readers), opens a window of the given size titled "PeerFrames", frames the model
// with its trackball's home position, draws 10 frames to warm up and then times the given
// number of frames. It prints the seconds those frames took, or nothing when it fails.
//   PeerFrames <model> <frames> <width> <height>
#include <osg/Group>
#include <osgDB/ReadFile>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int frames = std::atoi(argv[2]);
    osg::ref_ptr<osg::Node> model = osgDB::readRefNodeFile(argv[1]);
    if (!model || frames < 1) return 1;
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 50;
    traits->y = 50;
    traits->width = std::atoi(argv[3]);
    traits->height = std::atoi(argv[4]);
    traits->windowDecoration = true;
    traits->doubleBuffer = true;
    traits->windowName = "PeerFrames";
    osg::ref_ptr<osg::GraphicsContext> context =
        osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!context) return 1;
    osgViewer::Viewer viewer;
    viewer.getCamera()->setGraphicsContext(context.get());
    viewer.getCamera()->setViewport(new osg::Viewport(0, 0, traits->width, traits->height));
    viewer.getCamera()->setProjectionMatrixAsPerspective(
        45.0, double(traits->width) / double(traits->height), 0.1, 1000.0);
    viewer.setSceneData(model);
    viewer.setCameraManipulator(new osgGA::TrackballManipulator);
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.realize();
    for (int i = 0; i < 10; ++i) viewer.frame();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) viewer.frame();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.9f\n", seconds);
    return 0;
}
