// LightWaveSceneImporter: the import's own commands in comment lines: "lua" attaches a
// script file, "proj" makes a light project an image, "dlod" and "dlodLevel" turn an item
// into a level-of-detail switch whose further levels come from other object files.
#include <cfloat>
#include <cstdlib>

#include "graphics/Texture.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "media/ByteReader.h"
#include "media/SceneIO.h"
#include "scene/BoundingVolume.h"
#include "scene/DlodNode.h"
#include "scene/Geometry.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scripting/Script.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"

namespace QOR {

namespace {

// Entry m of this table names the mode in entry m of DLOD_SELECT. Both must keep the same order,
// and the search loop in CommandDlod counts to 4, so a new mode has to be added in all three
// places.
const char* const DLOD_MODES[] = {"distance", "screen", "screendist", "screenauto"};
const int32_t DLOD_SELECT[] = {DlodNode::SM_DISTANCE, DlodNode::SM_SCREENCOVERAGE,
                               DlodNode::SM_SCREENCOVERAGE_FROM_DISTANCE,
                               DlodNode::SM_SCREENCOVERAGE_AUTO};

float FloatOf(const std::string& token) { return float(std::atof(token.c_str())); }

}  // namespace

// Returns the object that stands in the item's place from now on. For most commands that is the
// item itself, but "dlod" and "dlodLevel" may return a new switch that holds it, so a caller that
// wants the levels must go on with the result. The command name is tokens[1] and its arguments
// start at tokens[2].
ObjectPointer<Spatial> LightWaveSceneImporter::RunCommand(Spatial* item, const Tokens& tokens) {
    if (!item || tokens.size() < 2) return item;
    const std::string& command = tokens[1];
    if (command == "lua") {
        if (tokens.size() < 3)
            System::LogFunction("Missing script name for object %s\n", item->GetName().c_str());
        else
            AttachScript(item, tokens[2]);
        return item;
    }
    // A known command with too few arguments falls through to the message about unknown commands.
    // The size tests here are also what lets the two command methods read their first arguments
    // without checking.
    if (command == "proj" && tokens.size() >= 5) return CommandProj(item, tokens);
    if ((command == "dlod" || command == "dlodLevel") && tokens.size() >= 4)
        return CommandDlod(item, tokens);
    System::LogFunction("Command '%s' is unknown for object %s\n", command.c_str(),
                        item->GetName().c_str());
    return item;
}

// Looks for the file on the search path first and then below the content folder. An item holds one
// script, so a second "lua" command extends the first instead of replacing it.
void LightWaveSceneImporter::AttachScript(Spatial* item, const std::string& name) const {
    std::string path;
    // Only names that stay below a folder are looked up on the search path, and only an absolute
    // result counts; a relative one would depend on the working folder.
    const char* found = IsContainedName(name) ? System::GetPath(name.c_str()) : nullptr;
    if (found && System::IsAbsolutePath(found)) path = found;
    if (path.empty()) {
        std::string content = SceneIO::CurrentFolder;
        if (System::StripFileURL(content)) {
            System::LogFunction("Cannot locate script %s for object %s!\n", name.c_str(),
                                item->GetName().c_str());
            return;
        }
        path = content + name;
    }
    ByteReader reader(path, false);
    if (!reader.IsValid()) {
        System::LogFunction("Cannot load script %s!\n", path.c_str());
        return;
    }
    // The size is passed along because the file data need not end with a zero byte.
    const std::string text(reader.GetData(), size_t(reader.GetSize()));
    std::string fileName, folder;
    System::ParsePath(reader.GetName(), fileName, folder);
    Script* script = item->GetScript();
    // The new script gets the item in its constructor, so nothing has to be stored here.
    if (!script) {
        script = new Script(item, false);
        script->SetName(fileName);
        script->SetText(text);
        return;
    }
    // Names are joined with a blank and texts with a line break, so that the last line of the old
    // script does not run into the first line of the new one. Scripts "a" and "b" become "a b".
    script->SetName(script->GetName() + " " + fileName);
    const std::string old = script->GetText();
    script->SetText(old.empty() ? text : old + "\n" + text);
}

// Only records the projector for the light; other items come back unchanged. The words after the
// image are optional but have a fixed order, and i moves on only past a word that was recognized.
// For "proj beam.tga add repeat falloff 0.5", i goes from 3 (add) to 4 (repeat) to 5 (falloff),
// and tokens[6] gives 0.5.
ObjectPointer<Spatial> LightWaveSceneImporter::CommandProj(Spatial* item, const Tokens& tokens) {
    LightNode* light = DynamicCast<LightNode>(item);
    if (!light) return item;
    LightWaveProjector projector;
    projector.image = tokens[2];
    size_t i = 3;
    if (tokens[i] == "multiply" || tokens[i] == "modulate") {
        projector.blendMode = TextureAtom::BM_MULTIPLY;
        i = 4;
    } else if (tokens[i] == "add") {
        projector.blendMode = TextureAtom::BM_ADD;
        i = 4;
    } else {
        // i stays at 3 here, so a wrap word may directly follow the image.
        projector.blendMode = TextureAtom::BM_REPLACE;
    }
    projector.wrap = Texture::CLAMP;
    if (i < tokens.size()) {
        if (tokens[i] == "repeat") {
            projector.wrap = Texture::REPEAT;
            ++i;
        } else if (tokens[i] == "border") {
            projector.wrap = Texture::CLAMP_BORDER;
            ++i;
        } else if (tokens[i] == "edge") {
            projector.wrap = Texture::CLAMP_EDGE;
            ++i;
        }
    }
    // The first test makes sure that a value follows the word; without one the projector keeps its
    // default falloff.
    if (i + 1 < tokens.size() && tokens[i] == "falloff") projector.falloff = FloatOf(tokens[i + 1]);
    projector.filter = Texture::LINEAR;
    // A second "proj" for the same light replaces the first.
    m_projectors[light] = ProjectorRecord{light, projector, nullptr};
    return item;
}

// Three forms share this method: "dlodLevel near layer" reuses the file of the last "dlod"; "dlod
// mode file" may be followed by switch value, near, far and layer; "dlod near file" may have a
// layer before the file. Every failure returns the item unchanged.
ObjectPointer<Spatial> LightWaveSceneImporter::CommandDlod(Spatial* item, const Tokens& tokens) {
    int32_t mode = -1;
    for (int32_t m = 0; m < 4; ++m)
        if (tokens[2] == DLOD_MODES[m]) mode = m;
    std::string file, layerName;
    float near = 0.0f, far = FLT_MAX, switchDistance = 0.0f;
    if (tokens[1] == "dlodLevel") {
        file = m_lastDlodFile;
        near = FloatOf(tokens[2]);
        switchDistance = near;
        layerName = tokens[3];
    } else if (mode >= 0) {
        file = tokens[3];
        // For "dlod screen car.lwo 0.5 0.1 1 low" the switch value is 0.5, near 0.1, far 1 and the
        // layer "low". The switch value comes before near, and falls back to near when it is left
        // out.
        near = tokens.size() > 5 ? FloatOf(tokens[5]) : 0.0f;
        switchDistance = tokens.size() > 4 ? FloatOf(tokens[4]) : near;
        far = tokens.size() > 6 ? FloatOf(tokens[6]) : 1.0f;
        if (tokens.size() > 7) layerName = tokens[7];
        m_lastDlodFile = file;
    } else {
        near = FloatOf(tokens[2]);
        switchDistance = near;
        // With exactly four tokens the last one is the file; with more, the layer name comes
        // first.
        if (tokens.size() == 4) {
            file = tokens[3];
        } else {
            layerName = tokens[3];
            file = tokens[4];
        }
        m_lastDlodFile = file;
    }

    // An empty name, as when "dlodLevel" has no earlier "dlod" to refer to, is not loaded and ends
    // in the message below.
    ObjectPointer<Node> root = file.empty() ? nullptr : LoadObjectFile(file);
    if (!root) {
        System::LogFunction("Cannot load LOD file '%s'\n", file.c_str());
        return item;
    }
    Spatial* layerSpatial =
        layerName.empty() ? root->GetChild(0) : root->FindByName(layerName, false, true);
    Node* layer = DynamicCast<Node>(layerSpatial);
    if (!layer) {
        System::LogFunction("Cannot get target layer in LOD object '%s'\n",
                            root->GetName().c_str());
        return item;
    }
    // The loaded tree stays in the name cache and may serve further items, so the level gets a
    // copy and the cached layer remains in place.
    ObjectPointer<Node> clone = CloneQuietly(layer);
    if (!clone) {
        System::LogFunction("Cannot clone LOD object '%s'\n", root->GetName().c_str());
        return item;
    }

    // An item that is already a switch only gains a level. Any other item becomes level 0 of a new
    // switch.
    ObjectPointer<DlodNode> dlod = DynamicCast<DlodNode>(item);
    if (!dlod) {
        dlod = new DlodNode;
        SceneTraversal traversal(item, SceneTraversal::TO_GEOMETRIES);
        traversal.Traverse();
        Vector3f center(0.0f, 0.0f, 0.0f);
        int32_t count = 0;
        // The model center is the plain mean of the bound centers, whatever the size of each
        // geometry: centers at x = 0 and x = 4 give 2. Geometries without a bound are not counted,
        // and with none left the center stays at the origin.
        for (Geometry* geometry : traversal.GetGeometries()) {
            geometry->UpdateModelBound();
            if (!geometry->GetModelBound()) continue;
            center += geometry->GetModelBound()->GetCenter();
            ++count;
        }
        if (count > 0) center /= float(count);
        dlod->ModelCenter = center;
        dlod->SetName(item->GetName() + "_dlod");
        dlod->AttachChild(item);
        dlod->SetMinMax(mode >= 0 ? near : 0.0f, far);
        dlod->SetAmount(0, far);
        dlod->SetSelectMode(mode >= 0 && tokens[1] == "dlod"
                                ? DLOD_SELECT[mode]
                                : DlodNode::SM_SCREENCOVERAGE_FROM_DISTANCE);
    }
    // The count is taken before the attach, so n is the index of the new level. The level before
    // it now ends at the switch distance and the new one reaches to far. Switching at 20 and then
    // at 50 gives the ends 20, 50 and far.
    const int n = dlod->GetQuantity();
    dlod->AttachChild(clone);
    dlod->SetAmount(n, far);
    dlod->SetAmount(n - 1, switchDistance);
    return dlod.Get();
}

}  // namespace QOR
