qor_add_fuzzer(face_script_template LAYER viewer
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FaceScriptTemplateFuzz.cpp)
