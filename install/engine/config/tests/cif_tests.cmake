# The CIF language's tests, with the host-name library that they put into
# their images.
add_library(cif_fakehcp SHARED FakeHostNameLibrary.cpp)
set_target_properties(cif_fakehcp PROPERTIES PREFIX "" OUTPUT_NAME "fakehcp")
target_include_directories(cif_fakehcp PRIVATE ${PROJECT_SOURCE_DIR}/winshim/include)
companion_add_test(NAME cif_tests
  SOURCES
    ${COMMON_TESTS_DIR}/ImageFiles.cpp
    ${COMMON_TESTS_DIR}/RegistryTestUtil.cpp
    ConfigFixture.cpp
    CifTestUtil.cpp
    test_CifExtReq.cpp
    test_CifFile.cpp
    test_CifDefine.cpp
  LIBS engineconfig)
target_include_directories(cif_tests PRIVATE ${COMMON_TESTS_DIR})
add_dependencies(cif_tests cif_fakehcp)
target_compile_definitions(cif_tests PRIVATE FAKE_HCP_LIBRARY="$<TARGET_FILE:cif_fakehcp>")
