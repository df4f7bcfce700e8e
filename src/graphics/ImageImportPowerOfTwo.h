// ImageImportPowerOfTwo: the power-of-two option that image import gives every image it
// makes (the option flag of Image's constructors). True from the start; an icon clears it
// around the lookup of its texture when rectangle textures are supported, and sets it again
// afterwards. User-interface thread only.
#pragma once

namespace QOR {

inline bool ImageImportPowerOfTwo = true;

}  // namespace QOR
