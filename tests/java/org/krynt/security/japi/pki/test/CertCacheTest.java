package org.krynt.security.japi.pki.test;

import java.io.ByteArrayInputStream;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyFactory;
import java.security.KeyStore;
import java.security.Signature;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.security.interfaces.RSAPrivateKey;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.PKCS8EncodedKeySpec;
import java.util.Comparator;
import java.util.stream.Stream;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTcache;
import org.krynt.security.japi.pki.KRYNTcertificate;
import org.krynt.security.japi.pki.KRYNTverify;
import org.krynt.security.japi.pki.KRYN_AltName;
import org.krynt.security.japi.pki.KRYN_AltNameList;
import org.krynt.security.japi.pki.KRYN_Extension;
import org.krynt.security.japi.pki.KRYN_ExtensionList;

/**
 * KRYNTcertificate and KRYNTcache end to end: a CA made here, kept in a key
 * cache, signs a request and data; the cache goes to a PEM file and back and
 * out as PKCS#12 and back. Every result is checked by the JDK's own readers
 * (certificate parser and signature check, PKCS#8 key factory, PKCS#12 key
 * store).
 */
public final class CertCacheTest {
    private static final Check check = new Check();
    private static final int SHA256 = 8;
    private static final String PASSWORD = "java test password";
    private static Path dir;

    public static void main(String[] args) throws Exception {
        dir = Files.createTempDirectory("krynt-java-cache");
        int status = 1;
        try {
            run();
            status = check.finish("java certificate and cache");
        } finally {
            try (Stream<Path> walk = Files.walk(dir)) {
                walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        System.exit(status);
    }

    private static byte[] bytes(Object[] out) {
        return (byte[]) out[0];
    }

    private static X509Certificate parse(byte[] der) throws Exception {
        return (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(der));
    }

    private static int now() {
        return (int) (System.currentTimeMillis() / 1000);
    }

    private static void run() throws Exception {
        // The CA, with basic constraints and key usage from the encoders.
        IntHolder ca = new IntHolder();
        check.equal(0, KRYNTcertificate.certificateCreateContext(ca), "certificate context");
        Object[] bc = new Object[1], ku = new Object[1];
        check.equal(0, KRYNTcertificate.certificateEncodeBasicConstraintsExtension(ca.value, 255, 0xFFFFFFFF, 0x2, bc),
                "basic constraints");
        check.equal(0, KRYNTcertificate.certificateEncodeKeyUsageExtension(ca.value, 0x0600, 0x2, ku), "key usage");
        KRYN_ExtensionList extensions = new KRYN_ExtensionList(new KRYN_Extension(bytes(bc)),
                new KRYN_Extension(bytes(ku)));
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTcertificate.certificateCreate(ca.value,
                KRYNTcertificate.KEY_ALG_RSA, 2048, null, SHA256, KRYNTcertificate.CREATE_CERTIFICATE, now() - 60,
                now() + 86400, 0, 0, extensions), "null subject");
        check.equal(0, KRYNTcertificate.certificateCreate(ca.value, KRYNTcertificate.KEY_ALG_RSA, 2048,
                ".CN=Java Test CA.O=Krynt Tests", SHA256, KRYNTcertificate.CREATE_CERTIFICATE, now() - 60,
                now() + 86400, 0, 0, extensions), "create the CA");
        Object[] caCert = new Object[1], caKey = new Object[1];
        check.equal(0, KRYNTcertificate.certificateCertificateInfo(ca.value, caCert), "CA certificate");
        check.equal(0, KRYNTcertificate.certificateWrappedPrivateKeyInfo(ca.value, caKey), "CA wrapped key");
        X509Certificate caX509 = parse(bytes(caCert));
        check.that(caX509.getBasicConstraints() >= 0, "the CA is a CA for the JDK");
        check.that(caX509.getKeyUsage() != null && caX509.getKeyUsage()[5], "keyCertSign for the JDK");
        caX509.verify(caX509.getPublicKey());

        // The wrapped key in PKCS#8 is the certificate's key.
        Object[] p8 = new Object[1];
        check.equal(0, KRYNTcertificate.certificateConvertKeyFormat(ca.value, KRYNTcertificate.WRAPPED_PRIVATE_KEY,
                KRYNTcertificate.RAW_PRIVATE_KEY_INFO, bytes(caKey), p8), "wrapped key to PKCS#8");
        RSAPrivateKey clear = (RSAPrivateKey) KeyFactory.getInstance("RSA")
                .generatePrivate(new PKCS8EncodedKeySpec(bytes(p8)));
        check.equal(((RSAPublicKey) caX509.getPublicKey()).getModulus(), clear.getModulus(), "PKCS#8 modulus");
        java.util.Arrays.fill(bytes(p8), (byte) 0);

        // The cache holds the CA's key and certificate.
        IntHolder cache = new IntHolder();
        check.equal(0, KRYNTcache.cacheCreateContext(cache), "cache context");
        check.equal(0, KRYNTcache.cacheAddElement(cache.value, KRYNTcache.WRAPPED_KEY, bytes(caKey)), "add key");
        check.equal(0, KRYNTcache.cacheAddElement(cache.value, KRYNTcache.CERTIFICATE, bytes(caCert)), "add cert");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTcache.cacheAddElement(cache.value, 1, new byte[0]),
                "empty element");

        // A request signed by the CA of the cache.
        IntHolder leaf = new IntHolder();
        KRYNTcertificate.certificateCreateContext(leaf);
        check.equal(0, KRYNTcertificate.certificateCreate(leaf.value, KRYNTcertificate.KEY_ALG_RSA, 2048,
                ".CN=Java Test Leaf.O=Krynt Tests", SHA256, KRYNTcertificate.CREATE_REQUEST, 0, 0, 0, 0, null),
                "leaf request");
        Object[] request = new Object[1];
        check.equal(0, KRYNTcertificate.certificateCSRInfo(leaf.value, request), "request");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTcertificate.certificateSignCertificate(ca.value,
                cache.value, 0, new byte[0], ".CN=x", now(), now() + 3600, null), "empty request");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTcertificate.certificateSignCertificate(ca.value,
                cache.value, 0, bytes(request), null, now(), now() + 3600, null), "null subject");
        check.equal(0, KRYNTcertificate.certificateSignCertificate(ca.value, cache.value, 0, bytes(request),
                ".CN=Java Test Leaf.O=Krynt Tests", now() - 60, now() + 3600, null), "CA signs the request");
        Object[] leafCert = new Object[1];
        check.equal(0, KRYNTcertificate.certificateCertificateInfo(ca.value, leafCert), "leaf certificate");
        X509Certificate leafX509 = parse(bytes(leafCert));
        leafX509.verify(caX509.getPublicKey());
        check.equal(caX509.getSubjectX500Principal(), leafX509.getIssuerX500Principal(), "issuer");
        IntHolder reason = new IntHolder(-1), last = new IntHolder(-1);
        check.equal(0, KRYNTverify.nativeVerifyCertificate(bytes(caCert), bytes(leafCert), null, reason, last),
                "the library verifies its leaf");

        // Data signed with the cache's key, checked by the JDK.
        byte[] data = "data signed through the key cache".getBytes("UTF-8");
        Object[] signature = new Object[1];
        check.equal(0, KRYNTcertificate.certificateSignData(ca.value, cache.value, SHA256, data, signature),
                "sign data");
        Signature verifier = Signature.getInstance("SHA256withRSA");
        verifier.initVerify(caX509.getPublicKey());
        verifier.update(data);
        check.that(verifier.verify(bytes(signature)), "the JDK accepts the signature");

        // A bad address in an alternative-name list refuses the whole list.
        Object[] san = new Object[1];
        check.equal(KRYNTCodes.KRYN_E_BAD_IP_ADDRESS, KRYNTcertificate.certificateEncodeSubjectAltNamesExtension(
                ca.value, new KRYN_AltNameList(KRYN_AltName.ipAddress("10.0.0.256"),
                        KRYN_AltName.ipAddress("10.0.0.1")), 0, san), "bad address");

        // The cache to a PEM file and back.
        String file = dir.resolve("javacache.pem").toString();
        check.equal(0, KRYNTcache.cacheWrite(cache.value, KRYNTcache.PLAIN_NAME | KRYNTcache.OVERWRITE, "javacache",
                file), "write the cache file");
        IntHolder reread = new IntHolder(), count = new IntHolder();
        KRYNTcache.cacheCreateContext(reread);
        check.equal(0, KRYNTcache.cacheRead(reread.value, KRYNTcache.PLAIN_NAME, "javacache", file, count),
                "read the cache file");
        check.equal(2, count.value, "two elements read back");
        IntHolder type = new IntHolder();
        Object[] element = new Object[1];
        boolean sawKey = false, sawCert = false;
        for (int i = 0; i < count.value; i++) {
            check.equal(0, KRYNTcache.cacheElementInfo(reread.value, i, type, element), "element " + i);
            sawKey |= type.value == KRYNTcache.WRAPPED_KEY && java.util.Arrays.equals(bytes(caKey), bytes(element));
            sawCert |= type.value == KRYNTcache.CERTIFICATE && java.util.Arrays.equals(bytes(caCert), bytes(element));
        }
        check.that(sawKey && sawCert, "the same key and certificate came back");

        // PKCS#12 out (read by the JDK's key store) and back in.
        Object[] pfx = new Object[1];
        check.equal(KRYNTCodes.KRYN_E_NO_MEMORY, KRYNTcache.cacheExportToPKCS12(reread.value, KRYNTcache.PLAIN_NAME,
                "javacache", file, null, pfx), "null password");
        check.equal(0, KRYNTcache.cacheExportToPKCS12(reread.value, KRYNTcache.PLAIN_NAME, "javacache", file,
                PASSWORD, pfx), "export PKCS#12");
        KeyStore store = KeyStore.getInstance("PKCS12");
        store.load(new ByteArrayInputStream(bytes(pfx)), PASSWORD.toCharArray());
        String alias = null;
        for (java.util.Enumeration<String> e = store.aliases(); e.hasMoreElements();) {
            String a = e.nextElement();
            if (store.isKeyEntry(a)) alias = a;
        }
        check.that(alias != null, "the JDK finds the key entry");
        if (alias != null) {
            RSAPrivateKey imported = (RSAPrivateKey) store.getKey(alias, PASSWORD.toCharArray());
            check.equal(clear.getModulus(), imported.getModulus(), "the PFX key is the CA's");
            check.equal(caX509, store.getCertificate(alias), "the PFX certificate is the CA's");
        }
        IntHolder back = new IntHolder(), added = new IntHolder();
        KRYNTcache.cacheCreateContext(back);
        check.equal(KRYNTCodes.KRYN_E_NO_MEMORY, KRYNTcache.cacheAddPKCS12Elements(back.value, null, bytes(pfx),
                added), "import without password");
        check.equal(KRYNTCodes.KRYN_E_BAD_PARAMETER, KRYNTcache.cacheAddPKCS12Elements(back.value, PASSWORD,
                new byte[0], added), "import of nothing");
        check.that(KRYNTcache.cacheAddPKCS12Elements(back.value, "wrong password", bytes(pfx), added) != 0,
                "wrong password");
        check.equal(0, KRYNTcache.cacheAddPKCS12Elements(back.value, PASSWORD, bytes(pfx), added), "import PKCS#12");
        check.that(added.value >= 2, "key and certificate imported (" + added.value + ")");
        check.equal(0, KRYNTcache.cacheClearAllElements(back.value), "clear");

        KRYNTcache.cacheFreeContext(back.value);
        KRYNTcache.cacheFreeContext(reread.value);
        KRYNTcache.cacheFreeContext(cache.value);
        KRYNTcertificate.certificateFreeContext(leaf.value);
        KRYNTcertificate.certificateFreeContext(ca.value);
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, KRYNTcertificate.certificateCertificateInfo(ca.value, caCert),
                "freed context");

        // The closing wrappers free their contexts once.
        int certHandle, cacheHandle;
        try (org.krynt.security.japi.pki.CertificateContext c = new org.krynt.security.japi.pki.CertificateContext();
                org.krynt.security.japi.pki.CacheContext k = new org.krynt.security.japi.pki.CacheContext()) {
            certHandle = c.handle();
            cacheHandle = k.handle();
            check.equal(0, KRYNTcertificate.certificateEncodeKeyUsageExtension(certHandle, 0x8000, 0, ku),
                    "wrapped certificate context encodes");
            check.equal(0, KRYNTcache.cacheAddElement(cacheHandle, KRYNTcache.CERTIFICATE, bytes(caCert)),
                    "wrapped cache context adds");
        }
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE,
                KRYNTcertificate.certificateEncodeKeyUsageExtension(certHandle, 0x8000, 0, ku), "closed certificate context");
        check.equal(KRYNTCodes.KRYN_E_BAD_HANDLE, KRYNTcache.cacheAddElement(cacheHandle, 1, bytes(caCert)),
                "closed cache context");
    }
}
