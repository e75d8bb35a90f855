// The small text pieces: the fixed-width type, trim, and the identifier splicer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/fixed_text.h"
#include "db/db_session.h"
#include "db/sql_ident.h"

namespace {

// Checks the text pieces from the bottom up: the fixed-width buffer, then trim with its rotating
// results, then the functions that splice identifiers into SQL text held in such buffers. Most
// tests run a table of inputs and expected texts, with the input or case name shown on a failure.
// The two overflow rules differ: a fixed text keeps what fits and returns false, while a delimited
// identifier that doesn't fit is not written at all. The trim tests share one buffer rotation, so
// each starts by resetting it.
TEST(FixedText, CutsAtItsWidthAndStaysTerminated) {
    fixed_text<5> t;
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(t.set("ABCDE"));
    EXPECT_STREQ(t.c_str(), "ABCDE");
    EXPECT_FALSE(t.set("ABCDEFGH"));
    EXPECT_STREQ(t.c_str(), "ABCDE");
    // The terminator has its own place behind the five characters, so a full text loses none of
    // them.
    EXPECT_EQ(t.s[5], '\0');
    t.set("AB");
    EXPECT_FALSE(t.append("CDEF"));
    EXPECT_STREQ(t.c_str(), "ABCDE");
    t.cut(2);
    EXPECT_STREQ(t.c_str(), "AB");
    // A cut position beyond the text changes nothing; it never lengthens it.
    t.cut(9);
    EXPECT_STREQ(t.c_str(), "AB");
    fixed_text<18> wide;
    wide.set("SERVERNAMELONGER");
    t.set(wide);
    EXPECT_STREQ(t.c_str(), "SERVE");
}

// assign and append of several pieces: cut at the width as appends one by one would cut, pieces
// after a cut dropped, the text terminated inside its buffer, false whenever something was cut.
TEST(FixedText, PiecesAreCutAtTheWidth) {
    fixed_text<3> three;
    three.set("XYZ");
    fixed_text<9> nine;
    nine.set("123456789");
    // `whole` is the expected return value: false as soon as any character was dropped.
    struct Case {
        const char* name;
        std::function<bool(fixed_text<5>&)> build;
        const char* text;
        bool whole;
    };
    const Case cases[] = {
        {"pieces that fit", [](auto& t) { return t.assign("AB", "CD"); }, "ABCD", true},
        {"pieces that fill the width", [](auto& t) { return t.assign("AB", "CDE"); }, "ABCDE",
         true},
        {"the last piece cut", [](auto& t) { return t.assign("AB", "CDEF"); }, "ABCDE", false},
        {"a piece cut and the ones after it dropped",
         [](auto& t) { return t.assign("ABCD", "EF", "G"); }, "ABCDE", false},
        {"an empty piece after a full text", [](auto& t) { return t.assign("ABCDE", ""); }, "ABCDE",
         true},
        {"a piece after a full text", [](auto& t) { return t.assign("ABCDE", "F"); }, "ABCDE",
         false},
        {"one piece", [](auto& t) { return t.assign("ABCDEF"); }, "ABCDE", false},
        {"empty pieces", [](auto& t) { return t.assign("", "", ""); }, "", true},
        {"fixed texts among the pieces", [&](auto& t) { return t.assign(three, "-", three); },
         "XYZ-X", false},
        {"a fixed text wider than the width", [&](auto& t) { return t.assign("A", nine); }, "A1234",
         false},
        {"assign replaces a longer text",
         [](auto& t) {
             // Starts from a longer text, so leftovers such as "XYCDE" would show.
             t.set("ABCDE");
             return t.assign("X", "Y");
         },
         "XY", true},
        {"append after the text",
         [](auto& t) {
             t.set("A");
             return t.append("B", "C");
         },
         "ABC", true},
        {"append cut",
         [](auto& t) {
             // "AB", "C" and "DE" fill the five places exactly; only the dropped "F" makes the
             // result false.
             t.set("AB");
             return t.append("C", "DE", "F");
         },
         "ABCDE", false},
    };
    for (const Case& c : cases) {
        fixed_text<5> t;
        // The filler makes a missing terminator visible, since zeroed memory would hide it. The
        // first byte is then ended again so that append starts from an empty text.
        memset(t.s, '#', sizeof t.s);
        t.s[0] = '\0';
        EXPECT_EQ(c.build(t), c.whole) << c.name;
        // strnlen stops at the buffer's end, so an unterminated text fails here with a length
        // above 5.
        EXPECT_LE(strnlen(t.s, sizeof t.s), 5u) << c.name;
        EXPECT_STREQ(t.c_str(), c.text) << c.name;
    }
}

TEST(Trim, WhiteSpaceOffBothEnds) {
    trim_reset();
    const std::pair<std::string, std::string> cases[] = {
        {"  SRV1  ", "SRV1"}, {"\t\n\v\f\r X \r\n", "X"}, {"", ""}, {" \t ", ""},
        {"A B", "A B"},       {"NOBLANKS", "NOBLANKS"},
    };
    // Copied into a string at once, because the returned buffer is reused by later calls.
    for (const auto& [in, out] : cases) EXPECT_EQ(std::string(trim(in.c_str())), out) << in;
}

TEST(Trim, TenResultBuffersInTurn) {
    trim_reset();
    const char* first = trim(" 0 ");
    // With the first call these nine use up all ten buffers, without touching the first result.
    for (int i = 1; i < 10; ++i) trim(" other ");
    EXPECT_STREQ(first, "0");  // still valid after nine more calls
    const char* eleventh = trim(" 10 ");
    // Compares addresses, not texts: the eleventh result has overwritten the "0" that `first`
    // pointed to.
    EXPECT_EQ(eleventh, first);  // the rotation is back at the first buffer
    trim_reset();
    EXPECT_EQ(trim("x"), first);
    std::string huge(20000, 'H');
    // A result is cut at 16500 characters, so longer input is shortened.
    EXPECT_EQ(strlen(trim(huge.c_str())), 16500u);
}

// In these cases a name stands bare only if it starts with an upper-case letter and goes on with
// upper-case letters, digits or underscores. Otherwise it is delimited and each quote inside
// doubled, so a name holding `"; DROP` stays one identifier.
TEST(Ident, OrdinaryNamesAsTheyStandOthersDelimited) {
    const std::pair<std::string, std::string> cases[] = {
        {"RZV", "RZV"},
        {"QMXSNAP_UOW", "QMXSNAP_UOW"},
        {"T1", "T1"},
        {"lower", "\"lower\""},
        {"1ABC", "\"1ABC\""},
        {"_X", "\"_X\""},
        {"A B", "\"A B\""},
        {"SYS$X", "\"SYS$X\""},
        {"X\"; DROP TABLE T; --", "\"X\"\"; DROP TABLE T; --\""},
        {"", "\"\""},
    };
    for (const auto& [in, out] : cases) {
        fixed_text<100> t;
        append_ident(t.s, sizeof t.s, in.c_str(), in.size());
        EXPECT_EQ(std::string(t.c_str()), out) << in;
    }
    fixed_text<100> q;
    // This variant delimits both parts, even the ordinary OWN; append_owner_table below does so
    // only where a part needs it.
    append_quoted_owner_table(q.s, sizeof q.s, "OWN", "TA\"B");
    EXPECT_STREQ(q.c_str(), "\"OWN\".\"TA\"\"B\"");
    fixed_text<100> p;
    append_owner_table(p.s, sizeof p.s, "RZV", "my table");
    EXPECT_STREQ(p.c_str(), "RZV.\"my table\"");
}

TEST(Ident, QualifiedNameTexts) {
    // `spliced` is the SQL form from append_object_name; `owner` and `name` are the bare parts
    // from split_object_name, with delimiters removed and doubled quotes made single.
    struct Case {
        const char* in;
        const char* spliced;
        const char* owner;
        const char* name;
    };
    // The split is at the first dot outside a well-formed delimited part: A.B.C gives A and B.C,
    // while "O.W" keeps its dot. Without a dot the whole text becomes the owner and the name is
    // empty. In `"OWN.TAB` the quote never closes, so it counts as a character of the owner and is
    // doubled when spliced.
    const Case cases[] = {
        {"RZV.QMXSNAP_UOW", "RZV.QMXSNAP_UOW", "RZV", "QMXSNAP_UOW"},
        {"\"OWN\".\"TAB\"", "\"OWN\".\"TAB\"", "OWN", "TAB"},
        {"\"O.W\".\"T\"\"B\"", "\"O.W\".\"T\"\"B\"", "O.W", "T\"B"},
        {"OWN.\"TAB1\"", "OWN.\"TAB1\"", "OWN", "TAB1"},
        {"own.tab", "\"own\".\"tab\"", "own", "tab"},
        {"A.B.C", "A.\"B.C\"", "A", "B.C"},
        {"NOOWNER", "NOOWNER", "NOOWNER", ""},
        // an unterminated or trailing-garbage delimited part is spliced as a name of its own
        {"\"OWN.TAB", "\"\"\"OWN\".TAB", "\"OWN", "TAB"},
        {"RZV.X\" WHERE 1=1 --", "RZV.\"X\"\" WHERE 1=1 --\"", "RZV", "X\" WHERE 1=1 --"},
        {"\"A\"B.T", "\"\"\"A\"\"B\".T", "\"A\"B", "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        fixed_text<200> t;
        append_object_name(t, c.in);
        EXPECT_STREQ(t.c_str(), c.spliced);
        fixed_text<18> owner;
        fixed_text<18> name;
        split_object_name(c.in, owner, name);
        EXPECT_STREQ(owner.c_str(), c.owner);
        EXPECT_STREQ(name.c_str(), c.name);
    }
}

TEST(Ident, ADelimitedNameThatDoesNotFitIsLeftOut) {
    fixed_text<10> t;
    t.set("SELECT ");
    // The delimited form `"a""b"` needs six characters and only three of the ten are left. A cut
    // name would leave its quote open and swallow the SQL after it, so the text must stay
    // unchanged.
    EXPECT_FALSE(append_ident(t.s, sizeof t.s, "a\"b", 3));
    EXPECT_STREQ(t.c_str(), "SELECT ");
}

}  // namespace
