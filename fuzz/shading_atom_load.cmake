qor_add_fuzzer(shading_atom_load LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShadingAtomLoadFuzz.cpp)
