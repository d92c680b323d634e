# The archive stress tool: many writers and killed writers on one archive. It forks and kills
# processes and runs tarnel, so it is built natively only. The test runs its short version;
# make stress runs the full one.
if(NOT WIN32 AND TARGET tarnel)
    add_executable(kov_archive_stress ${CMAKE_CURRENT_LIST_DIR}/archive_stress.cpp)
    target_link_libraries(kov_archive_stress PRIVATE kov_static)
    add_dependencies(kov_archive_stress tarnel)
    add_test(NAME kov_archive_stress
             COMMAND kov_archive_stress $<TARGET_FILE:tarnel> ${KOV_TEST_TMP}/archive_stress)
endif()
