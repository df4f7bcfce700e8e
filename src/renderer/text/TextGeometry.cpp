// Text geometry: the outline glyphs of a vector font laid out along a pen, as a segment list
// of the outlines or a triangle mesh of the filled glyphs, optionally extruded, bevelled and
// closed at the back. Side walls get smooth normals where the outline bends by less than 30
// degrees and hard edges (two side positions) elsewhere.
//
// Vertex blocks of one glyph in polygon mode, after the B vertices already built: the front
// cap (one vertex per point, P in all); then the side block (front copy of side position j at
// 2j, back copy at 2j + 1, 2S in all) when extruded, or the ring block (S vertices) when only
// bevelled; then the back cap (P vertices) when back faces are asked for. Layers along z: the
// front cap at 0, the front ring at -R, the back ring at -R - D, the back cap at -D - 2R.
#include <cmath>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "renderer/text/GlyphBitmap.h"
#include "renderer/text/VectorFont.h"
#include "scene/Polyline.h"
#include "scene/TriMesh.h"

namespace QOR {

namespace {

// Points bend smoothly below 30 degrees.
const float SMOOTH_COSINE = std::cos(30.0f * 3.14159265f / 180.0f);

Vector3f Unit(float x, float y) {
    Vector3f v(x, y, 0.0f);
    v.Normalize();
    return v;
}

void AppendShifted(std::vector<int32_t>& out, const std::vector<int>& indices, int shift) {
    for (int index : indices) out.push_back(index + shift);
}

}  // namespace

void OutlineGlyph::PrepareSides() {
    if (m_sidesPrepared) return;
    // The side data address the cap block, which holds the crossing points too.
    Tessellate();
    m_sidesPrepared = true;
    const int P = int(Points.size());
    for (const std::vector<int>& contour : Contours) {
        const int m = int(contour.size());
        if (m < 2) continue;
        const int f0 = int(SidePositions.size()), b0 = 2 * f0;
        for (int k = 0; k < m; ++k) {
            const bool last = k == m - 1;
            const Vector3d& cur = Points[size_t(contour[size_t(k)])];
            const Vector3d& prev = Points[size_t(contour[size_t((k + m - 1) % m)])];
            const Vector3d& next = Points[size_t(contour[size_t((k + 1) % m)])];
            const float d1x = float(cur.x - prev.x), d1y = float(cur.y - prev.y);
            const float d2x = float(next.x - cur.x), d2y = float(next.y - cur.y);
            const Vector3f nIn = Unit(-d1y, d1x), nOut = Unit(-d2y, d2x);
            Vector3f t = nIn + nOut;
            t.Normalize();
            const bool smooth = nIn.Dot(nOut) > SMOOTH_COSINE;
            const bool convex = d1x * d2y - d1y * d2x > 0.0f;
            // The miter length; a hairpin (t = 0) has no offset direction.
            const float along = t.Dot(nIn);
            float s = along > 0.0f ? 1.0f / along : 0.0f;
            if (convex && d1x * d2x + d1y * d2y < 0.0f) {
                const float c = Unit(d1x, d1y).Dot(Unit(d2x, d2y));
                s *= 1.0f - c * c * c * c;
            }
            const Vector3f bevel = t * s;
            const int E = 2 * int(SidePositions.size());
            const Vector3f position(float(cur.x), float(cur.y), 0.0f);
            if (smooth) {
                SidePositions.push_back(position);
                SideNormals.push_back(t);
                BevelDirections.push_back(bevel);
                const int F = last ? b0 + 1 : E + 3, G = last ? b0 : E + 2;
                SideIndices.insert(SideIndices.end(), {E + 1, E, F, F, E, G});
            } else {
                for (const Vector3f& normal : {nIn, nOut}) {
                    SidePositions.push_back(position);
                    SideNormals.push_back(normal);
                    BevelDirections.push_back(bevel);
                }
                const int F = last ? b0 + 1 : E + 5, G = last ? b0 : E + 4;
                SideIndices.insert(SideIndices.end(), {E + 3, E + 2, F, F, E + 2, G});
            }
            const int S = int(SidePositions.size()), r = S - 1;
            const int nextSide = last ? f0 : S;
            const int point = contour[size_t(k)];
            const int nextPoint = contour[size_t(last ? 0 : k + 1)];
            BevelIndicesFlat.insert(BevelIndicesFlat.end(),
                                    {P + r, point, P + nextSide, P + nextSide, point, nextPoint});
            BevelIndicesDepth.insert(BevelIndicesDepth.end(), {P + 2 * r, point, P + 2 * nextSide,
                                                               P + 2 * nextSide, point, nextPoint});
        }
    }
}

void OutlineGlyph::AppendGeometry(Vector3f& pen, const Vector3f& kerning, int mode, bool backFaces,
                                  float depth, float radius, Output& output) const {
    const int B = int(output.positions.size());
    const Vector3f front(0.0f, 0.0f, 1.0f), back(0.0f, 0.0f, -1.0f);
    auto emit = [&output](const Vector3f& position, const Vector3f& normal) {
        output.positions.push_back(position);
        output.normals.push_back(normal);
    };
    auto at = [&pen](const Vector3d& p, float z) {
        return Vector3f(float(p.x) + pen.x, float(p.y) + pen.y, pen.z + z);
    };

    if (mode == VFRM_OUTLINE) {
        for (int i = 0; i < m_contourPoints; ++i) emit(at(Points[size_t(i)], 0.0f), front);
        for (const std::vector<int>& contour : Contours) {
            if (contour.size() < 2) continue;
            for (size_t i = 0; i < contour.size(); ++i) {
                output.indices.push_back(B + contour[i]);
                output.indices.push_back(B + contour[(i + 1) % contour.size()]);
            }
        }
    } else {
        const int P = int(Points.size()), S = int(SidePositions.size());
        const bool sides = depth > 0.0f || radius > 0.0f;
        for (const Vector3d& p : Points) emit(at(p, 0.0f), front);
        AppendShifted(output.indices, CapTriangles, B);
        if (sides) {
            for (int j = 0; j < S; ++j) {
                const Vector3f& b = BevelDirections[size_t(j)];
                Vector3f ring(SidePositions[size_t(j)].x + pen.x,
                              SidePositions[size_t(j)].y + pen.y, pen.z);
                if (radius > 0.0f) ring += Vector3f(radius * b.x, radius * b.y, -radius);
                emit(ring, SideNormals[size_t(j)]);
                if (depth > 0.0f) emit(ring - Vector3f(0.0f, 0.0f, depth), SideNormals[size_t(j)]);
            }
            if (depth > 0.0f) {
                AppendShifted(output.indices, SideIndices, B + P);
                if (radius > 0.0f) AppendShifted(output.indices, BevelIndicesDepth, B);
            } else {
                AppendShifted(output.indices, BevelIndicesFlat, B);
            }
        }
        if (backFaces) {
            const int ringCount = depth > 0.0f ? 2 * S : (radius > 0.0f ? S : 0);
            if (radius > 0.0f) {
                // The bevel ring again, seen from the back: ring entries (0, 2 and 3 of each
                // six) on the back copies, cap entries on the back cap, in reverse order.
                const std::vector<int>& bevel = depth > 0.0f ? BevelIndicesDepth : BevelIndicesFlat;
                const int ringShift = depth > 0.0f ? B + 1 : B;
                const int capShift = B + P + ringCount;
                for (size_t i = bevel.size(); i-- > 0;) {
                    const size_t place = i % 6;
                    const bool ring = place == 0 || place == 2 || place == 3;
                    output.indices.push_back(bevel[i] + (ring ? ringShift : capShift));
                }
            }
            const int K = int(output.positions.size());
            for (size_t i = CapTriangles.size(); i-- > 0;)
                output.indices.push_back(CapTriangles[i] + K);
            float h = depth > 0.0f ? -depth : 0.0f;
            if (radius > 0.0f) h -= 2.0f * radius;
            for (const Vector3d& p : Points) emit(at(p, h), back);
        }
    }
    pen += Advance + kerning;
}

// ---- VectorFont::CreateTextGeometry ----------------------------------------------------------

template <class Char>
Geometry* VectorFont::BuildText(const Char* text, const Attributes& attributes, int mode,
                                bool backFaces, float depth, float radius) {
    if (mode != OutlineGlyph::VFRM_OUTLINE && mode != OutlineGlyph::VFRM_POLYGON) return nullptr;
    // Non-positive and non-finite sizes build no sides.
    if (!(depth > 0.0f) || !std::isfinite(depth)) depth = 0.0f;
    if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 0.0f;
    Attributes layout;
    layout.SetPChannels(3);
    const bool normals = attributes.HasNormal(), tcoords = attributes.HasTCoord(0);
    if (normals) layout.SetNChannels(3);
    if (tcoords) layout.SetTChannels(0, 2);

    Vector3f pen(0.0f, 0.0f, 0.0f);
    OutlineGlyph::Output output;
    for (const Char* c = text; c && *c; c += GlyphUnits(c)) {
        const uint32_t code = GlyphCode(c), next = GlyphCode(c + GlyphUnits(c));
        auto* glyph = static_cast<OutlineGlyph*>(GetGlyph(code));
        if (!glyph) continue;
        if (mode == OutlineGlyph::VFRM_POLYGON) {
            Tessellate(glyph);
            if (depth > 0.0f || radius > 0.0f) glyph->PrepareSides();
        }
        const Vector3f kerning = GetKerning(GetCharIndex(code), GetCharIndex(next));
        glyph->AppendGeometry(pen, kerning, mode, backFaces, depth, radius, output);
    }

    const int count = int(output.positions.size());
    auto* vertices = new VertexBuffer(layout, count);
    for (int i = 0; i < count; ++i) {
        const Vector3f& p = output.positions[size_t(i)];
        float* position = vertices->Position3(i);
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
        if (normals) {
            float* normal = vertices->Normal3(i);
            normal[0] = output.normals[size_t(i)].x;
            normal[1] = output.normals[size_t(i)].y;
            normal[2] = output.normals[size_t(i)].z;
        }
        if (tcoords) {
            float* uv = vertices->TCoord(0, i);
            uv[0] = p.x * m_scale.x;
            uv[1] = p.y * m_scale.y;
        }
    }
    auto* indices = new IndexBuffer(int(output.indices.size()));
    std::copy(output.indices.begin(), output.indices.end(), indices->GetIndices());
    if (mode == OutlineGlyph::VFRM_OUTLINE) return new Polyline(vertices, indices);
    return new TriMesh(vertices, indices);
}

Geometry* VectorFont::CreateTextGeometry(const char* text, const Attributes& attributes, int mode,
                                         bool backFaces, float depth, float radius) {
    return BuildText(text, attributes, mode, backFaces, depth, radius);
}

Geometry* VectorFont::CreateTextGeometry(const char16_t* text, const Attributes& attributes,
                                         int mode, bool backFaces, float depth, float radius) {
    return BuildText(text, attributes, mode, backFaces, depth, radius);
}

}  // namespace QOR
