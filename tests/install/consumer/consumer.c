/* A program outside the project, built against the installed tree only: it
 * prints the library version and the subject of the DER certificate named on
 * its command line. */
#include <stdio.h>

#include <krynt_decode.h>
#include <krynt_frame.h>

int main(int argc, char **argv) {
    static unsigned char der[65536];
    const unicode *subject = NULL;
    uint32_t handle = 0, version;
    size_t length, i;
    int32_t rc;
    FILE *f;

    if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: consumer CERT.der\n");
        return 2;
    }
    length = fread(der, 1, sizeof der, f);
    fclose(f);

    version = KRYNT_Version();
    printf("version %u.%u.%u\n", (unsigned)(version >> 16), (unsigned)((version >> 8) & 0xFF),
           (unsigned)(version & 0xFF));
    if (KRYNT_x509CreateContext(&handle) != 0) return 1;
    rc = KRYNT_x509DecodeCertificate(handle, der, (uint32_t)length, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                     NULL, NULL, NULL, NULL, NULL, &subject, NULL, NULL, NULL, NULL, NULL,
                                     NULL, NULL, NULL);
    if (rc != 0 || subject == NULL) {
        fprintf(stderr, "decode failed: %d\n", (int)rc);
        KRYNT_x509FreeContext(handle);
        return 1;
    }
    printf("subject ");
    for (i = 0; subject[i] != 0; ++i) putchar(subject[i] < 0x80 ? (int)subject[i] : '?');
    printf("\n");
    KRYNT_x509FreeContext(handle);
    return 0;
}
