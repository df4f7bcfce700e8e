// The FBX file probe: the version that the header of an FBX file gives (7100 for 7.1.0), read
// through the field file without its main section, which is what picks the reader generation
// of a file. A file the field file does not open (no FBX file, or one of a major version
// above 7) gives -1.
#pragma once

namespace QOR::Fbx {

class KFile;

int KFbxProbeFileVersion(const char* fileName);
// The same for a stream, read from its start; it is left open at its start.
int KFbxProbeStreamVersion(KFile& stream);

}  // namespace QOR::Fbx
