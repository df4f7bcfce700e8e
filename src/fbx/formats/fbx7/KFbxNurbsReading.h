// The parametric geometry blocks ("Nurb", "NurbsSurface", "Patch", "NurbsCurve",
// "TrimNurbsSurface", "Boundary") as FBX 6 and FBX 7 files write them, read for either reader
// through what the reader offers.
#pragma once

namespace QOR::Fbx {

class KError;
class KFbx;
class KFbxGeometry;
class KFbxLayerContainer;
class KFbxObject;

class KFbxGeometryBlockReader {
public:
    virtual ~KFbxGeometryBlockReader() = default;
    virtual KFbx& File() = 0;
    // The reader's own error, which takes the code of a refused count or weight.
    virtual KError& ReaderError() = 0;
    virtual void ReadProperties(KFbxObject& object) = 0;
    virtual void ReadLayers(KFbxLayerContainer& container) = 0;
    // The legacy "Link" fields and the "Shape" fields of the block.
    virtual void ReadLinksAndShapes(KFbxGeometry& geometry) = 0;
    // FBX 6 blocks: a "Nurb" knot vector may hold more values than the knots (the rest is
    // ignored), and a "Closed" form of an old "Nurb" stays closed.
    virtual bool IsFbx6() const = 0;
};

// The block of the geometry, by its class; false when a count or weight was refused (the
// reading goes on after a refusal: what was read stays).
bool KFbxReadNurbsGeometry(KFbxGeometryBlockReader& reader, KFbxGeometry& geometry);

}  // namespace QOR::Fbx
