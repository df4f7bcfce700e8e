/*
 * Reads an OBJ file into a scene in two passes. ReadStatements walks the text once and keeps
 * running state (group name, smoothing group, material, texture, surface type), which each face or
 * surface copies when it appears, so statement order matters. Faces collect in mGroups and become
 * one node and mesh per group in BuildScene, while a surface becomes a node as soon as its block
 * ends. Material libraries are only indexed when named; a material is built at its first "usemtl".
 * Vertex tables must survive until the meshes are built, as faces hold indices into them.
 */
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/io/KFbxNamedFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxObjectNames.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/formats/obj/KFbxObjGroup.h"
#include "fbx/formats/obj/KFbxObjSurface.h"
#include "fbx/formats/obj/KFbxObjText.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;
using Text = KFbxObjText;

// The whole content of an open file.
std::string ReadAll(KFbxFile& file) {
    std::string text;
    // The size, where the file tells it, saves growing the text as it is read.
    const int64_t start = file.Tell();
    // The size is only a hint for reserving. When the seek fails the text simply grows as it is
    // read, and after a successful seek the position returns to where it was.
    if (start >= 0 && file.Seek(SEEK_END, 0) == 0) {
        const int64_t end = file.Tell();
        file.Seek(SEEK_SET, start);
        if (end > start && uint64_t(end - start) < text.max_size())
            text.reserve(size_t(end - start));
    }
    char buffer[1 << 16];
    for (size_t read; (read = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, read);
    return text;
}

// An array of one item a corner, sized at once and written through its storage; nothing
// without an array.
template <typename T> class CornerArray {
public:
    CornerArray(KFbxLayerElementArrayTemplate<T>* array, int count) : mArray(array) {
        if (!mArray) return;
        mArray->Resize(count);
        // The storage stays locked until the destructor releases it. If the lock gives nothing,
        // mCount stays 0 and Set drops every item, so callers need no check of their own.
        mItems = mArray->GetLocked(KFbxLayerElementArray::LockReadWrite);
        mCount = mItems ? count : 0;
    }
    ~CornerArray() {
        if (mItems) mArray->Release(&mItems);
    }
    CornerArray(const CornerArray&) = delete;
    CornerArray& operator=(const CornerArray&) = delete;

    void Set(int index, const T& value) {
        if (index < mCount) mItems[index] = value;
    }

private:
    KFbxLayerElementArrayTemplate<T>* mArray;
    T* mItems = nullptr;
    int mCount = 0;
};

// The text of an MTL library, when the name is a regular file that opens.
bool ReadLibrary(const KString& path, std::string& text) {
    // With an error code the test reports failure as false instead of throwing, so an odd name in
    // a "mtllib" statement cannot break off the read with an exception.
    std::error_code error;
    if (path.IsEmpty() || !std::filesystem::is_regular_file(path.GetBuffer(), error)) return false;
    KFbxFile file;
    if (!file.Open(path.GetBuffer(), "rt")) return false;
    text = ReadAll(file);
    file.Close();
    std::string reason;
    // The reason is dropped: a library that does not decode is treated by the caller like one that
    // does not open.
    return Text::DecodeText(text, reason);
}

}  // namespace

// The values of one MTL entry as its statements give them.
struct KFbxReaderObj::MaterialValues {
    // The flags tell a stated value from a default one. MakeMaterial sets only properties whose
    // flag is true and leaves the others as the new material has them.
    bool mHasAmbient = false, mHasDiffuse = false, mHasSpecular = false;
    double mAmbient[3] = {}, mDiffuse[3] = {}, mSpecular[3] = {};
    // An entry without "illum" therefore becomes a Phong material, since MakeMaterial picks
    // Lambert only below 2.
    int32_t mIllumination = 2;
    bool mHasShininess = false;
    double mShininess = 0.0;
    bool mHasOpacity = false;
    double mOpacity = 1.0;
    std::string mTextureFile;
    bool mHasTexture = false;
};

KFbxReaderObj::KFbxReaderObj(KFbxSdkManager* manager, int formatId)
    : KFbxReader(manager, formatId) {}

KFbxReaderObj::~KFbxReaderObj() { FileClose(); }

bool KFbxReaderObj::FileOpen(const char* fileName) {
    if (IsFileOpen()) FileClose();
    return OpenFileWithMode(mFile, mFileName, fileName, "rt");
}

// The temporary file is removed whether or not the close succeeded; the result speaks only of the
// close. FileOpen and the destructor also come through here.
bool KFbxReaderObj::FileClose() {
    const bool closed = KFbxCloseNamedFile(mFile, mFileName);
    RemoveTemporaryFile();
    return closed;
}

bool KFbxReaderObj::IsFileOpen() { return mFile.IsOpen(); }

void KFbxReaderObj::Warn(std::string_view text) {
    // Counting goes on past the limit while the text stops growing, so FlushWarnings can say how
    // many were left out: three beyond MAX_WARNINGS end as "3 more warnings".
    if (++mWarningCount <= MAX_WARNINGS) mWarnings.append(text);
}

void KFbxReaderObj::FlushWarnings() {
    if (mWarningCount > MAX_WARNINGS)
        mWarnings += std::to_string(mWarningCount - MAX_WARNINGS) + " more warnings\n";
    if (!mWarnings.empty()) mMessage += mWarnings.c_str();
    mWarnings.clear();
    mWarningCount = 0;
}

// Groups and surfaces both draw their node names through the same mRenaming, so a surface and a
// mesh made under one group name are renamed against each other.
KString KFbxReaderObj::UniqueName(const std::string& name) {
    KFbxObjectNames names(name.c_str());
    mRenaming.Rename(names);
    return names.GetCurrentName();
}

// ----- Read -----

bool KFbxReaderObj::Refuse(std::string_view keyword, std::string_view arguments) {
    // The result is false every time, so ReadStatements can log the statement and end the read in
    // one return.
    std::string line = "Cannot read the statement : ";
    line.append(keyword);
    if (!arguments.empty()) line.append(" ").append(arguments);
    Warn(line.append("\n"));
    return false;
}

bool KFbxReaderObj::Read(KFbxDocument* document) {
    KFbxScene* scene = SceneToRead(document);
    if (!scene) return false;
    if (!mFile.IsOpen()) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    // Without settings the extra parent node is made, the same as the option's default.
    mReferenceNode = mIOSettings ? mIOSettings->GetBoolProp(REFERENCE_NODE_OPTION, true) : true;

    std::string content = ReadAll(mFile);
    std::string reason;
    if (!Text::DecodeText(content, reason)) {
        const std::string line =
            "Cannot read " + std::string(mFileName.GetBuffer()) + ": " + reason;
        mError.SetCodeAndMessage(eFileCorrupted, line.c_str());
        mMessage += (line + "\n").c_str();
        if (KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Error")) {
            message->SetAttribute(KFbxLogMsg::RAW_MESSAGE, line.c_str())
                .SetAttribute(KFbxLogMsg::MESSAGE_ID, "ObjEncoding");
            scene->EmitMessage(message);
        }
        return false;
    }
    // The cursor only views content, and mText only points at this local cursor. ReadSurface needs
    // it to read on past the "surf" line; it is reset below so that no pointer to a dead local
    // remains.
    Text text(content);
    mText = &text;
    const bool read = ReadStatements(*scene);
    mText = nullptr;
    // Done before the result is looked at, so that the warning of a refused statement reaches
    // mMessage even when the read fails.
    FlushWarnings();
    // The materials were already built during the statements, so the library texts are of no
    // further use.
    mMaterialLibraries.clear();
    if (!read) {
        mGroups.clear();
        return false;
    }
    const bool built = BuildScene(*scene);
    // A reader serves one read: its tables go now rather than with the reader.
    mPositions = {};
    mTextureCoordinates = {};
    mNormals = {};
    mParameterVertices = {};
    mColors = {};
    if (!built) return false;
    KFbxMaterialConverter converter(mManager, nullptr);
    // Comes last because it works on the finished scene, where the meshes and surfaces already
    // carry their materials and textures.
    converter.ConnectTexturesToMaterials(scene);
    return true;
}

bool KFbxReaderObj::ReadStatements(KFbxScene& scene) {
    // The running state starts afresh here, so faces before any "g" fall under "default" and have
    // no material, texture or smoothing group.
    mGroupName = "default";
    mSmoothingGroup = 0;
    mMaterial = nullptr;
    mTexture = nullptr;
    mSurfaceType = KFbxObjSurface::eNone;
    mRational = false;
    mDegreeU = mDegreeV = 0;
    std::string keyword, arguments;
    while (mText->NextStatement(keyword, arguments)) {
        // A statement that was found has at least one character in its keyword, so the first one
        // can be read without a test.
        if (keyword[0] == '#') continue;
        if (keyword == "mtllib") {
            ReadMaterialLibraries(arguments);
        } else if (keyword == "usemtl") {
            UseMaterial(arguments);
        } else if (keyword == "g") {
            ReadGroup(arguments);
        } else if (keyword == "s") {
            ReadSmoothingGroup(arguments);
        } else if (keyword == "mg" || keyword == "o" || keyword == "bmat" || keyword == "step") {
            // Merging groups, object names, basis matrices and steps are not kept.
        } else if (keyword == "v" || keyword == "vn" || keyword == "vt" || keyword == "vp") {
            // A vertex that cannot be read ends the whole read. Skipping it would shift the number
            // of every later vertex of its kind, and faces would silently pick the wrong ones.
            if (!ReadVertex(keyword, arguments)) return Refuse(keyword, arguments);
        } else if (keyword == "f") {
            ReadFace(arguments);
        } else if (keyword == "cstype") {
            ReadSurfaceType(arguments);
        } else if (keyword == "deg") {
            ReadDegrees(arguments);
        } else if (keyword == "curv" || keyword == "curv2") {
            // The body of a curve is passed over up to its "end", or its statements would each be
            // reported as unsupported. At the end of the text this loop stops, and so does the
            // outer one.
            while (mText->NextStatement(keyword, arguments) && keyword != "end") {}
        } else if (keyword == "surf") {
            // ReadSurface reads its block into strings of its own, so keyword and arguments still
            // hold the "surf" statement for the message.
            if (!ReadSurface(scene, arguments)) return Refuse(keyword, arguments);
        } else {
            Warn("Object not supported : " + keyword + "\n");
        }
    }
    return true;
}

// ----- Vertex data, groups and faces -----

bool KFbxReaderObj::ReadVertex(std::string_view keyword, std::string_view arguments) {
    // Starts at zero so that missing optional numbers have a value: "vt 0.5" gives (0.5, 0).
    double values[6] = {};
    if (keyword == "v") {
        const int count = Text::ScanDoubles(arguments, values, 6);
        if (count < 3) return false;
        // x y z w, or x y z r g b: a colour after the position leaves the weight at 1.
        const double weight = count == 4 || count == 5 ? values[3] : 1.0;
        if (count == 6) {
            // Keeps mColors either empty or exactly as long as mPositions, which BuildMesh needs
            // to index both alike. If the third vertex is the first with a colour, two whites are
            // filled in and its colour becomes the third item. This has to happen before the
            // position is appended below.
            mColors.resize(mPositions.size(), KFbxColor(1.0, 1.0, 1.0));
            mColors.emplace_back(values[3], values[4], values[5]);
        } else if (!mColors.empty()) {
            mColors.emplace_back(1.0, 1.0, 1.0);
        }
        mPositions.emplace_back(values[0], values[1], values[2], weight);
    } else if (keyword == "vn") {
        if (Text::ScanDoubles(arguments, values, 3) < 3) return false;
        mNormals.emplace_back(values[0], values[1], values[2], 0.0);
    } else if (keyword == "vt") {
        // A third number is accepted but not kept.
        if (Text::ScanDoubles(arguments, values, 3) < 1) return false;
        mTextureCoordinates.emplace_back(values[0], values[1]);
    } else {
        // The third number of a "vp" is 1 unless the statement gives one.
        values[2] = 1.0;
        if (Text::ScanDoubles(arguments, values, 3) < 1) return false;
        mParameterVertices.emplace_back(values[0], values[1], values[2], 0.0);
    }
    return true;
}

void KFbxReaderObj::ReadGroup(std::string_view arguments) {
    if (arguments.empty()) {
        mGroupName = "default";
        return;
    }
    // The whole argument text is one group name, not a list. Only its first blank or tab is
    // replaced: "left arm low" becomes "left_arm low".
    mGroupName.assign(arguments);
    const size_t blank = mGroupName.find_first_of(" \t");
    if (blank != std::string::npos) mGroupName[blank] = '_';
}

void KFbxReaderObj::ReadSmoothingGroup(std::string_view arguments) {
    // A number sets the group and "off" clears it; other text leaves the current group in force.
    int32_t group = 0;
    if (Text::ScanInt(arguments, group))
        mSmoothingGroup = group;
    else if (Text::FirstWord(arguments) == "off")
        mSmoothingGroup = 0;
}

// Turns an OBJ number into a zero-based index, -1 when it names nothing. Positive numbers count
// from 1 and negative ones back from the latest item: with 8 items, 1 gives 0, -1 gives 7, -8
// gives 0, while 0, 9 and -9 give -1.
int32_t KFbxReaderObj::ToIndex(int64_t number, size_t count) {
    const int64_t size = int64_t(count);
    if (number >= 1 && number <= size) return int32_t(number - 1);
    if (number < 0 && -number <= size) return int32_t(size + number);
    return -1;
}

namespace {

// The numbers of a face-vertex token: position, texture coordinate and normal (0 for a
// missing or unreadable part).
struct CornerNumbers {
    int32_t mPosition = 0, mUV = 0, mNormal = 0;
};

// Splits on slashes and drops empty parts, so "5//7" yields the two parts 5 and 7, and only the
// "//" test shows that the second is a normal. "5/6" gives position and texture coordinate,
// "5/6/7" all three. An absent part is an empty view, which does not scan and becomes 0.
CornerNumbers ReadCorner(std::string_view token) {
    std::string_view parts[3];
    int count = 0;
    size_t start = 0;
    while (start <= token.size() && count < 3) {
        size_t slash = token.find('/', start);
        if (slash == std::string_view::npos) slash = token.size();
        if (slash > start) parts[count++] = token.substr(start, slash - start);
        start = slash + 1;
    }
    CornerNumbers numbers;
    const auto number = [](std::string_view part) {
        int32_t value = 0;
        return Text::ScanInt(part, value) ? value : 0;
    };
    numbers.mPosition = number(parts[0]);
    if (token.find("//") != std::string_view::npos) {
        numbers.mNormal = number(parts[1]);
    } else {
        numbers.mUV = number(parts[1]);
        numbers.mNormal = number(parts[2]);
    }
    return numbers;
}

}  // namespace

void KFbxReaderObj::ReadFace(std::string_view arguments) {
    // The words are counted first, and a face with fewer than three is ignored without a warning.
    size_t position = 0;
    int tokens = 0;
    for (size_t p = 0; tokens < 3 && !Text::NextWord(arguments, p).empty();) ++tokens;
    if (tokens < 3) return;
    KFbxObjFace face;
    face.mSmoothingGroup = mSmoothingGroup;
    face.mMaterial = mMaterial;
    face.mTexture = mTexture;
    face.mHasTexture = mTexture != nullptr;
    // These members are scratch space reused from face to face. They must be emptied here, because
    // the returns below can leave corners of an abandoned face in them.
    mCornerPositions.clear();
    mCornerUVs.clear();
    mCornerNormals.clear();
    for (std::string_view token; !(token = Text::NextWord(arguments, position)).empty();) {
        const CornerNumbers numbers = ReadCorner(token);
        // A position of 0 or one that does not read drops the whole face. The group has not been
        // touched yet, so nothing has to be undone.
        if (numbers.mPosition == 0) return;
        // Numbers are resolved now and not at the end, because negative ones count back from the
        // vertices read so far. A positive number for a vertex that comes later is thus out of
        // range, and only that corner is left out.
        const int32_t index = ToIndex(numbers.mPosition, mPositions.size());
        if (index < 0) continue;
        const int32_t uv = ToIndex(numbers.mUV, mTextureCoordinates.size());
        const int32_t normal = ToIndex(numbers.mNormal, mNormals.size());
        // One corner without a normal marks the face, and through AddFace the group, as lacking
        // normals; BuildMesh then makes none for that group.
        if (normal < 0) face.mHasNormals = false;
        if (uv < 0) face.mHasUVs = false;
        mCornerPositions.push_back(index);
        mCornerUVs.push_back(uv);
        mCornerNormals.push_back(normal);
    }
    // Every corner out of range leaves nothing to draw.
    if (mCornerPositions.empty()) return;
    // The group comes into being with its first kept face, so a "g" name that gets no faces makes
    // no node.
    std::unique_ptr<KFbxObjGroup>& group = mGroups[mGroupName];
    if (!group) group = std::make_unique<KFbxObjGroup>();
    group->AddFace(face, mCornerPositions, mCornerUVs, mCornerNormals);
}

// ----- Materials -----

void KFbxReaderObj::ReadMaterialLibraries(std::string_view arguments) {
    // Set by the statement itself, even if no library opens. BuildMesh gives out materials and
    // textures only when it is true.
    mMaterialsUsable = true;
    const std::vector<std::string_view> names = Text::Words(arguments);
    bool allOpened = !names.empty();
    for (std::string_view word : names) {
        const std::string name(word);
        std::string text;
        const KString folder = KFbxPath::GetFolderName(mFileName.GetBuffer());
        // The name is tried as written first, then inside the folder of the OBJ file.
        if (!ReadLibrary(KString(name.c_str()), text) &&
            !ReadLibrary(KFbxPath::Bind(folder.GetBuffer(), name.c_str()), text)) {
            allOpened = false;
            continue;
        }
        MaterialLibrary& library = mMaterialLibraries.emplace_back();
        library.mText = std::move(text);
        // The text has already been moved into its library, so the cursor views it in place. The
        // index keeps offsets rather than pointers: each is the position just after a "newmtl"
        // statement, where FindMaterial resumes. When a name occurs twice in one library, the
        // first entry stays.
        Text statements(library.mText);
        std::string keyword, entry;
        while (statements.NextStatement(keyword, entry))
            if (keyword == "newmtl")
                library.mEntries.try_emplace(std::string(Text::FirstWord(entry)),
                                             statements.Position());
    }
    // A library that does not open leaves the materials of the others usable.
    if (!allOpened) Warn("Unable to load material library\n");
}

void KFbxReaderObj::UseMaterial(std::string_view arguments) {
    const std::string name(Text::FirstWord(arguments));
    if (name.empty()) return;
    const auto known = mMaterials.find(name);
    // Only a material that was really made is reused. A name that failed before is looked up
    // again, so a library named later in the file can still supply it.
    if (known != mMaterials.end() && known->second) {
        mMaterial = known->second;
        mTexture = mTextures[name];
        return;
    }
    KFbxSurfaceMaterial* material = nullptr;
    KFbxTexture* texture = nullptr;
    // A name that no library holds leaves the materials of the others usable.
    if (!FindMaterial(name, material, texture))
        Warn("Unable to read material \"" + name + "\" in .mtl file\n");
    else if (texture)
        mTexturesUsed = true;
    // On failure both are null here, so the following faces get no material instead of keeping
    // that of the previous "usemtl".
    mMaterial = material;
    mTexture = texture;
    mMaterials[name] = material;
    mTextures[name] = texture;
}

bool KFbxReaderObj::FindMaterial(const std::string& name, KFbxSurfaceMaterial*& material,
                                 KFbxTexture*& texture) {
    std::string keyword, arguments;
    // Libraries are searched in the order they were loaded, and the first that has the name
    // decides, even when the material cannot be made from its entry.
    for (const MaterialLibrary& library : mMaterialLibraries) {
        const auto entry = library.mEntries.find(name);
        if (entry == library.mEntries.end()) continue;
        // Starts right behind the entry's "newmtl" statement and runs to the next one or to the
        // end of the text.
        Text text(library.mText, entry->second);
        MaterialValues values;
        while (text.NextStatement(keyword, arguments) && keyword != "newmtl") {
            double numbers[3];
            if (keyword == "Ka" || keyword == "Kd" || keyword == "Ks") {
                // A colour with fewer than three numbers is skipped, and an earlier one in the
                // same entry stays.
                if (Text::ScanDoubles(arguments, numbers, 3) < 3) continue;
                const char kind = keyword[1];
                double* color = kind == 'a'   ? values.mAmbient
                                : kind == 'd' ? values.mDiffuse
                                              : values.mSpecular;
                std::copy(numbers, numbers + 3, color);
                (kind == 'a'   ? values.mHasAmbient
                 : kind == 'd' ? values.mHasDiffuse
                               : values.mHasSpecular) = true;
            } else if (keyword == "illum") {
                int32_t model = 0;
                if (Text::ScanInt(arguments, model)) values.mIllumination = model;
            } else if (keyword == "Ns") {
                if (Text::ScanDoubles(arguments, numbers, 1) == 1) {
                    values.mShininess = numbers[0];
                    values.mHasShininess = true;
                }
            } else if (keyword == "d" || keyword == "Tr") {
                // Both forms are stored as opacity: "d 0.75" and "Tr 0.25" each give 0.75.
                values.mHasOpacity = Text::ScanDoubles(arguments, numbers, 1) == 1;
                // "d" is the opacity, "Tr" the transparency.
                if (values.mHasOpacity)
                    values.mOpacity = keyword == "d" ? numbers[0] : 1.0 - numbers[0];
            } else if (keyword == "map_Kd") {
                // The rest of the statement is taken whole, so a file name with blanks in it stays
                // in one piece.
                values.mTextureFile = arguments;
                values.mHasTexture = true;
            }
        }
        material = MakeMaterial(name, values);
        texture = nullptr;
        if (values.mHasTexture) {
            // The texture is named after the material, not after its image file. BuildMesh looks
            // textures up by this name.
            texture = KFbxTexture::Create(mManager, name.c_str());
            // A relative name is relative to the file's folder.
            const KString folder = KFbxPath::GetFolderName(mFileName.GetBuffer());
            if (texture)
                texture->SetFileName(
                    KFbxTextureFilePath(folder.GetBuffer(), values.mTextureFile.c_str())
                        .GetBuffer());
        }
        return material != nullptr;
    }
    return false;
}

KFbxSurfaceMaterial* KFbxReaderObj::MakeMaterial(const std::string& name,
                                                 const MaterialValues& values) {
    const auto set = [](KFbxProperty& property, const double* color) {
        KFbxDouble3 value;
        std::copy(color, color + 3, value.mData);
        property.Set(&value, eFbxVector);
    };
    const auto setNumber = [](KFbxProperty& property, double number) {
        property.Set(&number, eFbxNumber);
    };
    KFbxSurfaceLambert* lambert = nullptr;
    // Set only for a Phong material, where both pointers name the same object. The shared
    // properties go through lambert, and a null phong makes the specular colour and the shininess
    // be skipped.
    KFbxSurfacePhong* phong = nullptr;
    if (values.mIllumination < 2)
        lambert = KFbxSurfaceLambert::Create(mManager, name.c_str());
    else
        lambert = phong = KFbxSurfacePhong::Create(mManager, name.c_str());
    if (!lambert) return nullptr;
    if (values.mHasAmbient) {
        set(lambert->Ambient, values.mAmbient);
        // A stated colour gets a factor of 1 so that it counts unscaled; the same holds for the
        // diffuse and specular colours below.
        setNumber(lambert->AmbientFactor, 1.0);
    }
    if (values.mHasDiffuse) {
        set(lambert->Diffuse, values.mDiffuse);
        setNumber(lambert->DiffuseFactor, 1.0);
    }
    if (phong && values.mHasSpecular) {
        set(phong->Specular, values.mSpecular);
        setNumber(phong->SpecularFactor, 1.0);
    }
    if (phong && values.mHasShininess) setNumber(phong->Shininess, values.mShininess);
    if (values.mHasOpacity) {
        // Transparency is a white colour scaled by what the opacity leaves: an opacity of 0.75
        // gives a factor of 0.25.
        const double white[3] = {1.0, 1.0, 1.0};
        set(lambert->TransparentColor, white);
        setNumber(lambert->TransparencyFactor, 1.0 - values.mOpacity);
    }
    return lambert;
}

// ----- Surfaces -----

void KFbxReaderObj::ReadSurfaceType(std::string_view arguments) {
    // The order must follow EType, whose value is the index here plus one: "bspline" at index 2
    // becomes eBSpline, 3.
    static constexpr const char* TYPES[] = {"bmatrix", "bezier", "bspline", "cardinal", "taylor"};
    const std::vector<std::string_view> words = Text::Words(arguments);
    size_t type = 0;
    if (!words.empty() && words[0] == "rat") {
        mRational = true;
        type = 1;
    }
    // "rat" with no kind after it, like a kind that is not in the table, leaves the surface type
    // as it was.
    if (type >= words.size()) return;
    for (int i = 0; i < 5; ++i)
        if (words[type] == TYPES[i]) mSurfaceType = i + 1;
}

void KFbxReaderObj::ReadDegrees(std::string_view arguments) {
    const std::vector<std::string_view> words = Text::Words(arguments);
    // A word that does not scan keeps the earlier degree, and with a single word the v degree is
    // unchanged.
    if (words.size() > 0) Text::ScanInt(words[0], mDegreeU);
    if (words.size() > 1) Text::ScanInt(words[1], mDegreeV);
}

void KFbxReaderObj::ReadParameters(KFbxObjSurface& surface, std::string_view arguments) {
    const std::vector<std::string_view> words = Text::Words(arguments);
    if (words.size() < 2) return;
    // The first letter picks the direction. Values are appended, so several "parm" statements for
    // one direction build up a single knot list.
    std::vector<double>* values = words[0][0] == 'u'   ? &surface.mUValues
                                  : words[0][0] == 'v' ? &surface.mVValues
                                                       : nullptr;
    if (!values) return;
    double previous = 0.0;
    for (size_t i = 1; i < words.size(); ++i) {
        // An unreadable word repeats the value before it instead of being dropped: "u 0 0 x 1"
        // gives 0 0 0 1. The number of knots matters, because CreateNurb derives the number of
        // control points from it.
        double value = previous;
        if (Text::ScanDoubles(words[i], &value, 1) != 1) value = previous;
        values->push_back(value);
        previous = value;
    }
}

bool KFbxReaderObj::ReadSurface(KFbxScene& scene, std::string_view arguments) {
    // The only case that returns false, and it ends the whole read. A surface that merely cannot
    // be converted is left out, and reading goes on.
    if (mSurfaceType == KFbxObjSurface::eNone) return false;
    KFbxObjSurface surface;
    surface.mType = mSurfaceType;
    surface.mRational = mRational;
    surface.mDegreeU = mDegreeU;
    surface.mDegreeV = mDegreeV;
    surface.mMaterial = mMaterial;
    surface.mTexture = mTexture;
    const std::vector<std::string_view> tokens = Text::Words(arguments);
    if (tokens.size() >= 4) {
        for (int i = 0; i < 4; ++i)
            Text::ScanDoubles(tokens[size_t(i)], &surface.mParameterRange[i], 1);
        for (size_t i = 4; i < tokens.size(); ++i) {
            const CornerNumbers numbers = ReadCorner(tokens[i]);
            // A number of 0 or an unreadable word ends the list, while an out-of-range number
            // loses just its own point. CreateNurb then compares what remains with the count the
            // knots call for.
            if (numbers.mPosition == 0) break;
            const int32_t index = ToIndex(numbers.mPosition, mPositions.size());
            if (index >= 0) surface.mControlPoints.push_back(index);
        }
    }
    surface.mControlPointCount = int32_t(surface.mControlPoints.size());
    std::string keyword, text;
    bool ended = false;
    // Consumes the block through the shared cursor. Statements other than "parm" are passed over,
    // and a block that the text cuts off before "end" gives no surface.
    while (!ended && mText->NextStatement(keyword, text)) {
        if (keyword == "parm") ReadParameters(surface, text);
        ended = keyword == "end";
    }
    if (!ended) return true;
    KFbxNode* node = KFbxNode::Create(mManager, UniqueName(mGroupName).GetBuffer());
    if (!node) return true;
    if (KFbxNurb* nurb = CreateNurb(*node, surface)) {
        node->SetNodeAttribute(nurb);
        // Surfaces go directly under the root node while the file is still being read, not under
        // the extra parent that BuildScene may make for the groups.
        scene.GetRootNode()->AddChild(node);
    } else {
        // The node was not added to the scene, so it has to be destroyed here.
        node->Destroy();
    }
    return true;
}

KFbxNurb* KFbxReaderObj::CreateNurb(KFbxNode& node, const KFbxObjSurface& surface) {
    // Only rational B-splines are converted; for other kinds the caller discards the node.
    if (surface.mType != KFbxObjSurface::eBSpline || !surface.mRational) return nullptr;
    if (surface.mDegreeU < 0 || surface.mDegreeV < 0) return nullptr;
    // A B-spline has as many knots as control points plus degree plus one, so 8 knots of degree 3
    // mean 4 points. With 4 in each direction the surface must list exactly 16 control points, or
    // it is not built.
    const int64_t countU = int64_t(surface.mUValues.size()) - surface.mDegreeU - 1;
    const int64_t countV = int64_t(surface.mVValues.size()) - surface.mDegreeV - 1;
    if (countU < 1 || countV < 1 || countU * countV != int64_t(surface.mControlPoints.size()))
        return nullptr;
    KFbxNurb* nurb = KFbxNurb::Create(mManager, "");
    if (!nurb) return nullptr;
    // The OBJ u direction is the NURBS' V direction.
    nurb->SetOrder(surface.mDegreeV + 1, surface.mDegreeU + 1);
    nurb->InitControlPoints(int(countV), 2, int(countU), 2);
    nurb->SetStep(3, 3);
    double* uKnots = nurb->GetUKnotVector();
    double* vKnots = nurb->GetVKnotVector();
    KFbxVector4* points = nurb->GetControlPoints();
    // The copies below write through raw pointers, so the sizes the surface really allocated are
    // compared first. They are crosswise, as the directions are exchanged.
    if (!uKnots || !vKnots || !points ||
        nurb->GetStoredUKnotCount() != int(surface.mVValues.size()) ||
        nurb->GetStoredVKnotCount() != int(surface.mUValues.size()) ||
        nurb->GetControlPointsCount() != int(countU * countV)) {
        nurb->Destroy();
        return nullptr;
    }
    std::copy(surface.mVValues.begin(), surface.mVValues.end(), uKnots);
    std::copy(surface.mUValues.begin(), surface.mUValues.end(), vKnots);
    // The file lists points with u running fastest, whereas here the v position runs fastest. With
    // countU 4 and countV 3, point 1 goes to 0 + 1 * 3 = 3 and point 4 to 1 + 0 * 3 = 1.
    for (int64_t k = 0; k < countU * countV; ++k)
        points[k / countU + (k % countU) * countV] =
            mPositions[size_t(surface.mControlPoints[size_t(k)])];
    if (surface.mMaterial) nurb->AddMaterial(surface.mMaterial, 0, &node);
    if (surface.mTexture) {
        // The texture directions are exchanged to go with the exchanged surface directions.
        surface.mTexture->SetSwapUV(true);
        nurb->AddTexture(surface.mTexture);
    }
    return nurb;
}

// ----- The scene -----

bool KFbxReaderObj::BuildScene(KFbxScene& scene) {
    KFbxNode* parent = scene.GetRootNode();
    if (mReferenceNode) {
        const KString name = KFbxPath::GetFileName(mFileName.GetBuffer(), false) + "_root";
        KFbxNode* reference = KFbxNode::Create(mManager, name.GetBuffer());
        // If the extra node cannot be made, the groups go directly under the root node.
        if (reference) {
            parent->AddChild(reference);
            parent = reference;
        }
    }
    bool built = true;
    for (const auto& [name, group] : mGroups) {
        KFbxNode* node = KFbxNode::Create(mManager, UniqueName(name).GetBuffer());
        if (!node) {
            // Stops at the first failure; the nodes of earlier groups stay in the scene although
            // the read reports false.
            built = false;
            break;
        }
        KFbxMesh* mesh = BuildMesh(*group);
        if (!mesh) {
            // Not yet attached to a parent, so it is destroyed here.
            node->Destroy();
            built = false;
            break;
        }
        node->SetNodeAttribute(mesh);
        // Applies to every group's node once any "usemtl" found a texture, whether or not that
        // group uses it.
        if (mTexturesUsed) node->SetShading(5);
        parent->AddChild(node);
    }
    mGroups.clear();
    return built;
}

// Gives every corner a control point of its own, so positions are not shared between faces: a cube
// of six quads gets 24 points, not 8. Normals, colours and texture coordinates can then be filled
// with the same running corner number.
KFbxMesh* KFbxReaderObj::BuildMesh(const KFbxObjGroup& group) {
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
    if (!mesh) return nullptr;
    mesh->InitControlPoints(int(group.mPositionIndices.size()));
    mesh->InitMaterialIndices(E::MappingAllSame);
    // Decided by the whole file, not by the group: once there is any "vt", corners without a
    // coordinate get (0, 0).
    const bool uvs = !mTextureCoordinates.empty();
    if (uvs) {
        // One coordinate a corner, each indexed by its corner number.
        mesh->InitTextureUVIndices(E::MappingByPolygonVertex);
        mesh->InitTextureUV(0);
    }
    if (group.mAnyTextured) {
        mesh->InitTextureIndices(E::MappingByPolygon);
        if (!group.mAllTextured) {
            // Faces without a texture use index 0, so in a mixed group this transparent
            // placeholder is added before the real textures.
            if (KFbxTexture* empty = KFbxTexture::Create(mManager, "_empty_")) {
                empty->SetDefaultAlpha(0.0);
                mesh->AddTexture(empty);
            }
        }
    }
    KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
    // Requires a normal at every corner of the group, which is why the loop below can use the
    // normal indices without testing for -1.
    if (group.mAllNormals) {
        mesh->InitNormals();
        KFbxLayerElementNormal* element = mesh->GetLayer(0)->GetNormals();
        element->SetMappingMode(E::MappingByPolygonVertex);
        element->SetReferenceMode(E::ReferenceDirect);
        mesh->GetNormals(&normals);
        // Emptied here because CornerArray sets the final size further down.
        normals->Clear();
    }
    KFbxLayerElementArrayTemplate<KFbxColor>* colors = nullptr;
    if (!mColors.empty() && mesh->GetLayer(0)) {
        if (auto* element = KFbxLayerElementVertexColor::Create(mesh, "")) {
            element->SetMappingMode(E::MappingByPolygonVertex);
            element->SetReferenceMode(E::ReferenceDirect);
            mesh->GetLayer(0)->SetVertexColors(element);
            colors = &element->GetDirectArray();
        }
    }
    // Each distinct material, by address, and each distinct texture, by name, is added to the mesh
    // once; later faces find its index here.
    std::unordered_map<KFbxSurfaceMaterial*, int> materialIndices;
    std::unordered_map<std::string, int> textureIndices;
    KFbxVector4* points = mesh->GetControlPoints();
    // One item a corner in each per-corner array: sized once and filled in place, rather than
    // grown item by item.
    const int cornerCount = int(group.mPositionIndices.size());
    CornerArray<KFbxVector4> cornerNormals(normals, cornerCount);
    CornerArray<KFbxColor> cornerColors(colors, cornerCount);
    KFbxLayerElementUV* uvElement = uvs ? mesh->GetLayer(0)->GetUVs() : nullptr;
    CornerArray<KFbxVector2> cornerUVs(uvElement ? &uvElement->GetDirectArray() : nullptr,
                                       cornerCount);
    // A corner's own coordinate is its index, where the element is indexed by corner.
    const bool indexedUVs = uvElement && uvElement->GetMappingMode() == E::MappingByPolygonVertex &&
                            uvElement->GetReferenceMode() == E::ReferenceIndexToDirect;
    CornerArray<int> cornerUVIndices(indexedUVs ? &uvElement->GetIndexArray() : nullptr,
                                     cornerCount);
    // Numbers the corners in output order, by smoothing group and not by file order. If a triangle
    // of group 2 comes before a quad of group 1, the quad takes 0 to 3 and the triangle 4 to 6.
    int n = 0;
    for (const auto& [smoothingGroup, faces] : group.mFacesBySmoothingGroup) {
        for (int32_t f : faces) {
            const KFbxObjFace& face = group.mFaces[size_t(f)];
            int material = 0, texture = 0;
            if (mMaterialsUsable && face.mMaterial) {
                auto [entry, added] = materialIndices.try_emplace(face.mMaterial, 0);
                if (added)
                    entry->second =
                        std::max(0, mesh->AddMaterial(face.mMaterial, 0, nullptr, true));
                material = entry->second;
            }
            if (mMaterialsUsable && face.mTexture) {
                const std::string name = face.mTexture->GetName();
                auto [entry, added] = textureIndices.try_emplace(name, 0);
                if (added) {
                    // The mesh is asked first, so a texture it already holds under that name is
                    // not added again.
                    entry->second = mesh->GetTextureIndex(name.c_str());
                    if (entry->second < 0) entry->second = mesh->AddTexture(face.mTexture);
                }
                texture = entry->second;
            }
            mesh->BeginPolygon(material, texture, -1, true);
            for (int32_t c = 0; c < face.mVertexCount; ++c, ++n) {
                // Where the corner lies in the group's arrays; this differs from n as soon as the
                // smoothing groups are out of file order.
                const size_t corner = size_t(face.mFirstCorner + c);
                const size_t position = size_t(group.mPositionIndices[corner]);
                points[n] = mPositions[position];
                // The position index serves for the colour too, as ReadVertex keeps the two tables
                // equally long.
                if (colors) cornerColors.Set(n, mColors[position]);
                if (normals) cornerNormals.Set(n, mNormals[size_t(group.mNormalIndices[corner])]);
                if (uvs) {
                    const int32_t uv = group.mUVIndices[corner];
                    cornerUVs.Set(n,
                                  uv < 0 ? KFbxVector2(0.0, 0.0) : mTextureCoordinates[size_t(uv)]);
                }
                // Does nothing unless the coordinates are indexed by corner, because the array is
                // then empty of storage.
                cornerUVIndices.Set(n, n);
                mesh->AddPolygon(n);
            }
        }
    }
    return mesh;
}

}  // namespace QOR::Fbx
