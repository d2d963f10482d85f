package org.krynt.security.japi.pki.test;

import java.io.ByteArrayInputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;

import javax.naming.ldap.LdapName;
import javax.naming.ldap.Rdn;
import javax.security.auth.x500.X500Principal;

import org.krynt.security.japi.pki.IntHolder;
import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYNTcache;
import org.krynt.security.japi.pki.KRYNTnames;
import org.krynt.security.japi.pki.KRYNTx509;
import org.krynt.security.japi.pki.KRYN_NamePart;
import org.krynt.security.japi.pki.X509Context;

/**
 * Names beyond the BMP and name parts through the binding: the texts and
 * parts of certificates made by python cryptography and openssl
 * (tests/data/names/make_wide_names.py), compared with the JDK's own reading
 * of the same certificates. Argument: the test data folder.
 */
public final class NamesTest {
    private static final Check check = new Check();
    private static Path data;
    private static final String GRIN = "Grinning \uD83D\uDE00 CA";
    private static final String YOSHI = "\uD842\uDFB7 Ltd";

    public static void main(String[] args) throws Exception {
        data = Path.of(args[0]);
        wide("names/wide_utf8.pem", "CN=" + GRIN + ".O=" + YOSHI);
        wide("names/wide_universal.pem", "CN=" + GRIN + ".O=" + YOSHI);
        wide("names/wide_openssl.pem", "CN=" + GRIN + ".O=" + YOSHI + ".OU=\uD800\uDF48 Gothic");
        refused("names/bmp_unpaired.pem");
        refused("names/utf8_cesu.pem");
        ambiguous();
        pathBeyondTheBmp();
        System.exit(check.finish("java names"));
    }

    static byte[] pem(String file) throws Exception {
        String text = Files.readString(data.resolve(file), StandardCharsets.US_ASCII);
        int begin = text.indexOf('\n', text.indexOf("-----BEGIN")) + 1;
        int end = text.indexOf("-----END");
        return Base64.getMimeDecoder().decode(text.substring(begin, end));
    }

    static String decode(X509Context x, byte[] der, int[] rc) {
        Object[] subject = new Object[1];
        rc[0] = KRYNTx509.x509DecodeCertificate(x.handle(), der, null, null, null, null, null, null, null, subject,
                null, null, null, null, null, null);
        return (String) subject[0];
    }

    static KRYN_NamePart[] parts(X509Context x, int which, String what) {
        Object[] out = new Object[1];
        check.equal(0, KRYNTnames.x509NameParts(x.handle(), which, out), what + " parts");
        return (KRYN_NamePart[]) out[0];
    }

    static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b) s.append(String.format("%02x", x & 0xFF));
        return s.toString();
    }

    static String spelled(KRYN_NamePart[] parts) {
        StringBuilder s = new StringBuilder();
        for (KRYN_NamePart p : parts) s.append(s.length() == 0 ? "" : ".").append(p.getShortName()).append('=').append(p.getValue());
        return s.toString();
    }

    /**
     * The JDK's attributes in DER order as "TYPE=value" (its RFC 2253 text,
     * split by LdapName). The JDK writes a UniversalString value as the hex
     * of its element (a value it does not take for text): that one is
     * "TYPE=#" and the element's octets, compared with our element.
     */
    static List<String> jdkAttributes(X500Principal principal) throws Exception {
        List<String> out = new ArrayList<>();
        for (Rdn rdn : new LdapName(principal.getName(X500Principal.RFC2253)).getRdns()) {
            Object v = rdn.getValue();
            out.add(rdn.getType() + "=" + (v instanceof byte[] ? "#" + hex((byte[]) v) : v));
        }
        return out;  // LdapName lists the RDNs from the last one written, which is DER order
    }

    static void wide(String file, String text) throws Exception {
        byte[] der = pem(file);
        X509Certificate jdk = (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(der));
        try (X509Context x = new X509Context()) {
            int[] rc = new int[1];
            String subject = decode(x, der, rc);
            check.equal(0, rc[0], file + " decode");
            check.equal(text, subject, file + " subject text, pairs passed through");
            KRYN_NamePart[] parts = parts(x, KRYNTnames.SUBJECT, file);
            check.equal(text, spelled(parts), file + " parts spell the text");
            List<String> ours = new ArrayList<>();
            for (KRYN_NamePart p : parts) {
                ours.add(p.getShortName() + "=" + (p.getStringType() == 0x1C ? "#" + hex(p.getValueElement()) : p.getValue()));
            }
            check.equal(jdkAttributes(jdk.getSubjectX500Principal()), ours, file + " parts as the JDK reads them");
            check.equal(parts.length, parts(x, KRYNTnames.ISSUER, file).length, file + " issuer parts");
            Object[] alone = new Object[1];
            check.equal(0, KRYNTnames.decodeNameParts(jdk.getSubjectX500Principal().getEncoded(), alone),
                    file + " parts of the Name alone");
            check.equal(parts.length, ((KRYN_NamePart[]) alone[0]).length, file + " parts of the Name alone");
        }
    }

    static void refused(String file) throws Exception {
        try (X509Context x = new X509Context()) {
            int[] rc = new int[1];
            decode(x, pem(file), rc);
            check.equal(KRYNTCodes.KRYN_E_DECODE, rc[0], file + " refused");
        }
    }

    /**
     * A path is the UTF-8 of the string's characters, as the file system
     * names the file: a character beyond the BMP is one four-byte sequence,
     * not the JVM's modified UTF-8 (two encoded surrogates). The directory
     * is listed by ls, whose output bytes are compared, so the JVM's own
     * file-name encoding plays no part.
     */
    static void pathBeyondTheBmp() throws Exception {
        Path dir = Files.createTempDirectory("krynt-java-names");
        IntHolder cache = new IntHolder();
        check.equal(0, KRYNTcache.cacheCreateContext(cache), "cache context");
        check.equal(0, KRYNTcache.cacheAddElement(cache.value, KRYNTcache.CERTIFICATE, pem("names/wide_utf8.pem")),
                "add a certificate");
        check.equal(0, KRYNTcache.cacheWrite(cache.value, KRYNTcache.PLAIN_NAME | KRYNTcache.OVERWRITE, "names",
                dir.toString() + "/\uD83D\uDE00.pem"), "write to a path beyond the BMP");
        check.equal(KRYNTCodes.KRYN_E_UNPAIRED_SURROGATE, KRYNTcache.cacheWrite(cache.value, KRYNTcache.PLAIN_NAME,
                "names", dir.toString() + "/\uD83D.pem"), "a path with an unpaired surrogate names no file");
        KRYNTcache.cacheFreeContext(cache.value);
        Process ls = new ProcessBuilder("ls", "-1", dir.toString()).start();
        byte[] listing = ls.getInputStream().readAllBytes();
        ls.waitFor();
        check.equal(hex(new byte[] {(byte) 0xF0, (byte) 0x9F, (byte) 0x98, (byte) 0x80, '.', 'p', 'e', 'm', '\n'}),
                hex(listing), "the file's name in bytes");
        try (var files = Files.list(dir)) {
            for (Path f : (Iterable<Path>) files::iterator) Files.delete(f);
        }
        Files.delete(dir);
    }

    static void ambiguous() throws Exception {
        try (X509Context a = new X509Context(); X509Context b = new X509Context()) {
            int[] rc = new int[1];
            String ta = decode(a, pem("names/ambiguous_value.pem"), rc);
            String tb = decode(b, pem("names/ambiguous_three.pem"), rc);
            check.equal(ta, tb, "one text");
            KRYN_NamePart[] pa = parts(a, KRYNTnames.SUBJECT, "ambiguous value");
            KRYN_NamePart[] pb = parts(b, KRYNTnames.SUBJECT, "ambiguous three");
            check.equal(2, pa.length, "CN evil.O=Fake beside O=Real: two parts");
            check.equal("evil.O=Fake", pa[0].getValue(), "the CN's value");
            check.equal(3, pb.length, "CN=evil, O=Fake, O=Real: three parts");
            check.equal(2, pb[2].getRdnIndex(), "three RDNs");
            check.equal("2.5.4.10", pb[1].getOid(), "dotted OID");
        }
    }
}
