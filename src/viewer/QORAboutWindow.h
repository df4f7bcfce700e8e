// QORAboutWindow: the small window that tells the program's name and version, the copyright,
// web and contact lines, the rendering API in use and the credits, in black text over the
// centred product logo. A base window without a script machine of its own; it keeps its
// geometry script ("QORAboutWindow.lua"), written when it closes. Escape closes it; Ctrl+C
// copies the selected text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "viewer/QORBaseWindow.h"

namespace QOR {

class TextView;

class QORAboutWindow : public QORBaseWindow {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr int32_t MINIMUM_SIZE = 128;

    QORAboutWindow(const std::string& title, const Rectangle& rect, Window* owner, int32_t type,
                   int32_t attributes);
    ~QORAboutWindow() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // The interface background, the base start, then the text view over the logo.
    bool OnInitialize() override;
    // Ctrl+C copies; Escape (no modifier) posts CMD_CANCEL.
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    // CMD_CANCEL closes the window; CMD_COPY copies the text view's selection.
    bool OnCommand(int32_t commandId) override;

    // The whole text the window shows.
    static std::string BuildText(const std::string& renderer);
    // The text with its lines broken between words so that each measures at most width (a
    // single word longer than that keeps a line of its own).
    static std::string WrapText(const std::string& text, float width,
                                const std::function<float(const std::string&)>& measure);
    Window* GetOwner() const { return m_owner; }
    TextView* GetTextView() const { return m_textView; }

private:
    Window* m_owner;                 // not owned
    TextView* m_textView = nullptr;  // held by the window as its child
};

}  // namespace QOR
