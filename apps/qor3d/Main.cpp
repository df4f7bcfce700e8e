// Program entry of the viewer. The window framework and the viewer shell are not built
// yet, so the program says so and ends instead of opening a window; it exits with 1 when it
// was asked to open files it could not open.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr,
                 "QOR 3D: the viewer window is not available in this build yet; "
                 "the foundation layers are built and tested by scripts/test.sh.\n");
    for (int i = 1; i < argc; ++i)
        std::fprintf(stderr, "QOR 3D: cannot open \"%s\" yet.\n", argv[i]);
    return argc > 1 ? 1 : 0;
}
