// qor_make_hints: writes the viewer's hints scene, a ".qorz" package holding
// "qorhints.qors", a native stream whose root is a CameraNode named "hints".
//
//     qor_make_hints OUTPUT.qorz
//
// The hints tell a new user how to move around in the default navigation mode: a dark,
// half-transparent panel with light lines of text, built as triangle meshes (one quad per run
// of lit cells of a 5 by 7 cell font), so that the engine draws them over any scene. The root
// carries an orthographic camera whose units the view makes window pixels; the panel is
// centred on the view axis, in front of the camera.
//
// The stream is written by the scene export and packed by QorzPackage.h.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "QorzPackage.h"
#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/VertexBuffer.h"
#include "media/SceneIO.h"
#include "object/Main.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"

namespace {

constexpr const char* MEMBER = "qorhints.qors";

// What the panel says, a title and then one line per way of moving. The bindings are those
// of the perspective navigator's icon mode (the mode a scene opens in) and its keys.
const std::vector<std::string> LINES = {
    "NAVIGATION HINTS",
    "",
    "ORBIT   ALT + LEFT DRAG",
    "PAN     ALT + SHIFT + LEFT DRAG",
    "DOLLY   WHEEL, OR ALT + CTRL + LEFT DRAG",
    "ZOOM    ZOOM ICON, THEN LEFT DRAG",
    "WALK    TAB, THEN W S A D TO MOVE",
    "        AND ARROW KEYS TO LOOK",
    "",
    "C  FRAME THE SCENE   H  ALL KEYS",
    "F1  SHOW OR HIDE THESE HINTS",
};

// A 5 by 7 cell font: seven rows of five cells, '#' lit.
const std::map<char, std::array<const char*, 7>>& Glyphs() {
    static const std::map<char, std::array<const char*, 7>> glyphs = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
        {',', {"     ", "     ", "     ", "     ", "     ", "  #  ", " #   "}},
        {'.', {"     ", "     ", "     ", "     ", "     ", "     ", "  #  "}},
        {':', {"     ", "  #  ", "     ", "     ", "     ", "  #  ", "     "}},
        {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    };
    return glyphs;
}

constexpr float CELL = 2.0f;           // window pixels per font cell
constexpr float ADVANCE = 6.0f;        // cells per character
constexpr float LINE = 11.0f;          // cells per line
constexpr float MARGIN = 8.0f;         // cells around the text
constexpr float PANEL_DEPTH = -10.0f;  // in front of the camera
constexpr float TEXT_DEPTH = -9.0f;

struct Quads {
    std::vector<float> corners;  // x0, y0, x1, y1 per quad (y up)
    void Add(float x0, float y0, float x1, float y1) {
        corners.insert(corners.end(), {x0, y0, x1, y1});
    }
};

QOR::ObjectPointer<QOR::TriMesh> MakeMesh(const Quads& quads, float depth) {
    const int count = int(quads.corners.size() / 4);
    QOR::Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    QOR::ObjectPointer<QOR::VertexBuffer> vertices = new QOR::VertexBuffer(attributes, 4 * count);
    QOR::ObjectPointer<QOR::IndexBuffer> indices = new QOR::IndexBuffer(6 * count);
    int32_t* index = indices->GetIndices();
    for (int q = 0; q < count; ++q) {
        const float* c = &quads.corners[size_t(q) * 4];
        const float xs[4] = {c[0], c[2], c[2], c[0]};
        const float ys[4] = {c[1], c[1], c[3], c[3]};
        for (int k = 0; k < 4; ++k) {
            float* position = vertices->Position3(4 * q + k);
            position[0] = xs[k];
            position[1] = ys[k];
            position[2] = depth;
            float* normal = vertices->Normal3(4 * q + k);
            normal[0] = 0.0f;
            normal[1] = 0.0f;
            normal[2] = 1.0f;
        }
        // Counter-clockwise seen from the camera, which looks down -z.
        const int32_t base = 4 * q;
        const int32_t order[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        std::copy(std::begin(order), std::end(order), index + size_t(q) * 6);
    }
    return new QOR::TriMesh(vertices.Get(), indices.Get());
}

// A flat colour: the hints' one white ambient light gives back the material's ambient part.
QOR::ObjectPointer<QOR::MaterialState> Material(float r, float g, float b, float alpha) {
    QOR::ObjectPointer<QOR::MaterialState> material = new QOR::MaterialState;
    material->Emissive = QOR::ColorRGB(0.0f, 0.0f, 0.0f);
    material->Ambient = QOR::ColorRGB(r, g, b);
    material->Diffuse = QOR::ColorRGB(0.0f, 0.0f, 0.0f);
    material->Specular = QOR::ColorRGB(0.0f, 0.0f, 0.0f);
    material->Alpha = alpha;
    return material;
}

QOR::ObjectPointer<QOR::CameraNode> MakeHints() {
    // The text's cells, in font cells with y up and the panel centred on the origin.
    size_t longest = 0;
    for (const std::string& line : LINES) longest = std::max(longest, line.size());
    const float textWidth = float(longest) * ADVANCE - 1.0f;
    const float textHeight = float(LINES.size()) * LINE - (LINE - 7.0f);
    const float left = -0.5f * textWidth;
    const float top = 0.5f * textHeight;
    Quads text;
    for (size_t row = 0; row < LINES.size(); ++row) {
        const std::string& line = LINES[row];
        for (size_t column = 0; column < line.size(); ++column) {
            const auto found = Glyphs().find(line[column]);
            if (found == Glyphs().end()) continue;
            const float x = left + float(column) * ADVANCE;
            for (int y = 0; y < 7; ++y) {
                const float cellTop = top - float(row) * LINE - float(y);
                const char* cells = found->second[size_t(y)];
                for (int start = 0; start < 5;) {
                    if (cells[start] != '#') {
                        ++start;
                        continue;
                    }
                    int end = start;
                    while (end < 5 && cells[end] == '#') ++end;
                    text.Add(CELL * (x + float(start)), CELL * (cellTop - 1.0f),
                             CELL * (x + float(end)), CELL * cellTop);
                    start = end;
                }
            }
        }
    }
    Quads panel;
    panel.Add(CELL * (left - MARGIN), CELL * (-top - MARGIN), CELL * (-left + MARGIN),
              CELL * (top + MARGIN));

    QOR::ObjectPointer<QOR::TriMesh> board = MakeMesh(panel, PANEL_DEPTH);
    board->SetName("hints panel");
    board->AttachGlobalState(Material(0.05f, 0.06f, 0.08f, 0.7f).Get());
    QOR::ObjectPointer<QOR::AlphaState> blend = new QOR::AlphaState;
    blend->BlendEnabled = true;
    blend->SrcBlend = QOR::AlphaState::SBF_SRC_ALPHA;
    blend->DstBlend = QOR::AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
    board->AttachGlobalState(blend.Get());

    QOR::ObjectPointer<QOR::TriMesh> letters = MakeMesh(text, TEXT_DEPTH);
    letters->SetName("hints text");
    letters->AttachGlobalState(Material(1.0f, 0.95f, 0.7f, 1.0f).Get());

    // Units of the orthographic camera are made window pixels by the view, which also keeps
    // the panel inside a small window; these extents hold until it does.
    QOR::ObjectPointer<QOR::Camera> lens = new QOR::Camera(false);
    lens->SetName("hints camera");
    lens->SetFrustumExtents(-500.0f, 500.0f, -312.0f, 312.0f, 1.0f, 100.0f, false);
    QOR::ObjectPointer<QOR::CameraNode> hints = new QOR::CameraNode(lens.Get());
    hints->SetName("hints");
    auto* light = new QOR::Light(QOR::Light::LT_AMBIENT);
    light->SetName("hints light");
    light->Ambient = QOR::ColorRGB(1.0f, 1.0f, 1.0f);
    light->Diffuse = QOR::ColorRGB(0.0f, 0.0f, 0.0f);
    light->Specular = QOR::ColorRGB(0.0f, 0.0f, 0.0f);
    QOR::ObjectPointer<QOR::LightingAtom> lighting = new QOR::LightingAtom("hints", light);
    hints->AttachShadingAtom(lighting.Get());
    hints->AttachChild(board.Get());
    hints->AttachChild(letters.Get());
    return hints;
}

bool WriteHints(const std::string& output) {
    QOR::ObjectPointer<QOR::CameraNode> hints = MakeHints();
    const std::string stream = output + ".qors";
    if (!QOR::SceneIO::ExportToFile(hints.Get(), stream)) return false;
    std::string content;
    {
        std::ifstream in(stream, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(stream.c_str());
    std::string image;
    if (content.empty() || !QorzPackage::Pack(MEMBER, content, image)) return false;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor_make_hints OUTPUT.qorz\n");
        return 2;
    }
    QOR::Main::Initialize();
    const bool written = WriteHints(argv[1]);
    QOR::Main::Terminate();
    if (!written) std::fprintf(stderr, "qor_make_hints: cannot write %s\n", argv[1]);
    return written ? 0 : 1;
}
