// The peer of the viewer's frame benchmark: an OpenSceneGraph viewer that loads a model file
// (its own readers), opens a window of the given size titled "PeerFrames", frames the model
// with its trackball's home position, draws 10 frames to warm up and then times the given
// number of frames. It prints the seconds those frames took and the processor seconds the
// process spent on them (its own thread and the driver's rasterising threads), or nothing when
// it fails. Given a picture file, it draws one more frame after the timed ones and writes it,
// read back, there as a binary PPM.
//   PeerFrames <model> <frames> <width> <height> [picture.ppm]
#include <osg/Group>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Reads the back buffer after the frame's drawing, before the swap, into a binary PPM.
class PictureWriter : public osg::Camera::DrawCallback {
public:
    explicit PictureWriter(std::string path) : m_path(std::move(path)) {}
    void operator()(osg::RenderInfo& info) const override {
        const osg::Viewport* viewport = info.getCurrentCamera()->getViewport();
        const int width = int(viewport->width()), height = int(viewport->height());
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->readPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE);
        std::ofstream out(m_path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        // The read-back's rows count from the bottom; a PPM's from the top.
        for (int y = height - 1; y >= 0; --y)
            out.write(reinterpret_cast<const char*>(image->data(0, y)), std::streamsize(width) * 3);
    }

private:
    std::string m_path;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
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
    const double startProcess = ProcessSeconds();
    for (int i = 0; i < frames; ++i) viewer.frame();
    const double process = ProcessSeconds() - startProcess;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (argc == 6) {
        viewer.getCamera()->setFinalDrawCallback(new PictureWriter(argv[5]));
        viewer.frame();
    }
    std::printf("%.9f %.9f\n", seconds, process);
    // Out before the exit, where a leak checker of a sanitised build may end the process.
    std::fflush(stdout);
    return 0;
}
