# add_mpi_test(<name> <target> WORKERS <n>... [ARGS <arg>...] [TIMEOUT <s>])
# Registers <target> once per worker count, run under mpiexec as "<name>.np<n>".
# Each run gets a hard mpiexec timeout, since a deadlock would otherwise hang forever,
# and PROCESSORS equal to its worker count, since waiting ranks busy-poll a core each.
function(add_mpi_test name target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "WORKERS;ARGS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    foreach(n IN LISTS ARG_WORKERS)
        add_test(NAME ${name}.np${n}
                 COMMAND ${MPIEXEC_EXECUTABLE} ${MPIEXEC_NUMPROC_FLAG} ${n}
                         ${MPIEXEC_PREFLAGS} $<TARGET_FILE:${target}> ${MPIEXEC_POSTFLAGS} ${ARG_ARGS})
        set_tests_properties(${name}.np${n} PROPERTIES
            TIMEOUT ${ARG_TIMEOUT}
            PROCESSORS ${n}
            ENVIRONMENT "MPIEXEC_TIMEOUT=${ARG_TIMEOUT};HWLOC_COMPONENTS=-pci")
    endforeach()
endfunction()
