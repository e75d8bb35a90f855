// zbk_vc(TYPE, VALUE): whether a column of that declared type may hold the value, as its named
// CHECK constraint asks. 1 or 0 (1 for NULL, which every check passes); an unknown type is an
// error, so that a write held to a check this code does not know fails. Each type accepts
// exactly what the runtime's checks in SQL accepted before (tests/sql/value_checks_test.cpp holds
// both side by side): the value comes after the column's affinity, so a CHAR value is text or a
// blob, a SMALLINT one an integer unless it is not a number at all, and so on.
#include "sqlite/sqlite_value_check.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef ZBK_SQLITE_EXTENSION
SQLITE_EXTENSION_INIT3
#endif

namespace zbk::engine {
namespace {

enum class Kind { Char, Varchar, Bytes, Smallint, Integer, Bigint, Decimal, Timestamp, Date, Time };

struct TypeName {
    const char* name;
    Kind kind;
    int operands;  // in parentheses after the name: a length, or precision and scale
};

constexpr TypeName kTypes[] = {
    {"CHAR", Kind::Char, 1},           {"VARCHAR", Kind::Varchar, 1},
    {"BITCHAR", Kind::Bytes, 1},       {"BITVARCHAR", Kind::Bytes, 1},
    {"SMALLINT", Kind::Smallint, 0},   {"INTEGER", Kind::Integer, 0},
    {"BIGINT", Kind::Bigint, 0},       {"DECIMAL", Kind::Decimal, 2},
    {"TIMESTAMP", Kind::Timestamp, 0}, {"DATE", Kind::Date, 0},
    {"TIME", Kind::Time, 0},
};

struct Type {
    Kind kind = Kind::Char;
    long long n[2] = {0, 0};
};

// 10 to the power 0 to 31, as SQLite reads the literals 1e0 to 1e31.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                   1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
constexpr long long kMaxDigits = sizeof kPowersOfTen / sizeof kPowersOfTen[0] - 1;

// Reads "NAME", "NAME(n)" or "NAME(p,s)" as the translator declares them.
bool read_type(const char* text, Type& t) {
    if (text == nullptr) return false;
    for (const TypeName& tn : kTypes) {
        const size_t len = std::strlen(tn.name);
        if (std::strncmp(text, tn.name, len) != 0) continue;
        const char* p = text + len;
        if (tn.operands == 0) {
            if (*p != '\0') continue;
        } else {
            if (*p++ != '(') continue;
            for (int i = 0; i < tn.operands; ++i) {
                if (i > 0 && *p++ != ',') return false;
                if (*p < '0' || *p > '9') return false;
                char* end = nullptr;
                t.n[i] = std::strtoll(p, &end, 10);
                p = end;
            }
            if (*p++ != ')' || *p != '\0') return false;
        }
        if (tn.kind == Kind::Decimal && (t.n[1] > t.n[0] || t.n[0] - t.n[1] > kMaxDigits))
            return false;
        t.kind = tn.kind;
        return true;
    }
    return false;
}

// SQLite's length() of a text: its characters up to the first NUL, a character being a byte
// that is not a continuation byte after a lead byte.
long long text_length(const unsigned char* z, size_t bytes) {
    long long n = 0;
    size_t i = 0;
    while (i < bytes && z[i] != 0) {
        const unsigned char c = z[i++];
        if (c >= 0xc0)
            while (i < bytes && (z[i] & 0xc0) == 0x80) ++i;
        ++n;
    }
    return n;
}

bool digits(const char* s, int from, int count) {
    for (int i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

int number(const char* s, int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// SQLite's day number of a date, in milliseconds (its computeJD): false where SQLite has none.
bool julian_ms(int y, int m, int d, long long& ms) {
    if (y < -4713 || y > 9999) return false;
    if (m <= 2) {
        --y;
        m += 12;
    }
    const int a = y / 100;
    const int b = 2 - a + a / 4;
    const int x1 = 36525 * (y + 4716) / 100;
    const int x2 = 306001 * (m + 1) / 10000;
    ms = static_cast<long long>((x1 + x2 + d + b - 1524.5) * 86400000);
    return ms >= 0 && ms <= 464269060799999LL;
}

// Whether SQLite's date functions give the date back as it was written (they normalise a day
// that does not exist to another one). This is SQLite's own arithmetic, so a check passes the
// dates that the SQL form of the check (date() and strftime() round trips) passed, also where
// that arithmetic leaves the calendar: it renders the day 0300-03-01 as 0300-02-29, and years
// before 0 with days of their own.
bool round_trips(int y, int m, int d) {
    long long ms = 0;
    if (!julian_ms(y, m, d, ms)) return false;
    const int z = static_cast<int>((ms + 43200000) / 86400000);
    int a = static_cast<int>((z - 1867216.25) / 36524.25);
    a = z + 1 + a - a / 4;
    const int b = a + 1524;
    const int c = static_cast<int>((b - 122.1) / 365.25);
    const int dd = (36525 * (c & 32767)) / 100;
    const int e = static_cast<int>((b - dd) / 30.6001);
    const int x1 = static_cast<int>(30.6001 * e);
    const int day = b - dd - x1;
    const int month = e < 14 ? e - 1 : e - 13;
    const int year = month > 2 ? c - 4716 : c - 4715;
    return year == y && month == m && day == d;
}

// YYYY-MM-DD at s, months 01 to 12 and days 01 to 31 as SQLite reads them, that comes back as
// it was; `negative` for a year before 0 (written -YYYY-MM-DD).
bool valid_date(const char* s, bool negative = false) {
    if (!digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
        return false;
    const int y = number(s, 0, 4), m = number(s, 5, 2), d = number(s, 8, 2);
    if (m < 1 || m > 12 || d < 1 || d > 31 || (negative && y == 0)) return false;
    return round_trips(negative ? -y : y, m, d);
}

// HH.MM.SS at s: hours 00 to 23 when `hours_checked`, else 00 to 29, minutes and seconds 00 to 59.
bool clock_digits(const char* s, bool hours_checked) {
    if (s[0] < '0' || s[0] > '2' || !digits(s, 1, 1) || s[2] != '.' || s[3] < '0' || s[3] > '5' ||
        !digits(s, 4, 1) || s[5] != '.' || s[6] < '0' || s[6] > '5' || !digits(s, 7, 1))
        return false;
    return !hours_checked || number(s, 0, 2) <= 23;
}

// A text, as SQLite's text functions read it: up to the first NUL.
const char* c_text(sqlite3_value* v) {
    return reinterpret_cast<const char*>(sqlite3_value_text(v));
}

enum Verdict { kRefused = 0, kAccepted = 1, kNoMemory = -1 };

Verdict verdict(bool ok) { return ok ? kAccepted : kRefused; }

// Whether the value passes; a non-NULL value is given.
Verdict accepts(const Type& t, sqlite3_value* v, int type) {
    switch (t.kind) {
        case Kind::Char: {
            // Trailing blanks do not count: a CHAR(n) value is blank-padded anyway.
            const unsigned char* z = sqlite3_value_text(v);
            if (z == nullptr) return kNoMemory;
            size_t bytes = static_cast<size_t>(sqlite3_value_bytes(v));
            while (bytes > 0 && z[bytes - 1] == ' ') --bytes;
            return verdict(text_length(z, bytes) <= t.n[0]);
        }
        case Kind::Varchar:
            if (type == SQLITE_TEXT) {
                const unsigned char* z = sqlite3_value_text(v);
                if (z == nullptr) return kNoMemory;
                return verdict(text_length(z, static_cast<size_t>(sqlite3_value_bytes(v))) <=
                               t.n[0]);
            }
            return verdict(sqlite3_value_bytes(v) <= t.n[0]);
        case Kind::Bytes: return verdict(sqlite3_value_bytes(v) <= t.n[0]);
        case Kind::Smallint:
        case Kind::Integer: {
            const long long hi = t.kind == Kind::Smallint ? 32767 : 2147483647;
            if (type == SQLITE_INTEGER) {
                const long long i = sqlite3_value_int64(v);
                return verdict(i >= -hi - 1 && i <= hi);
            }
            if (type != SQLITE_FLOAT) return kRefused;  // text and blobs sort above numbers
            const double r = sqlite3_value_double(v);
            return verdict(r >= static_cast<double>(-hi - 1) && r <= static_cast<double>(hi) &&
                           std::trunc(r) == r);
        }
        case Kind::Bigint: {
            if (type == SQLITE_INTEGER) return kAccepted;
            if (type != SQLITE_FLOAT) return kRefused;
            // A real equal to its integer part within the 64-bit range; -2^63 is one.
            const double r = sqlite3_value_double(v);
            return verdict(std::trunc(r) == r && r >= -9223372036854775808.0 &&
                           r < 9223372036854775808.0);
        }
        case Kind::Decimal: {
            // Integral digits are limited to precision - scale.
            // An integer is compared exactly, as SQLite compares an integer with a real.
            const double bound = kPowersOfTen[t.n[0] - t.n[1]];
            if (type == SQLITE_INTEGER) {
                const long double i = static_cast<long double>(sqlite3_value_int64(v));
                const long double b = bound;
                return verdict(i > -b && i < b);
            }
            if (type != SQLITE_FLOAT) return kRefused;
            const double r = sqlite3_value_double(v);
            return verdict(r > -bound && r < bound);
        }
        case Kind::Timestamp: {
            // YYYY-MM-DD-HH.MM.SS.ffffff up to the first NUL; a number or a blob never passes.
            if (type != SQLITE_TEXT) return kRefused;
            const char* s = c_text(v);
            if (s == nullptr) return kNoMemory;
            return verdict(std::strlen(s) == 26 && valid_date(s) && s[10] == '-' &&
                           clock_digits(s + 11, true) && s[19] == '.' && digits(s, 20, 6));
        }
        case Kind::Date: {
            // Exactly YYYY-MM-DD (or -YYYY-MM-DD, as SQLite writes a year before 0), every byte.
            if (type != SQLITE_TEXT) return kRefused;
            const char* s = c_text(v);
            if (s == nullptr) return kNoMemory;
            const int bytes = sqlite3_value_bytes(v);
            if (bytes == 11 && s[0] == '-') return verdict(valid_date(s + 1, true));
            return verdict(bytes == 10 && valid_date(s));
        }
        case Kind::Time: {
            // HH.MM.SS up to the first NUL, and the whole value below '24.00.00'.
            if (type != SQLITE_TEXT) return kRefused;
            const char* s = c_text(v);
            if (s == nullptr) return kNoMemory;
            return verdict(std::strlen(s) == 8 && clock_digits(s, false) &&
                           std::memcmp(s, "24.00.00", 8) < 0);
        }
    }
    return kRefused;
}

void value_check(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Type t;
    if (!read_type(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), t)) {
        sqlite3_result_error(ctx, "zbk_vc: unknown column type", -1);
        return;
    }
    const int type = sqlite3_value_type(argv[1]);
    if (type == SQLITE_NULL) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const Verdict v = accepts(t, argv[1], type);
    if (v == kNoMemory)
        sqlite3_result_error_nomem(ctx);
    else
        sqlite3_result_int(ctx, v);
}

}  // namespace

int register_value_check(sqlite3* db) {
    return sqlite3_create_function_v2(db, kValueCheckFunction, 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, value_check, nullptr, nullptr, nullptr);
}

}  // namespace zbk::engine
