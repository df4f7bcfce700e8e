// The application's services for windows and scripts that sit beside the registry: the
// shared Help menu, the render windows' built-in styles, the about text, full-screen
// switching and the colour chooser.
#include <deque>

#include "math/ColorRGB.h"
#include "platform/Dialogs.h"
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "ui/MediaHooks.h"
#include "ui/Menu.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleFace.h"

namespace QOR {

bool Application::ms_fullScreen = false;
Application::ShutdownHook Application::ms_modeIconReset = nullptr;

namespace {

// One built-in style: the names of the style and its face, the width and height of the face's
// corner cells, and the colours at the rim and in the centre.
struct BuiltinStyleRecipe {
    const char* styleName;
    const char* faceName;
    int32_t cellSize;
    ColorRGBA outer;
    ColorRGBA inner;
};

// Red, green and blue are the same at rim and centre in each recipe and only alpha rises, for
// example from 0 to 0.33 in the highlight, so the fade changes opacity and not hue.
constexpr BuiltinStyleRecipe BUILTIN_STYLES[] = {
    {"RndWinHiliteStyle",
     "RndWinHiliteFace",
     8,
     {1.0f, 0.66f, 0.33f, 0.0f},
     {1.0f, 0.66f, 0.33f, 0.33f}},
    {"RndWinShadowStyle", "RndWinShadowFace", 16, {0, 0, 0, 0}, {0, 0, 0, 0.33f}},
    {"RndWinFadeStyle", "RndWinFadeFace", 32, {0, 0, 0, 0}, {0, 0, 0, 1.0f}},
};

// A face that fades from the inner colour in its centre to the outer one at its rim.
ObjectPointer<StyleFace> MakeRimFace(const BuiltinStyleRecipe& recipe) {
    ObjectPointer<StyleFace> face(new StyleFace(recipe.faceName));
    const ColorRGBA& o = recipe.outer;
    const ColorRGBA& i = recipe.inner;
    // The four colours of a corner cell run top left, top right, bottom left, bottom right. The
    // inner colour goes to the one corner that touches the centre cell: the last for NW, the third
    // for NE, the second for SW and the first for SE.
    face->SetColorElement(StyleFace::FC_NW, o, &o, &o, &i);
    // Edge cells blend two colours, given top to bottom when the flag is true (N and S) and left
    // to right when it is false (W and E).
    face->SetColorElement(StyleFace::FC_N, o, i, true);
    face->SetColorElement(StyleFace::FC_NE, o, &o, &i, &o);
    face->SetColorElement(StyleFace::FC_W, o, i, false);
    face->SetColorElement(StyleFace::FC_CENTER, i);
    face->SetColorElement(StyleFace::FC_E, i, o, false);
    face->SetColorElement(StyleFace::FC_SW, o, &i, &o, &o);
    face->SetColorElement(StyleFace::FC_S, i, o, true);
    face->SetColorElement(StyleFace::FC_SE, i, &o, &o, &o);
    // These two opposite corners between them lie in both outer columns and both outer rows.
    for (int32_t cell : {StyleFace::FC_NW, StyleFace::FC_SE}) {
        face->SetElementWidth(cell, recipe.cellSize);
        face->SetElementHeight(cell, recipe.cellSize);
    }
    return face;
}

struct Component {
    const char* name;
    const char* notice;
    const char* address;
};

constexpr Component COMPONENTS[] = {
    {"QOR 3D engine", "Copyright the QOR 3D developers.", "Part of this program"},
    {"Lua 5.1", "Copyright Lua.org, PUC-Rio. MIT licence.", "www.lua.org"},
    {"FreeType 2", "Portions of this software are copyright The FreeType Project.",
     "www.freetype.org"},
    {"OpenAL Soft 1.1", "GNU Library General Public License.", "openal-soft.org"},
    {"LightWave object reader", "Copyright the QOR 3D developers.", "Part of this program"},
    {"FBX toolkit", "Copyright the QOR 3D developers.", "Part of this program"},
    {"Assimp import library", "BSD licence, copyright the assimp team.", "www.assimp.org"},
    {"zlib", "Copyright Jean-loup Gailly and Mark Adler.", "www.zlib.net"},
    {"minizip (unzip)", "Copyright Gilles Vollant, zlib licence.", "www.winimage.com/zLibDll"},
};

// Null for no window or one of another type. The type test must stay ahead of the cast, since
// static_cast checks nothing at run time.
RenderWindow* AsRenderWindow(Window* window) {
    return window && window->IsDerived(RenderWindow::TYPE) ? static_cast<RenderWindow*>(window)
                                                           : nullptr;
}

}  // namespace

// The first caller receives the shared menu, the prepared one if there is one; later callers each
// get a separate plain "Help" menu. The caller owns the result in both cases.
std::unique_ptr<Menu> Application::CreateHelpMenu(Window*) {
    if (!m_helpMenuHandedOut) {
        m_helpMenuHandedOut = true;
        std::unique_ptr<Menu> menu =
            m_helpMenu ? std::move(m_helpMenu) : std::make_unique<Menu>("Help");
        // A non-owning pointer to a menu that now belongs to the caller, so ForgetHelpMenu has to
        // be told before that menu goes away.
        m_sharedHelpMenu = menu.get();
        return menu;
    }
    return std::make_unique<Menu>("Help");
}

void Application::ForgetHelpMenu(const Menu* menu) {
    // The address is only compared, never followed, and one of the plain menus leaves the shared
    // pointer as it is.
    if (menu && menu == m_sharedHelpMenu) m_sharedHelpMenu = nullptr;
}

// Builds a style on first request and answers from m_builtinStyles afterwards. "RndWinShadowStyle"
// sets cellSize to 16; an unknown name gives null and leaves cellSize untouched.
Style* Application::GetBuiltinStyle(const std::string& name, int32_t& cellSize) {
    const auto found = m_builtinStyles.find(name);
    if (found != m_builtinStyles.end()) {
        cellSize = found->second.cellSize;
        return found->second.style.Get();
    }
    for (const BuiltinStyleRecipe& recipe : BUILTIN_STYLES) {
        if (name != recipe.styleName) continue;
        ObjectPointer<Style> style(new Style(recipe.styleName));
        ObjectPointer<StyleFace> face = MakeRimFace(recipe);
        style->SetFace(face.Get(), 0);
        // The map entry keeps the style alive after the local pointer is gone, so callers can be
        // handed a plain pointer.
        m_builtinStyles[name] = {style, recipe.cellSize};
        cellSize = recipe.cellSize;
        return style.Get();
    }
    return nullptr;
}

std::string Application::GetAboutText() const {
    std::string text;
    text += "Development:\nThe QOR 3D developers\n\n";
    text += "Art:\nThe QOR 3D developers\n\n";
    text += "Thanks to:\nEveryone who tried the program and reported what went wrong\n\n";
    text += "This application includes the following 3rd-party components:\n\n";
    for (const Component& component : COMPONENTS) {
        text += component.name;
        text += '\n';
        text += component.notice;
        text += '\n';
        text += component.address;
        text += "\n\n";
    }
    std::deque<std::string> extensions;
    // The hook may be unset; the text then reports 0 formats and lists none.
    if (MediaHooks::ListSceneFileTypes) MediaHooks::ListSceneFileTypes(extensions);
    text += "Supported 3D file formats: " + std::to_string(extensions.size()) + "\n";
    for (const std::string& extension : extensions) text += "    *" + extension + "\n";
    text += '\n';
    return text;
}

bool Application::EnterFullScreen(Window* window) {
    RenderWindow* render = AsRenderWindow(window);
    // Without a render window and its renderer the call fails before the flag is touched.
    if (!render || !render->GetRenderer()) return false;
    ms_fullScreen = true;
    return render->GetRenderer()->ToggleFullscreen();
}

bool Application::LeaveFullScreen(Window* window) {
    RenderWindow* render = AsRenderWindow(window);
    if (!render || !render->GetRenderer()) return false;
    ms_fullScreen = false;
    // The same toggle serves both directions, so this has to be called while the window is full
    // screen, and EnterFullScreen while it is not.
    return render->GetRenderer()->ToggleFullscreen();
}

bool Application::SelectColor(ColorRGB& color) {
    auto channel = [](float value) {
        // Channels are expected in 0 to 1. The mask keeps a larger value out of its neighbours'
        // bits but wraps it: 1.5 gives 382, which becomes 126.
        return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFF;
    };
    // Red is the lowest byte: (1.0, 0.5, 0) packs to 255, 127 and 0, or 0x007FFF.
    uint32_t rgb = channel(color.r) | (channel(color.g) << 8) | (channel(color.b) << 16);
    // On false the caller's colour stays exactly as it was. On true it is rebuilt from 8-bit
    // steps, so 0.5 comes back as 127/255, about 0.498, even if nothing was changed.
    if (!Platform::ShowColorDialog(rgb)) return false;
    color = ColorRGB(static_cast<float>(rgb & 0xFF) / 255.0f,
                     static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                     static_cast<float>((rgb >> 16) & 0xFF) / 255.0f);
    return true;
}

}  // namespace QOR
