// MenuPresenter: shows menus on screen for Menu::PopUp. The program's presenter draws them
// as borderless popup windows (installed by the window system's code); without one, and in
// headless tests, a menu cannot be shown and nothing is chosen. Tests install a presenter
// that records the menu and answers a preset command.
#pragma once

#include <cstdint>

namespace QOR {

class Menu;
class Window;

class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // Shows the menu with its top-left corner at the screen point, for the owner window,
    // until an item is chosen or the menu is closed; answers the chosen command or 0. For a
    // menu of the bar, step (when given) receives -1 or 1 when Left or Right closed it.
    virtual int32_t PopUp(Menu& menu, Window& owner, int32_t screenX, int32_t screenY,
                          int32_t* step) = 0;

    // The installed presenter, else the window system's, else one that shows nothing and
    // answers 0.
    static MenuPresenter& Get();
    // Installs a presenter (not owned); null goes back to the default.
    static void Set(MenuPresenter* presenter);
    // The window system's presenter (the program's draws the menus in windows of their own).
    static void SetSystemPresenter(MenuPresenter* presenter);
};

// The presenter that draws menus in windows of their own (ui/MenuPopup.h), which the
// program's window system installs.
MenuPresenter& GetDrawnMenuPresenter();
// Destroys the windows that the drawn presenter keeps hidden between menus (one for each
// level of submenus opened so far); their renderers share the master context, so they go
// before it does.
void ReleaseMenuWindows();

}  // namespace QOR
