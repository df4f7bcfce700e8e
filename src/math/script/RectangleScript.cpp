// The rectangle script class QOR.Rectangle: a 16-byte block of four 32-bit integers x, y,
// width, height, reached by methods only (no indexed access, no assignable fields). Script
// numbers become integers by rounding to the nearest, halves to even. < and <= compare
// areas; == compares the four members.
#include "math/script/RectangleScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Gives a null pointer when the value at the index is not a rectangle, so each caller must test
// the result before using it and chooses its own answer: Construct and Contains produce an error
// message, the other methods stay silent. The comparison operators use Check instead, whose result
// they take as a reference without a test.
Rectangle* ToRectangle(lua_State* L, int index) {
    return ScriptValue<Rectangle>::FromLua(L, index);
}

// Returns the result count 1, so that a getter can end with this call. Center calls it twice,
// ignores both counts and returns 2 itself.
int PushInteger(lua_State* L, int32_t value) {
    lua_pushinteger(L, value);
    return 1;
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// Shared by ToString and Concat, so a rectangle reads the same printed or joined to a string. A
// rectangle at 1,2 of size 30 by 40 gives "QOR.Rectangle(1,2,30,40)".
std::string Text(const Rectangle& r) {
    return ScriptFormat("QOR.Rectangle(%d,%d,%d,%d)", r.x, r.y, r.width, r.height);
}

// The two integer arguments a and b of Offset, MoveTo, SetSize and Inset (the method's
// name and its parameters' names for the messages). Returns 0 when both are read, else the
// result count of the error.
int ReadTwoIntegers(lua_State* L, const char* method, const char* aName, const char* bName,
                    int32_t& a, int32_t& b) {
    // The rectangle itself is at index 1 and is not counted: r:Offset(5,7) has a stack top of 3,
    // so n is 2 and the arguments are at 2 and 3.
    const int n = lua_gettop(L) - 1;
    if (n != 2)
        return ScriptErrorf(L,
                            "Invalid call to Rectangle.%s(%s,%s): wrong number of parameters. (%d)",
                            method, aName, bName, n);
    // Both arguments are tested before either is stored, so a refused call never leaves one of the
    // two outputs set. Numeric strings such as "12" pass.
    if (!IsScriptNumber(L, 2) || !IsScriptNumber(L, 3))
        return ScriptErrorf(L,
                            "Invalid call to Rectangle.%s(%s,%s): %s or %s is not a number. "
                            "(%s,%s) ",
                            method, aName, bName, aName, bName, ScriptTypeName(L, 2),
                            ScriptTypeName(L, 3));
    // 2.5 becomes 2 and 3.5 becomes 4; numbers beyond the range of int stop at its limits.
    a = ScriptToInt(L, 2);
    b = ScriptToInt(L, 3);
    // Zero cannot be confused with an error, because ScriptErrorf returns 2.
    return 0;
}

int ToString(lua_State* L, Rectangle& self) {
    const std::string text = Text(self);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Lua calls __concat with the operands in script order, so the rectangle may be on either side of
// the operator; side carries that through to the joining.
int Concat(lua_State* L, Rectangle& self, InstanceSide side) {
    return ConcatInstanceText(
        L, Text(self), side,
        "Invalid call to Rectangle concatenation: neighbour is not a string (%s)");
}

// Lua calls __eq only for two operands of the same basic type, so comparing a rectangle with a
// number or nil is false without reaching this function.
int Equal(lua_State* L, Rectangle& self) {
    return PushBoolean(L, self == ScriptValue<Rectangle>::Check(L, 2));
}

// Also serves the > operator, since Lua evaluates a > b as b < a.
int Less(lua_State* L, Rectangle& self) {
    const Rectangle& other = ScriptValue<Rectangle>::Check(L, 2);
    return PushBoolean(L, self != other && self.Area() < other.Area());
}

// True for identical members or a smaller area. Two different rectangles of equal area, such as 2
// by 6 and 3 by 4, are therefore neither < nor <= each other.
int LessEqual(lua_State* L, Rectangle& self) {
    const Rectangle& other = ScriptValue<Rectangle>::Check(L, 2);
    return PushBoolean(L, self == other || self.Area() < other.Area());
}

int GetX(lua_State* L, Rectangle& self) { return PushInteger(L, self.x); }

int GetY(lua_State* L, Rectangle& self) { return PushInteger(L, self.y); }

int GetWidth(lua_State* L, Rectangle& self) { return PushInteger(L, self.width); }

int GetHeight(lua_State* L, Rectangle& self) { return PushInteger(L, self.height); }

int GetArea(lua_State* L, Rectangle& self) { return PushInteger(L, self.Area()); }

int Inset(lua_State* L, Rectangle& self) {
    int32_t hor = 0, vert = 0;
    // A non-zero value is the result count of an error already on the stack. It goes straight back
    // to Lua, before the rectangle is touched; Offset, MoveTo and SetSize follow the same pattern.
    if (const int error = ReadTwoIntegers(L, "Inset", "hor", "vert", hor, vert)) return error;
    self.Inset(hor, vert);
    return 0;
}

int Offset(lua_State* L, Rectangle& self) {
    int32_t hor = 0, vert = 0;
    if (const int error = ReadTwoIntegers(L, "Offset", "hor", "vert", hor, vert)) return error;
    self.Offset(hor, vert);
    return 0;
}

// Sets an absolute position and keeps the size: (10,20,30,40) after MoveTo(0,5) is (0,5,30,40).
int MoveTo(lua_State* L, Rectangle& self) {
    int32_t x = 0, y = 0;
    if (const int error = ReadTwoIntegers(L, "MoveTo", "x", "y", x, y)) return error;
    self.x = x;
    self.y = y;
    return 0;
}

// Keeps the position and stores the two numbers as given; zero and negative sizes are not refused
// here.
int SetSize(lua_State* L, Rectangle& self) {
    int32_t width = 0, height = 0;
    if (const int error = ReadTwoIntegers(L, "SetSize", "width", "height", width, height))
        return error;
    self.width = width;
    self.height = height;
    return 0;
}

// The methods that take another rectangle answer nothing at all (no message, no log line)
// when the argument is not one, and leave the rectangle unchanged.
int Intersection(lua_State* L, Rectangle& self) {
    const Rectangle* other = ToRectangle(L, 2);
    if (!other) return 0;
    return PushBoolean(L, self.Intersect(*other));
}

// Returns no results whether or not the union took place, so a script cannot tell the two cases
// apart from the call.
int Union(lua_State* L, Rectangle& self) {
    if (const Rectangle* other = ToRectangle(L, 2)) self.Union(*other);
    return 0;
}

int Center(lua_State* L, Rectangle& self) {
    const int n = lua_gettop(L) - 1;
    // Extra arguments are refused here, whereas the plain getters ignore them.
    if (n != 0)
        return ScriptErrorf(L, "Invalid call to Rectangle.Center(): no parameters accepted. (%d)",
                            n);
    int32_t cx = 0, cy = 0;
    self.Center(cx, cy);
    // The push order is the result order: local x, y = r:Center() receives cx first.
    PushInteger(L, cx);
    PushInteger(L, cy);
    return 2;
}

// The names cross over between the two languages: the script's Intersect calls the C++ Intersects,
// while the script's Intersection calls the C++ Intersect.
int Intersect(lua_State* L, Rectangle& self) {
    const Rectangle* other = ToRectangle(L, 2);
    return other ? PushBoolean(L, self.Intersects(*other)) : 0;
}

int IsEmpty(lua_State* L, Rectangle& self) { return PushBoolean(L, self.IsEmpty()); }

int IsSizeEqual(lua_State* L, Rectangle& self) {
    const Rectangle* other = ToRectangle(L, 2);
    // With no result pushed, the call reads as nil in a condition, so a script's if statement
    // treats a wrong argument like a false answer.
    return other ? PushBoolean(L, self.SameSize(*other)) : 0;
}

int IsSizeSmaller(lua_State* L, Rectangle& self) {
    const Rectangle* other = ToRectangle(L, 2);
    return other ? PushBoolean(L, self.IsSizeSmaller(*other)) : 0;
}

int IsAreaSmaller(lua_State* L, Rectangle& self) {
    const Rectangle* other = ToRectangle(L, 2);
    return other ? PushBoolean(L, self.IsAreaSmaller(*other)) : 0;
}

// Contains(rect) or Contains(x, y).
int Contains(lua_State* L, Rectangle& self) {
    // The argument count alone picks the form; types are checked afterwards, so each message can
    // name the form that was meant.
    const int n = lua_gettop(L) - 1;
    if (n == 1) {
        const Rectangle* other = ToRectangle(L, 2);
        if (!other)
            return ScriptErrorf(
                L, "Invalid call to Rectangle.Contains(rect): rect is not a rectangle. (%s) ",
                ScriptTypeName(L, 2));
        return PushBoolean(L, self.Contains(*other));
    }
    if (n == 2) {
        if (!IsScriptNumber(L, 2) || !IsScriptNumber(L, 3))
            return ScriptErrorf(
                L, "Invalid call to Rectangle.Contains(x,y): x or y is not a number. (%s,%s) ",
                ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        // The coordinates are rounded before the test: Contains(9.5, 0) asks about the point (10,
        // 0).
        return PushBoolean(L, self.ContainsPoint(ScriptToInt(L, 2), ScriptToInt(L, 3)));
    }
    return ScriptErrorf(
        L,
        "Invalid call to Rectangle.Contains(%d parameters): either Contains(rect) or "
        "Contains(x,y).",
        n);
}

int Construct(lua_State* L) {
    // There is no rectangle at index 1 yet, so the stack top is the argument count without the
    // subtraction used in the methods.
    const int n = lua_gettop(L);
    if (n == 0) {
        ScriptValue<Rectangle>::PushToLua(L, Rectangle());
        return 1;
    }
    if (n == 1) {
        // The new value is a copy, so later changes to it leave the source rectangle alone. A
        // single argument of another type falls through to the common error at the end.
        if (const Rectangle* r = ToRectangle(L, 1)) {
            ScriptValue<Rectangle>::PushToLua(L, *r);
            return 1;
        }
    } else if (n == 4 && IsScriptNumber(L, 1) && IsScriptNumber(L, 2) && IsScriptNumber(L, 3) &&
               IsScriptNumber(L, 4)) {
        ScriptValue<Rectangle>::PushToLua(L, Rectangle(ScriptToInt(L, 1), ScriptToInt(L, 2),
                                                       ScriptToInt(L, 3), ScriptToInt(L, 4)));
        return 1;
    }
    return ScriptErrorf(L,
                        "Invalid call to Rectangle(%d parameters): either Rectangle() or "
                        "Rectangle(x,y,w,h) or Rectangle(rectangle)",
                        n);
}

// The class definition receives this array without a length, so END_OF_METHODS must stay the last
// entry. Names with two leading underscores are Lua metamethods; the others are the method names
// that scripts call.
constexpr ScriptMethod METHODS[] = {
    Method<&ToString>("__tostring"),
    Method<&Concat>("__concat"),
    Method<&Equal>("__eq"),
    Method<&Less>("__lt"),
    Method<&LessEqual>("__le"),
    Method<&GetX>("GetX"),
    Method<&GetY>("GetY"),
    Method<&GetWidth>("GetWidth"),
    Method<&GetHeight>("GetHeight"),
    Method<&GetArea>("GetArea"),
    Method<&Inset>("Inset"),
    Method<&Offset>("Offset"),
    Method<&MoveTo>("MoveTo"),
    Method<&SetSize>("SetSize"),
    Method<&Intersection>("Intersection"),
    Method<&Union>("Union"),
    Method<&Center>("Center"),
    Method<&Intersect>("Intersect"),
    Method<&IsEmpty>("IsEmpty"),
    Method<&IsSizeEqual>("IsSizeEqual"),
    Method<&IsSizeSmaller>("IsSizeSmaller"),
    Method<&IsAreaSmaller>("IsAreaSmaller"),
    Method<&Contains>("Contains"),
    END_OF_METHODS,
};

}  // namespace

// constinit guarantees initialisation at compile time, so the definition is complete before any
// dynamic initialiser, such as the registration below, uses it.
constinit const ScriptClassDefinition RectangleScriptClass{"Rectangle", sizeof(Rectangle), METHODS,
                                                           &Construct};

namespace {
// The variable exists for its initialiser, which registers the class during static initialisation
// without an explicit call.
[[maybe_unused]] const bool registered = AddValueType(RectangleScriptClass);
}  // namespace

}  // namespace QOR
