// Parsing runs in place in the line reader's buffer. Integers are read by hand, with
// exactly strtol's base-10 rules (leading white space, an optional sign, digits up to the
// first other character, no digits read as 0), since they are most of every input line.
#include "apps/pagerank/vertex_line.h"

#include <climits>
#include <cstdint>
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

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// False when the value lies outside the 32-bit range.
bool read_int(const char* field, int& out) {
    const char* p = field;
    while (is_space(*p)) p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<int64_t>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

// The number of space-separated fields from cursor on: three per out-edge.
size_t count_fields(const char* cursor) {
    size_t n = 0;
    for (bool in_field = false; *cursor != '\0'; cursor++) {
        const bool sep = *cursor == ' ';
        if (!sep && !in_field) n++;
        in_field = !sep;
    }
    return n;
}

}  // namespace

const char* parse_vertex_line(char* line, int init_mode, int num_workers, PRVertex* v) {
    // A CRLF file leaves a carriage return at the end of every line; it ends the last field.
    const size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\r') line[len - 1] = '\0';
    if (*line == '\0') return "empty line";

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

    val.edges.reserve(count_fields(cursor) / 3);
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
