// KNoCaseLess: the case-insensitive ordering of names that the file formats treat alike in
// either case (OBJ groups, materials and textures, DXF layers); bytes compare by their
// lower-case form in the C locale's sense.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace QOR::Fbx {

struct KNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    }
};

}  // namespace QOR::Fbx
