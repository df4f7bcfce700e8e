// The FBX 5 read of the fuzz targets: arbitrary bytes as an FBX 5 file, binary or ASCII, the
// last byte choosing the conventions so that every input meets both layouts (an open section
// keeps them). The scene read, possibly partial; NULL when the input does not open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FbxFieldWalk.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fuzz {

inline Fbx::KFbxScene* ReadFbx5Input(Fbx::KFbxSdkManager* manager, Fbx::KFbxIOSettings* settings,
                                     const uint8_t* data, size_t size) {
    InputFile input(data, size);
    Fbx::KFbxReaderFbx reader(manager, nullptr, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpenStream(&input)) return nullptr;
    reader.GetReadOptions(true);
    if (size > 0 && reader.GetFbx() && reader.GetFbx()->ProjectOpenMainSection())
        reader.GetFbx()->SetPreVersion6Format((data[size - 1] & 1) != 0);
    Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    return scene;
}

}  // namespace QOR::Fuzz
