// QORViewerWindow's Open Recent: the entries by command id, their menu items (newest at the
// top, at most RECENT_MENU_LIMIT), their thumbnails in the cache folder, the visits kept in
// step with the other viewer windows, and the purge of the cached copies by format group.

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "media/SceneIO.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

constexpr int MENU_FIRST_ENTRY = 2;  // "Clear Menu" and the separator come first
constexpr const char* THUMBNAIL_PREFIX = "QORViewerCache_";

// A path of Open Recent as the file system spells it: a name that holds a backslash keeps it.
std::string RecentPath(const std::string& path) {
    // Adding and looking up both go through here, so two spellings of one file meet in the same
    // entry. A path passed to FindId without this step could miss it.
    return Platform::ExistsAsSpelled(path) ? path : System::NormalizePath(path);
}

// The extension depends on the current renderer, so a name that comes from elsewhere may carry the
// other one. AddRecentFile therefore keeps just the base of a given name and adds this extension.
std::string ThumbnailExtension() { return Renderer::SupportsRectTextures() ? ".qori" : ".tga"; }

std::string BaseName(const std::string& name) {
    std::string base;
    std::string extension;
    System::ParseExtension(name, base, extension, false);
    return base;
}

// The label of a new entry: "folder/name" for a file, "parent/folder/" otherwise.
std::string MakeLabel(const std::string& path, bool file) {
    // As a file, "/home/scenes/car.obj" becomes "scenes/car.obj". Otherwise "/site/ville/" is cut
    // at its last slash to "/site/ville" and becomes "site/ville/". Text after the last slash
    // isn't used in that second case, so such a path should end with a slash.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (file) return System::GetLastComponent(folder) + "/" + name;
    return System::GetLastComponent(System::RemoveLastComponent(folder)) + "/" +
           System::GetLastComponent(folder) + "/";
}

// Every other registered viewer window.
std::vector<QORViewerWindow*> OtherViewerWindows(const QORViewerWindow* self) {
    std::vector<QORViewerWindow*> windows;
    Application* application = Application::Get();
    if (!application) return windows;
    Application::WindowRegistry registry;
    application->GetWindowsOfType(QORViewerWindow::TYPE, registry);
    // The cast relies on the registry having been asked for QORViewerWindow::TYPE alone. Leaving
    // out self keeps a change from being applied twice to the window that started it.
    for (auto& [title, window] : registry)
        if (window.Get() != self) windows.push_back(static_cast<QORViewerWindow*>(window.Get()));
    return windows;
}

// Deletes a file of the thumbnail folder.
void DeleteCached(const std::string& name) {
    const std::string folder = QORViewerWindow::GetThumbnailFolder();
    // With an empty folder the name would be taken relative to the working directory, and with an
    // empty name the folder itself would be passed to remove. The result is ignored, so a file
    // that is already gone does no harm.
    if (!folder.empty() && !name.empty()) std::remove((folder + name).c_str());
}

}  // namespace

std::string QORViewerWindow::GetThumbnailFolder() {
    const Application* application = Application::Get();
    // The drag folder is <cache>/<application>/drag/; the thumbnails sit beside it.
    std::string folder = application ? application->GetDragFolder() : std::string();
    constexpr size_t DRAG = 5;  // "drag/"
    // Also covers the case without an application. The subtraction below is unsigned and would
    // wrap round on a shorter string.
    if (folder.size() < DRAG) return std::string();
    // "/c/app/drag/" has 12 characters; cutting 5 leaves "/c/app/", and the result is
    // "/c/app/QORTopScenes/".
    folder.resize(folder.size() - DRAG);
    return folder + "QORTopScenes/";
}

std::string QORViewerWindow::GetCachePath(const RecentEntry& entry) {
    // The scene copy shares the thumbnail's base name: "QORViewerCache_1a.tga" goes with
    // "QORViewerCache_1a.qors". The entry must have a thumbnail name for this to tell entries
    // apart.
    return GetThumbnailFolder() + BaseName(entry.thumbnail) + ".qors";
}

bool QORViewerWindow::IsCacheValid(const std::string& cachePath, const std::string& scenePath) {
    // Equal times count as valid. A scene whose time is reported as 0 can't outdate an existing
    // copy.
    return System::FileExists(cachePath) &&
           System::LastFileTime(cachePath) >= System::LastFileTime(scenePath);
}

std::string QORViewerWindow::GetThumbnailPath(int32_t id) const {
    const RecentEntry* entry = m_recent.Get(id);
    if (!entry || entry->thumbnail.empty()) return std::string();
    return GetThumbnailFolder() + entry->thumbnail;
}

std::string QORViewerWindow::MakeThumbnailName() const {
    const std::string folder = GetThumbnailFolder();
    char time[32];
    std::snprintf(time, sizeof(time), "_%" PRIx32, uint32_t(std::time(nullptr)));
    // Shared by the viewer windows of this process, so two windows naming thumbnails in the same
    // second still get different names.
    static uint32_t serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char unique[32];
        // Process 0x1a2b with serial 3 gives "1a2b0003", and a time of 0x6500 makes the base
        // "QORViewerCache_1a2b0003_6500". The serial is cut to 16 bits, so its part always has
        // four digits and repeats after 65536 values, which is one reason for the checks below.
        std::snprintf(unique, sizeof(unique), "%x%04x", Platform::ProcessId(), ++serial & 0xFFFFu);
        const std::string base = std::string(THUMBNAIL_PREFIX) + unique + time;
        const std::string name = base + ThumbnailExtension();
        bool used =
            System::FileExists(folder + name) || System::FileExists(folder + base + ".qors");
        // An entry may hold a name whose file hasn't been written yet, so looking at the disk
        // isn't enough.
        for (const auto& [id, entry] : m_recent)
            if (!used && BaseName(entry.thumbnail) == base) used = true;
        if (!used) return name;
    }
    // After 1000 taken names the empty string reports failure, and AddRecentFile then adds
    // nothing.
    return std::string();
}

bool QORViewerWindow::ThumbnailDue(const RecentEntry& entry, bool refreshed) const {
    if (m_galleryShown) return false;
    // A known entry can be without a thumbnail name, since RemoveRecentEntry may clear it; there
    // is then no file to write to.
    if (refreshed && entry.thumbnail.empty()) return false;
    const std::string thumbnail = GetThumbnailFolder() + entry.thumbnail;
    if (!System::FileExists(thumbnail)) return true;
    const int64_t sceneTime = System::LastFileTime(entry.path);
    // With a time of 0 there is nothing to compare, so the picture is made again.
    return sceneTime == 0 || sceneTime > System::LastFileTime(thumbnail);
}

int32_t QORViewerWindow::FindRecentId(const std::string& path) const {
    return m_recent.FindId(RecentPath(path));
}

RecentEntry* QORViewerWindow::FindRecentEntry(const std::string& path) {
    // FindRecentId gives 0 for an unknown path, and the null that Get answers for it is what
    // GetRecentEntry tests.
    return m_recent.Get(FindRecentId(path));
}

bool QORViewerWindow::GetRecentEntry(const std::string& path, RecentEntry& entry) {
    const RecentEntry* found = FindRecentEntry(path);
    if (!found) return false;
    entry = *found;
    return true;
}

// Refreshes the entry of a known path or inserts a new one. With force the presence test is
// skipped and the label is made as for a folder. With countVisit a known entry gains a visit and a
// new one is passed on to the other windows. The unnamed time is ignored: file times are read from
// the disk.
bool QORViewerWindow::AddRecentFile(const std::string& givenPath, const std::string& thumbnail,
                                    int visits, int64_t, bool force, bool countVisit) {
    const std::string path = RecentPath(givenPath);
    if (path.empty()) return false;
    std::string base;
    std::string extension;
    System::ParseExtension(path, base, extension, false);
    // A web or FTP address counts as present, as it does for the file services: only the
    // download can tell, and the open that adds it has just read it.
    std::string local = path;
    const bool remote = !System::StripFileURL(local);
    // A path without an extension, such as a folder, passes unchecked. One with an extension must
    // be a file or lie inside an archive.
    if (!force && !remote && !extension.empty() && !System::IsFile(path) &&
        !System::ArchivePathExists(path))
        return false;

    if (const int32_t id = m_recent.FindId(path)) {
        RecentEntry& entry = *m_recent.Get(id);
        if (countVisit) ++entry.visits;
        m_pendingThumbnail = ThumbnailDue(entry, true) ? id : 0;
        const std::string thumbnailPath = GetThumbnailFolder() + entry.thumbnail;
        const int64_t sceneTime = System::LastFileTime(entry.path);
        if (!entry.thumbnail.empty() && System::FileExists(thumbnailPath) &&
            (sceneTime == 0 || sceneTime > System::LastFileTime(thumbnailPath)))
            entry.fileTime = sceneTime;
        // The refreshed entry moves to the top; the former top entry comes second.
        int32_t top = 0;
        std::string text;
        if (m_openRecentMenu && m_openRecentMenu->GetItemAt(MENU_FIRST_ENTRY, top, text) &&
            top != id && m_recent.Get(top) && m_openRecentMenu->HasItem(id)) {
            // The two entries trade ids, so the top place keeps its id. With the refreshed entry
            // under 10 and the top one under 12, the refreshed entry ends under 12 and the former
            // top under 10. Item 10 is then put at position 2, and item 12 at the same position
            // pushes it down to 3.
            m_recent.SwapIds(top, id);
            m_openRecentMenu->RemoveItem(top);
            m_openRecentMenu->RemoveItem(id);
            m_openRecentMenu->AddItem(m_recent.Get(id)->label, id, 0, 0, MENU_FIRST_ENTRY);
            m_openRecentMenu->AddItem(m_recent.Get(top)->label, top, 0, 0, MENU_FIRST_ENTRY);
            // The thumbnail was noted under the id from before the swap, so it has to follow the
            // entry.
            if (m_pendingThumbnail == id) m_pendingThumbnail = top;
        }
        return true;
    }

    RecentEntry entry;
    entry.path = path;
    entry.label = MakeLabel(path, !extension.empty() && !force);
    entry.visits = visits;
    entry.fileTime = System::LastFileTime(path);
    entry.thumbnail =
        thumbnail.empty() ? MakeThumbnailName() : BaseName(thumbnail) + ThumbnailExtension();
    if (entry.thumbnail.empty()) return false;
    const int32_t id = InsertRecent(entry);
    if (id == 0) return false;
    if (countVisit) {
        for (QORViewerWindow* other : OtherViewerWindows(this)) {
            // The last false keeps the other window from passing the entry on in its turn, which
            // would never end. Handing over the thumbnail name makes the windows share one cached
            // file.
            other->AddRecentFile(path, entry.thumbnail, visits, 0, false, false);
            // This window makes the shared picture, so the others must not queue it too.
            other->m_pendingThumbnail = 0;
        }
    }
    m_pendingThumbnail = ThumbnailDue(entry, false) ? id : 0;
    return true;
}

bool QORViewerWindow::AddRecentRecord(const RecentEntry& given) {
    RecentEntry entry = given;
    entry.path = RecentPath(entry.path);
    // A stored record isn't tested for presence or passed to other windows, but a path already in
    // the map is refused.
    if (entry.path.empty() || m_recent.FindId(entry.path)) return false;
    if (entry.label.empty()) {
        std::string base;
        std::string extension;
        System::ParseExtension(entry.path, base, extension, false);
        entry.label = MakeLabel(entry.path, !extension.empty());
    }
    return InsertRecent(entry) != 0;
}

int32_t QORViewerWindow::InsertRecent(const RecentEntry& entry) {
    const int32_t id = m_recent.Insert(entry);
    if (id == 0) {
        System::Log("Open Recent holds %zu entries, no id is free for '%s'\n", m_recent.Size(),
                    entry.path.c_str());
        return 0;
    }
    if (m_openRecentMenu) {
        // Inserting at the first entry's position pushes the older ones down, which keeps the
        // newest at the top.
        m_openRecentMenu->AddItem(entry.label, id, 0, 0, MENU_FIRST_ENTRY);
        if (m_recent.Size() > RECENT_MENU_LIMIT) {
            if (!m_moreItemAdded) {
                m_openRecentMenu->AddItem("(More in Top Scenes...)", CMD_MORE_TOP_SCENES);
                m_openRecentMenu->DisableItem(CMD_MORE_TOP_SCENES);
                m_moreItemAdded = true;
            }
            // The oldest entry shown, just above "(More in Top Scenes...)", leaves the menu; it
            // stays in the map.
            const int32_t count = m_openRecentMenu->GetItemQuantity();
            int32_t oldest = 0;
            std::string text;
            // Positions count from 0: with 4 entries the menu has 2 + 4 + 1 = 7 items, and
            // position 5 is the oldest entry. The test on the id keeps "Clear Menu" and the
            // separator from being removed, so entry ids must lie above CMD_CLEAR_OPEN_RECENT.
            if (m_openRecentMenu->GetItemAt(count - 2, oldest, text) &&
                oldest > CMD_CLEAR_OPEN_RECENT)
                m_openRecentMenu->RemoveItem(oldest);
        }
    }
    UpdateClearMenuLabel(m_recent.Size());
    return id;
}

void QORViewerWindow::SetRecentEntries(const std::vector<RecentEntry>& entries) {
    // The menu items go first, because their ids are known only from the map that is cleared next.
    for (const auto& [id, entry] : m_recent)
        if (m_openRecentMenu) m_openRecentMenu->RemoveItem(id);
    m_recent.Clear();
    m_pendingThumbnail = 0;
    // Each record goes in at the top, so the list must run from oldest to newest, the order in
    // which GetRecentEntries gives it.
    for (const RecentEntry& entry : entries) AddRecentRecord(entry);
    UpdateClearMenuLabel(0);
}

std::vector<RecentEntry> QORViewerWindow::GetRecentEntries() const {
    std::vector<RecentEntry> entries;
    // Entries that have left the menu come first, then the menu is read from bottom to top. With
    // C, B, A shown and Z dropped, the result is Z, A, B, C.
    for (const auto& [id, entry] : m_recent)
        if (!m_openRecentMenu || !m_openRecentMenu->HasItem(id)) entries.push_back(entry);
    if (!m_openRecentMenu) return entries;
    int32_t command = 0;
    std::string text;
    for (int32_t position = m_openRecentMenu->GetItemQuantity() - 1; position >= 1; --position) {
        if (!m_openRecentMenu->GetItemAt(position, command, text)) continue;
        if (command < CMD_CLEAR_OPEN_RECENT || text.empty() || text == "-") continue;
        if (const RecentEntry* entry = m_recent.Get(command)) entries.push_back(*entry);
    }
    return entries;
}

void QORViewerWindow::AddDefaultRecentEntries() {
    // These are folder addresses, so force is set to get folder labels. They start with no visits
    // and aren't passed to other windows; "/ced/", added last, ends at the top.
    for (const char* site : {"/avantazh/", "/hadersfeld/", "/altemps/", "/ville/", "/patio_house/",
                             "/ecb_web/", "/ced/"})
        AddRecentFile(std::string(CONTENT_SERVER) + site, std::string(), 0, 0, true, false);
}

bool QORViewerWindow::RemoveRecentEntry(int32_t id, bool erase, bool propagate) {
    if (m_openRecentMenu && m_openRecentMenu->HasItem(id)) m_openRecentMenu->RemoveItem(id);
    RecentEntry* entry = m_recent.Get(id);
    if (!entry) return false;
    // Copied because the entry may be erased before the other windows are asked for the same path.
    const std::string path = entry->path;
    if (!entry->thumbnail.empty()) DeleteCached(entry->thumbnail);
    if (m_pendingThumbnail == id) m_pendingThumbnail = 0;
    // Without erase the entry stays in the map and just loses its thumbnail name. ClearOpenRecent
    // uses this and empties the map itself at the end.
    if (erase)
        m_recent.Erase(id);
    else
        entry->thumbnail.clear();
    UpdateClearMenuLabel(m_recent.Size());
    // The other windows number their entries on their own: they remove the same path.
    if (propagate)
        for (QORViewerWindow* other : OtherViewerWindows(this))
            if (const int32_t theirs = other->m_recent.FindId(path))
                other->RemoveRecentEntry(theirs, true, false);
    return true;
}

void QORViewerWindow::ClearOpenRecent() {
    // The ids are collected first so that the loop doesn't walk the map while RemoveRecentEntry
    // works on it.
    std::vector<int32_t> ids;
    for (const auto& [id, entry] : m_recent) ids.push_back(id);
    for (const int32_t id : ids) RemoveRecentEntry(id, false, true);
    m_recent.Clear();
    m_pendingThumbnail = 0;
    UpdateClearMenuLabel(0);
}

void QORViewerWindow::ResetVisits(bool propagate) {
    for (auto& [id, entry] : m_recent) entry.visits = 0;
    // The others are called with false, so the reset doesn't come back to this window.
    if (propagate)
        for (QORViewerWindow* other : OtherViewerWindows(this)) other->ResetVisits(false);
}

void QORViewerWindow::UpdateClearMenuLabel(size_t count) {
    // A count of 0 asks for the map's own size, so the plain "Clear Menu" appears only when the
    // map is empty.
    if (count == 0) count = m_recent.Size();
    std::string text = "Clear Menu";
    if (count > 0) {
        char buffer[64];
        // Once the "More" item exists, the label shows the fixed limit with a plus sign in place
        // of the count.
        if (m_moreItemAdded)
            std::snprintf(buffer, sizeof(buffer), "Clear Menu (%zu+ items)", RECENT_MENU_LIMIT);
        else
            std::snprintf(buffer, sizeof(buffer), "Clear Menu (%zu items)", count);
        text = buffer;
    }
    if (m_openRecentMenu) m_openRecentMenu->SetItemText(CMD_CLEAR_OPEN_RECENT, text, 0, 0);
}

int QORViewerWindow::PurgeSceneCache(uint32_t mask) {
    int purged = 0;
    for (const auto& [id, entry] : m_recent) {
        // Bit 1 selects Assimp files, 2 FBX and 4 LightWave, so 5 takes the first and the last
        // group. The full 7 also takes entries that belong to none of them, and 0 selects nothing.
        const bool selected = (mask & 7u) == 7u ||
                              ((mask & 1u) && SceneIO::IsAssimpFile(entry.path)) ||
                              ((mask & 2u) && SceneIO::IsFbxFile(entry.path)) ||
                              ((mask & 4u) && SceneIO::IsLightWaveFile(entry.path));
        if (!selected) continue;
        // Counts selected entries, not deleted files: one without a thumbnail name counts as well.
        ++purged;
        if (entry.thumbnail.empty()) continue;
        DeleteCached(entry.thumbnail);
        DeleteCached(BaseName(entry.thumbnail) + ".qors");
    }
    return purged;
}

}  // namespace QOR
