// split_script: ';' outside literals and delimited names, "--" comments, empty statements.
#include <gtest/gtest.h>

#include "translate.h"

namespace {

// Checks how a script is cut into statements. Each row pairs a script with the full list expected
// back, in order, so an empty statement left in the result fails a row just as a lost one does.
struct Case {
    const char* script;
    std::vector<std::string> statements;
};

TEST(SplitScript, CutsAtSemicolonsOutsideQuotes) {
    // A dropped "--" comment leaves its line end behind: "T -- gone ; \n WHERE" comes back as "T
    // \n WHERE".
    const Case cases[] = {
        {"", {}},
        {" ; ;\n", {}},
        {"SELECT 1 FROM T", {"SELECT 1 FROM T"}},
        {"A;B;", {"A", "B"}},
        {"INSERT INTO T VALUES ('a;b', 'it''s;');\nDROP TABLE \"x;y\"",
         {"INSERT INTO T VALUES ('a;b', 'it''s;')", "DROP TABLE \"x;y\""}},
        {"-- head; comment\nCREATE TABLE T (A INT); -- tail;\n-- only;\n",
         {"CREATE TABLE T (A INT)"}},
        {"SELECT '--not a comment' FROM T; DELETE FROM T -- gone ; \n WHERE A = 1",
         {"SELECT '--not a comment' FROM T", "DELETE FROM T \n WHERE A = 1"}},
        {"SELECT \"a\"\"--b\" FROM T", {"SELECT \"a\"\"--b\" FROM T"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zbk::sql::split_script(c.script), c.statements) << c.script;
}

}  // namespace
