# Debian packages that the layers link (installed by scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
find_package(LibXml2 REQUIRED)

pkg_check_modules(QOR_LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(QOR_LUASOCKET REQUIRED IMPORTED_TARGET lua5.1-socket lua5.1-mime)
add_library(qor_lua INTERFACE)
target_link_libraries(qor_lua INTERFACE PkgConfig::QOR_LUA PkgConfig::QOR_LUASOCKET)
add_library(qor::lua ALIAS qor_lua)

pkg_check_modules(QOR_MINIZIP REQUIRED IMPORTED_TARGET minizip)
add_library(qor::minizip ALIAS PkgConfig::QOR_MINIZIP)

# The image libraries of the media component (the platform layer), and those of its codec
# modules (TIFF, GIF, JPEG 2000).
pkg_check_modules(QOR_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng16 libjpeg stb)
add_library(qor::image_libs ALIAS PkgConfig::QOR_IMAGE_LIBS)
pkg_check_modules(QOR_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_library(qor::tiff_lib ALIAS PkgConfig::QOR_TIFF)
pkg_check_modules(QOR_GIF REQUIRED IMPORTED_TARGET libgif)
add_library(qor::gif_lib ALIAS PkgConfig::QOR_GIF)
pkg_check_modules(QOR_JPEG2000 REQUIRED IMPORTED_TARGET libopenjp2)
add_library(qor::jpeg2000_lib ALIAS PkgConfig::QOR_JPEG2000)

# FFmpeg: movie playback and export, and the audio files of sounds (the platform layer).
pkg_check_modules(QOR_MOVIE_LIBS REQUIRED IMPORTED_TARGET
                  libavformat libavcodec libswscale libswresample libavutil)
add_library(qor::movie_libs ALIAS PkgConfig::QOR_MOVIE_LIBS)

# OpenAL Soft: the sound output of the media layer (tests use its loopback device), reached
# through its module; its headers alone for the media layer.
pkg_check_modules(QOR_OPENAL REQUIRED IMPORTED_TARGET openal)
add_library(qor::openal ALIAS PkgConfig::QOR_OPENAL)
add_library(qor_openal_headers INTERFACE)
target_include_directories(qor_openal_headers INTERFACE ${QOR_OPENAL_INCLUDE_DIRS})
target_compile_options(qor_openal_headers INTERFACE ${QOR_OPENAL_CFLAGS_OTHER})
add_library(qor::openal_headers ALIAS qor_openal_headers)

# Fonts: fontconfig finds font files by face name and GLU tessellates glyph outlines (the
# platform layer); FreeType opens the faces (the engine's fonts and text).
pkg_check_modules(QOR_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(qor::fontconfig ALIAS PkgConfig::QOR_FONTCONFIG)
pkg_check_modules(QOR_GLU REQUIRED IMPORTED_TARGET glu)
add_library(qor::glu ALIAS PkgConfig::QOR_GLU)
pkg_check_modules(QOR_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
add_library(qor::freetype ALIAS PkgConfig::QOR_FREETYPE)

# OpenGL (compatibility profile, no GLX) with EGL for contexts without a display, and SDL2
# for windows and their contexts (the OpenGL back end).
pkg_check_modules(QOR_OPENGL REQUIRED IMPORTED_TARGET opengl egl)
add_library(qor::opengl ALIAS PkgConfig::QOR_OPENGL)
pkg_check_modules(QOR_SDL2_LIB REQUIRED IMPORTED_TARGET sdl2)
add_library(qor::sdl2_lib ALIAS PkgConfig::QOR_SDL2_LIB)
# X11: the clipboard's selection owner; the tests of windows read what the X server shows.
pkg_check_modules(QOR_X11 REQUIRED IMPORTED_TARGET x11)
add_library(qor::x11 ALIAS PkgConfig::QOR_X11)
# GTK 3: the file chooser and the colour chooser (the platform layer), started only when one
# is shown.
pkg_check_modules(QOR_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_library(qor::gtk3 ALIAS PkgConfig::QOR_GTK3)
# XTest: the toolkit's tests type and click into the program's windows.
pkg_check_modules(QOR_XTST REQUIRED IMPORTED_TARGET xtst)
add_library(qor::xtst ALIAS PkgConfig::QOR_XTST)

# Assimp: the import library of the interchange formats (the media layer's module over it,
# and the tests and benchmarks that compare with it); its headers alone for the media layer.
pkg_check_modules(QOR_ASSIMP REQUIRED IMPORTED_TARGET assimp)
add_library(qor::assimp ALIAS PkgConfig::QOR_ASSIMP)
add_library(qor_assimp_headers INTERFACE)
target_include_directories(qor_assimp_headers INTERFACE ${QOR_ASSIMP_INCLUDE_DIRS})
target_compile_options(qor_assimp_headers INTERFACE ${QOR_ASSIMP_CFLAGS_OTHER})
add_library(qor::assimp_headers ALIAS qor_assimp_headers)

if(QOR_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QOR_BENCH)
  find_package(benchmark REQUIRED)
  # OpenSceneGraph: the peer of the scene-update benchmark (bench/ only).
  find_package(OpenSceneGraph REQUIRED COMPONENTS osgUtil)
  add_library(qor_osg INTERFACE)
  target_include_directories(qor_osg SYSTEM INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(qor_osg INTERFACE ${OPENSCENEGRAPH_LIBRARIES})
  add_library(qor::osg ALIAS qor_osg)
  # Assimp: the peer of the FBX triangulation benchmark (bench/ only).
  find_package(assimp REQUIRED)
  # meshoptimizer: the peer of the welding benchmark (bench/ only).
  find_package(meshoptimizer REQUIRED)
  # Eigen: the peer of the skinning benchmark (bench/ only).
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
  # SDL2: the peer of the message-queue and timer benchmark (bench/ only so far).
  pkg_check_modules(QOR_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  add_library(qor::sdl2 ALIAS PkgConfig::QOR_SDL2)
  # Dear ImGui with its OpenGL 2 back end: the peer of the menu benchmark (bench/ only).
  pkg_check_modules(QOR_IMGUI REQUIRED IMPORTED_TARGET imgui)
  add_library(qor::imgui ALIAS PkgConfig::QOR_IMGUI)
  # Protocol Buffers: the peer of the native object file benchmark (bench/ only).
  find_package(Protobuf REQUIRED)
  # OpenSubdiv: the peer of the surface subdivision benchmark (bench/ only). Found by hand:
  # the packaged CMake configuration names static libraries the package does not ship.
  find_path(QOR_OSD_INCLUDE_DIR opensubdiv/far/topologyRefiner.h REQUIRED)
  find_library(QOR_OSD_CPU_LIBRARY osdCPU REQUIRED)
  add_library(qor_osd INTERFACE)
  target_include_directories(qor_osd SYSTEM INTERFACE ${QOR_OSD_INCLUDE_DIR})
  target_link_libraries(qor_osd INTERFACE ${QOR_OSD_CPU_LIBRARY})
  add_library(qor::osd ALIAS qor_osd)
endif()

# Imath: the half floats of the Direct3D 9 style device layer's textures.
pkg_check_modules(QOR_IMATH REQUIRED IMPORTED_TARGET Imath)
add_library(qor::imath ALIAS PkgConfig::QOR_IMATH)
