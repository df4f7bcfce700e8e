// The clipboard operations of Window over the desktop's clipboard (platform/Clipboard.h).
// Each format name stands for selection targets; listing maps the owner's targets back to
// names, one name per format, and a target without a name of its own is listed as itself.
#include <algorithm>

#include "platform/Clipboard.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace QOR {

const char* const Window::CLIPBOARD_PRIVATE_FORMAT = "QOR 3D Private Data";

namespace {

struct ClipboardFormat {
    const char* name;
    // Targets offered when the format is put, the first readable one read back; a null
    // entry ends the list. "Locale" has none.
    const char* targets[3];
};

constexpr ClipboardFormat FORMATS[] = {
    {"Standard Text", {"UTF8_STRING", "text/plain;charset=utf-8", nullptr}},
    {"OEM Text", {"STRING", nullptr, nullptr}},
    {"Unicode Text", {"UTF8_STRING", "text/plain;charset=utf-8", nullptr}},
    {"Locale", {nullptr, nullptr, nullptr}},
    {"Drag And Drop", {"text/uri-list", nullptr, nullptr}},
    {"Bitmap Image", {"image/bmp", "image/png", nullptr}},
};

// Names of the targets when listing, in the order that decides which name a target gets.
struct TargetName {
    const char* target;
    const char* name;
};

constexpr TargetName TARGET_NAMES[] = {
    {"UTF8_STRING", "Standard Text"}, {"text/plain;charset=utf-8", "Unicode Text"},
    {"STRING", "OEM Text"},           {"text/uri-list", "Drag And Drop"},
    {"image/bmp", "Bitmap Image"},    {"image/png", "Bitmap Image"},
};

// The private format's target: the application's name.
std::string PrivateTarget() {
    Application* application = Application::Get();
    return application && !application->GetName().empty() ? application->GetName() : "QOR3D";
}

// The targets of a format name; false for a name without a format.
bool TargetsOf(const std::string& name, std::vector<std::string>& targets) {
    targets.clear();
    if (name == Window::CLIPBOARD_PRIVATE_FORMAT) {
        targets.push_back(PrivateTarget());
        return true;
    }
    for (const ClipboardFormat& format : FORMATS) {
        if (name != format.name) continue;
        for (const char* target : format.targets) {
            if (target) targets.emplace_back(target);
        }
        return !targets.empty();
    }
    return false;
}

std::string NameOfTarget(const std::string& target) {
    if (target == PrivateTarget()) return Window::CLIPBOARD_PRIVATE_FORMAT;
    for (const TargetName& entry : TARGET_NAMES) {
        if (target == entry.target) return entry.name;
    }
    return target;
}

// The format names on the clipboard, in the owner's order, each once.
std::vector<std::string> ListFormats() {
    std::vector<std::string> names;
    for (const std::string& target : Platform::GetClipboardTargets()) {
        std::string name = NameOfTarget(target);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

}  // namespace

bool Window::AcquireClipboard() { return m_native->handle && Platform::AcquireClipboard(); }

bool Window::PutClipboardItemData(int32_t, const std::string& type, const void* data, size_t size) {
    std::vector<std::string> targets;
    if (!TargetsOf(type, targets)) return false;
    std::string bytes;
    if (data && size > 0) bytes.assign(static_cast<const char*>(data), size);
    return Platform::OfferClipboardData(targets, bytes);
}

bool Window::GetClipboardItemData(int32_t, const std::string& type, std::vector<char>& data) {
    data.clear();
    std::vector<std::string> targets;
    if (!TargetsOf(type, targets)) return false;
    // Bitmaps are listed but carry no data that the program reads.
    if (type == "Bitmap Image") return false;
    const std::vector<std::string> offered = Platform::GetClipboardTargets();
    for (const std::string& target : targets) {
        if (std::find(offered.begin(), offered.end(), target) == offered.end()) continue;
        std::string bytes;
        if (!Platform::ReadClipboard(target, bytes)) return false;
        data.assign(bytes.begin(), bytes.end());
        data.push_back('\0');
        return true;
    }
    return false;
}

bool Window::GetClipboardItemTypes(int32_t itemIndex, std::vector<std::string>& names) {
    names.clear();
    const std::vector<std::string> formats = ListFormats();
    if (itemIndex < 0 || itemIndex >= static_cast<int32_t>(formats.size())) return false;
    names.push_back(formats[size_t(itemIndex)]);
    return true;
}

void Window::ReleaseClipboard() {}

int32_t Window::GetClipboardItemQuantity() { return static_cast<int32_t>(ListFormats().size()); }

}  // namespace QOR
