// The parametric geometry classes: NURBS surfaces of both forms, NURBS curves, patches with
// their content stream, subdivision surfaces, weighted maps and weight tables, boundaries and
// trimmed surfaces with their regions and forwards.
#include <gtest/gtest.h>

#include <vector>

#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxGeometryWeightedMap.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxProceduralGeometry.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/geometry/KFbxWeightTable.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using W = KFbxWeightTable;

// Adds nothing to FbxTest; it gives the cases below a suite name and access to the fixture's
// manager, which creates their objects.
class KFbxNurbsTest : public FbxTest {};

// Starts with the state of a new surface, then the static knot formula, then the same formula seen
// through an initialised grid, and ends with counts that must be refused.
TEST_F(KFbxNurbsTest, NurbKnotsAndGrid) {
    KFbxNurb* nurb = KFbxNurb::Create(manager, "nurb");
    EXPECT_EQ(nurb->GetUForm(), KFbxNurbsGrid::eOPEN);
    EXPECT_EQ(nurb->GetVForm(), KFbxNurbsGrid::eOPEN);
    EXPECT_EQ(nurb->GetSurfaceMode(), 4);
    EXPECT_EQ(nurb->GetUKnotCount(), 0);
    EXPECT_EQ(nurb->GetUKnotVector(), nullptr);
    EXPECT_EQ(nurb->GetAttributeType(), KFbxNodeAttribute::eNURB);
    EXPECT_STREQ(nurb->GetTypeName().GetBuffer(), "Nurb");

    // Order 4, six points: 10 knots open, 11 closed, 13 periodic.
    const struct {
        int form;
        int knots;
    } forms[] = {
        {KFbxNurbsGrid::eOPEN, 10}, {KFbxNurbsGrid::eCLOSED, 11}, {KFbxNurbsGrid::ePERIODIC, 13}};
    // With n points and order k the expected numbers are n + k for open, n + k + 1 for closed and
    // n + 2k - 1 for periodic: 6 + 4 = 10, 6 + 4 + 1 = 11, 6 + 8 - 1 = 13.
    for (const auto& f : forms) EXPECT_EQ(KFbxNurbsGrid::KnotCount(6, 4, f.form), f.knots);
    // The periodic formula would give 0 + 0 - 1 = -1 here, so an empty direction has to be caught
    // before it is applied.
    EXPECT_EQ(KFbxNurbsGrid::KnotCount(0, 0, KFbxNurbsGrid::ePERIODIC), 0);

    // The orders come before InitControlPoints because the knot counts depend on them. U is open
    // with 6 + 4 = 10 knots, V is periodic with 5 + 2 * 3 - 1 = 10, so the equal numbers come from
    // different formulas.
    nurb->SetOrder(4, 3);
    nurb->InitControlPoints(6, KFbxNurbsGrid::eOPEN, 5, KFbxNurbsGrid::ePERIODIC);
    EXPECT_EQ(nurb->GetControlPointsCount(), 30);
    EXPECT_EQ(nurb->GetUKnotCount(), 10);
    EXPECT_EQ(nurb->GetVKnotCount(), 10);
    EXPECT_EQ(nurb->GetStoredUKnotCount(), 10);
    // The multiplicity vectors hold one entry per control point of their direction, not one per
    // knot, and start at 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(nurb->GetUMultiplicityVector()[i], 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nurb->GetVMultiplicityVector()[i], 1);

    // A count from a damaged file allocates nothing.
    nurb->InitControlPoints(-3, KFbxNurbsGrid::eOPEN, 1 << 30, KFbxNurbsGrid::eOPEN);
    // The earlier 6 by 5 grid must be gone as well: a refused size leaves an empty surface, not
    // the previous one.
    EXPECT_EQ(nurb->GetUCount(), 0);
    EXPECT_EQ(nurb->GetControlPointsCount(), 0);
    EXPECT_EQ(nurb->GetStoredVKnotCount(), 0);
    nurb->Destroy();
}

// Gives orders, step, flags, knots, multiplicities and a weighted point values unlike those of a
// new surface, so that a member forgotten by the copy shows up in the clone.
TEST_F(KFbxNurbsTest, NurbCopiesAndClones) {
    KFbxNurb* nurb = KFbxNurb::Create(manager, "nurb");
    nurb->SetOrder(3, 2);
    nurb->SetStep(5, 6);
    nurb->SetSurfaceMode(2);
    nurb->SetApplyFlipU(true);
    // Closed U with 3 points of order 3 has 3 + 3 + 1 = 7 knots, the count asserted on the clones;
    // the grid holds 3 * 2 = 6 points, so index 4 below is valid.
    nurb->InitControlPoints(3, KFbxNurbsGrid::eCLOSED, 2, KFbxNurbsGrid::eOPEN);
    for (int i = 0; i < nurb->GetUKnotCount(); ++i) nurb->GetUKnotVector()[i] = i * 0.5;
    nurb->GetVMultiplicityVector()[1] = 3;
    nurb->SetControlPointAt(KFbxVector4(1, 2, 3, 0.5), 4);

    // A reference clone must carry the geometry by value just as a deep clone does, so both types
    // go through the same checks.
    for (int type : {KFbxObject::eReferenceClone, KFbxObject::eDeepClone}) {
        KFbxNurb* clone = nurb->CloneNurb(nullptr, type);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetUOrder(), 3);
        EXPECT_EQ(clone->GetVStep(), 6);
        EXPECT_EQ(clone->GetSurfaceMode(), 2);
        EXPECT_TRUE(clone->GetApplyFlipU());
        EXPECT_FALSE(clone->GetApplyFlipV());
        EXPECT_EQ(clone->GetUForm(), KFbxNurbsGrid::eCLOSED);
        ASSERT_EQ(clone->GetUKnotCount(), 7);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(clone->GetUKnotVector()[i], i * 0.5);
        EXPECT_EQ(clone->GetVMultiplicityVector()[1], 3);
        EXPECT_EQ(clone->GetControlPointAt(4), KFbxVector4(1, 2, 3));
        // The comparison above passes although its right-hand vector was never given a w of 0.5,
        // so the weight needs a check of its own.
        EXPECT_EQ(clone->GetControlPointAt(4)[3], 0.5);
        clone->Destroy();
    }
    // A clone type that is neither of the two used above yields null instead of falling back to
    // one of them.
    EXPECT_EQ(nurb->Clone(nullptr, 3), nullptr);
    nurb->Destroy();
}

TEST_F(KFbxNurbsTest, NurbsSurfaceCopiesItsNodesAndFlags) {
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(manager, "surface");
    EXPECT_STREQ(surface->GetTypeName().GetBuffer(), "NurbsSurface");
    surface->SetOrder(2, 2);
    surface->InitControlPoints(2, KFbxNurbsGrid::eOPEN, 3, KFbxNurbsGrid::eOPEN);
    surface->SetFlipNormals(true);
    // Three points of order 2 in an open direction have 5 knots, so index 4 is the last one.
    surface->GetVKnotVector()[4] = 9.0;
    KFbxNode* trim = KFbxNode::Create(manager, "trim");
    surface->RootProperty.ConnectSrcObject(trim);

    KFbxNurbsSurface* copy = KFbxNurbsSurface::Create(manager, "copy");
    KFbxNode* stale = KFbxNode::Create(manager, "stale");
    // The target already has a node of its own, so the copy has to drop old connections as well as
    // add new ones.
    copy->RootProperty.ConnectSrcObject(stale);
    copy->Copy(*surface);
    EXPECT_TRUE(copy->GetFlipNormals());
    EXPECT_EQ(copy->GetControlPointsCount(), 6);
    EXPECT_EQ(copy->GetVKnotVector()[4], 9.0);
    // Exactly one node may remain: the clone of \"trim\". Two would mean that \"stale\" was kept;
    // the pointer and name checks then tell a clone from a shared node.
    ASSERT_EQ(copy->RootProperty.GetSrcObjectCount(KFbxNode::ClassId), 1);
    const KFbxObject* node = copy->RootProperty.GetSrcObject(KFbxNode::ClassId, 0);
    EXPECT_NE(node, trim) << "a clone of the source's node";
    EXPECT_STREQ(node->GetName(), "trim");
    EXPECT_FALSE(copy->RootProperty.IsConnectedSrcObject(stale));

    // Copy from another class changes nothing.
    KFbxNurb* nurb = KFbxNurb::Create(manager, "nurb");
    copy->Copy(*nurb);
    // The source nurb has no control points, so a copy that ignored the class would have left 0
    // here instead of 2 * 3 = 6.
    EXPECT_EQ(copy->GetControlPointsCount(), 6);
    copy->Destroy();
    surface->Destroy();
    nurb->Destroy();
}

TEST_F(KFbxNurbsTest, NurbsCurve) {
    KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(manager, "curve");
    // The order stays at -1 until it is set, and the knot count is reported as 0 meanwhile.
    EXPECT_EQ(curve->GetOrder(), -1);
    EXPECT_EQ(curve->GetDimension(), 3);
    EXPECT_EQ(curve->GetForm(), KFbxNurbsCurve::eOPEN);
    EXPECT_TRUE(curve->GetRational());
    EXPECT_EQ(curve->GetKnotCount(), 0);
    // GetRational returns a stored flag, true from the start, whereas IsRational looks at the
    // weights of the points; with no points there is no weight that differs from 1.
    EXPECT_FALSE(curve->IsRational()) << "no points";

    curve->SetOrder(4);
    const struct {
        int form;
        int knots;
    } forms[] = {
        {KFbxNurbsCurve::eOPEN, 9}, {KFbxNurbsCurve::eCLOSED, 10}, {KFbxNurbsCurve::ePERIODIC, 12}};
    // One curve is initialised again for each form, which also shows that stored knots are
    // resized. The last pass leaves it periodic with 5 + 2 * 4 - 1 = 12 knots, and the steps after
    // the loop rely on that.
    for (const auto& f : forms) {
        curve->InitControlPoints(5, f.form);
        EXPECT_EQ(curve->GetKnotCount(), f.knots);
        EXPECT_EQ(curve->GetStoredKnotCount(), f.knots);
    }
    // Weights are compared with 1 under a tolerance: a difference of 0.0000005 still counts as 1,
    // while the 0.00001 set on the last point below makes the curve rational.
    for (int i = 0; i < 5; ++i) curve->SetControlPointAt(KFbxVector4(i, 0, 0, 1.0000005), i);
    EXPECT_FALSE(curve->IsRational());
    curve->SetControlPointAt(KFbxVector4(4, 0, 0, 1.00001), 4);
    EXPECT_TRUE(curve->IsRational());

    // Index 11 is the last of the 12 periodic knots, so a copy that took too few knots would miss
    // it.
    curve->GetKnotVector()[11] = 42;
    curve->SetDimension(2);
    KFbxNurbsCurve* copy = KFbxNurbsCurve::Create(manager, "copy");
    // The flag is set to differ from the source before the copy; otherwise an unwanted transfer
    // could not be seen.
    copy->SetRational(false);
    copy->Copy(*curve);
    EXPECT_EQ(copy->GetOrder(), 4);
    EXPECT_EQ(copy->GetDimension(), 2);
    EXPECT_EQ(copy->GetForm(), KFbxNurbsCurve::ePERIODIC);
    EXPECT_EQ(copy->GetKnotVector()[11], 42);
    EXPECT_FALSE(copy->GetRational()) << "the flag is the copy's own";
    copy->Destroy();
    curve->Destroy();
}

// Covers the defaults and type names, then a round trip through a memory stream, then damaged
// streams, and last a clone of the same patch.
TEST_F(KFbxNurbsTest, PatchSettingsAndContent) {
    KFbxPatch* patch = KFbxPatch::Create(manager, "patch");
    EXPECT_EQ(patch->GetPatchUType(), KFbxPatch::eLINEAR);
    EXPECT_EQ(patch->GetSurfaceMode(), 4);
    EXPECT_EQ(patch->GetControlPointsCount(), 0);
    EXPECT_EQ(KFbxPatch::GetPatchTypeByName("BSpline"), KFbxPatch::eBSPLINE);
    // Names are matched with case, and one that is not recognised falls back to linear rather than
    // reporting an error.
    EXPECT_EQ(KFbxPatch::GetPatchTypeByName("bspline"), KFbxPatch::eLINEAR);
    EXPECT_STREQ(KFbxPatch::GetPatchTypeName(1), "BezierQuadric");

    patch->InitControlPoints(3, KFbxPatch::eBEZIER_QUADRIC, 4, KFbxPatch::eCARDINAL);
    patch->SetStep(5, 7);
    patch->SetClosed(true, false);
    // Closing and capping take a pair of flags with different values, so that swapped arguments or
    // swapped fields in the stream would be noticed. For the caps the first flag is the bottom and
    // the second the top.
    patch->SetUCapped(false, true);
    patch->SetVCapped(true, false);
    patch->SetSurfaceMode(1);
    for (int i = 0; i < 12; ++i) patch->SetControlPointAt(KFbxVector4(i, -i, 2 * i), i);
    EXPECT_EQ(patch->GetControlPointsCount(), 12);

    KFbxMemoryStream stream;
    ASSERT_TRUE(patch->WriteContent(stream));
    KFbxPatch* read = KFbxPatch::Create(manager, "read");
    KFbxMemoryStream reading(stream.GetBytes().data(), stream.GetBytes().size());
    ASSERT_TRUE(read->ReadContent(reading));
    // Nothing may be left over: reader and writer have to agree on the full length, not just on
    // the fields compared below.
    EXPECT_EQ(reading.GetRemaining(), 0u);
    EXPECT_EQ(read->GetUCount(), 3);
    EXPECT_EQ(read->GetPatchVType(), KFbxPatch::eCARDINAL);
    EXPECT_EQ(read->GetVStep(), 7);
    EXPECT_TRUE(read->GetUClosed());
    EXPECT_TRUE(read->GetUCappedTop());
    EXPECT_TRUE(read->GetVCappedBottom());
    EXPECT_FALSE(read->GetVCappedTop());
    EXPECT_EQ(read->GetSurfaceMode(), 1);
    // The last of the 3 * 4 = 12 points is checked because it would be wrong if any earlier field
    // or point had been read with the wrong size.
    EXPECT_EQ(read->GetControlPointAt(11), KFbxVector4(11, -11, 22));

    // Every cut of the stream fails; counts whose grid does not fit an int fail at once.
    for (size_t cut = 0; cut < stream.GetBytes().size(); cut += 3) {
        // Lengths 0, 3, 6 and so on stay below the full size, so the reader runs out of data in
        // the header as well as among the points. The same patch takes all these failed reads and
        // must survive them.
        KFbxMemoryStream shortStream(stream.GetBytes().data(), cut);
        EXPECT_FALSE(read->ReadContent(shortStream)) << cut;
    }
    std::vector<unsigned char> bytes = stream.GetBytes();
    // The product is 2 to the power 40, far beyond an int, although both counts are harmless taken
    // singly.
    const int32_t counts[2] = {1 << 20, 1 << 20};
    // The test takes the two counts to be adjacent 32-bit integers at byte 8 of the content; a
    // change to the stream's layout has to move this offset too.
    std::memcpy(bytes.data() + 8, counts, sizeof counts);
    KFbxMemoryStream huge(bytes.data(), bytes.size());
    EXPECT_FALSE(read->ReadContent(huge));

    // A copy carries the settings and the points.
    KFbxPatch* copy = patch->ClonePatch(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPatchUType(), KFbxPatch::eBEZIER_QUADRIC);
    EXPECT_TRUE(copy->GetUCappedTop());
    EXPECT_EQ(copy->GetControlPointAt(5), KFbxVector4(5, -5, 10));
    copy->Destroy();
    read->Destroy();
    patch->Destroy();
}

TEST_F(KFbxNurbsTest, SubdivLevels) {
    KFbxSubdiv* subdiv = KFbxSubdiv::Create(manager, "subdiv");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "finest");
    EXPECT_FALSE(subdiv->SetFinestMesh(mesh)) << "no levels yet";
    // Three levels are numbered 0 to 2. The finest mesh therefore sits at level 2, level 0 is the
    // base and stays empty here, and level 3 is past the end and gives null.
    subdiv->InitSubdivLevel(3, 0, 3);
    EXPECT_TRUE(subdiv->SetFinestMesh(mesh));
    EXPECT_EQ(subdiv->GetMesh(2), mesh);
    EXPECT_EQ(subdiv->GetFinestMesh(), mesh);
    EXPECT_EQ(subdiv->GetBaseMesh(), nullptr);
    EXPECT_EQ(subdiv->GetTessPattern(), 3);
    EXPECT_EQ(subdiv->GetMesh(3), nullptr);

    // A clone is a subdivision surface with the geometry (not the levels).
    subdiv->InitControlPoints(2);
    KFbxSubdiv* clone = subdiv->CloneSubdiv(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetControlPointsCount(), 2);
    EXPECT_EQ(clone->GetLevelCount(), 0);
    clone->Destroy();
    subdiv->Destroy();
    // The subdivision surface does not own the meshes of its levels, so the mesh outlives it and
    // is destroyed separately.
    mesh->Destroy();

    // Creation goes through the class id and returns the base type, hence the cast below. The
    // clone must have the same runtime class, not that of a parent.
    KFbxObject* procedural = manager->CreateObject(KFbxProceduralGeometry::ClassId, "procedural");
    ASSERT_NE(procedural, nullptr);
    EXPECT_EQ(static_cast<KFbxProceduralGeometry*>(procedural)->GetAttributeType(),
              KFbxNodeAttribute::eUNIDENTIFIED);
    KFbxObject* copy = procedural->Clone(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetRuntimeClassId() == KFbxProceduralGeometry::ClassId);
    copy->Destroy();
    procedural->Destroy();
}

TEST(KFbxWeightTableTest, RelationsLiveOnBothSides) {
    // Three sources and two destinations: valid source indices are 0 to 2 and valid destination
    // indices 0 and 1. The two refused calls below step just outside those ranges.
    W table(3, 2);
    EXPECT_TRUE(table.Add(0, 1, 2.0));
    EXPECT_TRUE(table.Add(2, 1, -6.0));
    EXPECT_TRUE(table.Add(2, 0, 3.0));
    EXPECT_FALSE(table.Add(3, 0, 1.0));
    EXPECT_FALSE(table.Add(0, -1, 1.0));
    EXPECT_EQ(table.GetCount(W::eSOURCE), 3);
    // A side that is neither source nor destination counts as empty, and so does an index past the
    // end; a relation that does not exist is a null pointer.
    EXPECT_EQ(table.GetCount(2), 0);
    EXPECT_EQ(table.GetRelationCount(W::eDESTINATION, 1), 2);
    EXPECT_EQ(table.GetRelationCount(W::eDESTINATION, 9), 0);
    EXPECT_EQ(table.GetRelation(W::eSOURCE, 2, 5), nullptr);
    // Destination 1 holds 2 and -6: the plain sum is -4 and the sum of absolute values is 8.
    EXPECT_DOUBLE_EQ(table.GetRelationSum(W::eDESTINATION, 1, false), -4.0);
    EXPECT_DOUBLE_EQ(table.GetRelationSum(W::eDESTINATION, 1, true), 8.0);

    // Normalising the destinations with absolute values rewrites both copies.
    table.Normalize(W::eDESTINATION, true);
    // Reading from the source side proves that the second copy of each relation was updated.
    // Destination 1 becomes 2 / 8 = 0.25 and 6 / 8 = 0.75, so the minus sign is lost; destination
    // 0 holds 3 alone and becomes 1.
    EXPECT_DOUBLE_EQ(table.GetRelation(W::eSOURCE, 0, 0)->mWeight, 0.25);
    EXPECT_DOUBLE_EQ(table.GetRelation(W::eSOURCE, 2, 0)->mWeight, 0.75);
    EXPECT_DOUBLE_EQ(table.GetRelation(W::eSOURCE, 2, 1)->mWeight, 1.0);
    EXPECT_DOUBLE_EQ(table.GetRelationSum(W::eDESTINATION, 1, false), 1.0);
    // A list that sums to 0 gets weights of 0.
    W zero(1, 2);
    // The weights 1 and -1 cancel, and dividing by their sum would give infinities; the result is
    // read from the destination side again.
    zero.Add(0, 0, 1.0);
    zero.Add(0, 1, -1.0);
    zero.Normalize(W::eSOURCE, false);
    EXPECT_EQ(zero.GetRelation(W::eDESTINATION, 1, 0)->mWeight, 0.0);
}

TEST_F(KFbxNurbsTest, WeightedMapOwnsACopyOfItsTable) {
    KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(manager, "map");
    auto* table = KFbxNew<W>(2, 2);
    table->Add(1, 0, 0.5);
    // The map takes the table over: the test never frees it, and destroying the map ends its life.
    map->SetValues(table);
    KFbxGeometryWeightedMap* clone = map->CloneAs(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetValues(), nullptr);
    EXPECT_NE(clone->GetValues(), map->GetValues());
    // The original goes first on purpose; a clone that shared the table would read freed memory in
    // the next check.
    map->Destroy();
    EXPECT_DOUBLE_EQ(clone->GetValues()->GetRelation(W::eDESTINATION, 0, 0)->mWeight, 0.5);
    clone->Destroy();
}

class KFbxTrimNurbsSurfaceTest : public FbxTest {
protected:
    // Shortens creation only. A new boundary belongs to no surface and is not marked as outer
    // until it is added.
    KFbxBoundary* Boundary(const char* name) { return KFbxBoundary::Create(manager, name); }
    static bool Outer(const KFbxBoundary* boundary) {
        return boundary->FindProperty(KFbxBoundary::OUTER_BOUNDARY).GetBoolValue();
    }
    // Reduces a surface to its number of boundaries per region, so that a whole grouping can be
    // compared at once: {2, 1} means two boundaries in region 0 and one in region 1.
    static std::vector<int> Regions(const KFbxTrimNurbsSurface* surface) {
        std::vector<int> regions;
        for (int r = 0; r < surface->GetTrimRegionCount(); ++r)
            regions.push_back(surface->GetBoundaryCount(r));
        return regions;
    }
};

TEST_F(KFbxTrimNurbsSurfaceTest, BoundariesGroupIntoRegions) {
    KFbxTrimNurbsSurface* surface = KFbxTrimNurbsSurface::Create(manager, "trimmed");
    KFbxBoundary* b0 = Boundary("b0");
    KFbxBoundary* b1 = Boundary("b1");
    KFbxBoundary* b2 = Boundary("b2");
    EXPECT_FALSE(Outer(b0)) << "new boundaries are inner";
    EXPECT_FALSE(surface->AddBoundary(nullptr));
    // No BeginTrimRegion is needed before the first boundary, which opens region 0 by itself;
    // later boundaries join the current region until a new one is begun.
    ASSERT_TRUE(surface->AddBoundary(b0));
    ASSERT_TRUE(surface->AddBoundary(b1));
    surface->BeginTrimRegion();
    ASSERT_TRUE(surface->AddBoundary(b2));
    EXPECT_EQ(Regions(surface), (std::vector<int>{2, 1}));
    // The arguments are the index within the region and then the region, so (0, 1) is the first
    // boundary of the second region.
    EXPECT_EQ(surface->GetBoundary(0, 1), b2);
    EXPECT_EQ(surface->GetBoundary(1, 0), b1);
    EXPECT_EQ(surface->GetBoundary(1, 1), nullptr);
    EXPECT_EQ(surface->GetBoundary(0, 2), nullptr);
    // An unknown region gives -1, which keeps it apart from a region that exists and is empty.
    EXPECT_EQ(surface->GetBoundaryCount(2), -1);
    // Adding a boundary as the first of its region sets its outer property; b1, the second of
    // region 0, stays inner.
    EXPECT_TRUE(Outer(b0));
    EXPECT_FALSE(Outer(b1));
    EXPECT_TRUE(Outer(b2));

    // A copy clones the boundaries region by region and shares the untrimmed surface.
    KFbxNurbsSurface* untrimmed = KFbxNurbsSurface::Create(manager, "untrimmed");
    surface->RootProperty.ConnectSrcObject(untrimmed);
    KFbxTrimNurbsSurface* copy = surface->CloneTrimNurbsSurface(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Regions(copy), (std::vector<int>{2, 1}));
    EXPECT_NE(copy->GetBoundary(0, 1), b2);
    EXPECT_STREQ(copy->GetBoundary(0, 1)->GetName(), "b2");
    EXPECT_EQ(copy->GetNurbsSurface(), untrimmed);

    // Rebuilding from flags: (false, false, true, false) gives regions [1, 3].
    KFbxTrimNurbsSurface* rebuilt = KFbxTrimNurbsSurface::Create(manager, "rebuilt");
    KFbxBoundary* boundaries[4];
    const bool flags[4] = {false, false, true, false};
    // Connecting the boundaries directly bypasses AddBoundary, so their flags are the sole record
    // of the grouping until RebuildRegions runs.
    for (int i = 0; i < 4; ++i) {
        boundaries[i] = Boundary("b");
        KFbxProperty outer = boundaries[i]->FindProperty(KFbxBoundary::OUTER_BOUNDARY);
        // The property takes a pointer to a raw value together with its type, so the flag goes
        // through a one-byte variable.
        const uint8_t value = flags[i];
        outer.Set(&value, eFbxBool);
        rebuilt->RootProperty.ConnectSrcObject(boundaries[i]);
    }
    rebuilt->RebuildRegions();
    // The flag on boundary 2 starts the second region, giving 0 and 1, then 2 and 3. Boundary 0
    // starts a region whatever its flag says, and is marked as outer afterwards.
    EXPECT_EQ(Regions(rebuilt), (std::vector<int>{2, 2}));
    EXPECT_TRUE(Outer(boundaries[0]));
    EXPECT_EQ(rebuilt->GetBoundary(1, 1), boundaries[3]);

    const int before = manager->GetObjectCount();
    rebuilt->ClearBoundaries();
    // Clearing destroys the four boundaries rather than just disconnecting them, so pointers to
    // them are dead from here on.
    EXPECT_EQ(manager->GetObjectCount(), before - 4);
    EXPECT_EQ(rebuilt->GetTrimRegionCount(), 0);
    for (KFbxObject* object : {static_cast<KFbxObject*>(rebuilt), static_cast<KFbxObject*>(copy),
                               static_cast<KFbxObject*>(surface)})
        object->Destroy();
}

TEST_F(KFbxTrimNurbsSurfaceTest, PointsAndShapesAreTheUntrimmedSurfaces) {
    KFbxTrimNurbsSurface* surface = KFbxTrimNurbsSurface::Create(manager, "trimmed");
    EXPECT_EQ(surface->GetControlPointsCount(), 0);
    // The order matters: the count is asked first and must leave the error unset, because the
    // request for the points below sets it.
    EXPECT_EQ(surface->GetLastErrorID(), -1) << "the count sets no error";
    EXPECT_EQ(surface->GetControlPoints(), nullptr);
    EXPECT_EQ(surface->GetLastErrorID(), KFbxGeometry::eUNKNOWN_ERROR);
    EXPECT_EQ(surface->AddShape(KFbxShape::Create(manager, "s"), "smile"), -1);

    KFbxNurbsSurface* untrimmed = KFbxNurbsSurface::Create(manager, "untrimmed");
    untrimmed->SetOrder(2, 2);
    untrimmed->InitControlPoints(2, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::eOPEN);
    surface->RootProperty.ConnectSrcObject(untrimmed);
    EXPECT_EQ(surface->GetControlPointsCount(), 4);
    // The pointers are equal, not merely the contents: the trimmed surface hands out the array of
    // the untrimmed one and stores no points itself.
    EXPECT_EQ(surface->GetControlPoints(), untrimmed->GetControlPoints());

    // A shape goes to the untrimmed surface, the weight channel to the trimmed one, once the
    // trimmed surface is used by a node.
    KFbxShape* frown = KFbxShape::Create(manager, "frown");
    EXPECT_EQ(surface->AddShape(frown, "frown"), -1) << "no node";
    KFbxNode* node = KFbxNode::Create(manager, "node");
    node->SetNodeAttribute(surface);
    KFbxShape* smile = KFbxShape::Create(manager, "smile");
    // The result is 1 and the count 2 because \"frown\" already sits at index 0 of the untrimmed
    // surface, although its call returned -1. Blanks around the name are stripped before it is
    // stored.
    EXPECT_EQ(surface->AddShape(smile, " smile "), 1);
    EXPECT_EQ(untrimmed->GetShape(1), smile);
    EXPECT_EQ(surface->GetShapeCount(), 2);
    EXPECT_STREQ(surface->GetShapeName(1), "smile");
    // The weight channel is a property of the trimmed surface, named after the shape.
    EXPECT_TRUE(surface->FindProperty("smile").IsValid());
    surface->ClearShape();
    EXPECT_EQ(untrimmed->GetShapeCount(), 0);
    node->Destroy();
}

}  // namespace
}  // namespace QOR::Fbx
