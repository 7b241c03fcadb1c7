// Fuzz target: the chunked line reader over arbitrary file contents, read through the
// stand-in's local connection with reads cut short as libhdfs may (every read capped at a
// drawn size, or each of a seeded random size). A run of filler bytes of a drawn length
// goes in front, so the input's bytes fall anywhere around the 64 KiB chunk boundary, and
// the line length limit is lowered to a drawn value. The lines handed out must equal a plain split
// of the bytes at '\n', up to the first line that reaches the limit, which must end in the limit's
// error.
#include <fcntl.h>
#include <hdfs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hdfs/line_reader.h"
#include "hdfs/line_reader_testing.h"
#include "hdfs_faults.h"
#include "plain_split.h"
#include "runtime/fatal.h"
#include "tests/support/temp_dir.h"

namespace {

[[noreturn]] void mismatch(const std::string& what) {
    std::fprintf(stderr, "line reader disagrees with a plain split: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Filler: 0 to 69,999 bytes, of 'f' with a newline every so often or none at all.
    const size_t filler = (static_cast<size_t>(data[0]) << 8 | data[1]) * 70000 / 65536;
    const int limit = LINE_BUF_INITIAL << (data[2] % 6);  // 4 KiB to 128 KiB
    std::string bytes(filler, 'f');
    if (data[2] & 0x80)
        for (size_t i = 4000; i < filler; i += 5000) bytes[i] = '\n';
    // Reads: full, capped at 1 to 65,536 bytes, or of seeded random sizes.
    const int read_mode = data[3] % 3;
    const int cap = 1 + (data[4] << 8 | data[5]);
    const unsigned long long seed = 1 + (static_cast<unsigned long long>(data[3]) << 16 |
                                         static_cast<unsigned long long>(data[4]) << 8 | data[5]);
    bytes.append(reinterpret_cast<const char*>(data) + 6, size - 6);

    const std::string path = testsupport::process_temp_dir() + "/lines";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) mismatch("cannot write the file");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    const std::vector<std::string> want = plain_split(bytes);
    size_t too_long = want.size();  // the first line the limit stops
    for (size_t i = 0; i < want.size(); i++)
        if (want[i].size() >= static_cast<size_t>(limit)) {
            too_long = i;
            break;
        }

    set_line_length_limit(limit);
    hdfs_faults_reset();
    if (read_mode == 1) hdfs_limit_reads(cap);
    if (read_mode == 2) hdfs_random_short_reads(seed);
    hdfsFS fs = hdfsConnect(nullptr, 0);
    hdfsFile file = hdfsOpenFile(fs, path.c_str(), O_RDONLY, 0, 0, 0);
    if (fs == nullptr || file == nullptr) mismatch("cannot open the file");
    size_t got = 0;
    bool stopped = false;
    try {
        auto reader = std::make_unique<LineReader>(fs, file);
        for (reader->nextLine(); !reader->atEnd(); reader->nextLine()) {
            if (got >= too_long) mismatch("handed on a line at or past the limit");
            const std::string line(reader->lineText(), reader->lineLen);
            if (line != want[got]) mismatch("line " + std::to_string(got + 1) + " differs");
            if (reader->lineText()[reader->lineLen] != '\0') mismatch("no NUL behind the line");
            if (reader->lineLen >= reader->lineCap) mismatch("no room behind the line");
            got++;
        }
        reader->nextLine();
        if (!reader->atEnd()) mismatch("a line after the end");
    } catch (const fatal_error& e) {
        if (e.message.rfind("Line too long", 0) != 0) mismatch("unexpected error: " + e.message);
        stopped = true;
    }
    hdfsCloseFile(fs, file);
    hdfsDisconnect(fs);
    set_line_length_limit(0);
    hdfs_faults_reset();
    if (stopped != (too_long < want.size()))
        mismatch(stopped ? "stopped early" : "missed the limit");
    if (got != too_long) mismatch("handed on " + std::to_string(got) + " lines");
    return 0;
}
