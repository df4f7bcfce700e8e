// qor_make_topscenes: writes the Top Scenes gallery of the viewer, a ".qorz" package holding
// "topscenes.qors", a native stream whose top-level objects are the gallery node and its
// camera node, and the face script template "topscenes.lua" next to it.
//
//     qor_make_topscenes OUTPUT.qorz OUTPUT.lua
//
// The gallery node holds "tWall", the backing board whose bound gives the wall width, and the
// three layouts "tWall_small" (2 rows of 4 faces), "tWall_medium" (3 rows of 4) and
// "tWall_large" (3 rows of 6). A layout holds rows "tRow_1", "tRow_2", ... one row step apart
// and each row faces "tFace_1", "tFace_2", ... each with the picture frame "tzone".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "QorzPackage.h"
#include "graphics/Attributes.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"

namespace {

constexpr const char* MEMBER = "topscenes.qors";
constexpr float WALL_WIDTH = 6.0f;

// The template receives, in this order: label, path and thumbnail name (each a whole Lua
// string literal), row and column (from 1), the wall width and the low 32 bits of the file
// time. A click on the face opens its scene.
constexpr const char* FACE_TEMPLATE =
    "-- Top Scenes face\n"
    "local label, path, thumbnail = %s, %s, %s\n"
    "local row, column, wallWidth, fileTime = %d, %d, %f, %u\n"
    "function Obj:Click(x, y)\n"
    "    window:RequestOpenFile(path)\n"
    "    return true\n"
    "end\n";

struct Layout {
    const char* word;
    int columns;
    int rows;
    float step;
};

QOR::ObjectPointer<QOR::TriMesh> Board(float width, float height) {
    QOR::Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    QOR::StandardMesh mesh(attributes);
    return mesh.Rectangle(2, 2, 0.5f * width, 0.5f * height);
}

QOR::ObjectPointer<QOR::Node> MakeLayout(const Layout& layout) {
    QOR::ObjectPointer<QOR::Node> node = new QOR::Node;
    node->SetName(std::string("tWall_") + layout.word);
    const float faceWidth = 0.8f * WALL_WIDTH / float(layout.columns);
    const float faceHeight = 0.75f * faceWidth;
    for (int r = 1; r <= layout.rows; ++r) {
        QOR::ObjectPointer<QOR::Node> row = new QOR::Node;
        row->SetName("tRow_" + std::to_string(r));
        row->Local.SetTranslate(QOR::Vector3f(
            0.0f, 0.5f * float(layout.rows - 1) * layout.step - float(r - 1) * layout.step, 0.01f));
        for (int c = 1; c <= layout.columns; ++c) {
            QOR::ObjectPointer<QOR::Node> face = new QOR::Node;
            face->SetName("tFace_" + std::to_string(c));
            const float x =
                (float(c) - 0.5f * float(layout.columns + 1)) * WALL_WIDTH / float(layout.columns);
            face->Local.SetTranslate(QOR::Vector3f(x, 0.0f, 0.0f));
            QOR::ObjectPointer<QOR::TriMesh> zone = Board(faceWidth, faceHeight);
            zone->SetName("tzone");
            face->AttachChild(zone.Get());
            row->AttachChild(face.Get());
        }
        node->AttachChild(row.Get());
    }
    return node;
}

bool WriteGallery(const std::string& output) {
    QOR::ObjectPointer<QOR::Node> gallery = new QOR::Node;
    gallery->SetName("TopScenes");
    QOR::ObjectPointer<QOR::Node> wall = new QOR::Node;
    wall->SetName("tWall");
    QOR::ObjectPointer<QOR::TriMesh> board = Board(WALL_WIDTH, 0.6f * WALL_WIDTH);
    board->SetName("tBoard");
    board->Local.SetTranslate(QOR::Vector3f(0.0f, 0.0f, -0.01f));
    wall->AttachChild(board.Get());
    gallery->AttachChild(wall.Get());
    for (const Layout& layout :
         {Layout{"small", 4, 2, 1.049974f}, Layout{"medium", 4, 3, 0.851288f},
          Layout{"large", 6, 3, 0.694676f}})
        gallery->AttachChild(MakeLayout(layout).Get());

    QOR::ObjectPointer<QOR::Camera> lens = new QOR::Camera(true);
    lens->SetName("TopScenesCamera");
    lens->SetFrustum(45.0f, 4.0f / 3.0f, 0.1f, 100.0f, false);
    lens->SetLocation(QOR::Vector3f(0.0f, 0.0f, 7.0f), false);
    // A camera looks along -D: D = +z faces the wall from in front of it.
    lens->SetAxes(QOR::Vector3f(0.0f, 0.0f, 1.0f), QOR::Vector3f(0.0f, 1.0f, 0.0f),
                  QOR::Vector3f(1.0f, 0.0f, 0.0f), false);
    QOR::ObjectPointer<QOR::CameraNode> camera = new QOR::CameraNode(lens.Get());
    camera->SetName("TopScenesUser");

    QOR::Stream stream;
    QOR::StreamVersion version = stream.GetVersion();
    version.Compress = false;
    stream.SetVersion(version);
    stream.Insert(gallery.Get());
    stream.Insert(camera.Get());
    const std::string streamPath = output + ".qors";
    if (!stream.SaveFile(streamPath)) return false;
    std::string content;
    {
        std::ifstream in(streamPath, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(streamPath.c_str());
    std::string image;
    if (content.empty() || !QorzPackage::Pack(MEMBER, content, image)) return false;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    return bool(out);
}

bool WriteTemplate(const std::string& output) {
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << FACE_TEMPLATE;
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qor_make_topscenes OUTPUT.qorz OUTPUT.lua\n");
        return 2;
    }
    QOR::Main::Initialize();
    const bool written = WriteGallery(argv[1]) && WriteTemplate(argv[2]);
    QOR::Main::Terminate();
    if (!written) std::fprintf(stderr, "qor_make_topscenes: cannot write %s\n", argv[1]);
    return written ? 0 : 1;
}
