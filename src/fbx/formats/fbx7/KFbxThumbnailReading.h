// Thumbnails and document information as FBX 6 and FBX 7 files hold them: the pixels of an
// "ImageData" field (an array of bytes, or one integer per byte), a "Thumbnail" block and the
// content of a "SceneInfo" block.
#pragma once

#include <functional>

namespace QOR::Fbx {

class KFbx;
class KFbxDocumentInfo;
class KFbxObject;
class KFbxSdkManager;
class KFbxThumbnail;

using KFbxPropertyBlockRead = std::function<void(KFbxObject& object)>;

// The open "ImageData" field into the thumbnail's pixels: as many bytes as both the image of
// its size and the field hold; the rest of the image is zero.
void KFbxReadThumbnailPixels(KFbx& fbx, KFbxThumbnail& thumbnail);
// A "Thumbnail" field of the current block in the raw encoding with a size; NULL otherwise.
KFbxThumbnail* KFbxReadThumbnailBlock(KFbx& fbx, KFbxSdkManager* manager,
                                      const KFbxPropertyBlockRead& readProperties);
// The open "SceneInfo" block: version, thumbnail, "MetaData" strings and the property block.
void KFbxReadDocumentInfoContent(KFbx& fbx, KFbxSdkManager* manager, KFbxDocumentInfo& info,
                                 const KFbxPropertyBlockRead& readProperties);

}  // namespace QOR::Fbx
