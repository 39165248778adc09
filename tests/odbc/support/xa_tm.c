/*
 * A transaction manager in miniature: it loads the driver library with dlopen, takes the XA switch from
 * _fntsnx_xa_switch, and drives one resource manager through the switch's entries with its own XIDs,
 * printing each answer as a "key=value" line. Arguments: the driver library, the open string, the
 * number the open string carries.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/xa_types.h"

static XID make_xid(const char *gtrid, const char *bqual)
{
    XID xid;
    memset(&xid, 0, sizeof xid);
    xid.formatID = 4242;
    xid.gtrid_length = (long)strlen(gtrid);
    xid.bqual_length = (long)strlen(bqual);
    memcpy(xid.data, gtrid, strlen(gtrid));
    memcpy(xid.data + strlen(gtrid), bqual, strlen(bqual));
    return xid;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: xa_tm <driver> <open string> <number>\n");
        return 2;
    }
    void *driver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (driver == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    struct xa_switch_t *(*take_switch)(void) = (struct xa_switch_t * (*)(void)) dlsym(driver, "_fntsnx_xa_switch");
    int (*get_hdbc)(int, void **) = (int (*)(int, void **))dlsym(driver, "TSNM_SQLGetXaHdbc");
    int (*get_henv)(int, void **) = (int (*)(int, void **))dlsym(driver, "TSNM_SQLGetXaHenv");
    struct xa_switch_t *mts = (struct xa_switch_t *)dlsym(driver, "_Odbc_xa_switch_mts");
    if (take_switch == NULL || get_hdbc == NULL || get_henv == NULL || mts == NULL) {
        fprintf(stderr, "missing symbol\n");
        return 1;
    }
    struct xa_switch_t *sw = take_switch();
    printf("name=%s\nflags=%ld\nmts=%s\n", sw->name, sw->flags, mts->name);

    const int rmid = 3;
    const int id = atoi(argv[3]);
    printf("open=%d\n", sw->xa_open_entry(argv[2], rmid, TMNOFLAGS));
    void *hdbc = NULL;
    void *henv = NULL;
    printf("hdbc=%d\n", get_hdbc(id, &hdbc) == 0 && hdbc != NULL);
    printf("henv=%d\n", get_henv(id, &henv) == 0 && henv != NULL);

    XID one = make_xid("tm-global", "one");
    XID two = make_xid("tm-global", "two");
    printf("start=%d\n", sw->xa_start_entry(&one, rmid, TMNOFLAGS));
    printf("end=%d\n", sw->xa_end_entry(&one, rmid, TMSUCCESS));
    /* Nothing was written in the branch: it is read-only. */
    printf("prepare=%d\n", sw->xa_prepare_entry(&one, rmid, TMNOFLAGS));
    printf("start2=%d\n", sw->xa_start_entry(&two, rmid, TMNOFLAGS));
    printf("end2=%d\n", sw->xa_end_entry(&two, rmid, TMSUCCESS));
    printf("commit2=%d\n", sw->xa_commit_entry(&two, rmid, TMONEPHASE));
    XID found[4];
    printf("recover=%d\n", sw->xa_recover_entry(found, 4, rmid, TMSTARTRSCAN | TMENDRSCAN));
    printf("complete=%d\n", sw->xa_complete_entry(NULL, NULL, rmid, TMNOFLAGS));
    printf("close=%d\n", sw->xa_close_entry("", rmid, TMNOFLAGS));
    printf("after=%d\n", get_hdbc(id, &hdbc));
    return 0;
}
