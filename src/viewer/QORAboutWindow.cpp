#include "viewer/QORAboutWindow.h"

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/Texture.h"
#include "object/Main.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "ui/Icon.h"
#include "ui/Style.h"
#include "ui/StyleBackground.h"
#include "ui/TextView.h"
#include "ui/UIStyle.h"
#include "ui/View.h"
#include "viewer/ViewerApplication.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(QORAboutWindow, "QOR.QORAboutWindow", QORBaseWindow)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORAboutWindow)

namespace {

[[maybe_unused]] const bool g_factoryRegistered = QORAboutWindow::RegisterFactory();

constexpr int32_t CMD_CANCEL = 2;
constexpr int32_t CMD_COPY = 769;
// Ctrl+C: the control character of the letter, or the letter itself, which the framework
// types for it in a window without shortcuts of its own.
bool IsCopyKey(int32_t key) { return key == ControlCharacter('c') || key == 'C' || key == 'c'; }
// The style kind of text views.
constexpr uint32_t TEXT_VIEW_STYLE = 0x40000;
// Pixels between the window's edges and the text.
constexpr int32_t MARGIN_X = 12;
constexpr int32_t MARGIN_Y = 10;

// The texture of the viewer's logo, or null when its picture is not found.
const Texture* LogoTexture() {
    const Icon* icon = UIStyle::GetIcon("QOR3DLogo", false);
    const Texture* texture = icon ? icon->GetTexture() : nullptr;
    const Image* image = texture ? texture->GetImage() : nullptr;
    if (!image || image->GetName() == ImageCatalog::DEFAULT_NAME) return nullptr;
    return texture;
}

}  // namespace

std::string QORAboutWindow::WrapText(const std::string& text, float width,
                                     const std::function<float(const std::string&)>& measure) {
    std::string wrapped;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line;
        size_t position = start;
        while (position < end) {
            // The next word with the spaces before it.
            size_t wordEnd = position;
            while (wordEnd < end && text[wordEnd] == ' ') ++wordEnd;
            while (wordEnd < end && text[wordEnd] != ' ') ++wordEnd;
            const std::string word = text.substr(position, wordEnd - position);
            if (!line.empty() && measure(line + word) > width) {
                wrapped += line + "\n";
                const size_t first = word.find_first_not_of(' ');
                line = first == std::string::npos ? std::string() : word.substr(first);
            } else {
                line += word;
            }
            position = wordEnd;
        }
        wrapped += line;
        if (end == text.size()) break;
        wrapped += "\n";
        start = end + 1;
    }
    return wrapped;
}

QORAboutWindow::QORAboutWindow(const std::string& title, const Rectangle& rect, Window* owner,
                               int32_t type, int32_t attributes)
    : QORBaseWindow(title, rect, type, attributes, nullptr, nullptr), m_owner(owner) {
    SetMinimumSize(MINIMUM_SIZE, MINIMUM_SIZE);
    SetHasScriptMachine(false);
}

QORAboutWindow::~QORAboutWindow() = default;

std::unique_ptr<StringTree> QORAboutWindow::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(QORBaseWindow::SaveStrings(nullptr));
    return tree;
}

std::string QORAboutWindow::BuildText(const std::string& renderer) {
    Application* application = Application::Get();
    const std::string name = application ? application->GetName() : std::string();
    const std::string version = application ? application->GetVersion() : std::string();
    std::string text = name + " version " + version + "\n";
    text += "Copyright (c) the QOR 3D developers.\n";
    text += "All Rights Reserved.\n";
    text += "Web: " + ViewerApplication::GetWebServer() + "\n";
    text += "Contact: through the web site above.\n\n";
    text += "Renderer: " + renderer + "\n\n";
    if (application) text += application->GetAboutText();
    return text;
}

bool QORAboutWindow::OnInitialize() {
    SetBackgroundColor(GetInterfaceBackground());
    if (!QORBaseWindow::OnInitialize()) return false;

    const Rectangle& rect = GetRect();
    ObjectPointer<TextView> view(new TextView(this, "About",
                                              Rectangle(0, 0, rect.width, rect.height),
                                              ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f)));
    view->SetAnchorMode(View::AM_FIT);
    // The right margin is kept by breaking the lines short of it (below): the view weighs its
    // content, margins included, against its width inside the margins, so a right border
    // would count twice there and bring up a horizontal scroll bar.
    view->SetBorders(MARGIN_X, MARGIN_Y, 0, MARGIN_Y);
    if (Style* base = GetStyle(TEXT_VIEW_STYLE)) {
        ObjectPointer<Style> style(new Style(*base));
        style->SetFontColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), View::VS_DISABLED);
        // The text lies on the window's plain background, with the logo behind it when its
        // picture is found. The face of a disabled text box, which the state would fall back
        // to without a background of its own, is a picture stretched over the whole view;
        // where an image is missing the catalog's default checker stands in, and stretched
        // it shows as a moire.
        style->SetFace(nullptr, View::VS_DISABLED);
        ObjectPointer<StyleBackground> behind(new StyleBackground("about", true));
        if (const Texture* picture = LogoTexture()) {
            behind->Setup(picture->GetName(), View::AM_CENTER, false, false,
                          StyleBackground::KEEP_FILTER);
        } else {
            behind->SetColor(ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), false);
        }
        style->SetBackground(behind.Get(), View::VS_DISABLED);
        view->SetStyle(style.Get());
    }
    if (!AddChild(view.Get())) return false;
    m_textView = view.Get();
    view->Disable();

    // Lines are broken between words to the view's width (less room for a vertical scroll
    // bar), so that no line hides behind a horizontal one.
    std::string text = BuildText(Renderer::GetTypeName(Renderer::GetCurrentAPI()));
    Renderer* renderer = GetRenderer();
    // Measured as the view lays its lines out: with its layout font when it has one.
    Font* font = view->TextLayout::GetFont();
    if (!font) font = static_cast<View*>(view.Get())->GetFont(View::CURRENT_STATE);
    const float width = float(rect.width - 2 * MARGIN_X - view->GetPartSize() - 2);
    if (renderer && width > 0.0f)
        text = WrapText(text, width, [&](const std::string& line) {
            return renderer->GetTextExtentA(font, line.c_str(), nullptr).x;
        });
    view->SetText(text);
    view->RequestDisplay();
    return true;
}

bool QORAboutWindow::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    Application* application = Application::Get();
    const int32_t modifiers = application ? application->GetKeyModifiers() : 0;
    if ((modifiers & MB_CONTROL) && IsCopyKey(key)) return OnCommand(CMD_COPY);
    if (modifiers == 0 && key == KEY_ESCAPE) return PostCommand(CMD_CANCEL);
    return Window::OnKeyDown(key, x, y);
}

bool QORAboutWindow::OnCommand(int32_t commandId) {
    if (commandId == CMD_CANCEL) {
        Application* application = Application::Get();
        return application && application->RemoveWindow(this);
    }
    if (commandId == CMD_COPY && GetTextHandler() && m_textView) {
        m_textView->EditCopy();
        return true;
    }
    return QORBaseWindow::OnCommand(commandId);
}

}  // namespace QOR
