// The help text of a navigator: its key and mouse bindings in words, built afresh from the
// tools at every call.
#include <algorithm>

#include "navigation/Navigator.h"

namespace QOR {

namespace {

// Indexed directly by the mode number, so the words must follow the numbering of the modes. The
// array bound turns an extra word into a compile error, while a missing one would leave a null
// pointer for AppendModeHelp to print.
constexpr const char* MODE_NAMES[Navigator::MODE_QUANTITY] = {"ICON", "FPS", "BLACKBOARD", "USER"};

struct ButtonName {
    int32_t button;
    const char* name;
};
// In the order the text lists them.
constexpr ButtonName BUTTONS[] = {
    {Navigator::MOUSE_LEFT_BUTTON, "LEFT BUTTON"},
    {Navigator::MOUSE_MIDDLE_BUTTON, "MIDDLE BUTTON"},
    {Navigator::MOUSE_RIGHT_BUTTON, "RIGHT BUTTON"},
};
// Modifier bits in the order the text names them.
constexpr int32_t MODIFIER_ORDER[] = {Navigator::KEY_ALT, Navigator::KEY_COMMAND,
                                      Navigator::KEY_CONTROL, Navigator::KEY_SHIFT};

// Indexed by transform from TM_NONE to TM_PROJ. The trailing space belongs to the word, so the
// empty entry leaves no double space in a phrase.
constexpr const char* TRANSFORM_WORDS[] = {"",           "Local ",     "World ",    "Projected ",
                                           "Projected ", "Projected ", "Projected "};
constexpr const char* AXIS_WORDS[] = {"X", "Y", "Z", "Pivot"};

// Adds no separators: the spaces come with the connector and transform words. "Rotate", " around
// ", "World " and "Y" give "Rotate around World Y".
std::string Phrase(const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
    return a + b + c + d;
}

}  // namespace

// Resolves the combined tool into what one action of it does, the same split that UseTool makes:
// action A rotates and the other translates. Other types come back unchanged, and an invalid tool
// index gives -1.
int Navigator::GetEffectiveToolType(int tool, int action) const {
    if (!IsValidTool(tool)) return -1;
    const int32_t type = m_tools[size_t(tool)].Type;
    if (type == TT_ROTATE_TRANSLATE) return action == AT_ACTION_A ? TT_ROTATE : TT_TRANSLATE;
    return type;
}

// Returns false when the action has nothing to describe, which callers take as a reason to skip
// the line. A type outside the switch leaves connector as it came in, so callers pass fresh empty
// strings.
bool Navigator::DescribeToolAction(int tool, int action, std::string& actionWord,
                                   std::string& connector, std::string& transformWord,
                                   std::string& axisWord) const {
    if (!IsValidTool(tool) || !IsValidAction(action)) return false;
    const NavigatorTool& t = m_tools[size_t(tool)];
    // StepAmount yields 0 for an X, Y or Z axis without a transform, so such an action moves
    // nothing and gets no text. The pivot axis needs no transform and is kept.
    if ((t.Type == TT_ROTATE || t.Type == TT_TRANSLATE) && t.Transform[action] == TM_NONE &&
        t.Axis[action] != AM_PIVOT) {
        return false;
    }
    // ApplyZoom and ApplyPivotMove read the first step alone, so action B has no effect to
    // describe.
    if (action == AT_ACTION_B && (t.Type == TT_ZOOM || t.Type == TT_MOVE_PIVOT)) return false;
    actionWord = "?Action?";
    const int type = GetEffectiveToolType(tool, action);
    switch (type) {
        case TT_ROTATE:
            actionWord = "Rotate";
            connector = " around ";
            // In FPS and BLACKBOARD modes ApplyRotation keeps the camera in place and moves the
            // pivot instead, so the words must not say that the camera turns around the pivot.
            if (t.Pivot && t.NavigationMode != NM_FPS && t.NavigationMode != NM_BLACKBOARD) {
                connector += "Pivot ";
            }
            break;
        case TT_TRANSLATE:
            actionWord = "Translate";
            connector = " along ";
            break;
        case TT_ZOOM:
        case TT_MOVE_PIVOT:
            actionWord = type == TT_ZOOM ? "Zoom" : "Move Pivot";
            // These phrases consist of the action word alone, so whatever the caller's strings
            // held is removed.
            connector.clear();
            transformWord.clear();
            axisWord.clear();
            return true;
        default:
            break;
    }
    const int32_t transform = t.Transform[action];
    transformWord =
        transform >= TM_NONE && transform <= TM_PROJ ? TRANSFORM_WORDS[transform] : "?Transform?";
    const int32_t axis = t.Axis[action];
    axisWord = axis >= AM_X && axis <= AM_PIVOT ? AXIS_WORDS[axis] : "?Axis?";
    if (axis == AM_PIVOT && type == TT_TRANSLATE) connector = " towards ";
    return true;
}

// The tool index must be valid, since m_tools is indexed here before DescribeToolAction gets to
// check it.
void Navigator::AppendActionLines(int tool, std::string& text) const {
    const NavigatorTool& t = m_tools[size_t(tool)];
    // A translation whose action A runs along the pivot axis is reduced to one line without a
    // transform word: "Horizontal Move - Translate towards Pivot".
    const bool towardsPivot = t.Type == TT_TRANSLATE && t.Axis[AT_ACTION_A] == AM_PIVOT;
    for (int a = 0; a < ACTION_QUANTITY; ++a) {
        std::string actionWord, connector, transformWord, axisWord;
        if (!DescribeToolAction(tool, a, actionWord, connector, transformWord, axisWord)) continue;
        if (towardsPivot) transformWord.clear();
        text += a == AT_ACTION_A ? "\t\tHorizontal Move - " : "\t\tVertical Move - ";
        text += Phrase(actionWord, connector, transformWord, axisWord) + "\n";
        if (towardsPivot) break;
    }
}

// The mode must lie in 0..MODE_QUANTITY-1, because it indexes MODE_NAMES and m_wheelTool
// unchecked; GetHelpText sees to that.
void Navigator::AppendModeHelp(int mode, std::string& text) const {
    const char* modeName = MODE_NAMES[mode];
    text += "Navigator - \"" + GetName() + "\"\n";
    text += std::string("Navigation - ") + modeName + "\n";

    text += "\nKEYBOARD BINDINGS";
    // The heading is written without a line end. The first entry supplies it, and if there is none
    // " - None" follows on the same line.
    bool wrote = false;
    for (int i = 0; i < GetToolQuantity(); ++i) {
        const NavigatorTool& t = m_tools[size_t(i)];
        if (t.NavigationMode != mode) continue;
        for (int a = 0; a < ACTION_QUANTITY; ++a) {
            const int32_t positive = t.PositiveKey[a], negative = t.NegativeKey[a];
            // A negative key code means unbound; one bound direction is enough for a line.
            if (positive < 0 && negative < 0) continue;
            std::string actionWord, connector, transformWord, axisWord;
            if (!DescribeToolAction(i, a, actionWord, connector, transformWord, axisWord)) continue;
            if (!wrote) text += "\n";
            wrote = true;
            text += "\t";
            if (positive >= 0) text += GetKeyName(positive);
            if (positive >= 0 && negative >= 0) text += " and ";
            if (negative >= 0) text += GetKeyName(negative);
            text += " - " + Phrase(actionWord, connector, transformWord, axisWord) + "\n";
        }
    }
    if (!wrote) text += " - None\n";

    text += "\nMOUSE BINDINGS";
    wrote = false;
    auto firstWrite = [&]() {
        if (!wrote) text += "\n";
        wrote = true;
    };
    if (mode == NM_FPS || mode == NM_BLACKBOARD) {
        const int tracking = GetTrackingTool(mode);
        if (tracking >= 0) {
            firstWrite();
            text += std::string("\t") + modeName + " Mode TRACKING\n";
            AppendActionLines(tracking, text);
        }
    }
    for (const ButtonName& button : BUTTONS) {
        std::vector<int> tools;
        for (int i = 0; i < GetToolQuantity(); ++i) {
            const NavigatorTool& t = m_tools[size_t(i)];
            if (t.NavigationMode == mode && t.MouseButton == button.button) tools.push_back(i);
        }
        if (tools.empty()) continue;
        // Brings tools with equal modifiers together so that they can share a heading, and being
        // stable keeps them in tool order within it. Comparing as unsigned puts a value with the
        // top bit set last instead of first.
        std::stable_sort(tools.begin(), tools.end(), [this](int x, int y) {
            return uint32_t(m_tools[size_t(x)].Modifiers) < uint32_t(m_tools[size_t(y)].Modifiers);
        });
        firstWrite();
        for (size_t k = 0; k < tools.size(); ++k) {
            const int32_t modifiers = m_tools[size_t(tools[k])].Modifiers;
            // A heading is due at the first tool and wherever the modifiers change. Sorted
            // modifiers 0, 0 and KEY_SHIFT give two headings, the first over two tools.
            if (k == 0 || modifiers != m_tools[size_t(tools[k - 1])].Modifiers) {
                text += "\t";
                bool any = false;
                for (int32_t bit : MODIFIER_ORDER) {
                    if (!(modifiers & bit)) continue;
                    if (any) text += " + ";
                    text += GetKeyName(bit);
                    any = true;
                }
                if (any) text += " + ";
                text += std::string(button.name) + "\n";
            }
            AppendActionLines(tools[k], text);
        }
    }
    const int wheel = m_wheelTool[mode];
    if (wheel >= 0) {
        firstWrite();
        std::string actionWord, connector, transformWord, axisWord;
        DescribeToolAction(wheel, AT_ACTION_A, actionWord, connector, transformWord, axisWord);
        text += "\tWHEEL\n\t\t" + Phrase(actionWord, connector, transformWord, axisWord) + "\n";
    }
    if (!wrote) text += " - None\n";
}

// An invalid mode gives an empty string, while NM_ALL joins the texts of the modes in number
// order.
std::string Navigator::GetHelpText(int mode) const {
    std::string text;
    if (mode == NM_ALL) {
        for (int m = 0; m < MODE_QUANTITY; ++m) AppendModeHelp(m, text);
    } else if (IsValidMode(mode)) {
        AppendModeHelp(mode, text);
    }
    return text;
}

}  // namespace QOR
