// The general parser: every form the format allows (any run of separators, signs,
// blanks around a worker id, CRLF ends) and every refusal with its message. It cuts the
// line in place and reads each field in a pass of its own; the entry (vertex_line.cpp)
// hands it every line that the one-pass path in vertex_line_plain.cpp does not take.
// Integers are read by hand; a factor is first checked to be a decimal number and then
// converted with the value strtod gives. Only the error paths format text or copy the line.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/pagerank/decimal_value.h"
#include "apps/pagerank/vertex_line.h"
#include "apps/pagerank/vertex_line_paths.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Hands out the fields of a line in order, cutting each in place. Field 3 (the worker)
// runs to a tab, every other field to a space; separators before a field are skipped, so
// several in a row act as one.
struct FieldCursor {
    char* cursor;
    int index = 0;        // number of the field handed out last, 1-based
    bool no_tab = false;  // field 3 was asked for, but no tab follows

    // The next field, or null when only separators are left.
    char* next() {
        if (++index != 3) return cut(' ');
        if (std::strchr(cursor, '\t') == nullptr) {
            no_tab = true;
            return nullptr;
        }
        return cut('\t');
    }

    char* cut(char sep) {
        while (*cursor == sep) cursor++;
        if (*cursor == '\0') return nullptr;
        char* start = cursor;
        while (*cursor != '\0' && *cursor != sep) cursor++;
        if (*cursor != '\0') *cursor++ = '\0';
        return start;
    }
};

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

char error_text[320];

// "field 8 (bid of out-edge 1)": the field's number on the line and what it holds.
void name_field(int index, char* out, size_t size) {
    static const char* const leading[] = {"id", "bid", "wid", "factorA", "factorB", "factorN"};
    static const char* const edge[] = {"vid", "bid", "wid"};
    if (index <= 6)
        std::snprintf(out, size, "field %d (%s)", index, leading[index - 1]);
    else
        std::snprintf(out, size, "field %d (%s of out-edge %d)", index, edge[(index - 7) % 3],
                      (index - 7) / 3 + 1);
}

// At most 40 bytes of the field, with bytes outside printable ASCII written as \xHH, so
// that the message stays one readable line whatever the input holds.
void quote_field(const char* text, char* out, size_t size) {
    size_t n = 0;
    for (int i = 0; text[i] != '\0' && n + 8 < size; i++) {
        if (i == 40) {
            n += std::snprintf(out + n, size - n, "...");
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            out[n++] = static_cast<char>(c);
        else
            n += std::snprintf(out + n, size - n, "\\x%02x", c);
    }
    out[n] = '\0';
}

const char* field_error(int index, const char* text, const char* what) {
    char name[48], quoted[200];
    name_field(index, name, sizeof name);
    quote_field(text, quoted, sizeof quoted);
    std::snprintf(error_text, sizeof error_text, "%s \"%s\" %s", name, quoted, what);
    return error_text;
}

enum class Number { Ok, Malformed, OutOfRange };

// A whole integer: an optional sign and decimal digits, with only the blanks that the
// split leaves in a field around them (spaces before a tab, tabs after field 3).
Number read_int(const char* field, int& out) {
    const char* p = field;
    while (is_blank(*p)) p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!is_digit(*p)) return Number::Malformed;
    constexpr int64_t kLimit = static_cast<int64_t>(INT_MAX) + 1;
    int64_t v = 0;
    for (; is_digit(*p); p++)
        if (v <= kLimit) v = v * 10 + (*p - '0');  // stops growing once out of range
    while (is_blank(*p)) p++;
    if (*p != '\0') return Number::Malformed;
    if (v > kLimit || (!negative && v == kLimit)) return Number::OutOfRange;
    out = static_cast<int>(negative ? -v : v);
    return Number::Ok;
}

// A finite decimal number: an optional sign, digits with at most one point (a digit on
// at least one side), an optional exponent; no hexadecimal, inf or nan.
Number read_factor(const char* field, double& out) {
    const char* p = field;
    while (is_blank(*p)) p++;
    const char* start = p;
    if (*p == '+' || *p == '-') p++;
    bool digits = false;
    for (; is_digit(*p); p++) digits = true;
    if (*p == '.')
        for (p++; is_digit(*p); p++) digits = true;
    if (!digits) return Number::Malformed;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') p++;
        if (!is_digit(*p)) return Number::Malformed;
        while (is_digit(*p)) p++;
    }
    const char* end = p;
    while (is_blank(*p)) p++;
    if (*p != '\0') return Number::Malformed;
    double value;
    if (!decimal_value(start, end, value) || !std::isfinite(value)) return Number::OutOfRange;
    out = value;
    return Number::Ok;
}

const char* int_error(int index, const char* text, Number e) {
    return field_error(
        index, text, e == Number::OutOfRange ? "is outside the 32-bit range" : "is not an integer");
}

// The NUL ends the line's text early, so the field it falls in is found on a copy in which
// it is an ordinary byte. Error path only.
const char* nul_error(const char* line, size_t len, size_t pos) {
    std::string copy(line, len);
    for (char& c : copy)
        if (c == '\0') c = '\x01';
    FieldCursor fields{copy.data()};
    while (char* f = fields.next())
        if (copy.data() + pos < f + std::strlen(f)) break;
    char name[48];
    name_field(fields.index, name, sizeof name);
    std::snprintf(error_text, sizeof error_text, "%s holds a NUL byte (byte %zu of the line)", name,
                  pos + 1);
    return error_text;
}

}  // namespace

const char* parse_vertex_line_fully(char* line, size_t len, int init_mode, int my_rank,
                                    int num_workers, PRVertex* v) {
    if (const void* nul = std::memchr(line, '\0', len))
        return nul_error(line, len, static_cast<const char*>(nul) - line);
    // A CRLF file leaves a carriage return at the end of every line; it ends the last field.
    if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
    if (len == 0) return "empty line";

    FieldCursor fields{line};
    char* f[6];
    for (char*& field : f) {
        field = fields.next();
        if (field == nullptr)
            return fields.no_tab ? "no tab after the third field" : "fewer than six leading fields";
    }

    int factor_n;
    const struct {
        int index;
        int* target;
    } ints[] = {{1, &v->id}, {2, &v->bid}, {3, &v->wid}, {6, &factor_n}};
    for (const auto& i : ints)
        if (Number e = read_int(f[i.index - 1], *i.target); e != Number::Ok)
            return int_error(i.index, f[i.index - 1], e);
    if (v->wid != my_rank) {
        std::snprintf(error_text, sizeof error_text,
                      "vertex %d belongs to worker %d, but this part file is worker %d's", v->id,
                      v->wid, my_rank);
        return error_text;
    }
    double factor_a, factor_b;
    if (read_factor(f[3], factor_a) != Number::Ok)
        return field_error(4, f[3], "is not a finite decimal number");
    if (read_factor(f[4], factor_b) != Number::Ok)
        return field_error(5, f[4], "is not a finite decimal number");

    PRValue& val = v->value;
    val.pr = initial_rank(init_mode, factor_a, factor_b, factor_n);
    // Finite factors can still overflow when multiplied, and a rank of inf or NaN would
    // only surface as garbage ranks far later.
    if (!std::isfinite(val.pr)) {
        if (init_mode == 0)
            std::snprintf(error_text, sizeof error_text,
                          "the initial rank factorA * factorB = %g * %g is not a finite number",
                          factor_a, factor_b);
        else
            std::snprintf(error_text, sizeof error_text,
                          "the initial rank from factorA %g, factorB %g and factorN %d is not a "
                          "finite number",
                          factor_a, factor_b, factor_n);
        return error_text;
    }

    val.edges.reserve(count_fields(fields.cursor) / 3);
    while (char* fv = fields.next()) {
        char* fb = fields.next();
        char* fw = fb ? fields.next() : nullptr;
        if (fw == nullptr) return "out-edge fields are not a multiple of three";
        const int first = fields.index - 2;
        triplet e;
        if (Number r = read_int(fv, e.vid); r != Number::Ok) return int_error(first, fv, r);
        if (Number r = read_int(fb, e.bid); r != Number::Ok) return int_error(first + 1, fb, r);
        if (Number r = read_int(fw, e.wid); r != Number::Ok) return int_error(first + 2, fw, r);
        if (e.wid < 0 || e.wid >= num_workers) {
            // A worker id above the range most often means part files made for a larger K;
            // the master's check of the part-file count may not have spoken yet.
            std::snprintf(error_text, sizeof error_text,
                          "out-edge to vertex %d names worker %d; workers run from 0 to %d%s",
                          e.vid, e.wid, num_workers - 1,
                          e.wid >= num_workers
                              ? ", so the part files were probably made for more workers"
                              : "");
            return error_text;
        }
        val.edges.push_back(e);
    }
    return nullptr;
}
