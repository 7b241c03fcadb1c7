#include "apps/pagerank/vertex_line.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Cuts the next field ending at `sep` (skipping leading separators) and returns it,
// or null when only separators are left. Several separators in a row act as one.
char* next_field(char*& cursor, char sep) {
    while (*cursor == sep) cursor++;
    if (*cursor == '\0') return nullptr;
    char* start = cursor;
    while (*cursor != '\0' && *cursor != sep) cursor++;
    if (*cursor != '\0') *cursor++ = '\0';
    return start;
}

char error_text[160];

const char* out_of_range(const char* field) {
    std::snprintf(error_text, sizeof error_text, "integer \"%.40s\" outside the 32-bit range",
                  field);
    return error_text;
}

bool read_int(const char* field, int& out) {
    errno = 0;
    long v = std::strtol(field, nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

const char* parse_vertex_line(char* line, int init_mode, int num_workers, PRVertex* v) {
    if (*line == '\0') return "empty line";
    // A CRLF file leaves a carriage return at the end of every line; it ends the last field.
    size_t len = std::strlen(line);
    if (line[len - 1] == '\r') line[len - 1] = '\0';

    char* cursor = line;
    char* f1 = next_field(cursor, ' ');
    char* f2 = f1 ? next_field(cursor, ' ') : nullptr;
    if (f2 == nullptr) return "fewer than six leading fields";
    // The worker id runs to the tab: only tabs separate it.
    if (std::strchr(cursor, '\t') == nullptr) return "no tab after the third field";
    char* f3 = next_field(cursor, '\t');
    if (f3 == nullptr) return "fewer than six leading fields";
    char* f4 = next_field(cursor, ' ');
    char* f5 = f4 ? next_field(cursor, ' ') : nullptr;
    char* f6 = f5 ? next_field(cursor, ' ') : nullptr;
    if (f6 == nullptr) return "fewer than six leading fields";

    int factor_n;
    for (auto [field, target] :
         {std::pair<char*, int*>{f1, &v->id}, {f2, &v->bid}, {f3, &v->wid}, {f6, &factor_n}})
        if (!read_int(field, *target)) return out_of_range(field);
    const double factor_a = std::strtod(f4, nullptr);
    const double factor_b = std::strtod(f5, nullptr);

    PRValue& val = v->value;
    switch (init_mode) {
        case 0:
            val.pr = factor_a * factor_b;
            break;
        case 1:
            val.pr = static_cast<double>(factor_n) * factor_a;
            break;
        case 2:
            val.pr = (static_cast<double>(factor_n) * factor_a) * factor_b;
            break;
        default:
            val.pr = factor_b;
            break;
    }

    while (char* fv = next_field(cursor, ' ')) {
        char* fb = next_field(cursor, ' ');
        char* fw = fb ? next_field(cursor, ' ') : nullptr;
        if (fw == nullptr) return "out-edge fields are not a multiple of three";
        triplet e;
        if (!read_int(fv, e.vid)) return out_of_range(fv);
        if (!read_int(fb, e.bid)) return out_of_range(fb);
        if (!read_int(fw, e.wid)) return out_of_range(fw);
        if (e.wid < 0 || e.wid >= num_workers) {
            std::snprintf(error_text, sizeof error_text,
                          "out-edge to vertex %d names worker %d; workers run from 0 to %d", e.vid,
                          e.wid, num_workers - 1);
            return error_text;
        }
        val.edges.push_back(e);
    }
    return nullptr;
}
