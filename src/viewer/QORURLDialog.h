// QORURLDialog: the small window in which the user types the address of a remote scene.
// "OK" (or Return in the text box) hands an http, https or ftp address to the owner window's
// open-file road and closes; an empty text or anything that is not a remote address is
// refused with a message and the window stays open. A base window without a script machine
// of its own; it keeps its geometry script, written when it closes.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/QORBaseWindow.h"

namespace QOR {

class Textbox;

class QORURLDialog : public QORBaseWindow {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr int32_t CMD_OK = 1;
    static constexpr int32_t CMD_CANCEL = 2;
    static constexpr int32_t CMD_SELECT_ALL = 177;
    static constexpr int32_t CMD_CUT = 768;
    static constexpr int32_t CMD_COPY = 769;
    static constexpr int32_t CMD_PASTE = 770;

    static constexpr const char* EMPTY_MESSAGE = "Please choose a valid URL!";
    static constexpr const char* LOCAL_MESSAGE =
        "Not a remote URL: please open it directly via the 'Open...' option!";

    QORURLDialog(const std::string& title, const Rectangle& rect, QORBaseWindow* owner,
                 int32_t type);
    ~QORURLDialog() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // The layout, then the text box takes the keyboard with its whole text selected.
    bool OnInitialize() override;
    // Ctrl with C, X, V or A runs copy, cut, paste or select all; Escape (no modifier) posts
    // CMD_CANCEL.
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnCommand(int32_t commandId) override;

    // Whether the text begins with one of the remote prefixes (http, https, ftp in lower or
    // upper case).
    static bool IsRemoteAddress(const std::string& text);

    Textbox* GetTextbox() const { return m_textbox; }
    QORBaseWindow* GetOwner() const { return m_owner; }

private:
    // "Type URL:" and the text box over "Cancel" and "OK".
    bool BuildLayout();
    // The OK command: checks the text and hands a remote address to the owner.
    bool Accept();

    QORBaseWindow* m_owner;        // not owned
    Textbox* m_textbox = nullptr;  // held by its split view
};

}  // namespace QOR
