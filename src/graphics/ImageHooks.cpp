/*
 * Gives the hook pointers their storage, null before any dynamic initialiser runs.
 */
#include "graphics/ImageHooks.h"

namespace QOR {

ImageHooks::LoaderFunction ImageHooks::ExternalImageLoader = nullptr;
ImageHooks::TextureFunction ImageHooks::TextureDestroyed = nullptr;
ImageHooks::ScaleFunction ImageHooks::ScaleImage = nullptr;

}  // namespace QOR
