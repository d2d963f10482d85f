/* An application's view of path validation: only the public headers and the
 * shared library. A NIST PKITS chain (files read from the test data) is
 * validated from a trust store at a fixed time with its CRLs, and the path is
 * read back from the result record. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_verify.h"

#include "c_check.h"

static unsigned char *read_file(const char *name, uint32_t *len) {
    char path[1024];
    FILE *f;
    unsigned char *data;
    long size;
    snprintf(path, sizeof path, "%s/%s", KRYNT_TEST_DATA, name);
    f = fopen(path, "rb");
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = size > 0 ? malloc((size_t)size) : NULL;
    if (data != NULL && fread(data, 1, (size_t)size, f) != (size_t)size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *len = (uint32_t)size;
    return data;
}

int main(void) {
    uint32_t store = 0, added = 0, anchor_len = 0, leaf_len = 0, ca_len = 0, crl1_len = 0, crl2_len = 0;
    unsigned char *anchor = read_file("certs/vectors/pkits/TrustAnchorRootCertificate.crt", &anchor_len);
    unsigned char *leaf = read_file("certs/vectors/pkits/ValidCertificatePathTest1EE.crt", &leaf_len);
    unsigned char *ca = read_file("certs/vectors/pkits/GoodCACert.crt", &ca_len);
    unsigned char *crl1 = read_file("crls/vectors/pkits/TrustAnchorRootCRL.crl", &crl1_len);
    unsigned char *crl2 = read_file("crls/vectors/pkits/GoodCACRL.crl", &crl2_len);
    KRYNT_DER_ITEM pool[1], crls[2];
    KRYNT_PATH_REQUEST request;
    KRYNT_PATH_RESULT result;
    int32_t rc;
    CHECK(anchor != NULL && leaf != NULL && ca != NULL && crl1 != NULL && crl2 != NULL);
    CHECK(KRYNT_TrustStoreCreate(&store) == 0);
    CHECK(KRYNT_TrustStoreAddAnchors(store, anchor, anchor_len, &added) == 0 && added == 1);

    pool[0].der = ca;
    pool[0].length = ca_len;
    crls[0].der = crl1;
    crls[0].length = crl1_len;
    crls[1].der = crl2;
    crls[1].length = crl2_len;
    memset(&request, 0, sizeof request);
    request.size = sizeof request;
    request.endEntity = leaf;
    request.endEntityLen = leaf_len;
    request.untrusted = pool;
    request.untrustedCount = 1;
    request.trustStore = store;
    request.validationTime = 1577836800; /* 2020-01-01T00:00:00Z */
    request.revocationMode = KRYNT_REVOCATION_CHAIN;
    request.crls = crls;
    request.crlCount = 2;
    memset(&result, 0, sizeof result);
    result.size = sizeof result;
    rc = KRYNT_ValidatePath(&request, &result);
    CHECK(rc == 0);
    CHECK(result.verdict == 0);
    CHECK(result.pathLength == 3);
    CHECK(result.path[0].source == KRYNT_PATH_FROM_END_ENTITY);
    CHECK(result.path[2].source == KRYNT_PATH_FROM_STORE);
    CHECK(result.path[2].certLen == anchor_len && memcmp(result.path[2].cert, anchor, anchor_len) == 0);
    CHECK(result.validationTime == 1577836800);
    KRYNT_FreePathResult(&result);
    CHECK(result.path == NULL);

    /* The same at a time after the files' validity: every certificate below the anchor has expired. */
    request.validationTime = 1956528000; /* 2032-01-01 */
    request.revocationMode = KRYNT_REVOCATION_OFF;
    rc = KRYNT_ValidatePath(&request, &result);
    CHECK(rc == KRYN_E_CERT_INVALID);
    CHECK(result.invalidityReason == KRYN_REASON_EXPIRED);
    KRYNT_FreePathResult(&result);

    KRYNT_TrustStoreFree(store);
    free(anchor);
    free(leaf);
    free(ca);
    free(crl1);
    free(crl2);
    printf("c_path_client: ok\n");
    return 0;
}
