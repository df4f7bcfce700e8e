// The transform elements of a COLLADA node, composed in document order.
#include "fbx/formats/collada/ColladaTransformSteps.h"

#include <cmath>

#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;

namespace {

// A 4x4 matrix of the document's convention: row-major, column vectors, the translation in
// the last column.
struct Matrix4 {
    // Starts as the identity, so a step need write only the cells it changes.
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    Matrix4 operator*(const Matrix4& b) const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
                r.m[i][j] = sum;
            }
        return r;
    }
};

// The values of an element's text, at most n; missing ones read 0.
void ReadValues(xmlNodePtr element, double* values, int n) {
    const Dom::ContentText text(element);
    const char* cursor = text.Get();
    for (int i = 0; i < n; ++i) values[i] = Dom::ParseFloat(cursor);
}

// Axis-angle rotation for column vectors. With axis (0, 0, 1) and 90 degrees, c is 0 and s is 1,
// so the x axis turns onto the y axis.
Matrix4 Rotation(double x, double y, double z, double degrees) {
    Matrix4 r;
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero-length axis gives the identity instead of a division by zero; written as a negation,
    // the test catches a NaN length too.
    if (!(length > 0.0)) return r;
    x /= length;
    y /= length;
    z /= length;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    const double values[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                                 {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                                 {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = values[i][j];
    return r;
}

// Takes eye, point looked at and up vector, three values each, and builds the matrix that places
// the viewer in the scene, not its inverse. Eye (0, 0, 5), target (0, 0, 0) and up (0, 1, 0) give
// unmodified axes and a translation of 5 along z.
Matrix4 LookAt(const double* v) {
    const double eye[3] = {v[0], v[1], v[2]};
    // Points from the target back to the eye, so the viewer looks down its negative z axis.
    double z[3] = {v[0] - v[3], v[1] - v[4], v[2] - v[5]};
    const double up[3] = {v[6], v[7], v[8]};
    auto normalize = [](double* a) {
        const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (l > 0.0)
            for (int i = 0; i < 3; ++i) a[i] /= l;
    };
    auto cross = [](const double* a, const double* b, double* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalize(z);
    double x[3], y[3];
    cross(up, z, x);
    normalize(x);
    // Needs no normalizing: z and x are already perpendicular unit vectors unless one of them is
    // zero.
    cross(z, x, y);
    Matrix4 r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = x[i];
        r.m[i][1] = y[i];
        r.m[i][2] = z[i];
        r.m[i][3] = eye[i];
    }
    return r;
}

}  // namespace

namespace {

// The one table that decides which elements are steps. No count may exceed 16, the size of the
// values array in a step.
const struct StepKind {
    const char* name;
    ColladaTransformSteps::Kind kind;
    int count;
} KINDS[] = {{"translate", ColladaTransformSteps::TRANSLATE, 3},
             {"rotate", ColladaTransformSteps::ROTATE, 4},
             {"scale", ColladaTransformSteps::SCALE, 3},
             {"matrix", ColladaTransformSteps::MATRIX, 16},
             {"lookat", ColladaTransformSteps::LOOKAT, 9}};

// The kind of a step element; null for any other child.
const StepKind* KindOf(xmlNodePtr child) {
    if (child->type != XML_ELEMENT_NODE) return nullptr;
    for (const StepKind& kind : KINDS)
        if (Named(child, kind.name)) return &kind;
    return nullptr;
}

}  // namespace

ColladaTransformSteps::ColladaTransformSteps(xmlNodePtr node) {
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        // Only sets the flag: "skew" has no entry in the table, so it takes no place among the
        // steps.
        if (Named(child, "skew")) mSkew = true;
        if (const StepKind* kind = KindOf(child)) {
            Step step{child, kind->kind, kind->count, {}};
            ReadValues(child, step.values, kind->count);
            mSteps.push_back(step);
        }
    }
}

// Counts places with the same kind test as the constructor, so the index fits the step list built
// from the same node: in translate, skew, rotate, the rotate has index 1. Without a match, index
// and count are left untouched.
bool ColladaTransformSteps::FindStep(xmlNodePtr node, const char* sid, size_t& index, int& count) {
    bool found = false;
    size_t place = 0;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        const StepKind* kind = KindOf(child);
        if (!kind) continue;
        if (Dom::GetAttribute(child, "sid") == sid) {
            // The search goes on after a match, which is how the last of several equal sids wins.
            found = true;
            index = place;
            count = kind->count;
        }
        ++place;
    }
    return found;
}

KFbxMatrix ColladaTransformSteps::Compose() const {
    Matrix4 local;
    for (const Step& s : mSteps) {
        const double* v = s.values;
        Matrix4 step;
        switch (s.kind) {
            case TRANSLATE:
                for (int i = 0; i < 3; ++i) step.m[i][3] = v[i];
                break;
            case ROTATE:
                step = Rotation(v[0], v[1], v[2], v[3]);
                break;
            case SCALE:
                for (int i = 0; i < 3; ++i) step.m[i][i] = v[i];
                break;
            case MATRIX:
                // Row-major order: value 7 goes to row 1, column 3, the y translation.
                for (int k = 0; k < 16; ++k) step.m[k / 4][k % 4] = v[k];
                break;
            case LOOKAT:
                step = LookAt(v);
                break;
        }
        // Multiplying on the right makes the last step act on a point first: a translate by 5
        // followed by a scale of 2 takes x = 1 to 2, then to 7.
        local = local * step;
    }
    // The toolkit's matrices take row vectors: the transpose.
    KFbxMatrix matrix;
    // Swapping the indices moves the translation from column 3 to row 3.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) matrix.Set(j, i, local.m[i][j]);
    return matrix;
}

}  // namespace QOR::Fbx
