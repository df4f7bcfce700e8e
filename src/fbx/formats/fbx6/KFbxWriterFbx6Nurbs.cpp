// The parametric geometries of FBX 6 files: NURBS and patches inside their model, NURBS
// surfaces, NURBS curves, trimmed surfaces and boundaries as "Geometry" objects of their own.
// Each writes its own fields and then the geometry layers and shapes that meshes write too.
#include <algorithm>
#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

// Form names by code: of the surfaces (0 periodic, 1 closed, else open) and of the curve
// (2 periodic, 1 closed, else open).
const char* SurfaceFormName(int form) {
    return form == KFbxNurbsGrid::ePERIODIC ? "Periodic"
           : form == KFbxNurbsGrid::eCLOSED ? "Closed"
                                            : "Open";
}

// The codes differ from those of surfaces, so the two functions can't stand in for each other:
// form 0 gives "Open" for a curve but goes through the KFbxNurbsGrid constants for a surface.
const char* CurveFormName(int form) {
    return form == 2 ? "Periodic" : form == 1 ? "Closed" : "Open";
}

// Puts the values into one field in list order. Callers pass pairs with U before V, or the bottom
// cap before the top one, and the position alone tells a reader which is which.
void WriteInts(KFbx& file, const char* name, std::initializer_list<int> values) {
    file.FieldWriteBegin(name);
    for (int value : values) file.FieldWriteInt(value);
    file.FieldWriteEnd();
}

// A null pointer or a count of zero still writes the field, only without values, so the field name
// is present in either case.
void WriteDoubles(KFbx& file, const char* name, const double* values, int count) {
    file.FieldWriteBegin(name);
    if (values && count > 0) file.FieldWriteDoubles(values, count);
    file.FieldWriteEnd();
}

// The count handed on is the number of doubles in the vector, not the number of points. NURBS
// surfaces and curves ask for weights, patches don't.
void WritePoints(KFbx& file, const KFbxGeometry& geometry, bool weights) {
    const std::vector<double> points = KFbxWriterFbx6::PivotedPoints(geometry, weights);
    WriteDoubles(file, "Points", points.data(), int(points.size()));
}

// "SurfaceDisplay", the orders, "Dimensions", "Step", "Form" and "Points" of a NURBS grid.
void WriteGrid(KFbx& file, const KFbxGeometry& geometry, const KFbxNurbsGrid& grid,
               const char* orderField) {
    // The U and V steps go out twice, here behind the surface mode and again in "Step", so a
    // change to how they are obtained has to reach both fields.
    WriteInts(file, "SurfaceDisplay", {grid.GetSurfaceMode(), grid.GetUStep(), grid.GetVStep()});
    WriteInts(file, orderField, {grid.GetUOrder(), grid.GetVOrder()});
    WriteInts(file, "Dimensions", {grid.GetUCount(), grid.GetVCount()});
    WriteInts(file, "Step", {grid.GetUStep(), grid.GetVStep()});
    file.FieldWriteBegin("Form");
    file.FieldWriteString(SurfaceFormName(grid.GetUForm()));
    file.FieldWriteString(SurfaceFormName(grid.GetVForm()));
    file.FieldWriteEnd();
    WritePoints(file, geometry, true);
}

// The knots the grid's counts call for, as far as the vectors hold them.
void WriteKnots(KFbx& file, const KFbxNurbsGrid& grid) {
    // The smaller count keeps the read inside the stored vector: if the grid calls for 8 knots but
    // holds 5, 5 are written.
    WriteDoubles(file, "KnotVectorU", grid.GetUKnotVector(),
                 std::min(grid.GetUKnotCount(), grid.GetStoredUKnotCount()));
    WriteDoubles(file, "KnotVectorV", grid.GetVKnotVector(),
                 std::min(grid.GetVKnotCount(), grid.GetStoredVKnotCount()));
}

// The geometry itself, or the converted copy that its two flags (exchange U and V, re-index
// the per-point data) ask for; the copy is destroyed with this object.
template <typename T> class WrittenForm {
public:
    // Convert is a pointer to a KFbxGeometryConverter member that takes the geometry and both
    // flags and returns a T*. This lets one class serve KFbxNurb and KFbxNurbsSurface.
    template <typename Convert>
    WrittenForm(T& geometry, KFbxSdkManager* manager, Convert convert) : mWritten(&geometry) {
        const bool exchange = geometry.GetApplyFlipU();
        const bool reindex = geometry.GetApplyFlipV();
        // With neither flag set, or without a manager to build the converter from, the source
        // itself is written.
        if (!(exchange || reindex) || !manager) return;
        KFbxGeometryConverter converter(manager);
        // A null result leaves mWritten on the source, so a failed conversion falls back to the
        // unconverted geometry and reports nothing.
        if (T* copy = (converter.*convert)(&geometry, exchange, reindex)) mWritten = mCopy = copy;
    }
    // Destroys only the copy made here; the source is left alone.
    ~WrittenForm() {
        if (mCopy) mCopy->Destroy();
    }
    // Copying is ruled out because two objects holding the same mCopy would both destroy it.
    WrittenForm(const WrittenForm&) = delete;
    WrittenForm& operator=(const WrittenForm&) = delete;
    // When a copy was made, the reference is good only as long as this object lives.
    T& Get() const { return *mWritten; }

private:
    // Points either at the source or at the same object as mCopy, and is never null.
    T* mWritten;
    // Stays null when nothing was converted, which tells the destructor that there is nothing to
    // destroy.
    T* mCopy = nullptr;
};

}  // namespace

bool KFbxWriterFbx6::WriteNurb(KFbxNurb& source) {
    // A geometry without control points counts as success and adds no field at all.
    if (source.GetControlPointsCount() <= 0) return true;
    // Must stay a named local until the end of the function, since nurb refers to the copy it may
    // own.
    const WrittenForm<KFbxNurb> form(source, mManager, &KFbxGeometryConverter::ConvertToNurb);
    KFbxNurb& nurb = form.Get();
    mFile->FieldWriteIntNamed("NurbVersion", 200);
    // The same object is passed twice, once as the geometry that supplies the points and once as
    // the grid that supplies orders, counts and forms.
    WriteGrid(*mFile, nurb, nurb, "NurbOrder");
    mFile->FieldWriteBegin("MultiplicityU");
    // The null test sits in the loop condition, so a missing vector gives an empty field. One
    // multiplicity is written per control point in U, not per knot.
    for (int i = 0; i < nurb.GetUCount() && nurb.GetUMultiplicityVector(); ++i)
        mFile->FieldWriteInt(nurb.GetUMultiplicityVector()[i]);
    mFile->FieldWriteEnd();
    mFile->FieldWriteBegin("MultiplicityV");
    for (int i = 0; i < nurb.GetVCount() && nurb.GetVMultiplicityVector(); ++i)
        mFile->FieldWriteInt(nurb.GetVMultiplicityVector()[i]);
    mFile->FieldWriteEnd();
    WriteKnots(*mFile, nurb);
    WriteGeometryLayers(nurb);
    return true;
}

bool KFbxWriterFbx6::WriteNurbsSurface(KFbxNurbsSurface& source) {
    if (source.GetControlPointsCount() <= 0) return true;
    const WrittenForm<KFbxNurbsSurface> form(source, mManager,
                                             &KFbxGeometryConverter::ConvertFromNurb);
    KFbxNurbsSurface& surface = form.Get();
    mFile->FieldWriteStringNamed("Type", "NurbsSurface");
    mFile->FieldWriteIntNamed("NurbsSurfaceVersion", 100);
    WriteGrid(*mFile, surface, surface, "NurbsSurfaceOrder");
    WriteKnots(*mFile, surface);
    WriteGeometryLayers(surface);
    // Read from the written form, which may be the converted copy, and not from source.
    mFile->FieldWriteIntNamed("FlipNormals", surface.GetFlipNormals() ? 1 : 0);
    return true;
}

// Adds one string to the field the caller has open. A type outside the range adds none, so
// "PatchType" can hold fewer than two strings.
void KFbxWriterFbx6::WritePatchTypeName(int type) {
    if (type >= KFbxPatch::eBEZIER && type <= KFbxPatch::eLINEAR)
        mFile->FieldWriteString(KFbxPatch::GetPatchTypeName(type));
}

// Patches are written directly, with no exchanged or re-indexed copy as for the NURBS surfaces.
bool KFbxWriterFbx6::WritePatch(KFbxPatch& patch) {
    if (patch.GetControlPointsCount() <= 0) return true;
    mFile->FieldWriteIntNamed("PatchVersion", 100);
    WriteInts(*mFile, "SurfaceDisplay",
              {patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep()});
    mFile->FieldWriteBegin("PatchType");
    WritePatchTypeName(patch.GetPatchUType());
    WritePatchTypeName(patch.GetPatchVType());
    mFile->FieldWriteEnd();
    WriteInts(*mFile, "Dimensions", {patch.GetUCount(), patch.GetVCount()});
    WriteInts(*mFile, "Step", {patch.GetUStep(), patch.GetVStep()});
    WriteInts(*mFile, "Closed", {patch.GetUClosed(), patch.GetVClosed()});
    WriteInts(*mFile, "UCapped", {patch.GetUCappedBottom(), patch.GetUCappedTop()});
    WriteInts(*mFile, "VCapped", {patch.GetVCappedBottom(), patch.GetVCappedTop()});
    WritePoints(*mFile, patch, false);
    WriteGeometryLayers(patch);
    return true;
}

bool KFbxWriterFbx6::WriteNurbsCurve(KFbxNurbsCurve& curve) {
    if (curve.GetControlPointsCount() <= 0) return true;
    // For curves the layers come ahead of the type and version fields, the reverse of
    // WriteNurbsSurface.
    WriteGeometryLayers(curve);
    mFile->FieldWriteStringNamed("Type", "NurbsCurve");
    mFile->FieldWriteIntNamed("NurbsCurveVersion", 100);
    mFile->FieldWriteIntNamed("Order", curve.GetOrder());
    mFile->FieldWriteIntNamed("Dimension", curve.GetDimension());
    mFile->FieldWriteStringNamed("Form", CurveFormName(curve.GetForm()));
    mFile->FieldWriteIntNamed("Rational", curve.IsRational() ? 1 : 0);
    WritePoints(*mFile, curve, true);
    WriteDoubles(*mFile, "KnotVector", curve.GetKnotVector(),
                 std::min(curve.GetKnotCount(), curve.GetStoredKnotCount()));
    return true;
}

bool KFbxWriterFbx6::WriteTrimNurbsSurface(KFbxTrimNurbsSurface& surface) {
    // The counts are tested from left to right, so GetBoundary(0, 0) is called only when region 0
    // exists and has a boundary.
    const KFbxBoundary* first = surface.GetTrimRegionCount() > 0 && surface.GetBoundaryCount(0) > 0
                                    ? surface.GetBoundary(0, 0)
                                    : nullptr;
    // Checked before the first field is written, so a false result means that this method has
    // added nothing to the file.
    if (!surface.GetNurbsSurface() || !first || first->GetCurveCount() == 0) return false;
    mFile->FieldWriteIntNamed("TrimmedNurbVersion", 100);
    mFile->FieldWriteStringNamed("Type", "TrimNurbsSurface");
    mFile->FieldWriteIntNamed("FlipNormals", surface.GetFlipNormals() ? 1 : 0);
    WriteGeometryLayers(surface);
    return true;
}

// An empty boundary returns false, whereas curves and surfaces without control points return true.
// A caller can't treat the two kinds of emptiness alike.
bool KFbxWriterFbx6::WriteBoundary(KFbxBoundary& boundary) {
    if (boundary.GetCurveCount() == 0) return false;
    WriteGeometryLayers(boundary);
    mFile->FieldWriteStringNamed("Type", "Boundary");
    mFile->FieldWriteIntNamed("BoundaryVersion", 100);
    WriteObjectPropertiesAndFlags(boundary);
    return true;
}

}  // namespace QOR::Fbx
