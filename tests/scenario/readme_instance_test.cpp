// The README's "An instance of your own" steps, taken from its code block and run as written
// by bash in a fresh folder that holds only the tree's ddl/ and demo/ and the built programs:
// they must end in a MIGRATE with Success on both sides.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "harness.h"

using namespace scenario;

namespace fs = std::filesystem;

namespace {

// The first code block after the section heading.
std::string readme_steps(const std::string& readme) {
    size_t section = readme.find("\n## An instance of your own\n");
    if (section == std::string::npos) return "";
    size_t open = readme.find("\n```\n", section);
    if (open == std::string::npos) return "";
    size_t close = readme.find("\n```\n", open + 5);
    if (close == std::string::npos) return "";
    return readme.substr(open + 5, close - open - 4);
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::random_device rd;
        for (int i = 0; i < 100 && path.empty(); ++i) {
            fs::path p = fs::temp_directory_path() / ("rzvmig-readme-" + std::to_string(rd()));
            if (fs::create_directory(p)) path = p;
        }
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty() && !std::getenv("RZV_KEEP_SCENARIO")) fs::remove_all(path, ec);
    }
};

}  // namespace

TEST(Readme, AnInstanceOfYourOwnRunsAsWritten) {
    const fs::path root = ddl_dir().parent_path();
    const std::string steps = readme_steps(read_file(root / "README.md"));
    ASSERT_NE(steps.find("rzvmig MIGRATE"), std::string::npos) << steps;

    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& dir = folder.path;
    fs::create_directory_symlink(root / "ddl", dir / "ddl");
    fs::create_directory_symlink(root / "demo", dir / "demo");
    fs::create_directory(dir / "build");
    fs::create_symlink(zbk_path(), dir / "build" / "zbk");
    fs::create_symlink(rzvmig_path(), dir / "build" / "rzvmig");
    std::ofstream(dir / "steps.sh") << "set -euo pipefail\n" << steps;

    ProcResult p = run_process("/bin/bash", {(dir / "steps.sh").string()}, dir,
                               {{"TZ", "UTC"}, {"ZBK_INSTANCE", ""}});
    ASSERT_EQ(p.exit_code, 0) << p.err << p.out;

    std::string report;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".RPT") report = read_file(e.path());
    EXPECT_NE(report.find("MIGRATE   Success         Success"), std::string::npos) << report;
    EXPECT_EQ(message_numbers(p.out).back(), kMsgSectionSucceeded) << p.out;

    // The password file is the owner's alone.
    struct stat st;
    ASSERT_EQ(stat((dir / "DBA1.PWD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The servers are converted: registrations at the data server, sets at the control server.
    auto count = [&](const std::string& server, const std::string& table) {
        ProcResult q = run_process(zbk_path(),
                                   {"--instance", (dir / "myinst").string(), "sql", server, "--tsv",
                                    "SELECT COUNT(*) FROM " + table},
                                   dir);
        EXPECT_EQ(q.exit_code, 0) << q.err;
        return std::atoi(q.out.c_str());
    };
    EXPECT_GT(count("DSHOST", "RZV.QMXSNAP_REGISTER"), 0);
    EXPECT_GT(count("DSHOST", "RZV.QMXSNAP_PRUNCNTL"), 0);
    EXPECT_GT(count("APPLYCTL", "RZV.QMXSNAP_SUBS_SET"), 0);
    EXPECT_GT(count("APPLYCTL", "RZV.QMXSNAP_SUBS_MEMBR"), 0);
}
