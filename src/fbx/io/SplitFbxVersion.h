// The parts of an FBX file format version number: 7100 is 7.1.0, 7150 is 7.1.50.
#pragma once

namespace QOR::Fbx {

// The version rounded down to a multiple of 100 (7150 gives 7100).
inline int SplitFbxVersion(int version, int& major, int& minor, int& revision) {
    major = version / 1000;
    minor = version % 1000 / 100;
    revision = version % 100;
    return version - revision;
}

}  // namespace QOR::Fbx
