package org.krynt.examples;

import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Instant;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTverify;
import org.krynt.security.japi.pki.KRYNTx509;
import org.krynt.security.japi.pki.KRYN_CertChain;
import org.krynt.security.japi.pki.LongHolder;
import org.krynt.security.japi.pki.X509Context;

/**
 * Decodes the DER certificates named on the command line (end entity first,
 * the root last) and verifies them as one chain. Revocation is checked when
 * the option {@code --revocation} comes first; otherwise only the certificates
 * themselves are.
 *
 * <pre>
 * java -Djava.library.path=build -cp krynt.jar:krynt-examples.jar \
 *     org.krynt.examples.DecodeAndVerifyChain leaf.der ca.der root.der
 * </pre>
 */
public final class DecodeAndVerifyChain {
    private DecodeAndVerifyChain() {}

    public static void main(String[] args) throws Exception {
        int first = 0;
        int flags = KRYNTverify.DONT_CHECK_REVOCATION;
        if (args.length > 0 && args[0].equals("--revocation")) {
            flags = 0;
            first = 1;
        }
        if (args.length - first < 1) {
            System.err.println("usage: DecodeAndVerifyChain [--revocation] leaf.der [ca.der ...] root.der");
            System.exit(2);
        }
        byte[][] ders = new byte[args.length - first][];
        for (int i = first; i < args.length; i++) {
            byte[] der = Files.readAllBytes(Path.of(args[i]));
            ders[i - first] = der;
            describe(i - first, der);
        }

        IntHolder crlReason = new IntHolder(), reserved = new IntHolder(), revoked = new IntHolder(),
                invalidSince = new IntHolder(), reason = new IntHolder();
        int rc = KRYNTverify.nativeVerifyCertificateChain(KRYN_CertChain.of(ders), flags, crlReason, reserved,
                revoked, invalidSince, null, reason);
        if (rc == 0) {
            System.out.println("chain verified");
        } else {
            System.out.println("chain not verified: " + KRYNTCodes.name(rc) + ", reason "
                    + KRYNTCodes.reasonName(reason.value)
                    + (revoked.value != 0 ? ", revoked " + Instant.ofEpochSecond(revoked.value) : ""));
            System.exit(1);
        }
    }

    /**
     * Prints the subject, issuer and validity of one certificate. The times
     * come from the 64-bit method, so a certificate that ends in 2099 prints
     * 2099 (the 32-bit one stops at 2038-01-19).
     */
    private static void describe(int position, byte[] der) throws Exception {
        try (X509Context context = new X509Context()) {
            Object[] subject = new Object[1], issuer = new Object[1];
            LongHolder notBefore = new LongHolder(), notAfter = new LongHolder();
            int rc = KRYNTx509.x509DecodeCertificate64(context.handle(), der, null, null, null, null, null, null,
                    null, subject, issuer, notBefore, notAfter, null, null, null);
            if (rc != 0) {
                System.out.println(position + ": not decoded: " + KRYNTCodes.name(rc));
                return;
            }
            System.out.println(position + ": " + subject[0]);
            System.out.println("   issued by " + issuer[0]);
            System.out.println("   valid " + Instant.ofEpochSecond(notBefore.value) + " to "
                    + Instant.ofEpochSecond(notAfter.value));
        }
    }
}
