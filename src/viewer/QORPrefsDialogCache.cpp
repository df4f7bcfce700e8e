// The cache side of the preferences window: the sizes of the thumbnail and scene caches, the
// two clearing buttons and the reset of the Open Recent visit counters.
#include <cstdio>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "viewer/QORPrefsDialog.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerApplication.h"

namespace QOR {

// Measures, shows and empties the two on-disk caches and resets the visit counters. OnCacheCommand
// is the way in: a size request lists the folder into m_cacheFiles, sums two totals and writes
// them to the labels. A clear command deletes from that same kept listing, so a scan has to come
// before it. It then zeroes m_cacheFileCount and repeats the size request, which makes the next
// scan read the folder again.
std::string QORPrefsDialog::GetCacheFolder() {
    auto* application = dynamic_cast<ViewerApplication*>(Application::Get());
    return application ? application->GetCacheFolder() : std::string();
}

// Until the loop finds a match, m_owner is only compared as an address and not dereferenced, so an
// owner that has closed yields null. The cast relies on m_viewerOwned having been tested first.
QORViewerWindow* QORPrefsDialog::GetViewerOwner() const {
    // The owner is not held: it counts only while it is still registered.
    const Application* application = Application::Get();
    if (!m_viewerOwned || !application) return nullptr;
    for (Window* window : application->GetWindowList())
        if (window == m_owner) return static_cast<QORViewerWindow*>(window);
    return nullptr;
}

std::string QORPrefsDialog::FormatCacheSize(double bytes) {
    struct Unit {
        double limit;
        double divisor;
        const char* format;
    };
    // Limits are inclusive and the first one that fits wins: 1024 bytes print as "1024 B", 1536
    // bytes as "1.5 KB". Anything above the last limit falls through to GB.
    static constexpr Unit UNITS[] = {
        {1024.0, 1.0, "%.0f B"},
        {1048576.0, 1024.0, "%.1f KB"},
        {1073741824.0, 1048576.0, "%.1f MB"},
    };
    if (bytes == 0.0) return "(empty)";
    char text[256];
    for (const Unit& unit : UNITS) {
        if (bytes <= unit.limit) {
            std::snprintf(text, sizeof text, unit.format, bytes / unit.divisor);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1073741824.0);
    return text;
}

void QORPrefsDialog::ShowCacheSize(double bytes, Label* label) {
    if (!label) return;
    label->SetText(FormatCacheSize(bytes));
    label->RequestDisplay();
}

void QORPrefsDialog::ScanCache() {
    // A non-zero count means the listing and both totals are still held, so repeated size requests
    // do not read the disk again.
    if (m_cacheFileCount != 0) return;
    m_thumbnailBytes = 0.0;
    m_sceneBytes = 0.0;
    m_cacheFiles.clear();
    const std::string folder = GetCacheFolder();
    if (folder.empty()) return;
    m_cacheFileCount = System::ListDirectory(folder, m_cacheFiles);
    for (const std::string& name : m_cacheFiles) {
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        if (System::IsDirectory(path)) continue;
        std::string base;
        std::string extension;
        System::ParseExtension(name, base, extension, true);
        const double bytes = static_cast<double>(System::FileLength(path));
        if (extension == SCENE_EXTENSION)
            m_sceneBytes += bytes;
        else
            m_thumbnailBytes += bytes;
    }
}

void QORPrefsDialog::DisableButton(const char* title) {
    View* view = GetChild(title);
    // The type check guards the cast below, because the child is looked up by its title alone.
    if (!view || !view->IsDerived(Button::TYPE)) return;
    static_cast<Button*>(view)->Disable();
    view->RequestDisplay();
}

void QORPrefsDialog::ClearCacheFiles(bool scenes, const char* buttonTitle) {
    const std::string folder = GetCacheFolder();
    if (!folder.empty()) {
        for (const std::string& name : m_cacheFiles) {
            if (name.find(CACHE_MARK) == std::string::npos) continue;
            // Both sides are booleans: with scenes true just the names containing the scene
            // extension pass, with false just the others.
            if ((name.find(SCENE_EXTENSION) != std::string::npos) != scenes) continue;
            // Names come from the listing of this folder: no separator leads out of it.
            if (name.find('/') != std::string::npos) continue;
            const std::string path = folder + name;
            if (System::IsDirectory(path)) continue;
            if (std::remove(path.c_str()) != 0)
                System::Log("QORPrefsDialog: cannot delete %s\n", path.c_str());
        }
    }
    DisableButton(buttonTitle);
    // Must precede the size request, or ScanCache would return early and the labels would keep the
    // old totals.
    m_cacheFileCount = 0;
    OnCommand(CMD_PREFS_UPDATE_CACHE_SIZES);
}

bool QORPrefsDialog::OnCacheCommand(int32_t commandId) {
    switch (commandId) {
        case CMD_PREFS_UPDATE_CACHE_SIZES:
            ScanCache();
            ShowCacheSize(m_thumbnailBytes, m_thumbnailSizeLabel);
            ShowCacheSize(m_sceneBytes, m_sceneSizeLabel);
            // The base window gets this command too, after the labels are up to date.
            QORBaseWindow::OnCommand(commandId);
            return true;
        case CMD_PREFS_CLEAR_THUMBNAILS:
            ClearCacheFiles(false, "Clear Thumbnails");
            return true;
        case CMD_PREFS_CLEAR_CACHE:
            ClearCacheFiles(true, "Clear Cache");
            return true;
        case CMD_PREFS_RESET_VISITS:
            // Set before the mask update, because the visit counters are not a preference key that
            // could differ from the copy.
            m_visitsReset = true;
            UpdateChangeMask(CHANGED_TOP_SCENES);
            if (QORViewerWindow* owner = GetViewerOwner()) {
                owner->ResetVisits(true);
                DisableButton("Reset Visits");
            }
            return true;
        default:
            return false;
    }
}

}  // namespace QOR
