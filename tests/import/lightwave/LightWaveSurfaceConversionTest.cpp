// LightWave surfaces into states and environment atoms, texture layers into texture, bump
// and alter-material atoms under each LW_ preference, and the planar and cubic projections
// against a computation of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "LightWaveImportFixtures.h"
#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "import/lightwave/LightWaveObject.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

// The four characters of a chunk code, as the files store them.
std::string CodeText(uint32_t code) {
    // The high byte comes first, so 0x434F4C52 becomes "COLR". Each cast keeps the low eight bits
    // of its shift, and it is explicit because a braced list refuses the narrowing from uint32_t
    // to char.
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

using namespace Test;

using LightWaveSurfaceConversion = LightWaveImportTest;
using Prefs = std::vector<std::pair<const char*, bool>>;

// The values go into MediaManager's shared preferences and outlast the call. The case loops
// therefore call RegisterPrefs first: a case names just the preferences it changes and expects the
// registered values for the others.
void SetPrefs(const Prefs& prefs) {
    for (const auto& [key, value] : prefs) MediaManager::SetBoolPref(key, value);
}

// The builder's states and environment atoms as one line: "MS AS(blend) CS WS | CRefr 128".
std::string Describe(const SurfaceMeshBuilder& builder) {
    std::ostringstream out;
    for (const ObjectPointer<GlobalState>& state : builder.GlobalStates) {
        const std::string& name = state->GetName();
        // The last two characters are the kind suffix, as in "red_MS" giving "MS". The name must
        // have at least two characters, or the unsigned subtraction wraps and substr throws.
        out << name.substr(name.size() - 2);
        if (auto* alpha = DynamicCast<AlphaState>(state.Get()))
            out << (alpha->BlendEnabled ? "(blend)" : "(no blend)");
        if (auto* cull = DynamicCast<CullState>(state.Get()))
            out << (cull->Enabled ? "(on)" : "(off)");
        // The space follows every state, so a builder with a lone material and no atoms reads "MS
        // |". The expected strings depend on this exact spacing.
        out << " ";
    }
    out << "|";
    for (const ObjectPointer<TextureAtom>& atom : builder.EnvironmentAtoms) {
        const std::string& name = atom->GetName();
        // Prints what follows the first underscore, so the surface name itself must contain none;
        // the names "S0", "S1" and so on used with this function meet that. A name without an
        // underscore would be printed whole, since npos + 1 wraps to 0.
        out << " " << name.substr(name.find('_') + 1);
        if (auto* planar = DynamicCast<PlanarReflectionAtom>(atom.Get()))
            out << " " << planar->Width << "x" << planar->Height;
        if (auto* planar = DynamicCast<PlanarRefractionAtom>(atom.Get()))
            out << " " << planar->Width << "x" << planar->Height;
        // Both cubic atoms share the CubicTargets base, so one pointer serves for reflection and
        // refraction. If neither cast succeeds it stays null and nothing is added for the atom.
        const CubicTargets* cubic = DynamicCast<CubicReflectionAtom>(atom.Get());
        if (!cubic) cubic = DynamicCast<CubicRefractionAtom>(atom.Get());
        // A dynamic cube is described by its side, as in "CRefr 128", and a static one by its
        // image, as in "CRefl sky.png".
        if (cubic)
            out << (cubic->IsDynamic() ? " " + std::to_string(cubic->CubeSide)
                                       : " " + atom->GetImageName());
    }
    return out.str();
}

// Relies on the material being the first state of the builder: at(0) throws on an empty list, and
// a first state of another type would make the cast null. The reference points into an object that
// the builder holds, so keep the builder while using it.
const MaterialState& MaterialOf(const SurfaceMeshBuilder& builder) {
    return *DynamicCast<MaterialState>(builder.GlobalStates.at(0).Get());
}

TEST_F(LightWaveSurfaceConversion, SurfaceSettingsBecomeStatesAndAtomsUnderEachPreference) {
    using Setup = std::function<void(LightWaveSurface&)>;
    // A case pairs a change to a default surface with the preferences it needs, and gives the line
    // Describe must produce along with the material's two numbers. Order matters inside described:
    // states before the bar, atoms after it.
    struct Case {
        const char* what;
        Setup setup;
        Prefs prefs;
        std::string described;
        float shininess, alpha;
    };
    // The expected shininess values fit 1 + 127 * g with g held to 0..1: 0.4 gives 51.8, 1.5 gives
    // 128 and -0.5 gives 1. Cases that leave glossiness alone expect 51.8 too, so they rely on a
    // default of 0.4.
    const auto glossy = [](float g) {
        return [g](LightWaveSurface& s) { s.glossiness.value = g; };
    };
    // Transparency 0.25 through the refractive index, with the refraction options.
    const auto refracting = [](float index, int32_t options = 0) {
        // With transparency 0.25 the expected alpha is 1 - 0.25 = 0.75, but just where the
        // transparency takes effect: through blending at index 1, or through a refraction atom at
        // another index. Where no atom is made, by preference or by option 2, alpha stays 1.
        return [index, options](LightWaveSurface& s) {
            s.transparency.value = 0.25f;
            s.refractiveIndex.value = index;
            s.transparencyOptions = options;
        };
    };
    const auto reflecting = [](int32_t options, float blur, int32_t image = 0) {
        // Captures by value, because the closure is stored in the case table and runs long after
        // the parameters are gone. For planar targets the expected sizes follow 128 * blur, cut to
        // an integer: 0.7 gives 89. At 0.1 that would be 12, and the expected 16 shows a lower
        // bound. The cube keeps 128 at blur 0.7.
        return [=](LightWaveSurface& s) {
            s.reflection.value = 0.5f;
            s.reflectionOptions = options;
            s.reflectionBlur.value = blur;
            s.reflectionImage = image;
        };
    };
    const Case cases[] = {
        {"glossiness 0.4", glossy(0.4f), {}, "MS |", 51.8f, 1.0f},
        {"glossiness 1.5", glossy(1.5f), {}, "MS |", 128.0f, 1.0f},
        {"negative glossiness", glossy(-0.5f), {}, "MS |", 1.0f, 1.0f},
        {"transparent", refracting(1.0f), {}, "MS AS(blend) |", 51.8f, 0.75f},
        {"refracting", refracting(1.33f), {}, "MS | CRefr 128", 51.8f, 0.75f},
        {"refracting, refractions off",
         refracting(1.33f),
         {{"LW_USE_REFRACTIONS", false}},
         "MS |",
         51.8f,
         1.0f},
        {"refracting through a plane", refracting(1.5f, 3), {}, "MS | PRefr 128x128", 51.8f, 0.75f},
        {"refraction option 2 makes no atom", refracting(1.5f, 2), {}, "MS |", 51.8f, 1.0f},
        {"double-sided", [](LightWaveSurface& s) { s.sides = 3; }, {}, "MS CS(off) |", 51.8f, 1.0f},
        {"double-sided, preference off",
         [](LightWaveSurface& s) { s.sides = 3; },
         {{"LW_USE_DOUBLESIDED", false}},
         "MS |",
         51.8f,
         1.0f},
        {"lines", [](LightWaveSurface& s) { s.lineEnabled = 1; }, {}, "MS WS |", 51.8f, 1.0f},
        {"alpha mode",
         [](LightWaveSurface& s) { s.alphaMode = 1, s.alpha = 0.3f; },
         {},
         "MS |",
         51.8f,
         0.3f},
        {"planar reflection, blur 0.7", reflecting(3, 0.7f), {}, "MS | PRefl 89x89", 51.8f, 1.0f},
        {"planar reflection, blur 0.1", reflecting(3, 0.1f), {}, "MS | PRefl 16x16", 51.8f, 1.0f},
        {"cube reflection, blur 0.7", reflecting(0, 0.7f), {}, "MS | CRefl 128", 51.8f, 1.0f},
        {"cube reflection of an image",
         reflecting(1, 0.0f, 5),
         {},
         "MS | CRefl sky.png",
         51.8f,
         1.0f},
        {"reflections off",
         reflecting(3, 0.7f),
         {{"LW_USE_REFLECTIONS", false}},
         "MS |",
         51.8f,
         1.0f},
    };
    // Load is not called here: the surfaces are handed straight to ConvertSurface, so the path
    // need not name an existing object.
    LightWaveObjectImporter importer("/tmp/fixture/s.lwo", false, false);
    LightWaveObjectImporter::ClipMap clips;
    // Key 5 matches the image number passed by the "cube reflection of an image" case, which is
    // how "sky.png" gets into its expected line.
    clips[5] = new TextureAtom("sky", "sky.png", -1);
    for (const Case& c : cases) {
        // Must come before SetPrefs. The case after "refracting, refractions off" expects a
        // refraction atom again, so a preference switched off by one case must not reach the next.
        LightWaveObjectImporter::RegisterPrefs();
        SetPrefs(c.prefs);
        LightWaveSurface surface;
        // The index in the table, from the distance between the element and the array's start,
        // gives names S0, S1 and so on. The importer is shared by the cases and caches states by
        // surface name, so distinct names keep them apart. The loop variable must stay a reference
        // for the subtraction to work.
        surface.name = std::string("S") + std::to_string(&c - cases);
        c.setup(surface);
        const auto builder = importer.ConvertSurface(surface, clips);
        ASSERT_TRUE(builder) << c.what;
        EXPECT_EQ(builder->Name, surface.name) << c.what;
        EXPECT_EQ(Describe(*builder), c.described) << c.what;
        EXPECT_FLOAT_EQ(MaterialOf(*builder).Shininess, c.shininess) << c.what;
        EXPECT_FLOAT_EQ(MaterialOf(*builder).Alpha, c.alpha) << c.what;
    }
}

// Checks the arithmetic from surface values to material colours, then the cache of states inside
// one importer. Pure red is used so that a green or blue part in a result would show that white
// had been mixed in.
TEST_F(LightWaveSurfaceConversion, MaterialColoursComeFromTheSurfaceValues) {
    LightWaveObjectImporter importer("/tmp/fixture/s.lwo", false, false);
    LightWaveSurface surface;
    surface.name = "red";
    surface.color[0] = 1, surface.color[1] = 0, surface.color[2] = 0;
    surface.luminosity.value = 0.5f;
    surface.diffuse.value = 0.8f;
    surface.specularity.value = 0.4f;
    surface.colorHighlights.value = 0.5f;
    surface.reflectionSeamAngle.value = 0.3f;
    auto builder = importer.ConvertSurface(surface, {});
    // This reference lives as long as the first builder does. That is why the later conversions go
    // into new variables: assigning to builder could release the state that is compared below.
    const MaterialState& highlighted = MaterialOf(*builder);
    EXPECT_EQ(highlighted.GetName(), "red_MS");
    EXPECT_EQ(highlighted.Emissive, ColorRGB(0.5f, 0, 0));
    EXPECT_EQ(highlighted.Diffuse, ColorRGB(0.8f, 0, 0));
    EXPECT_EQ(highlighted.Ambient, highlighted.Diffuse);
    // With highlights at 0.5 the colour is tinted by the surface: 1 * 0.4 * 0.5 = 0.2 in red and 0
    // in green. A blend from white towards red would leave green above 0. With highlights at 0,
    // further down, the specularity alone gives a grey of 0.4.
    EXPECT_NEAR(highlighted.Specular.r, 0.2f, 1e-6f);
    EXPECT_EQ(highlighted.Specular.g, 0.0f);
    // The reflection seam angle arrives in the Fresnel field unchanged.
    EXPECT_FLOAT_EQ(highlighted.Fresnel, 0.3f);

    // A surface of the same name with other values replaces the cached state; the first
    // builder keeps its own.
    surface.colorHighlights.value = 0.0f;
    auto plain = importer.ConvertSurface(surface, {});
    // Compares addresses, not values: the changed surface must get a new object. Writing the new
    // values into the cached one would also alter the first builder's material, which the check on
    // highlighted below would catch.
    EXPECT_NE(&MaterialOf(*plain), &highlighted);
    EXPECT_EQ(MaterialOf(*plain).Specular, ColorRGB(0.4f, 0.4f, 0.4f));
    EXPECT_NEAR(highlighted.Specular.r, 0.2f, 1e-6f);
    // An equal surface reuses it.
    auto again = importer.ConvertSurface(surface, {});
    EXPECT_EQ(&MaterialOf(*again), &MaterialOf(*plain));
}

// ---- Texture layers ------------------------------------------------------------------------

// A quad of surface "s" with UV maps "uv" and "uv0" to "uv8", clips 1 ("a.png") and 2 ("b.png") and the
// surface's sub-chunks.
std::string TexturedQuad(const std::string& surface) {
    std::string maps;
    // In each map the UV pair of a point equals its x and y, for instance point 2 at (1, 1) gets
    // (1, 1). A projected layer adds 0.5 to the position, so its coordinates can be told from
    // those of a map.
    for (const std::string name :
         {"uv", "uv0", "uv1", "uv2", "uv3", "uv4", "uv5", "uv6", "uv7", "uv8"})
        maps += UVMap(name, {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}});
    // The unit square lies in the plane z = 0 and is cut into two triangles along the diagonal
    // from point 0 to point 2. Both carry tag 0, the name "s", so they end up in one geometry that
    // the tests look up by that name.
    return Form("LWO2", Tags({"s"}) + Layer(0, "L") + Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                            Polygons("FACE", {{0, 1, 2}, {0, 2, 3}}) +
                            PolygonTags("SURF", {{0, 0}, {1, 0}}) + maps + StillClip(1, "a.png") +
                            StillClip(2, "b.png") + Surface("s", surface));
}

// The geometry's texture atoms as "Kind(image unit blend[ inv][ strength][ sources])".
std::string DescribeAtoms(const Geometry* geometry) {
    std::ostringstream out;
    for (const TextureAtom* atom : TextureAtomsOf(geometry)) {
        // BumpAtom and AlterMaterialAtom are themselves texture atoms, so the special kinds are
        // tested first and "Texture" is what remains.
        if (DynamicCast<BumpAtom>(atom))
            out << "Bump";
        else if (DynamicCast<AlterMaterialAtom>(atom))
            out << "Alter";
        else
            out << "Texture";
        // Any blend mode other than replace and add is printed as "multiply", so that word does
        // not prove the exact mode.
        out << "(" << atom->GetImageName() << " " << atom->CoordUnit << " "
            << (atom->BlendMode == TextureAtom::BM_REPLACE ? "replace"
                : atom->BlendMode == TextureAtom::BM_ADD   ? "add"
                                                           : "multiply");
        if (atom->Negate) out << " inv";
        if (auto* bump = DynamicCast<BumpAtom>(atom)) out << " " << bump->GetBumpStrength();
        if (auto* alter = DynamicCast<AlterMaterialAtom>(atom))
            out << " " << alter->GetAlterSource(AlterMaterialAtom::AT_SPECULAR) << "/"
                << alter->GetAlterSource(AlterMaterialAtom::AT_SHININESS);
        // The space closes every entry, the last one included, so expected strings end with a
        // space. A geometry without texture atoms gives an empty string.
        out << ") ";
    }
    return out.str();
}

// Runs whole objects through Import, unlike the direct conversions above, because layers need
// clips, UV maps and geometry to become atoms with a coordinate unit.
TEST_F(LightWaveSurfaceConversion, TextureLayersBecomeAtomsUnderEachPreference) {
    const std::string negative = SubChunk("NEGA", Fields().U2(1));
    const std::string disabled = SubChunk("ENAB", Fields().U2(0));
    // This is the surface's own bump value and not a texture layer. Its 0.6 must reappear as the
    // strength of the atom made from the layer on the BUMP channel.
    const std::string bump = SubChunk("BUMP", Fields().F4(0.6f).VX(0));
    // Nine layers, each with a UV map of its own.
    std::string nine;
    // Distinct map names matter: two layers on one map share a unit, as the "second use inverted"
    // case shows with 0 and 0. With a map each, the first eight layers fill units 0 to 7 and the
    // ninth finds none left.
    for (int i = 0; i < 9; ++i) nine += ImageLayer("COLR", 1, 5, "uv" + std::to_string(i));
    struct Case {
        const char* what;
        std::string surface;
        Prefs prefs;
        std::string atoms;
        // The expected count covers two wordings of message. A disabled layer, a missing clip and
        // a procedural texture give one line each, while the ignored ninth layer gives none.
        int logged;  // lines that name the surface
    };
    const Case cases[] = {
        {"normal layer", ImageLayer("COLR", 1, 5, "uv"), {}, "Texture(a.png 0 multiply) ", 0},
        {"normal layer, blend modes on",
         ImageLayer("COLR", 1, 5, "uv"),
         {{"LW_USE_BLENDMODE", true}},
         "Texture(a.png 0 replace) ",
         0},
        {"additive layer", ImageLayer("COLR", 1, 5, "uv", 7), {}, "Texture(a.png 0 multiply) ", 0},
        {"additive layer, blend modes on",
         ImageLayer("COLR", 1, 5, "uv", 7),
         {{"LW_USE_BLENDMODE", true}},
         "Texture(a.png 0 add) ",
         0},
        {"second use inverted",
         ImageLayer("COLR", 1, 5, "uv") + ImageLayer("DIFF", 1, 5, "uv", 0, negative),
         {},
         "Texture(a.png 0 multiply) Texture(a.png 0 multiply inv) ",
         0},
        {"bump after colour",
         bump + ImageLayer("COLR", 1, 5, "uv") + ImageLayer("BUMP", 1, 5, "uv", 6),
         {},
         "Texture(a.png 0 multiply) Bump(a.png 0 multiply 0.6) ",
         0},
        {"specular and glossiness",
         ImageLayer(CodeText(SPECULARITY_ID).c_str(), 1, 5, "uv") + ImageLayer("GLOS", 2, 5, "uv"),
         {},
         "Alter(a.png 0 multiply 5/0) Alter(b.png 0 multiply 0/1) ",
         0},
        {"disabled, then enabled",
         ImageLayer("COLR", 1, 0, "", 0, disabled) + ImageLayer("COLR", 2, 0),
         {},
         "Texture(b.png 1 multiply) ",
         1},
        {"missing clip", ImageLayer("COLR", 9, 5, "uv"), {}, "", 1},
        {"procedural",
         SubChunk("BLOK",
                  SubChunk("PROC", Fields().S0("\x80").Raw(SubChunk("CHAN", Fields().Id("COLR")))) +
                      SubChunk("FUNC", Fields().S0("Turbulence"))),
         {},
         "",
         1},
        {"nine layers: the ninth is ignored",
         nine,
         {},
         "Texture(a.png 0 multiply) Texture(a.png 1 multiply) Texture(a.png 2 multiply) "
         "Texture(a.png 3 multiply) Texture(a.png 4 multiply) Texture(a.png 5 multiply) "
         "Texture(a.png 6 multiply) Texture(a.png 7 multiply) ",
         0},
    };
    for (const Case& c : cases) {
        LightWaveObjectImporter::RegisterPrefs();
        SetPrefs(c.prefs);
        // Created before the import so that its messages are caught, and inside the loop so that
        // the count of one case does not include lines of an earlier one.
        LogCapture log;
        ObjectPointer<Node> root = Import(TexturedQuad(c.surface));
        ASSERT_TRUE(root) << c.what;
        Geometry* mesh = GeometryNamed(root, "s");
        ASSERT_TRUE(mesh) << c.what;
        EXPECT_EQ(DescribeAtoms(mesh), c.atoms) << c.what;
        // Adds up both wordings, because the messages about a surface phrase its name and layer in
        // two ways and a case may produce either.
        EXPECT_EQ(log.Count("surface s in layer L") + log.Count("Surface 's' in layer 'L'"),
                  c.logged)
            << c.what;
    }
}

// An alpha layer leads to one of two modes: an alpha test that keeps values above 0.5, or blending
// when the layer has pixel blending switched on. The expected flags exclude each other in every
// case.
TEST_F(LightWaveSurfaceConversion, AlphaLayersAndDefaultMaterialsChangeTheStates) {
    struct Case {
        const char* what;
        std::string surface;
        Prefs prefs;
        bool blend, test;
        float diffuse;  // red of the material's diffuse colour
    };
    const std::string pixelBlending = SubChunk("PIXB", Fields().U2(1));
    // Red at full strength makes the source of the material visible: a diffuse red of 1.0 comes
    // from the surface, while 0.8 appears when LW_DEFAULT_MATERIAL replaces the surface's values.
    const std::string red = SubChunk("COLR", Fields().F4s({1, 0, 0}).VX(0));
    const Case cases[] = {
        {"alpha layer", red + ImageLayer("TRAN", 1, 5, "uv", 5), {}, false, true, 1.0f},
        {"alpha layer with pixel blending",
         red + ImageLayer("TRAN", 1, 5, "uv", 5, "", pixelBlending),
         {},
         true,
         false,
         1.0f},
        {"alpha layer, default material",
         red + ImageLayer("TRAN", 1, 5, "uv", 5),
         {{"LW_DEFAULT_MATERIAL", true}},
         false,
         true,
         0.8f},
    };
    for (const Case& c : cases) {
        LightWaveObjectImporter::RegisterPrefs();
        SetPrefs(c.prefs);
        ObjectPointer<Node> root = Import(TexturedQuad(c.surface));
        ASSERT_TRUE(root) << c.what;
        Geometry* mesh = GeometryNamed(root, "s");
        ASSERT_TRUE(mesh) << c.what;
        auto* alpha = DynamicCast<AlphaState>(mesh->GetGlobalState(GlobalState::ALPHA));
        ASSERT_TRUE(alpha) << c.what;
        EXPECT_EQ(alpha->GetName(), "s_AS");
        EXPECT_EQ(alpha->BlendEnabled, c.blend) << c.what;
        EXPECT_EQ(alpha->TestEnabled, c.test) << c.what;
        // The comparison and the reference are checked just for cases that use the test; with
        // blending they have no expected value here.
        if (c.test) {
            EXPECT_EQ(alpha->Test, AlphaState::TF_GREATER) << c.what;
            EXPECT_FLOAT_EQ(alpha->Reference, 0.5f) << c.what;
        }
        auto* material = DynamicCast<MaterialState>(mesh->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_TRUE(material);
        EXPECT_FLOAT_EQ(material->Diffuse.r, c.diffuse) << c.what;
    }
}

// ---- Projections ---------------------------------------------------------------------------

// The projection computed on its own: the texture frame's rotation is Ry(a) Rx(b) Rz(c),
// mirrored in z (S R S with S = diag(1, 1, -1), the Y angle and the centre's z negated) when
// z is swapped; a point goes into the frame as R^T (p - centre) / size.
Vector2f Expected(const LightWaveTexture& t, const Vector3f& p, const Vector3f& n, bool swap) {
    // The one sign carries the whole swap: it enters the Y angle, the mirror matrix, the centre's
    // z and the final use of z. At 1 the mirror is the identity and the plain formula remains.
    const float s = swap ? -1.0f : 1.0f;
    const double a = s * t.mapping.rotation[0], b = t.mapping.rotation[1],
                 c = t.mapping.rotation[2];
    using M = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M& x, const M& y) {
        // The empty braces set the matrix to zero, which the += below needs.
        M r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r[i][j] += x[i][k] * y[k][j];
        return r;
    };
    const M ry = {{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}}};
    const M rx = {{{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}}};
    const M rz = {{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    const M mirror = {{{1, 0, 0}, {0, 1, 0}, {0, 0, s}}};
    // Mirroring on both sides reverses turns about x and y and leaves those about z. As the Y
    // angle was negated beforehand, the swapped result equals Ry(a) Rx(-b) Rz(c) for the texture's
    // own angle a.
    const M r = mul(mirror, mul(mul(mul(ry, rx), rz), mirror));
    const double d[3] = {p.x - t.mapping.center[0], p.y - t.mapping.center[1],
                         p.z - s * t.mapping.center[2]};
    double q[3];
    // The first index runs over the rows of r, so this multiplies by the transpose, which is the
    // inverse of a rotation. The division comes after the turn because the size is measured along
    // the texture's own axes; it must not be zero.
    for (int j = 0; j < 3; ++j)
        q[j] = (r[0][j] * d[0] + r[1][j] * d[1] + r[2][j] * d[2]) / t.mapping.size[j];
    int axis = t.imageMap.axis;
    if (t.imageMap.projection == 3) {
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // The comparisons are strict, so a tie falls through to z. A normal of (0.7, 0.7, 0) thus
        // gives axis 2 although its z part is zero.
        axis = ax > ay && ax > az ? 0 : (ay > ax && ay > az ? 1 : 2);
    }
    // For "planar x, moved and scaled" the first vertex (0.25, -0.5, 3) gives q = (-0.125, -3,
    // 1.25) without the swap, hence u = 1.25 + 0.5 = 1.75 and v = -3 + 0.5 = -2.5. With the swap z
    // becomes (3 - 2) / 4 = 0.25, and its sign is turned, so u = 0.25.
    const double u = axis == 0 ? s * q[2] : q[0];
    const double v = axis == 1 ? s * q[2] : q[1];
    return Vector2f(float(u + 0.5), float(v + 0.5));
}

TEST_F(LightWaveSurfaceConversion, PlanarAndCubicProjectionsMatchAnIndependentComputation) {
    SurfaceMeshBuilder builder("s");
    builder.Positions = {{0.25f, -0.5f, 3}, {1, 2, -1}, {-0.3f, 0.7f, 0.2f}, {2, 0, 1}};
    // Chosen to reach each outcome of the cubic choice: z dominant, a tie between x and y that
    // goes to z, x dominant, and y dominant with a negative sign, which shows that magnitudes are
    // compared.
    builder.Normals = {{0, 0, 1}, {0.7f, 0.7f, 0}, {0.9f, 0.1f, 0}, {0, -1, 0.2f}};
    struct Case {
        const char* what;
        int32_t projection, axis;
        Vector3f center, size, rotation;
    };
    const Case cases[] = {
        {"planar z", 0, 2, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        {"planar x, moved and scaled", 0, 0, {0.5f, 1, -2}, {2, 0.5f, 4}, {0, 0, 0}},
        {"planar y, rotated", 0, 1, {0, 0, 1}, {1, 2, 1}, {0.3f, -0.7f, 1.1f}},
        {"cubic, rotated", 3, 0, {1, 0, 0}, {1, 1, 2}, {0.5f, 0.2f, -0.4f}},
    };
    // The positions and normals stay the same in both passes. They stand for coordinates already
    // in the importer's output space, and just the reading of the texture's placement changes with
    // the preference.
    for (bool swap : {false, true}) {
        MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", swap);
        for (const Case& c : cases) {
            LightWaveTexture texture;
            texture.imageMap.projection = c.projection;
            // The cubic case sets axis 0 on purpose: the result must follow the normals, and two
            // of its four vertices would differ in axis if this value were used.
            texture.imageMap.axis = c.axis;
            for (int k = 0; k < 3; ++k) {
                texture.mapping.center[k] = c.center[k];
                texture.mapping.size[k] = c.size[k];
                texture.mapping.rotation[k] = c.rotation[k];
            }
            LightWaveObjectImporter::ProjectTextureCoordinates(texture, 2, builder);
            // Has to stop the test on failure, since the loop below indexes the unit's coordinates
            // by vertex.
            ASSERT_EQ(builder.TCoords[2].size(), builder.Positions.size()) << c.what;
            for (size_t v = 0; v < builder.Positions.size(); ++v) {
                const Vector2f want =
                    Expected(texture, builder.Positions[v], builder.Normals[v], swap);
                EXPECT_NEAR(builder.TCoords[2][v].x, want.x, 1e-4f)
                    << c.what << " swap " << swap << " vertex " << v;
                EXPECT_NEAR(builder.TCoords[2][v].y, want.y, 1e-4f)
                    << c.what << " swap " << swap << " vertex " << v;
            }
        }
    }
    // The worked case: on the Z axis, (0.25, -0.5, 3) maps to (0.75, 0).
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
    // Sets just the axis and relies on the defaults: planar projection, centre and rotation at
    // zero and size 1. The expected (0.75, 0) holds with those values.
    LightWaveTexture planar;
    planar.imageMap.axis = 2;
    LightWaveObjectImporter::ProjectTextureCoordinates(planar, 0, builder);
    EXPECT_EQ(builder.TCoords[0][0], Vector2f(0.75f, 0.0f));
    // A cubic projection of a normal (0.7, 0.7, 0) takes the Z-axis rule: (x, y) + 0.5.
    planar.imageMap.projection = 3;
    LightWaveObjectImporter::ProjectTextureCoordinates(planar, 0, builder);
    // Vertex 1 lies at (1, 2, -1), so x + 0.5 = 1.5 and y + 0.5 = 2.5; its z plays no part.
    EXPECT_EQ(builder.TCoords[0][1], Vector2f(1.5f, 2.5f));
    // Other projections leave the unit as it was.
    planar.imageMap.projection = 2;
    // A single marker pair for four vertices: resizing the unit to the vertex count would be
    // noticed as well as overwriting its contents.
    builder.TCoords[4] = {{9, 9}};
    LightWaveObjectImporter::ProjectTextureCoordinates(planar, 4, builder);
    EXPECT_EQ(builder.TCoords[4], std::vector<Vector2f>{Vector2f(9, 9)});
}

TEST_F(LightWaveSurfaceConversion, ProjectedLayersGetCoordinatesOnTheirUnit) {
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
    // A colour layer with a planar projection on the Z axis, no UV map.
    const std::string layer = ImageLayer("COLR", 1, 0, "", 0, "", SubChunk("AXIS", Fields().U2(2)));
    ObjectPointer<Node> root = Import(TexturedQuad(layer));
    ASSERT_TRUE(root);
    Geometry* mesh = GeometryNamed(root, "s");
    ASSERT_TRUE(mesh);
    // Checked first because the loop reads two floats per vertex from unit 0.
    ASSERT_EQ(mesh->GetVertices()->GetAttributes().GetTChannels(0), 2);
    for (int i = 0; i < mesh->GetVertices()->GetVertexQuantity(); ++i) {
        const float* p = mesh->GetVertices()->Position3(i);
        const float* t = mesh->GetVertices()->TCoord(0, i);
        // Compares each vertex with its own position, so the order in which the importer stores
        // the corners does not matter. The 0.5 rules out coordinates taken from the object's UV
        // maps, which equal x and y without an offset.
        EXPECT_FLOAT_EQ(t[0], p[0] + 0.5f);
        EXPECT_FLOAT_EQ(t[1], p[1] + 0.5f);
    }
}

}  // namespace
}  // namespace QOR
