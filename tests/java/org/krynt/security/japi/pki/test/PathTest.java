package org.krynt.security.japi.pki.test;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTpath;
import org.krynt.security.japi.pki.TrustStoreContext;

/**
 * KRYNTpath end to end on NIST PKITS files at a fixed time inside their
 * validity: a valid path with its CRLs, the path and policies it reports, a
 * revoked end entity, a pool in another order, and refused inputs; and OCSP
 * answers signed by `openssl ocsp` (tests/data/stapled) handed in as a TLS
 * server staples them. Argument: the test data folder.
 */
public final class PathTest {
    private static final Check check = new Check();
    private static final long PKITS_TIME = 1577836800L;  // 2020-01-01T00:00:00Z
    private static Path data;

    public static void main(String[] args) throws Exception {
        data = Path.of(args[0]);
        validPath();
        invalidPaths();
        refusedInputs();
        stapledAnswers();
        System.exit(check.finish("java path"));
    }

    private static byte[] cert(String name) throws Exception {
        return Files.readAllBytes(data.resolve("certs/vectors/pkits/" + name));
    }

    private static byte[] crl(String name) throws Exception {
        return Files.readAllBytes(data.resolve("crls/vectors/pkits/" + name));
    }

    /** The outputs of one validatePath call. */
    private static final class Outcome {
        int rc;
        byte[][] path;
        int[] sources;
        int[][] reasons;
        String[] policies;
        int reason;
        int candidates;
    }

    private static Outcome validate(int store, byte[] leaf, byte[][] pool, byte[][] crls, String peer) {
        Object[] path = new Object[1], sources = new Object[1], reasons = new Object[1], policies = new Object[1];
        IntHolder reason = new IntHolder(), candidates = new IntHolder();
        Outcome o = new Outcome();
        o.rc = KRYNTpath.validatePath(store, leaf, pool, crls, PKITS_TIME, null,
                peer == null ? KRYNTpath.PEER_NONE : KRYNTpath.PEER_DNS, peer, KRYNTpath.PROFILE_RFC5280, 0,
                KRYNTpath.REVOCATION_CHAIN, 0, null, 0, path, sources, reasons, policies, reason, candidates);
        o.path = (byte[][]) path[0];
        o.sources = (int[]) sources[0];
        o.reasons = (int[][]) reasons[0];
        o.policies = (String[]) policies[0];
        o.reason = reason.value;
        o.candidates = candidates.value;
        return o;
    }

    private static void validPath() throws Exception {
        try (TrustStoreContext store = new TrustStoreContext()) {
            IntHolder added = new IntHolder();
            check.equal(0, KRYNTpath.trustStoreAddAnchors(store.handle(), cert("TrustAnchorRootCertificate.crt"), added),
                    "anchor added");
            check.equal(1, added.value, "one anchor");
            byte[][] pool = {cert("DSACACert.crt"), cert("GoodCACert.crt")};
            byte[][] crls = {crl("TrustAnchorRootCRL.crl"), crl("GoodCACRL.crl")};
            Outcome o = validate(store.handle(), cert("ValidCertificatePathTest1EE.crt"), pool, crls, null);
            check.equal(0, o.rc, "valid path");
            check.equal(3, o.path == null ? -1 : o.path.length, "leaf, intermediate, anchor");
            check.that(o.path != null && Arrays.equals(o.path[1], cert("GoodCACert.crt")), "the intermediate chosen");
            check.that(Arrays.equals(o.sources, new int[] {KRYNTpath.FROM_END_ENTITY, KRYNTpath.FROM_POOL,
                    KRYNTpath.FROM_STORE}), "sources");
            check.that(Arrays.equals(o.policies, new String[] {"2.16.840.1.101.3.2.1.48.1"}), "user policies");
            check.equal(0, o.reason, "no reason");
        }
    }

    private static void invalidPaths() throws Exception {
        try (TrustStoreContext store = new TrustStoreContext()) {
            KRYNTpath.trustStoreAddAnchors(store.handle(), cert("TrustAnchorRootCertificate.crt"), null);
            byte[][] pool = {cert("GoodCACert.crt")};
            byte[][] crls = {crl("TrustAnchorRootCRL.crl"), crl("GoodCACRL.crl")};
            Outcome o = validate(store.handle(), cert("InvalidRevokedEETest3EE.crt"), pool, crls, null);
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, o.rc, "revoked end entity");
            check.equal(KRYNTCodes.KRYN_REASON_REVOKED, o.reason, "revoked reason");
            check.that(o.reasons != null && o.reasons.length == 3 && o.reasons[0].length == 1, "reasons per certificate");
            // A DNS name the certificate does not carry, and no CRLs.
            o = validate(store.handle(), cert("ValidCertificatePathTest1EE.crt"), pool, null, "www.example.com");
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, o.rc, "peer name and no status");
            check.that(o.reasons != null && contains(o.reasons[0], KRYNTCodes.KRYN_REASON_PEER_NAME), "peer name reason");
            check.that(o.reasons != null && contains(o.reasons[1], KRYNTCodes.KRYN_REASON_STATUS_UNKNOWN),
                    "status unknown on the intermediate");
        }
    }

    private static void refusedInputs() throws Exception {
        try (TrustStoreContext store = new TrustStoreContext()) {
            Outcome o = validate(store.handle(), null, null, null, null);
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, o.rc, "no end entity");
            o = validate(0, cert("ValidCertificatePathTest1EE.crt"), null, null, null);
            check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, o.rc, "no store");
            o = validate(store.handle(), cert("ValidCertificatePathTest1EE.crt"), new byte[][] {null}, null, null);
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, o.rc, "a null pool element");
            check.equal(KRYNTCodes.KRYN_E_FILE_OPEN, KRYNTpath.trustStoreAddPath(store.handle(), "/nonexistent", null),
                    "missing path");
        }
    }

    /** Stapled answers decide offline: good, revoked, and one about another certificate. */
    private static void stapledAnswers() throws Exception {
        final long at = 1830297600L;  // 2028-01-01T00:00:00Z, inside every answer's validity
        Path dir = data.resolve("stapled");
        byte[] good = Files.readAllBytes(dir.resolve("good.der"));
        byte[] revoked = Files.readAllBytes(dir.resolve("revoked.der"));
        byte[] goodAnswer = Files.readAllBytes(dir.resolve("good.resp"));
        byte[] revokedAnswer = Files.readAllBytes(dir.resolve("revoked.resp"));
        try (TrustStoreContext store = new TrustStoreContext()) {
            check.equal(0, KRYNTpath.trustStoreAddAnchors(store.handle(), Files.readAllBytes(dir.resolve("root.der")),
                    null), "stapled root added");
            Object[][] outs = {{null}, {null}, {null}, {null}};
            IntHolder reason = new IntHolder(), candidates = new IntHolder();
            int rc = KRYNTpath.validatePathStapled(store.handle(), good, null, null, new byte[][] {goodAnswer}, at,
                    null, KRYNTpath.PEER_NONE, null, KRYNTpath.PROFILE_RFC5280, 0, KRYNTpath.REVOCATION_CHAIN, 0, null,
                    0, outs[0], outs[1], outs[2], outs[3], reason, candidates);
            check.equal(0, rc, "a good stapled answer");
            rc = KRYNTpath.validatePathStapled(store.handle(), revoked, null, null,
                    new byte[][] {goodAnswer, revokedAnswer}, at, null, KRYNTpath.PEER_NONE, null,
                    KRYNTpath.PROFILE_RFC5280, 0, KRYNTpath.REVOCATION_CHAIN, 0, null, 0, outs[0], outs[1], outs[2],
                    outs[3], reason, candidates);
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, rc, "a revoked stapled answer");
            check.equal(KRYNTCodes.KRYN_REASON_OCSP_REVOKED, reason.value, "revoked by OCSP");
            rc = KRYNTpath.validatePathStapled(store.handle(), revoked, null, null, new byte[][] {goodAnswer}, at, null,
                    KRYNTpath.PEER_NONE, null, KRYNTpath.PROFILE_RFC5280, 0, KRYNTpath.REVOCATION_CHAIN, 0, null, 0,
                    outs[0], outs[1], outs[2], outs[3], reason, candidates);
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, rc, "an answer about another certificate");
            check.equal(KRYNTCodes.KRYN_REASON_OCSP_NO_STATUS, reason.value, "no status from it");
            rc = KRYNTpath.validatePathStapled(store.handle(), good, null, null, new byte[][] {null}, at, null,
                    KRYNTpath.PEER_NONE, null, KRYNTpath.PROFILE_RFC5280, 0, KRYNTpath.REVOCATION_CHAIN, 0, null, 0,
                    outs[0], outs[1], outs[2], outs[3], reason, candidates);
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, rc, "a null answer");
        }
    }

    private static boolean contains(int[] values, int value) {
        for (int v : values) {
            if (v == value) return true;
        }
        return false;
    }
}
