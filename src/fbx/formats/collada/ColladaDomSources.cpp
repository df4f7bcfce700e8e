// The "source" elements of COLLADA documents: typed arrays with their accessor, written from
// the toolkit's arrays and read back into them.
#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fbx/core/KFbxNew.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaDomSupport.h"
#include "fbx/formats/collada/ColladaTextWarnings.h"

namespace QOR::Fbx::ColladaDom {

namespace {

struct ArrayKind {
    const char* type;
    const char* element;
};
// Writers and readers share this table, so an array written for a type is found again under the
// same type. Types compare exactly: "name" is known, "Name" is not.
constexpr ArrayKind ARRAY_KINDS[] = {{"float", "float_array"},
                                     {"name", "Name_array"},
                                     {"int", "int_array"},
                                     {"bool", "bool_array"},
                                     {"IDREF", "IDREF_array"}};

std::string ArrayId(const char* id) { return std::string(id ? id : "") + "-array"; }
// Must be built from the same id as the array: "pos" gives the array id "pos-array" and the
// reference "#pos-array".
std::string ArrayReference(const char* id) {
    std::string reference(1, '#');
    reference += ArrayId(id);
    return reference;
}

xmlNodePtr AddSource(xmlNodePtr parent, const char* id) {
    xmlNodePtr source = NewChild(parent, "source");
    if (id) SetAttribute(source, "id", id);
    return source;
}

xmlNodePtr AddTechnique(xmlNodePtr source, bool common) {
    if (common) return NewChild(source, "technique_common");
    // FindAccessor looks only below "technique_common". A source written with this profile
    // technique therefore reads back through the array's own count and the reader's default
    // stride.
    xmlNodePtr technique = NewChild(source, "technique");
    SetAttribute(technique, "profile", "MAYA");
    return technique;
}

// An accessor of count items with one "param" per name (an empty name gets no "name").
void AddAccessorParams(xmlNodePtr technique, const char* reference, int count, int stride,
                       const char* const* names, int nameCount, const char* type) {
    xmlNodePtr accessor = NewChild(technique, "accessor");
    SetAttribute(accessor, "source", reference);
    SetIntAttribute(accessor, "count", count);
    // An omitted stride stands for 1. Readers whose default stride is larger depend on the
    // attribute being written for their sources.
    if (stride != 1) SetIntAttribute(accessor, "stride", stride);
    for (int i = 0; i < nameCount; ++i) {
        xmlNodePtr param = NewChild(accessor, "param");
        // AddAccessor passes a null name for an anonymous parameter, so the pointer is tested
        // before its first character.
        if (names[i] && *names[i]) SetAttribute(param, "name", names[i]);
        SetAttribute(param, "type", type);
    }
}

int ClampCount(size_t count) { return count > size_t(INT_MAX) ? INT_MAX : int(count); }

// Lines of values: a line feed first, then per item its values separated by spaces and
// followed by a line feed.
template <typename Items, typename Values>
std::string ItemLines(const Items& items, int n, Values values) {
    std::string text = "\n";
    text.reserve(size_t(n) * 40 + 1);
    for (int i = 0; i < n; ++i) {
        // The callback fills this buffer and returns how many values it set, which must not exceed
        // four.
        double item[4];
        const int width = values(items, i, item);
        for (int k = 0; k < width; ++k) {
            AppendFixed(text, item[k]);
            // The last value of an item ends its line: a width of 3 gives "x y z" and a line feed.
            text += k + 1 < width ? ' ' : '\n';
        }
    }
    return text;
}

// A count or stride attribute read as "%d" reads it: leading white space, a sign, digits up
// to the first other character. False when it holds no number.
bool ScanInt(const std::string& text, int& value) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // from_chars accepts neither leading white space nor a plus sign, so both are stepped over
    // first. In "+-5" the plus is kept, so the text counts as no number instead of reading as -5.
    if (*p == '+' && p[1] != '-') ++p;
    long long number = 0;
    const char* end = p + std::strlen(p);
    const auto result = std::from_chars(p, end, number);
    // Without digits the value is left untouched, so the count or stride that the caller set
    // beforehand stays in force.
    if (result.ptr == p) return false;
    // On overflow from_chars leaves number unchanged, hence the test of the error code. A value
    // such as 3000000000 fits the 64-bit number and is cut to INT_MAX by the second test.
    if (result.ec == std::errc::result_out_of_range || number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    value = int(number);
    return true;
}

// What a reader needs of a source: the announced count, the stride, and the array text.
struct SourceShape {
    xmlNodePtr accessor = nullptr;
    int count = 0;
    int stride = 1;
    // Optional because the array is known only after the lookups, and ContentText can be neither
    // copied nor assigned: it is built in place. The pointer from Text() is valid only while the
    // shape, and the document it may point into, are alive.
    std::optional<ContentText> content;
    const char* Text() const { return content ? content->Get() : ""; }
    size_t Length() const { return content ? content->GetLength() : 0; }
};

// The count (accessor, else the fallback array; a negative count reads 0) and the stride
// (accessor, else the default).
void ShapeOf(SourceShape& shape, xmlNodePtr source, const char* const* fallbacks, int defaultStride,
             const char* const* types) {
    // Set before any scan, since ScanInt changes nothing when the attribute is missing or not a
    // number.
    shape.stride = defaultStride;
    shape.accessor = FindAccessor(source);
    if (shape.accessor) {
        // Once there is an accessor, it alone decides: if its count is missing the count stays 0,
        // even when the array has one.
        ScanInt(GetAttributeText(shape.accessor, "count"), shape.count);
        ScanInt(GetAttributeText(shape.accessor, "stride"), shape.stride);
    } else {
        for (; *fallbacks; ++fallbacks) {
            xmlNodePtr array = FindChild(source, *fallbacks);
            if (array) {
                ScanInt(GetAttributeText(array, "count"), shape.count);
                // The first array found ends the search, whether or not its count could be read.
                break;
            }
        }
    }
    // Only the count is corrected here. A zero or negative stride passes through, so a reader that
    // depends on the stride has to check it.
    if (shape.count < 0) shape.count = 0;
    for (; *types; ++types) {
        xmlNodePtr array = FindArray(source, *types);
        if (array) {
            // Without a matching array the content stays unset, and Text() and Length() act as for
            // an empty text.
            shape.content.emplace(array);
            break;
        }
    }
}

// False, with a warning, when the text cannot hold values values (each value takes at least
// one character and one separator): the target is then not sized, so that a forged count
// never allocates beyond the document.
bool TextCanHold(const SourceShape& shape, xmlNodePtr source, long long values) {
    // n values need n characters and n - 1 separators, so a text of length L holds at most (L + 1)
    // / 2. "1 2 3" has length 5 and can hold 3 values; a count of 4 is refused. An empty text
    // still passes with 0 values.
    if (values <= ((long long)shape.Length() + 1) / 2) return true;
    std::string text = "source \"";
    text += GetAttribute(source, "id").GetBuffer();
    text += "\" announces more values than its array holds";
    ColladaTextWarnings::Report(text);
    return false;
}

template <typename T> void SizeTo(KBaseArray<T>& array, int count) {
    if (count > array.GetCount()) {
        // New items are zeroed, so those that the text turns out not to fill read as zero. Items
        // already there are kept until a parser overwrites them.
        array.AddZeroed(count - array.GetCount());
        return;
    }
    while (array.GetCount() > count) array.RemoveAt(array.GetCount() - 1);
}

void SizeNamesTo(KBaseArray<KString*>& names, int count) {
    while (names.GetCount() > count) {
        // The array holds owning pointers, so a name is deleted before its slot goes. Slots added
        // below are null, and stay null where the text has fewer names than announced.
        KFbxDelete(names[names.GetCount() - 1]);
        names.RemoveAt(names.GetCount() - 1);
    }
    if (count > names.GetCount()) names.AddZeroed(count - names.GetCount());
}

template <typename T> void SizeTo(std::vector<T>& array, int count) { array.resize(size_t(count)); }

// These lists end with a null pointer, which is what stops the loops of ShapeOf.
constexpr const char* FLOAT_ARRAYS[] = {"float_array", nullptr};
constexpr const char* FLOAT_TYPES[] = {"float", nullptr};
// With this empty list the count can come from an accessor only.
constexpr const char* NO_FALLBACK[] = {nullptr};

}  // namespace

KString GetArrayElementName(const char* type) {
    if (!type) return KString();
    for (const ArrayKind& kind : ARRAY_KINDS)
        if (std::strcmp(kind.type, type) == 0) return KString(kind.element);
    return KString();
}

xmlNodePtr AddArray(xmlNodePtr parent, const char* type, const char* text, const char* id,
                    int count) {
    const KString element = GetArrayElementName(type);
    // A text child: names that hold "&" or "<" are escaped rather than read as markup.
    xmlNodePtr array =
        xmlNewTextChild(parent, nullptr,
                        BAD_CAST(element.IsEmpty() ? "array" : element.GetBuffer()), BAD_CAST text);
    // The generic "array" element does not show its type by name, so the type goes into an
    // attribute. FindArray accepts such an element for whatever type it is asked.
    if (element.IsEmpty()) SetAttribute(array, "type", type);
    SetAttribute(array, "id", id);
    SetIntAttribute(array, "count", count);
    return array;
}

xmlNodePtr AddAccessor(xmlNodePtr technique, const char* arrayReference, int count, int stride,
                       const char* paramName, const char* paramType) {
    // The single name is passed as a list of one, so a null name still gives one "param", only
    // without a "name".
    AddAccessorParams(technique, arrayReference, count, stride, &paramName, 1, paramType);
    // The accessor was just appended to the technique, so it is the last child.
    return xmlGetLastChild(technique);
}

void AddAccessorXYZ(xmlNodePtr source, const char* arrayReference, int count) {
    static constexpr const char* NAMES[] = {"X", "Y", "Z"};
    AddAccessorParams(NewChild(source, "technique_common"), arrayReference, count, 3, NAMES, 3,
                      "float");
}

void AddAccessorST(xmlNodePtr source, const char* arrayReference, int count) {
    static constexpr const char* NAMES[] = {"S", "T"};
    AddAccessorParams(NewChild(source, "technique_common"), arrayReference, count, 2, NAMES, 2,
                      "float");
}

void AddFloatArrayXYZ(xmlNodePtr parent, const char* arrayId,
                      const KBaseArray<KFbxVector4>& items) {
    const int n = items.GetCount();
    const std::string text = ItemLines(items, n, [](const auto& a, int i, double* out) {
        for (int k = 0; k < 3; ++k) out[k] = a[i][k];
        return 3;
    });
    // The array counts single values while the accessor counts items: 10 points give an array
    // count of 30 and an accessor count of 10 with stride 3. The w component is not written.
    AddArray(parent, "float", text.c_str(), arrayId, ClampCount(size_t(n) * 3));
}

void AddFloatArrayST(xmlNodePtr parent, const char* arrayId, const KBaseArray<KFbxVector2>& items) {
    const int n = items.GetCount();
    const std::string text = ItemLines(items, n, [](const auto& a, int i, double* out) {
        out[0] = a[i][0];
        out[1] = a[i][1];
        return 2;
    });
    AddArray(parent, "float", text.c_str(), arrayId, ClampCount(size_t(n) * 2));
}

void AddFloatArrayRGBA(xmlNodePtr parent, const char* arrayId,
                       const std::vector<KFbxColor>& items) {
    // The size is limited to the int range first, so the loop index and the attribute agree on the
    // number of colours.
    const int n = ClampCount(items.size());
    const std::string text = ItemLines(items, n, [](const auto& a, int i, double* out) {
        const KFbxColor& c = a[size_t(i)];
        out[0] = c.mRed;
        out[1] = c.mGreen;
        out[2] = c.mBlue;
        out[3] = c.mAlpha;
        return 4;
    });
    AddArray(parent, "float", text.c_str(), arrayId, ClampCount(size_t(n) * 4));
}

void AddFloatArray(xmlNodePtr parent, const char* arrayId, const KBaseArray<double>& items) {
    std::string text = "\n";
    text.reserve(size_t(items.GetCount()) * 12 + 1);
    for (int i = 0; i < items.GetCount(); ++i) {
        // A line break comes before values 0, 16, 32 and so on, which puts each matrix of
        // AddSourceOfMatrices on a line of its own. With the initial line feed the text starts
        // with an empty line.
        text += i % 16 == 0 ? '\n' : ' ';
        AppendFixed(text, items[i]);
    }
    AddArray(parent, "float", text.c_str(), arrayId, items.GetCount());
}

void AddNameArray(xmlNodePtr parent, const char* arrayId, const KStringList& names) {
    std::string text = "\n";
    size_t total = 0;
    for (int i = 0; i < names.GetCount(); ++i) {
        const char* name = names.GetStringAt(i);
        total += std::strlen(name);
        // The name that takes the total past 70 characters starts a new line, and counting
        // restarts after it. With names of 30 characters the totals run 30, 60, 90, so the third
        // name is moved down. Separators are not counted.
        if (total > 70) {
            text += '\n';
            total = 0;
        } else {
            text += ' ';
        }
        text += name;
    }
    AddArray(parent, "name", text.c_str(), arrayId, names.GetCount());
}

xmlNodePtr FindArray(xmlNodePtr source, const char* type) {
    // The first child element named "array" or the type's element name.
    const char* typed = nullptr;
    for (const ArrayKind& kind : ARRAY_KINDS)
        if (type && std::strcmp(kind.type, type) == 0) {
            typed = kind.element;
            break;
        }
    for (xmlNodePtr child = source ? source->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->name) continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        // Document order decides between a generic and a typed array. With a null or unknown type
        // only the generic name can match.
        if (std::strcmp(name, "array") == 0 || (typed && std::strcmp(name, typed) == 0))
            return child;
    }
    return nullptr;
}

xmlNodePtr AddSourceXYZ(xmlNodePtr parent, const char* id, const KBaseArray<KFbxVector4>& items) {
    xmlNodePtr source = AddSource(parent, id);
    AddFloatArrayXYZ(source, ArrayId(id).c_str(), items);
    AddAccessorXYZ(source, ArrayReference(id).c_str(), items.GetCount());
    return source;
}

xmlNodePtr AddSourceST(xmlNodePtr parent, const char* id, const KBaseArray<KFbxVector2>& items) {
    xmlNodePtr source = AddSource(parent, id);
    AddFloatArrayST(source, ArrayId(id).c_str(), items);
    AddAccessorST(source, ArrayReference(id).c_str(), items.GetCount());
    return source;
}

// Works on a source element that already exists, so a caller can create the element first and fill
// it later; the caller sets the element's own "id", as AddSourceRGBA does through AddSource.
void FillSourceRGBA(xmlNodePtr source, const char* id, const std::vector<KFbxColor>& items) {
    static constexpr const char* NAMES[] = {"R", "G", "B", "A"};
    AddFloatArrayRGBA(source, ArrayId(id).c_str(), items);
    AddAccessorParams(NewChild(source, "technique_common"), ArrayReference(id).c_str(),
                      ClampCount(items.size()), 4, NAMES, 4, "double");
}

xmlNodePtr AddSourceRGBA(xmlNodePtr parent, const char* id, const std::vector<KFbxColor>& items) {
    xmlNodePtr source = AddSource(parent, id);
    FillSourceRGBA(source, id, items);
    return source;
}

namespace {

xmlNodePtr AddSourceOfMatrices(xmlNodePtr parent, const char* id,
                               const std::vector<KFbxMatrix>& matrices, bool affine) {
    xmlNodePtr source = AddSource(parent, id);
    KBaseArray<double> values;
    values.AddZeroed(ClampCount(matrices.size() * 16));
    int next = 0;
    for (const KFbxMatrix& matrix : matrices) {
        const KFbxMatrix written = affine ? AffineForm(matrix) : matrix;
        // Column order, as ParseMatrix reads it: k = 7 takes row 3 of column 1. The test of next
        // keeps the writes inside the array when its size was clamped.
        for (int k = 0; k < 16 && next < values.GetCount(); ++k)
            values[next++] = written.Get(k % 4, k / 4);
    }
    AddFloatArray(source, ArrayId(id).c_str(), values);
    // One unnamed parameter stands for the whole matrix, while the stride of 16 tells how many
    // values it spans.
    AddAccessor(NewChild(source, "technique_common"), ArrayReference(id).c_str(),
                ClampCount(matrices.size()), 16, nullptr, "float4x4");
    return source;
}

}  // namespace

xmlNodePtr AddSourceAffineMatrices(xmlNodePtr parent, const char* id,
                                   const std::vector<KFbxMatrix>& matrices) {
    return AddSourceOfMatrices(parent, id, matrices, true);
}

xmlNodePtr AddSourceMatrices(xmlNodePtr parent, const char* id,
                             const std::vector<KFbxMatrix>& matrices) {
    return AddSourceOfMatrices(parent, id, matrices, false);
}

xmlNodePtr AddSourceFloats(xmlNodePtr parent, const char* id, const KStringList& names,
                           const KBaseArray<double>& values, bool common) {
    xmlNodePtr source = AddSource(parent, id);
    AddFloatArray(source, ArrayId(id).c_str(), values);
    xmlNodePtr technique = AddTechnique(source, common);
    const int n = values.GetCount();
    const int nameCount = names.GetCount();
    // Handled apart because the number of names is the divisor and the stride below.
    if (nameCount == 0) {
        AddAccessor(technique, ArrayReference(id).c_str(), n, 1, nullptr, "float");
        return source;
    }
    std::vector<const char*> paramNames;
    for (int i = 0; i < nameCount; ++i) paramNames.push_back(names.GetStringAt(i));
    // Each name is one column of an item: 6 values under 2 names give a count of 3 with stride 2.
    // The division rounds down, so values past the last full item are in the array but not in the
    // accessor's count.
    AddAccessorParams(technique, ArrayReference(id).c_str(), n / nameCount, nameCount,
                      paramNames.data(), nameCount, "float");
    return source;
}

xmlNodePtr AddSourceNames(xmlNodePtr parent, const char* id, const KStringList& names,
                          const char* paramType, bool common) {
    xmlNodePtr source = AddSource(parent, id);
    AddNameArray(source, ArrayId(id).c_str(), names);
    AddAccessor(AddTechnique(source, common), ArrayReference(id).c_str(), names.GetCount(), 1,
                nullptr, paramType);
    return source;
}

bool ReadSourceFloats(xmlNodePtr source, KBaseArray<double>& values) {
    if (!source) return false;
    SourceShape shape;
    ShapeOf(shape, source, FLOAT_ARRAYS, 1, FLOAT_TYPES);
    // Widened before multiplying, as the product of two ints can exceed the int range.
    const long long expected = (long long)shape.count * shape.stride;
    if (shape.stride < 1 || !TextCanHold(shape, source, expected)) return false;
    // Sized to the items, not to the values; the parser appends the rest. A count of 3 with stride
    // 2 starts from 3 slots and ends with 6 values. Sizing first also drops leftovers of a longer
    // earlier array.
    SizeTo(values, shape.count);
    // A mismatch returns false but leaves the parsed values in the array.
    return ParseFloatList(shape.Text(), values) == expected;
}

namespace {

// The shape of a source of names and the number of names it announces; false when the text
// cannot hold them.
bool NameShapeOf(SourceShape& shape, xmlNodePtr source, long long& expected) {
    static constexpr const char* FALLBACKS[] = {"Name_array", "IDREF_array", nullptr};
    static constexpr const char* TYPES[] = {"name", "IDREF", nullptr};
    ShapeOf(shape, source, FALLBACKS, 1, TYPES);
    expected = (long long)shape.count * shape.stride;
    // The stride is tested first, so a bad stride fails without the warning about the text's
    // length.
    return shape.stride >= 1 && TextCanHold(shape, source, expected);
}

}  // namespace

bool ReadSourceNames(xmlNodePtr source, KBaseArray<KString*>& names) {
    if (!source) return false;
    SourceShape shape;
    long long expected = 0;
    if (!NameShapeOf(shape, source, expected)) return false;
    SizeNamesTo(names, shape.count);
    return ParseNameList(shape.Text(), names) == expected;
}

bool ReadSourceNames(xmlNodePtr source, std::vector<std::string>& names) {
    if (!source) return false;
    SourceShape shape;
    long long expected = 0;
    if (!NameShapeOf(shape, source, expected)) return false;
    // Clears old names as well as sizing, so entries that the text does not reach are empty
    // strings, where the pointer version has null slots or older names.
    names.assign(size_t(shape.count), std::string());
    return ParseNameList(shape.Text(), names) == expected;
}

bool ReadSourceMatrices(xmlNodePtr source, std::vector<KFbxMatrix>& matrices) {
    if (!source) return false;
    SourceShape shape;
    ShapeOf(shape, source, FLOAT_ARRAYS, 16, FLOAT_TYPES);
    if (!TextCanHold(shape, source, (long long)shape.count * 16)) return false;
    // The parser appends, so matrices already in the vector stay in front, and only the newly
    // added ones are compared with the count. The accessor's stride plays no part: a matrix always
    // takes 16 values.
    return ParseMatrixList(shape.Text(), matrices) == shape.count;
}

bool ReadSourceST(xmlNodePtr source, KBaseArray<KFbxVector2>& pairs) {
    if (!source) return false;
    SourceShape shape;
    ShapeOf(shape, source, FLOAT_ARRAYS, 1, FLOAT_TYPES);
    // A pair needs at least two values even when the stride says less, and a larger stride takes
    // its full width: 4 pairs with stride 3 need 12 values.
    if (!TextCanHold(shape, source, (long long)shape.count * (shape.stride > 2 ? shape.stride : 2)))
        return false;
    SizeTo(pairs, shape.count);
    // A stride of 1, also the default when none is given, cannot describe a pair. The refusal
    // comes after the sizing, so the array already has the announced length.
    if (shape.stride <= 1) return false;
    return ParseVector2List(shape.Text(), pairs, shape.stride) == shape.count;
}

bool ReadSourceXYZ(xmlNodePtr source, KBaseArray<KFbxVector4>& vectors) {
    if (!source) return false;
    SourceShape shape;
    ShapeOf(shape, source, FLOAT_ARRAYS, 3, FLOAT_TYPES);
    // Three values per vector are assumed whatever stride the accessor gives, as the parser has no
    // stride.
    if (!TextCanHold(shape, source, (long long)shape.count * 3)) return false;
    SizeTo(vectors, shape.count);
    return ParseVector4List(shape.Text(), vectors) == shape.count;
}

int ReadSourcePoints(xmlNodePtr source, const std::function<KFbxVector4*(int)>& room,
                     bool& matched) {
    matched = false;
    if (!source) return 0;
    SourceShape shape;
    ShapeOf(shape, source, FLOAT_ARRAYS, 3, FLOAT_TYPES);
    if (!TextCanHold(shape, source, (long long)shape.count * 3)) return 0;
    KFbxVector4* points = room(shape.count);
    // No storage was given, so nothing is written and matched stays false. With a count of 0 a
    // null pointer is acceptable, since neither the parser nor the fill loop has an item to write.
    if (!points && shape.count > 0) return shape.count;
    const char* cursor = shape.Text();
    const int parsed = ParseVector4Items(cursor, points, shape.count);
    for (int i = parsed; i < shape.count; ++i) points[i] = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    // The parser also consumes trailing separators, so the end of the text means nothing is left
    // over. With a count of 4 and 9 values, 3 points are parsed, the fourth is filled in, matched
    // is false and 4 is returned.
    if (!*cursor) {
        matched = parsed == shape.count;
        return shape.count;
    }
    // More vectors than the accessor counts: they follow the first ones.
    KBaseArray<KFbxVector4> more;
    const int extra = ParseVector4List(cursor, more);
    // The overflow test must come first, as it guards the sum passed to room. The pointer is taken
    // anew because the larger space may lie elsewhere; if there is none, the first points still
    // stand and their count is returned.
    if (extra > INT_MAX - shape.count || !(points = room(shape.count + extra))) return shape.count;
    for (int i = 0; i < extra; ++i)
        points[shape.count + i] = KFbxVector4(more[i][0], more[i][1], more[i][2], 1.0);
    // Here matched is still false: a count of 2 with 12 values returns 4 points that do not agree
    // with the accessor.
    return shape.count + extra;
}

bool ReadSourceColors(xmlNodePtr source, std::vector<KFbxColor>& colors) {
    if (!source) return false;
    SourceShape shape;
    ShapeOf(shape, source, NO_FALLBACK, 4, FLOAT_TYPES);
    if (shape.stride != 3 && shape.stride != 4) return false;
    // Without an announced count the result is true and the colours are left as they were, so true
    // does not prove that colours were read.
    if (!shape.accessor || GetAttribute(shape.accessor, "count").IsEmpty()) return true;
    if (!TextCanHold(shape, source, (long long)shape.count * shape.stride)) return false;
    SizeTo(colors, shape.count);
    const char* text = shape.Text();
    const int parsed =
        shape.stride == 4 ? ParseColorRGBAList(text, colors) : ParseColorRGBList(text, colors);
    // The stride has chosen the parser, so both sides count colours, not values: 8 values with
    // stride 4 match a count of 2.
    return parsed == shape.count;
}

}  // namespace QOR::Fbx::ColladaDom
