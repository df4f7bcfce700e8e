// ProgramSnippets: the fixed texts from which the core effect assembles its generated vertex
// and fragment programs, and the complete fixed programs of the renderer's auxiliary effects.
// All are ARB vertex program 1.0 or ARB fragment program 1.0 source, every line ended by a
// line feed. They are built once, on first use, and never change afterwards, except that
// while a Direct3D 9 renderer is the active one four of them take the shader translator's form
// (SetDirect3D9Form): the secondary-colour sum of the per-vertex fragment program reads
// ".xyz" swizzles, the planar distance and intersection vertex programs write all four
// components of the colour, and the planar distance fragment program reads ".xyz" of its
// interpolated eye position.
#pragma once

#include <string>

namespace QOR {

class ProgramSnippets {
public:
    // ---- Vertex side -------------------------------------------------------------------
    static const std::string& VertexProgramHeader();
    static const std::string& ProgramEnd();
    static const std::string& VertexColorPreamble();
    // The secondary colour's alpha stays free for the Fresnel term (at least Partial).
    static const std::string& VertexColorEpilogueClamped();
    static const std::string& VertexColorEpilogue();
    static const std::string& EyeLightDeclaration();
    static const std::string& DistanceDeclaration();

    // ---- Fragment side -----------------------------------------------------------------
    static const std::string& FragmentProgramHeader();
    static const std::string& FragmentColorPreamble();
    static const std::string& FragmentColorEpilogue();
    static const std::string& FragmentSecondaryAdd();
    static const std::string& PixelLightingPreamble();
    static const std::string& PixelLightingEpilogue();
    static const std::string& PixelSpecularAdd();
    static const std::string& TexColorDeclaration();
    static const std::string& ShadowDeclaration();
    static const std::string& ParallaxDeclaration();

    // ---- Complete programs of the auxiliary effects --------------------------------------
    static const std::string& EmptyVertexProgram();
    static const std::string& PlanarDistanceVertexProgram();
    static const std::string& PlanarEyePositionVertexProgram();
    static const std::string& PlanarIntersectionVertexProgram();
    static const std::string& PlanarIntersectionEyeVertexProgram();
    static const std::string& CheckerFragmentProgram();
    static const std::string& BlackFragmentProgram();
    static const std::string& EmptyFragmentProgram();
    static const std::string& DepthToColorFragmentProgram();
    static const std::string& PassColorFragmentProgram();
    static const std::string& PlanarDistanceFragmentProgram();
    static const std::string& PlanarIntersectionFragmentProgram();

    // The line of a program text where the PARAM declarations go.
    static constexpr const char* PARAMS_PLACEHOLDER = "#PARAMS_PLACEHOLDER#";

    // The Direct3D 9 form of the four rewritten texts (true), or the OpenGL form (false).
    // Activating a renderer sets it to whether its API is Direct3D 9.
    static void SetDirect3D9Form(bool direct3D9);
    static bool IsDirect3D9Form();
};

}  // namespace QOR
