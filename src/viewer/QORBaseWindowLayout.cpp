// The parts that the shell's dialogs build their layouts from.
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SplitView.h"
#include "ui/UIStyle.h"
#include "ui/View.h"
#include "viewer/QORBaseWindow.h"

namespace QOR {

namespace {

const ColorRGBA CLEAR(0.0f, 0.0f, 0.0f, 0.0f);

}  // namespace

// The empty rectangle is only a start value, since AM_FIT makes the view take its parent's space.
// Call this after QORBaseWindow::OnInitialize has set up the interface style that GetStyle looks
// in.
ObjectPointer<SplitView> QORBaseWindow::MakeDialogSplit(const std::string& title, bool vertical,
                                                        float ratio, uint32_t styleKind) {
    ObjectPointer<SplitView> split(
        new SplitView(this, title, Rectangle(), CLEAR, vertical, ratio, false, false, 1, 4));
    split->SetStyle(GetStyle(styleKind));
    split->SetAnchorMode(View::AM_FIT);
    return split;
}

// The size is fixed at 50 x 20, so the anchor mode only decides where the button sits in its
// parent.
ObjectPointer<Button> QORBaseWindow::MakeDialogButton(const std::string& title, int32_t command,
                                                      int32_t anchorMode) {
    ObjectPointer<Button> button(
        new Button(this, title, Rectangle(0, 0, 50, 20), CLEAR, command, false, false));
    button->SetAnchorMode(anchorMode);
    button->SetStyle(GetStyle(UIStyle::BUTTON_STYLE));
    return button;
}

// The ObjectPointer holds the label until the caller has added it to a parent view.
ObjectPointer<Label> QORBaseWindow::MakeDialogLabel(const std::string& title, int32_t anchorMode) {
    ObjectPointer<Label> label(new Label(this, title, Rectangle(0, 0, 75, 20), CLEAR, 0));
    label->SetAnchorMode(anchorMode);
    label->SetStyle(GetStyle(UIStyle::LABEL_STYLE));
    return label;
}

}  // namespace QOR
