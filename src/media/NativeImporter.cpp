/*
 * Reads a scene from a native object stream, in a file or a memory block, and prepares its
 * surroundings. Load first registers the folders around the scene, then reads the stream and hands
 * its objects out by position: scene, camera, the rest. After that it updates the scene's state
 * and walks the tree to repair atoms that depend on the whole scene. Registering folders also
 * changes SceneIO::CurrentFolder and the base path of ImageIO when a project folder is found, and
 * this happens before it is known whether the stream can be read.
 */
#include "media/NativeImporter.h"

#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "media/ImageIO.h"
#include "object/Stream.h"
#include "platform/FileSystem.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "scene/Triangles.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "system/FormatText.h"
#include "system/System.h"

namespace QOR {

namespace {

// The folders whose parent a scene's folder is also looked up in, in this order.
constexpr const char* PROJECT_FOLDER_NAMES[] = {"scenes", "objects", "models", "levels"};

// Every spatial of the scene, the scene first, each node before its children (without
// recursion, so a deep scene cannot exhaust the stack).
std::vector<Spatial*> CollectSpatials(Spatial* scene) {
    // Works with an explicit stack. The scene must not be null, as the first pointer taken from
    // the stack is added to the result unchecked; RepairScene tests it beforehand.
    std::vector<Spatial*> spatials;
    std::vector<Spatial*> pending{scene};
    while (!pending.empty()) {
        Spatial* spatial = pending.back();
        pending.pop_back();
        spatials.push_back(spatial);
        if (Node* node = DynamicCast<Node>(spatial)) {
            // Children are pushed last to first because the stack gives back the latest entry
            // first: for children A and B, B is pushed, then A, and A is visited before B. Empty
            // child slots are skipped.
            for (int i = node->GetQuantity() - 1; i >= 0; --i)
                if (Spatial* child = node->GetChild(i)) pending.push_back(child);
        }
    }
    return spatials;
}

// The blend (zero, one minus source alpha) of a spatial's own alpha state.
bool BlendsByAlphaOnly(const Spatial& spatial) {
    const auto* alpha = DynamicCast<AlphaState>(spatial.GetGlobalState(GlobalState::ALPHA));
    return alpha && alpha->SrcBlend == AlphaState::SBF_ZERO &&
           alpha->DstBlend == AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
}

// Clearing UpToDate asks for the map to be drawn again. Cube maps that are not dynamic keep their
// flag, while a shadow atom loses it in each case. The last branch needs the exact class
// TextureAtom, so atoms derived from it are left as they are.
void RepairAtom(Spatial& spatial, ShadingAtom* atom) {
    if (auto* cubic = DynamicCast<CubicReflectionAtom>(atom)) {
        if (cubic->IsDynamic()) cubic->UpToDate = false;
    } else if (auto* cubicRefraction = DynamicCast<CubicRefractionAtom>(atom)) {
        if (cubicRefraction->IsDynamic()) cubicRefraction->UpToDate = false;
    } else if (auto* shadow = DynamicCast<ShadowLightingAtom>(atom)) {
        shadow->UpToDate = false;
    } else if (atom->IsExactly(TextureAtom::TYPE) && spatial.IsDerived(Triangles::TYPE) &&
               BlendsByAlphaOnly(spatial)) {
        // Without an active catalog, or with an atom that names no image, there is nothing to look
        // up and the atom stays unchanged.
        const std::string& name = static_cast<TextureAtom*>(atom)->GetImageName();
        ImageCatalog* catalog = ImageCatalog::GetActive();
        Image* image = catalog && !name.empty() ? catalog->Find(name, true) : nullptr;
        // Just the two formats with one 8-bit channel qualify; an image with colour channels keeps
        // its format. The change is made on the image that the catalog answers, not on a copy.
        if (image && image->IsCatalogImage() &&
            (image->GetFormat() == Image::IT_ALPHA8 || image->GetFormat() == Image::IT_LUMINANCE8))
            image->SetFormat(Image::IT_ALPHA8);
    }
}

}  // namespace

// A path that exists exactly as spelled is kept, since normalizing could turn it into another
// name.
NativeImporter::NativeImporter(const std::string& path, bool interactive)
    : m_path(Platform::ExistsAsSpelled(path) ? path : System::NormalizePath(path)),
      m_interactive(interactive) {}

// The name is taken as given, without normalizing. The block is not copied here, so it must stay
// valid until Load has returned. Load tells the two sources apart by m_data: null means reading
// m_path as a file.
NativeImporter::NativeImporter(const std::string& name, const char* data, int32_t size,
                               bool interactive)
    : m_path(name), m_data(data), m_size(size), m_interactive(interactive) {}

void NativeImporter::AddFolders() const {
    std::string name, folder;
    System::ParsePath(m_path, name, folder);
    folder = System::NormalizePath(folder);
    System::InsertDirectory(folder.c_str());

    std::string project = SceneIO::FindSceneFolder(folder, true);
    if (!project.empty()) {
        // StripFileURL edits project in place, so the current folder and the image base path below
        // receive the text it leaves behind. Project folders that are not local are still recorded
        // there but add no search directories.
        const bool local = System::StripFileURL(project);
        if (local) System::InsertDirectory(project.c_str());
        SceneIO::CurrentFolder = project;
        ImageIO::SetBasePath(project);
        if (local) {
            const std::string base = System::NormalizePath(project, true);
            // The names are appended directly, so base has to end with a separator.
            for (const char* sub : {"qori", "qoro", "images"})
                System::InsertDirectory((base + sub).c_str());
        }
    } else {
        // Without a project folder the scene's own folder takes its place, and CurrentFolder stays
        // as it was.
        const std::string base = System::NormalizePath(folder, true);
        System::InsertDirectory(folder.c_str());
        System::InsertDirectory((base + "images").c_str());
        System::InsertDirectory((base + "qori").c_str());
    }

    std::string local = folder;
    if (System::StripFileURL(local)) {
        // Each name is tried on its own, so a folder below both "scenes" and "models" can add two
        // parents.
        for (const char* component : PROJECT_FOLDER_NAMES) {
            const std::string parent = System::LocateComponent(local, component);
            if (!parent.empty()) System::InsertDirectory(parent.c_str());
        }
    }
}

void NativeImporter::Report(const std::string& text, bool show) const {
    // The text goes through "%s" when logged, because a path in it may hold percent signs that
    // would be read as a format.
    if (show)
        DisplayMessage(text);
    else
        System::LogFunction("%s", text.c_str());
}

ObjectPointer<Spatial> NativeImporter::Load(ObjectPointer<Spatial>& camera,
                                            SceneIO::ObjectList* objects, ImportError* error) {
    if (error) error->Clear();
    AddFolders();
    // Cleared before anything is read, so the early returns below leave no old camera with the
    // caller.
    camera = nullptr;
    const bool show = m_interactive && !error;

    Stream stream;
    if (m_data) {
        // A negative size is passed as 0; converted to size_t directly it would become a huge
        // length.
        const StreamVersion version =
            StreamVersion::FromHeader(m_data, m_size > 0 ? size_t(m_size) : 0);
        if (!version.IsValid()) {
            Report(FormatText("Native importer finds invalid version in stream @ %p size %d\n",
                              static_cast<const void*>(m_data), int(m_size)),
                   show);
            // A block shorter than the label is reported as cut off at its end, so 3 bytes give
            // offset 3, or 0 for a negative size. A block long enough but with a wrong label is
            // reported at offset 0.
            if (error)
                *error = m_size < StreamVersion::LABEL_LENGTH
                             ? ImportError(ImportError::TRUNCATED, m_size > 0 ? m_size : 0,
                                           "the data ends inside its label")
                             : ImportError(ImportError::BAD_HEADER, 0,
                                           "the label is not one of an object file 4.x");
            return nullptr;
        }
        stream.SetVersion(version);
        const uint32_t label = uint32_t(StreamVersion::LABEL_LENGTH);
        if (!stream.Load(m_data + label, uint32_t(m_size) - label)) {
            Report(FormatText("Native importer cannot load stream @ %p size %d\n",
                              static_cast<const void*>(m_data), int(m_size)),
                   show);
            if (error) {
                *error = stream.GetError();
                // The stream counts from the byte after the label, while the caller counts from
                // the start of the block. An error 10 bytes into the stream is thus reported at
                // label + 10.
                if (error->HasOffset()) error->offset += label;
            }
            return nullptr;
        }
    } else if (!stream.LoadFile(m_path)) {
        Report(FormatText("Native importer cannot load stream '%s'!\n", m_path.c_str()), show);
        if (error) *error = stream.GetError();
        return nullptr;
    }

    const ObjectPointer<Object> first = stream.GetObjectAt(0);
    camera = DynamicCast<Spatial>(stream.GetObjectAt(1));
    if (objects) {
        for (int i = 2; i < stream.GetObjectCount(); ++i) objects->push_back(stream.GetObjectAt(i));
    }
    // A first object of another class and a missing one both end here; first tells them apart for
    // the message. The camera is taken back so that a failed load hands out none.
    ObjectPointer<Spatial> scene = DynamicCast<Spatial>(first.Get());
    if (!scene) {
        camera = nullptr;
        if (error)
            *error = ImportError(ImportError::BAD_DATA, ImportError::NO_OFFSET,
                                 first ? "the first object of the stream is not a scene"
                                       : "the stream holds no object");
        return nullptr;
    }
    // The tree's own state is brought up to date first, then the repairs walk it.
    scene->UpdateGS(Spatial::NO_TIME, true);
    scene->UpdateRS();
    RepairScene(scene);
    return scene;
}

void NativeImporter::RepairScene(Spatial* scene) {
    if (!scene) return;
    for (Spatial* spatial : CollectSpatials(scene)) {
        for (int i = 0; i < spatial->GetShadingAtomQuantity(); ++i) {
            if (ShadingAtom* atom = spatial->GetShadingAtom(i)) RepairAtom(*spatial, atom);
        }
    }
}

}  // namespace QOR
