/* The embedded-SQL client interface of the ZBK runtime: the sqlca, host values and the
 * statement operations an application program calls. Every operation works on the one
 * connection of the process and reports its outcome in the sqlca passed to it. */
#ifndef ZBK_ZBKAPP_H
#define ZBK_ZBKAPP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The SQL communication area in its standard 136-byte layout. Text fields are fixed-width and
 * not NUL-terminated; SQLERRMC holds SQLERRML bytes of tokens separated by 0xFF. */
struct sqlca {
    char sqlcaid[8];    /* "SQLCA   " */
    int32_t sqlcabc;    /* 136 */
    int32_t sqlcode;    /* 0 success, +100 no row, negative failure */
    int16_t sqlerrml;   /* bytes used in sqlerrmc */
    char sqlerrmc[70];  /* message tokens */
    char sqlerrp[8];    /* product signature after CONNECT TO; "ZBK" otherwise */
    int32_t sqlerrd[6]; /* sqlerrd[2]: rows affected */
    char sqlwarn[11];   /* sqlwarn[0] 'W' when any warning is set, sqlwarn[1] 'W' string cut */
    char sqlstate[5];
};

#ifdef __cplusplus
static_assert(offsetof(struct sqlca, sqlcaid) == 0, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlcabc) == 8, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlcode) == 12, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlerrml) == 16, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlerrmc) == 18, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlerrp) == 88, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlerrd) == 96, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlwarn) == 120, "sqlca layout");
static_assert(offsetof(struct sqlca, sqlstate) == 131, "sqlca layout");
static_assert(sizeof(struct sqlca) == 136, "sqlca layout");
#endif

/* Host value kinds. */
enum zbk_host_type {
    ZBK_CHAR = 1,     /* CHAR(n)/VARCHAR(n)/TIMESTAMP text: NUL-terminated string, buffer `size`
                         bytes (n+1); on FETCH a CHAR(n) column comes back blank-padded to n */
    ZBK_SMALLINT = 2, /* int16_t */
    ZBK_INTEGER = 3,  /* int32_t */
    ZBK_LBYTES = 4,   /* length-prefixed bytes for FOR BIT DATA values: an int16_t length at
                         offset 0, then room for `size` bytes at offset 2 (for example
                         struct { int16_t len; unsigned char data[10]; }) */
    ZBK_LTEXT = 5     /* a long VARCHAR text in the same length-prefixed form, bound and
                         fetched as text rather than bytes */
};

/* One input or output value described by the caller. `ind` may be NULL; a negative indicator
 * means NULL. On FETCH of a string cut to fit, the indicator holds the original length. */
struct zbk_value {
    int16_t type; /* enum zbk_host_type */
    int16_t size; /* ZBK_CHAR: buffer bytes; ZBK_LBYTES/ZBK_LTEXT: room for data bytes */
    void* data;
    int16_t* ind;
};

/* Highest statement slot number (slots are 1..ZBK_MAX_SLOT). */
#define ZBK_MAX_SLOT 64

/* CONNECT with no operand: reports the environment's connection in SQLERRMC (code page,
 * product signature, user id, server name, separated by 0xFF). */
void zbk_connect_query(struct sqlca* ca);
/* CONNECT TO server USER user USING password. */
void zbk_connect_to(struct sqlca* ca, const char* server, const char* user, const char* password);
/* CONNECT RESET: commits the open unit of work and ends the connection (a no-op without one).
 * When the commit fails, the work is rolled back, the connection still ends, and the sqlca
 * reports the commit's SQLSTATE and SQLCODE. */
void zbk_connect_reset(struct sqlca* ca);

void zbk_prepare(struct sqlca* ca, int slot, const char* text, int length);
void zbk_execute(struct sqlca* ca, int slot, const struct zbk_value* in, int n_in);
void zbk_execute_immediate(struct sqlca* ca, const char* text, int length);
void zbk_open(struct sqlca* ca, int slot, const struct zbk_value* in, int n_in);
void zbk_fetch(struct sqlca* ca, int slot, const struct zbk_value* out, int n_out);
void zbk_close(struct sqlca* ca, int slot);
void zbk_commit(struct sqlca* ca);
void zbk_rollback(struct sqlca* ca);

/* A durable point, beyond the embedded-SQL operations: a COMMIT need not wait for the disk, so
 * this makes every commit of the current connection so far durable (a sync of the server's log).
 * CONNECT RESET and CONNECT TO make that point for the server they leave, and the end of the
 * process for the server still connected; a program calls this before it reports an outcome
 * that rests on those commits. Success without a connection or with nothing to make durable;
 * on PostgreSQL with work open the point is made when that work ends at CONNECT RESET. */
void zbk_make_durable(struct sqlca* ca);

/* The instance's run lock, beyond the embedded-SQL operations, for programs that must never
 * run twice at once on one instance: exclusive, held until the process ends and released by the
 * operating system when it dies. A second taker fails at once with 57033 and SQLERRMC naming
 * the holder (`holder` is how this process is named to such a taker, e.g. "rzvmig MIGRATE").
 * Taking it again in the same process succeeds. Connections neither take it nor wait for it. */
void zbk_take_run_lock(struct sqlca* ca, const char* holder);

/* Kept files, beyond the embedded-SQL operations, for a program that owns the instance for a
 * run (it holds the run lock): from this call to the end of the process a SQLite server's file
 * stays open between the process's connections to it, with the server's parsed schema, so that
 * reaching the server again does not read its whole schema anew. CONNECT RESET and CONNECT TO
 * still end the connection (its cursors and statements, with the durable point); until the
 * process ends another program cannot change the file's journal mode or take it in exclusive
 * locking mode, and the file's write-ahead log stays beside it. No effect on PostgreSQL. */
void zbk_keep_files(void);

/* Interruption, beyond the embedded-SQL operations: cancels the statement in progress, if any,
 * which then fails with 57014 (SQLCODE -952), also one that waits for another program's lock;
 * later operations run as usual, so that the caller can roll back and report, except that on a
 * SQLite server none waits for another program's lock (57014 at once) until the caller's next
 * ROLLBACK. Async-signal-safe: a signal handler may call it. */
void zbk_interrupt(void);

/* Rehearsal, beyond the embedded-SQL operations: every statement runs as usual but nothing is
 * ever committed. Taken before the first connection (08002 otherwise). Each server keeps one
 * connection and one transaction for the whole rehearsal (a server reached under two names is
 * one connection); COMMIT releases a savepoint and takes the next, ROLLBACK rolls back to it,
 * CONNECT TO and CONNECT RESET switch the current connection without ending any transaction. A
 * process that dies in rehearsal commits nothing. */
void zbk_rehearse_begin(struct sqlca* ca);

/* One object the rehearsal changed at a server, against its state at the server's first
 * CONNECT. A table replaced by a view of the same name (or the reverse) is two changes. */
struct zbk_change {
    const char* server;  /* the name the server was first reached under */
    const char* object;  /* OWNER.NAME */
    const char* type;    /* "table" or "view" */
    const char* change;  /* "created", "dropped", or "changed" (rows or definition differ) */
    int64_t rows_before; /* -1 where the object does not exist or cannot be read */
    int64_t rows_after;
};

/* Receives the comparison: `server` once for every server the rehearsal reached, in the order
 * of their first CONNECT, followed by `change` for each of its changed objects (by name). */
struct zbk_rehearsal_sink {
    void* context;
    void (*server)(void* context, const char* server);
    void (*change)(void* context, const struct zbk_change* change);
};

/* Ends the rehearsal: the work since the last COMMIT is rolled back as at a process end, each
 * server is compared with its first state and handed to `sink` (which may be NULL), then every
 * server's transaction is rolled back and every connection ends. The sqlca reports 53200 when
 * the server's lock table was exhausted at any time of the rehearsal (no comparison is then
 * handed over), the failure of the comparison otherwise, else success. */
void zbk_rehearse_end(struct sqlca* ca, const struct zbk_rehearsal_sink* sink);

/* The text `program --version` prints, cut to fit `size`: the program and the version of the
 * build with the commit it was made from when known, then the versions of the SQLite and libpq
 * libraries in use, each line ending in "\n". For example:
 *   rzvmig 1.0.0 (commit 82e5ca5c1f2a)
 *   SQLite 3.40.1, libpq 15.10 */
void zbk_version_text(const char* program, char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
