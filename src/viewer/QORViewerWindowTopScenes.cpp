// QORViewerWindow's Top Scenes gallery: the Open Recent entries as faces of a wall loaded from
// the package "topscenes.qorz", each face with its thumbnail, a script made from the template
// "topscenes.lua" and a camera in front of it. Rows are added below the package's own when
// there are more entries than the layout shows and the gallery is unlimited.
#include <algorithm>
#include <utility>

#include "math/Transformation.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "scripting/Script.h"
#include "scripting/VirtualMachine.h"
#include "shading/TextureAtom.h"
#include "system/System.h"
#include "viewer/FaceScriptTemplate.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/TopScenesLayout.h"
#include "viewer/ViewerCommands.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* GALLERY_FILE = "topscenes.qorz";
constexpr const char* TEMPLATE_FILE = "topscenes.lua";

// Accepts a null root and answers null for a match that is not a Node. Lookups can therefore be
// chained from layout to row to face with a single check at the end.
Node* FindNode(Spatial* root, const std::string& name) {
    if (!root || !root->IsDerived(Node::TYPE)) return nullptr;
    Spatial* found = static_cast<Node*>(root)->FindByName(name, false, true);
    return found && found->IsDerived(Node::TYPE) ? static_cast<Node*>(found) : nullptr;
}

std::string Numbered(const char* prefix, int number) { return prefix + std::to_string(number); }

// A preference that matches none of the four words leaves the current sort mode as it was.
void SetSortModeFromPreference() {
    const std::string sorting = MediaManager::GetStringPref("TOP_SCENES_SORTING");
    if (sorting == "visits") SetRecentSortMode(SORT_BY_VISITS);
    if (sorting == "name") SetRecentSortMode(SORT_BY_NAME);
    if (sorting == "extension") SetRecentSortMode(SORT_BY_EXTENSION);
    if (sorting == "time") SetRecentSortMode(SORT_BY_TIME);
}

}  // namespace

// Builds the gallery in a fixed order: import the package, parse the script template, sort the
// entries, add rows, then fill the faces. The gallery is returned and its camera goes out through
// the parameter; on each early return both are null.
ObjectPointer<Spatial> QORViewerWindow::ShowTopScenes(ObjectPointer<Spatial>& camera) {
    camera = nullptr;
    if (m_recent.Empty()) {
        DisplayMessage("No recently opened scenes!");
        return nullptr;
    }
    const int quantity =
        TopScenesLayout::QuantityOf(MediaManager::GetNumberPref("TOP_SCENES_QUANTITY"));
    // With 30 entries and a quantity of 12 this is 12. It rises to the full count only if rows are
    // added further down.
    int shown = std::min(int(m_recent.Size()), quantity);
    // From here on, each failing return first calls RestoreSearchDirectories. A new early exit has
    // to do the same.
    ReleaseSceneFolder();
    const char* located = System::GetPath(GALLERY_FILE);
    if (!located) {
        RestoreSearchDirectories();
        return nullptr;
    }
    const std::string galleryPath = located;
    m_fileName = "Top Scenes";
    if (m_view) m_view->HaltFrames();

    ObjectPointer<Spatial> galleryCamera;
    // Over an empty view the import shows the progress display.
    const bool reportProgress = !m_view || m_view->IsSceneEmpty(false);
    if (reportProgress) System::SetProgressCallback(&QORViewerWindow::OnProgress, this);
    ObjectPointer<Spatial> gallery =
        SceneIO::ImportFromFile(galleryPath, galleryCamera, nullptr, false);
    // The callback holds this window, so it is removed straight after the import, before the
    // result is checked and a failure can return.
    if (reportProgress) System::SetProgressCallback(nullptr, nullptr);
    if (!gallery || !gallery->IsDerived(Node::TYPE) || !galleryCamera ||
        !galleryCamera->IsDerived(CameraNode::TYPE)) {
        RestoreSearchDirectories();
        return nullptr;
    }
    camera = galleryCamera;

    FaceScriptTemplate script;
    {
        const char* templatePath = System::GetPath(TEMPLATE_FILE);
        char* buffer = nullptr;
        uint32_t length = 0;
        if (!templatePath || !System::LoadFile(templatePath, buffer, length)) {
            RestoreSearchDirectories();
            camera = nullptr;
            return nullptr;
        }
        // The copy uses the explicit length, so the file needs no terminator, and the loaded
        // buffer can be freed at once.
        const std::string text(buffer, length);
        delete[] buffer;
        if (!script.Parse(text)) {
            System::Log("Cannot use %s: %s\n", TEMPLATE_FILE, script.GetError().c_str());
            RestoreSearchDirectories();
            camera = nullptr;
            return nullptr;
        }
    }

    std::vector<RecentEntry> sorted;
    for (const auto& [id, entry] : m_recent) sorted.push_back(entry);
    // The comparison is given nothing but two entries, so the sort mode has to be in place before
    // the sort starts.
    SetSortModeFromPreference();
    std::sort(sorted.begin(), sorted.end(), [](const RecentEntry& a, const RecentEntry& b) {
        return CompareRecentEntries(a, b);
    });
    if (MediaManager::GetBoolPref("TOP_SCENES_INVERT")) std::reverse(sorted.begin(), sorted.end());

    TopScenesLayout layout;
    TopScenesLayout::ForQuantity(quantity, layout);
    // The package holds the three layouts; only the chosen one is drawn.
    for (const int each : {8, 12, 18}) {
        TopScenesLayout other;
        TopScenesLayout::ForQuantity(each, other);
        if (Node* node = FindNode(gallery.Get(), other.GetNodeName()); node && each != quantity)
            node->Culling = Spatial::CULL_ALWAYS;
    }
    // World bounds are valid only after this update; the wall width below is read from one.
    gallery->UpdateGS();
    Node* wall = FindNode(gallery.Get(), "tWall");
    // Twice the bound's radius, so a radius of 3 gives 6. Without a wall or a bound the scripts
    // receive 0.
    const double wallWidth = wall && wall->WorldBound ? 2.0 * wall->WorldBound->GetRadius() : 0.0;

    const bool unlimited = MediaManager::GetBoolPref("TOP_SCENES_UNLIMITED");
    const int count = int(sorted.size());
    int added = 0;
    Node* layoutNode = FindNode(gallery.Get(), layout.GetNodeName());
    if (unlimited && layoutNode) added = layout.AddedRows(count, quantity);
    // The layout's last row serves as the pattern for the new ones. It is cloned before any face
    // is filled; otherwise the copies would carry the scripts, thumbnails and cameras of the
    // entries in that row.
    Node* templateRow = added > 0 ? FindNode(layoutNode, Numbered("tRow_", layout.rows)) : nullptr;
    Spatial* rowParent = templateRow ? templateRow->GetParent() : nullptr;
    if (templateRow && rowParent && rowParent->IsDerived(Node::TYPE)) {
        // This copy keeps the running position: each pass lowers it by one more rowStep. If the
        // last row is at y = -4 and the step is 2, the new rows land at -6 and -8.
        Transformation local = templateRow->Local;
        SceneIO::SuspendProgress(false);
        for (int i = 1; i <= added; ++i) {
            ObjectPointer<Object> clone;
            Object::Clone(templateRow, clone);
            if (!clone || !clone->IsDerived(Node::TYPE)) break;
            auto* row = static_cast<Node*>(clone.Get());
            // Names continue the package's numbering, because BuildTopScenesFace finds a row by
            // "tRow_" and its number.
            row->SetName(Numbered("tRow_", layout.rows + i));
            Vector3f translate = local.GetTranslate();
            translate = Vector3f(translate.x, translate.y - float(layout.rowStep), translate.z);
            local.SetTranslate(translate);
            row->Local = local;
            static_cast<Node*>(rowParent)->AttachChild(row);
            if (i == added) {
                // Faces past the last entry of the last row are never drawn.
                const int inRow = count - (quantity + (added - 1) * layout.facesPerRow);
                for (int face = inRow + 1; face <= layout.facesPerRow; ++face)
                    if (Node* hidden = FindNode(row, Numbered("tFace_", face))) {
                        hidden->Culling = Spatial::CULL_ALWAYS;
                        hidden->Visibility = Spatial::VM_HIDDEN;
                    }
            }
        }
        SceneIO::ResumeProgress();
        // Gives the cloned rows their world transforms and bounds, which BuildTopScenesFace reads
        // to place the cameras.
        layoutNode->UpdateGS();
        shown = count;
    } else {
        // No row was added, so the scroll limit passed to the scripts below must come out as 0.
        added = 0;
    }

    VirtualMachine* machine = GetScriptMachine();
    lua_State* state = machine ? machine->GetState() : nullptr;
    const int top = state ? lua_gettop(state) : 0;
    if (state && machine->GetNamespaceTable()) {
        // The table's absolute index is kept, because a relative one would shift with each value
        // pushed.
        const int table = lua_gettop(state);
        lua_pushinteger(state, quantity);
        lua_setfield(state, table, "iTSQuantity");
        if (unlimited) {
            lua_pushnumber(state, layout.rowStep);
            lua_setfield(state, table, "fYStep");
            // The total height of the added rows: 3 rows at a step of 2.5 give 7.5.
            lua_pushnumber(state, added * layout.rowStep);
            lua_setfield(state, table, "fYLimit");
        }
    }

    m_faceAtoms.clear();
    int column = 0;
    int row = 0;
    for (int i = 0; i < count && i < shown && layout.Exists(); ++i) {
        // Faces are filled left to right and then downwards. The first face that cannot be found
        // ends the loop, so later entries are left out instead of being moved along. With 4 faces
        // per row, index 5 goes to column 1 of row 1, both counted from 0.
        if (!BuildTopScenesFace(quantity, gallery.Get(), column, row, wallWidth, sorted[size_t(i)],
                                script))
            break;
        if (++column == layout.facesPerRow) {
            column = 0;
            ++row;
        }
    }
    // The stack is higher than top only if the namespace table was pushed above, and then it sits
    // at top + 1.
    if (state && !m_faceAtoms.empty() && lua_gettop(state) > top) {
        const int table = top + 1;
        lua_createtable(state, int(m_faceAtoms.size()), 0);
        for (size_t i = 0; i < m_faceAtoms.size(); ++i) {
            lua_createtable(state, 0, 2);
            lua_pushinteger(state, m_faceAtoms[i].first);
            lua_setfield(state, -2, "iX");
            lua_pushinteger(state, m_faceAtoms[i].second);
            lua_setfield(state, -2, "iY");
            // Stores the pair under a Lua index starting at 1 and pops it, which leaves the outer
            // table on top for the next pass.
            lua_rawseti(state, -2, int(i + 1));
        }
        lua_setfield(state, table, "tAtoms");
    }
    // Drops the namespace table and anything else left above the starting height, so the caller's
    // stack is unchanged.
    if (state) lua_settop(state, top);
    Invalidate(nullptr, true);
    return gallery;
}

// Fills one face for one entry; column and row count from 0, while the node names and script
// values count from 1. Returns false, with nothing changed, if the layout, row, face or its
// "tzone" mesh is missing.
bool QORViewerWindow::BuildTopScenesFace(int quantity, Spatial* gallery, int column, int row,
                                         double wallWidth, const RecentEntry& entry,
                                         const FaceScriptTemplate& script) {
    TopScenesLayout layout;
    if (!TopScenesLayout::ForQuantity(quantity, layout)) return false;
    Node* layoutNode = FindNode(gallery, layout.GetNodeName());
    Node* rowNode = FindNode(layoutNode, Numbered("tRow_", row + 1));
    Node* face = FindNode(rowNode, Numbered("tFace_", column + 1));
    Spatial* zone = face ? face->FindByName("tzone", false, false) : nullptr;
    if (!zone || !zone->IsDerived(TriMesh::TYPE)) return false;

    const std::string thumbnail = GetThumbnailFolder() + entry.thumbnail;
    // A missing thumbnail only skips the texture; the face still gets its script and camera.
    if (!entry.thumbnail.empty() && System::FileExists(thumbnail)) {
        ObjectPointer<TextureAtom> atom = new TextureAtom(entry.label + "_atom", thumbnail, 0);
        atom->ApplyFilterType(1);
        // The atom starts disabled. Its position is recorded in m_faceAtoms, from which
        // ShowTopScenes builds the "tAtoms" table for the scripts.
        atom->Enabled = false;
        zone->AttachShadingAtom(atom.Get());
        m_faceAtoms.emplace_back(column + 1, row + 1);
    }

    FaceScriptTemplate::Values values;
    values.label = entry.label;
    values.path = entry.path;
    values.thumbnail = entry.thumbnail;
    values.row = row + 1;
    values.column = column + 1;
    values.wallWidth = wallWidth;
    // Keeps the low 32 bits of the file time, so 0x100000005 becomes 5.
    values.time = uint32_t(uint64_t(entry.fileTime) & 0xFFFFFFFFu);
    const std::string text = script.Format(values);
    ObjectPointer<Script> faceScript = new Script(face, text.c_str(), int(text.size()));
    faceScript->SetName("topscenes");
    face->SetScript(faceScript.Get());

    const ViewerSituation situation = GetSituation();
    // A window without height would divide by zero, so 4:3 is used instead.
    const float aspect = situation.clientHeight > 0
                             ? float(situation.clientWidth) / float(situation.clientHeight)
                             : 4.0f / 3.0f;
    ObjectPointer<Camera> lens = new Camera(true);
    lens->SetName(entry.label + "_camera");
    lens->SetFrustum(45.0f, aspect, 0.1f, 10.0f);
    ObjectPointer<CameraNode> node = new CameraNode(lens.Get());
    node->SetName(entry.label);
    Vector3f center = zone->WorldBound ? zone->WorldBound->GetCenter() : Vector3f(0, 0, 0);
    // The bound's centre is in world space, but the camera becomes a child of the face, so the
    // point is first taken into the face's own space. A local centre of (2, 1, 0) puts the camera
    // at (2, 1, 1), and that distance of 1 lies inside the 0.1 to 10 depth range set above.
    center = face->World.ApplyInverse(center);
    node->Local.SetTranslate(Vector3f(center.x, center.y, center.z + 1.0f));
    face->AttachChild(node.Get());
    return true;
}

}  // namespace QOR
