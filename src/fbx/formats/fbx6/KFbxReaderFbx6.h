// The shared services of the FBX 6 and FBX 7 readers and writers. The names of layer-element modes as FBX 6 and FBX 7 files spell them, shared by both
// generations of readers and writers: mapping modes ("ByVertice" ...), reference modes
// ("Direct", "Index", "IndexToDirect") and texture blend modes ("Translucent" ...). Names are
// matched case-sensitively; an unknown name reads as code 0, an unknown code writes as the
// name of code 0.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

// The token at index of a "|"-separated list ("" past its end), and the list with that token
// replaced (tokens rejoined with "|"; an index past the end changes nothing).
KString ListToken(const KString& list, int index);
KString ReplaceListToken(const KString& list, int index, const KString& token);

class KFbxReaderFbx6 {
public:
    static int ParseMappingMode(const char* name);
    static int ParseReferenceMode(const char* name);
    static int ParseBlendMode(const char* name);
};

class KFbxWriterFbx6 {
public:
    static const char* MappingModeName(int code);
    static const char* ReferenceModeName(int code);
    static const char* BlendModeName(int code);
};

}  // namespace QOR::Fbx
