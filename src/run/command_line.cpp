// parse_command_line: upper-cases and checks the command and its keyword arguments, in a fixed
// order of checks, and copies the values into the run parameters; the options that stand alone
// (--help, -h, --version) and what they print.
#include "run/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zbk/zbkapp.h>

#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

keyword_row keyword_table[KW_COUNT];
fixed_text<kShownValueWidth> parm_text;

namespace {

const char* const kKeys[KW_COUNT] = {"D=", "V=", "S=", "C=", "T=", "U="};
const char* const kCommands[] = {"MIGRATE", "FALLBACK", "CLEANUP"};
// The option before the command that makes the run a rehearsal.
const char* const kRehearseOption = "--REHEARSE";

// Widest accepted value: 18 characters for U=, 8 for the server names and V=.
constexpr size_t kServerWidth = 8;
constexpr size_t kSubscriberWidth = 18;
// Highest V= value: the version is a SMALLINT.
constexpr long kMaxVersion = 32767;

// Usage lines after which one empty line follows.
constexpr int kUsageBreaks[] = {kMsgUsageBothSides, kMsgUsageCommands, kMsgUsageNames,
                                kMsgUsageKeywordS};

// Stores the offending text and issues the message that shows it.
int refuse(int number, const char* text, size_t n) {
    parm_text.set(text, n);
    snapshot_and_write(number);
    return 4;
}

void reset_keywords() {
    for (int i = 0; i < KW_COUNT; ++i) {
        memcpy(keyword_table[i].key, kKeys[i], 3);
        keyword_table[i].value.clear();
        keyword_table[i].cut = false;
        keyword_table[i].count = 0;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_rehearse_option(const char* arg) {
    size_t i = 0;
    for (; arg[i] != '\0' && kRehearseOption[i] != '\0'; ++i)
        if (toupper(static_cast<unsigned char>(arg[i])) != kRehearseOption[i]) return false;
    return arg[i] == '\0' && kRehearseOption[i] == '\0';
}

bool all_digits(const char* s) {
    for (; *s != '\0'; ++s)
        if (!is_digit(*s)) return false;
    return true;
}

bool combination_ok() {
    auto n = [](int k) { return keyword_table[k].count; };
    if (n(KW_D) != 1 || n(KW_V) > 1) return false;
    bool subscriber_side = n(KW_C) == 1 && n(KW_T) == 1 && n(KW_U) == 1;
    bool data_side_only = n(KW_S) == 1 && n(KW_C) == 0 && n(KW_T) == 0 && n(KW_U) == 0;
    return subscriber_side || data_side_only;
}

// The checks of one value (every keyword but V=); returns 0 or the message number.
int value_fault(int k) {
    const keyword_row& kw = keyword_table[k];
    if (is_digit(kw.value.s[0])) return kMsgArgumentRefused;
    if (kw.count == 1 && kw.value.empty()) return kMsgArgumentRefused;
    size_t width = k == KW_U ? kSubscriberWidth : kServerWidth;
    if (kw.cut || kw.value.size() > width) return kMsgValueTooLong;
    return 0;
}

// The V= check: 0, 712 when the value is not all digits, or 747 when it is a number above the
// highest version.
int version_fault(const keyword_row& kw) {
    if (kw.value.empty()) return 0;
    if (!all_digits(kw.value.s)) return kMsgVersionNotNumber;
    if (kw.cut || kw.value.size() > kServerWidth) return kMsgVersionOutOfRange;
    return strtol(kw.value.s, nullptr, 10) <= kMaxVersion ? 0 : kMsgVersionOutOfRange;
}

struct option_row {
    const char* text;
    standalone_option option;
};
const option_row kOptions[] = {
    {"--help", OPTION_HELP},
    {"-h", OPTION_HELP},
    {"--version", OPTION_VERSION},
};

}  // namespace

standalone_option find_standalone_option(int argc, char** argv) {
    if (argc != 2) return OPTION_NONE;
    for (const option_row& o : kOptions)
        if (strcmp(argv[1], o.text) == 0) return o.option;
    return OPTION_NONE;
}

void write_usage() {
    for (int n = kMsgUsageDataServer; n <= kMsgUsageExampleFallback; ++n) {
        issue_and_write(n);
        for (int b : kUsageBreaks)
            if (b == n) fputs("\n", stdout);
    }
}

void write_version() {
    char text[512];
    zbk_version_text("rzvmig", text, sizeof text);
    fputs(text, stdout);
}

int parse_command_line(int argc, char** argv) {
    reset_keywords();
    run_parms = run_parms_t{};
    // --rehearse before the command: the rest is read as the command line of a real run (the
    // program name takes the option's place), so the option counts towards no limit.
    if (argc > 1 && is_rehearse_option(argv[1])) {
        run_parms.rehearse = true;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    run_argc = argc;
    run_argv = argv;
    int n_args = argc - 1;

    if (n_args < 3) {
        write_usage();
        return 4;
    }
    if (argv[1][0] != '\0' && argv[1][1] == '=') {
        issue_and_write(kMsgKeywordFirst);
        return 4;
    }
    if (n_args > KW_COUNT + 1) {
        issue_and_write(kMsgTooManyArguments);
        for (int i = 0; i < argc; ++i) printf("%s ", argv[i]);
        return 4;
    }

    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        for (char* p = arg; *p != '\0'; ++p)
            *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
        size_t len = strlen(arg);
        if (i > 1 && (len < 2 || arg[1] != '=')) return refuse(kMsgNotKeyword, arg, len);
        if (i == 1) {
            bool known = false;
            for (const char* c : kCommands) {
                if (strcmp(arg, c) == 0) {
                    run_parms.command.set(c);
                    known = true;
                    break;
                }
            }
            if (!known) {
                issue_and_write(kMsgUnknownCommand);
                return 4;
            }
            continue;
        }
        int k = 0;
        while (k < KW_COUNT && strncmp(arg, kKeys[k], 2) != 0) ++k;
        if (k == KW_COUNT) return refuse(kMsgArgumentRefused, arg, 2);
        keyword_table[k].cut = !keyword_table[k].value.set(arg + 2, len - 2);
        ++keyword_table[k].count;
    }

    if (!combination_ok()) {
        issue_and_write(kMsgKeywordCombination);
        return 4;
    }
    for (int k = 0; k < KW_COUNT; ++k) {
        if (k == KW_V) continue;
        int fault = value_fault(k);
        if (fault != 0) {
            const keyword_row& kw = keyword_table[k];
            return refuse(fault, kw.value.s, kw.value.size());
        }
    }
    int version = version_fault(keyword_table[KW_V]);
    if (version != 0) {
        run_parms.version_text.set(keyword_table[KW_V].value);
        snapshot_and_write(version);
        return 4;
    }

    run_parms.migdb_name.set(keyword_table[KW_D].value);
    run_parms.version_text.set(keyword_table[KW_V].value);
    run_parms.data_srvr.set(keyword_table[KW_S].value);
    run_parms.cntl_srvr.set(keyword_table[KW_C].value);
    run_parms.routing_srvr.set(keyword_table[KW_T].value);
    run_parms.subscriber.set(keyword_table[KW_U].value);
    return 0;
}
