// The catalog behind the messages: rzvmig.cat beside the program, else in the installed share
// folder beside its bin folder, else on the NLS path; catgets lookup, format check.
#include "msg/msg_catalog.h"

#include <nl_types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"

namespace {

nl_catd catalog = reinterpret_cast<nl_catd>(-1);

bool catalog_open() { return catalog != reinterpret_cast<nl_catd>(-1); }

// Directory of the running program, with a trailing '/'; empty when it cannot be read.
void program_dir(char* out, size_t size) {
    out[0] = '\0';
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    char* slash = strrchr(exe, '/');
    if (slash == nullptr) return;
    slash[1] = '\0';
    text_append(out, size, exe);
}

// Where the catalog is looked for, relative to the program's directory: beside it (the build
// folder, or a copy of both), then where an install puts it (PREFIX/bin/rzvmig,
// PREFIX/share/rzvmig/rzvmig.cat).
const char* const kCatalogPlaces[] = {"rzvmig.cat", "../share/rzvmig/rzvmig.cat"};

}  // namespace

int msg_catalog_open_file(const char* path) {
    msg_catalog_close();
    catalog = catopen(path, NL_CAT_LOCALE);
    return catalog_open() ? 0 : 4;
}

void msg_catalog_close() {
    if (catalog_open()) catclose(catalog);
    catalog = reinterpret_cast<nl_catd>(-1);
}

int msg_catalog_load() {
    char dir[4200];
    program_dir(dir, sizeof dir);
    for (const char* place : kCatalogPlaces) {
        char path[4300] = "";
        if (dir[0] != '\0' && text_append(path, sizeof path, dir) &&
            text_append(path, sizeof path, place) && msg_catalog_open_file(path) == 0)
            return 0;
    }
    catalog = catopen("rzvmig", NL_CAT_LOCALE);
    if (catalog_open()) return 0;
    fputs("Load rzvmig.cat failed", stderr);
    return 4;
}

const char* msg_catalog_text(int number) {
    if (!catalog_open()) return kMsgDefaultText;
    return catgets(catalog, 1, number, kMsgDefaultText);
}

bool msg_format_ok(const char* text, int n_fields) {
    if (strlen(text) > kMsgLookupMax) return false;
    int strings = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == 's')
            ++strings;
        else if (*p != '%')
            return false;  // any other conversion, or a '%' at the end
    }
    return strings <= n_fields;
}

void msg_format(const char* text, const char* const* fields, int n_fields, char* out,
                size_t out_size) {
    out[0] = '\0';
    int next = 0;
    const char* run = text;  // start of the literal text not yet copied
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '%' || (p[1] != 's' && p[1] != '%')) continue;
        text_append(out, out_size, run, static_cast<size_t>(p - run));
        if (p[1] == '%')
            text_append(out, out_size, "%");
        else if (next < n_fields)
            text_append(out, out_size, fields[next++]);
        ++p;
        run = p + 1;
    }
    text_append(out, out_size, run);
}
