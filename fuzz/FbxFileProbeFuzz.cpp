// Feeds arbitrary bytes to the FBX file probe that picks the reader generation of an import:
// the stream is opened as a field file without its main section. The version given is -1 or
// one the readers know (major 7 at most), and the stream is left at its start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FbxFieldWalk.h"
#include "fbx/io/KFbxFileProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    QOR::Fuzz::InputFile stream(data, size);
    const int version = QOR::Fbx::KFbxProbeStreamVersion(stream);
    if (version < -1 || version >= 8000) std::abort();
    if (stream.Tell() != 0) std::abort();
    if (QOR::Fbx::KFbxProbeStreamVersion(stream) != version) std::abort();
    return 0;
}
