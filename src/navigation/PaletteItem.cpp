/*
 * Fills a palette cell from a drop and carries its content through classification, searching,
 * streaming and the text dump. SetFromDragItem takes the drag's object or else the first dropped
 * file, and hands what it finds to Store, which sets object and type together; a script file sets
 * both itself. Loading takes two steps: Load reads the plain values and queues link IDs, then Link
 * uses up those IDs in the order Save wrote them, which is object, icon, pixel icon, images.
 * Register has to run before Save and GetDiskUsed, because it may fill the image list that both of
 * them count.
 */
#include "navigation/PaletteItem.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "animation/Controller.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Spatial.h"
#include "scene/SubtreeDetacher.h"
#include "scripting/Script.h"
#include "shading/ShadingAtom.h"
#include "system/LowerCase.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"
#include "ui/MediaHooks.h"
#include "ui/View.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PaletteItem, "QOR.PaletteItem", Object)
QOR_IMPLEMENT_FACTORY(PaletteItem)
QOR_REGISTER_FACTORY(PaletteItem)

namespace {

// Indexed by the ItemType value in SaveStrings, so the order here must follow the enum from 0 to
// 5.
constexpr const char* TYPE_NAMES[] = {"IT_OBJECT",     "IT_GLOBALSTATE", "IT_SHADINGATOM",
                                      "IT_CONTROLLER", "IT_SPATIAL",     "IT_NONE"};

// Splits at the last forward slash: "art/wood/oak.png" gives "art/wood" and "oak.png". Without a
// slash the folder is empty and the name is the whole path.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path below folder, or the bare name when the path does not lie below it.
std::string Below(const std::string& path, const std::string& folder, const std::string& name) {
    // The size test keeps the character read below in range and the result non-empty; a non-zero
    // compare means that the path starts differently.
    if (folder.empty() || path.size() <= folder.size() + 1 ||
        path.compare(0, folder.size(), folder))
        return name;
    // With folder "art", "art/wood/oak.png" gives "wood/oak.png". A folder that already ends in a
    // slash gives the same, since no further slash is skipped.
    return path.substr(folder.size() + (path[folder.size()] == '/' ? 1 : 0));
}

// Accepts null, so results of lookups and imports can be passed in untested.
bool UsableImage(const Image* image) { return image && image->GetData() && !image->IsDepthImage(); }

}  // namespace

PaletteItem::PaletteItem() = default;

PaletteItem::PaletteItem(int32_t iconWidth, int32_t iconHeight)
    : m_iconWidth(iconWidth), m_iconHeight(iconHeight) {}

// Releases the references in this fixed order; left to the language, the members would go in
// reverse order of declaration.
PaletteItem::~PaletteItem() {
    m_images.clear();
    m_object = nullptr;
    m_icon = nullptr;
    m_pixelIcon = nullptr;
    m_companion = nullptr;
}

// Leaves the pixel icon as it is. While an icon is set, BuildIcon returns without rendering.
void PaletteItem::SetIcon(Icon* icon) { m_icon = icon; }
void PaletteItem::SetPixelIcon(Icon* icon) { m_pixelIcon = icon; }
// The companion is neither registered, saved nor dumped, so it does not survive streaming.
void PaletteItem::SetCompanion(Icon* icon) { m_companion = icon; }

// The first match wins. An image is decided here for good: one without pixels or with depth values
// is IT_NONE and reaches no later test. The const_cast serves the cast helper alone; nothing is
// written.
int32_t PaletteItem::ClassifyObject(const Object* object) {
    if (!object) return IT_NONE;
    if (const Image* image = DynamicCast<Image>(const_cast<Object*>(object))) {
        return UsableImage(image) ? IT_OBJECT : IT_NONE;
    }
    if (object->IsDerived(Camera::TYPE) || object->IsDerived(Light::TYPE) ||
        object->IsDerived(Script::TYPE)) {
        return IT_OBJECT;
    }
    if (object->IsDerived(GlobalState::TYPE)) return IT_GLOBALSTATE;
    if (object->IsDerived(ShadingAtom::TYPE)) return IT_SHADINGATOM;
    if (object->IsDerived(Controller::TYPE)) return IT_CONTROLLER;
    if (object->IsDerived(Spatial::TYPE)) return IT_SPATIAL;
    return IT_NONE;
}

// Classifies before touching any member, so a null or refused object leaves the item unchanged.
// The null case ends here too, since ClassifyObject gives it IT_NONE.
bool PaletteItem::Store(Object* object, bool imported) {
    const int32_t type = ClassifyObject(object);
    if (type == IT_NONE) return false;
    if (object->IsDerived(Image::TYPE) || imported) {
        m_object = object;
    } else {
        // A controller is copied alone: detached from what it controls for the copy.
        auto* controller = type == IT_CONTROLLER ? static_cast<Controller*>(object) : nullptr;
        // The static_cast above holds because IT_CONTROLLER is given only to objects derived from
        // Controller. A controller attached to nothing skips both the detaching and the
        // reattaching.
        Object* controlled = controller ? controller->GetObject() : nullptr;
        if (controlled) controlled->DetachController(controller);
        ObjectPointer<Object> copy;
        Object::Copy(object, copy, false);
        // Reattached before the copy is tested, so a failed copy still leaves the controller on
        // its object.
        if (controlled) controlled->AttachController(controller);
        if (!copy) return false;
        // Declared after the copy, so it is destroyed before the copy's local reference goes;
        // m_object has taken its own reference by then.
        SubtreeDetacher detacher(copy.Get());
        m_object = copy;
    }
    // Set last, after the object is in place, so a failed copy changes neither of the two.
    m_type = type;
    return true;
}

// Files are looked at only when the drag carries no object. The branches are tried in the order
// scene, image, object file, script, and the first one that claims the path decides: a failed
// import returns false instead of trying the next.
bool PaletteItem::SetFromDragItem(DragItem* item) {
    if (!item) return false;
    if (Object* object = item->GetObject()) {
        // An image that no icon can show (no pixels, or depth values) is taken off the drag
        // as well, so that the drag offers it to no other view either.
        const Image* image = DynamicCast<Image>(object);
        if (image && !UsableImage(image)) {
            item->SetObject(nullptr);
            return false;
        }
        return Store(object, false);
    }
    const Application* application = Application::Get();
    if (!application || application->GetDroppedFiles().empty()) return false;
    const std::string path = *application->GetDroppedFiles().begin();
    const std::string extension = LowerExtension(path);
    std::string folder, name;
    SplitPath(path, folder, name);
    // The hooks are function pointers that may be unset; without both of them the path goes on to
    // the later tests.
    if (MediaHooks::IsSceneFile && MediaHooks::ImportScene && MediaHooks::IsSceneFile(path)) {
        ObjectPointer<Object> scene(MediaHooks::ImportScene(path));
        if (!scene || !scene->IsDerived(Spatial::TYPE)) return false;
        return Store(scene.Get(), true);
    }
    if (MediaHooks::IsImageFile && MediaHooks::ImportImage && MediaHooks::IsImageFile(path)) {
        // Below an image folder the image is named by its path there, and one the catalog
        // holds under that name already is shared rather than loaded again.
        std::string imageFolder;
        // For example, "art/images/wood/oak.png" below the image folder "art/images" is named
        // "wood/oak.png"; outside such a folder it is just "oak.png".
        const bool below =
            MediaHooks::FindImageFolder && MediaHooks::FindImageFolder(folder, imageFolder);
        const std::string imageName = below ? Below(path, imageFolder, name) : name;
        ObjectPointer<Image> image;
        if (below) {
            System::InsertDirectory(imageFolder.c_str());
            ImageCatalog* catalog = ImageCatalog::GetActive();
            Image* known = catalog ? catalog->Find(imageName, true) : nullptr;
            // A failed lookup and an unusable catalog image both leave the pointer empty, which
            // leads to the import below.
            if (UsableImage(known)) image = known;
        }
        if (!image) {
            if (!folder.empty()) System::InsertDirectory(folder.c_str());
            image = MediaHooks::ImportImage(path, imageName);
        }
        if (!UsableImage(image.Get())) return false;
        return Store(image.Get(), true);
    }
    if (extension == ".qoro" || extension == ".qoroz") {
        Stream stream;
        if (!stream.LoadFile(path) || stream.GetObjectCount() < 1) {
            System::LogFunction("Palette: %s holds no object\n", path.c_str());
            return false;
        }
        // Only the first object of the file is considered. Spatials and images are refused here
        // although Store would take them.
        ObjectPointer<Object> first(stream.GetObjectAt(0));
        if (!first || first->IsDerived(Spatial::TYPE) || first->IsDerived(Image::TYPE)) {
            return false;
        }
        return Store(first.Get(), true);
    }
    if (extension == ".lua") {
        std::string sceneFolder;
        const bool below =
            MediaHooks::FindSceneFolder && MediaHooks::FindSceneFolder(folder, sceneFolder);
        const std::string file = below ? Below(path, sceneFolder, name) : name;
        if (!below && !folder.empty()) System::InsertDirectory(folder.c_str());
        ObjectPointer<Script> script(new Script(nullptr, file));
        script->SetName(file);
        // Store would give the same result for an imported script: the reference kept as it is,
        // and IT_OBJECT.
        m_object = script;
        m_type = IT_OBJECT;
        return true;
    }
    return false;
}

// The item's own match wins; after that only the held object is searched, not the icons or images.
Object* PaletteItem::GetObjectByName(const std::string& name) {
    if (Object* found = Object::GetObjectByName(name)) return found;
    return m_object ? m_object->GetObjectByName(name) : nullptr;
}

void PaletteItem::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    if (m_object) m_object->GetAllObjectsByName(name, objects);
}

Object* PaletteItem::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    return m_object ? m_object->GetObjectByID(id) : nullptr;
}

// Reads the fields in exactly the order of Save. The links are only queued here, as the objects
// they name are looked up in Link.
void PaletteItem::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (!stream.ReadInt(m_type) || !stream.ReadInt(m_iconWidth) || !stream.ReadInt(m_iconHeight) ||
        !stream.ReadBool(m_isFactory) || !stream.ReadLinks(3, link)) {
        stream.Fail("PaletteItem record runs short");
        return;
    }
    if (m_type < IT_OBJECT || m_type > IT_NONE) {
        stream.Fail("PaletteItem record names an unknown item type");
        return;
    }
    m_images.clear();
    int32_t count = 0;
    if (!stream.ReadCount(count, 4, "PaletteItem image count exceeds the record")) return;
    if (!stream.ReadLinks(count, link)) {
        stream.Fail("PaletteItem image links run short");
        return;
    }
    // The list is sized with null entries because its length tells Link how many image IDs to
    // take.
    m_images.resize(size_t(count));
    if (!stream.ReadString(m_status)) stream.Fail("PaletteItem status runs short");
}

Object* PaletteItem::ResolveLink(Stream& stream, StreamLink* link, const Object& owner,
                                 const char* what) {
    const uint32_t id = stream.ReadLinkID(link);
    if (id == 0) return nullptr;
    Object* object = stream.GetFromMap(id);
    if (!object) {
        System::LogFunction("Stream::Load: %s names no %s under link %u\n",
                            owner.GetQualifiedName(QN_LOG).c_str(), what, id);
    }
    return object;
}

// Each resolve call uses up one queued ID, so all of them must run in this order, even for a link
// whose object is then dropped. An object of the wrong type becomes null through the cast.
void PaletteItem::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    const auto resolve = [&](const char* what) { return ResolveLink(stream, link, *this, what); };
    // An item offers engine objects, never items or views such as palettes: a
    // link back to an item or to the palette holding it would make the searches, the dump
    // and the registration run in a circle. Checked before a reference is taken, since the
    // named item may be this one, not yet counted by anyone.
    Object* object = resolve("object");
    if (object && (object->IsDerived(PaletteItem::TYPE) || object->IsDerived(View::TYPE))) {
        System::LogFunction("Stream::Load: %s offers a %s a palette cannot hold; dropped\n",
                            GetQualifiedName(QN_LOG).c_str(), object->GetType()->GetName());
        object = nullptr;
    }
    m_object = object;
    m_icon = DynamicCast<Icon>(resolve("icon"));
    m_pixelIcon = DynamicCast<Icon>(resolve("pixel icon"));
    for (ObjectPointer<Image>& image : m_images) image = DynamicCast<Image>(resolve("image"));
    // Links that name nothing usable are dropped, so the list holds images only.
    std::erase_if(m_images, [](const ObjectPointer<Image>& image) { return !image; });
}

// The list is mutable so that this const method can fill it. It is collected once, from a spatial
// or a shading atom; a list that already has entries is kept.
bool PaletteItem::Register(Stream& stream) const {
    if (!Object::Register(stream)) return false;
    if (m_object) m_object->Register(stream);
    if (m_icon) m_icon->Register(stream);
    if (m_pixelIcon) m_pixelIcon->Register(stream);
    if (m_images.empty() && m_object) {
        std::deque<Image*> images;
        if (const Spatial* spatial = DynamicCast<Spatial>(m_object.Get())) {
            spatial->CollectImages(images);
        } else if (const ShadingAtom* atom = DynamicCast<ShadingAtom>(m_object.Get())) {
            atom->GetImages(images);
        }
        for (Image* image : images) {
            if (image) m_images.emplace_back(image);
        }
    }
    return true;
}

void PaletteItem::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(m_type);
    stream.WriteValue(m_iconWidth);
    stream.WriteValue(m_iconHeight);
    stream.WriteBool(m_isFactory);
    stream.WriteLinkID(m_object.Get());
    stream.WriteLinkID(m_icon.Get());
    stream.WriteLinkID(m_pixelIcon.Get());
    stream.WriteValue(int32_t(m_images.size()));
    for (const ObjectPointer<Image>& image : m_images) stream.WriteLinkID(image.Get());
    stream.WriteString(m_status);
}

// The fixed 33 bytes hold three integers (12), three link IDs (12) and the image count (4), which
// leaves 5 for the flag and the string's overhead. Two images and a status of 5 characters give 33
// + 8 + 5 = 46. Keep this in step with Save.
uint64_t PaletteItem::GetDiskUsed(const StreamVersion& version) const {
    return Object::GetDiskUsed(version) + 33 + 4 * uint64_t(m_images.size()) + m_status.size();
}

std::unique_ptr<StringTree> PaletteItem::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    // Load stores the type before checking its range, so a failed record can leave any value here;
    // the clamp keeps the table index valid.
    const int32_t type = std::clamp(m_type, int32_t(IT_OBJECT), int32_t(IT_NONE));
    tree->Append(StringTree::FormatString("type =", TYPE_NAMES[type]));
    tree->Append(StringTree::FormatInt("iconWidth =", m_iconWidth));
    tree->Append(StringTree::FormatInt("iconHeight =", m_iconHeight));
    tree->Append(StringTree::FormatBool("isFactory =", m_isFactory));
    tree->Append(StringTree::FormatString("status =", m_status.c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    if (m_object) tree->AppendChild(m_object->SaveStrings("object"));
    if (m_icon) tree->AppendChild(m_icon->SaveStrings("icon"));
    if (m_pixelIcon) tree->AppendChild(m_pixelIcon->SaveStrings("pixelIcon"));
    return tree;
}

}  // namespace QOR
