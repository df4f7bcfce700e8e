// ProgramText: the text operations of program generation. ReplaceAll and the text macros
// with "$src", "$dst", "$axis" and "$i" parameters write the recurring instruction sequences
// (transforms, normalisation, reflection, light vectors); the "Direct3D 9" forms are chosen
// while a renderer is current and the current API is Direct3D 9. CollectLiterals moves the
// decimal literals of a program text into PARAM declarations, so that every constant of a
// generated program is a named parameter. Program texts are catalog keys, so every number is
// written in the C locale.
#pragma once

#include <string>

#include "system/FormatText.h"

namespace QOR {

// Replaces every occurrence of `from` in `text`, left to right, searching on after each
// inserted `to`; the number replaced, 0 when `from` does not occur (or is empty), -1 (nothing
// changed) when `from` equals `to`.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// Whether the text macros write their Direct3D 9 forms: a renderer is current and the current
// API is Direct3D 9.
bool IsDirect3D9Text();

// Three DP4 rows (four with fourRows) that carry src through the modelview matrix into dst.
std::string MakeModelViewRows(const std::string& src, const std::string& dst, bool fourRows);
// MakeModelViewRows with the fourth row in the Direct3D 9 form.
std::string MakeModelViewTransform(const std::string& src, const std::string& dst);
// dst = src / |src| (an empty dst normalises src in place). keepLength keeps the scale in
// dst.w; otherwise the squared length goes to Distance.y and .z and its inverse root to
// Distance2.y and .w.
std::string MakeNormalize(bool keepLength, const std::string& src, const std::string& dst);
// dst = src reflected about the unit axis (empty dst: src).
std::string MakeReflect(const std::string& axis, const std::string& src, const std::string& dst);
// dst = src through the inverse modelview rotation, normalised.
std::string MakeInverseModelViewRotate(const std::string& src, const std::string& dst);
// dst = the light's position minus src (lights 0 to 9), normalised in the distance form when
// asked.
std::string MakeLightVector(int light, const std::string& src, const std::string& dst,
                            bool normalize);
// EyeRefraction = the eye view refracted at EyeNormal, with the refraction constant (id 164:
// 1/r, 1/r^2, 1 - 1/r^2, 1 - 1/r) in program.local[n].
std::string MakeRefractionVector(int n);
const std::string& GetVertexProgramHeader();

// The ARB name of a texture target ("1D", "2D", "3D", "CUBE", "RECT"; "" for another type).
const char* TargetName(int textureType);

// Rewrites every decimal literal of text ("0.5", "2.0", the "1.0" of "-1.0") as the name of a
// parameter of its value ("_0_5", "_2_0", "-_1_0") and answers the declarations of those
// parameters in ascending order of value ("PARAM _0_5 = {0.500000,0.500000,0.500000,
// 0.500000};\n"). A literal is a run of digits and periods, started at a digit and ended by
// any character but a line feed, with a digit after a period; all literals of one value
// share the name made from the first written form met.
std::string CollectLiterals(std::string& text);
// A float as the C locale's "%f" writes it; a nonzero value that "%f" would write as zero is
// written with as many decimals as it needs to read back, never with an exponent.
std::string FormatLiteralValue(float value);

}  // namespace QOR
