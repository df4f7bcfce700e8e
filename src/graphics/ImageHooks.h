// ImageHooks: the process-wide services that images and textures use but that layers above
// the engine provide. Every hook is null until its owner installs it, and every caller
// tests it first:
//   ExternalImageLoader  the media services' importer of image files that are not native
//                        (installed when the image I/O service starts). Callers that must
//                        not reach it (the media services' own importer) clear it around
//                        their call and restore it afterwards;
//   TextureDestroyed     called first by a dying texture (the movie service stops a movie
//                        that plays into it);
//   ScaleImage           the master renderer's image scaling (installed by the application
//                        when it creates the hidden master context): resample the image's
//                        pixels in place to width x height, or with reallocateOnly only give
//                        it an uninitialised buffer of that size; answers the image.
#pragma once

namespace QOR {

class Image;
class Texture;

struct ImageHooks {
    // (path or name, requested name or null) -> a new image, or null.
    using LoaderFunction = Image* (*)(const char* pathOrName, const char* requestedName);
    using TextureFunction = void (*)(Texture& texture);
    using ScaleFunction = Image* (*)(Image& image, int width, int height, bool reallocateOnly);

    static LoaderFunction ExternalImageLoader;
    static TextureFunction TextureDestroyed;
    static ScaleFunction ScaleImage;

    ImageHooks() = delete;
};

}  // namespace QOR
