package org.krynt.security.japi.pki.test;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.security.MessageDigest;
import java.security.Signature;
import java.security.cert.CRLReason;
import java.security.cert.CertificateFactory;
import java.security.cert.X509CRL;
import java.security.cert.X509CRLEntry;
import java.security.cert.X509Certificate;
import java.util.Arrays;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTcache;
import org.krynt.security.japi.pki.KRYNTcertificate;
import org.krynt.security.japi.pki.KRYNTissue;
import org.krynt.security.japi.pki.KRYN_Extension;
import org.krynt.security.japi.pki.KRYN_ExtensionList;

/**
 * KRYNTissue end to end: a CA made here signs a CRL that the JDK's CRL
 * parser reads and verifies, refuses a serial given twice, and answers an
 * OCSP request built here from the JDK's view of the CA (name and key
 * hashes) with a response whose signature the JDK checks.
 */
public final class IssueTest {
    private static final Check check = new Check();

    public static void main(String[] args) throws Exception {
        run();
        System.exit(check.finish("java issuing"));
    }

    private static byte[] bytes(Object[] out) {
        return (byte[]) out[0];
    }

    private static long now() {
        return System.currentTimeMillis() / 1000;
    }

    // ---- a little DER, for the request and for reading the response ----

    private static byte[] tlv(int tag, byte[]... parts) {
        ByteArrayOutputStream body = new ByteArrayOutputStream();
        for (byte[] p : parts) body.write(p, 0, p.length);
        byte[] c = body.toByteArray();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(tag);
        if (c.length < 128) {
            out.write(c.length);
        } else if (c.length < 256) {
            out.write(0x81);
            out.write(c.length);
        } else {
            out.write(0x82);
            out.write(c.length >> 8);
            out.write(c.length & 0xFF);
        }
        out.write(c, 0, c.length);
        return out.toByteArray();
    }

    /** {start of contents, contents length, end of element} of the element at {@code at}. */
    private static int[] element(byte[] b, int at) {
        int len = b[at + 1] & 0xFF, header = 2;
        if (len >= 0x80) {
            int n = len & 0x7F;
            len = 0;
            for (int i = 0; i < n; i++) len = (len << 8) | (b[at + 2 + i] & 0xFF);
            header += n;
        }
        return new int[] {at + header, len, at + header + len};
    }

    private static byte[] request(X509Certificate ca, byte[]... serials) throws Exception {
        MessageDigest sha1 = MessageDigest.getInstance("SHA-1");
        byte[] nameHash = sha1.digest(ca.getSubjectX500Principal().getEncoded());
        // SubjectPublicKeyInfo { algorithm, subjectPublicKey BIT STRING }: the key bits after the unused-bits octet.
        byte[] spki = ca.getPublicKey().getEncoded();
        int[] outer = element(spki, 0), algorithm = element(spki, outer[0]), bits = element(spki, algorithm[2]);
        byte[] keyHash = sha1.digest(Arrays.copyOfRange(spki, bits[0] + 1, bits[2]));
        byte[] sha1Id = tlv(0x30, tlv(0x06, new byte[] {0x2B, 0x0E, 0x03, 0x02, 0x1A}), new byte[] {0x05, 0x00});
        ByteArrayOutputStream list = new ByteArrayOutputStream();
        for (byte[] serial : serials) {
            byte[] certId = tlv(0x30, sha1Id, tlv(0x04, nameHash), tlv(0x04, keyHash), tlv(0x02, serial));
            byte[] one = tlv(0x30, certId);
            list.write(one, 0, one.length);
        }
        return tlv(0x30, tlv(0x30, tlv(0x30, list.toByteArray())));
    }

    private static void run() throws Exception {
        // The CA and its key cache.
        IntHolder ca = new IntHolder();
        check.equal(0, KRYNTcertificate.certificateCreateContext(ca), "certificate context");
        Object[] bc = new Object[1], ku = new Object[1];
        KRYNTcertificate.certificateEncodeBasicConstraintsExtension(ca.value, 255, 0xFFFFFFFF, 0x2, bc);
        KRYNTcertificate.certificateEncodeKeyUsageExtension(ca.value, 0x0600, 0x2, ku);
        check.equal(0, KRYNTcertificate.certificateCreate(ca.value, KRYNTcertificate.KEY_ALG_RSA, 2048,
                ".CN=Java Issuing CA.O=Krynt Tests", 8, KRYNTcertificate.CREATE_CERTIFICATE, (int) now() - 60,
                (int) now() + 86400, 0, 0, new KRYN_ExtensionList(new KRYN_Extension(bytes(bc)),
                        new KRYN_Extension(bytes(ku)))), "create the CA");
        Object[] caCert = new Object[1], caKey = new Object[1];
        KRYNTcertificate.certificateCertificateInfo(ca.value, caCert);
        KRYNTcertificate.certificateWrappedPrivateKeyInfo(ca.value, caKey);
        X509Certificate caX509 = (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(bytes(caCert)));
        IntHolder cache = new IntHolder();
        KRYNTcache.cacheCreateContext(cache);
        KRYNTcache.cacheAddElement(cache.value, KRYNTcache.WRAPPED_KEY, bytes(caKey));
        KRYNTcache.cacheAddElement(cache.value, KRYNTcache.CERTIFICATE, bytes(caCert));

        // A CRL of two entries, read and verified by the JDK.
        IntHolder issuer = new IntHolder();
        check.equal(0, KRYNTissue.issueCreateContext(issuer), "issuing context");
        long t = now();
        byte[][] serials = {{0x05}, {0x01, 0x00}};
        check.equal(0, KRYNTissue.issueCRL(issuer.value, cache.value, 0, t - 60, t + 86400, 7, 0, null, null, null,
                serials, new int[] {1, KRYNTissue.NO_REASON}, new long[] {t - 100, t - 200}, null, null), "issue CRL");
        Object[] crlOut = new Object[1];
        check.equal(0, KRYNTissue.issueResult(issuer.value, crlOut), "CRL result");
        X509CRL crl = (X509CRL) CertificateFactory.getInstance("X.509")
                .generateCRL(new ByteArrayInputStream(bytes(crlOut)));
        crl.verify(caX509.getPublicKey());
        check.equal(caX509.getSubjectX500Principal(), crl.getIssuerX500Principal(), "CRL issuer");
        check.equal(2, crl.getRevokedCertificates().size(), "two entries");
        X509CRLEntry five = crl.getRevokedCertificate(BigInteger.valueOf(5));
        check.that(five != null && five.getRevocationReason() == CRLReason.KEY_COMPROMISE, "serial 5, keyCompromise");
        check.that(crl.getRevokedCertificate(BigInteger.valueOf(256)) != null, "serial 256");
        check.equal((t - 100) * 1000, five.getRevocationDate().getTime(), "revocation date");

        // A serial given twice, and arrays of different lengths.
        IntHolder bad = new IntHolder(-1);
        check.equal(KRYNTCodes.KRYN_E_ISSUE_DUPLICATE_SERIAL, KRYNTissue.issueCRL(issuer.value, cache.value, 0, t,
                t + 60, 8, 0, null, null, null, new byte[][] {{0x05}, {0x00, 0x05}}, new int[] {1, 1},
                new long[] {t, t}, null, bad), "serial twice");
        check.equal(1, bad.value, "the later entry");
        check.equal(KRYNTCodes.KRYN_E_NOT_PRESENT, KRYNTissue.issueResult(issuer.value, new Object[1]), "no result");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTissue.issueCRL(issuer.value, cache.value, 0, t, t + 60, 8,
                0, null, null, null, serials, new int[] {1}, new long[] {t, t}, null, null), "arrays differ");

        // OCSP from the CRL: serial 5 revoked, 7 good, the signature the JDK's.
        check.equal(0, KRYNTissue.issueOCSPSource(issuer.value, cache.value, bytes(crlOut), null, null, null, null,
                null), "OCSP source");
        IntHolder status = new IntHolder(-1);
        check.equal(0, KRYNTissue.issueOCSPResponse(issuer.value, 0, 0, 0, 0, 0,
                request(caX509, new byte[] {0x05}, new byte[] {0x07}), status), "OCSP response");
        check.equal(KRYNTissue.OCSP_SUCCESSFUL, status.value, "successful");
        Object[] respOut = new Object[1];
        KRYNTissue.issueResult(issuer.value, respOut);
        byte[] r = bytes(respOut);
        // OCSPResponse { status, [0] { ResponseBytes { type, OCTET STRING { BasicOCSPResponse } } } }
        int[] top = element(r, 0), st = element(r, top[0]), explicit = element(r, st[2]), rb = element(r, explicit[0]);
        int[] type = element(r, rb[0]), octets = element(r, type[2]), basic = element(r, octets[0]);
        int[] tbs = element(r, basic[0]), alg = element(r, tbs[2]), sig = element(r, alg[2]);
        Signature verifier = Signature.getInstance("SHA256withRSA");
        verifier.initVerify(caX509.getPublicKey());
        verifier.update(r, basic[0], tbs[2] - basic[0]);
        check.that(verifier.verify(Arrays.copyOfRange(r, sig[0] + 1, sig[2])), "the JDK verifies the response");
        // ResponseData { responderID, producedAt, responses { single, single } }: each status after its CertID.
        int[] responder = element(r, tbs[0]), produced = element(r, responder[2]), responses = element(r, produced[2]);
        int[] first = element(r, responses[0]), second = element(r, first[2]);
        check.equal(0xA1, r[element(r, first[0])[2]] & 0xFF, "serial 5 revoked");
        check.equal(0x80, r[element(r, second[0])[2]] & 0xFF, "serial 7 good");

        // What cannot be answered.
        check.equal(0, KRYNTissue.issueOCSPResponse(issuer.value, 0, 0, 0, 0, 0, new byte[] {0x30, 0x00}, status),
                "malformed request");
        check.equal(KRYNTissue.OCSP_MALFORMED_REQUEST, status.value, "malformedRequest");
        check.equal(0, KRYNTissue.issueOCSPError(issuer.value, KRYNTissue.OCSP_TRY_LATER), "tryLater");
        KRYNTissue.issueResult(issuer.value, respOut);
        check.that(Arrays.equals(new byte[] {0x30, 0x03, 0x0A, 0x01, 0x03}, bytes(respOut)), "tryLater response");

        KRYNTissue.issueFreeContext(issuer.value);
        KRYNTcache.cacheFreeContext(cache.value);
        KRYNTcertificate.certificateFreeContext(ca.value);
    }
}
