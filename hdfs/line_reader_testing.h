// Test-only: lowers the longest line the reader accepts, so the limit's behaviour can be
// tested without growing a 1 GiB line buffer. 0 restores the real limit (2^30 bytes).
#pragma once

void set_line_length_limit(int bytes);
