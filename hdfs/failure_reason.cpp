// The root cause is looked up through a weak reference, so a libhdfs without it links too
// and the reason falls back to errno.
#include "hdfs/failure_reason.h"

#include <errno.h>
#include <hdfs.h>

#include <cstring>

extern "C" char* hdfsGetLastExceptionRootCause(void) __attribute__((weak));

const char* failureReason() {
    const int err = errno;
    if (hdfsGetLastExceptionRootCause != nullptr) {
        const char* cause = hdfsGetLastExceptionRootCause();
        if (cause != nullptr && *cause != '\0') return cause;
    }
    return std::strerror(err);
}
