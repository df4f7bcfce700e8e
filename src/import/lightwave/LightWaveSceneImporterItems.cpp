// LightWaveSceneImporter: the item sections (object layers, lights, cameras, null objects),
// the registries that number items, identifiers, parent and target records, and the object
// files that object layers name.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "import/lightwave/LightWaveObjectImporter.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "import/lightwave/LightWaveSceneKeywords.h"
#include "media/ByteReader.h"
#include "media/SceneIO.h"
#include "media/TextureSearch.h"
#include "scene/Bone.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// Multiplying by this gives radians; ReadCamera divides by it to get degrees.
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

// Text that is no number becomes 0; the defaults of the sections below apply only when the token
// is absent.
float FloatOf(const std::string& token) { return float(std::atof(token.c_str())); }

}  // namespace

// Accepts only relative names that cannot climb out of the folder they are appended to. "a/../b"
// is refused, while "a..b/c" passes, because only a whole path component equal to ".." counts. An
// empty name is refused too.
bool LightWaveSceneImporter::IsContainedName(const std::string& name) {
    if (name.empty() || System::IsAbsolutePath(name) || name[0] == '/' || name[0] == '\\')
        return false;
    size_t start = 0;
    // The test includes name.size(), so the empty component after a trailing slash is looked at as
    // well; the step past the end then stops the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

namespace {

// The whole content of a file, empty when it cannot be read.
std::string FileContent(const std::string& path) {
    ByteReader reader(path, false);
    if (!reader.IsValid()) return std::string();
    return std::string(reader.GetData(), size_t(reader.GetSize()));
}

}  // namespace

// ---- Registries and identifiers ------------------------------------------------------------

int32_t LightWaveSceneImporter::Register(Registry& registry, Spatial* item, int32_t number) {
    // A negative number asks for the next one, which is one above the highest key and not the
    // count: with 0 and 5 taken the result is 6. An empty registry starts at 0.
    if (number < 0) number = registry.empty() ? 0 : registry.rbegin()->first + 1;
    // A number that is already taken now names the new item.
    registry[number] = item;
    return number;
}

// Resolves an identifier from a parent or target record. The top four bits choose the registry and
// the other 28 hold the number: 0x20000003 is light 3. Unknown types and numbers give null.
ObjectPointer<Spatial> LightWaveSceneImporter::FindItem(uint32_t identifier) const {
    const uint32_t type = identifier >> 28;
    const int32_t number = int32_t(identifier & 0x0FFFFFFFu);
    const auto lookup = [](const Registry& registry, int32_t key) -> ObjectPointer<Spatial> {
        const auto found = registry.find(key);
        return found == registry.end() ? nullptr : found->second;
    };
    switch (type) {
        case 0:
            // Without type bits the number counts from 1, so 3 means item 2, and 0 finds nothing
            // because Register hands out no negative numbers.
            return lookup(m_items, number - 1);
        case 1:
            return lookup(m_items, number);
        case 2:
            return lookup(m_lights, number);
        case 3:
            return lookup(m_cameras, number);
        // A bone's number is split again: the low 16 bits name the item, the bits above them the
        // bone's position in that item's set. 0x40020001 is bone 2 of item 1, in the order in
        // which ReadBone added them.
        case 4: {
            ObjectPointer<Spatial> owner = lookup(m_items, number & 0xFFFF);
            const auto set = owner ? m_boneSets.find(owner) : m_boneSets.end();
            const size_t index = size_t(number >> 16);
            if (set == m_boneSets.end() || index >= set->second.set.bones.size()) return nullptr;
            return ObjectPointer<Spatial>(set->second.set.bones[index].Get());
        }
        default:
            return nullptr;
    }
}

// Keeps just the hexadecimal identifier and does not resolve it, so a record may name an item that
// is read later. Text that is not hexadecimal gives 0, which FindItem resolves to null.
void LightWaveSceneImporter::SetParentItem(Spatial* item, const std::string& token) {
    m_parents[item] = uint32_t(std::strtoul(token.c_str(), nullptr, 16));
}

// Read in base 16 like the parent; a later record for the same item overwrites the earlier one.
void LightWaveSceneImporter::SetTargetItem(Spatial* item, const std::string& token) {
    m_targets[item] = uint32_t(std::strtoul(token.c_str(), nullptr, 16));
}

// The clone attributes flag and the progress display are shared state outside this class, so both
// are changed only around the clone and put back before the return. The result is null when the
// copy is not a Node.
ObjectPointer<Node> LightWaveSceneImporter::CloneQuietly(const Node* node) {
    const bool attributes = Object::GetCloneAttributes();
    Object::SetCloneAttributes(false);
    SceneIO::SuspendProgress(true);
    ObjectPointer<Object> copy;
    Object::Clone(node, copy);
    SceneIO::ResumeProgress();
    // Puts back the value found on entry rather than a fixed one, so a caller that had changed the
    // flag keeps its setting.
    Object::SetCloneAttributes(attributes);
    return ObjectPointer<Node>(DynamicCast<Node>(copy.Get()));
}

// Tells whether the keyword was a parent or target record, not whether something was stored. A
// record without a value also returns true, so that callers skip their own switch for it.
bool LightWaveSceneImporter::ReadItemRecord(int32_t keyword, const Tokens& tokens, Spatial* item) {
    if (keyword != LightWaveSceneKeyword::PARENT_ITEM &&
        keyword != LightWaveSceneKeyword::TARGET_ITEM)
        return false;
    if (tokens.size() >= 2 && item) {
        if (keyword == LightWaveSceneKeyword::PARENT_ITEM)
            SetParentItem(item, tokens[1]);
        else
            SetTargetItem(item, tokens[1]);
    }
    return true;
}

// True only when as many channels were read as the motion announced. Section readers stop on
// false, yet the table keeps what was read.
bool LightWaveSceneImporter::ReadSectionMotion(LightWaveChannelTable& table) {
    int32_t announced = 0;
    return ReadMotion(table, announced) == announced;
}

// Hands the parent and target records of an item over to the object that takes its place, for
// example a level-of-detail switch around it. Without this the records would still point to the
// inner item.
void LightWaveSceneImporter::ReplaceItem(Spatial* item, Spatial* replacement) {
    for (auto* records : {&m_parents, &m_targets}) {
        const auto found = records->find(item);
        if (found == records->end()) continue;
        // The identifier is copied first, because erasing the entry makes the iterator invalid.
        const uint32_t identifier = found->second;
        records->erase(found);
        (*records)[replacement] = identifier;
    }
}

// Section readers write these side tables while they read, before they know whether the item will
// be kept. This undoes that for a dropped item. The numbered registries are not touched, as the
// readers in this document register an item only after that decision. Keys that are absent do no
// harm.
void LightWaveSceneImporter::ForgetItem(Spatial* item) {
    m_parents.erase(item);
    m_targets.erase(item);
    m_shadedSolids.erase(item);
    m_boneSets.erase(item);
    m_morphs.erase(item);
    if (LightNode* light = DynamicCast<LightNode>(item)) m_shadowLights.erase(light);
}

// ---- Object layers -------------------------------------------------------------------------

bool LightWaveSceneImporter::LoadObjectLayer(const std::string& layer, std::string file,
                                             int32_t identifier) {
    // The call may rewrite the file name, to the full name from the line or to the name of an
    // equal file loaded earlier. The cache key must therefore be built after it, so that equal
    // files share their layers.
    ObjectPointer<Node> root = LoadObjectFile(file);
    if (!root) return false;
    const std::string key = layer + " " + file;
    ObjectPointer<Node> item;
    const auto cached = m_layerCache.find(key);
    // The first use of a layer takes the node itself out of the loaded tree; later uses find it in
    // the cache and get a clone.
    if (cached == m_layerCache.end()) {
        // Layers are counted from 1: "2" is child 1. Text that is no number gives -1 and so no
        // layer.
        const int32_t index = std::atoi(layer.c_str()) - 1;
        Node* found = index >= 0 && index < root->GetQuantity()
                          ? DynamicCast<Node>(root->GetChild(index))
                          : nullptr;
        // The pointer must hold the node before the detach below, which could otherwise release
        // the last reference to it.
        item = found;
        if (item) {
            if (Node* parent = DynamicCast<Node>(item->GetParent())) parent->DetachChild(item);
        }
        // A missing layer is cached as null too, so later uses neither search again nor clone
        // anything.
        m_layerCache[key] = item;
    } else if (cached->second) {
        item = CloneQuietly(cached->second);
    }
    // Registration also happens for a null item. The return value true therefore means that the
    // file was loaded, not that the layer exists.
    const int32_t number = RegisterItem(item, identifier);
    RegisterObjectLayer(item, number);
    m_currentItem = item.Get();
    return true;
}

// Returns the root for a file name, from the name cache, from an earlier file with the same
// content, or freshly loaded. The name is also an output: afterwards it is the key under which the
// root is cached. Failures return null and are not cached, so the next request tries again.
ObjectPointer<Node> LightWaveSceneImporter::LoadObjectFile(std::string& name) {
    std::string base, extension;
    System::ParseExtension(name, base, extension, true);
    // A name with blanks arrives cut off, as "My" for "My Car.lwo", and then lacks the extension.
    // The rest of the raw line replaces it, without trailing blanks, carriage return or closing
    // quote.
    if (extension != ".lwo") {
        const size_t at = m_line.find(name);
        if (at != std::string::npos) {
            name = m_line.substr(at);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' ||
                                     name.back() == '\r' || name.back() == '"'))
                name.pop_back();
        }
    }
    // Must come after the repair of the name, because the cache is keyed by the completed one.
    const auto known = m_nameCache.find(name);
    if (known != m_nameCache.end()) return known->second;

    // Locate the file: the search directories (never the working folder), then the content
    // folder with the file's own name.
    std::string path;
    const char* found = IsContainedName(name) ? System::GetPath(name.c_str()) : nullptr;
    if (found && System::IsAbsolutePath(found)) path = found;
    if (path.empty()) {
        std::string content = SceneIO::CurrentFolder;
        std::string fileName, folder;
        System::ParsePath(name, fileName, folder);
        if (System::StripFileURL(content)) {
            // A path of another machine ("C:\Content\Objects\car.lwo") names the file found
            // near the content folder, else the file of its name in that folder.
            const std::string located = TextureSearch::IsForeignPath(name)
                                            ? TextureSearch::Locate(name, content)
                                            : std::string();
            path = located.empty() ? content + fileName : System::NormalizePath(located);
            if (fileName.empty() || !System::FileExists(path)) {
                System::LogFunction("Cannot locate object file %s!\n", name.c_str());
                return nullptr;
            }
        } else {
            // Here the whole name with its folders is appended to the content folder, so it has to
            // stay below it.
            if (!IsContainedName(name)) {
                System::LogFunction("Cannot locate object file %s!\n", name.c_str());
                return nullptr;
            }
            path = content + name;
        }
    }
    const uint64_t length = System::FileLength(path);

    // The same content loaded before under another name is not loaded again: the whole
    // files must agree, not only their length and first tenth.
    const auto [first, last] = m_lengthIndex.equal_range(length);
    if (first != last) {
        const std::string content = FileContent(path);
        for (auto it = first; it != last; ++it) {
            const auto sample = m_samples.find(it->second);
            const auto root = m_nameCache.find(it->second);
            if (sample == m_samples.end() || root == m_nameCache.end()) continue;
            if (sample->second.length != length) continue;
            // The size test comes first so that the comparison does not read past the end of the
            // new content. The stored first bytes rule out most different files before the earlier
            // file is read again in full.
            if (content.size() < size_t(sample->second.sampleSize) ||
                std::memcmp(content.data(), sample->second.bytes.data(),
                            size_t(sample->second.sampleSize)) != 0)
                continue;
            if (FileContent(sample->second.path) != content) continue;
            // The caller gets the earlier name, so LoadObjectLayer builds the same key and clones
            // the layer already in use.
            name = it->second;
            return root->second;
        }
    }

    if (m_objectImporter)
        m_objectImporter->Reset(path);
    else
        m_objectImporter = std::make_unique<LightWaveObjectImporter>(path, false, false);
    ObjectPointer<Node> root = m_objectImporter->Load(nullptr, &m_objectError);
    if (!root) return nullptr;

    LightWaveObjectSample sample;
    sample.path = path;
    sample.length = length;
    int32_t count = 0;
    const uint8_t* header = m_objectImporter->GetHeaderBytes(count);
    sample.sampleSize = header ? count : 0;
    // The bytes are copied, since the importer that supplied them is reused for the next file.
    if (header && count > 0) sample.bytes.assign(header, header + count);
    // All three tables are filled under the same name, and only after a successful load. The
    // search above skips a candidate that is missing from either of the other two.
    m_lengthIndex.emplace(length, name);
    m_samples[name] = std::move(sample);
    m_nameCache[name] = root;
    return root;
}

// ---- Lights --------------------------------------------------------------------------------

void LightWaveSceneImporter::ReadLight(int32_t identifier) {
    using namespace LightWaveSceneKeyword;
    // The node exists from the start so that names, records and commands have something to refer
    // to. The light itself is made by the type record; without one the whole section is dropped at
    // the end.
    ObjectPointer<LightNode> node = new LightNode;
    ObjectPointer<Light> light;
    ColorRGB color(1.0f, 1.0f, 1.0f);
    float intensity = 1.0f, coneAngle = 0.0f, edgeAngle = 1.0f;
    int32_t falloff = 0;
    int32_t type = Light::LT_AMBIENT;
    LightWaveChannelTable table;
    Tokens tokens;
    bool done = false;
    while (!done && ReadTokens(tokens)) {
        const bool hasValue = tokens.size() >= 2;
        const int32_t keyword = KeywordOf(tokens[0]);
        // Parent and target records do not end this section, unlike the parent record in ReadBone.
        if (ReadItemRecord(keyword, tokens, node)) continue;
        switch (keyword) {
            case LIGHT_NAME:
                if (hasValue) node->SetName(tokens[1]);
                break;
            case LIGHT_MOTION:
                done = !ReadSectionMotion(table);
                break;
            case LIGHT_COLOR:
                if (tokens.size() >= 4)
                    color = ColorRGB(FloatOf(tokens[1]), FloatOf(tokens[2]), FloatOf(tokens[3]));
                break;
            case LIGHT_INTENSITY:
                if (hasValue) intensity = FloatOf(tokens[1]);
                break;
            case LIGHT_TYPE:
                if (!hasValue) break;
                // Other type numbers keep the ambient type set at the start.
                switch (std::atoi(tokens[1].c_str())) {
                    case 0:
                        type = Light::LT_DIRECTIONAL;
                        break;
                    case 1:
                        type = Light::LT_POINT;
                        break;
                    case 2:
                        type = Light::LT_SPOT;
                        break;
                    default:
                        break;
                }
                // The light copies the node's name as it is now, so the name record has to come
                // before the type.
                light = new Light(type);
                light->SetName(node->GetName());
                break;
            case LIGHT_FALLOFF_TYPE:
                if (hasValue) falloff = std::atoi(tokens[1].c_str());
                break;
            case LIGHT_RANGE: {
                // The range is written straight into the light and depends on the falloff type, so
                // both the type and the falloff records must come first. A range of 10 gives a
                // factor of 0.1.
                if (!hasValue || !light) break;
                const float range = FloatOf(tokens[1]);
                if (falloff == 1)
                    light->Linear = 1.0f / range;
                else if (falloff == 2 || falloff == 3)
                    light->Quadratic = 1.0f / range;
                break;
            }
            case LIGHT_CONE_ANGLE:
                if (hasValue) coneAngle = FloatOf(tokens[1]);
                break;
            case LIGHT_EDGE_ANGLE:
                if (hasValue) edgeAngle = FloatOf(tokens[1]);
                break;
            case SHADOW_TYPE: {
                // The shadow type closes the section whatever its value. The light is noted as a
                // shadow light only if the value is not 0 and the next line is a ShadowColor
                // record with at least three values.
                done = true;
                if (!hasValue || std::atoi(tokens[1].c_str()) == 0) break;
                Tokens next;
                if (ReadLine(next) && next.size() >= 4 && next[0] == "ShadowColor")
                    m_shadowLights[node] = ShadowLight{node, nullptr};
                break;
            }
            case COMMENT:
                // The returned object is not used: the section goes on with its own node.
                RunCommand(node, tokens);
                break;
            default:
                break;
        }
    }
    // A light needs both a type record and motion channels. Otherwise it is dropped together with
    // its parent, target and shadow records.
    if (!light || table.IsEmpty()) {
        ForgetItem(node);
        return;
    }
    light->Intensity = intensity;
    light->Ambient = ColorRGB(0.0f, 0.0f, 0.0f);
    light->Diffuse = color;
    light->Specular = color;
    // A cone angle of 0, also the default, leaves the spot settings alone. Both angles are given
    // in degrees: 30 becomes about 0.5236.
    if (coneAngle != 0.0f) {
        light->Exponent = 2.0f;
        light->SetAngle(coneAngle * DEGREES_TO_RADIANS);
        light->SetSoftRange(edgeAngle * DEGREES_TO_RADIANS);
    }
    node->SetLight(light);
    // The first keys give the node its starting pose; the animation itself follows with
    // AttachMotion at the end.
    ApplyFirstKeys(table, node);
    const int32_t number = RegisterLight(node, identifier);
    (void)number;
    // A light is numbered twice: among the lights by its own identifier, and among the items with
    // -1, which asks for the next free number. Identifiers of both kinds can then lead to it.
    RegisterItem(node, -1);
    m_currentItem = node.Get();
    AttachMotion(table, node);
}

// ---- Cameras -------------------------------------------------------------------------------

void LightWaveSceneImporter::ReadCamera(int32_t identifier) {
    using namespace LightWaveSceneKeyword;
    // Works like ReadLight: values are gathered first and the camera is set up after the loop. The
    // camera object is made by the frame size record, so a section without that record is dropped.
    ObjectPointer<CameraNode> node = new CameraNode;
    ObjectPointer<Camera> camera;
    float zoom = 2.0f, pixelAspect = 1.0f;
    int32_t width = 640, height = 480;
    LightWaveChannelTable table;
    Tokens tokens;
    bool done = false;
    while (!done && ReadTokens(tokens)) {
        const bool hasValue = tokens.size() >= 2;
        const int32_t keyword = KeywordOf(tokens[0]);
        if (ReadItemRecord(keyword, tokens, node)) continue;
        switch (keyword) {
            case CAMERA_NAME:
                if (hasValue) node->SetName(tokens[1]);
                break;
            case CAMERA_MOTION:
                done = !ReadSectionMotion(table);
                break;
            case ZOOM_FACTOR:
                if (hasValue) zoom = FloatOf(tokens[1]);
                break;
            case FRAME_SIZE:
                if (tokens.size() < 3) break;
                width = std::atoi(tokens[1].c_str());
                height = std::atoi(tokens[2].c_str());
                camera = new Camera(true);
                // Takes the name read so far, so the name record has to come before the frame
                // size.
                camera->SetName(node->GetName());
                break;
            case PIXEL_ASPECT:
                if (hasValue) pixelAspect = FloatOf(tokens[1]);
                // The pixel aspect closes the section even when its value is missing.
                done = true;
                break;
            case COMMENT:
                RunCommand(node, tokens);
                break;
            default:
                break;
        }
    }
    if (!camera || table.IsEmpty()) {
        ForgetItem(node);
        return;
    }
    // A frame of 640 x 480 with pixel aspect 1 gives about 1.333.
    const float aspect = float(width) / float(height) * pixelAspect;
    // The zoom factor is the distance to an image plane of half height 1, so half the view angle
    // is atan(1 / zoom). Zoom 2 gives about 53.13 degrees.
    const float fieldOfView = 2.0f * std::atan(1.0f / zoom) / DEGREES_TO_RADIANS;
    // A refused frustum is only reported; the camera is still attached and registered with the one
    // it has.
    if (!camera->SetFrustum(fieldOfView, aspect, 0.1f, 100.0f))
        System::LogFunction("Camera %s keeps its frustum: zoom factor %g, frame %d x %d\n",
                            node->GetName().c_str(), double(zoom), width, height);
    camera->SetViewport(0.0f, float(width), 0.0f, float(height));
    node->SetCamera(camera);
    ApplyFirstKeys(table, node);
    RegisterCamera(node, identifier);
    // As with lights, the camera also takes the next free item number besides its own camera
    // number.
    RegisterItem(node, -1);
    m_currentItem = node.Get();
    AttachMotion(table, node);
}

// ---- Null objects --------------------------------------------------------------------------

void LightWaveSceneImporter::ReadNullObject(const std::string& name, int32_t identifier) {
    using namespace LightWaveSceneKeyword;
    // The name comes from the caller, so unlike lights and cameras the node is complete in name
    // before the first record is read.
    ObjectPointer<Node> node = new Node;
    node->SetName(name);
    float lookAhead = 0.0f;
    int32_t heading = 0, pitch = 0;
    LightWaveChannelTable table;
    Tokens tokens;
    bool done = false;
    while (!done && ReadTokens(tokens)) {
        const bool hasValue = tokens.size() >= 2;
        const int32_t keyword = KeywordOf(tokens[0]);
        if (ReadItemRecord(keyword, tokens, node)) continue;
        switch (keyword) {
            case OBJECT_MOTION:
                done = !ReadSectionMotion(table);
                break;
            case SHADOW_OPTIONS:
                done = true;
                break;
            case PATH_ALIGN_LOOK_AHEAD:
                if (hasValue) lookAhead = FloatOf(tokens[1]);
                break;
            case H_CONTROLLER:
            case P_CONTROLLER: {
                if (!hasValue) break;
                const bool isHeading = keyword == H_CONTROLLER;
                const int32_t value = std::atoi(tokens[1].c_str());
                // The value is stored whatever the check finds, and takes effect in
                // ApplySectionLookAhead after the loop.
                CheckController(isHeading, value, name);
                (isHeading ? heading : pitch) = value;
                break;
            }
            case BONE_FALLOFF_TYPE:
                // This entry is what lets ReadBone add bones to the item later. An entry that
                // already exists is kept and only its type changes; FalloffExponent turns the type
                // into the exponent when the skins are built.
                if (hasValue && node)
                    m_boneSets.try_emplace(node, BoneSetRecord{node, {}})
                        .first->second.set.falloffType = std::atoi(tokens[1].c_str());
                done = true;
                break;
            case COMMENT:
                RunSectionCommand(node, tokens);
                break;
            default:
                break;
        }
    }
    // Without motion channels the object is dropped, and ForgetItem also removes the bone set that
    // the falloff record may have created.
    if (!node || table.IsEmpty()) {
        if (node) ForgetItem(node);
        return;
    }
    ApplyFirstKeys(table, node);
    // The number that was really assigned is passed on, so the object has the same number among
    // the items and among the null objects, even when the identifier was negative.
    const int32_t number = RegisterItem(node, identifier);
    RegisterNullObject(node, number);
    // From here on, bone sections add to this object until another item becomes the current one.
    m_currentItem = node.Get();
    AttachMotion(table, node);
    // Comes last, when the motion is already attached to the node.
    ApplySectionLookAhead(node, lookAhead, heading, pitch);
}

}  // namespace QOR
