// ColladaDom: the element helpers of the COLLADA reader and writer over the libxml2 tree of a
// COLLADA 1.4 document. Three groups:
// - number and list text: locale-free parsers of decimal values, integers, names, vectors,
//   colours and matrices from element texts, and the text form of a matrix;
// - element helpers: child lookups by name, list of names or id, techniques and accessors,
//   attributes, texts, input offsets and "url" references, and the writers of "input" elements
//   and of the float and colour parameters of effects;
// - sources: the "source" elements (typed array, technique, accessor) written from and read
//   into the toolkit's arrays.
// Element and attribute names compare exactly and case-sensitively. Only element nodes are
// considered by the lookups; text and comment nodes never match.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KString.h"
#include "fbx/core/KStringList.h"

namespace QOR::Fbx {

// The "url" attribute of an element: the whole value, and the text after its first "#"
// (empty when it holds none).
struct ColladaUrl {
    KString url;
    KString id;
};

namespace ColladaDom {

// ---- Number and list text ----------------------------------------------------------------
// A cursor is a pointer into a NUL-terminated text; each parser consumes what it reads and the
// separators (space, tab, carriage return, line feed) after it.

// One decimal value, rounded to single precision; 0 at the end of the text. A leading "+" or
// "-" is read; the rest of a malformed token ("1.5abc") is dropped. An infinite, NaN or
// out-of-range value reads as 0 with a warning (ColladaTextWarnings).
float ParseFloat(const char*& cursor);
// One integer value; 0 at the end of the text or for a token that is not a number. A value
// beyond the 32-bit range is clamped to it with a warning; the rest of the token is dropped.
int ParseInt(const char*& cursor);
// The next separator-delimited token; empty at the end of the text.
KString NextToken(const char*& cursor);
// Three values, (1, 1, 1) for a NULL or empty text; values missing at the end read 0.
KFbxDouble3 ParseVector3(const char* text);
// Sixteen values in column order (value k goes to row k mod 4, column k div 4); values missing
// at the end read 0.
void ParseMatrix(const char*& cursor, KFbxMatrix& matrix);
// The sixteen values in column order, printed with six decimals, separated by spaces and
// followed by a line feed.
KString FormatMatrix(const KFbxMatrix& matrix);
// The copy of a matrix with the elements of column 3 of rows 0 to 2 set to 0.
KFbxMatrix AffineForm(const KFbxMatrix& matrix);

// List parsers: the items of a whole text overwrite the array's items from the first and are
// appended past its count; the array never shrinks. The number of items parsed (0 for a NULL
// text or a text of separators only).
int ParseIntList(const char* text, KBaseArray<int>& ints);
int ParseFloatList(const char* text, KBaseArray<double>& values);
// The names are new strings (KFbxNew) owned by the array's owner (FreeNames).
int ParseNameList(const char* text, KBaseArray<KString*>& names);
int ParseNameList(const char* text, std::vector<std::string>& names);
// Two values per pair; past the pair, stride - 2 values are dropped when the stride exceeds 2.
int ParseVector2List(const char* text, KBaseArray<KFbxVector2>& pairs, int stride);
// Three values per vector, w = 0.
int ParseVector4List(const char* text, KBaseArray<KFbxVector4>& vectors);
// At most count vectors of three values, as ParseVector4List reads them but with w = 1, into
// items from the first; the number read. The cursor is left after them and their separators.
int ParseVector4Items(const char*& cursor, KFbxVector4* items, int count);
// Colours of three values (alpha 1) or four; the components are clamped to 0 to 1.
int ParseColorRGBList(const char* text, std::vector<KFbxColor>& colors);
int ParseColorRGBAList(const char* text, std::vector<KFbxColor>& colors);
// Appends the affine form of each matrix of the text; the number appended.
int ParseMatrixList(const char* text, std::vector<KFbxMatrix>& matrices);
// Deletes the strings of a name array and empties it.
void FreeNames(KBaseArray<KString*>& names);

// ---- Element helpers ---------------------------------------------------------------------
xmlNodePtr FindChild(xmlNodePtr node, const KString& name);
xmlNodePtr FindChild(xmlNodePtr node, const char* name);
xmlNodePtr FindChildIn(xmlNodePtr node, const KBaseArray<KString*>& names);
// The first child whose "id" is not empty and equals id.
xmlNodePtr FindChildById(xmlNodePtr node, const KString& id);
xmlNodePtr FindTechnique(xmlNodePtr node);
// An absent "profile" reads as the empty string.
xmlNodePtr FindTechniqueByProfile(xmlNodePtr node, const KString& profile);
xmlNodePtr FindTechniqueCommon(xmlNodePtr node);
xmlNodePtr FindAccessor(xmlNodePtr source);
// Appends every child element of the name, in document order (the array is not cleared).
void CollectChildren(xmlNodePtr node, const KString& name, KBaseArray<xmlNodePtr>& nodes);

KString GetName(xmlNodePtr node);
KString GetAttribute(xmlNodePtr node, const char* name);
// GetAttribute's value as a standard string, without a toolkit string in between.
std::string GetAttributeText(xmlNodePtr node, const char* name);
// GetAttribute's value, read in place where the document holds it as one text, else copied
// into the storage; valid while both are.
std::string_view GetAttributeView(xmlNodePtr node, const char* name, std::string& storage);
// The text of the node and its descendants.
KString GetContent(xmlNodePtr node);
// The text of an element and its descendants, read in place when it is a single text node
// (the usual case of long number lists), else copied.
class ContentText {
public:
    explicit ContentText(xmlNodePtr node);
    ContentText(const ContentText&) = delete;
    ContentText& operator=(const ContentText&) = delete;
    // NUL-terminated; empty (never NULL) for a NULL node.
    const char* Get() const { return mText; }
    size_t GetLength() const { return mLength; }

private:
    KString mCopy;
    const char* mText = "";
    size_t mLength = 0;
};
// The "offset" attribute; 0 when absent.
int GetInputOffset(xmlNodePtr input);
ColladaUrl GetUrl(xmlNodePtr element);

// Appends "input" with "semantic", then "offset" and "set" unless -1, then "source" = "#" and
// the id unless it is NULL.
void AddInput(xmlNodePtr parent, const char* semantic, const char* sourceId, int offset, int set);
xmlNodePtr AddFloatParam(xmlNodePtr parent, const char* name, double value);
// Red, green and blue of the colour, then alpha 1.
xmlNodePtr AddColorParam(xmlNodePtr parent, const char* name, const KFbxDouble3& color);

// ---- Sources, accessors and arrays -------------------------------------------------------
// "float_array", "Name_array", "int_array", "bool_array" or "IDREF_array" for the parameter
// types "float", "name", "int", "bool" and "IDREF"; empty for other types.
KString GetArrayElementName(const char* type);
xmlNodePtr AddArray(xmlNodePtr parent, const char* type, const char* text, const char* id,
                    int count);
xmlNodePtr AddAccessor(xmlNodePtr technique, const char* arrayReference, int count, int stride,
                       const char* paramName, const char* paramType);
void AddAccessorXYZ(xmlNodePtr source, const char* arrayReference, int count);
void AddAccessorST(xmlNodePtr source, const char* arrayReference, int count);
void AddFloatArrayXYZ(xmlNodePtr parent, const char* arrayId, const KBaseArray<KFbxVector4>& items);
void AddFloatArrayST(xmlNodePtr parent, const char* arrayId, const KBaseArray<KFbxVector2>& items);
void AddFloatArrayRGBA(xmlNodePtr parent, const char* arrayId, const std::vector<KFbxColor>& items);
void AddFloatArray(xmlNodePtr parent, const char* arrayId, const KBaseArray<double>& items);
void AddNameArray(xmlNodePtr parent, const char* arrayId, const KStringList& names);
xmlNodePtr FindArray(xmlNodePtr source, const char* type);

xmlNodePtr AddSourceXYZ(xmlNodePtr parent, const char* id, const KBaseArray<KFbxVector4>& items);
xmlNodePtr AddSourceST(xmlNodePtr parent, const char* id, const KBaseArray<KFbxVector2>& items);
xmlNodePtr AddSourceRGBA(xmlNodePtr parent, const char* id, const std::vector<KFbxColor>& items);
void FillSourceRGBA(xmlNodePtr source, const char* id, const std::vector<KFbxColor>& items);
xmlNodePtr AddSourceAffineMatrices(xmlNodePtr parent, const char* id,
                                   const std::vector<KFbxMatrix>& matrices);
xmlNodePtr AddSourceMatrices(xmlNodePtr parent, const char* id,
                             const std::vector<KFbxMatrix>& matrices);
xmlNodePtr AddSourceFloats(xmlNodePtr parent, const char* id, const KStringList& names,
                           const KBaseArray<double>& values, bool common);
xmlNodePtr AddSourceNames(xmlNodePtr parent, const char* id, const KStringList& names,
                          const char* paramType, bool common);

// Source readers: false for a NULL source, a stride that the kind does not accept, a count
// that the text cannot hold, or a number of items parsed that differs from the accessor's.
bool ReadSourceFloats(xmlNodePtr source, KBaseArray<double>& values);
bool ReadSourceNames(xmlNodePtr source, KBaseArray<KString*>& names);
// The names replace the vector's (sized to the count first, as the array is).
bool ReadSourceNames(xmlNodePtr source, std::vector<std::string>& names);
bool ReadSourceMatrices(xmlNodePtr source, std::vector<KFbxMatrix>& matrices);
bool ReadSourceST(xmlNodePtr source, KBaseArray<KFbxVector2>& pairs);
bool ReadSourceXYZ(xmlNodePtr source, KBaseArray<KFbxVector4>& vectors);
// The vectors that ReadSourceXYZ reads, as points (w = 1) written straight into storage of the
// caller's: room(count) gives space for the accessor's count of them (a second call, for more
// vectors than that, keeps the first), and those the text lacks read (0, 0, 0, 1). The number
// of points, which ReadSourceXYZ's array would hold; matched is what it answers.
int ReadSourcePoints(xmlNodePtr source, const std::function<KFbxVector4*(int)>& room,
                     bool& matched);
bool ReadSourceColors(xmlNodePtr source, std::vector<KFbxColor>& colors);

}  // namespace ColladaDom

}  // namespace QOR::Fbx
