/* An application that never fetches over LDAP maps none of the LDAP client
 * library and what it brings (liblber, GnuTLS): the library loads it on the
 * first LDAP URL. Checked in this process's own mappings, before and after
 * an LDAP fetch to a port where nothing listens. */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "c_check.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "krynt_frame.h"

/* 1 when a mapping of this process names `part`. */
static int mapped(const char *part) {
    FILE *maps = fopen("/proc/self/maps", "r");
    char line[4096];
    int found = 0;
    if (maps == NULL) return -1;
    while (!found && fgets(line, sizeof line, maps) != NULL) found = strstr(line, part) != NULL;
    fclose(maps);
    return found;
}

/* A port of 127.0.0.1 where nothing listens (bound, then closed). */
static unsigned free_port(void) {
    struct sockaddr_in a;
    socklen_t len = sizeof a;
    unsigned port = 0;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && bind(s, (struct sockaddr *)&a, sizeof a) == 0 && getsockname(s, (struct sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    return port;
}

int main(void) {
    struct crl_List *list = NULL;
    char url[128];
    const unsigned port = free_port();
    int32_t rc;
    CHECK(port != 0);
    CHECK(KRYNT_ErrorName(KRYN_E_LDAP_UNAVAILABLE) != NULL);
    CHECK(mapped("libkrynt.so") == 1);
    CHECK(mapped("libldap") == 0);
    CHECK(mapped("liblber") == 0);
    CHECK(mapped("libgnutls") == 0);

    snprintf(url, sizeof url, "ldap://127.0.0.1:%u/cn=CA1,o=test", port);
    rc = KRYNT_FetchCRL(url, &list);
    CHECK(rc == 16); /* nothing listens: the LDAP failure */
    CHECK(list == NULL);
    CHECK(mapped("libldap") == 1);
    CHECK(mapped("liblber") == 1);
    return 0;
}
