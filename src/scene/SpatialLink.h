// SpatialLink: a link to a scene object that holds no reference. The object forgets every
// link to it when it dies (the link then reads null), so a link never leads to a dead
// object. Scene objects link their targets, geometries their ambient-occlusion scenes,
// and the atoms that render extra passes their scenes, planes and origins this way.
#pragma once

namespace QOR {

class Spatial;

class SpatialLink {
public:
    SpatialLink() = default;
    explicit SpatialLink(Spatial* spatial) { Set(spatial); }
    SpatialLink(const SpatialLink& other) { Set(other.m_target); }
    SpatialLink& operator=(const SpatialLink& other) {
        Set(other.m_target);
        return *this;
    }
    SpatialLink& operator=(Spatial* spatial) {
        Set(spatial);
        return *this;
    }
    ~SpatialLink() { Set(nullptr); }

    void Set(Spatial* spatial);
    Spatial* Get() const { return m_target; }
    operator Spatial*() const { return m_target; }
    Spatial* operator->() const { return m_target; }

private:
    friend class Spatial;
    Spatial* m_target = nullptr;
};

}  // namespace QOR
