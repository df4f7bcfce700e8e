// The application's drag: which window holds the drag under way and its item, the drag to
// other programs (the drag files offered there and the desktop drag loop), and the files
// that a drag from the desktop brought in.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "object/Stream.h"
#include "platform/Process.h"
#include "scene/Spatial.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DataObject.h"
#include "ui/DragItem.h"
#include "ui/DropSource.h"
#include "ui/MediaHooks.h"
#include "ui/Window.h"

namespace QOR {

// Tracks one drag as a window, an item and a state, and passes the item's object on to other
// programs as a file. A system drag goes from BeginDrag through PrepareDragFiles, which only picks
// the path and holds the object, to the installed loop; the content is written when WriteDragFiles
// runs. MoveDrag changes the window during a drag, and EndDrag forgets the drag. Without an
// installed loop, a system drag prepares its files and returns at once.
Application::SystemDragLoop Application::ms_systemDragLoop = nullptr;

namespace {

// A name that stays one file name inside the drag folder.
std::string FileSafe(std::string name) {
    // A slash would turn one name into several folders, so "a/b" becomes "a_b".
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    // These names would mean the folder itself or its parent: ".." becomes "_..", and an empty
    // name becomes "_".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

std::string NameOrId(const Object* object) {
    if (!object->GetName().empty()) return object->GetName();
    char id[16];
    std::snprintf(id, sizeof id, "%d", static_cast<int>(object->GetID()));
    return id;
}

}  // namespace

// The fields are set first because PrepareDragFiles reads the state and the item. The data object
// and drop source are current only while the loop runs, which is when UpdateDragImage has an
// effect; they are withdrawn before their references are released, so GetCurrent cannot hand out a
// released source.
bool Application::BeginDrag(Window* window, DragItem* item, bool system) {
    m_dragWindow = window;
    m_dragItem = item;
    m_dragState = system ? DRAG_SYSTEM : DRAG_WINDOWS;
    if (m_dragState < DRAG_SYSTEM) return true;
    PrepareDragFiles();
    DataObject* data = DataObject::ForDragFiles(m_dragFiles);
    auto* source = new DropSource(window);
    DropSource::SetCurrent(source, data);
    if (ms_systemDragLoop) ms_systemDragLoop(*this);
    DropSource::SetCurrent(nullptr, nullptr);
    data->Release();
    source->Release();
    return true;
}

// Only forgets the item, without deleting it. The drag files stay in the map until a later
// PrepareDragFiles clears them.
bool Application::EndDrag() {
    m_dragWindow = nullptr;
    m_dragItem = nullptr;
    m_dragState = DRAG_NONE;
    return true;
}

bool Application::MoveDrag(Window* window) {
    Window* old = m_dragWindow;
    DragItem* item = m_dragItem;
    if (!window || !old || old == window || !item) return false;
    // Both windows are held so that neither can be destroyed while the drag is ended in one and
    // started in the other.
    ObjectPointer<Window> holdOld(old), holdNew(window);
    View* source = old->GetDragSource();
    old->EndDragging(true, true);
    const bool started = window->StartDragging(source, item, true);
    m_dragWindow = window;
    if (!started) {
        // The item has no window to end it: the drag ends here.
        System::LogFunction("The drag cannot continue in the window \"%s\".\n",
                            window->GetTitle().c_str());
        EndDrag();
        delete item;
    }
    return started;
}

void Application::UpdateDragImage() {
    DropSource* source = DropSource::GetCurrent();
    if (!source || !m_dragItem) return;
    Texture* texture = m_dragItem->GetTexture();
    int32_t width = 0, height = 0, x = 0, y = 0;
    m_dragItem->GetImageSize(width, height);
    m_dragItem->GetHotSpot(x, y);
    source->SetDragImage(texture ? texture->GetImage() : nullptr, DropSource::GetCurrentData(),
                         width, height, x, y);
}

// An image keeps its own file name and extension; any other object gets its type name without the
// first four characters, then its name or ID. A Spatial of type "QOR.Node" named "Arm" yields
// "Node_Arm.qors".
std::string Application::GetDragFileName(const Object* object, const std::string& folder) {
    if (!object) return std::string();
    if (object->IsDerived(Image::TYPE)) {
        std::string name = System::GetLastComponent(object->GetName());
        if (name.empty()) name = "Image_" + NameOrId(object);
        return folder + FileSafe(name);
    }
    const char* typeName = object->GetType()->GetName();
    const std::string type = std::strlen(typeName) > 4 ? typeName + 4 : "";
    const char* extension = object->IsDerived(Spatial::TYPE) ? ".qors" : ".qoro";
    return folder + FileSafe(type + "_" + NameOrId(object)) + extension;
}

// Only absolute paths are accepted from the environment. An empty result means there is no folder,
// and callers must check for it.
std::string Application::GetDragFolder() const {
    std::string cache;
    if (const char* home = std::getenv("XDG_CACHE_HOME"); home && *home == '/') {
        cache = home;
    } else if (const char* user = std::getenv("HOME"); user && *user == '/') {
        cache = std::string(user) + "/.cache";
    } else {
        return std::string();
    }
    // FileSafe would turn an empty name into "_", giving all nameless programs one common folder.
    if (m_name.empty()) return std::string();
    return cache + "/" + FileSafe(m_name) + "/drag/";
}

std::string Application::MakeDragFileFolder() {
    const std::string root = GetDragFolder();
    if (root.empty()) return std::string();
    // Process ID and serial keep drags apart: process 4711 gets "4711-1/", then "4711-2/".
    const std::string folder = root + std::to_string(Platform::ProcessId()) + "-" +
                               std::to_string(++m_dragFolderSerial) + "/";
    std::error_code error;
    // Clears what an earlier process with the same ID may have left. Its error is overwritten by
    // the next call, so only a failed creation counts.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) {
        System::LogFunction("Cannot make the drag folder %s: %s\n", folder.c_str(),
                            error.message().c_str());
        return std::string();
    }
    return folder;
}

void Application::EmptyDragFolder() {
    const std::string root = GetDragFolder();
    std::error_code error;
    if (root.empty() || !std::filesystem::is_directory(root, error)) return;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        // A separate error code lets the remaining entries be removed when one fails.
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void Application::PrepareDragFiles() {
    if (m_dragState != DRAG_SYSTEM || !m_dragItem) return;
    // Cleared before the checks below, so a text item or a missing folder offers no files instead
    // of those of the previous drag.
    m_dragFiles.clear();
    Object* object = m_dragItem->GetObject();
    if (!object || m_dragItem->GetKind() == DragItem::KIND_TEXT) return;
    const std::string folder = MakeDragFileFolder();
    if (folder.empty()) return;
    m_dragFiles[GetDragFileName(object, folder)] = object;
}

// Files written before a failure stay on disk; an empty map counts as success.
bool Application::WriteDragFiles() {
    for (const auto& [path, object] : m_dragFiles) {
        if (!WriteDragFile(path, object.Get())) {
            System::LogFunction("Cannot write the drag file %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

bool Application::WriteDragFile(const std::string& path, Object* object) {
    if (!object) return false;
    if (object->IsDerived(Image::TYPE)) {
        auto* image = static_cast<Image*>(object);
        std::string name, folder, base, extension;
        System::ParsePath(path, name, folder);
        System::ParseExtension(path, base, extension, true);
        std::string target = path;
        if (extension.empty()) {
            target += ".qori";
            extension = ".qori";
        } else if (extension == ".deif") {
            target = folder + base + ".qori";
            extension = ".qori";
        }
        if (extension == ".qori") return image->Save(target.c_str());
        if (!MediaHooks::ExportImage) return false;
        // These three extensions go straight to the export hook; any other, such as ".png", must
        // first pass the preparation hook.
        if (extension != ".hdr" && extension != ".rgbe" && extension != ".xyze") {
            if (!MediaHooks::PrepareImageExporter ||
                !MediaHooks::PrepareImageExporter(target, false, image)) {
                return false;
            }
        }
        return MediaHooks::ExportImage(image, target, false);
    }
    Spatial* spatial = object->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(object) : nullptr;
    ShadingAtom* atom =
        object->IsDerived(ShadingAtom::TYPE) ? static_cast<ShadingAtom*>(object) : nullptr;
    // The flags are set only for the time of saving and are cleared whether or not it succeeds;
    // they end up false whatever they were before.
    if (spatial) spatial->SetFlagInSubtree(true);
    if (atom) atom->SetSaveImages(true);
    bool written = false;
    {
        Stream stream;
        // Nothing is saved when the insertion fails.
        written = stream.Insert(object) && stream.SaveFile(path);
    }
    if (spatial) spatial->SetFlagInSubtree(false);
    if (atom) atom->SetSaveImages(false);
    return written;
}

// False when exactly the same path was already recorded.
bool Application::AddDroppedFile(const std::string& path) {
    return m_droppedFiles.insert(path).second;
}

}  // namespace QOR
