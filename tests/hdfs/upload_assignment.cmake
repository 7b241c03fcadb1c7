# Upload (LineWriter, put, putf) and input assignment (by size and by locality). One binary
# without MPI: the tests set _num_workers themselves, and the death tests need a process
# that has not started MPI. They need the stand-in (its namespace and fault injection).
if(LIBHDFS_HOME)
    return()
endif()
add_executable(upload_assignment_test
    ${CMAKE_CURRENT_LIST_DIR}/upload_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/assignment_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/locality_test.cpp)
target_link_libraries(upload_assignment_test PRIVATE hdfs GTest::gtest_main)
blockrank_discover_tests(upload_assignment_test hdfs
    PROPERTIES ENVIRONMENT "HWLOC_COMPONENTS=-pci" TIMEOUT 300)
