// Why the calling thread's last libhdfs call failed, for the end of a message line: the
// library's root cause where it gives one (the stand-in names the root or the mount point
// that made a call fail), otherwise errno's text.
#pragma once

const char* failureReason();
