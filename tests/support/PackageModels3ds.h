// The 3DS files of Debian's assimp-testmodels package (installed under MODELS_3DS) that the
// 3DS tests read.
#pragma once

namespace QOR::Test {

// Holds a folder and the bare file names in it as compile-time constants; a full path is the
// folder, a "/" and a name, as the folder has no trailing slash.
inline constexpr const char* MODELS_3DS = "/usr/share/assimp/models/3DS";
// Spelling must match the disk exactly, since Linux file names are case-sensitive and both ".3ds"
// and ".3DS" occur; "testFormatDetection" has no extension to go by.
inline constexpr const char* PACKAGE_FILES_3DS[] = {"CameraRollAnim.3ds",
                                                    "CameraRollAnimWithChildObject.3ds",
                                                    "RotatingCube.3DS",
                                                    "TargetCameraAnim.3ds",
                                                    "cube_with_diffuse_texture.3DS",
                                                    "cube_with_specular_texture.3DS",
                                                    "cubes_with_alpha.3DS",
                                                    "fels.3ds",
                                                    "test1.3ds",
                                                    "testFormatDetection"};

}  // namespace QOR::Test
