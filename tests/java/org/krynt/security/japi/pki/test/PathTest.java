package org.krynt.security.japi.pki.test;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYN_PathRequest;
import org.krynt.security.japi.pki.KRYN_PathResult;
import org.krynt.security.japi.pki.KRYNTpath;
import org.krynt.security.japi.pki.TrustStoreContext;

/**
 * KRYNTpath end to end on NIST PKITS files at a fixed time inside their
 * validity: a valid path with its CRLs, the path and policies it reports, a
 * revoked end entity, a pool in another order, and refused inputs; OCSP
 * answers signed by `openssl ocsp` (tests/data/stapled) handed in as a TLS
 * server staples them; and the request and result records of {@code validate},
 * each member of the C records set or read through them. Argument: the test
 * data folder.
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
        recordRequests();
        recordResultFields();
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
            KRYN_PathResult result = new KRYN_PathResult();
            int rc = KRYNTpath.validate(stapled(store.handle(), good, at, goodAnswer), result);
            check.equal(0, rc, "a good stapled answer");
            rc = KRYNTpath.validate(stapled(store.handle(), revoked, at, goodAnswer, revokedAnswer), result);
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, rc, "a revoked stapled answer");
            check.equal(KRYNTCodes.KRYN_REASON_OCSP_REVOKED, result.invalidityReason, "revoked by OCSP");
            rc = KRYNTpath.validate(stapled(store.handle(), revoked, at, goodAnswer), result);
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, rc, "an answer about another certificate");
            check.equal(KRYNTCodes.KRYN_REASON_OCSP_NO_STATUS, result.invalidityReason, "no status from it");
            rc = KRYNTpath.validate(stapled(store.handle(), good, at, (byte[]) null), result);
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, rc, "a null answer");
        }
    }

    /** A request for one end entity with stapled answers and revocation over the whole path. */
    private static KRYN_PathRequest stapled(int store, byte[] leaf, long at, byte[]... answers) {
        KRYN_PathRequest r = new KRYN_PathRequest();
        r.trustStore = store;
        r.endEntity = leaf;
        r.validationTime = at;
        r.revocationMode = KRYNTpath.REVOCATION_CHAIN;
        r.ocspResponses = answers;
        return r;
    }

    private static boolean contains(int[] values, int value) {
        for (int v : values) {
            if (v == value) return true;
        }
        return false;
    }

    /** A request for the PKITS root's store and the usual time, the rest at its defaults. */
    private static KRYN_PathRequest request(int store, String leaf, String... pool) throws Exception {
        KRYN_PathRequest r = new KRYN_PathRequest();
        r.trustStore = store;
        r.endEntity = cert(leaf);
        r.validationTime = PKITS_TIME;
        r.untrusted = new byte[pool.length][];
        for (int i = 0; i < pool.length; i++) r.untrusted[i] = cert(pool[i]);
        return r;
    }

    /** One row: a request's setting and the verdict and first reason it must give. */
    private record Row(String what, String leaf, String ca, java.util.function.Consumer<KRYN_PathRequest> set, int rc,
            int reason) {}

    /**
     * The request members the older method cannot set, each changing the
     * answer: the algorithm policy (PKITS keys are 2048-bit RSA, the DSA CA
     * signs its end entity with dsa-with-sha1), the work bound, the initial
     * policy set with require-explicit, soft-fail revocation.
     */
    private static void recordRequests() throws Exception {
        final int invalid = KRYNTCodes.KRYN_E_CERT_INVALID;
        final String good = "ValidCertificatePathTest1EE.crt", dsa = "ValidDSASignaturesTest4EE.crt";
        Row[] rows = {
            new Row("2048-bit keys, 2048 asked", good, "GoodCACert.crt", r -> r.minRsaBits = 2048, 0, 0),
            new Row("2048-bit keys, 4096 asked", good, "GoodCACert.crt", r -> r.minRsaBits = 4096, invalid,
                    KRYNTCodes.KRYN_REASON_SMALL_RSA_KEY),
            new Row("dsa-with-sha1 allowed", dsa, "DSACACert.crt", r -> {}, 0, 0),
            new Row("dsa-with-sha1 refused", dsa, "DSACACert.crt", r -> r.algorithmFlags = KRYNTpath.ALGORITHM_NO_SHA1,
                    invalid, KRYNTCodes.KRYN_REASON_WEAK_ALGORITHM),
            new Row("sha256 with sha1 refused", good, "GoodCACert.crt",
                    r -> r.algorithmFlags = KRYNTpath.ALGORITHM_NO_SHA1 | KRYNTpath.ALGORITHM_NO_MD5, 0, 0),
            new Row("work bound of one", good, "GoodCACert.crt", r -> r.maxWork = 1, invalid,
                    KRYNTCodes.KRYN_REASON_WORK_LIMIT),
            new Row("another policy, explicit", good, "GoodCACert.crt", r -> {
                r.initialPolicies = new String[] {"2.16.840.1.101.3.2.1.48.2"};
                r.policyFlags = KRYNTpath.POLICY_REQUIRE_EXPLICIT;
            }, invalid, KRYNTCodes.KRYN_REASON_NO_POLICY),
        };
        try (TrustStoreContext store = new TrustStoreContext()) {
            KRYNTpath.trustStoreAddAnchors(store.handle(), cert("TrustAnchorRootCertificate.crt"), null);
            for (Row row : rows) {
                KRYN_PathRequest r = request(store.handle(), row.leaf(), row.ca());
                r.revocationMode = KRYNTpath.REVOCATION_OFF;
                row.set().accept(r);
                KRYN_PathResult out = new KRYN_PathResult();
                check.equal(row.rc(), KRYNTpath.validate(r, out), row.what() + ": code");
                check.equal(row.rc(), out.verdict, row.what() + ": verdict");
                check.equal(row.reason(), out.invalidityReason, row.what() + ": reason");
            }
        }
    }

    /** The result members the older method does not hand out, and a result object used twice. */
    private static void recordResultFields() throws Exception {
        try (TrustStoreContext store = new TrustStoreContext()) {
            KRYNTpath.trustStoreAddAnchors(store.handle(), cert("TrustAnchorRootCertificate.crt"), null);
            // Another initial policy without require-explicit: valid, the user set empty, the
            // authorities' set the CAs' policy.
            KRYN_PathRequest r = request(store.handle(), "ValidCertificatePathTest1EE.crt", "DSACACert.crt",
                    "GoodCACert.crt");
            r.initialPolicies = new String[] {"2.16.840.1.101.3.2.1.48.2"};
            KRYN_PathResult out = new KRYN_PathResult();
            check.equal(0, KRYNTpath.validate(r, out), "other policy: valid");
            check.equal(0, out.userPolicies.length, "other policy: no user policy");
            check.that(Arrays.equals(out.authorityPolicies, new String[] {"2.16.840.1.101.3.2.1.48.1"}),
                    "other policy: authorities' set");
            check.equal(PKITS_TIME, out.validationTime, "time used");
            check.that(out.workDone >= 2, "work done counts the two signatures: " + out.workDone);
            check.equal(3, out.path.length, "leaf, intermediate, anchor");
            check.equal(KRYNTpath.FROM_POOL, out.path[1].getSource(), "intermediate from the pool");
            check.equal(1, out.path[1].getIndex(), "its pool index");
            check.that(Arrays.equals(out.path[1].getCert(), cert("GoodCACert.crt")), "its DER");
            check.equal(KRYNTpath.FROM_STORE, out.path[2].getSource(), "anchor from the store");

            // Soft fail without CRLs: valid, the two certificates below the anchor counted unknown.
            r = request(store.handle(), "ValidCertificatePathTest1EE.crt", "GoodCACert.crt");
            r.revocationMode = KRYNTpath.REVOCATION_CHAIN;
            r.revocationFlags = KRYNTpath.REVOCATION_SOFT_FAIL;
            check.equal(0, KRYNTpath.validate(r, out), "soft fail: valid");
            check.equal(2, out.unknownStatusCount, "soft fail: unknown statuses");
            check.equal(0, out.invalidityReason, "soft fail: no invalidity reason");
            check.that(contains(out.path[0].getReasons(), KRYNTCodes.KRYN_REASON_STATUS_UNKNOWN),
                    "soft fail: the leaf's unknown status reported on it");
            check.that(contains(out.path[1].getReasons(), KRYNTCodes.KRYN_REASON_STATUS_UNKNOWN),
                    "soft fail: the intermediate's unknown status reported on it");

            // Revoked (GoodCACRL: serial 0F, keyCompromise, 2010-01-01 08:30:01 UTC).
            r = request(store.handle(), "InvalidRevokedEETest3EE.crt", "GoodCACert.crt");
            r.revocationMode = KRYNTpath.REVOCATION_CHAIN;
            r.crls = new byte[][] {crl("TrustAnchorRootCRL.crl"), crl("GoodCACRL.crl")};
            check.equal(KRYNTCodes.KRYN_E_CERT_INVALID, KRYNTpath.validate(r, out), "revoked");
            check.equal(KRYNTCodes.KRYN_REASON_REVOKED, out.invalidityReason, "revoked: reason");
            check.equal(0, out.invalidIndex, "revoked: the leaf");
            check.equal(1, out.crlReason, "revoked: keyCompromise");
            check.equal(1262334601L, out.revocationTime, "revoked: its time");

            // The same result for a refused request: nothing of the last call is left.
            r.endEntity = new byte[] {0x30, 0x00};
            check.equal(KRYNTCodes.KRYN_E_DECODE, KRYNTpath.validate(r, out), "undecodable end entity");
            check.equal(0, out.path.length, "refused: no path");
            check.equal(0, out.crlReason + out.invalidityReason + (int) out.revocationTime, "refused: fields cleared");
            check.equal(0, out.authorityPolicies.length, "refused: no policies");

            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTpath.validate(null, out), "null request");
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTpath.validate(r, null), "null result");
            r.endEntity = null;
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTpath.validate(r, out), "no end entity");
            r.endEntity = cert("ValidCertificatePathTest1EE.crt");
            r.untrusted = new byte[][] {cert("GoodCACert.crt")};
            check.equal(0, KRYNTpath.validate(r, out), "valid again");
            r.untrusted = new byte[][] {null};
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTpath.validate(r, out), "a null pool element");
            check.equal(0, out.path.length, "a null pool element: the last path cleared");
            r.untrusted = null;
            r.purposes = new String[] {null};
            check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTpath.validate(r, out), "a null purpose");
        }
    }
}
