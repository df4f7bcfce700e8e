// KeyCodes: the numbers the window framework gives keys and modifiers. The window system
// translates the desktop's keys into them (NM_KEYDOWN, NM_KEYUP, NM_CHAR; see WindowSystem.h),
// and every view, menu, navigator and script compares with these names, so that a code is
// written down once.
//
// A special key's code is its virtual key with bit 0x80 set, F1 to F12 being 240 to 251; these
// codes overlap typed Latin-1 characters (KEY_END and a typed pound sign are both 163), which
// the key message's flags tell apart. A modifier key comes with its virtual key. The modifier
// bits are what the framework reports as held, and a drag has its own key-state bits.
#pragma once

#include <cstdint>

namespace QOR::Platform {

// Typed characters that views handle as keys.
constexpr int32_t KEY_LINE_FEED = 10;
constexpr int32_t KEY_SPACE = 32;

// Special keys.
constexpr int32_t KEY_BACKSPACE = 136;
constexpr int32_t KEY_TAB = 137;
constexpr int32_t KEY_RETURN = 141;
constexpr int32_t KEY_ESCAPE = 155;
constexpr int32_t KEY_PAGE_UP = 161;
constexpr int32_t KEY_PAGE_DOWN = 162;
constexpr int32_t KEY_END = 163;
constexpr int32_t KEY_HOME = 164;
constexpr int32_t KEY_LEFT_ARROW = 165;
constexpr int32_t KEY_UP_ARROW = 166;
constexpr int32_t KEY_RIGHT_ARROW = 167;
constexpr int32_t KEY_DOWN_ARROW = 168;
// The key pad's Enter (a Return on the main block is KEY_RETURN).
constexpr int32_t KEY_ENTER = 169;
constexpr int32_t KEY_INSERT = 173;
constexpr int32_t KEY_DELETE = 174;
constexpr int32_t KEY_F1 = 240;
constexpr int32_t KEY_F2 = 241;
constexpr int32_t KEY_F3 = 242;
constexpr int32_t KEY_F4 = 243;
constexpr int32_t KEY_F5 = 244;
constexpr int32_t KEY_F6 = 245;
constexpr int32_t KEY_F7 = 246;
constexpr int32_t KEY_F8 = 247;
constexpr int32_t KEY_F9 = 248;
constexpr int32_t KEY_F10 = 249;
constexpr int32_t KEY_F11 = 250;
constexpr int32_t KEY_F12 = 251;

// The function key Fn (1 to 12).
constexpr int32_t FunctionKey(int n) { return KEY_F1 + n - 1; }
// The control character typed with Control and a letter (1 for Ctrl+A).
constexpr int32_t ControlCharacter(char letter) { return (letter | 0x20) - 'a' + 1; }

// Virtual keys of the modifier keys themselves.
constexpr int32_t VK_SHIFT = 16;
constexpr int32_t VK_CONTROL = 17;
constexpr int32_t VK_ALT = 18;
constexpr int32_t VK_COMMAND = 93;

// The modifier bits the framework reports.
enum ModifierBits : int32_t {
    MB_SHIFT = 4,
    MB_CONTROL = 8,
    MB_ALT = 32,
    MB_COMMAND = 64
};

// The key state of a drag (bits): the button that drags and the modifiers that choose the
// drop's effect.
enum DropKeyState : int32_t {
    DKS_LEFT_BUTTON = 1,
    DKS_SHIFT = 4,
    DKS_CONTROL = 8
};

}  // namespace QOR::Platform
