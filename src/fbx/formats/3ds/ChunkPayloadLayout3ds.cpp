/*
 * Turns the own data of a 3DS chunk into a ChunkPayload3ds and back, with both directions walking
 * the same short format string per chunk id. The constant tables at the top are folded once into
 * arrays indexed by 16-bit id, and the lookups by id read those. Decoding runs a bounds-checked
 * cursor whose failure is sticky, so a caller may read several fields and test once. Bytes behind
 * the known fields end up in the payload's raw list, and encoding writes them last. Encoding
 * counts numbers and texts from zero, so it reproduces a chunk only if decoding began with an
 * empty payload.
 */
#include "fbx/formats/3ds/ChunkPayloadLayout3ds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/ChunkNode.h"

namespace QOR::Fbx {

namespace {

// Pairs an id with its format string. Number letters are b (1 byte), w (2), d and f (4). The
// letters s, K and X are zero-terminated texts with different limits, and P is a 64-byte text
// field. [..] repeats by the number decoded just before it, {..} repeats until the data runs out,
// and a leading T hands the whole chunk to the track code.
struct Layout3ds {
    uint16_t id;
    const char* layout;
};

// Ids whose sub-chunks start right behind the header. ChunkKinds gives them an own-data size of 0
// after all other rules, so an id listed here loses any rule it has elsewhere.
constexpr uint16_t CONTAINERS[] = {
    M3DMAGIC,
    CMAGIC,
    MLIBMAGIC,
    SMAGIC,
    LMAGIC,
    MATMAGIC,
    MDATA,
    KFDATA,
    MAT_ENTRY,
    N_TRI_OBJECT,
    SOLID_BGND,
    AMBIENT_LIGHT,
    DEFAULT_VIEW,
    XDATA_SECTION,
    XDATA_ENTRY,
    MAT_AMBIENT,
    MAT_DIFFUSE,
    MAT_SPECULAR,
    MAT_SHININESS,
    MAT_SHIN2PCT,
    MAT_SHIN3PCT,
    MAT_TRANSPARENCY,
    MAT_XPFALL,
    MAT_REFBLUR,
    MAT_SELF_ILPCT,
    MAT_TEXMAP,
    MAT_SPECMAP,
    MAT_OPACMAP,
    MAT_REFLMAP,
    MAT_BUMPMAP,
    MAT_TEX2MAP,
    MAT_SHINMAP,
    MAT_SELFIMAP,
    MAT_TEXMASK,
    MAT_TEX2MASK,
    MAT_OPACMASK,
    MAT_BUMPMASK,
    MAT_SHINMASK,
    MAT_SPECMASK,
    MAT_SELFIMASK,
    MAT_REFLMASK,
    AMBIENT_NODE_TAG,
    OBJECT_NODE_TAG,
    CAMERA_NODE_TAG,
    TARGET_NODE_TAG,
    LIGHT_NODE_TAG,
    L_TARGET_NODE_TAG,
    SPOTLIGHT_NODE_TAG,
};

// Own data of a constant length, which lets a reader find the first sub-chunk without decoding
// anything.
struct FixedOwnData3ds {
    uint16_t id;
    uint8_t size;
};

// These sizes are kept apart from LAYOUTS, so an id in both tables must agree: DL_LOCAL_SHADOW2 is
// "ffw", 4 + 4 + 2 = 10 bytes, and MAT_ACUBIC is "bbwdd", 1 + 1 + 2 + 4 + 4 = 12.
constexpr FixedOwnData3ds FIXED_OWN_DATA[] = {
    {INT_PERCENTAGE, 2},    {SHADOW_MAP_SIZE, 2}, {SHADOW_SAMPLES, 2},   {NODE_ID, 2},
    {COLOR_24, 3},          {M3D_VERSION, 4},     {FLOAT_PERCENTAGE, 4}, {MASTER_SCALE, 4},
    {V_GRADIENT, 4},        {LO_SHADOW_BIAS, 4},  {HI_SHADOW_BIAS, 4},   {MESH_VERSION, 4},
    {KFCURTIME, 4},         {MORPH_SMOOTH, 4},    {VPDATA, 4},           {KFSEG, 8},
    {DL_LOCAL_SHADOW2, 10}, {COLOR_F, 12},        {O_CONSTS, 12},        {N_DIRECT_LIGHT, 12},
    {MAT_ACUBIC, 12},       {PIVOT, 12},          {VIEWPORT_LAYOUT, 14}, {FOG, 16},
    {DISTANCE_CUE, 16},     {LAYER_FOG, 16},      {VIEW_TOP, 16},        {VIEW_BOTTOM, 16},
    {VIEW_LEFT, 16},        {VIEW_RIGHT, 16},     {VIEW_FRONT, 16},      {VIEW_BACK, 16},
    {DL_SPOTLIGHT, 20},     {BOUNDBOX, 24},       {VIEW_USER, 28},       {N_CAMERA, 32},
    {MESH_MATRIX, 48},
};

// Ids whose own data is a single text, so its length is known only once the terminator is found.
constexpr uint16_t NAME_OWN_DATA[] = {BIT_MAP,  VIEW_CAMERA, NAMED_OBJECT, PROC_NAME,
                                      MAT_NAME, MAT_MAPNAME, INSTANCE_NAME};

// The order of entries matters only if an id appears twice, when the first entry wins. Changing a
// string changes both reading and writing, since DecodePayload3ds and EncodePayload3ds walk the
// same text.
constexpr Layout3ds LAYOUTS[] = {
    {M3D_VERSION, "d"},
    {MESH_VERSION, "d"},
    {SHADOW_RANGE, "d"},
    {KFCURTIME, "d"},
    {COLOR_F, "fff"},
    {LIN_COLOR_F, "fff"},
    {COLOR_24, "bbb"},
    {LIN_COLOR_24, "bbb"},
    {MAT_MAP_COL1, "bbb"},
    {MAT_MAP_COL2, "bbb"},
    {MAT_MAP_RCOL, "bbb"},
    {MAT_MAP_GCOL, "bbb"},
    {MAT_MAP_BCOL, "bbb"},
    {INT_PERCENTAGE, "w"},
    {SHADOW_MAP_SIZE, "w"},
    {SHADOW_SAMPLES, "w"},
    {MAT_SHADING, "w"},
    {MAT_BUMP_PERCENT, "w"},
    {MAT_MAP_TILING, "w"},
    {NODE_ID, "w"},
    {FLOAT_PERCENTAGE, "f"},
    {MASTER_SCALE, "f"},
    {V_GRADIENT, "f"},
    {LO_SHADOW_BIAS, "f"},
    {HI_SHADOW_BIAS, "f"},
    {SHADOW_FILTER, "f"},
    {RAY_BIAS, "f"},
    {DL_SPOT_ROLL, "f"},
    {DL_SPOT_ASPECT, "f"},
    {DL_RAY_BIAS, "f"},
    {DL_INNER_RANGE, "f"},
    {DL_OUTER_RANGE, "f"},
    {DL_MULTIPLIER, "f"},
    {MAT_WIRESIZE, "f"},
    {MAT_MAP_TEXBLUR, "f"},
    {MAT_MAP_USCALE, "f"},
    {MAT_MAP_VSCALE, "f"},
    {MAT_MAP_UOFFSET, "f"},
    {MAT_MAP_VOFFSET, "f"},
    {MAT_MAP_ANG, "f"},
    {MORPH_SMOOTH, "f"},
    {O_CONSTS, "fff"},
    {N_DIRECT_LIGHT, "fff"},
    {PIVOT, "fff"},
    {FOG, "ffff"},
    {DISTANCE_CUE, "ffff"},
    {LAYER_FOG, "fffd"},
    {VIEW_TOP, "ffff"},
    {VIEW_BOTTOM, "ffff"},
    {VIEW_LEFT, "ffff"},
    {VIEW_RIGHT, "ffff"},
    {VIEW_FRONT, "ffff"},
    {VIEW_BACK, "ffff"},
    {VIEW_USER, "fffffff"},
    {BIT_MAP, "s"},
    {VIEW_CAMERA, "s"},
    {NAMED_OBJECT, "s"},
    {PROC_NAME, "s"},
    {DL_SPOT_PROJECTOR, "s"},
    {DL_EXCLUDE, "s"},
    {MAT_NAME, "s"},
    {MAT_MAPNAME, "s"},
    {INSTANCE_NAME, "s"},
    {PARENT_NAME, "s"},
    {POINT_ARRAY, "w[fff]"},
    {POINT_FLAG_ARRAY, "w[w]"},
    {FACE_ARRAY, "w[wwww]"},
    {MSH_MAT_GROUP, "sw[w]"},
    {TEX_VERTS, "w[ff]"},
    {SMOOTH_GROUP, "{d}"},
    {MESH_MATRIX, "ffffffffffff"},
    {MESH_COLOR, "b"},
    {MESH_TEXTURE_INFO, "wfffffffffffffffffffff"},
    {MSH_BOXMAP, "ssssss"},
    {DL_SPOTLIGHT, "fffff"},
    {DL_LOCAL_SHADOW2, "ffw"},
    {N_CAMERA, "ffffffff"},
    {CAM_RANGES, "ff"},
    {VIEWPORT_LAYOUT, "wwwwwww"},
    {VIEWPORT_DATA, "wwwwwwwffffffP"},
    {VIEWPORT_DATA_3, "wwwwwwwffffffP"},
    {VIEWPORT_SIZE, "wwww"},
    {XDATA_APPNAME, "X"},
    {XDATA_STRING, "X"},
    {MAT_ACUBIC, "bbwdd"},
    {KFSEG, "dd"},
    {KFHDR, "wKd"},
    {NODE_HDR, "swww"},
    {BOUNDBOX, "ffffff"},
    {POS_TRACK_TAG, "T3"},
    {SCL_TRACK_TAG, "T3"},
    {COL_TRACK_TAG, "T3"},
    {ROT_TRACK_TAG, "T4"},
    {FOV_TRACK_TAG, "T1"},
    {ROLL_TRACK_TAG, "T1"},
    {HOT_TRACK_TAG, "T1"},
    {FALL_TRACK_TAG, "T1"},
    {MORPH_TRACK_TAG, "Tm"},
    {HIDE_TRACK_TAG, "Th"},
};

// ChunkKinds stores the position plus one in a uint8_t and keeps 0 for ids without a layout, so
// the table must stay at 254 entries or fewer.
static_assert(std::size(LAYOUTS) < 255, "a layout's position fits a byte");

// The numbers of a layout outside its groups, which a payload holds room for before decoding.
constexpr size_t ScalarsOf(std::string_view text) {
    size_t scalars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Jumps to the closing bracket, because the size of a group depends on a count in the
        // data. "w[wwww]" therefore yields 1 and "wKd" yields 2.
        if (text[i] == '[' || text[i] == '{')
            i = text.find(text[i] == '[' ? ']' : '}', i);
        else if (text[i] == 'b' || text[i] == 'w' || text[i] == 'd' || text[i] == 'f')
            ++scalars;
    }
    return scalars;
}

// Each layout's text and scalar count, worked out when the program is built rather than for
// every chunk decoded.
// The bytes of a layout of numbers alone (no group, no text), 0 for any other layout.
constexpr size_t FixedBytesOf(std::string_view text) {
    size_t bytes = 0;
    for (char field : text) {
        // One letter that is not a number makes the length variable, so the result is 0 and
        // DecodePayload3ds takes the general walk. "bbwdd" gives 12, "T3" gives 0 at its first
        // letter.
        if (field != 'b' && field != 'w' && field != 'd' && field != 'f') return 0;
        bytes += field == 'b' ? 1 : field == 'w' ? 2 : 4;
    }
    return bytes;
}

// The facts DecodePayload3ds needs before it reads a byte. The text views a string literal, so it
// stays valid for the whole run.
struct LayoutShape3ds {
    std::string_view text;
    size_t scalars = 0;
    size_t fixedBytes = 0;
};

// Runs parallel to LAYOUTS: entry i describes LAYOUTS[i], which is why the position stored by
// ChunkKinds can index this array.
constexpr auto LAYOUT_SHAPES = [] {
    std::array<LayoutShape3ds, std::size(LAYOUTS)> shapes{};
    for (size_t i = 0; i < std::size(LAYOUTS); ++i)
        shapes[i] = {LAYOUTS[i].layout, ScalarsOf(LAYOUTS[i].layout),
                     FixedBytesOf(LAYOUTS[i].layout)};
    return shapes;
}();

// What the tables above say of every 16-bit id, found once rather than by a walk over them for
// each chunk: the position of the id's layout plus one (0 for none), whether it is a container,
// and its own-data rule (the kind in the low 3 bits, the size above).
struct ChunkKinds3ds {
    // Each array has one slot per 16-bit id, 256 KB in all. Ids are passed around as 32-bit
    // values, so they must be checked against 0xFFFF before they index here.
    uint8_t layout[0x10000];
    uint8_t container[0x10000];
    uint16_t rule[0x10000];
};

// Three bits hold the kind, leaving 13 for the size, so sizes up to 8191 fit. A size of 6 is
// stored as 48 plus the kind.
constexpr uint16_t PackRule(OwnData3ds::Kind kind, uint32_t size) {
    return uint16_t(kind | (size << 3));
}

const ChunkKinds3ds& ChunkKinds() {
    // Static storage: the pages of ids never looked up are never touched.
    static ChunkKinds3ds kinds;
    // The initialiser of a local static runs exactly once, and other threads calling at the same
    // time wait for it, so no caller sees half-filled tables. Slots that are not written keep the
    // zero of static storage.
    static const bool filled = [] {
        // Written from the last entry to the first and from the weakest rule to the strongest:
        // what stays is what a search in order would find first.
        for (size_t i = std::size(LAYOUTS); i-- > 0;) kinds.layout[LAYOUTS[i].id] = uint8_t(i + 1);
        for (uint16_t id : CONTAINERS) kinds.container[id] = 1;
        kinds.rule[FACE_ARRAY] = PackRule(OwnData3ds::FACES, 0);
        kinds.rule[KFHDR] = PackRule(OwnData3ds::KEYFRAMER_HEADER, 0);
        // The 6 bytes are the three words that follow the name in the layout "swww".
        kinds.rule[NODE_HDR] = PackRule(OwnData3ds::NAME_THEN_FIXED, 6);
        for (size_t i = std::size(NAME_OWN_DATA); i-- > 0;)
            kinds.rule[NAME_OWN_DATA[i]] = PackRule(OwnData3ds::NAME, 0);
        for (size_t i = std::size(FIXED_OWN_DATA); i-- > 0;)
            kinds.rule[FIXED_OWN_DATA[i].id] = PackRule(OwnData3ds::FIXED, FIXED_OWN_DATA[i].size);
        // Must stay the last write to the rules, so that being a container outweighs the other
        // tables.
        for (uint16_t id : CONTAINERS) kinds.rule[id] = PackRule(OwnData3ds::FIXED, 0);
        return true;
    }();
    (void)filled;
    return kinds;
}

const LayoutShape3ds* ShapeOf(uint32_t id) {
    // A larger id would index past the tables. It is treated like an id without a layout, and its
    // body is kept raw.
    if (id > 0xFFFF) return nullptr;
    const uint8_t position = ChunkKinds().layout[id];
    return position ? &LAYOUT_SHAPES[position - 1] : nullptr;
}

// The layout's text (null-terminated, as the table holds it).
const char* LayoutOf(uint32_t id) {
    const LayoutShape3ds* shape = ShapeOf(id);
    return shape ? shape->text.data() : nullptr;
}

// These text limits count characters without the terminator: Cursor3ds::Text looks for the zero
// within 64, 513 and 13 bytes respectively.
constexpr size_t NAME_LIMIT = 63;
constexpr size_t HEADER_NAME_LIMIT = 512;
constexpr size_t MORPH_NAME_LIMIT = 12;
constexpr size_t PADDED_FIELD = 64;

// The little-endian number of count bytes at in.
uint32_t LittleEndianAt(const uint8_t* in, size_t count) {
    switch (count) {
        case 1:
            return in[0];
        case 2:
            return uint32_t(in[0]) | uint32_t(in[1]) << 8;
        case 4:
            return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                   uint32_t(in[3]) << 24;
        // Handles other widths by folding in bytes from the last to the first, since the last byte
        // is the most significant.
        default: {
            uint32_t value = 0;
            for (size_t i = count; i-- > 0;) value = (value << 8) | in[i];
            return value;
        }
    }
}

// A bounds-checked little-endian cursor over the own data.
class Cursor3ds {
public:
    // Keeps only the pointer, so the bytes must outlive the cursor.
    Cursor3ds(const uint8_t* bytes, size_t size) : mBytes(bytes), mSize(size) {}
    // Cannot wrap below zero, because the reads keep mAt at or below mSize; Skip leaves that check
    // to its caller.
    size_t Left() const { return mSize - mAt; }
    bool Failed() const { return mFailed; }
    uint32_t Get(size_t count) {
        // A short read consumes what is left and returns 0. Every later Get of a field then fails
        // as well, so a damaged chunk cannot resume in the middle of a field.
        if (Left() < count) {
            mFailed = true;
            mAt = mSize;
            return 0;
        }
        const uint32_t value = LittleEndianAt(mBytes + mAt, count);
        mAt += count;
        return value;
    }
    // A text whose terminator lies within limit + 1 bytes.
    std::string Text(size_t limit) {
        // For X the limit is all that is left, so the window is simply the rest of the data, and a
        // terminator is still required.
        const size_t window = std::min(Left(), limit + 1);
        const uint8_t* begin = mBytes + mAt;
        const uint8_t* zero = std::find(begin, begin + window, uint8_t(0));
        // Without a terminator the read fails, but the characters seen are still returned, cut to
        // the limit: 64 non-zero bytes under a limit of 63 give 63 characters.
        if (zero == begin + window) {
            mFailed = true;
            mAt = mSize;
            return std::string(reinterpret_cast<const char*>(begin), std::min(window, limit));
        }
        // Steps over the terminator too, which the returned string leaves out and Writer3ds::Text
        // puts back.
        mAt += size_t(zero - begin) + 1;
        return std::string(reinterpret_cast<const char*>(begin), size_t(zero - begin));
    }
    // Returns all 64 bytes, including zeros and whatever stands behind them, so that the field can
    // be written back unchanged.
    std::string Padded() {
        if (Left() < PADDED_FIELD) {
            mFailed = true;
            mAt = mSize;
            return {};
        }
        std::string field(reinterpret_cast<const char*>(mBytes + mAt), PADDED_FIELD);
        mAt += PADDED_FIELD;
        return field;
    }
    // The next count bytes, which the caller knows to be there.
    const uint8_t* Skip(size_t count) {
        // Makes no check of its own. Both callers compare the size with the bytes at hand first.
        const uint8_t* at = mBytes + mAt;
        mAt += count;
        return at;
    }
    // The bytes left, into a vector whose room (a reused payload's) serves them.
    void RestInto(std::vector<uint8_t>& rest) {
        rest.assign(mBytes + mAt, mBytes + mSize);
        mAt = mSize;
    }

private:
    const uint8_t* mBytes;
    size_t mSize;
    size_t mAt = 0;
    // Set by the first short read or missing terminator and not cleared again, which is what makes
    // one test after a series of reads sufficient.
    bool mFailed = false;
};

// Any letter other than b and w counts as 4 bytes, so this is meaningful for number letters only.
size_t FieldSize(char field) {
    switch (field) {
        case 'b':
            return 1;
        case 'w':
            return 2;
        default:
            return 4;
    }
}

size_t GroupSize(std::string_view group) {
    size_t size = 0;
    for (char field : group) size += FieldSize(field);
    return size;
}

// Appends to the payload even when the read fails, so a false result leaves a placeholder or a cut
// text behind.
bool DecodeField(char field, Cursor3ds& cursor, ChunkPayload3ds& payload) {
    switch (field) {
        case 'b':
        case 'w':
        case 'd':
        case 'f':
            payload.numbers.push_back(cursor.Get(FieldSize(field)));
            break;
        case 's':
            payload.texts.push_back(cursor.Text(NAME_LIMIT));
            break;
        case 'K':
            payload.texts.push_back(cursor.Text(HEADER_NAME_LIMIT));
            break;
        case 'X':
            payload.texts.push_back(cursor.Text(cursor.Left()));
            break;
        case 'P':
            payload.texts.push_back(cursor.Padded());
            break;
        default:
            break;
    }
    return !cursor.Failed();
}

// Decodes count repetitions of a bracketed group and appends them behind the numbers already
// there. For POINT_ARRAY the count stays at index 0 and the first point begins at index 1.
bool DecodeGroup(std::string_view group, size_t count, Cursor3ds& cursor,
                 ChunkPayload3ds& payload) {
    const size_t size = GroupSize(group);
    // The count may come straight from the file, so it is checked before it sizes an allocation.
    // Dividing avoids the overflow that count * size could have. With 100 bytes left and "fff" at
    // 12 bytes per entry, 8 entries pass and 9 are refused.
    if (size == 0 || count > cursor.Left() / size) return false;
    // A group of numbers only (points, faces, indices): the bytes for every entry are there,
    // so the numbers go straight into their place.
    size_t sizes[8];
    const bool numbers =
        group.size() <= std::size(sizes) && std::all_of(group.begin(), group.end(), [](char field) {
            return field == 'b' || field == 'w' || field == 'd' || field == 'f';
        });
    if (numbers) {
        for (size_t f = 0; f < group.size(); ++f) sizes[f] = FieldSize(group[f]);
        const size_t start = payload.numbers.size();
        payload.numbers.resize(start + count * group.size());
        uint32_t* out = payload.numbers.data() + start;
        const uint8_t* in = cursor.Skip(count * size);
        // Reals and dwords only (points, texture coordinates, smoothing groups): the file's
        // little-endian words are the numbers as they stand.
        if (std::endian::native == std::endian::little && size == 4 * group.size()) {
            // With no entries either pointer may be null, which memcpy does not allow even for a
            // length of 0.
            if (count > 0) std::memcpy(out, in, count * size);
            return !cursor.Failed();
        }
        // Words only (faces, face indices, vertex flags): one run of little-endian words.
        if (size == 2 * group.size()) {
            for (size_t i = 0, words = count * group.size(); i < words; ++i, in += 2)
                out[i] = uint32_t(in[0]) | uint32_t(in[1]) << 8;
            return !cursor.Failed();
        }
        // The general case goes field by field. It also takes the 4-byte groups on a machine that
        // is not little-endian.
        for (size_t i = 0; i < count; ++i)
            for (size_t f = 0; f < group.size(); ++f) {
                switch (sizes[f]) {
                    case 1:
                        *out++ = in[0];
                        break;
                    case 2:
                        *out++ = uint32_t(in[0]) | uint32_t(in[1]) << 8;
                        break;
                    default:
                        *out++ = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                 uint32_t(in[3]) << 24;
                        break;
                }
                in += sizes[f];
            }
        return !cursor.Failed();
    }
    payload.numbers.reserve(payload.numbers.size() + count * group.size());
    for (size_t i = 0; i < count; ++i)
        for (char field : group) DecodeField(field, cursor, payload);
    return !cursor.Failed();
}

// Ties each of the flag bits 0 to 4 to its field. Reading and writing both go through here, so the
// order of the optional reals in the file is fixed in one place.
constexpr float* KeyParameter(TrackKey3ds& key, int bit) {
    switch (bit) {
        case 0:
            return &key.tension;
        case 1:
            return &key.continuity;
        case 2:
            return &key.bias;
        case 3:
            return &key.ease_to;
        default:
            return &key.ease_from;
    }
}

// Copies the bit pattern and does not convert the number: 0x3F800000 becomes 1.0.
float BitsToReal(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t RealToBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Reals per key. The kinds m and h yield 0: an m key carries a name instead, and an h key has no
// value at all.
int TrackStride(char kind) { return kind == '3' ? 3 : kind == '4' ? 4 : kind == '1' ? 1 : 0; }

// Reads a 14-byte header (flags, two dwords, key count) and then the keys. The header is
// overwritten but keys, values and names are appended, so the track's lists must be empty on
// entry.
bool DecodeTrack(char kind, Cursor3ds& cursor, TrackData3ds& track) {
    track.flags = uint16_t(cursor.Get(2));
    track.word1 = cursor.Get(4);
    track.word2 = cursor.Get(4);
    const uint32_t count = cursor.Get(4);
    // Each key takes at least six bytes: a count beyond that cannot be true.
    if (cursor.Failed() || count > cursor.Left() / 6) return false;
    const int stride = TrackStride(kind);
    // The check above has bounded the count by the data present, so a false count cannot cause a
    // huge reservation here.
    track.keys.reserve(count);
    track.values.reserve(size_t(count) * size_t(stride));
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i) {
        TrackKey3ds key;
        key.frame = int32_t(cursor.Get(4));
        key.flags = uint16_t(cursor.Get(2));
        // Only parameters whose bit is set are in the file; the rest keep their 0. Flags of 5
        // (bits 0 and 2) mean tension and bias follow, 8 bytes. Higher bits stay in the flags and
        // add no data.
        for (int bit = 0; bit < 5; ++bit)
            if (key.flags & (1u << bit)) *KeyParameter(key, bit) = BitsToReal(cursor.Get(4));
        for (int v = 0; v < stride; ++v) track.values.push_back(BitsToReal(cursor.Get(4)));
        if (kind == 'm') track.names.push_back(cursor.Text(MORPH_NAME_LIMIT));
        // A key counts only when it was read whole, including its values or name.
        if (!cursor.Failed()) track.keys.push_back(key);
    }
    // Removes what an incomplete key left behind. If the third key of a T3 track is cut short,
    // values holds 9 reals for 2 keys and shrinks to 6, so the lists stay in step even when the
    // result is false.
    track.values.resize(track.keys.size() * size_t(stride));
    if (kind == 'm') track.names.resize(track.keys.size());
    return !cursor.Failed();
}

// Appends little-endian fields to a vector it does not own, which must outlive the writer.
class Writer3ds {
public:
    explicit Writer3ds(std::vector<uint8_t>& out) : mOut(out) {}
    // Sends the low byte first and drops what does not fit: 0x1234 as a word becomes 34 12. The
    // count must not exceed 4.
    void Put(uint32_t value, size_t count) {
        for (size_t i = 0; i < count; ++i) mOut.push_back(uint8_t(value >> (8 * i)));
    }
    void Text(const std::string& text) {
        mOut.insert(mOut.end(), text.begin(), text.end());
        mOut.push_back(0);
    }
    // Produces exactly 64 bytes, cutting a longer text and filling a shorter one with zeros, so
    // the fields behind it keep their place.
    void Padded(const std::string& text) {
        const size_t size = std::min(text.size(), PADDED_FIELD);
        mOut.insert(mOut.end(), text.begin(), text.begin() + std::ptrdiff_t(size));
        mOut.insert(mOut.end(), PADDED_FIELD - size, uint8_t(0));
    }
    void Bytes(const std::vector<uint8_t>& bytes) {
        mOut.insert(mOut.end(), bytes.begin(), bytes.end());
    }

private:
    std::vector<uint8_t>& mOut;
};

// The number of keys decides everything written. Values or names missing for a key are replaced by
// 0 or an empty text, so the stored count matches the keys that follow.
void EncodeTrack(char kind, const TrackData3ds& track, Writer3ds& writer) {
    writer.Put(track.flags, 2);
    writer.Put(track.word1, 4);
    writer.Put(track.word2, 4);
    writer.Put(uint32_t(track.keys.size()), 4);
    const size_t stride = size_t(TrackStride(kind));
    for (size_t i = 0; i < track.keys.size(); ++i) {
        // A copy, because KeyParameter needs a key it may modify and the track is const.
        TrackKey3ds key = track.keys[i];
        writer.Put(uint32_t(key.frame), 4);
        writer.Put(key.flags, 2);
        for (int bit = 0; bit < 5; ++bit)
            if (key.flags & (1u << bit)) writer.Put(RealToBits(*KeyParameter(key, bit)), 4);
        for (size_t v = 0; v < stride; ++v) {
            const size_t at = i * stride + v;
            writer.Put(RealToBits(at < track.values.size() ? track.values[at] : 0.0f), 4);
        }
        if (kind == 'm') writer.Text(i < track.names.size() ? track.names[i] : std::string());
    }
}

}  // namespace

// Undoes PackRule. An id above 16 bits gets a default-made rule, and an id in none of the tables
// gets kind value 0 with size 0.
OwnData3ds OwnDataRule3ds(uint32_t id) {
    if (id > 0xFFFF) return {};
    const uint16_t rule = ChunkKinds().rule[id];
    return {OwnData3ds::Kind(rule & 7), uint32_t(rule >> 3)};
}

bool IsContainer3ds(uint32_t id) { return id <= 0xFFFF && ChunkKinds().container[id] != 0; }

bool HasLayout3ds(uint32_t id) { return LayoutOf(id) != nullptr; }

bool IsTrackChunk3ds(uint32_t id) {
    const char* layout = LayoutOf(id);
    // Testing the first letter is enough, since T is used only at the start of a layout.
    return layout && layout[0] == 'T';
}

// Returns false when the data ends before the layout does or a count cannot be true; the payload
// then keeps whatever was decoded up to that point. Numbers and texts are appended, while raw is
// replaced.
bool DecodePayload3ds(uint32_t id, const uint8_t* bytes, size_t size, ChunkPayload3ds& payload) {
    Cursor3ds cursor(bytes, size);
    const LayoutShape3ds* shape = ShapeOf(id);
    // An id without a layout cannot fail: its whole body becomes raw.
    if (!shape) {
        cursor.RestInto(payload.raw);
        return true;
    }
    const std::string_view text = shape->text;
    if (text[0] == 'T') {
        // A track object already in the payload is used again.
        if (!payload.track) payload.track = std::make_unique<TrackData3ds>();
        if (!DecodeTrack(text[1], cursor, *payload.track)) return false;
        cursor.RestInto(payload.raw);
        return true;
    }
    // A layout of numbers alone whose bytes are all there: each number goes straight into its
    // place, as the walk below would put it.
    if (shape->fixedBytes > 0 && size >= shape->fixedBytes) {
        const size_t start = payload.numbers.size();
        // Each letter of such a layout is one number, so the length of the text is the count of
        // numbers.
        payload.numbers.resize(start + text.size());
        uint32_t* out = payload.numbers.data() + start;
        const uint8_t* in = cursor.Skip(shape->fixedBytes);
        for (const char field : text) {
            const size_t count = FieldSize(field);
            *out++ = LittleEndianAt(in, count);
            in += count;
        }
        cursor.RestInto(payload.raw);
        return true;
    }
    // The numbers outside groups in one allocation (groups size their own).
    payload.numbers.reserve(payload.numbers.size() + shape->scalars);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[' || text[i] == '{') {
            const size_t close = text.find(text[i] == '[' ? ']' : '}', i);
            const std::string_view group = text.substr(i + 1, close - i - 1);
            // A [ group takes its count from the number decoded last, as in "sw[w]", where the
            // name lies between neither. A { group takes as many whole entries as fit: 10 bytes of
            // "{d}" give 2 numbers, and the 2 bytes left go to raw.
            const size_t count = text[i] == '['
                                     ? (payload.numbers.empty() ? 0 : payload.numbers.back())
                                     : cursor.Left() / GroupSize(group);
            if (!DecodeGroup(group, count, cursor, payload)) return false;
            // Continues at the closing bracket, which the loop's own step then passes.
            i = close;
            continue;
        }
        // Numbers, most fields of most chunks, go into the room reserved above in place.
        const char field = text[i];
        if (field == 'b' || field == 'w' || field == 'd' || field == 'f') {
            payload.numbers.push_back(cursor.Get(field == 'b' ? 1 : field == 'w' ? 2 : 4));
            if (cursor.Failed()) return false;
            continue;
        }
        if (!DecodeField(field, cursor, payload)) return false;
    }
    cursor.RestInto(payload.raw);
    return true;
}

// Appends to out without clearing it. It cannot report failure: numbers or texts the payload lacks
// are written as zeros or empty texts.
void EncodePayload3ds(uint32_t id, const ChunkPayload3ds& payload, std::vector<uint8_t>& out) {
    Writer3ds writer(out);
    const char* layout = LayoutOf(id);
    if (!layout) {
        writer.Bytes(payload.raw);
        return;
    }
    const std::string_view text(layout);
    if (text[0] == 'T') {
        // Without a track not even the 14-byte header is written, only the raw bytes.
        if (payload.track) EncodeTrack(text[1], *payload.track, writer);
        writer.Bytes(payload.raw);
        return;
    }
    // Numbers and texts lie in separate lists, so each has its own position. "wKd" writes number
    // 0, text 0 and number 1.
    size_t number = 0;
    size_t string = 0;
    auto field = [&](char kind) {
        switch (kind) {
            case 's':
            case 'K':
            case 'X':
                writer.Text(string < payload.texts.size() ? payload.texts[string] : "");
                ++string;
                break;
            case 'P':
                writer.Padded(string < payload.texts.size() ? payload.texts[string] : "");
                ++string;
                break;
            default:
                writer.Put(payload.Number(number++), FieldSize(kind));
                break;
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[' || text[i] == '{') {
            const size_t close = text.find(text[i] == '[' ? ']' : '}', i);
            const std::string_view group = text.substr(i + 1, close - i - 1);
            size_t count = 0;
            if (text[i] == '[')
                count = number > 0 ? payload.Number(number - 1) : 0;
            else
                count = (payload.numbers.size() - std::min(number, payload.numbers.size())) /
                        group.size();
            for (size_t n = 0; n < count; ++n)
                for (char kind : group) field(kind);
            i = close;
            continue;
        }
        field(text[i]);
    }
    // Comes last because decoding took these bytes from behind the final field.
    writer.Bytes(payload.raw);
}

}  // namespace QOR::Fbx
