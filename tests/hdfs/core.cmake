# Tests of the libhdfs stand-in and the core file layer (connections, directory checks,
# line reader, buffered writer). They need the stand-in's namespace and fault injection,
# so they are built only when no real libhdfs is linked. No MPI is started.
if(NOT LIBHDFS_HOME)
    add_executable(hdfs_stand_in_test
        ${CMAKE_CURRENT_SOURCE_DIR}/stand_in_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/stand_in_symlink_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/stand_in_files_test.cpp)
    target_link_libraries(hdfs_stand_in_test PRIVATE libhdfs_api GTest::gtest_main)
    target_include_directories(hdfs_stand_in_test PRIVATE ${PROJECT_SOURCE_DIR})

    add_executable(hdfs_core_test
        ${CMAKE_CURRENT_SOURCE_DIR}/connections_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/line_reader_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/buffered_writer_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/mount_test.cpp)
    target_link_libraries(hdfs_core_test PRIVATE hdfs GTest::gtest_main)

    foreach(test_binary hdfs_stand_in_test hdfs_core_test)
        blockrank_discover_tests(${test_binary} hdfs
            PROPERTIES TIMEOUT 120 ENVIRONMENT HWLOC_COMPONENTS=-pci)
    endforeach()
endif()
