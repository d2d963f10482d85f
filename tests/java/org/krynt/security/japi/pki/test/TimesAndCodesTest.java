package org.krynt.security.japi.pki.test;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.cert.CertificateFactory;
import java.security.cert.X509CRL;
import java.security.cert.X509CRLEntry;
import java.security.cert.X509Certificate;
import java.time.Instant;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.Date;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.krynt.security.japi.pki.BooleanHolder;
import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTException;
import org.krynt.security.japi.pki.KRYNTcache;
import org.krynt.security.japi.pki.KRYNTcertificate;
import org.krynt.security.japi.pki.KRYNTcrl;
import org.krynt.security.japi.pki.KRYNTx509;
import org.krynt.security.japi.pki.LongHolder;
import org.krynt.security.japi.pki.ShortHolder;
import org.krynt.security.japi.pki.X509Context;

/**
 * The 64-bit time methods, held against the JDK's certificate and CRL parsers
 * on the same bytes (times before 1970 and past 2038 and 2106); certificates
 * made and signed with 64-bit validity times, read back by the JDK; the names
 * of KRYNTCodes against the library's own table (provider codes included,
 * with a real wrong PKCS#12 password made by keytool); and holder errors that
 * name the type the holder lacks. Argument: the test data folder.
 */
public final class TimesAndCodesTest {
    private static final Check check = new Check();
    private static final int SHA256 = 8;
    private static final int INT32_MAX = 0x7FFFFFFF;
    private static Path data;

    public static void main(String[] args) throws Exception {
        data = Path.of(args[0]);
        certificateTimes();
        crlTimes();
        createdWithWideTimes();
        codeNames();
        wrongPkcs12Password();
        holderErrors();
        System.exit(check.finish("java times and codes"));
    }

    private static byte[] read(String name) throws Exception {
        return Files.readAllBytes(data.resolve(name));
    }

    private static long seconds(Date date) {
        return date.getTime() / 1000;
    }

    private static X509Certificate parse(byte[] der) throws Exception {
        return (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(der));
    }

    /** The 32-bit form of a time: the seconds, or 0x7FFFFFFF past 2038-01-19. */
    private static long narrow(long seconds) {
        return seconds > INT32_MAX ? INT32_MAX : seconds;
    }

    private static void certificateTimes() throws Exception {
        String[][] cases = {
            {"revocation/ee.der", "ends in 2099"},
            {"certs/generated/generalized_times.der", "1945 to 2106-02-07 (2^32 seconds)"},
            {"certs/generated/valid_past_2050.der", "ends in 2081"},
            {"certs/generated/all_extensions.der", "inside 32 bits"},
        };
        IntHolder handle = new IntHolder();
        check.equal(0, KRYNTx509.x509CreateContext(handle), "certificate context");
        for (String[] c : cases) {
            byte[] der = read(c[0]);
            X509Certificate jdk = parse(der);
            String what = c[0] + " (" + c[1] + ")";
            LongHolder start = new LongHolder(-1), end = new LongHolder(-1);
            Object[] subject = new Object[1];
            IntHolder extensions = new IntHolder(-1);
            check.equal(0, KRYNTx509.x509DecodeCertificate64(handle.value, der, null, null, null, null, null, null,
                    null, subject, null, start, end, extensions, null, null), what + ": 64-bit decode");
            check.equal(seconds(jdk.getNotBefore()), start.value, what + ": notBefore as the JDK reads it");
            check.equal(seconds(jdk.getNotAfter()), end.value, what + ": notAfter as the JDK reads it");
            check.that(subject[0] instanceof String, what + ": the other outputs are written too");
            IntHolder start32 = new IntHolder(-1), end32 = new IntHolder(-1);
            check.equal(0, KRYNTx509.x509DecodeCertificate(handle.value, der, null, null, null, null, null, null,
                    null, null, null, start32, end32, null, null, null), what + ": 32-bit decode");
            check.equal(narrow(end.value), end32.value, what + ": the 32-bit notAfter is unchanged");
        }
        check.equal(Instant.parse("2099-12-31T23:59:59Z").getEpochSecond(), decodedEnd(read("revocation/ee.der")), "the example's certificate ends in 2099");
        KRYNTx509.x509FreeContext(handle.value);
    }

    /** notAfter of a DER certificate through the 64-bit decoder, on a context of its own. */
    private static long decodedEnd(byte[] der) throws Exception {
        try (X509Context context = new X509Context()) {
            LongHolder end = new LongHolder();
            KRYNTx509.x509DecodeCertificate64(context.handle(), der, null, null, null, null, null, null, null, null,
                    null, null, end, null, null, null);
            return end.value;
        }
    }

    /** The invalidity date of a CRL entry as the JDK hands it out: OCTET STRING { GeneralizedTime }. */
    private static Long invalidityDate(X509CRLEntry entry) {
        byte[] ext = entry.getExtensionValue("2.5.29.24");
        if (ext == null) return null;
        String text = new String(ext, 4, ext[3], StandardCharsets.US_ASCII);
        return ZonedDateTime.parse(text, DateTimeFormatter.ofPattern("yyyyMMddHHmmssX")).toEpochSecond();
    }

    private static void crlTimes() throws Exception {
        String[] files = {"crls/future.der", "crls/full.der", "crls/v1.der", "crls/vectors/pyca/crl_no_next_update.pem",
            "revocation/ca.crl"};
        IntHolder handle = new IntHolder();
        check.equal(0, KRYNTcrl.crlCreateContext(handle), "CRL context");
        for (String name : files) {
            X509CRL jdk = (X509CRL) CertificateFactory.getInstance("X.509")
                    .generateCRL(new ByteArrayInputStream(read(name)));
            byte[] der = jdk.getEncoded();
            LongHolder thisUpdate = new LongHolder(-1), nextUpdate = new LongHolder(-1);
            IntHolder entries = new IntHolder(), next32 = new IntHolder(-1);
            check.equal(0, KRYNTcrl.crlDecode64(handle.value, der, null, null, null, null, null, null, thisUpdate,
                    nextUpdate, entries, null), name + ": 64-bit decode");
            check.equal(seconds(jdk.getThisUpdate()), thisUpdate.value, name + ": thisUpdate");
            check.equal(jdk.getNextUpdate() == null ? 0 : seconds(jdk.getNextUpdate()), nextUpdate.value,
                    name + ": nextUpdate (0 when absent)");
            check.equal(0, KRYNTcrl.crlDecode(handle.value, der, null, null, null, null, null, null, null, next32,
                    null, null), name + ": 32-bit decode");
            check.equal(narrow(nextUpdate.value), next32.value, name + ": the 32-bit nextUpdate is unchanged");

            Map<BigInteger, X509CRLEntry> bySerial = new HashMap<>();
            if (jdk.getRevokedCertificates() != null) {
                for (X509CRLEntry e : jdk.getRevokedCertificates()) bySerial.put(e.getSerialNumber(), e);
            }
            check.equal(bySerial.size(), entries.value, name + ": entries");
            int withInvalidity = 0;
            for (int i = 0; i < entries.value; i++) {
                Object[] serial = new Object[1];
                LongHolder revoked = new LongHolder(-1), invalid = new LongHolder(-1);
                check.equal(0, KRYNTcrl.crlEntryInfo64(handle.value, i, serial, revoked, null),
                        name + ": entry " + i);
                X509CRLEntry e = bySerial.get(new BigInteger((byte[]) serial[0]));
                check.that(e != null, name + ": entry " + i + " is one the JDK lists");
                if (e == null) continue;
                check.equal(seconds(e.getRevocationDate()), revoked.value, name + ": entry " + i + " revocation date");
                Long expected = invalidityDate(e);
                int rc = KRYNTcrl.crlInvalidityDateInfo64(handle.value, invalid);
                if (expected == null) {
                    check.equal(KRYNTCodes.KRYN_E_NOT_PRESENT, rc, name + ": entry " + i + " has no invalidity date");
                } else {
                    withInvalidity++;
                    check.equal(0, rc, name + ": entry " + i + " invalidity date");
                    check.equal(expected.longValue(), invalid.value, name + ": entry " + i + " invalidity date value");
                    IntHolder invalid32 = new IntHolder(-1);
                    check.equal(0, KRYNTcrl.crlInvalidityDateInfo(handle.value, invalid32), name + ": 32-bit date");
                    check.equal(narrow(invalid.value), invalid32.value, name + ": the 32-bit date is unchanged");
                }
            }
            if (name.equals("crls/full.der")) {
                check.that(withInvalidity >= 2, name + ": invalidity dates were compared (" + withInvalidity + ")");
            }
        }
        KRYNTcrl.crlFreeContext(handle.value);
    }

    private static byte[] bytes(Object[] out) {
        return (byte[]) out[0];
    }

    private static void createdWithWideTimes() throws Exception {
        long notBefore = Instant.parse("2024-01-01T00:00:00Z").getEpochSecond();
        // Past 2038; the certificate calls write UTCTime, so 2049 is their last year.
        long caEnd = Instant.parse("2049-12-31T23:59:59Z").getEpochSecond();
        long leafEnd = Instant.parse("2045-06-30T12:00:00Z").getEpochSecond();
        IntHolder ca = new IntHolder(), leaf = new IntHolder(), cache = new IntHolder();
        check.equal(0, KRYNTcertificate.certificateCreateContext(ca), "builder context");
        Object[] bc = new Object[1], ku = new Object[1];
        KRYNTcertificate.certificateEncodeBasicConstraintsExtension(ca.value, 255, 0xFFFFFFFF, 0x2, bc);
        KRYNTcertificate.certificateEncodeKeyUsageExtension(ca.value, 0x0600, 0x2, ku);
        org.krynt.security.japi.pki.KRYN_ExtensionList extensions = new org.krynt.security.japi.pki.KRYN_ExtensionList(
                new org.krynt.security.japi.pki.KRYN_Extension(bytes(bc)),
                new org.krynt.security.japi.pki.KRYN_Extension(bytes(ku)));
        check.equal(0, KRYNTcertificate.certificateCreate64(ca.value, KRYNTcertificate.KEY_ALG_RSA, 2048,
                ".CN=Java Wide Times CA.O=Krynt Tests", SHA256, KRYNTcertificate.CREATE_CERTIFICATE, notBefore,
                caEnd, 0, 0, extensions), "create a CA that ends in 2049");
        Object[] caCert = new Object[1], caKey = new Object[1];
        check.equal(0, KRYNTcertificate.certificateCertificateInfo(ca.value, caCert), "CA certificate");
        check.equal(0, KRYNTcertificate.certificateWrappedPrivateKeyInfo(ca.value, caKey), "CA key");
        X509Certificate caX509 = parse(bytes(caCert));
        caX509.verify(caX509.getPublicKey());
        check.equal(notBefore, seconds(caX509.getNotBefore()), "the JDK reads the CA's notBefore");
        check.equal(caEnd, seconds(caX509.getNotAfter()), "the JDK reads the CA's notAfter in 2049");

        check.equal(0, KRYNTcache.cacheCreateContext(cache), "cache context");
        KRYNTcache.cacheAddElement(cache.value, KRYNTcache.WRAPPED_KEY, bytes(caKey));
        KRYNTcache.cacheAddElement(cache.value, KRYNTcache.CERTIFICATE, bytes(caCert));
        check.equal(0, KRYNTcertificate.certificateCreateContext(leaf), "leaf context");
        check.equal(0, KRYNTcertificate.certificateCreate64(leaf.value, KRYNTcertificate.KEY_ALG_RSA, 2048,
                ".CN=Java Wide Times Leaf.O=Krynt Tests", SHA256, KRYNTcertificate.CREATE_REQUEST, 0, 0, 0, 0, null),
                "leaf request");
        Object[] request = new Object[1];
        check.equal(0, KRYNTcertificate.certificateCSRInfo(leaf.value, request), "request");
        check.equal(0, KRYNTcertificate.certificateSignCertificate64(ca.value, cache.value, 0, bytes(request),
                ".CN=Java Wide Times Leaf.O=Krynt Tests", notBefore, leafEnd, null), "sign until 2045");
        Object[] leafCert = new Object[1];
        check.equal(0, KRYNTcertificate.certificateCertificateInfo(ca.value, leafCert), "leaf certificate");
        X509Certificate leafX509 = parse(bytes(leafCert));
        leafX509.verify(caX509.getPublicKey());
        check.equal(leafEnd, seconds(leafX509.getNotAfter()), "the JDK reads the leaf's notAfter in 2045");
        check.equal(leafEnd, decodedEnd(bytes(leafCert)), "and the 64-bit decoder too");
        check.equal(KRYNTCodes.KRYN_E_TIME_CONVERSION, KRYNTcertificate.certificateSignCertificate64(ca.value,
                cache.value, 0, bytes(request), ".CN=Java Wide Times Leaf.O=Krynt Tests", notBefore,
                Instant.parse("2050-01-01T00:00:00Z").getEpochSecond(), null), "2050 does not fit a UTCTime");
        KRYNTcache.cacheFreeContext(cache.value);
        KRYNTcertificate.certificateFreeContext(leaf.value);
        KRYNTcertificate.certificateFreeContext(ca.value);
    }

    /** Every code the library names has the same name and meaning in KRYNTCodes, and no other code has one. */
    private static void codeNames() {
        int named = 0, provider = 0;
        for (int code = -2000; code <= 0; code++) {
            String library = CodesProbe.name(code);
            if (code == 0) library = "KRYN_E_OK";
            if (library == null) {
                check.equal(Integer.toString(code), KRYNTCodes.name(code), "code " + code + " has no name");
                continue;
            }
            named++;
            if (library.startsWith("VXSX_")) provider++;
            check.equal(library, KRYNTCodes.name(code), "name of " + code);
            if (code != 0) check.equal(CodesProbe.meaning(code), KRYNTCodes.describe(code), "meaning of " + code);
        }
        check.that(named > 60, "codes compared (" + named + ")");
        check.that(provider >= 30, "provider codes compared (" + provider + ")");
        check.equal("VXSX_E_PFX_INTEGRITY", KRYNTCodes.name(-1438), "a wrong PKCS#12 password has a name");
        check.equal(-1438, KRYNTCodes.VXSX_E_PFX_INTEGRITY, "and a constant");
        check.equal(-1496, KRYNTCodes.VXSX_E_NOT_INITIALIZED, "the provider's last code");
        check.equal("unknown code -1", KRYNTCodes.describe(-1), "an unknown code");
    }

    /**
     * PKCS#12 files made by keytool (the JDK's default protection, AES and HMAC-SHA-256, and its legacy one),
     * imported with a wrong password: the provider's code, by name.
     */
    private static void wrongPkcs12Password() throws Exception {
        Path dir = Files.createTempDirectory("krynt-java-p12");
        try {
            String[][] forms = {{"default"}, {"legacy", "-J-Dkeystore.pkcs12.legacy"}};
            for (String[] form : forms) {
                File store = dir.resolve(form[0] + ".p12").toFile();
                List<String> command = new ArrayList<>(List.of(
                        Path.of(System.getProperty("java.home"), "bin", "keytool").toString(), "-genkeypair",
                        "-keyalg", "RSA", "-keysize", "2048", "-storetype", "PKCS12", "-keystore", store.getPath(),
                        "-storepass", "right password", "-dname", "CN=keytool", "-alias", "key", "-validity", "30"));
                command.addAll(Arrays.asList(form).subList(1, form.length));
                Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
                String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
                check.equal(0, p.waitFor(), form[0] + ": keytool makes a PKCS#12 file: " + output);
                byte[] pfx = Files.readAllBytes(store.toPath());
                IntHolder cache = new IntHolder(), added = new IntHolder();
                check.equal(0, KRYNTcache.cacheCreateContext(cache), "cache context");
                int rc = KRYNTcache.cacheAddPKCS12Elements(cache.value, "wrong password", pfx, added);
                check.equal(KRYNTCodes.VXSX_E_PFX_INTEGRITY, rc, form[0] + ": wrong password: " + KRYNTCodes.name(rc));
                check.equal("VXSX_E_PFX_INTEGRITY", KRYNTCodes.name(rc), form[0] + ": wrong password by name");
                check.that(new KRYNTException("cacheAddPKCS12Elements", rc).getMessage()
                        .contains("VXSX_E_PFX_INTEGRITY (-1438), the PKCS#12 MAC fails"), "the exception names it");
                check.equal(0, KRYNTcache.cacheAddPKCS12Elements(cache.value, "right password", pfx, added),
                        form[0] + ": the right password");
                check.that(added.value >= 2, form[0] + ": key and certificate added (" + added.value + ")");
                KRYNTcache.cacheFreeContext(cache.value);
            }
        } finally {
            try (Stream<Path> walk = Files.walk(dir)) {
                walk.sorted(Comparator.reverseOrder()).forEach(q -> q.toFile().delete());
            }
        }
    }

    /** A holder of the wrong kind for each kind of result. */
    public static final class TextHolder {
        /** A field of none of the holder types. */
        public String value;
    }

    private static void holderErrors() throws Exception {
        byte[] der = read("certs/generated/all_extensions.der");
        IntHolder handle = new IntHolder();
        check.equal(0, KRYNTx509.x509CreateContext(handle), "certificate context");
        check.equal(0, KRYNTx509.x509DecodeCertificate64(handle.value, der, null, null, null, null, null, null, null,
                null, null, null, null, null, null, null), "decode");
        Object[][] cases = {
            {"int", KRYNTCodes.KRYN_E_HOLDER_INT, KRYNTx509.x509CreateContext(new LongHolder())},
            {"int", KRYNTCodes.KRYN_E_HOLDER_INT, KRYNTx509.x509SubjectAltNamesInfo(handle.value, new TextHolder())},
            {"short", KRYNTCodes.KRYN_E_HOLDER_SHORT, KRYNTx509.x509KeyUsageInfo(handle.value, new IntHolder())},
            {"boolean", KRYNTCodes.KRYN_E_HOLDER_BOOLEAN,
                KRYNTx509.x509BasicConstraintsInfo(handle.value, new ShortHolder(), null)},
            {"long", KRYNTCodes.KRYN_E_HOLDER_LONG, KRYNTx509.x509DecodeCertificate64(handle.value, der, null, null,
                null, null, null, null, null, null, null, new IntHolder(), null, null, null, null)},
            {"int", KRYNTCodes.KRYN_E_HOLDER_INT, KRYNTx509.x509DecodeCertificate(handle.value, der, null, null,
                null, null, null, null, null, null, null, new LongHolder(), null, null, null, null)},
        };
        for (Object[] c : cases) {
            String type = (String) c[0];
            int expected = (Integer) c[1];
            int rc = (Integer) c[2];
            check.equal(expected, rc, type + " result into a wrong holder: " + KRYNTCodes.name(rc));
            check.that(KRYNTCodes.describe(rc).contains("field " + type + " value"),
                    type + ": the meaning names the type: " + KRYNTCodes.describe(rc));
        }
        // The right holders still work on the same context.
        ShortHolder ku = new ShortHolder();
        BooleanHolder isCA = new BooleanHolder();
        check.equal(0, KRYNTx509.x509BasicConstraintsInfo(handle.value, isCA, null), "boolean holder");
        check.that(KRYNTx509.x509KeyUsageInfo(handle.value, ku) <= 0, "short holder");
        KRYNTx509.x509FreeContext(handle.value);
    }
}
