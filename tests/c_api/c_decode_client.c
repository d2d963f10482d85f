/* An application's view of the decoding calls: only the public headers and
 * the shared library. It walks a certificate, its extensions and a PKCS#7
 * certificate bundle as an application would, and checks what it reads
 * against the names and values the test data was made with
 * (tests/data/certlist/make_certlist.sh). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

#include "c_check.h"

/* Used with 0 as the pair of values that are not usable handles: the create calls must return
   neither, and the free calls must accept both without effect. */
#define BAD_HANDLE 0xFFFFFFFFu

/* One test file held in memory. read_file allocates data and main frees it after the walks, which
   read it through const pointers. */
struct file {
    unsigned char *data;
    uint32_t length;
};

/* Reads tests/data/DIR/NAME whole. */
static int read_file(const char *dir, const char *name, struct file *out) {
    char path[512];
    FILE *f;
    long size;
    /* A path longer than the buffer is cut to 511 characters plus the terminator instead of
       running past its end. */
    snprintf(path, sizeof path, "%s/%s/%s", KRYNT_TEST_DATA, dir, name);
    f = fopen(path, "rb");
    if (f == NULL) return 0;
    /* The size is the offset of the file's end. The order matters: size is set by the middle term
       before it is compared, and the last seek returns to the start, without which fread would
       find nothing to read. An empty file (0) and a failed ftell (-1) both count as failure. */
    if (fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) <= 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return 0;
    }
    /* Up to here out is untouched, so an early return 0 leaves the caller's struct as it was. */
    out->data = malloc((size_t)size);
    out->length = (uint32_t)size;
    /* A short read is a failure too, so a return of 1 means that length bytes are present. */
    if (out->data == NULL || fread(out->data, 1, (size_t)size, f) != (size_t)size) {
        fclose(f);
        return 0;
    }
    fclose(f);
    return 1;
}

/* A unicode text as ASCII ('?' for anything else), for printing and comparing. */
static const char *ascii(const unicode *s) {
    /* One static buffer serves all calls, so a result lasts until the next call. Print or compare
       it first, and don't pass two results to the same function. */
    static char buf[1100];
    size_t i = 0;
    /* A missing text becomes a printable word, so a comparison with an expected name fails cleanly
       instead of reading through a null pointer. */
    if (s == NULL) return "(null)";
    /* The bound keeps one byte for the terminator, so at most 1099 characters are kept. A unit
       such as 0xE9 is not below 0x80 and becomes '?'. */
    for (; s[i] != 0 && i + 1 < sizeof buf; ++i) buf[i] = s[i] < 0x80 ? (char)s[i] : '?';
    buf[i] = 0;
    return buf;
}

/* Works on a single context: the decode fills it, the queries after it read from it, and the
   handle is tried once more after release. Returns 0 on success; a failed CHECK returns 1. */
static int walk_certificate(const struct file *cert) {
    uint32_t h = 0, n_ext = 0, version = 0, key_size = 0, i, type, length, count;
    const unicode *subject = NULL, *issuer = NULL, *oid = NULL, *text = NULL;
    const unsigned char *serial = NULL, *encoding = NULL, *raw = NULL, *ca = NULL;
    const uint32_t *path_length = NULL;
    uint32_t serial_len = 0, flags = 0, reasons = 0, method = 0, usage = 0, qualifiers = 0;
    const int32_t *start = NULL, *end = NULL;
    const struct tm *start_date = NULL;
    unsigned char critical, name_type;
    uint16_t key_usage = 0;
    int seen_san = 0;

    CHECK(KRYNT_x509CreateContext(NULL) == KRYN_E_BAD_PARAMETER);
    CHECK(KRYNT_x509CreateContext(&h) == 0);
    CHECK(h != 0 && h != BAD_HANDLE);

    /* Queries that need a decode (or an earlier query) first. */
    CHECK(KRYNT_x509SubjectAltName(h, 0, NULL, NULL, NULL, NULL) == KRYN_E_NOT_PRESENT);
    CHECK(KRYNT_x509NoticeNumber(h, 0, NULL, NULL, NULL) == KRYN_E_NOT_PRESENT);

    /* Outputs that are not wanted are passed as NULL and the decode must still succeed. The
       pointers it hands back are not freed here, and they are read before the context is released. */
    CHECK(KRYNT_x509DecodeCertificate(h, cert->data, cert->length, NULL, NULL, NULL, NULL, &serial, &serial_len,
                                      NULL, NULL, NULL, NULL, NULL, NULL, &subject, &issuer, &start_date, NULL,
                                      &start, &end, &n_ext, &version, &key_size) == 0);
    CHECK(strcmp(ascii(subject), "C=US.O=Krynt Tests.CN=Test End Entity") == 0);
    CHECK(strcmp(ascii(issuer), "C=US.O=Krynt Tests.CN=Test Intermediate CA") == 0);
    /* The serial comes as raw big-endian bytes with a length, not as a number: serial 3 is the one
       byte 0x03. */
    CHECK(serial_len == 1 && serial[0] == 3);
    CHECK(version == 3 && key_size == 2048);
    /* tm_year counts from 1900, so 126 is the year 2026. */
    CHECK(*start < *end && start_date->tm_year >= 126);
    printf("certificate %s, %u extensions\n", ascii(subject), n_ext);

    /* Every extension by index until the walk reports the end. */
    for (i = 0;; ++i) {
        /* The index one past the last extension is no error here: the call still returns 0 and
           sets type to KRYN_EXT_NONE. The loop therefore has no bound of its own, and the type is
           tested before oid and encoding are looked at. */
        CHECK(KRYNT_x509GetExtensionData(h, i, &type, &oid, &critical, &length, &encoding) == 0);
        if (type == KRYN_EXT_NONE) break;
        /* 0x30 is the DER tag of a SEQUENCE, so encoding points at the whole extension structure.
           The bare value of key usage, a BIT STRING, would start with 0x03. */
        CHECK(oid != NULL && encoding != NULL && encoding[0] == 0x30);
        printf("  extension %u: type %u %s%s\n", i, type, ascii(oid), critical ? " critical" : "");
        if (type == KRYN_EXT_SUBJECT_ALT_NAME) seen_san = 1;
    }
    /* The break comes at the first index without an extension, so i is then the number walked and
       must match the count from the decode. */
    CHECK(i == n_ext && seen_san);

    CHECK(KRYNT_x509KeyUsageInfo(h, &key_usage) == 0);
    CHECK(key_usage == (KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_KEY_ENCIPHERMENT));
    CHECK(KRYNT_x509BasicConstraintsInfo(h, &ca, &path_length) == 0);
    /* An end entity has no path length limit, and that reads as all ones. Test for this value
       before using it as a number. */
    CHECK(*ca == 0 && *path_length == 0xFFFFFFFFu);

    CHECK(KRYNT_x509SubjectAltNamesInfo(h, &count) == 0 && count == 6);
    for (i = 0; i < count; ++i) {
        CHECK(KRYNT_x509SubjectAltName(h, i, &name_type, &raw, &length, &text) == 0);
        printf("  subject name %u: type %u %s\n", i, name_type, ascii(text));
    }
    /* Valid indexes are 0 to count - 1. Here the index past the end is a bad parameter, unlike the
       extension walk above, which succeeds with KRYN_EXT_NONE. */
    CHECK(KRYNT_x509SubjectAltName(h, count, NULL, NULL, NULL, NULL) == KRYN_E_BAD_PARAMETER);

    CHECK(KRYNT_x509CRLDistributionPointsInfo(h, &count) == 0 && count == 2);
    CHECK(KRYNT_x509CRLDistributionPoint(h, 0, &flags, &name_type, &raw, &length, &text, NULL, &reasons, NULL, NULL,
                                         NULL, NULL) == 0);
    /* Compared for equality, so an extra flag fails as well as a missing one. */
    CHECK(flags == (KRYN_DP_FULL_NAME | KRYN_DP_REASONS) && name_type == KRYN_ALTNAME_URI);
    CHECK(strcmp(ascii(text), "http://crl.example.com/ca.crl") == 0);

    CHECK(KRYNT_x509AIAInfo(h, &count) == 0 && count == 2);
    CHECK(KRYNT_x509AIA(h, 1, &method, NULL, NULL, NULL, &text) == 0);
    CHECK(method == KRYN_AIA_OCSP && strcmp(ascii(text), "http://ocsp.example.com/") == 0);

    CHECK(KRYNT_x509ExtendedKeyUsageInfo(h, &count) == 0 && count == 3);
    CHECK(KRYNT_x509ExtendedKeyUsage(h, 2, &usage, &oid) == 0 && usage == KRYN_EKU_SERVER_AUTH);

    CHECK(KRYNT_x509CertificatePoliciesInfo(h, &count) == 0 && count == 1);
    CHECK(KRYNT_x509CertificatePolicy(h, 0, &oid, &qualifiers) == 0 && qualifiers == 2);
    /* Takes a qualifier index but no policy index, so it follows the read of the policy it belongs
       to. For a user notice, count receives how many notice numbers there are. */
    CHECK(KRYNT_x509PolicyQualifier(h, 0, &type, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &count, NULL, NULL, NULL,
                                    &text) == 0);
    CHECK(type == KRYN_QUALIFIER_USER_NOTICE && count == 3);
    CHECK(strcmp(ascii(text), "Explicit notice text") == 0);
    /* This same query gave KRYN_E_NOT_PRESENT before the decode; it answers now that the user
       notice has been read. Numbers come as big-endian bytes: 0x01 0x2C is 256 + 44 = 300. */
    CHECK(KRYNT_x509NoticeNumber(h, 0, &length, &raw, NULL) == 0 && length == 2 && raw[0] == 0x01 && raw[1] == 0x2C);

    {
        const unicode *v, *uri;
        unsigned char kq, cp;
        uint16_t s[11];
        const unsigned char *l1, *l2, *l3;
        int32_t n1, n2, n3;
        /* The outputs are matched by position, and cp sits between s[4] and s[5], so the s indexes
           do not follow the argument positions throughout. */
        CHECK(KRYNT_x509DrellinExtensionInfo(h, &v, &uri, &kq, &s[0], &s[1], &s[2], &s[3], &s[4], &cp, &s[5], &s[6],
                                             &s[7], &s[8], &s[9], &s[10], &l1, &n1, &l2, &n2, &l3, &n3) == 0);
        CHECK(strcmp(ascii(v), "1.0") == 0 && s[1] == 300 && s[10] == 2 && n1 == 2);
    }

    KRYNT_x509FreeContext(h);
    /* A released handle must be refused with an error, not answered from old data. */
    CHECK(KRYNT_x509KeyUsageInfo(h, &key_usage) == KRYN_E_BAD_HANDLE);
    KRYNT_x509FreeContext(h); /* ignored */
    KRYNT_x509FreeContext(0);
    KRYNT_x509FreeContext(BAD_HANDLE);
    return 0;
}

/* Uses two contexts: the list hands out encodings by index, and the certificate context decodes
   them so that their subjects can be compared with the expected order. */
static int walk_list(const struct file *bundle) {
    static const char *const expected[3] = {"C=US.O=Krynt Tests.CN=Test End Entity",
                                            "C=US.O=Krynt Tests.CN=Test Intermediate CA",
                                            "C=US.O=Krynt Tests.CN=Test Root CA"};
    uint32_t list = 0, x509 = 0, count = 0, i, length = 0;
    const unsigned char *der = NULL;
    const unicode *subject = NULL;

    CHECK(KRYNT_x509CertListCreateContext(&list) == 0);
    CHECK(KRYNT_x509CreateContext(&x509) == 0);
    /* A list handle is no certificate handle, and the other way round. */
    CHECK(KRYNT_x509KeyUsageInfo(list, NULL) == KRYN_E_BAD_HANDLE);
    /* The handle is live but of the wrong kind, so validity depends on the kind of context as well
       as on the number. */
    CHECK(KRYNT_x509CertListGetListInfo(x509, &count) == KRYN_E_BAD_HANDLE);

    /* The bundle holds root, CA, end entity: the list comes out end entity first. */
    CHECK(KRYNT_x509CertListModify(list, bundle->data, bundle->length, KRYN_CERTLIST_ADD, &count) == 0);
    CHECK(count == 3);
    for (i = 0; i < count; ++i) {
        CHECK(KRYNT_x509CertListGetCertInfo(list, i, &der, &length) == 0);
        /* The same context is decoded into again for each certificate, so subject must be used
           before the next pass replaces it. */
        CHECK(KRYNT_x509DecodeCertificate(x509, der, length, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                          NULL, NULL, NULL, &subject, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                          NULL) == 0);
        printf("list %u: %s\n", i, ascii(subject));
        CHECK(strcmp(ascii(subject), expected[i]) == 0);
    }
    /* Past the end the list reports a certificate not found, where the alternative names report a
       bad parameter. */
    CHECK(KRYNT_x509CertListGetCertInfo(list, count, &der, &length) == KRYN_E_CERT_NOT_FOUND);

    /* Take the CA out by its encoding, put it back, and sort. */
    CHECK(KRYNT_x509CertListGetCertInfo(list, 1, &der, &length) == 0);
    {
        /* der was handed out by the list, and the entry behind it is about to be removed. The copy
           keeps the encoding usable for the second removal and for the re-adding. */
        unsigned char *copy = malloc(length);
        CHECK(copy != NULL);
        memcpy(copy, der, length);
        CHECK(KRYNT_x509CertListModify(list, copy, length, KRYN_CERTLIST_REMOVE, &count) == 0 && count == 2);
        /* The first removal took the one match, so the same bytes now find nothing. */
        CHECK(KRYNT_x509CertListModify(list, copy, length, KRYN_CERTLIST_REMOVE, &count) == KRYN_E_CERT_NOT_FOUND);
        /* Flags combine: one call adds the CA and sorts, which must bring the root back to index
           2. */
        CHECK(KRYNT_x509CertListModify(list, copy, length, KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT, &count) == 0);
        free(copy);
    }
    CHECK(count == 3);
    CHECK(KRYNT_x509CertListGetCertInfo(list, 2, &der, &length) == 0);
    CHECK(KRYNT_x509DecodeCertificate(x509, der, length, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                      NULL, NULL, &subject, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == 0);
    CHECK(strcmp(ascii(subject), expected[2]) == 0);

    /* Adding needs input, so NULL is refused; clearing takes the same arguments and succeeds,
       leaving a count of 0. */
    CHECK(KRYNT_x509CertListModify(list, NULL, 0, KRYN_CERTLIST_ADD, &count) == KRYN_E_BAD_PARAMETER);
    CHECK(KRYNT_x509CertListModify(list, NULL, 0, KRYN_CERTLIST_CLEAR, &count) == 0 && count == 0);

    KRYNT_x509CertListFreeContext(list);
    KRYNT_x509FreeContext(x509);
    CHECK(KRYNT_x509CertListGetListInfo(list, &count) == KRYN_E_BAD_HANDLE);
    return 0;
}

/* The CRL walk: KRYNT_CRL... calls on a CRL made by `openssl ca -gencrl`
 * (tests/data/crls/make_crls.sh, full.der): eleven entries, last first,
 * with their reasons and invalidity dates, and three CRL extensions. */

static int walk_crl(const struct file *crl) {
    /* Serials in the CRL's order, and the reason code each entry carries (-1: none). */
    static const unsigned char serials[11][20] = {
        {0x11}, {0x12}, {0x13}, {0x14}, {0x15}, {0x16}, {0x17}, {0x18}, {0x19},
        {0x00, 0x80, 0xC0, 0xFF, 0xEE},
        {0x7A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93,
         0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9, 0x01, 0x12, 0x23, 0x34}};
    /* The rows of serials are padded with zeros to 20 bytes, so the real lengths are kept here.
       The five-byte serial counts its leading 0x00, which DER needs to keep a number starting with
       0x80 positive. */
    static const uint32_t serial_lengths[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 20};
    /* Reason 0 is a code that the entry really carries, so -1 marks the entry without one. */
    static const int reasons[11] = {-1, 0, 1, 2, 3, 4, 5, 6, 1, 1, 4};
    uint32_t h = 0, x509 = 0, tbs_len = 0, sig_type = 0, sig_len = 0, version = 0, entries = 0, extensions = 0;
    uint32_t i, e, serial_len, ext_count, type, length, reason;
    const unsigned char *tbs = NULL, *sig = NULL, *serial = NULL, *value = NULL;
    const unicode *sig_oid = NULL, *issuer = NULL, *oid = NULL;
    const struct tm *this_date = NULL, *next_date = NULL, *date = NULL;
    const int32_t *this_time = NULL, *next_time = NULL, *rev_time = NULL;
    unsigned char critical;
    int invalidity_dates = 0;

    CHECK(KRYNT_CRLCreateContext(NULL) == KRYN_E_BAD_PARAMETER);
    CHECK(KRYNT_CRLCreateContext(&h) == 0);
    CHECK(h != 0 && h != BAD_HANDLE);
    CHECK(KRYNT_CRLReasonCodeInfo(h, &reason) == KRYN_E_NOT_PRESENT);

    CHECK(KRYNT_CRLDecode(h, crl->data, crl->length, &tbs, &tbs_len, &sig_type, &sig_oid, &sig, &sig_len, &version,
                          &issuer, &this_date, &this_time, &next_date, &next_time, &entries, &extensions) == 0);
    /* The signed part is a SEQUENCE inside the CRL and must be shorter than the whole. 256 bytes
       is the signature size of a 2048-bit RSA key. */
    CHECK(tbs[0] == 0x30 && tbs_len < crl->length && sig_len == 256);
    CHECK(sig_type == KRYN_SIG_ALG_SHA256_RSA && strcmp(ascii(sig_oid), "{1 2 840 113549 1 1 11}") == 0);
    CHECK(version == 2 && entries == 11 && extensions == 3);
    printf("CRL %s, %u entries\n", ascii(issuer), entries);
    CHECK(strstr(ascii(issuer), "O=Krynt Tests") != NULL && strstr(ascii(issuer), "CN=Krynt CRL Test CA") != NULL);
    /* thisUpdate 2026-12-01 12:00:00, nextUpdate 2027-01-01 12:00:00 UTC */
    CHECK(this_date->tm_year == 126 && this_date->tm_mon == 11 && this_date->tm_mday == 1 && *this_time == 1796126400);
    /* tm_mon counts from 0, so year 127 and month 0 are January 2027. */
    CHECK(next_date->tm_year == 127 && next_date->tm_mon == 0 && *next_time == 1798804800);

    /* Every entry, index 0 being the CRL's last. */
    for (i = 0; i < entries; ++i) {
        /* Turns the library's index into a table row: with 11 entries, i = 0 gives row 10 (the
           20-byte serial) and i = 10 gives row 0. */
        const uint32_t k = entries - 1 - i;
        /* Also selects the entry: the reason, extension and invalidity date calls below take no
           entry index and answer for the one read here, so this call must come first. */
        CHECK(KRYNT_CRLEntryInfo(h, i, &serial, &serial_len, &date, &rev_time, &ext_count) == 0);
        /* The length is compared first, which keeps memcmp within the 20 bytes of a row. */
        CHECK(serial_len == serial_lengths[k] && memcmp(serial, serials[k], serial_len) == 0);
        CHECK(date->tm_year >= 126 && *rev_time >= 1767225600); /* revoked in 2026 or later */
        if (reasons[k] < 0) {
            /* Row 0 is visited last, right after an entry with reason 0, so this also shows that
               an earlier entry's reason does not linger. */
            CHECK(ext_count == 0 && KRYNT_CRLReasonCodeInfo(h, &reason) == KRYN_E_NOT_PRESENT);
        } else {
            CHECK(KRYNT_CRLReasonCodeInfo(h, &reason) == 0 && reason == (uint32_t)reasons[k]);
        }
        for (e = 0; e < ext_count; ++e) {
            CHECK(KRYNT_CRLEntryExtensionInfo(h, e, &type, &oid, &critical, &length, &value) == 0);
            CHECK(oid != NULL && value != NULL && critical == 0);
            if (type == KRYN_EXT_INVALIDITY_DATE) {
                const struct tm *inv = NULL;
                /* Signed 32-bit seconds end in January 2038. A later date keeps its true year in
                   the tm, while the seconds stop at 0x7FFFFFFF. */
                const int32_t *inv_time = NULL;
                /* 0x18 is the DER tag of a GeneralizedTime: for entry extensions value is the
                   inner value, not the whole extension structure. */
                CHECK(value[0] == 0x18 && KRYNT_CRLInvalidityDateInfo(h, &inv, &inv_time) == 0);
                /* 2025-03-15, 2024-01-01, and 2045-06-01 past the 32-bit range */
                CHECK(inv->tm_year == 125 || inv->tm_year == 124 || (inv->tm_year == 145 && *inv_time == 0x7FFFFFFF));
                ++invalidity_dates;
            }
        }
        /* ext_count is one past the last index; for an entry without extensions this asks for
           index 0. */
        CHECK(KRYNT_CRLEntryExtensionInfo(h, ext_count, NULL, NULL, NULL, NULL, NULL) == KRYN_E_NOT_PRESENT);
    }
    /* Without this total, dates reported under another type would skip the branch above and go
       unnoticed. */
    CHECK(invalidity_dates == 3);
    CHECK(KRYNT_CRLEntryInfo(h, entries, NULL, NULL, NULL, NULL, NULL) == KRYN_E_BAD_PARAMETER);

    /* CRL extensions, last first: CRL number, issuer alternative name, authority key identifier. */
    CHECK(KRYNT_CRLExtensionInfo(h, 0, &type, &oid, &critical, &length, &value) == 0);
    /* A CRL number is an INTEGER, so the leading 0x30 shows that value covers the whole extension
       here, unlike in the entry extensions. */
    CHECK(type == KRYN_EXT_CRL_NUMBER && strcmp(ascii(oid), "{2 5 29 20}") == 0 && value[0] == 0x30);
    CHECK(KRYNT_CRLExtensionInfo(h, 2, &type, NULL, NULL, NULL, NULL) == 0 && type == KRYN_EXT_AUTHORITY_KEY_ID);
    CHECK(KRYNT_CRLExtensionInfo(h, 3, &type, NULL, NULL, NULL, NULL) == KRYN_E_BAD_PARAMETER);

    /* A certificate handle is no CRL handle, and the other way round. */
    CHECK(KRYNT_x509CreateContext(&x509) == 0);
    CHECK(KRYNT_CRLEntryInfo(x509, 0, NULL, NULL, NULL, NULL, NULL) == KRYN_E_BAD_HANDLE);
    CHECK(KRYNT_x509KeyUsageInfo(h, NULL) == KRYN_E_BAD_HANDLE);
    KRYNT_CRLFreeContext(x509); /* ignored: another kind */
    /* Still answers, so the call above released nothing. It also shows that a NULL output is
       accepted, so the KRYN_E_BAD_HANDLE results for NULL outputs come from the handle. */
    CHECK(KRYNT_x509KeyUsageInfo(x509, NULL) == 0);
    KRYNT_x509FreeContext(x509);

    KRYNT_CRLFreeContext(h);
    CHECK(KRYNT_CRLEntryInfo(h, 0, NULL, NULL, NULL, NULL, NULL) == KRYN_E_BAD_HANDLE);
    KRYNT_CRLFreeContext(h);
    KRYNT_CRLFreeContext(0);
    KRYNT_CRLFreeContext(BAD_HANDLE);
    return 0;
}

int main(void) {
    struct file cert, bundle, crl;
    int rc;
    /* A file that can't be read ends the client with 1, so missing test data counts as a failure
       and not as a skipped test. */
    CHECK(read_file("certlist", "ee.der", &cert));
    CHECK(read_file("certlist", "chain.p7b", &bundle));
    CHECK(read_file("crls", "full.der", &crl));
    /* The walks' results go through rc instead of CHECK, so the first failure skips the remaining
       walks but still reaches the frees below and becomes the exit status. */
    rc = walk_certificate(&cert);
    if (rc == 0) rc = walk_crl(&crl);
    if (rc == 0) rc = walk_list(&bundle);
    free(cert.data);
    free(bundle.data);
    free(crl.data);
    if (rc == 0) printf("c_decode_client: ok\n");
    return rc;
}
