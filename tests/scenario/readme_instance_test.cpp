// The README's "An instance of your own" steps, taken from its code blocks (the demo's script,
// then the same instance by hand) and run as written by bash in a fresh folder that holds only
// the tree's ddl/, demo/ and tools/ and the built programs, with HOME in another fresh folder:
// each must end in a MIGRATE with Success on both sides, with the instance and the password
// file in the folder it names under HOME, outside the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "harness.h"

using namespace scenario;

namespace fs = std::filesystem;

namespace {

// The n-th code block (from 0) after the section heading.
std::string readme_steps(const std::string& readme, int n) {
    size_t section = readme.find("\n## An instance of your own\n");
    if (section == std::string::npos) return "";
    size_t close = section;
    for (int i = 0; i <= n; ++i) {
        size_t open = readme.find("\n```\n", close);
        if (open == std::string::npos) return "";
        close = readme.find("\n```\n", open + 5);
        if (close == std::string::npos) return "";
        if (i == n) return readme.substr(open + 5, close - open - 4);
        close += 4;
    }
    return "";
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
    const std::string readme = read_file(root / "README.md");
    struct Case {
        const char* name;
        int block;
        const char* instance;  // where the steps put the instance, under HOME
        const char* run_dir;   // where they run rzvmig, with the password file
    };
    const Case cases[] = {
        {"the demo's script", 0, "rzvmig-demo/myinst", "rzvmig-demo/run"},
        {"by hand", 1, "rzvmig-own/myinst", "rzvmig-own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string steps = readme_steps(readme, c.block);
        ASSERT_NE(steps.find("rzvmig MIGRATE"), std::string::npos) << steps;

        TempFolder folder;
        TempFolder home;
        ASSERT_FALSE(folder.path.empty() || home.path.empty());
        const fs::path& dir = folder.path;
        for (const char* sub : {"ddl", "demo", "tools"})
            fs::create_directory_symlink(root / sub, dir / sub);
        fs::create_directory(dir / "build");
        fs::create_symlink(zbk_path(), dir / "build" / "zbk");
        fs::create_symlink(rzvmig_path(), dir / "build" / "rzvmig");
        std::ofstream(dir / "steps.sh") << "set -euo pipefail\n" << steps;

        ProcResult p = run_process("/bin/bash", {(dir / "steps.sh").string()}, dir,
                                   {{"TZ", "UTC"},
                                    {"ZBK_INSTANCE", ""},
                                    {"HOME", home.path.string()}});
        ASSERT_EQ(p.exit_code, 0) << p.err << p.out;
        const std::vector<int> numbers = message_numbers(p.out);
        ASSERT_GE(numbers.size(), 2u) << p.out;
        EXPECT_EQ(numbers.end()[-2], kMsgSectionSucceeded) << p.out;
        EXPECT_EQ(numbers.back(), kMsgRunEnded) << p.out;

        const fs::path run_dir = home.path / c.run_dir;
        const fs::path instance = home.path / c.instance;
        std::string report;
        for (const auto& e : fs::directory_iterator(run_dir))
            if (e.path().extension() == ".RPT") report = read_file(e.path());
        EXPECT_NE(report.find("MIGRATE   Success         Success"), std::string::npos) << report;

        // The password file is the owner's alone, and nothing was left in the tree.
        struct stat st;
        ASSERT_EQ(stat((run_dir / "DBA1.PWD").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::vector<std::string> in_tree;
        for (const auto& e : fs::directory_iterator(dir)) in_tree.push_back(e.path().filename());
        std::sort(in_tree.begin(), in_tree.end());
        EXPECT_EQ(in_tree, (std::vector<std::string>{"build", "ddl", "demo", "steps.sh", "tools"}));

        // The servers are converted: registrations at the data server, sets at the control
        // server.
        auto count = [&](const std::string& server, const std::string& table) {
            ProcResult q = run_process(zbk_path(),
                                       {"--instance", instance.string(), "sql", server, "--tsv",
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
}
