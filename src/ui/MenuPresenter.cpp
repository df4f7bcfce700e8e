/*
 * Chooses who opens menus through two unowned static pointers: the one given to Set wins, then the
 * window system's, then a built-in presenter that only logs and answers 0.
 */
#include "ui/MenuPresenter.h"

#include "system/System.h"
#include "ui/Menu.h"

namespace QOR {

namespace {

class HiddenPresenter : public MenuPresenter {
public:
    // Leaves step unwritten, so a caller that passes one must initialise it.
    int32_t PopUp(Menu& menu, Window&, int32_t, int32_t, int32_t*) override {
        System::LogFunction("Menu \"%s\" cannot be shown: no menu presenter\n",
                            menu.GetName().c_str());
        return 0;
    }
};

MenuPresenter* g_presenter = nullptr;
MenuPresenter* g_systemPresenter = nullptr;

}  // namespace

MenuPresenter& MenuPresenter::Get() {
    // A static object, so the returned reference outlives the call.
    static HiddenPresenter hidden;
    if (g_presenter) return *g_presenter;
    return g_systemPresenter ? *g_systemPresenter : hidden;
}

void MenuPresenter::SetSystemPresenter(MenuPresenter* presenter) { g_systemPresenter = presenter; }

void MenuPresenter::Set(MenuPresenter* presenter) { g_presenter = presenter; }

}  // namespace QOR
