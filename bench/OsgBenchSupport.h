// OsgBenchSupport: the meshes of our benchmarks handed to OpenSceneGraph for the comparisons
// (benchmark-only package libopenscenegraph-dev): a triangle mesh's positions, normals and
// indices as an OSG geometry drawn from vertex buffers.
#pragma once

#include <GL/gl.h>

#include <osg/Geometry>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/TriMesh.h"

namespace QOR::Bench {

inline osg::ref_ptr<osg::Geometry> OsgGeometry(TriMesh& mesh) {
    VertexBuffer* vertices = mesh.GetVertices();
    IndexBuffer* indices = mesh.GetIndices();
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const float* p = vertices->Position3(i);
        const float* n = vertices->Normal3(i);
        positions->push_back(osg::Vec3(p[0], p[1], p[2]));
        normals->push_back(osg::Vec3(n[0], n[1], n[2]));
    }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(positions);
    geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    const int32_t* index = indices->GetIndices();
    geometry->addPrimitiveSet(
        new osg::DrawElementsUInt(GL_TRIANGLES, index, index + indices->GetIndexQuantity()));
    return geometry;
}

}  // namespace QOR::Bench
