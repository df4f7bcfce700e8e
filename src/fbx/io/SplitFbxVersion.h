// The parts of an FBX file format version number: 7100 is 7.1.0.
#pragma once

namespace QOR::Fbx {

inline void SplitFbxVersion(int version, int& major, int& minor, int& revision) {
    major = version / 1000;
    minor = version % 1000 / 100;
    revision = version % 100;
}

}  // namespace QOR::Fbx
