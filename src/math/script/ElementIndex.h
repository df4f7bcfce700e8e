// ElementIndex: reading the number by which a script picks one element of a fixed-size
// member (a matrix row, a box axis, a triangle vertex): 1 to count, converted to an
// integer by rounding to the nearest one, halves to the even neighbour.
#pragma once

#include "math/script/ScriptBinding.h"

#include <string>

namespace QOR {

// Reads the number at stack index 2 into index, 0-based. A value that fails the number test
// or lies outside 1..count is answered by the error convention, with head() the text in
// front of "index" ("Invalid call to Matrix3.GetRow(index): ") and outOfRange the phrase
// of the second message ("out of range" or "is out of range"):
//   <head>index is not a number (<type>)
//   <head>index <i> <outOfRange> 1-<count> (or not an integer)
// Then it returns false and result holds the error's result count.
template <class Head>
bool ReadElementIndex(lua_State* L, int count, Head head, const char* outOfRange, int& index,
                      int& result) {
    if (!IsScriptNumber(L, 2)) {
        result = ScriptErrorf(L, "%sindex is not a number (%s)", std::string(head()).c_str(),
                              ScriptTypeName(L, 2));
        return false;
    }
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > count) {
        result = ScriptErrorf(L, "%sindex %d %s 1-%d (or not an integer)",
                              std::string(head()).c_str(), i, outOfRange, count);
        return false;
    }
    index = i - 1;
    return true;
}

}  // namespace QOR
