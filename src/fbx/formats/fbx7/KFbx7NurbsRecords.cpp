// The NURBS slot of the FBX 7 reader and writer: the parametric geometry records ("Geometry"
// of subtype "Nurb", "NurbsSurface", "Patch", "NurbsCurve", "TrimNurbsSurface", "Boundary").
// The reader checks the counts of control points, multiplicities and knots and the weights of
// the control points: a failed check leaves what the previous step set up, reports the fault
// on the field file's error, the reader's error and the log, and reading goes on.
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KError.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/formats/fbx7/KFbxNurbsReading.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx {

namespace {

// Written into each kind of record below except "Nurb", which carries version 200. ReadPatch also
// takes it as the default for a record with no version field.
constexpr int RECORD_VERSION = 100;
// The checks test !(weight > MIN_WEIGHT) rather than weight <= MIN_WEIGHT, so that a NaN weight,
// which fails every comparison, counts as too small as well.
constexpr double MIN_WEIGHT = 1e-5;

// The file's form names by the codes of the surfaces (0 periodic, 1 closed, 2 open) and of
// the curve (0 open, 1 closed, 2 periodic).
const char* const SURFACE_FORMS[] = {"Periodic", "Closed", "Open"};
const char* const CURVE_FORMS[] = {"Open", "Closed", "Periodic"};

// These codes go to the field file's error. The reader's error has its own numbering, which each
// call of Check::Fail passes separately.
enum EFileError {
    eCountError = 9,
    eDataError = 10
};

// One failed check: the field file's error, the reader's error number and a log line.
struct Check {
    // Both references are borrowed and must outlive the Check, which lives on the stack of one
    // read function.
    KFbxGeometryBlockReader& mReader;
    KFbxObject& mObject;
    // Drops to false at the first failure and is not raised again, so later steps can ask whether
    // anything before them went wrong.
    bool mOk = true;

    // Reports a fault without stopping the read; the caller decides what to skip by looking at
    // mOk. A negative readerCode leaves the reader's own error as it is, which the patch reader
    // uses.
    void Fail(int fileCode, int readerCode, const char* text) {
        mOk = false;
        mReader.File().GetError().SetCodeAndMessage(fileCode, text);
        if (readerCode >= 0) mReader.ReaderError().SetCodeAndMessage(readerCode, text);
        std::string line = "\"";
        line.append(mObject.GetName()).append("\": ").append(text);
        // The message id tells the two file generations apart, since the same checks serve the FBX
        // 6 and the FBX 7 reader.
        KFbx7Warn(mObject, mReader.IsFbx6() ? "Fbx6NurbsData" : "Fbx7NurbsData", line.c_str());
    }
};

// x, y, z, w per point, through the geometry's pivot (w kept); x, y, z only without weights.
void WritePoints(KFbx& fbx, const KFbxGeometry& geometry, bool weights) {
    // Writes one flat array of count x stride doubles: 5 points give 20 values with weights and 15
    // without. The read functions divide by the same 4 or 3 to get the points back.
    const int count = geometry.GetControlPointsCount();
    const KFbxVector4* points = geometry.GetControlPoints();
    KFbxMatrix pivot;
    geometry.GetPivot(pivot);
    // With an identity pivot the points skip the multiplication and go out exactly as they are
    // stored. The comparison has to come before the next line changes the matrix.
    const bool plain = pivot == KFbxMatrix();
    for (int row = 0; row < 3; ++row) pivot.Set(row, 3, 0.0);
    const int stride = weights ? 4 : 3;
    // The vector starts at zero, so a geometry that has a count but no point array still writes a
    // field of the full length.
    std::vector<double> values(size_t(count) * size_t(stride));
    for (int i = 0; i < count && points; ++i) {
        KFbxVector4 point = plain ? points[i] : pivot.MultVector(points[i]);
        point[3] = points[i][3];
        for (int k = 0; k < stride; ++k) values[size_t(i) * size_t(stride) + size_t(k)] = point[k];
    }
    fbx.FieldWriteBegin("Points");
    fbx.FieldWriteArrayDouble(count * stride, values.data());
    fbx.FieldWriteEnd();
}

// An empty or null array writes no field at all. The read functions treat a missing field as
// nothing to do and not as a wrong count.
void WriteDoubles(KFbx& fbx, const char* name, const double* values, int count) {
    if (count <= 0 || !values) return;
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayDouble(count, values);
    fbx.FieldWriteEnd();
}

// Follows the same rule as WriteDoubles: without values there is no field, and the reader then
// keeps the multiplicities it has.
void WriteInts(KFbx& fbx, const char* name, const int* values, int count) {
    if (count <= 0 || !values) return;
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteArrayInt(count, values);
    fbx.FieldWriteEnd();
}

// The counterpart of ReadPair: two integers in one field, U before V, or bottom before top for the
// caps.
void WritePair(KFbx& fbx, const char* name, int a, int b) {
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteInt(a);
    fbx.FieldWriteInt(b);
    fbx.FieldWriteEnd();
}

// Works for both form tables, which have three entries each. A code outside 0 to 2 is written as
// "Open", so the reader finds a name it knows.
const char* FormName(const char* const* names, int code) {
    return code >= 0 && code < 3 ? names[code] : "Open";
}

// The grid fields common to "Nurb" and "NurbsSurface".
void WriteGrid(KFbx& fbx, const KFbxGeometry& geometry, const KFbxNurbsGrid& grid,
               const char* orderField) {
    // The steps are written here and again in "Step" below. ReadSurface reads "Step" after
    // "SurfaceDisplay", so that field has the last word.
    fbx.FieldWriteBegin("SurfaceDisplay");
    fbx.FieldWriteInt(grid.GetSurfaceMode());
    fbx.FieldWriteInt(grid.GetUStep());
    fbx.FieldWriteInt(grid.GetVStep());
    fbx.FieldWriteEnd();
    WritePair(fbx, orderField, grid.GetUOrder(), grid.GetVOrder());
    WritePair(fbx, "Dimensions", grid.GetUCount(), grid.GetVCount());
    WritePair(fbx, "Step", grid.GetUStep(), grid.GetVStep());
    fbx.FieldWriteBegin("Form");
    fbx.FieldWriteString(FormName(SURFACE_FORMS, grid.GetUForm()));
    fbx.FieldWriteString(FormName(SURFACE_FORMS, grid.GetVForm()));
    fbx.FieldWriteEnd();
    WritePoints(fbx, geometry, true);
}

// The smaller of the computed and the stored knot count is written, so the loop over the array
// cannot run past the stored knots when the two disagree.
void WriteKnots(KFbx& fbx, const KFbxNurbsGrid& grid) {
    WriteDoubles(fbx, "KnotVectorU", grid.GetUKnotVector(),
                 std::min(grid.GetUKnotCount(), grid.GetStoredUKnotCount()));
    WriteDoubles(fbx, "KnotVectorV", grid.GetVKnotVector(),
                 std::min(grid.GetVKnotCount(), grid.GetStoredVKnotCount()));
}

// The form of a NURBS or NURBS surface that is written: the geometry itself, or a copy with U
// and V exchanged and the skin re-indexed when its flags ask for that (destroyed at the end).
template <typename T> class WrittenForm {
public:
    using Convert = T* (KFbxGeometryConverter::*)(T*, bool, bool);
    // Starts out pointing at the geometry itself and switches to a copy when a flag asks for one
    // and the conversion succeeds. With no flag set, no manager or a null result, the original is
    // what gets written. The const_cast is there because the converter's signature takes a
    // non-const pointer.
    WrittenForm(const T& geometry, Convert convert) : mWritten(&geometry) {
        const bool exchange = geometry.GetApplyFlipU();
        const bool reindex = geometry.GetApplyFlipV();
        KFbxSdkManager* manager = geometry.GetSdkManager();
        if (!(exchange || reindex) || !manager) return;
        KFbxGeometryConverter converter(manager);
        if (T* copy = (converter.*convert)(const_cast<T*>(&geometry), exchange, reindex))
            mWritten = mCopy = copy;
    }
    ~WrittenForm() {
        // The copy belongs to this object, so a reference from Get() must not be used after it
        // goes out of scope.
        if (mCopy) mCopy->Destroy();
    }
    WrittenForm(const WrittenForm&) = delete;
    WrittenForm& operator=(const WrittenForm&) = delete;
    const T& Get() const { return *mWritten; }

private:
    // Borrowed when it points at the original; otherwise it is the same pointer as mCopy.
    const T* mWritten;
    T* mCopy = nullptr;
};

// Writes one complete geometry record. All reasons to refuse are tested before the block is
// opened, so a false result leaves no half-written block behind. The header comes from the
// original geometry even when a converted copy supplies the grid.
bool WriteNurbsRecord(KFbxWriterFbx7Impl& writer, const KFbxGeometry& geometry) {
    KFbx& fbx = *writer.GetFbx();
    const auto* trim = KFbxCast<KFbxTrimNurbsSurface>(&geometry);
    const auto* boundary = KFbxCast<KFbxBoundary>(&geometry);
    // A trimmed surface needs its NURBS surface and, as the first boundary of its first region,
    // one with at least one curve. Region 0 is tested for being empty before its boundary 0 is
    // fetched.
    if (trim && (!trim->GetNurbsSurface() || trim->GetBoundaryCount(0) == 0 ||
                 !trim->GetBoundary(0, 0) || trim->GetBoundary(0, 0)->GetCurveCount() == 0))
        return false;
    if (boundary && boundary->GetCurveCount() == 0) return false;
    // Trimmed surfaces and boundaries are left out of this test because their records hold no
    // points of their own.
    if (!trim && !boundary && geometry.GetControlPointsCount() == 0) return false;
    if (!writer.WriteObjectHeader(geometry, "Geometry", geometry.GetTypeName().GetBuffer()))
        return false;
    fbx.FieldWriteBlockBegin();
    writer.WriteObjectProperties(geometry);
    if (const auto* source = KFbxCast<KFbxNurb>(&geometry)) {
        // A NURBS that asks for U and V exchanged (or its skin re-indexed) is written as a
        // converted copy, under its own header and properties.
        const WrittenForm<KFbxNurb> form(*source, &KFbxGeometryConverter::ConvertToNurb);
        const KFbxNurb* nurb = &form.Get();
        // The version matters on reading: at 100 or less ReadSurface turns "Closed" into the
        // periodic form. With 200 a closed surface comes back closed.
        fbx.FieldWriteIntNamed("NurbVersion", 200);
        WriteGrid(fbx, *nurb, *nurb, "NurbOrder");
        // One multiplicity per control point in each direction, which is the length ReadSurface
        // expects.
        WriteInts(fbx, "MultiplicityU", nurb->GetUMultiplicityVector(), nurb->GetUCount());
        WriteInts(fbx, "MultiplicityV", nurb->GetVMultiplicityVector(), nurb->GetVCount());
        WriteKnots(fbx, *nurb);
        writer.WriteGeometryLayers(*nurb);
    } else if (const auto* original = KFbxCast<KFbxNurbsSurface>(&geometry)) {
        const WrittenForm<KFbxNurbsSurface> form(*original,
                                                 &KFbxGeometryConverter::ConvertFromNurb);
        const KFbxNurbsSurface* surface = &form.Get();
        fbx.FieldWriteStringNamed("Type", "NurbsSurface");
        fbx.FieldWriteIntNamed("NurbsSurfaceVersion", RECORD_VERSION);
        WriteGrid(fbx, *surface, *surface, "NurbsSurfaceOrder");
        WriteKnots(fbx, *surface);
        writer.WriteGeometryLayers(*surface);
        fbx.FieldWriteIntNamed("FlipNormals", surface->GetFlipNormals() ? 1 : 0);
    } else if (const auto* patch = KFbxCast<KFbxPatch>(&geometry)) {
        fbx.FieldWriteIntNamed("PatchVersion", RECORD_VERSION);
        fbx.FieldWriteBegin("SurfaceDisplay");
        fbx.FieldWriteInt(patch->GetSurfaceMode());
        fbx.FieldWriteInt(patch->GetUStep());
        fbx.FieldWriteInt(patch->GetVStep());
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("PatchType");
        // A type code outside 0 to 4 writes no string, so the field can hold fewer than two names.
        for (int type : {patch->GetPatchUType(), patch->GetPatchVType()})
            if (const char* name =
                    type >= 0 && type <= 4 ? KFbxPatch::GetPatchTypeName(type) : nullptr)
                fbx.FieldWriteString(name);
        fbx.FieldWriteEnd();
        WritePair(fbx, "Dimensions", patch->GetUCount(), patch->GetVCount());
        WritePair(fbx, "Step", patch->GetUStep(), patch->GetVStep());
        WritePair(fbx, "Closed", patch->GetUClosed(), patch->GetVClosed());
        WritePair(fbx, "UCapped", patch->GetUCappedBottom(), patch->GetUCappedTop());
        WritePair(fbx, "VCapped", patch->GetVCappedBottom(), patch->GetVCappedTop());
        // Patch points go out without weights, three values each, and ReadPatch divides the value
        // count by 3 accordingly.
        WritePoints(fbx, geometry, false);
        writer.WriteGeometryLayers(geometry);
    } else if (const auto* curve = KFbxCast<KFbxNurbsCurve>(&geometry)) {
        writer.WriteGeometryLayers(geometry);
        fbx.FieldWriteStringNamed("Type", "NurbsCurve");
        fbx.FieldWriteIntNamed("NurbsCurveVersion", RECORD_VERSION);
        fbx.FieldWriteIntNamed("Order", curve->GetOrder());
        fbx.FieldWriteIntNamed("Dimension", curve->GetDimension());
        fbx.FieldWriteStringNamed("Form", FormName(CURVE_FORMS, curve->GetForm()));
        fbx.FieldWriteIntNamed("Rational", curve->IsRational() ? 1 : 0);
        WritePoints(fbx, geometry, true);
        // As in WriteKnots, the count is held to the knots that are really stored.
        WriteDoubles(fbx, "KnotVector", curve->GetKnotVector(),
                     std::min(curve->GetKnotCount(), curve->GetStoredKnotCount()));
    } else if (trim) {
        // The record holds just the flip flag and the layers. The surface and its boundaries are
        // separate objects, joined to this one by connections.
        fbx.FieldWriteIntNamed("TrimmedNurbVersion", RECORD_VERSION);
        fbx.FieldWriteStringNamed("Type", "TrimNurbsSurface");
        fbx.FieldWriteIntNamed("FlipNormals", trim->GetFlipNormals() ? 1 : 0);
        writer.WriteGeometryLayers(geometry);
    } else if (boundary) {
        writer.WriteGeometryLayers(geometry);
        fbx.FieldWriteStringNamed("Type", "Boundary");
        fbx.FieldWriteIntNamed("BoundaryVersion", RECORD_VERSION);
    }
    fbx.FieldWriteBlockEnd();
    // Closes the record's own field, which WriteObjectHeader opened; the block inside it has to be
    // closed first.
    fbx.FieldWriteEnd();
    return true;
}

// ----- Reading -----

// The form code of a name (case ignored); -1 for a name not in the table.
int FormCode(const char* const* names, const char* name) {
    // The same name can give different codes depending on the table: "open" is 2 for a surface but
    // 0 for a curve.
    for (int code = 0; code < 3; ++code)
        if (KString(names[code]).CompareNoCase(name) == 0) return code;
    return -1;
}

// When the field is missing, a and b keep the values they came in with. Callers can therefore load
// them with the current settings first, or test the result before using them.
bool ReadPair(KFbx& fbx, const char* name, int& a, int& b) {
    if (!fbx.FieldReadBegin(name)) return false;
    a = fbx.FieldReadInt();
    b = fbx.FieldReadInt();
    fbx.FieldReadEnd();
    return true;
}

// The points of the open "Points" field into the geometry, checked: the value count must be
// count x 4 and every weight above 1e-5.
void ReadWeightedPoints(const KFbxFieldNumbers<double>& values, KFbxGeometry& geometry,
                        Check& check, int countCode, int weightCode) {
    // A record without points is accepted silently and the geometry keeps the points it has.
    if (!values.Found()) return;
    const int n = values.Count();
    const int count = geometry.GetControlPointsCount();
    KFbxVector4* points = geometry.GetControlPoints();
    // The product is formed in 64 bits because count x 4 can exceed an int. On a mismatch no point
    // is touched.
    if (int64_t(n) != int64_t(count) * 4 || !points) {
        check.Fail(eCountError, countCode,
                   "Control point definition error (wrong number of data).");
    } else {
        // Every point is stored, weak ones included, and the fault is reported once after the
        // loop, not once per point.
        bool weak = false;
        for (int i = 0; i < count; ++i) {
            points[i] =
                KFbxVector4(values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]);
            weak = weak || !(points[i][3] > MIN_WEIGHT);
        }
        if (weak)
            check.Fail(eDataError, weightCode,
                       "Weight of control point must be greater than 0 (invalid data).");
    }
}

// moreAllowed: further values after the knots are ignored.
void ReadKnots(KFbx& fbx, const char* name, double* target, int expected, Check& check,
               int fileCode, int readerCode, const char* text, bool moreAllowed = false) {
    const KFbxFieldNumbers<double> values(fbx, name);
    if (!values.Found()) return;
    const int n = values.Count();
    // With 8 knots expected and 10 in the file, the strict check fails and copies nothing, while
    // moreAllowed takes the first 8. Too few values fail either way.
    if ((moreAllowed ? n < expected : n != expected) || !target)
        check.Fail(fileCode, readerCode, text);
    else
        for (int i = 0; i < expected; ++i) target[i] = values[i];
}

void ReadInts(KFbx& fbx, const char* name, int* target, int expected, Check& check, int readerCode,
              const char* text) {
    const KFbxFieldNumbers<int32_t> values(fbx, name);
    if (!values.Found()) return;
    const int n = values.Count();
    // The length must match exactly here, unlike ReadKnots with moreAllowed, and a failed check
    // leaves the target untouched.
    if (n != expected || !target)
        check.Fail(eCountError, readerCode, text);
    else
        for (int i = 0; i < n; ++i) target[i] = values[i];
}

// Dimensions that the "Points" field can stand for (counted in 64 bits), so that a grid is
// never allocated far beyond what the file holds: at most one point per width values (a
// NURBS, whose points must all be there), or per value (a patch, whose missing points are 0).
bool GridFits(const KFbxFieldNumbers<double>& points, int uCount, int vCount, int width) {
    // With width 4, 32 values stand for 8 points: 4 x 2 passes and 3 x 3 is refused. Each side is
    // also bounded on its own, because 0 x 1000000 has a product of 0 but would still ask for a
    // huge side. With no values, the sides may be at most 1.
    const int64_t present = points.Count() / width;
    const int64_t most = present > 0 ? present : 1;
    return uCount >= 0 && vCount >= 0 && uCount <= most && vCount <= most &&
           int64_t(uCount) * int64_t(vCount) <= present;
}

void ReadLayersLinksShapes(KFbxGeometryBlockReader& reader, KFbxGeometry& geometry) {
    reader.ReadLayers(geometry);
    reader.ReadLinksAndShapes(geometry);
}

// "Nurb" and "NurbsSurface": the forms, display, steps and counts, then points and knots.
template <typename Surface>
bool ReadSurface(KFbxGeometryBlockReader& reader, Surface& surface, bool legacy) {
    // Reads in dependency order: the version before the forms, the forms and the order before the
    // grid is set up, and the grid before points, multiplicities and knots, whose expected sizes
    // are asked from the surface. A failed check does not end the function; the layers, links and
    // shapes are still read.
    KFbx& fbx = reader.File();
    Check check{reader, surface};
    const int version = fbx.FieldReadIntNamed(legacy ? "NurbVersion" : "NurbsSurfaceVersion", 0);
    reader.ReadProperties(surface);
    // Loaded with the surface's current order, so that ReadPair has sensible values in place.
    int uOrder = surface.GetUOrder(), vOrder = surface.GetVOrder();
    if (ReadPair(fbx, legacy ? "NurbOrder" : "NurbsSurfaceOrder", uOrder, vOrder))
        surface.SetOrder(uOrder, vOrder);
    // The forms are collected here and handed over together with the counts in InitControlPoints
    // below.
    int forms[2] = {surface.GetUForm(), surface.GetVForm()};
    if (fbx.FieldReadBegin("Form")) {
        for (int& form : forms) {
            form = FormCode(SURFACE_FORMS, fbx.FieldReadString());
            // An older "Nurb" record's "Closed" is the periodic form.
            if (legacy && !reader.IsFbx6() && form == KFbxNurbsGrid::eCLOSED && version <= 100)
                form = KFbxNurbsGrid::ePERIODIC;
            // An unknown name falls back to code 0, periodic, so that the grid can still be set up
            // with a valid form. The failed check makes the function return false in the end.
            if (form < 0) {
                check.Fail(eDataError, 0, "Type of nurb unknown (invalid data).");
                form = 0;
            }
        }
        fbx.FieldReadEnd();
    }
    if (fbx.FieldReadBegin("SurfaceDisplay")) {
        surface.SetSurfaceMode(fbx.FieldReadInt());
        // The U step is read in its own statement because C++ does not fix the order in which two
        // reads inside one argument list would run.
        const int uStep = fbx.FieldReadInt();
        surface.SetStep(uStep, fbx.FieldReadInt());
        fbx.FieldReadEnd();
    }
    int uStep = surface.GetUStep(), vStep = surface.GetVStep();
    if (ReadPair(fbx, "Step", uStep, vStep)) surface.SetStep(uStep, vStep);
    int uCount = 0, vCount = 0;
    // The points are fetched ahead of "Dimensions" because GridFits needs their number before
    // anything is allocated.
    const KFbxFieldNumbers<double> points(fbx, "Points");
    if (ReadPair(fbx, "Dimensions", uCount, vCount)) {
        if (GridFits(points, uCount, vCount, 4))
            surface.InitControlPoints(uCount, forms[0], vCount, forms[1]);
        else
            check.Fail(eCountError, 1, "Control point definition error (wrong number of data).");
    }
    // When the grid was refused and the surface has no points, reading them would just report the
    // same count error again. After a mere form error the grid exists, and its points are still
    // read.
    if (check.mOk || surface.GetControlPointsCount() > 0)
        ReadWeightedPoints(points, surface, check, 1, 2);
    // The reader's error numbers differ by kind. For "Nurb" 3 and 4 are the multiplicities and 5
    // and 6 the knots; "NurbsSurface" has no multiplicities, so its knots take 3 and 4.
    const int knotError = legacy ? 5 : 3;
    if constexpr (std::is_same_v<Surface, KFbxNurb>) {
        ReadInts(fbx, "MultiplicityU", surface.GetUMultiplicityVector(), surface.GetUCount(), check,
                 3, "Multiplicity U definition error (wrong number of data).");
        ReadInts(fbx, "MultiplicityV", surface.GetVMultiplicityVector(), surface.GetVCount(), check,
                 4, "Multiplicity V definition error (wrong number of data).");
    }
    // The expected length is the smaller of the computed and the stored count, so the target array
    // bounds the copy. Extra values are tolerated in an FBX 6 "Nurb" record and in no other.
    ReadKnots(fbx, "KnotVectorU", surface.GetUKnotVector(),
              std::min(surface.GetUKnotCount(), surface.GetStoredUKnotCount()), check, eCountError,
              knotError, "U knot vector definition error (wrong number of data).",
              legacy && reader.IsFbx6());
    ReadKnots(fbx, "KnotVectorV", surface.GetVKnotVector(),
              std::min(surface.GetVKnotCount(), surface.GetStoredVKnotCount()), check, eCountError,
              knotError + 1, "V knot vector definition error (wrong number of data).",
              legacy && reader.IsFbx6());
    if constexpr (std::is_same_v<Surface, KFbxNurbsSurface>) {
        surface.SetFlipNormals(fbx.FieldReadIntNamed("FlipNormals", 0) != 0);
    }
    ReadLayersLinksShapes(reader, surface);
    return check.mOk;
}

void ReadPatch(KFbxGeometryBlockReader& reader, KFbxPatch& patch) {
    KFbx& fbx = reader.File();
    fbx.FieldReadIntNamed("PatchVersion", RECORD_VERSION);
    reader.ReadProperties(patch);
    // Linear stands for a missing field and, through the loop below, for any name that is not
    // recognized.
    int types[2] = {KFbxPatch::eLINEAR, KFbxPatch::eLINEAR};
    if (fbx.FieldReadBegin("PatchType")) {
        for (int& type : types) {
            const KString name(fbx.FieldReadString());
            type = KFbxPatch::eLINEAR;
            for (int code = 0; code <= KFbxPatch::eLINEAR; ++code)
                if (name.CompareNoCase(KFbxPatch::GetPatchTypeName(code)) == 0) type = code;
        }
        fbx.FieldReadEnd();
    }
    int uCount = 0, vCount = 0;
    const KFbxFieldNumbers<double> values(fbx, "Points");
    if (ReadPair(fbx, "Dimensions", uCount, vCount)) {
        // Width 1 accepts far fewer values than the grid needs: a 4 x 4 patch passes with 16
        // values although 48 would fill it. The loop that stores the points fills in the rest.
        if (GridFits(values, uCount, vCount, 1)) {
            patch.InitControlPoints(uCount, types[0], vCount, types[1]);
        } else {
            Check check{reader, patch};
            // The reader code -1 keeps the fault out of the reader's error; it goes to the field
            // file's error and the log. The patch then keeps the points it had.
            check.Fail(eCountError, -1, "Control point definition error (wrong number of data).");
        }
    }
    if (fbx.FieldReadBegin("SurfaceDisplay")) {
        patch.SetSurfaceMode(fbx.FieldReadInt());
        const int uStep = fbx.FieldReadInt();
        patch.SetStep(uStep, fbx.FieldReadInt());
        fbx.FieldReadEnd();
    }
    int a = 0, b = 0;
    // Read after "SurfaceDisplay", so these steps replace the ones from there.
    if (ReadPair(fbx, "Step", a, b)) patch.SetStep(a, b);
    if (ReadPair(fbx, "Closed", a, b)) patch.SetClosed(a != 0, b != 0);
    if (ReadPair(fbx, "UCapped", a, b)) patch.SetUCapped(a != 0, b != 0);
    if (ReadPair(fbx, "VCapped", a, b)) patch.SetVCapped(a != 0, b != 0);
    if (values.Found()) {
        const int n = values.Count();
        KFbxVector4* points = patch.GetControlPoints();
        // Points past the end of the data become the origin with weight 1. With 16 values, 16 / 3
        // gives 5 points from the file, and point 5 onwards is filled in.
        for (int i = 0; points && i < patch.GetControlPointsCount(); ++i)
            points[i] = i < n / 3 ? KFbxVector4(values[i * 3], values[i * 3 + 1], values[i * 3 + 2])
                                  : KFbxVector4(0, 0, 0, 1);
    }
    ReadLayersLinksShapes(reader, patch);
}

// Stricter than ReadSurface about what follows a fault: an unknown form skips the points and the
// knots, and a bad point count or weight skips the knots. The second pass over the properties
// happens in any case.
bool ReadCurve(KFbxGeometryBlockReader& reader, KFbxNurbsCurve& curve) {
    KFbx& fbx = reader.File();
    Check check{reader, curve};
    fbx.FieldReadIntNamed("NurbsCurveVersion", 0);
    reader.ReadProperties(curve);
    curve.SetOrder(fbx.FieldReadIntNamed("Order", curve.GetOrder()));
    int form = -1;
    if (fbx.FieldReadBegin("Form")) {
        form = FormCode(CURVE_FORMS, fbx.FieldReadString());
        if (form < 0) {
            check.Fail(eDataError, 0, "Type of nurbs curve unknown (invalid data).");
            // Open is set as a stand-by for the curve's form. As the check has failed, no points
            // are set up with it.
            form = 0;
        }
        fbx.FieldReadEnd();
    }
    curve.SetForm(form);
    curve.SetDimension(fbx.FieldReadIntNamed("Dimension", curve.GetDimension()));
    curve.SetRational(fbx.FieldReadIntNamed("Rational", 0) != 0);
    if (check.mOk && fbx.FieldGetInstanceCount("Points") > 0) {
        const KFbxFieldNumbers<double> values(fbx, "Points");
        const int n = values.Count();
        // A curve has no "Dimensions" field, so the number of points comes from the data: 40
        // values make 10 points, and 42 are refused because they do not divide by 4.
        if (n % 4 != 0) {
            check.Fail(eCountError, 3, "Control point definition error (wrong number of data).");
        } else {
            curve.InitControlPoints(n / 4, form);
            KFbxVector4* points = curve.GetControlPoints();
            bool weak = false;
            for (int i = 0; points && i < n / 4; ++i) {
                points[i] = KFbxVector4(values[i * 4], values[i * 4 + 1], values[i * 4 + 2],
                                        values[i * 4 + 3]);
                weak = weak || !(points[i][3] > MIN_WEIGHT);
            }
            if (weak)
                check.Fail(eDataError, 1,
                           "Weight of control point must be greater than 0 (invalid data).");
        }
    }
    if (check.mOk)
        ReadKnots(fbx, "KnotVector", curve.GetKnotVector(),
                  std::min(curve.GetKnotCount(), curve.GetStoredKnotCount()), check, eDataError, 2,
                  "Knot vector definition error (wrong number of data).");
    // The properties are read a second time, after the setters and the set-up of the points, so
    // the values in the file are the last to be applied.
    reader.ReadProperties(curve);
    return check.mOk;
}

// Ties each record subtype to its class. ReadNurbsRecord looks up by subtype and HandlesNurbs by
// class, so a new kind needs a row here as well as its branches in the read and write functions.
// The class ids are held by pointer and tested with IsValid() at the time of use.
const struct {
    const char* mSubType;
    KFbxClassId* mClassId;
} KINDS[] = {
    {"Nurb", &KFbxNurb::ClassId},
    {"NurbsSurface", &KFbxNurbsSurface::ClassId},
    {"Patch", &KFbxPatch::ClassId},
    {"NurbsCurve", &KFbxNurbsCurve::ClassId},
    {"TrimNurbsSurface", &KFbxTrimNurbsSurface::ClassId},
    {"Boundary", &KFbxBoundary::ClassId},
};

// What the FBX 7 reader offers the block readers.
class Fbx7BlockReader : public KFbxGeometryBlockReader {
public:
    // Borrows the reader, so it must not outlive the call that reads the record.
    explicit Fbx7BlockReader(KFbxReaderFbx7Impl& reader) : mReader(reader) {}
    KFbx& File() override { return *mReader.GetFbx(); }
    KError& ReaderError() override { return mReader.GetReader().GetError(); }
    void ReadProperties(KFbxObject& object) override { mReader.ReadObjectProperties(object); }
    void ReadLayers(KFbxLayerContainer& container) override { mReader.ReadLayers(container); }
    void ReadLinksAndShapes(KFbxGeometry& geometry) override {
        // The slot for links starts empty and may stay so; the shapes are read either way, after
        // the links.
        if (KFbx7GetRecordHooks().mGeometryLinks)
            KFbx7GetRecordHooks().mGeometryLinks(mReader, geometry);
        mReader.ReadShapes(geometry);
    }
    // Selects the FBX 7 behaviour in the shared functions: the log id, exact knot counts, and the
    // old meaning of "Closed" in "Nurb" records up to version 100.
    bool IsFbx6() const override { return false; }

private:
    KFbxReaderFbx7Impl& mReader;
};

// A null result means that the record was not taken: another field name, an unknown subtype, an
// unregistered class or a failed creation. Once the object exists it is returned even if its data
// failed a check.
KFbxObject* ReadNurbsRecord(KFbxReaderFbx7Impl& reader, const char* fieldName, const char* subType,
                            const char* name) {
    KFbxSdkManager* manager = reader.GetSdkManager();
    if (!manager || !reader.GetFbx() || std::strcmp(fieldName, "Geometry") != 0) return nullptr;
    const KFbxClassId* classId = nullptr;
    for (const auto& kind : KINDS)
        if (std::strcmp(subType, kind.mSubType) == 0) classId = kind.mClassId;
    if (!classId || !classId->IsValid()) return nullptr;
    auto* geometry = KFbxCast<KFbxGeometry>(manager->CreateObject(*classId, name));
    if (!geometry) return nullptr;
    // The template comes first so that the values in the record are applied over it.
    reader.ApplyTemplate(*geometry);
    Fbx7BlockReader blocks(reader);
    // The result is not needed here, because each failed check has already been reported and the
    // geometry stays in the document.
    KFbxReadNurbsGeometry(blocks, *geometry);
    return geometry;
}

// Tests with Is(), so classes derived from those in the table are handled too.
bool HandlesNurbs(const KFbxObject& object) {
    for (const auto& kind : KINDS)
        if (kind.mClassId->IsValid() && object.GetRuntimeClassId().Is(*kind.mClassId)) return true;
    return false;
}

// Goes through the collected objects once and skips those already written. A record that
// WriteNurbsRecord refuses does not stop the others or change the result.
bool WriteNurbsRecords(KFbxWriterFbx7Impl& writer, KFbxDocument& document) {
    std::vector<KFbxObject*> all;
    writer.CollectObjects(document, all);
    for (KFbxObject* object : all)
        if (HandlesNurbs(*object) && !writer.IsWritten(object))
            WriteNurbsRecord(writer, static_cast<const KFbxGeometry&>(*object));
    return true;
}

// The trim regions of a trimmed surface come from its boundaries, connected after the records.
void RebuildTrimRegions(KFbxReaderFbx7Impl&, KFbxDocument& document) {
    // Finds the trimmed surfaces among the objects connected to the document's root property.
    const int count = document.RootProperty.GetSrcObjectCount(KFbxTrimNurbsSurface::ClassId);
    for (int i = 0; i < count; ++i)
        static_cast<KFbxTrimNurbsSurface*>(
            document.RootProperty.GetSrcObject(KFbxTrimNurbsSurface::ClassId, i))
            ->RebuildRegions();
}

// Runs during static initialization. The hooks are a static local of the function that returns
// them, so they are constructed on first use, whatever order the translation units are initialized
// in.
const bool g_installed = [] {
    KFbx7RecordHooks::Slot& slot = KFbx7GetRecordHooks().mNurbs;
    slot.mRead = &ReadNurbsRecord;
    slot.mHandles = &HandlesNurbs;
    slot.mWrite = &WriteNurbsRecords;
    slot.mFinish = &RebuildTrimRegions;
    return true;
}();

}  // namespace

// Shared entry for the block readers of both file generations; the class of the geometry picks the
// branch. False reports a failed check for surfaces and curves, while a trimmed surface returns
// whether it had a "FlipNormals" field. Patches and boundaries return true.
bool KFbxReadNurbsGeometry(KFbxGeometryBlockReader& reader, KFbxGeometry& geometry) {
    KFbx& fbx = reader.File();
    if (auto* nurb = KFbxCast<KFbxNurb>(&geometry)) return ReadSurface(reader, *nurb, true);
    if (auto* surface = KFbxCast<KFbxNurbsSurface>(&geometry)) {
        const bool ok = ReadSurface(reader, *surface, false);
        // As at the end of ReadCurve, the properties are applied once more after the grid has been
        // set up.
        reader.ReadProperties(*surface);
        return ok;
    }
    if (auto* patch = KFbxCast<KFbxPatch>(&geometry)) {
        ReadPatch(reader, *patch);
        return true;
    }
    if (auto* curve = KFbxCast<KFbxNurbsCurve>(&geometry)) return ReadCurve(reader, *curve);
    if (auto* trim = KFbxCast<KFbxTrimNurbsSurface>(&geometry)) {
        fbx.FieldReadIntNamed("TrimmedNurbVersion", 0);
        reader.ReadProperties(*trim);
        const bool flips = fbx.FieldReadBegin("FlipNormals");
        if (flips) {
            trim->SetFlipNormals(fbx.FieldReadInt() != 0);
            fbx.FieldReadEnd();
        }
        reader.ReadLayers(*trim);
        return flips;
    }
    // Anything not matched above is read as a boundary, which has just a version and properties
    // here. Its curves arrive by connection.
    fbx.FieldReadIntNamed("BoundaryVersion", 0);
    reader.ReadProperties(geometry);
    return true;
}

}  // namespace QOR::Fbx
