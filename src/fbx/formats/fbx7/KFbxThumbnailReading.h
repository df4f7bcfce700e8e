// Thumbnails and document information as FBX 6 and FBX 7 files hold them: the pixels of an
// "ImageData" field (an array of bytes, or one integer per byte), a "Thumbnail" block (of a
// scene information record, an animation stack or a take) and the content of a "SceneInfo"
// block.
#pragma once

#include <functional>

namespace QOR::Fbx {

class KFbx;
class KFbxDocumentInfo;
class KFbxObject;
class KFbxSdkManager;
class KFbxThumbnail;
class KFbxWriterFbx7Impl;

using KFbxPropertyBlockRead = std::function<void(KFbxObject& object)>;

// The open "ImageData" field into the thumbnail's pixels: as many bytes as both the image of
// its size and the field hold; the rest of the image is zero.
void KFbxReadThumbnailPixels(KFbx& fbx, KFbxThumbnail& thumbnail);
// A "Thumbnail" field of the current block in the raw encoding with a size; NULL otherwise.
KFbxThumbnail* KFbxReadThumbnailBlock(KFbx& fbx, KFbxSdkManager* manager,
                                      const KFbxPropertyBlockRead& readProperties);
// The same in an FBX 7 file, whose thumbnail properties are a "Properties70" block.
KFbxThumbnail* KFbx7ReadThumbnailBlock(KFbx& fbx, KFbxSdkManager* manager);
// A "Thumbnail" block with the pixels and properties of a thumbnail; nothing for one of size
// code 0.
void KFbx7WriteThumbnailBlock(KFbxWriterFbx7Impl& writer, const KFbxThumbnail& thumbnail);
// The open "SceneInfo" block: version, thumbnail, "MetaData" strings and the property block.
void KFbxReadDocumentInfoContent(KFbx& fbx, KFbxSdkManager* manager, KFbxDocumentInfo& info,
                                 const KFbxPropertyBlockRead& readProperties);

}  // namespace QOR::Fbx
