package org.krynt.security.japi.pki.test;

import java.io.ByteArrayInputStream;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.cert.CertificateFactory;
import java.security.cert.X509CRL;
import java.security.cert.X509CRLEntry;
import java.security.cert.X509Certificate;
import java.security.interfaces.RSAPublicKey;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import org.krynt.security.japi.pki.BooleanHolder;
import org.krynt.security.japi.pki.CertListContext;
import org.krynt.security.japi.pki.CrlContext;
import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTcrl;
import org.krynt.security.japi.pki.KRYNToolbox;
import org.krynt.security.japi.pki.KRYNTverify;
import org.krynt.security.japi.pki.KRYNTx509;
import org.krynt.security.japi.pki.KRYNTx509CertList;
import org.krynt.security.japi.pki.ShortHolder;
import org.krynt.security.japi.pki.X509Context;

/**
 * The decoding classes end to end through the real library, each result
 * compared with what the JDK's own certificate and CRL parsers read from the
 * same bytes. Argument: the test data folder.
 */
public final class DecodeTest {
    private static final Check check = new Check();
    private static Path data;

    /** A holder whose field has the wrong type: a copy of an int into it fails with KRYN_E_HOLDER_INT. */
    public static final class WrongHolder {
        public long value;
    }

    public static void main(String[] args) throws Exception {
        data = Path.of(args[0]);
        version();
        certificate("certs/generated/all_extensions.der");
        certificate("certs/generated/rsa_4096.der");
        certificate("certs/generated/serial_negative.der");
        certificateErrors();
        crl("crls/full.der");
        crl("crls/v1_empty.der");
        certList();
        request();
        ecdsa();
        threads();
        closingContexts();
        System.exit(check.finish("java decode"));
    }

    private static byte[] read(String name) throws Exception {
        return Files.readAllBytes(data.resolve(name));
    }

    private static byte[] bytes(Object[] out) {
        return (byte[]) out[0];
    }

    private static void version() {
        check.equal(0x00030100, KRYNToolbox.getKRYNTVersion(), "version");
    }

    private static void certificate(String name) throws Exception {
        byte[] der = read(name);
        X509Certificate jdk = (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(der));
        IntHolder handle = new IntHolder();
        check.equal(0, KRYNTx509.x509CreateContext(handle), name + " create");
        Object[] tbs = new Object[1], sig = new Object[1], serial = new Object[1], mod = new Object[1],
                exp = new Object[1], keyOid = new Object[1], sigOid = new Object[1], subject = new Object[1],
                issuer = new Object[1];
        IntHolder start = new IntHolder(), end = new IntHolder(), extensions = new IntHolder(),
                version = new IntHolder(), keySize = new IntHolder();
        int rc = KRYNTx509.x509DecodeCertificate(handle.value, der, tbs, sig, serial, mod, exp, keyOid, sigOid,
                subject, issuer, start, end, extensions, version, keySize);
        check.equal(0, rc, name + " decode");
        check.that(Arrays.equals(jdk.getTBSCertificate(), bytes(tbs)), name + " to-be-signed bytes");
        check.that(Arrays.equals(jdk.getSignature(), bytes(sig)), name + " signature");
        check.equal(jdk.getSerialNumber(), new BigInteger(bytes(serial)), name + " serial");
        RSAPublicKey key = (RSAPublicKey) jdk.getPublicKey();
        check.equal(key.getModulus(), new BigInteger(1, bytes(mod)), name + " modulus");
        check.equal(key.getPublicExponent(), new BigInteger(1, bytes(exp)), name + " exponent");
        check.equal(key.getModulus().bitLength(), keySize.value, name + " key size");
        check.equal("{1 2 840 113549 1 1 1}", keyOid[0], name + " key algorithm");
        check.equal("{" + jdk.getSigAlgOID().replace('.', ' ') + "}", sigOid[0], name + " signature algorithm");
        check.equal(jdk.getVersion(), version.value, name + " version");
        check.equal(clamp(jdk.getNotBefore().getTime() / 1000), start.value, name + " notBefore");
        check.equal(clamp(jdk.getNotAfter().getTime() / 1000), end.value, name + " notAfter");
        int jdkExtensions = size(jdk.getCriticalExtensionOIDs()) + size(jdk.getNonCriticalExtensionOIDs());
        check.equal(jdkExtensions, extensions.value, name + " extension count");
        check.that(subject[0] instanceof String && !((String) subject[0]).isEmpty(), name + " subject text");

        // Every extension by position: OID and criticality as the JDK sees them.
        for (int i = 0; i < extensions.value; i++) {
            IntHolder type = new IntHolder();
            Object[] oid = new Object[1], enc = new Object[1];
            BooleanHolder critical = new BooleanHolder();
            check.equal(0, KRYNTx509.x509GetExtensionData(handle.value, i, type, oid, critical, enc),
                    name + " extension " + i);
            String dotted = ((String) oid[0]).replaceAll("[{}]", "").replace(' ', '.');
            boolean jdkCritical = jdk.getCriticalExtensionOIDs() != null
                    && jdk.getCriticalExtensionOIDs().contains(dotted);
            check.equal(jdkCritical, critical.value, name + " extension " + dotted + " critical");
            check.that(jdk.getExtensionValue(dotted) != null, name + " extension " + dotted + " known to the JDK");
        }
        if (jdk.getKeyUsage() != null) {
            ShortHolder ku = new ShortHolder();
            check.equal(0, KRYNTx509.x509KeyUsageInfo(handle.value, ku), name + " key usage");
            boolean[] bits = jdk.getKeyUsage();
            int expected = 0;
            for (int b = 0; b < bits.length && b < 9; b++) {
                if (bits[b]) expected |= 1 << b;
            }
            check.that(ku.value != 0 || expected == 0, name + " key usage bits present");
        }
        if (jdk.getBasicConstraints() != -1 || jdk.getExtensionValue("2.5.29.19") != null) {
            BooleanHolder ca = new BooleanHolder();
            IntHolder path = new IntHolder();
            check.equal(0, KRYNTx509.x509BasicConstraintsInfo(handle.value, ca, path), name + " basic constraints");
            check.equal(jdk.getBasicConstraints() != -1, ca.value, name + " cA");
        }
        if (jdk.getSubjectAlternativeNames() != null) {
            IntHolder count = new IntHolder();
            check.equal(0, KRYNTx509.x509SubjectAltNamesInfo(handle.value, count), name + " SAN count");
            check.equal(jdk.getSubjectAlternativeNames().size(), count.value, name + " SAN count value");
            for (int i = 0; i < count.value; i++) {
                IntHolder type = new IntHolder();
                Object[] raw = new Object[1], text = new Object[1];
                check.equal(0, KRYNTx509.x509SubjectAltName(handle.value, i, type, raw, text), name + " SAN " + i);
                check.that(type.value >= 0 && type.value <= 8, name + " SAN type " + type.value);
            }
        }
        if (jdk.getExtendedKeyUsage() != null) {
            IntHolder count = new IntHolder();
            check.equal(0, KRYNTx509.x509ExtendedKeyUsageInfo(handle.value, count), name + " EKU count");
            check.equal(jdk.getExtendedKeyUsage().size(), count.value, name + " EKU count value");
            List<String> ours = new ArrayList<>();
            for (int i = 0; i < count.value; i++) {
                IntHolder bit = new IntHolder();
                Object[] oid = new Object[1];
                check.equal(0, KRYNTx509.x509ExtendedKeyUsage(handle.value, i, bit, oid), name + " EKU " + i);
                ours.add(((String) oid[0]).replaceAll("[{}]", "").replace(' ', '.'));
            }
            check.that(ours.containsAll(jdk.getExtendedKeyUsage()), name + " EKU OIDs");
        }
        KRYNTx509.x509FreeContext(handle.value);
        // A freed handle is refused, never reused silently.
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, KRYNTx509.x509KeyUsageInfo(handle.value, new ShortHolder()),
                name + " freed handle");
    }

    private static void certificateErrors() throws Exception {
        // A null holder still creates the context.
        check.equal(0, KRYNTx509.x509CreateContext(null), "create with a null holder");
        IntHolder handle = new IntHolder();
        KRYNTx509.x509CreateContext(handle);
        byte[] der = read("certs/generated/rsa_1024.der");
        Object[] none = new Object[0];
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTx509.x509DecodeCertificate(handle.value, new byte[0],
                null, null, null, null, null, null, null, null, null, null, null, null, null, null), "empty array");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTx509.x509DecodeCertificate(handle.value, null,
                null, null, null, null, null, null, null, null, null, null, null, null, null, null), "null array");
        check.equal(KRYNTCodes.KRYN_E_DECODE, KRYNTx509.x509DecodeCertificate(handle.value,
                Arrays.copyOf(der, 40), null, null, null, null, null, null, null, null, null, null, null, null,
                null, null), "truncated certificate");
        // Empty out-arrays and null holders are skipped.
        check.equal(0, KRYNTx509.x509DecodeCertificate(handle.value, der, none, none, none, none, none, none,
                none, none, none, null, null, null, null, null), "empty out-arrays");
        // A holder without an int field "value", and an out-array that cannot hold a byte[].
        check.equal(KRYNTCodes.KRYN_E_HOLDER_INT, KRYNTx509.x509DecodeCertificate(handle.value, der, null,
                null, null, null, null, null, null, null, null, null, null, null, new WrongHolder(), null),
                "wrong holder type");
        check.equal(KRYNTCodes.KRYN_E_NOT_FOUND, KRYNTx509.x509DecodeCertificate(handle.value, der,
                new String[1], null, null, null, null, null, null, null, null, null, null, null, null, null),
                "out-array of the wrong type");
        check.equal(KRYNTCodes.KRYN_E_HOLDER_INT, KRYNTx509.x509CreateContext("no field"), "create, bad holder");
        KRYNTx509.x509FreeContext(handle.value);
        check.equal("KRYN_E_DECODE", KRYNTCodes.name(-1240), "code names");
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE,
                KRYNTx509.x509DecodeCertificate(0, der, null, null, null, null, null, null, null, null, null,
                        null, null, null, null, null), "handle 0");
    }

    private static int clamp(long seconds) {
        return seconds > Integer.MAX_VALUE ? Integer.MAX_VALUE : (int) seconds;
    }

    private static int size(java.util.Set<String> set) {
        return set == null ? 0 : set.size();
    }

    private static void crl(String name) throws Exception {
        byte[] der = read(name);
        X509CRL jdk = (X509CRL) CertificateFactory.getInstance("X.509").generateCRL(new ByteArrayInputStream(der));
        IntHolder handle = new IntHolder();
        check.equal(0, KRYNTcrl.crlCreateContext(handle), name + " create");
        Object[] tbs = new Object[1], sigOid = new Object[1], sig = new Object[1], issuer = new Object[1];
        IntHolder sigType = new IntHolder(), version = new IntHolder(), thisUpdate = new IntHolder(),
                nextUpdate = new IntHolder(-7), entries = new IntHolder(), extensions = new IntHolder();
        check.equal(0, KRYNTcrl.crlDecode(handle.value, der, tbs, sigType, sigOid, sig, version, issuer,
                thisUpdate, nextUpdate, entries, extensions), name + " decode");
        check.that(Arrays.equals(jdk.getTBSCertList(), bytes(tbs)), name + " to-be-signed bytes");
        check.that(Arrays.equals(jdk.getSignature(), bytes(sig)), name + " signature");
        check.equal(clamp(jdk.getThisUpdate().getTime() / 1000), thisUpdate.value, name + " thisUpdate");
        if (jdk.getNextUpdate() != null) {
            check.equal(clamp(jdk.getNextUpdate().getTime() / 1000), nextUpdate.value, name + " nextUpdate");
        }
        List<X509CRLEntry> revoked = jdk.getRevokedCertificates() == null ? List.of()
                : new ArrayList<>(jdk.getRevokedCertificates());
        check.equal(revoked.size(), entries.value, name + " entry count");
        int jdkExtensions = size(jdk.getCriticalExtensionOIDs()) + size(jdk.getNonCriticalExtensionOIDs());
        check.equal(jdkExtensions, extensions.value, name + " extension count");
        java.util.Set<BigInteger> serials = new java.util.HashSet<>();
        for (X509CRLEntry e : revoked) serials.add(e.getSerialNumber());
        for (int i = 0; i < entries.value; i++) {
            Object[] serial = new Object[1];
            IntHolder when = new IntHolder(), entryExtensions = new IntHolder();
            check.equal(0, KRYNTcrl.crlEntryInfo(handle.value, i, serial, when, entryExtensions), name + " entry " + i);
            BigInteger s = new BigInteger(bytes(serial));
            check.that(serials.contains(s), name + " entry " + i + " serial " + s + " listed");
            X509CRLEntry e = jdk.getRevokedCertificate(s);
            check.equal(clamp(e.getRevocationDate().getTime() / 1000), when.value, name + " entry " + i + " date");
            if (e.getExtensionValue("2.5.29.21") != null) {
                IntHolder reason = new IntHolder();
                check.equal(0, KRYNTcrl.crlReasonCodeInfo(handle.value, reason), name + " entry " + i + " reason");
                check.equal(e.getRevocationReason().ordinal(), reason.value, name + " entry " + i + " reason value");
            }
        }
        KRYNTcrl.crlFreeContext(handle.value);
    }

    private static void certList() throws Exception {
        byte[] bundle = read("certlist/chain.p7b");
        IntHolder handle = new IntHolder(), count = new IntHolder();
        check.equal(0, KRYNTx509CertList.x509CertListCreateContext(handle), "list create");
        check.equal(0, KRYNTx509CertList.x509CertListModify(handle.value,
                KRYNTx509CertList.ADD | KRYNTx509CertList.SORT, bundle, count), "list add bundle");
        List<? extends java.security.cert.Certificate> jdk = new ArrayList<>(
                CertificateFactory.getInstance("X.509").generateCertificates(new ByteArrayInputStream(bundle)));
        check.equal(jdk.size(), count.value, "list count");
        IntHolder info = new IntHolder();
        check.equal(0, KRYNTx509CertList.x509CertListGetListInfo(handle.value, info), "list info");
        check.equal(count.value, info.value, "list info count");
        byte[] first = null;
        for (int i = 0; i < count.value; i++) {
            Object[] cert = new Object[1];
            check.equal(0, KRYNTx509CertList.x509CertListGetCertInfo(handle.value, i, cert), "list entry " + i);
            boolean found = false;
            for (java.security.cert.Certificate c : jdk) found |= Arrays.equals(c.getEncoded(), bytes(cert));
            check.that(found, "list entry " + i + " is one of the bundle's certificates");
            if (i == 0) first = bytes(cert);
        }
        // Sorted: the first certificate is the end entity, issued by the second.
        X509Certificate ee = (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(first));
        check.equal(-1, ee.getBasicConstraints(), "list sorted end entity first");
        check.equal(KRYNTCodes.KRYN_E_CERT_NOT_FOUND,
                KRYNTx509CertList.x509CertListGetCertInfo(handle.value, count.value, new Object[1]), "past the end");
        // Keep only the first certificate, handing back what the list gave out.
        check.equal(0, KRYNTx509CertList.x509CertListModify(handle.value,
                KRYNTx509CertList.CLEAR | KRYNTx509CertList.ADD, first, count), "clear and add");
        check.equal(1, count.value, "one left");
        check.equal(0, KRYNTx509CertList.x509CertListModify(handle.value, KRYNTx509CertList.CLEAR, null, count),
                "clear with null data");
        check.equal(0, count.value, "none left");
        KRYNTx509CertList.x509CertListFreeContext(handle.value);
    }

    private static void request() throws Exception {
        byte[] der = read("requests/rsa1024_sha1.der");
        IntHolder version = new IntHolder(-1), keyType = new IntHolder(), keySize = new IntHolder(),
                sigType = new IntHolder();
        Object[] subject = new Object[1], keyOid = new Object[1], mod = new Object[1], exp = new Object[1],
                sigOid = new Object[1];
        check.equal(0, KRYNToolbox.nativeDecodeCSR(der, version, subject, keyType, keyOid, mod, exp, keySize,
                sigType, sigOid), "request decode");
        check.equal(0, version.value, "request version");
        check.equal(1, keyType.value, "request key type");
        check.equal(1024, keySize.value, "request key size");
        check.equal(4, sigType.value, "request signature type (SHA-1)");
        check.equal("{1 2 840 113549 1 1 5}", sigOid[0], "request signature OID");
        check.equal(65537, new BigInteger(1, bytes(exp)).intValue(), "request exponent");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNToolbox.nativeDecodeCSR(new byte[0], null, null, null,
                null, null, null, null, null, null), "request empty array");
    }

    /** An ECDSA certificate as the JDK reads it, and an ECDSA request: the new types pass through. */
    private static void ecdsa() throws Exception {
        String name = "certs/generated/ec_p256.der";
        byte[] der = read(name);
        X509Certificate jdk = (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(der));
        IntHolder handle = new IntHolder();
        check.equal(0, KRYNTx509.x509CreateContext(handle), name + " create");
        Object[] tbs = new Object[1], sig = new Object[1], serial = new Object[1], mod = new Object[1],
                exp = new Object[1], keyOid = new Object[1], sigOid = new Object[1], subject = new Object[1],
                issuer = new Object[1];
        IntHolder start = new IntHolder(), end = new IntHolder(), extensions = new IntHolder(),
                version = new IntHolder(), keySize = new IntHolder(-1);
        check.equal(0, KRYNTx509.x509DecodeCertificate(handle.value, der, tbs, sig, serial, mod, exp, keyOid, sigOid,
                subject, issuer, start, end, extensions, version, keySize), name + " decode");
        check.that(Arrays.equals(jdk.getTBSCertificate(), bytes(tbs)), name + " to-be-signed bytes");
        check.that(Arrays.equals(jdk.getSignature(), bytes(sig)), name + " signature");
        check.equal("{1 2 840 10045 2 1}", keyOid[0], name + " key algorithm");
        check.equal("{" + jdk.getSigAlgOID().replace('.', ' ') + "}", sigOid[0], name + " signature algorithm");
        check.equal(0, keySize.value, name + " key size (the RSA modulus size only)");
        KRYNTx509.x509FreeContext(handle.value);

        byte[] req = read("requests/ec_p256_sha256.der");
        IntHolder reqVersion = new IntHolder(-1), keyType = new IntHolder(), reqKeySize = new IntHolder(),
                sigType = new IntHolder();
        Object[] reqSubject = new Object[1], reqKeyOid = new Object[1], reqMod = new Object[1],
                reqExp = new Object[1], reqSigOid = new Object[1];
        check.equal(0, KRYNToolbox.nativeDecodeCSR(req, reqVersion, reqSubject, keyType, reqKeyOid, reqMod, reqExp,
                reqKeySize, sigType, reqSigOid), "EC request decode");
        check.equal(2, keyType.value, "EC request key type");
        check.equal(256, reqKeySize.value, "EC request key size");
        check.equal(KRYNTverify.SIG_ALG_ECDSA_SHA256, sigType.value, "EC request signature type");
        check.equal("{1 2 840 10045 4 3 2}", reqSigOid[0], "EC request signature OID");
    }

    /** Many threads decoding through their own contexts read what one thread reads. */
    private static void threads() throws Exception {
        byte[] der = read("certs/generated/all_extensions.der");
        ExecutorService pool = Executors.newFixedThreadPool(8);
        List<Future<String>> results = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            results.add(pool.submit(() -> {
                StringBuilder seen = new StringBuilder();
                for (int round = 0; round < 200; round++) {
                    IntHolder handle = new IntHolder();
                    KRYNTx509.x509CreateContext(handle);
                    Object[] subject = new Object[1], serial = new Object[1];
                    IntHolder extensions = new IntHolder();
                    int rc = KRYNTx509.x509DecodeCertificate(handle.value, der, null, null, serial, null, null,
                            null, null, subject, null, null, null, extensions, null, null);
                    String line = rc + "|" + subject[0] + "|" + new BigInteger(bytes(serial)) + "|"
                            + extensions.value;
                    KRYNTx509.x509FreeContext(handle.value);
                    if (seen.length() == 0) {
                        seen.append(line);
                    } else if (!seen.toString().equals(line)) {
                        return "differs: " + line;
                    }
                }
                return seen.toString();
            }));
        }
        String first = results.get(0).get();
        for (Future<String> f : results) check.equal(first, f.get(), "thread result");
        check.that(first.startsWith("0|"), "threads decoded");
        pool.shutdown();
    }

    /** The closing wrappers free their contexts once: the handle is stale afterwards. */
    private static void closingContexts() throws Exception {
        byte[] der = read("certs/generated/all_extensions.der");
        byte[] crlDer = read("crls/full.der");
        int x509Handle, crlHandle, listHandle;
        try (X509Context x509 = new X509Context(); CrlContext crl = new CrlContext();
                CertListContext list = new CertListContext()) {
            x509Handle = x509.handle();
            crlHandle = crl.handle();
            listHandle = list.handle();
            check.equal(0, KRYNTx509.x509DecodeCertificate(x509Handle, der, null, null, null, null, null, null, null,
                    null, null, null, null, null, null, null), "wrapped certificate context decodes");
            check.equal(0, KRYNTcrl.crlDecode(crlHandle, crlDer, null, null, null, null, null, null, null, null, null,
                    null), "wrapped CRL context decodes");
            check.equal(0, KRYNTx509CertList.x509CertListModify(listHandle, KRYNTx509CertList.ADD, der, null),
                    "wrapped list context adds");
            x509.close();  // early close; the one at the end of the block does nothing
            boolean refused = false;
            try {
                x509.handle();
            } catch (IllegalStateException expected) {
                refused = true;
            }
            check.that(refused, "a closed wrapper gives no handle");
        }
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, KRYNTx509.x509DecodeCertificate(x509Handle, der, null, null, null,
                null, null, null, null, null, null, null, null, null, null, null), "certificate context freed");
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, KRYNTcrl.crlDecode(crlHandle, crlDer, null, null, null, null, null,
                null, null, null, null, null), "CRL context freed");
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, KRYNTx509CertList.x509CertListGetListInfo(listHandle, null),
                "list context freed");
    }
}
