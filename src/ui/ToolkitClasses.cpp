/*
 * Registers the toolkit's script classes into one machine by calling their RegisterClass functions
 * in table order.
 */
#include "ui/ToolkitClasses.h"

#include "ui/Button.h"
#include "ui/Checkbox.h"
#include "ui/Control.h"
#include "ui/EventHandler.h"
#include "ui/Icon.h"
#include "ui/Label.h"
#include "ui/ListItem.h"
#include "ui/ListView.h"
#include "ui/PopupMenu.h"
#include "ui/QuadView.h"
#include "ui/ScrollView.h"
#include "ui/SimpleView.h"
#include "ui/Slider.h"
#include "ui/SplitView.h"
#include "ui/Style.h"
#include "ui/StyleBackground.h"
#include "ui/StyleFace.h"
#include "ui/TabView.h"
#include "ui/Textbox.h"
#include "ui/TreeItem.h"
#include "ui/TreeView.h"
#include "ui/View.h"
#include "ui/ViewContainer.h"

namespace QOR {

// A new class goes into the table somewhere after its base. Textbox, for example, names
// Control::SCRIPT_CLASS as its base, so Control stands before it.
bool RegisterToolkitClasses(VirtualMachine* machine) {
    using Registration = bool (*)(VirtualMachine*);
    // Base classes first.
    constexpr Registration ORDER[] = {
        &ViewContainer::RegisterClass, &EventHandler::RegisterClass,    &View::RegisterClass,
        &Style::RegisterClass,         &StyleBackground::RegisterClass, &StyleFace::RegisterClass,
        &Icon::RegisterClass,          &SimpleView::RegisterClass,      &SplitView::RegisterClass,
        &ScrollView::RegisterClass,    &QuadView::RegisterClass,        &TabView::RegisterClass,
        &Control::RegisterClass,       &Label::RegisterClass,           &Button::RegisterClass,
        &Checkbox::RegisterClass,      &Slider::RegisterClass,          &PopupMenu::RegisterClass,
        &Textbox::RegisterClass,       &TreeView::RegisterClass,        &TreeItem::RegisterClass,
        &ListView::RegisterClass,      &ListItem::RegisterClass,
    };
    for (Registration registration : ORDER) {
        // The first failure ends the run: later classes are not tried, and those registered before
        // it are not taken back. A false result can therefore leave the machine with part of the
        // toolkit.
        if (!registration(machine)) return false;
    }
    return true;
}

}  // namespace QOR
