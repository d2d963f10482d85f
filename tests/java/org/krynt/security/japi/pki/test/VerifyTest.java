package org.krynt.security.japi.pki.test;

import java.io.IOException;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Stream;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTverify;
import org.krynt.security.japi.pki.KRYN_CertChain;
import org.krynt.security.japi.pki.KRYN_Certificate;
import org.krynt.security.japi.pki.KRYN_crl;
import org.krynt.security.japi.pki.KRYN_crlList;

/**
 * KRYNTverify end to end: a root, an intermediate and leaves made by the
 * openssl CLI for a python http.server on a free loopback port that serves
 * their CRLs, started and stopped here. The leaves' OCSP location is that
 * server too, which refuses the POST, so the CRLs decide. Argument: the test
 * data folder (the PKI script sits beside it).
 */
public final class VerifyTest {
    private static final Check check = new Check();
    private static final int BAD_PARAMETER = KRYNTCodes.KRYN_E_BAD_PARAMETER;
    private static Path dir;

    /** A holder whose field has the wrong type. */
    public static final class WrongHolder {
        public long value;
    }

    public static void main(String[] args) throws Exception {
        Path data = Path.of(args[0]);
        dir = Files.createTempDirectory("krynt-java-verify");
        Process http = null;
        int status = 1;
        try {
            Files.createDirectories(dir.resolve("www"));
            int port = freePort();
            http = new ProcessBuilder("/usr/bin/python3", "-m", "http.server", Integer.toString(port), "--bind",
                    "127.0.0.1", "--directory", dir.resolve("www").toString())
                    .redirectErrorStream(true).redirectOutput(dir.resolve("http.log").toFile()).start();
            waitForPort(http, port);
            run("sh", data.resolve("../verify/make_live_pki.sh").toString(), dir.toString(), Integer.toString(port));
            chains();
            chainErrors();
            singleCertificate();
            nameMatch();
            signature();
            ecdsa(data, port);
            keyAgreementErrors();
            threads();
            status = check.finish("java verify");
        } finally {
            if (http != null) {
                http.destroy();
                http.waitFor();
            }
            try (Stream<Path> files = Files.walk(dir)) {
                files.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        System.exit(status);
    }

    private static int freePort() throws IOException {
        try (ServerSocket s = new ServerSocket()) {
            s.bind(new InetSocketAddress("127.0.0.1", 0));
            return s.getLocalPort();
        }
    }

    private static void waitForPort(Process server, int port) throws Exception {
        for (int i = 0; i < 500; i++) {
            try (Socket s = new Socket("127.0.0.1", port)) {
                return;
            } catch (IOException notYet) {
                if (!server.isAlive()) throw new IllegalStateException("http.server ended");
                Thread.sleep(20);
            }
        }
        throw new IllegalStateException("http.server did not start");
    }

    private static void run(String... command) throws Exception {
        Process p = new ProcessBuilder(command).redirectErrorStream(true)
                .redirectOutput(dir.resolve("run.log").toFile()).start();
        if (p.waitFor() != 0) throw new IllegalStateException(String.join(" ", command) + " failed");
    }

    private static byte[] file(String name) throws IOException {
        return Files.readAllBytes(dir.resolve(name));
    }

    private static KRYN_CertChain chain(String leaf) throws IOException {
        return KRYN_CertChain.of(file(leaf), file("inter.der"), file("root.der"));
    }

    /** The verdict of a chain: code, invalidity reason, CRL reason, reserved word and whether times were set. */
    private static final class Verdict {
        int rc;
        final IntHolder crlReason = new IntHolder(-7), reserved = new IntHolder(-7), revoked = new IntHolder(-7),
                invalidSince = new IntHolder(-7), reason = new IntHolder(-7);

        Verdict(Object chain, int flags) {
            rc = KRYNTverify.nativeVerifyCertificateChain(chain, flags, crlReason, reserved, revoked, invalidSince,
                    "not read", reason);
        }

        String summary() {
            return rc + "/" + reason.value + "/" + crlReason.value + "/" + reserved.value + "/"
                    + (revoked.value != 0);
        }
    }

    private static void chains() throws Exception {
        Verdict good = new Verdict(chain("good.der"), 0);
        check.equal(0, good.rc, "good chain");
        check.equal("0/0/0/0/false", good.summary(), "good chain outputs");

        // Revoked (keyCompromise) on the intermediate's CRL: the outputs are copied although it fails.
        long before = System.currentTimeMillis() / 1000;
        Verdict revoked = new Verdict(chain("revoked.der"), 0);
        check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, revoked.rc, "revoked chain");
        check.equal(KRYNTCodes.KRYN_REASON_REVOKED, revoked.reason.value, "revoked chain reason");
        check.equal(1, revoked.crlReason.value, "revoked chain CRL reason keyCompromise");
        check.equal(0, revoked.reserved.value, "revoked chain reserved word");
        check.that(Math.abs(revoked.revoked.value - before) < 600, "revocation time is when the PKI was made: "
                + revoked.revoked.value + " vs " + before);

        // Without revocation checks the revoked leaf passes.
        check.equal(0, new Verdict(chain("revoked.der"), KRYNTverify.DONT_CHECK_REVOCATION).rc,
                "revoked chain without revocation checks");
        // Wrong order: the root is not the leaf's issuer.
        Verdict reversed = new Verdict(KRYN_CertChain.of(file("good.der"), file("root.der")),
                KRYNTverify.DONT_CHECK_REVOCATION);
        check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, reversed.rc, "leaf under the root");
        check.equal(KRYNTCodes.KRYN_REASON_NAME_MISMATCH, reversed.reason.value, "leaf under the root reason");

        // CRLs and flags carried with the certificates are not consulted: the verdict is the same.
        byte[] crl = file("www/inter.crl");
        KRYN_CertChain withCrls = new KRYN_CertChain(new KRYN_Certificate(file("revoked.der"), file("revoked.der").length, 3, null),
                new KRYN_Certificate(file("inter.der"), new KRYN_crlList(new KRYN_crl(crl), new KRYN_crl(crl),
                        new KRYN_crl(file("www/root.crl")))),
                new KRYN_Certificate(file("root.der")));
        check.equal(revoked.summary(), new Verdict(withCrls, 0).summary(), "chain carrying three CRLs");

        // A chain of another class of the caller's.
        // A chain of another class of the caller's: its one byte is read and fails to decode.
        Verdict other = new Verdict(new ConverterTest.OtherChain(), KRYNTverify.DONT_CHECK_REVOCATION);
        check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, other.rc, "chain of another class");
        check.equal(KRYNTCodes.KRYN_REASON_DECODE, other.reason.value, "chain of another class: reason");
        // Wrong holders are not written and do not change the verdict; nothing is left pending.
        WrongHolder wrong = new WrongHolder();
        int rc = KRYNTverify.nativeVerifyCertificateChain(chain("revoked.der"), 0, wrong, wrong, wrong, wrong, null,
                wrong);
        check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, rc, "revoked chain into wrong holders");
        check.equal(0, new Verdict(chain("good.der"), 0).rc, "good chain after wrong holders");
        // A chain longer than the limit is refused before any work (as other conversion
        // failures, the holders are not written).
        KRYN_CertChain long33 = new KRYN_CertChain();
        for (int i = 0; i < 33; i++) long33.add(new KRYN_Certificate(file("good.der")));
        Verdict tooLong = new Verdict(long33, 0);
        check.equal(KRYNTCodes.KRYN_E_CHAIN_TOO_LONG, tooLong.rc, "33 certificates");
        check.equal(-7, tooLong.reason.value, "33 certificates: reason not written");
        // Null holders are skipped.
        check.equal(0, KRYNTverify.nativeVerifyCertificateChain(chain("good.der"), 0, null, null, null, null, null,
                null), "good chain, null holders");
    }

    private static void chainErrors() throws Exception {
        byte[] leaf = file("good.der");
        Object[][] cases = {
            {"certificate length past the array", new KRYN_Certificate(leaf, leaf.length + 1, 0, null)},
            {"huge certificate length", new KRYN_Certificate(leaf, Integer.MAX_VALUE, 0, null)},
            {"negative certificate length", new KRYN_Certificate(leaf, -1, 0, null)},
            {"huge CRL length", new KRYN_Certificate(leaf, new KRYN_crlList(new KRYN_crl(leaf, Integer.MAX_VALUE, 0)))},
        };
        for (Object[] c : cases) {
            Verdict v = new Verdict(new KRYN_CertChain((KRYN_Certificate) c[1], new KRYN_Certificate(file("root.der"))), 0);
            check.equal(BAD_PARAMETER, v.rc, "chain with " + c[0]);
            check.equal(-7, v.reason.value, "chain with " + c[0] + ": nothing verified, nothing written");
        }
        check.equal(KRYNTCodes.KRYN_E_NOT_FOUND, new Verdict("not a chain", 0).rc, "object without accessors");
        // No certificate at all: an argument error, as the C call answers, never a valid chain.
        Verdict none = new Verdict(null, 0);
        check.equal(BAD_PARAMETER, none.rc, "null chain");
        check.equal(0, none.reason.value, "null chain: outputs cleared");
        check.equal(BAD_PARAMETER, new Verdict(new KRYN_CertChain(), 0).rc, "empty chain");
    }

    private static void singleCertificate() throws Exception {
        IntHolder reason = new IntHolder(-7), last = new IntHolder(-7);
        check.equal(0, KRYNTverify.nativeVerifyCertificate(file("inter.der"), file("good.der"), null, reason, last),
                "leaf against its issuer");
        check.equal(0, reason.value, "leaf against its issuer: reason");
        check.equal(0, last.value, "leaf against its issuer: last");
        reason.value = -7;
        check.equal(KRYNTCodes.KRYN_E_CERT_INVALID,
                KRYNTverify.nativeVerifyCertificate(file("root.der"), file("good.der"), new byte[] {1}, reason, last),
                "leaf against the root");
        check.equal(KRYNTCodes.KRYN_REASON_NAME_MISMATCH, reason.value, "leaf against the root: reason copied");
        check.equal(KRYNTCodes.KRYN_E_HOLDER_INT,
                KRYNTverify.nativeVerifyCertificate(file("inter.der"), file("good.der"), null, new WrongHolder(), last),
                "reason into a holder without an int value");
        byte[] der = file("good.der");
        byte[][][] bad = {{null, der}, {new byte[0], der}, {der, null}, {der, new byte[0]}};
        for (byte[][] c : bad) {
            check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifyCertificate(c[0], c[1], null, reason, last),
                    "verify certificate, missing array");
        }
    }

    private static void nameMatch() throws Exception {
        check.equal(0, KRYNTverify.nativeVerifyIssuerSubjectNameMatch(file("inter.der"), file("good.der")),
                "names match");
        check.equal(KRYNTCodes.KRYN_E_NAME_MISMATCH,
                KRYNTverify.nativeVerifyIssuerSubjectNameMatch(file("root.der"), file("good.der")), "names differ");
        byte[] der = file("good.der");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifyIssuerSubjectNameMatch(new byte[0], der), "empty issuer");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifyIssuerSubjectNameMatch(der, null), "null subject");
    }

    private static void signature() throws Exception {
        byte[] message = "signed by the good leaf".getBytes("US-ASCII");
        Files.write(dir.resolve("message.txt"), message);
        run("openssl", "dgst", "-sha256", "-sign", dir.resolve("good.key").toString(), "-out",
                dir.resolve("message.sig").toString(), dir.resolve("message.txt").toString());
        byte[] sig = file("message.sig");
        byte[] cert = file("good.der");
        check.equal(0, KRYNTverify.nativeVerifySignatureWithCertificate(message, KRYNTverify.SIG_ALG_SHA256_RSA, sig,
                cert), "signature verifies");
        byte[] altered = message.clone();
        altered[0] ^= 1;
        check.that(KRYNTverify.nativeVerifySignatureWithCertificate(altered, KRYNTverify.SIG_ALG_SHA256_RSA, sig,
                cert) != 0, "altered data refused");
        check.that(KRYNTverify.nativeVerifySignatureWithCertificate(message, KRYNTverify.SIG_ALG_SHA256_RSA, sig,
                file("revoked.der")) != 0, "another key refused");
        check.equal(KRYNTCodes.KRYN_E_UNSUPPORTED_ALGORITHM,
                KRYNTverify.nativeVerifySignatureWithCertificate(message, 3, sig, cert), "algorithm type 3");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifySignatureWithCertificate(new byte[0], 8, sig, cert),
                "empty data");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifySignatureWithCertificate(message, 8, null, cert),
                "null signature");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifySignatureWithCertificate(message, 8, sig, new byte[0]),
                "empty certificate");
    }

    /** An ECDSA P-256 chain made by the openssl CLI, and an ECDSA signature of data. */
    private static void ecdsa(Path data, int port) throws Exception {
        Path ec = dir.resolve("ec");
        Files.createDirectories(ec);
        run("sh", data.resolve("../verify/make_algs_pki.sh").toString(), ec.toString(), Integer.toString(port), "p256");
        byte[] leaf = Files.readAllBytes(ec.resolve("good.der"));
        byte[] inter = Files.readAllBytes(ec.resolve("inter.der"));
        byte[] root = Files.readAllBytes(ec.resolve("root.der"));
        // The CRLs of this PKI are not served: revocation is off.
        Verdict good = new Verdict(KRYN_CertChain.of(leaf, inter, root), KRYNTverify.DONT_CHECK_REVOCATION);
        check.equal(0, good.rc, "ECDSA chain");
        byte[] altered = leaf.clone();
        altered[altered.length - 3] ^= 1;  // inside the signature's s
        Verdict bad = new Verdict(KRYN_CertChain.of(altered, inter, root), KRYNTverify.DONT_CHECK_REVOCATION);
        check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, bad.rc, "ECDSA chain with an altered signature");
        check.equal(KRYNTCodes.KRYN_REASON_SIGNATURE, bad.reason.value, "ECDSA altered signature: reason");

        byte[] message = "signed with P-256".getBytes("US-ASCII");
        Files.write(ec.resolve("message.txt"), message);
        run("openssl", "dgst", "-sha256", "-sign", ec.resolve("inter.key").toString(), "-out",
                ec.resolve("message.sig").toString(), ec.resolve("message.txt").toString());
        byte[] sig = Files.readAllBytes(ec.resolve("message.sig"));
        check.equal(0, KRYNTverify.nativeVerifySignatureWithCertificate(message, KRYNTverify.SIG_ALG_ECDSA_SHA256,
                sig, inter), "ECDSA signature verifies");
        check.that(KRYNTverify.nativeVerifySignatureWithCertificate(message, KRYNTverify.SIG_ALG_SHA256_RSA, sig,
                inter) != 0, "an RSA type under the EC key is refused");
    }

    private static void keyAgreementErrors() throws Exception {
        byte[] cert = file("good.der");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifyCertificatePrivateKeyAgreement(cert, new byte[0]),
                "empty wrapped key");
        check.equal(BAD_PARAMETER, KRYNTverify.nativeVerifyCertificatePrivateKeyAgreement(null, new byte[] {1}),
                "null certificate");
        byte[] notAKey = new byte[] {0x30, 0x03, 0x02, 0x01, 0x00};
        check.that(KRYNTverify.nativeVerifyCertificatePrivateKeyAgreement(cert, notAKey) < 0,
                "something that is not a wrapped key is refused");
        check.equal(0x30, notAKey[0], "the caller's key bytes are left as they were");
    }

    /** Many threads verifying the good and the revoked chain get what one thread gets. */
    private static void threads() throws Exception {
        String good = new Verdict(chain("good.der"), 0).summary();
        String revoked = new Verdict(chain("revoked.der"), 0).summary();
        ExecutorService pool = Executors.newFixedThreadPool(8);
        List<Future<String>> results = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            final boolean revokedLeaf = t % 2 == 1;
            results.add(pool.submit(() -> {
                KRYN_CertChain c = chain(revokedLeaf ? "revoked.der" : "good.der");
                String first = null;
                for (int round = 0; round < 20; round++) {
                    String s = new Verdict(c, 0).summary();
                    if (first == null) first = s;
                    else if (!first.equals(s)) return "differs: " + s;
                }
                return first;
            }));
        }
        for (int t = 0; t < results.size(); t++) {
            check.equal(t % 2 == 1 ? revoked : good, results.get(t).get(), "thread " + t);
        }
        pool.shutdown();
    }
}
