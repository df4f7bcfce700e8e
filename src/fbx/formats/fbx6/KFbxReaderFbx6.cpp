#include "fbx/formats/fbx6/KFbxReaderFbx6.h"

#include <cstring>
#include <iterator>

#include "fbx/geometry/KFbxLayerElement.h"

namespace QOR::Fbx {

namespace {

const char* const BLEND_NAMES[] = {"Translucent", "Add",  "Modulate",
                                   "Modulate2",   "Over", "MaxBlend"};

}  // namespace

int KFbxReaderFbx6::ParseMappingMode(const char* name) {
    return KFbxLayerElement::GetMappingModeByName(name);
}

int KFbxReaderFbx6::ParseReferenceMode(const char* name) {
    return KFbxLayerElement::GetReferenceModeByName(name);
}

int KFbxReaderFbx6::ParseBlendMode(const char* name) {
    for (int mode = 0; mode < int(std::size(BLEND_NAMES)); ++mode)
        if (name && std::strcmp(name, BLEND_NAMES[mode]) == 0) return mode;
    return 0;
}

const char* KFbxWriterFbx6::MappingModeName(int code) {
    return KFbxLayerElement::GetMappingModeName(code);
}

const char* KFbxWriterFbx6::ReferenceModeName(int code) {
    return KFbxLayerElement::GetReferenceModeName(code);
}

const char* KFbxWriterFbx6::BlendModeName(int code) {
    return KFbxLayerElementTexture::GetBlendModeName(code);
}

}  // namespace QOR::Fbx
