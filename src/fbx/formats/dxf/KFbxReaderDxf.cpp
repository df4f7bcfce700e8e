/*
 * Turns the text of a DXF drawing into nodes, meshes and Lambert materials under a scene's root.
 * The whole file is held in mText and split once into code and value groups, which Peek and Next
 * then walk through one shared cursor. Read follows the sections: layer colours are collected
 * first, the place of the blocks is noted, and the entities go to one of three modes that make
 * nodes per layer, per entity or per block. Faces gather in a Geometry buffer that BuildMesh
 * copies into a mesh. A block reference moves the cursor and the base point to the block, reads it
 * there and puts both back, so code that moves either must restore it.
 */
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/io/KFbxNamedFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObjectNames.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// A line holds at most this many characters; the rest of a longer line is the next line.
constexpr size_t LINE_LIMIT = 1239;
// In drawing units and per axis, not as a distance. Cell derives its width from this value, so the
// search in Weld and the test in Agree change together.
constexpr double TOLERANCE = 1e-6;
// Block references nest at most this deep.
constexpr size_t MAX_BLOCK_DEPTH = 64;
// Later warnings are still counted, but their text is dropped, so a badly damaged drawing cannot
// grow the message without bound.
constexpr int MAX_WARNINGS = 100;

// The blanks of the "C" locale, tested inline: the parser asks twice for every byte of the
// file, and the library's test is a call through the locale's table.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "%d": leading blanks, a sign and digits; false (the value unchanged) without digits.
bool ToInt(std::string_view text, int& value) {
    // Characters after the digits are ignored, so "12abc" gives 12, while "abc" or a lone "-"
    // gives false. Numbers out of range saturate instead of wrapping.
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || !IsDigit(text[at])) return false;
    int64_t number = 0;
    // Capping at 2^32 on each digit keeps the product far inside 64 bits however many digits
    // follow. "99999999999" stays at 4294967296 here and the clamp below makes it INT32_MAX; with
    // a minus sign it becomes INT32_MIN.
    for (; at < text.size() && IsDigit(text[at]); ++at)
        number = std::min<int64_t>(number * 10 + (text[at] - '0'), int64_t(1) << 32);
    if (negative) number = -number;
    value = int(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
    return true;
}

// "%lf", locale-free; false (the value unchanged) when nothing converts.
bool ToDouble(std::string_view text, double& value) {
    // from_chars takes a minus sign but no plus sign, so "+2.5" would not convert without this. It
    // skips no blanks either; the callers pass single words cut out by Parse.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number out of the range of a double counts as not converted too, and the caller keeps the
    // value it had.
    if (error != std::errc() || end == text.data()) return false;
    value = number;
    return true;
}

// Compares x, y and z and ignores the fourth component. The test is written as "not within" so
// that a NaN coordinate agrees with nothing, not even itself. Agreement does not carry over: a may
// agree with b and b with c while a and c differ by almost twice the tolerance.
bool Agree(const KFbxVector4& a, const KFbxVector4& b) {
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= TOLERANCE)) return false;
    return true;
}

// The welding cell of a coordinate: cells twice the tolerance wide, so that points that agree
// lie in the same or a neighbouring cell. Coordinates too large (or not finite) share one cell.
int64_t Cell(double value) {
    // Rounds down, not towards zero, so that the cells on both sides of 0 have the same width:
    // 5e-6 lies in cell 2 and -1e-6 in cell -1.
    const double scaled = std::floor(value / (2.0 * TOLERANCE));
    // The negated comparison also catches NaN. The limit is reached at coordinates of about 2e9,
    // and the shared number is one that no ordinary cell can have, which Weld uses to recognise
    // it.
    if (!(std::fabs(scaled) < 1e15)) return INT64_MAX / 2;
    return int64_t(scaled);
}

// Different cells may yield the same key. That costs time only, since Weld compares the points
// themselves before it takes one. The unsigned casts make negative cell numbers and the
// overflowing products well defined.
uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    uint64_t key = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    key ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (key << 6) + (key >> 2);
    key ^= uint64_t(z) * 0x165667B19E3779F9ull + (key << 6) + (key >> 2);
    return key;
}

// The table slot of a cell key: the key's bits mixed down, since the keys of a regular grid
// share their low bits.
size_t SlotOf(uint64_t key, size_t mask) {
    // The mask is the table size less one, which selects a slot only because the size is a power
    // of two.
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return size_t(key) & mask;
}

}  // namespace

// ----- Geometry buffers -----

int32_t KFbxReaderDxf::Geometry::CellHead(uint64_t key) const {
    // Returns the newest point filed under the key, or -1; the others follow through mNext. A head
    // of -1 marks an empty slot, and as cells are never removed, the first empty slot proves that
    // the key is absent. The probe ends because AddToCell keeps empty slots in the table.
    if (mCellHeads.empty()) return -1;
    const size_t mask = mCellHeads.size() - 1;
    for (size_t slot = SlotOf(key, mask); mCellHeads[slot] >= 0; slot = (slot + 1) & mask)
        if (mCellKeys[slot] == key) return mCellHeads[slot];
    return -1;
}

// Files a point that already has its entry in mNext. The table maps a cell key to the head of a
// linked list of point indices, so the number of slots depends on the occupied cells and not on
// the points.
void KFbxReaderDxf::Geometry::AddToCell(uint64_t key, int32_t index) {
    // At most half full: a lookup stops at an empty slot after a probe or two.
    if ((mCellsUsed + 1) * 2 > mCellHeads.size()) {
        // Starts at 64 slots and doubles, which keeps the size a power of two. With 32 cells in 64
        // slots the next call sees 33 * 2 > 64 and moves to 128.
        std::vector<uint64_t> keys(std::max<size_t>(64, mCellHeads.size() * 2));
        std::vector<int32_t> heads(keys.size(), -1);
        const size_t mask = keys.size() - 1;
        for (size_t old = 0; old < mCellHeads.size(); ++old) {
            if (mCellHeads[old] < 0) continue;
            // The slot depends on the mask, so each cell is placed anew. Keys in the old table are
            // distinct, so looking for an empty slot is enough. The lists in mNext hold point
            // indices and stay valid.
            size_t slot = SlotOf(mCellKeys[old], mask);
            while (heads[slot] >= 0) slot = (slot + 1) & mask;
            keys[slot] = mCellKeys[old];
            heads[slot] = mCellHeads[old];
        }
        mCellKeys.swap(keys);
        mCellHeads.swap(heads);
    }
    const size_t mask = mCellHeads.size() - 1;
    size_t slot = SlotOf(key, mask);
    while (mCellHeads[slot] >= 0 && mCellKeys[slot] != key) slot = (slot + 1) & mask;
    if (mCellHeads[slot] < 0) {
        mCellKeys[slot] = key;
        ++mCellsUsed;
    }
    // The point goes in front of its cell's list, so the link to the old head must be stored
    // before the head is replaced.
    mNext[size_t(index)] = mCellHeads[slot];
    mCellHeads[slot] = index;
}

// Adds the point even when an equal one exists, yet files it in the table, so that a later Weld
// can find it. mPoints and mNext grow together, and both must do so before AddToCell writes the
// link at this index.
int32_t KFbxReaderDxf::Geometry::Append(const KFbxVector4& point) {
    const int32_t index = int32_t(mPoints.size());
    mPoints.push_back(point);
    mNext.push_back(-1);
    AddToCell(CellKey(Cell(point[0]), Cell(point[1]), Cell(point[2])), index);
    return index;
}

// Gives the index of a stored point that agrees with this one, or stores it as a new point.
// Without welding each corner gets a point of its own.
int32_t KFbxReaderDxf::Geometry::Weld(const KFbxVector4& point, bool weld) {
    if (!weld) return Append(point);
    const int64_t cx = Cell(point[0]), cy = Cell(point[1]), cz = Cell(point[2]);
    // A point within the tolerance lies in this cell or in the neighbour on the side of the
    // cell's nearer boundary (both near the middle), axis by axis.
    struct Steps {
        int64_t mSteps[3] = {0, 0, 0};
        int mCount = 1;
    };
    const auto steps = [](double value, int64_t cell) {
        // The first step is 0, the cell itself; neighbours are added behind it, so an axis has one
        // to three steps. The shared cell of huge or non-finite coordinates has no meaningful
        // neighbours.
        Steps out;
        if (cell == INT64_MAX / 2) return out;
        // The offset runs from 0 to 2e-6. At 0.4e-6 only the cell below is added, because a match
        // can lie down to -0.6e-6 but no higher than 1.4e-6, which is still this cell. At 1e-6
        // both neighbours are added; the overlap of the two limits leaves some room for rounding.
        const double offset = value - double(cell) * (2.0 * TOLERANCE);
        if (offset < 1.01 * TOLERANCE) out.mSteps[out.mCount++] = -1;
        if (offset > 0.99 * TOLERANCE) out.mSteps[out.mCount++] = 1;
        return out;
    };
    const Steps sx = steps(point[0], cx), sy = steps(point[1], cy), sz = steps(point[2], cz);
    // When several stored points agree, the lowest index wins, so the result depends neither on
    // the order in which cells are visited nor on the order within a list.
    int32_t found = -1;
    for (int ix = 0; ix < sx.mCount; ++ix)
        for (int iy = 0; iy < sy.mCount; ++iy)
            for (int iz = 0; iz < sz.mCount; ++iz) {
                const int64_t dx = sx.mSteps[ix], dy = sy.mSteps[iy], dz = sz.mSteps[iz];
                for (int32_t index = CellHead(CellKey(cx + dx, cy + dy, cz + dz)); index >= 0;
                     index = mNext[size_t(index)])
                    if ((found < 0 || index < found) && Agree(mPoints[size_t(index)], point))
                        found = index;
            }
    return found >= 0 ? found : Append(point);
}

// ----- Life -----

KFbxReaderDxf::KFbxReaderDxf(KFbxSdkManager* manager, int formatId)
    : KFbxReader(manager, formatId) {}

KFbxReaderDxf::~KFbxReaderDxf() { FileClose(); }

// An open file is closed first, so one reader can be opened again and again without a separate
// FileClose.
bool KFbxReaderDxf::FileOpen(const char* fileName) {
    if (IsFileOpen()) FileClose();
    return OpenFileWithMode(mFile, mFileName, fileName, "rb");
}

bool KFbxReaderDxf::FileClose() {
    const bool closed = KFbxCloseNamedFile(mFile, mFileName);
    return closed;
}

bool KFbxReaderDxf::IsFileOpen() { return mFile.IsOpen(); }

void KFbxReaderDxf::Warn(const std::string& text) {
    if (++mWarningCount <= MAX_WARNINGS) mMessage += (text + "\n").c_str();
}

// One mRenaming serves layers, entities and blocks alike, so all of their names pass through the
// same record.
std::string KFbxReaderDxf::UniqueName(const std::string& name) {
    KFbxObjectNames names(name.c_str());
    mRenaming.Rename(names);
    return names.GetCurrentName().GetBuffer();
}

// ----- Groups -----

// Splits the text into groups. A value is the first word of its line (the one before when the
// line has none); a code line without a number keeps the code before. A group whose second
// line has no line end is not complete and is not kept.
bool KFbxReaderDxf::Parse() {
    // The stored groups are offsets into mText, so the text must not change while groups are in
    // use.
    const std::string& text = mText;
    size_t at = 0;
    const auto readLine = [&](std::string_view& line) {
        if (at >= text.size()) return false;
        const size_t limit = std::min(text.size() - at, LINE_LIMIT);
        const size_t end = text.find('\n', at);
        // A line of 1239 characters or more is cut, and one of exactly 1239 is followed by an
        // empty line, since its line end is still to be read. This shifts which lines count as
        // codes and which as values.
        if (end == std::string::npos || end - at >= limit) {
            // The remainder fits in one line but has no line end, so it is dropped. A longer
            // remainder is still handed out in pieces.
            if (end == std::string::npos && at + limit >= text.size()) return false;
            line = std::string_view(text).substr(at, limit);
            at += limit;
            return true;
        }
        line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        return true;
    };
    // One group for every two lines.
    mGroups.reserve(mGroups.size() + size_t(std::count(text.begin(), text.end(), '\n')) / 2 + 1);
    // Code and value live outside the loop because a line without a number or a word takes over
    // what the group before had.
    int code = 0;
    std::string_view value;
    std::string_view codeLine, valueLine;
    while (readLine(codeLine) && readLine(valueLine)) {
        ToInt(codeLine, code);
        size_t begin = 0;
        while (begin < valueLine.size() && IsBlank(valueLine[begin])) ++begin;
        size_t end = begin;
        while (end < valueLine.size() && !IsBlank(valueLine[end])) ++end;
        if (end > begin) value = valueLine.substr(begin, end - begin);
        // Before the first word the view has no data pointer, so no difference may be taken from
        // it; the offset 0 with length 0 stands for the empty value.
        const uint64_t offset = value.empty() ? 0 : uint64_t(value.data() - text.data());
        // The offset is split into 32 low and 16 high bits to keep the record small, as there is
        // one for every two lines. A value is part of one line, at most 1239 characters, so its
        // length fits in 16 bits.
        mGroups.push_back(
            {int32_t(code), uint32_t(offset), uint16_t(offset >> 32), uint16_t(value.size())});
    }
    return true;
}

// A spent budget looks like the end of the file, which makes every nested loop stop without a test
// of its own.
bool KFbxReaderDxf::AtEnd() const { return mPosition >= mGroups.size() || mBudgetSpent; }

KFbxReaderDxf::Group KFbxReaderDxf::GroupAt(size_t index) const {
    const StoredGroup& stored = mGroups[index];
    const uint64_t offset = uint64_t(stored.mOffsetHigh) << 32 | stored.mOffsetLow;
    return {stored.mCode, std::string_view(mText).substr(size_t(offset), stored.mLength)};
}

// Looks at the next group without consuming it or charging the budget. The pointer leads to
// mPeeked, which the next call overwrites. Entity loops use it to stop in front of a group with
// code 0, as that group begins the next entity.
const KFbxReaderDxf::Group* KFbxReaderDxf::Peek() const {
    if (AtEnd()) return nullptr;
    mPeeked = GroupAt(mPosition);
    return &mPeeked;
}

// On success the pointer leads to mCurrent, which every later call overwrites, so callers must
// test or copy a value before they read on. On failure the pointer is left alone: loops that peek
// first and ignore the result still hold a valid group, and their next Peek ends them.
bool KFbxReaderDxf::Next(const Group*& group) {
    if (AtEnd()) return false;
    // A block is read again for each reference to it, so nested references can multiply the work.
    // A file of 1000 groups may have 64000 + 1048576 = 1112576 groups read.
    if (++mGroupsRead > mGroupBudget) {
        mBudgetSpent = true;
        Warn("The block references of the drawing nest too often; the read stops");
        return false;
    }
    mCurrent = GroupAt(mPosition++);
    group = &mCurrent;
    return true;
}

// ----- Read -----

bool KFbxReaderDxf::Read(KFbxDocument* document) {
    KFbxScene* scene = SceneToRead(document);
    if (!scene) return false;
    if (!mFile.IsOpen()) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    // Without settings the derivation is 0, and both welding and the reference node are on.
    mObjectDerivation = mIOSettings ? mIOSettings->GetEnumProp(OBJECT_DERIVATION_OPTION, 0) : 0;
    mWeldVertices = mIOSettings ? mIOSettings->GetBoolProp(WELD_VERTICES_OPTION, true) : true;
    mReferenceNode = mIOSettings ? mIOSettings->GetBoolProp(REFERENCE_NODE_OPTION, true) : true;

    mGroups.clear();
    mText.clear();
    // Sized once to the file, so that the text is not moved (and held twice) as it grows.
    std::error_code error;
    // The size is only a hint for the reservation. When it cannot be had, the read goes on and the
    // text grows as needed.
    const auto size = std::filesystem::file_size(mFileName.GetBuffer(), error);
    if (!error && size < mText.max_size()) mText.reserve(size_t(size));
    char buffer[1 << 16];
    for (size_t read; (read = mFile.Read(buffer, sizeof buffer)) > 0;) mText.append(buffer, read);
    mPosition = 0;
    Parse();
    // Every reference reads its block again; the budget bounds the whole read.
    mGroupBudget = uint64_t(mGroups.size()) * 64 + (1u << 20);

    KFbxNode* parent = scene->GetRootNode();
    if (mReferenceNode) {
        if (KFbxNode* root = KFbxNode::Create(mManager, "Fbx_Root")) {
            parent->AddChild(root);
            KFbxDouble3 rotation;
            // Ninety degrees about X undoes Convert: the drawing's point (1, 2, 3) is stored as
            // (1, 3, -2), and this turn brings it back to (1, 2, 3).
            rotation.mData[0] = 90.0;
            root->LclRotation.Set(&rotation, eFbxVector);
            parent = root;
        }
    }
    // Points are stored Y-up and the reference node stands the drawing Z-up again. The scene
    // declares whichever the geometry ends in, so that a conversion to another axis system
    // turns it the right way.
    using A = KFbxAxisSystem;
    if (KFbxGlobalSettings* settings = scene->GetGlobalSettings())
        settings->SetAxisSystem(parent != scene->GetRootNode()
                                    ? A(A::eZAxis, -A::eParityOdd, A::eRightHanded)
                                    : A(A::eYAxis, A::eParityOdd, A::eRightHanded));
    const Group* group = nullptr;
    // Entities need the layer colours, so a TABLES section counts only when it comes before
    // ENTITIES. The ENTITIES section ends the read, and its mode's result is the result of Read. A
    // drawing that reaches EOF without entities is a success; one that simply stops is a failure.
    while (Next(group)) {
        if (group->mValue == "EOF") return true;
        if (group->mCode != 0 || group->mValue != "SECTION") continue;
        if (!Next(group)) break;
        if (group->mCode != 2) continue;
        if (group->mValue == "TABLES") {
            ReadTables();
        } else if (group->mValue == "BLOCKS") {
            // Only the position is kept. Blocks are read when a reference asks for them, and
            // FindBlock searches for the section itself if this was not reached.
            mBlocksPosition = mPosition;
        } else if (group->mValue == "ENTITIES") {
            switch (mObjectDerivation) {
                case BY_LAYER:
                    return ReadEntitiesByLayer(parent);
                case BY_ENTITY:
                    return ReadEntitiesByEntity(parent);
                case BY_BLOCK:
                    return ReadEntitiesByBlock(parent, "ENTITIES");
                default:
                    return false;
            }
        }
    }
    return false;
}

bool KFbxReaderDxf::ReadTables() {
    const Group* group = nullptr;
    while (Next(group)) {
        if (group->mCode != 0) continue;
        if (group->mValue == "ENDSEC") return true;
        if (group->mValue != "TABLE") continue;
        if (!Next(group)) return false;
        // Other tables are walked through to their ENDTAB with their entries ignored.
        const bool layers = group->mCode == 2 && group->mValue == "LAYER";
        std::string name;
        bool named = false;
        int colour = 0;
        while (Next(group)) {
            if (group->mCode != 0) continue;
            if (group->mValue == "ENDTAB") break;
            if (!layers || group->mValue != "LAYER") continue;
            // Stops in front of the next group with code 0, so that the loop outside sees the
            // following LAYER or ENDTAB.
            for (const Group* entry = Peek(); entry && entry->mCode != 0; entry = Peek()) {
                Next(entry);
                if (entry->mCode == 2) {
                    name = entry->mValue;
                    named = true;
                } else if (entry->mCode == 62) {
                    ToInt(entry->mValue, colour);
                }
            }
            // A name that appears twice keeps the later colour. The sign is stored too: a negative
            // number hides the layer in the layer mode and is removed by EntityColor.
            if (named) mLayers[name] = colour;
        }
    }
    return false;
}

// ----- Colours and materials -----

void KFbxReaderDxf::ColorIndexToRGB(int index, KFbxColor& color) {
    static constexpr double BASIC[][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
    // Red in quarters over 24 hues; green and blue read the same ring 16 and 8 places on. Index 30
    // is hue 2, where red is 4/4, green is entry 18 or 2/4, and blue is entry 10 or 0, giving the
    // orange (1, 0.5, 0).
    static constexpr int STEPS[24] = {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    static constexpr double SHADES[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    double rgb[3] = {color.mRed, color.mGreen, color.mBlue};
    if (index >= 1 && index <= 7) {
        std::copy(BASIC[index - 1], BASIC[index - 1] + 3, rgb);
    } else if (index == 8 || index == 9) {
        std::fill(rgb, rgb + 3, index == 8 ? 0.502 : 0.753);
    } else if (index >= 250 && index <= 255) {
        // Six even greys, from 0.33 at 250 to 1.0 at 255.
        std::fill(rgb, rgb + 3, 0.33 + 0.134 * (index - 250));
    } else if (index >= 10 && index <= 249) {
        const int h = (index - 10) / 10;
        rgb[0] = STEPS[h] / 4.0;
        rgb[1] = STEPS[(h + 16) % 24] / 4.0;
        rgb[2] = STEPS[(h + 8) % 24] / 4.0;
        for (double& c : rgb) {
            // Odd indices go halfway to white before they are darkened. Index 35 starts as (1,
            // 0.5, 0), becomes (1, 0.75, 0.5), and with the shade 0.5 ends as (0.5, 0.375, 0.25).
            if (index % 2 == 1) c += (1.0 - c) / 2.0;
            c *= SHADES[(index % 10) / 2];
        }
    } else {
        // Every other index, 0 included, is black.
        rgb[0] = rgb[1] = rgb[2] = 0.0;
    }
    color.mRed = rgb[0];
    color.mGreen = rgb[1];
    color.mBlue = rgb[2];
}

// Makes the material of an index on first use and hands out the same one afterwards, so nodes
// share it. Null is returned for an index outside 0 to 255 or when creation fails; a failure is
// not remembered and is tried again.
KFbxSurfaceLambert* KFbxReaderDxf::ColorMaterial(int index) {
    if (index < 0 || index > 255) return nullptr;
    KFbxSurfaceLambert*& material = mColorMaterials[size_t(index)];
    if (material) return material;
    char name[32];
    // The number counts the materials made and is not the colour index.
    std::snprintf(name, sizeof name, "Material%d", mMaterialCounter++);
    material = KFbxSurfaceLambert::Create(mManager, name);
    if (!material) return nullptr;
    KFbxColor color(0.0, 0.0, 0.0);
    ColorIndexToRGB(index, color);
    KFbxDouble3 diffuse;
    diffuse.mData[0] = color.mRed;
    diffuse.mData[1] = color.mGreen;
    diffuse.mData[2] = color.mBlue;
    material->Diffuse.Set(&diffuse, eFbxVector);
    return material;
}

// A layer that no table named has colour 0, the same as no colour.
int KFbxReaderDxf::LayerColor(const std::string& layer) const {
    const auto found = mLayers.find(layer);
    return found == mLayers.end() ? 0 : found->second;
}

// A colour of the entity's own wins; 0 falls back to the layer. It relies on mLayerName, so it may
// be called only after the entity's groups have been read.
int KFbxReaderDxf::EntityColor(int own) const {
    if (own != 0) return own;
    // The absolute value is taken in 64 bits because that of INT32_MIN does not fit in an int.
    return int(std::min<int64_t>(std::llabs(int64_t(LayerColor(mLayerName))), INT32_MAX));
}

// Moves the point to the base of the block being read and turns it Y-up. With a base of 0, (1, 2,
// 3) becomes (1, 3, -2). This is a pure rotation and mirrors nothing.
KFbxVector4 KFbxReaderDxf::Convert(double x, double y, double z) const {
    return KFbxVector4(x - mBaseX, z - mBaseZ, -(y - mBaseY), 1.0);
}

// ----- Entities -----

bool KFbxReaderDxf::ReadFace(Face& face) {
    // Indexed by axis, then corner: the tens digit of the code gives the axis and the units digit
    // the corner, so code 21 is y of the second corner. A coordinate without a group stays 0.
    double xyz[3][4] = {};
    int own = 0;
    for (const Group* group = Peek(); group && group->mCode != 0; group = Peek()) {
        Next(group);
        const int code = group->mCode;
        if (code == 8) {
            mLayerName = group->mValue;
        } else if (code == 62) {
            ToInt(group->mValue, own);
        } else if (code >= 10 && code <= 33 && code % 10 <= 3) {
            ToDouble(group->mValue, xyz[code / 10 - 1][code % 10]);
        }
    }
    // A complete entity is followed by another group with code 0. Reaching the end here means the
    // file was cut off or the budget ran out.
    if (AtEnd()) return false;
    face.mColor = EntityColor(own);
    KFbxVector4 corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = Convert(xyz[0][i], xyz[1][i], xyz[2][i]);
    // A corner that agrees with one before it is left out: a quadrilateral with two corners
    // in one place is the triangle of the other three; fewer than three corners are no face.
    KFbxVector4 kept[4];
    int count = 0;
    for (const KFbxVector4& corner : corners)
        if (std::none_of(kept, kept + count,
                         [&](const KFbxVector4& k) { return Agree(k, corner); }))
            kept[count++] = corner;
    face.mCount = count >= 3 ? count : 0;
    // The corners are handed on in reverse order: kept corners A, B, C become C, B, A. Polyface
    // faces are reversed as well, so both kinds keep the same winding.
    for (int i = 0; i < face.mCount; ++i) face.mCorners[i] = kept[face.mCount - 1 - i];
    return true;
}

// Appends a record of corner count, colour and point indices. Element 0 of the stream tells
// whether a positive colour occurred, and BuildMesh starts reading records at element 2, so the
// layout must change in both places.
void KFbxReaderDxf::AddFace(Geometry& geometry, const Face& face) {
    if (face.mCount == 0) return;
    if (face.mColor > 0) geometry.mStream[0] = 1;
    geometry.mStream.push_back(face.mCount);
    geometry.mStream.push_back(face.mColor);
    for (int i = 0; i < face.mCount; ++i)
        geometry.mStream.push_back(geometry.Weld(face.mCorners[i], mWeldVertices));
}

bool KFbxReaderDxf::ReadPolylineHeader(Polyline& polyline) {
    int own = 0;
    for (const Group* group = Peek(); group && group->mCode != 0; group = Peek()) {
        Next(group);
        if (group->mCode == 8) mLayerName = group->mValue;
        if (group->mCode == 62) ToInt(group->mValue, own);
    }
    if (AtEnd()) return false;
    polyline.mColor = EntityColor(own);
    // Peek cannot be null here, as AtEnd has just been ruled out.
    polyline.mHasVertices = Peek()->mValue == "VERTEX";
    return true;
}

// The vertices after a header, the entity that ends them ("SEQEND") consumed; any other
// entity stays for the caller to read.
bool KFbxReaderDxf::ReadPolylineVertices(Geometry& geometry, int colour) {
    // Faces number the vertices of their own polyline from 1, while the buffer may already hold
    // points of other entities. This is where the polyline's points begin.
    const int32_t base = int32_t(geometry.mPoints.size());
    const Group* group = nullptr;
    while (Peek() && Peek()->mCode == 0 && Peek()->mValue == "VERTEX") {
        Next(group);
        bool more = false;
        if (!ReadPolyfaceVertex(geometry, base, colour, more)) return false;
    }
    if (AtEnd()) return false;
    if (Peek()->mValue == "SEQEND") Next(group);
    return true;
}

// Reads one VERTEX, which is a position when its flags are exactly 192 and a face when they are
// exactly 128. Any other vertex is read past and adds nothing.
bool KFbxReaderDxf::ReadPolyfaceVertex(Geometry& geometry, int32_t base, int colour, bool& more) {
    double xyz[3] = {};
    int flags = 0;
    int numbers[4] = {};
    // Kept apart from the number, because an explicit colour 0 overrides the polyline's colour
    // whereas a missing one inherits it.
    bool coloured = false;
    int own = 0;
    for (const Group* group = Peek(); group && group->mCode != 0; group = Peek()) {
        Next(group);
        const int code = group->mCode;
        if (code == 10 || code == 20 || code == 30) {
            ToDouble(group->mValue, xyz[code / 10 - 1]);
        } else if (code == 62) {
            coloured = true;
            ToInt(group->mValue, own);
        } else if (code == 70) {
            ToInt(group->mValue, flags);
        } else if (code >= 71 && code <= 74) {
            ToInt(group->mValue, numbers[code - 71]);
        }
    }
    if (AtEnd()) return false;
    more = Peek()->mValue == "VERTEX";
    if (flags == 192) {
        // Positions are never welded: faces refer to them by count, and merging two would shift
        // the number of every later vertex.
        geometry.Append(Convert(xyz[0], xyz[1], xyz[2]));
        return true;
    }
    if (flags != 128) return true;
    const int faceColour = coloured ? own : colour;
    if (faceColour > 0) geometry.mStream[0] = 1;
    if (numbers[0] == 0 || numbers[1] == 0 || numbers[2] == 0) return true;
    const bool quad = numbers[3] != 0;
    // A triangle that names a vertex twice has no area and is dropped. For four corners this is
    // not tested.
    if (!quad && (numbers[0] == numbers[1] || numbers[1] == numbers[2] || numbers[0] == numbers[2]))
        return true;
    const int count = quad ? 4 : 3;
    // The corners are collected aside first, so a face that is left out halfway leaves no partial
    // record in the stream.
    int32_t corners[4];
    const int64_t available = int64_t(geometry.mPoints.size()) - base;
    for (int i = 0; i < count; ++i) {
        // A negative number marks an invisible edge in DXF, so only its magnitude names the
        // vertex.
        const int64_t number = std::llabs(int64_t(numbers[count - 1 - i]));
        // Only vertices read so far count, so a face must come after the positions it uses.
        if (number > available) {
            Warn("A polyface face names vertex " + std::to_string(number) + " of " +
                 std::to_string(available) + "; the face is left out");
            return true;
        }
        // With base 10 and four positions read, vertex 3 becomes index 12.
        corners[i] = int32_t(number + base - 1);
    }
    geometry.mStream.push_back(count);
    geometry.mStream.push_back(faceColour);
    geometry.mStream.insert(geometry.mStream.end(), corners, corners + count);
    return true;
}

// In the entity mode colour 0 takes the node's first material and only 1 to 255 have a
// material of their own; otherwise every number from 0 to 255 has its material.
KFbxMesh* KFbxReaderDxf::BuildMesh(const Geometry& geometry, KFbxNode* node, bool entityMode) {
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
    if (!mesh) return nullptr;
    // The points are copied over in order, so the indices in the stream are control point indices
    // as they stand.
    mesh->InitControlPoints(int(geometry.mPoints.size()));
    if (KFbxVector4* points = mesh->GetControlPoints())
        std::copy(geometry.mPoints.begin(), geometry.mPoints.end(), points);
    if (geometry.mStream[0]) mesh->InitMaterialIndices(KFbxLayerElement::MappingByPolygon);
    // Remembers the place of each colour's material on the node, so it is looked up once per mesh:
    // -2 means not asked yet, -1 that there is no material.
    std::array<int, 256> positions;
    positions.fill(-2);
    const std::vector<int32_t>& stream = geometry.mStream;
    for (size_t at = 2; at + 2 <= stream.size();) {
        const int count = stream[at];
        const int colour = stream[at + 1];
        at += 2;
        // Colours outside 0 to 255 keep -1, a polygon without a material.
        int material = -1;
        if (entityMode && colour == 0) {
            material = 0;
        } else if (colour >= 0 && colour <= 255) {
            int& position = positions[size_t(colour)];
            if (position == -2) position = AddColorMaterial(node, colour);
            material = position;
        }
        mesh->BeginPolygon(material, -1, -1, true);
        for (int i = 0; i < count && at < stream.size(); ++i) mesh->AddPolygon(stream[at++], -1);
    }
    return mesh;
}

int KFbxReaderDxf::AddColorMaterial(KFbxNode* node, int colour) {
    KFbxSurfaceLambert* lambert = ColorMaterial(colour);
    if (!lambert) return -1;
    const int added = node->AddMaterial(lambert);
    // A negative result means that the material was not added, so the node is searched for it in
    // case it is there already. If it is not, the first place is used.
    if (added >= 0) return added;
    for (int i = 0; i < node->GetMaterialCount(); ++i)
        if (node->GetMaterial(i) == lambert) return i;
    return 0;
}

// ----- Layer mode -----

bool KFbxReaderDxf::ReadEntitiesByLayer(KFbxNode* parent) {
    // Faces are gathered until the section ends, so that a layer whose entities are scattered
    // through the file still becomes one mesh. Block references are not gathered: their nodes go
    // to the parent as they are met, ahead of the layer nodes.
    std::map<std::string, Geometry, KNoCaseLess> layers;
    const Group* group = nullptr;
    bool ended = false;
    while (!ended && Next(group)) {
        if (group->mCode != 0) continue;
        if (group->mValue == "3DFACE") {
            Face face;
            if (!ReadFace(face)) return false;
            // Indexing the map creates the layer, so a face without corners must not reach it, or
            // it could leave an empty node behind.
            if (face.mCount > 0) AddFace(layers[mLayerName], face);
        } else if (group->mValue == "POLYLINE") {
            Polyline polyline;
            if (!ReadPolylineHeader(polyline)) return false;
            // The vertices follow the layer of the header; ReadPolyfaceVertex pays no attention to
            // theirs.
            Geometry& geometry = layers[mLayerName];
            if (polyline.mHasVertices && !ReadPolylineVertices(geometry, polyline.mColor))
                return false;
        } else if (group->mValue == "INSERT") {
            if (!ReadInsert(parent)) return false;
        } else if (group->mValue == "ENDSEC" || group->mValue == "ENDBLK") {
            ended = true;
        }
    }
    if (!ended) return false;
    for (auto& [name, geometry] : layers) {
        KFbxNode* node = KFbxNode::Create(mManager, UniqueName(name).c_str());
        if (!node) continue;
        if (KFbxMesh* mesh = BuildMesh(geometry, node, false)) {
            node->SetNodeAttribute(mesh);
            // A negative colour number in the layer table means that the layer is switched off.
            if (LayerColor(name) < 0) node->SetVisibility(false);
            parent->AddChild(node);
        } else {
            node->Destroy();
        }
        // The mesh has its own copy of the points, so the buffers are released before the next
        // layer is built.
        geometry = Geometry();
    }
    return true;
}

// ----- Entity mode -----

KFbxMesh* KFbxReaderDxf::Read3DFaceEntity(KFbxNode* node, bool& read) {
    // A null mesh has two meanings that the flag tells apart: with read false the input ended and
    // the caller must stop, with read true there was merely nothing to build.
    Face face;
    read = ReadFace(face);
    if (!read || face.mCount == 0) return nullptr;
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
    if (!mesh) return nullptr;
    mesh->InitControlPoints(face.mCount);
    for (int i = 0; i < face.mCount; ++i) mesh->SetControlPointAt(face.mCorners[i], i);
    // Without a colour from 1 to 255 the polygon names place 0 and the mesh gets no material
    // indices, as colour 0 does in BuildMesh's entity mode.
    int material = 0;
    if (face.mColor >= 1 && face.mColor <= 255) {
        mesh->InitMaterialIndices(KFbxLayerElement::MappingByPolygon);
        material = std::max(0, AddColorMaterial(node, face.mColor));
    }
    mesh->BeginPolygon(material, -1, -1, true);
    for (int i = 0; i < face.mCount; ++i) mesh->AddPolygon(i, -1);
    return mesh;
}

KFbxMesh* KFbxReaderDxf::ReadPolylineEntity(KFbxNode* node, bool& read) {
    Polyline polyline;
    read = ReadPolylineHeader(polyline);
    if (!read || !polyline.mHasVertices) return nullptr;
    Geometry geometry;
    read = ReadPolylineVertices(geometry, polyline.mColor);
    if (!read) return nullptr;
    return BuildMesh(geometry, node, true);
}

bool KFbxReaderDxf::ReadEntitiesByEntity(KFbxNode* parent) {
    const Group* group = nullptr;
    while (Next(group)) {
        if (group->mCode != 0) continue;
        const bool face = group->mValue == "3DFACE";
        if (face || group->mValue == "POLYLINE") {
            // The node is made before the entity is read because building the mesh adds materials
            // to it. It is destroyed again when no mesh results.
            KFbxNode* node =
                KFbxNode::Create(mManager, UniqueName(std::string(group->mValue)).c_str());
            if (!node) return false;
            bool read = true;
            KFbxMesh* mesh = face ? Read3DFaceEntity(node, read) : ReadPolylineEntity(node, read);
            if (mesh) {
                node->SetNodeAttribute(mesh);
                parent->AddChild(node);
            } else {
                node->Destroy();
            }
            if (!read) return false;
        } else if (group->mValue == "INSERT") {
            if (!ReadInsert(parent)) return false;
        } else if (group->mValue == "ENDSEC" || group->mValue == "ENDBLK") {
            return true;
        }
    }
    return false;
}

// ----- Block mode and block references -----

bool KFbxReaderDxf::ReadEntitiesByBlock(KFbxNode* parent, const char* name) {
    // The whole section is treated as one block without a placement of its own.
    return ReadBlock(parent, name, KFbxDxfInsert(), true);
}

// Reads from the cursor to ENDBLK or ENDSEC into one node, with every face in a single mesh
// whatever its layer. The node joins the parent only after the end was found.
bool KFbxReaderDxf::ReadBlock(KFbxNode* parent, const std::string& nodeName,
                              const KFbxDxfInsert& insert, bool topLevel) {
    KFbxNode* node = KFbxNode::Create(mManager, nodeName.c_str());
    if (!node) return false;
    Geometry geometry;
    bool hasGeometry = false;
    bool ended = false;
    const Group* group = nullptr;
    while (!ended && Next(group)) {
        if (group->mCode != 0) continue;
        bool read = true;
        if (group->mValue == "3DFACE") {
            hasGeometry = true;
            Face face;
            read = ReadFace(face);
            if (read) AddFace(geometry, face);
        } else if (group->mValue == "POLYLINE") {
            hasGeometry = true;
            Polyline polyline;
            read = ReadPolylineHeader(polyline) &&
                   (!polyline.mHasVertices || ReadPolylineVertices(geometry, polyline.mColor));
        } else if (group->mValue == "INSERT") {
            // Inside a block the references become children and so inherit its placement; at the
            // top level they stand beside the node of the section's own geometry.
            read = ReadInsert(topLevel ? parent : node);
        } else if (group->mValue == "ENDSEC" || group->mValue == "ENDBLK") {
            ended = true;
        }
        if (!read) break;
    }
    if (!ended) {
        node->Destroy(true);
        return false;
    }
    if (hasGeometry) {
        if (KFbxMesh* mesh = BuildMesh(geometry, node, false)) node->SetNodeAttribute(mesh);
    } else if (node->GetChildCount() == 0) {
        node->Destroy();
        return true;
    }
    const auto set = [](KFbxProperty& property, double x, double y, double z) {
        KFbxDouble3 value{{x, y, z}};
        property.Set(&value, eFbxVector);
    };
    // The placement is turned Y-up like the points. The drawing's Z is the stored Y, so the Z and
    // Y scales change places.
    if (insert.mScaleX != 1.0 || insert.mScaleY != 1.0 || insert.mScaleZ != 1.0) {
        set(node->LclScaling, insert.mScaleX, insert.mScaleZ, insert.mScaleY);
    }
    // A turn about the drawing's Z is a turn about the stored Y with the same sign.
    if (insert.mRotation != 0.0) {
        set(node->LclRotation, 0.0, insert.mRotation, 0.0);
    }
    // A reference at (5, 2, 1) is placed at (5, 1, -2), just as Convert would store that point.
    if (insert.mX != 0.0 || insert.mY != 0.0 || insert.mZ != 0.0) {
        set(node->LclTranslation, insert.mX, insert.mZ, -insert.mY);
    }
    parent->AddChild(node);
    return true;
}

// The number groups of a block reference.
constexpr std::pair<int, double KFbxDxfInsert::*> INSERT_NUMBERS[] = {
    {10, &KFbxDxfInsert::mX},       {20, &KFbxDxfInsert::mY},      {30, &KFbxDxfInsert::mZ},
    {41, &KFbxDxfInsert::mScaleX},  {42, &KFbxDxfInsert::mScaleY}, {43, &KFbxDxfInsert::mScaleZ},
    {50, &KFbxDxfInsert::mRotation}};

// Returns false only when the input ended or the budget ran out. A reference that is skipped, or
// whose block is not found or not complete, lets the caller read on.
bool KFbxReaderDxf::ReadInsert(KFbxNode* parent) {
    KFbxDxfInsert insert;
    std::string name;
    for (const Group* group = Peek(); group && group->mCode != 0; group = Peek()) {
        Next(group);
        if (group->mCode == 2) name = group->mValue;
        for (const auto& [code, member] : INSERT_NUMBERS)
            if (group->mCode == code) ToDouble(group->mValue, insert.*member);
    }
    if (AtEnd()) return false;
    if (name.empty()) return true;
    // mOpenBlocks holds the names of the blocks being read now, outermost first. If A inserts B
    // and B inserts A, the second A is found here and the endless nesting is cut.
    if (std::find(mOpenBlocks.begin(), mOpenBlocks.end(), name) != mOpenBlocks.end()) {
        Warn("The block " + name + " inserts itself; the reference is left out");
        return true;
    }
    if (mOpenBlocks.size() >= MAX_BLOCK_DEPTH) {
        Warn("The block " + name + " is nested too deep; the reference is left out");
        return true;
    }
    // The cursor stands behind the reference's own groups, which is where reading goes on once the
    // block is done.
    const size_t back = mPosition;
    double baseX = 0.0, baseY = 0.0, baseZ = 0.0;
    if (FindBlock(name) && ReadBlockBasePoint(baseX, baseY, baseZ)) {
        // The reference's point is in the coordinates of the block being read.
        insert.mX -= mBaseX;
        insert.mY -= mBaseY;
        insert.mZ -= mBaseZ;
        // The insertion point had to be shifted by the outer base before the base is replaced. On
        // one axis, a reference at 10 in a block with base 4 is placed at 6; a point at 7 in the
        // inner block with base 5 is stored as 2 and so ends up at 8.
        const double outer[3] = {mBaseX, mBaseY, mBaseZ};
        mBaseX = baseX;
        mBaseY = baseY;
        mBaseZ = baseZ;
        mOpenBlocks.push_back(name);
        ReadBlock(parent, UniqueName(name), insert, false);
        mOpenBlocks.pop_back();
        mBaseX = outer[0];
        mBaseY = outer[1];
        mBaseZ = outer[2];
    }
    // Needed even when the block was not read to its end, since the search and the base point may
    // have moved the cursor.
    mPosition = back;
    return !mBudgetSpent;
}

// Moves the cursor just behind the block's name. The index is built on the first call from all
// groups, so later lookups do not scan the file.
bool KFbxReaderDxf::FindBlock(const std::string& name) {
    if (!mBlockIndexBuilt) {
        mBlockIndexBuilt = true;
        size_t at = mBlocksPosition;
        // Runs only when Read has not come to a BLOCKS section, which may stand after the
        // entities. Position 0 can mean "not found" because a section's content starts at index 2
        // or later.
        for (size_t i = 0; at == 0 && i + 1 < mGroups.size(); ++i)
            if (mGroups[i].mCode == 0 && GroupAt(i).mValue == "SECTION" &&
                mGroups[i + 1].mCode == 2 && GroupAt(i + 1).mValue == "BLOCKS")
                at = i + 2;
        for (; at != 0 && at < mGroups.size(); ++at) {
            if (mGroups[at].mCode != 0) continue;
            const std::string_view value = GroupAt(at).mValue;
            if (value == "EOF") break;
            if (value != "BLOCK") continue;
            size_t entry = at + 1;
            // The name must come before the next group with code 0; a block without one is not
            // indexed.
            while (entry < mGroups.size() && mGroups[entry].mCode != 2 && mGroups[entry].mCode != 0)
                ++entry;
            if (entry < mGroups.size() && mGroups[entry].mCode == 2)
                mBlockIndex.emplace(GroupAt(entry).mValue, entry + 1);
            // The loop's increment returns to this entry, which may itself be the code 0 group
            // that begins the next block.
            at = entry - 1;
        }
    }
    const auto found = mBlockIndex.find(name);
    if (found == mBlockIndex.end()) return false;
    mPosition = found->second;
    return true;
}

// Consumes the block's header and stops in front of its first entity, which is where ReadBlock has
// to begin. Coordinates that are not given are 0.
bool KFbxReaderDxf::ReadBlockBasePoint(double& x, double& y, double& z) {
    x = y = z = 0.0;
    for (const Group* group = Peek(); group && group->mCode != 0; group = Peek()) {
        Next(group);
        if (group->mCode == 10) ToDouble(group->mValue, x);
        if (group->mCode == 20) ToDouble(group->mValue, y);
        if (group->mCode == 30) ToDouble(group->mValue, z);
    }
    return !AtEnd();
}

}  // namespace QOR::Fbx
