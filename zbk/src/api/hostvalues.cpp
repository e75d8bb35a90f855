// Host value conversion: NUL-terminated strings, 16- and 32-bit integers and length-prefixed
// bytes or text, each with an optional null indicator.
#include "api/hostvalues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zbk {

namespace {

// Host value positions are reported counting from 1, so index 0 appears as "1" in a failure's
// token.
std::string position(int i) { return std::to_string(i + 1); }

// The length prefix is copied out with memcpy because the caller's buffer need not be aligned for
// a 16-bit integer. The result is clamped to 0..size so that the caller never reads past the
// described bytes: with size 10, a prefix of 25 gives 10 and a prefix of -3 gives 0.
int16_t read_length(const zbk_value& v) {
    int16_t len = 0;
    std::memcpy(&len, v.data, sizeof len);
    if (len < 0) len = 0;
    if (len > v.size) len = v.size;
    return len;
}

// The integer host values: their width and range.
struct IntForm {
    int type;
    int64_t lo, hi;
};
constexpr IntForm kIntForms[] = {
    {ZBK_SMALLINT, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()},
    {ZBK_INTEGER, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
};

// A null result tells write_row that the value is not an integer kind and needs no range check.
const IntForm* int_form(const zbk_value& v) {
    for (const IntForm& f : kIntForms)
        if (f.type == v.type) return &f;
    return nullptr;
}

// Any type but SMALLINT is read as four bytes, so call this only for the two integer kinds and
// after known_type has ruled out a null data pointer.
int64_t read_int(const zbk_value& v) {
    if (v.type == ZBK_SMALLINT) {
        int16_t s = 0;
        std::memcpy(&s, v.data, sizeof s);
        return s;
    }
    int32_t s = 0;
    std::memcpy(&s, v.data, sizeof s);
    return s;
}

// `x` is within the value's range (checked before).
void write_int(const zbk_value& v, int64_t x) {
    if (v.type == ZBK_SMALLINT) {
        int16_t s = static_cast<int16_t>(x);
        std::memcpy(v.data, &s, sizeof s);
    } else {
        int32_t s = static_cast<int32_t>(x);
        std::memcpy(v.data, &s, sizeof s);
    }
}

// CHAR needs at least one byte because write_row always stores a terminating NUL. For the
// length-prefixed kinds the size counts only the bytes after the prefix, so 0 is allowed.
bool known_type(const zbk_value& v) {
    switch (v.type) {
        case ZBK_CHAR: return v.size > 0 && v.data;
        case ZBK_SMALLINT:
        case ZBK_INTEGER: return v.data != nullptr;
        case ZBK_LBYTES:
        case ZBK_LTEXT: return v.size >= 0 && v.data;
        default: return false;
    }
}

// The integer value of a column for a SMALLINT or INTEGER host value, or the failure.
Outcome column_integer(const engine::Statement& row, int i, int64_t lo, int64_t hi, int64_t& out) {
    engine::ColumnType t = row.column_type(i);
    if (t == engine::ColumnType::Integer) {
        out = row.column_int(i);
    } else if (t == engine::ColumnType::Float) {
        // The fraction is dropped before the range check, so for a SMALLINT 32767.9 is accepted as
        // 32767 while 32768.0 gives 22003.
        double d = std::trunc(row.column_float(i));
        // Written as a negation so that NaN, which fails both comparisons, is refused too. The
        // check must come before the cast, which is undefined for a double that int64_t cannot
        // hold.
        if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)))
            return failure("22003", {"host value " + position(i)});
        out = static_cast<int64_t>(d);
    } else {
        std::string text = row.column_text(i);
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so a leftover ERANGE would refuse a
        // good number.
        errno = 0;
        long long v = std::strtoll(text.c_str(), &end, 10);
        while (end && *end == ' ') ++end;
        // Trailing blanks are accepted, other trailing characters are not: "42  " gives 42, while
        // "42x" and "4.5" give 42806.
        if (text.empty() || !end || *end != '\0') return failure("42806", {row.column_name(i)});
        if (errno == ERANGE) return failure("22003", {"host value " + position(i)});
        out = v;
    }
    if (out < lo || out > hi) return failure("22003", {"host value " + position(i)});
    return Outcome{};
}

std::string column_string(const engine::Statement& row, int i) {
    if (row.column_type(i) == engine::ColumnType::Bytes) return row.column_bytes(i);
    return fetched_text(row, i);
}

}  // namespace

// The strings are copied into the InValues, so the result does not depend on the caller's buffers
// afterwards. On failure the vector may hold the values before the refused one; use it only when
// the outcome is ok.
Outcome read_inputs(const zbk_value* in, int n, std::vector<InValue>& out) {
    out.clear();
    if (n < 0 || (n > 0 && !in)) return failure("07001", {std::to_string(n), "?"});
    for (int i = 0; i < n; ++i) {
        const zbk_value& v = in[i];
        InValue x;
        if (!known_type(v)) return failure("07006", {position(i)});
        // A negative indicator means NULL: the value is passed on as constructed and its data is
        // not read. The kind has been checked by now, so a NULL of an unknown kind is still
        // refused.
        if (v.ind && *v.ind < 0) {
            out.push_back(x);
            continue;
        }
        switch (v.type) {
            case ZBK_CHAR: {
                const char* p = static_cast<const char*>(v.data);
                x.kind = InValue::Kind::Text;
                // The text ends at the first NUL or at the full size, so a buffer of size 8
                // holding "ABCDEFGH" without a terminator is taken whole.
                x.s.assign(p, strnlen(p, static_cast<size_t>(v.size)));
                break;
            }
            case ZBK_SMALLINT:
            case ZBK_INTEGER:
                x.kind = InValue::Kind::Int;
                x.i = read_int(v);
                break;
            default: {
                // Only the two length-prefixed kinds reach this case, since known_type refused the
                // rest; their content starts after the two prefix bytes.
                const char* p = static_cast<const char*>(v.data) + 2;
                x.kind = v.type == ZBK_LBYTES ? InValue::Kind::Bytes : InValue::Kind::Text;
                x.s.assign(p, static_cast<size_t>(read_length(v)));
                break;
            }
        }
        out.push_back(std::move(x));
    }
    return Outcome{};
}

Outcome write_row(const engine::Statement& row, const zbk_value* out, int n) {
    int cols = row.column_count();
    // Only the positions both sides have are written. With 3 host values for 5 columns the first 3
    // are filled, and count_mismatch reports the difference.
    int m = n < cols ? n : cols;
    if (n > 0 && !out) return failure("07006", {"1"});
    // First every check, so that a refused row writes nothing.
    for (int i = 0; i < m; ++i) {
        const zbk_value& v = out[i];
        if (!known_type(v)) return failure("07006", {position(i)});
        if (row.column_type(i) == engine::ColumnType::Null) {
            if (!v.ind) return failure("22002", {position(i)});
            continue;
        }
        if (const IntForm* f = int_form(v)) {
            int64_t x = 0;
            Outcome o = column_integer(row, i, f->lo, f->hi, x);
            if (!o.ok()) return o;
        }
    }
    Outcome result;
    result.count_mismatch = n != cols;
    for (int i = 0; i < m; ++i) {
        const zbk_value& v = out[i];
        if (row.column_type(i) == engine::ColumnType::Null) {
            *v.ind = -1;
            continue;
        }
        int16_t ind = 0;
        switch (v.type) {
            case ZBK_SMALLINT:
            case ZBK_INTEGER: {
                const IntForm* f = int_form(v);
                int64_t x = 0;
                // The outcome can be ignored because the first loop already made this same
                // conversion successfully.
                column_integer(row, i, f->lo, f->hi, x);
                write_int(v, x);
                break;
            }
            case ZBK_CHAR: {
                std::string s = column_string(row, i);
                // One byte is kept for the NUL: with size 5, "ABCDEFG" is stored as "ABCD" and the
                // indicator becomes 7, the uncut length.
                size_t room = static_cast<size_t>(v.size) - 1;
                size_t len = s.size() < room ? s.size() : room;
                std::memcpy(v.data, s.data(), len);
                static_cast<char*>(v.data)[len] = '\0';
                if (len < s.size()) {
                    result.cut = true;
                    ind = static_cast<int16_t>(s.size() > INT16_MAX ? INT16_MAX : s.size());
                }
                break;
            }
            default: {
                std::string s = v.type == ZBK_LBYTES &&
                                        row.column_type(i) != engine::ColumnType::Bytes
                                    ? row.column_text(i)
                                    : column_string(row, i);
                // There is no terminator here, so the whole size is available; the prefix gets the
                // stored length and the indicator the uncut one, capped at 32767.
                size_t room = static_cast<size_t>(v.size);
                size_t len = s.size() < room ? s.size() : room;
                int16_t l16 = static_cast<int16_t>(len);
                std::memcpy(v.data, &l16, sizeof l16);
                std::memcpy(static_cast<char*>(v.data) + 2, s.data(), len);
                if (len < s.size()) {
                    result.cut = true;
                    ind = static_cast<int16_t>(s.size() > INT16_MAX ? INT16_MAX : s.size());
                }
                break;
            }
        }
        if (v.ind) *v.ind = ind;
    }
    if (result.cut) {
        // The warning is a fresh outcome, so both flags must be set on it again for fill_sqlca to
        // raise their SQLWARN positions.
        Outcome w = failure("01004");
        w.cut = true;
        w.count_mismatch = result.count_mismatch;
        return w;
    }
    return result;
}

}  // namespace zbk
