#include "fbx/formats/fbx6/KFbxReaderFbx6.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/geometry/KFbxLayerElement.h"

namespace QOR::Fbx {

namespace {

const char* const BLEND_NAMES[] = {"Translucent", "Add",  "Modulate",
                                   "Modulate2",   "Over", "MaxBlend"};

std::vector<std::string> Tokens(const KString& list) {
    std::vector<std::string> tokens;
    const std::string text = list.GetBuffer();
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        tokens.push_back(
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return tokens;
}

}  // namespace

KString ListToken(const KString& list, int index) {
    const std::vector<std::string> tokens = Tokens(list);
    return index >= 0 && size_t(index) < tokens.size() ? KString(tokens[size_t(index)].c_str())
                                                       : KString("");
}

KString ReplaceListToken(const KString& list, int index, const KString& token) {
    std::vector<std::string> tokens = Tokens(list);
    if (index < 0 || size_t(index) >= tokens.size()) return list;
    tokens[size_t(index)] = token.GetBuffer();
    std::string joined;
    for (size_t i = 0; i < tokens.size(); ++i) joined += (i ? "|" : "") + tokens[i];
    return KString(joined.c_str());
}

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
