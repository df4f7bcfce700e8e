// SkyBoxBackground: the sky made of one cube image (see SkyBackground), the only kind a file
// or LoadSkyBackground makes. Record: the SkyBackground record. Script class
// QOR.SkyBoxBackground (indexing only): SkyBackgroundScript.cpp.
#pragma once

#include "scene/SkyBackground.h"

namespace QOR {

class SkyBoxBackground : public SkyBackground {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SkyBoxBackground)

public:
    // The stream factory's sky (empty image name; the record fills both fields).
    SkyBoxBackground() : SkyBackground("", ST_BOX) {}
    explicit SkyBoxBackground(const std::string& imageName) : SkyBackground(imageName, ST_BOX) {}
    ~SkyBoxBackground() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
};

}  // namespace QOR
