package org.krynt.security.japi.pki.test;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import javax.security.auth.x500.X500Principal;

import org.krynt.security.japi.pki.KRYNTCodes;
import org.krynt.security.japi.pki.KRYN_AltName;
import org.krynt.security.japi.pki.KRYN_AltNameList;
import org.krynt.security.japi.pki.KRYN_CertChain;
import org.krynt.security.japi.pki.KRYN_Certificate;
import org.krynt.security.japi.pki.KRYN_Extension;
import org.krynt.security.japi.pki.KRYN_ExtensionList;
import org.krynt.security.japi.pki.KRYN_crl;
import org.krynt.security.japi.pki.KRYN_crlList;

/**
 * The chain, alternative-name and extension converters on Java objects: what
 * they build from good lists, and how they refuse lengths that overstate
 * their arrays, missing accessors, null elements and accessors that throw.
 */
public final class ConverterTest {
    private static final Check check = new Check();
    private static final int BAD_PARAMETER = KRYNTCodes.KRYN_E_BAD_PARAMETER;
    private static final int NOT_FOUND = KRYNTCodes.KRYN_E_NOT_FOUND;
    private static final int BAD_IP = KRYNTCodes.KRYN_E_BAD_IP_ADDRESS;

    public static void main(String[] args) {
        chains();
        chainErrors();
        altNames();
        altNameErrors();
        extensions();
        encodedAltNames();
        countsBeforeWork();
        System.exit(check.finish("java converters"));
    }

    private static byte[] b(int... values) {
        byte[] out = new byte[values.length];
        for (int i = 0; i < values.length; i++) out[i] = (byte) values[i];
        return out;
    }

    private static void expect(String what, int rc, String dump, int expectedRc, String expectedDump) {
        check.equal(expectedRc, rc, what + " code");
        check.equal(expectedDump, dump, what + " structure");
    }

    private static void chain(String what, Object chain, int expectedRc, String expectedDump) {
        Object[] out = new Object[1];
        int rc = ConverterProbe.chain(chain, out);
        expect("chain " + what, rc, (String) out[0], expectedRc, expectedDump);
    }

    private static void chains() {
        // The second certificate carries three CRLs: three nodes, in order, each its own copy.
        KRYN_CertChain chain = new KRYN_CertChain(
                new KRYN_Certificate(b(0x30, 0x01, 0xAA), 3, 5, null),
                new KRYN_Certificate(b(0x30, 0x02, 0xBB, 0xCC), 4, 6, new KRYN_crlList(
                        new KRYN_crl(b(0x01)), new KRYN_crl(b(0x02, 0x02), 2, 9), new KRYN_crl(b(0x03, 0x03, 0x03)))),
                new KRYN_Certificate(b(0x30, 0x00)));
        chain("three CRLs on the second certificate", chain, 0,
                "cert flags=5 len=3 3001AA\n"
                + "cert flags=6 len=4 3002BBCC\n"
                + " crl flags=0 len=1 01\n crl flags=9 len=2 0202\n crl flags=0 len=3 030303\n"
                + "cert flags=0 len=2 3000\n");
        chain("null chain", null, 0, "");
        chain("empty chain", new KRYN_CertChain(), 0, "");
        chain("empty CRL list", new KRYN_CertChain(new KRYN_Certificate(b(1, 2), new KRYN_crlList())), 0,
                "cert flags=0 len=2 0102\n");
        // A declared length below the array's: only the leading bytes are taken.
        chain("leading bytes", new KRYN_CertChain(new KRYN_Certificate(b(1, 2, 3, 4), 2, 0,
                new KRYN_crlList(new KRYN_crl(b(7, 8, 9), 1, 0)))), 0,
                "cert flags=0 len=2 0102\n crl flags=0 len=1 07\n");
        chain("null certificate bytes of length 0", new KRYN_CertChain(new KRYN_Certificate(null, 0, 0, null)), 0,
                "cert flags=0 len=0 \n");
        // Long lists keep the local reference table small (the JNI checks warn otherwise).
        KRYN_CertChain longChain = new KRYN_CertChain();
        KRYN_AltNameList manyNames = new KRYN_AltNameList();
        KRYN_ExtensionList manyExtensions = new KRYN_ExtensionList();
        for (int i = 0; i < 300; i++) {
            longChain.add(new KRYN_Certificate(b(i), new KRYN_crlList(new KRYN_crl(b(1)), new KRYN_crl(b(2)))));
            manyNames.add(KRYN_AltName.ipAddress("10.0.0." + (i % 256)));
            if (i < 256) manyExtensions.add(new KRYN_Extension(b(0x30, 0x00)));  // the signer's limit
        }
        Object[] out = new Object[1];
        ConverterProbe.setMaxChainLength(300);
        check.equal(0, ConverterProbe.chain(longChain, out), "long chain");
        ConverterProbe.setMaxChainLength(0);
        check.equal(900, ((String) out[0]).split("\n").length, "long chain nodes");
        check.equal(0, ConverterProbe.altNames(manyNames, out), "many names");
        check.equal(301, ((String) out[0]).split("\n").length, "many names entries");
        check.equal(0, ConverterProbe.extensions(manyExtensions, out), "many extensions");
        check.equal(256, ((String) out[0]).split("\n").length, "many extensions nodes");
        // Any class with the two accessors is a chain.
        chain("chain of another class", new OtherChain(), 0, "cert flags=0 len=1 55\n");
    }

    /** A chain class of the caller's own. */
    public static final class OtherChain {
        public int getNumberOfCertificates() { return 1; }

        public KRYN_Certificate getCertificate(int i) { return new KRYN_Certificate(b(0x55)); }
    }

    /** Claims more certificates than it has: getCertificate throws. */
    public static final class LyingChain {
        public int getNumberOfCertificates() { return 3; }

        public KRYN_Certificate getCertificate(int i) {
            if (i > 0) throw new IndexOutOfBoundsException("no certificate " + i);
            return new KRYN_Certificate(b(0x11));
        }
    }

    /** getCertificate has the wrong return type. */
    public static final class UntypedChain {
        public int getNumberOfCertificates() { return 1; }

        public Object getCertificate(int i) { return new KRYN_Certificate(b(0x11)); }
    }

    /** Claims {@code count} certificates, each with {@code crls} CRLs, and counts what it is asked for. */
    public static final class CountingChain {
        private final int count;
        private final KRYN_crlList crls = new KRYN_crlList();
        int asked;

        CountingChain(int count, int crls) {
            this.count = count;
            for (int i = 0; i < crls; i++) this.crls.add(new KRYN_crl(b(0x01)));
        }

        public int getNumberOfCertificates() { return count; }

        public KRYN_Certificate getCertificate(int i) {
            asked++;
            return new KRYN_Certificate(b(0x30, 0x00), crls);
        }
    }

    /** Claims {@code count} extensions and counts what it is asked for. */
    public static final class CountingExtensions {
        private final int count;
        int asked;

        CountingExtensions(int count) { this.count = count; }

        public int getNumberOfExtensions() { return count; }

        public KRYN_Extension getExtension(int i) {
            asked++;
            return new KRYN_Extension(b(0x30, 0x00));
        }
    }

    /** Counts are held to the library's limits before any element is asked for. */
    private static void countsBeforeWork() {
        Object[] out = new Object[1];
        int tooLong = KRYNTCodes.KRYN_E_CHAIN_TOO_LONG;
        Object[][] chains = {
            // what, certificates, CRLs each, expected code, elements asked for
            {"a million certificates", 1000000, 0, tooLong, 0},
            {"Integer.MAX_VALUE certificates", Integer.MAX_VALUE, 0, tooLong, 0},
            {"33 certificates", 33, 0, tooLong, 0},
            {"32 certificates, the limit", 32, 0, 0, 32},
            {"257 CRLs on a certificate", 1, 257, BAD_PARAMETER, 1},
            {"256 CRLs", 1, 256, 0, 1},
        };
        for (Object[] c : chains) {
            CountingChain chain = new CountingChain((Integer) c[1], (Integer) c[2]);
            check.equal(((Integer) c[3]).intValue(), ConverterProbe.chain(chain, out), "chain of " + c[0]);
            check.equal(((Integer) c[4]).intValue(), chain.asked, "chain of " + c[0] + ": certificates asked for");
        }
        ConverterProbe.setMaxChainLength(40);
        CountingChain forty = new CountingChain(40, 0);
        check.equal(0, ConverterProbe.chain(forty, out), "40 certificates under a limit of 40");
        ConverterProbe.setMaxChainLength(0);
        check.equal(tooLong, ConverterProbe.chain(new CountingChain(40, 0), out), "40 certificates, default limit");
        Object[][] lists = {
            {"a million extensions", 1000000, BAD_PARAMETER, 0},
            {"257 extensions", 257, BAD_PARAMETER, 0},
            {"256 extensions, the limit", 256, 0, 256},
        };
        for (Object[] c : lists) {
            CountingExtensions list = new CountingExtensions((Integer) c[1]);
            check.equal(((Integer) c[2]).intValue(), ConverterProbe.extensions(list, out), "list of " + c[0]);
            check.equal(((Integer) c[3]).intValue(), list.asked, "list of " + c[0] + ": extensions asked for");
        }
    }

    private static void chainErrors() {
        byte[] der = b(0x30, 0x01, 0x00);
        Object[][] cases = {
            {"length past the array", new KRYN_Certificate(der, 4, 0, null)},
            {"huge length", new KRYN_Certificate(der, Integer.MAX_VALUE, 0, null)},
            {"negative length", new KRYN_Certificate(der, -1, 0, null)},
            {"null bytes with a length", new KRYN_Certificate(null, 10, 0, null)},
            {"CRL length past the array", new KRYN_Certificate(der, new KRYN_crlList(new KRYN_crl(b(1), 2, 0)))},
            {"huge CRL length", new KRYN_Certificate(der, new KRYN_crlList(new KRYN_crl(b(1), Integer.MAX_VALUE, 0)))},
            {"null CRL", new KRYN_Certificate(der, new KRYN_crlList(new KRYN_crl(b(1)), null))},
        };
        for (Object[] c : cases) {
            Object[] out = new Object[1];
            int rc = ConverterProbe.chain(new KRYN_CertChain(new KRYN_Certificate(der), (KRYN_Certificate) c[1]), out);
            check.equal(BAD_PARAMETER, rc, "chain " + c[0]);
            check.that(((String) out[0]).startsWith("cert flags=0 len=3 300100\n"), "chain " + c[0] + ": built part kept for release");
        }
        chain("null certificate", new KRYN_CertChain((KRYN_Certificate) null), BAD_PARAMETER, "cert flags=0 len=0 \n");
        chain("getCertificate throws", new LyingChain(), BAD_PARAMETER, "cert flags=0 len=1 11\ncert flags=0 len=0 \n");
        chain("getCertificate of the wrong type", new UntypedChain(), NOT_FOUND, "");
        chain("no accessors", "not a chain", NOT_FOUND, "");
    }

    private static void names(String what, Object list, int expectedRc, String expectedDump) {
        Object[] out = new Object[1];
        int rc = ConverterProbe.altNames(list, out);
        expect("alternative names " + what, rc, (String) out[0], expectedRc, expectedDump);
    }

    private static KRYN_AltName raw(int type, byte[] value) {
        return new KRYN_AltName((short) type, value);
    }

    private static void altNames() {
        byte[] odd = new byte[] {0, 'a', 0, 'b', 0x41};  // an odd last byte is dropped
        names("every kind", new KRYN_AltNameList(3,
                KRYN_AltName.text(KRYN_AltName.RFC822_NAME, "jane@example.test"),
                KRYN_AltName.text(KRYN_AltName.DNS_NAME, "www.example.test"),
                KRYN_AltName.text(KRYN_AltName.DIRECTORY_NAME, ".CN=Jane\u00e9.O=Example"),
                KRYN_AltName.text(KRYN_AltName.URI, "http://example.test/"),
                KRYN_AltName.ipAddress("10.0.0.1"),
                KRYN_AltName.ipAddress("fe80:0:0:0:0:0:0:1"),
                KRYN_AltName.ipAddress("FFFF:abcd:0:1:22:333:4444:0"),
                raw(KRYN_AltName.REGISTERED_ID, b(0x2A, 0x03)),
                raw(KRYN_AltName.DNS_NAME, odd)), 0,
                "list flags=3 count=9\n"
                + "name type=1 len=36 \"jane@example.test\"\n"
                + "name type=2 len=34 \"www.example.test\"\n"
                + "name type=4 len=40 \".CN=Jane\\u00E9.O=Example\"\n"
                + "name type=6 len=42 \"http://example.test/\"\n"
                + "name type=7 len=4 0A000001\n"
                + "name type=7 len=16 FE800000000000000000000000000001\n"
                + "name type=7 len=16 FFFFABCD000000010022033344440000\n"
                + "name type=8 len=2 2A03\n"
                + "name type=2 len=7 \"ab\"\n");
        names("null list", null, 0, "none\n");
        names("no names", new KRYN_AltNameList(4), 0, "list flags=4 count=0 detached\n");
        // A name of length 0 ends the conversion with an empty list flagged 1.
        names("a name of length 0", new KRYN_AltNameList(
                KRYN_AltName.text(KRYN_AltName.DNS_NAME, "a.test"), raw(KRYN_AltName.DNS_NAME, new byte[0]),
                KRYN_AltName.ipAddress("10.0.0.2")), 0, "list flags=1 count=0 detached\n");
        names("leading bytes of the value", new KRYN_AltNameList(
                new KRYN_AltName(KRYN_AltName.IP_ADDRESS, (short) 8, "10.0.0.1garbage".getBytes(StandardCharsets.US_ASCII))),
                0, "list flags=0 count=1\nname type=7 len=4 0A000001\n");
    }

    /** No getAltName accessor. */
    public static final class NoAccessorList {
        public int getFlags() { return 0; }

        public int getNumberOfNames() { return 1; }
    }

    /** As many names as it claims, all the same; or more than it has, when {@code real} is smaller. */
    public static final class CountedNames {
        private final int count, real;

        CountedNames(int count, int real) {
            this.count = count;
            this.real = real;
        }

        public int getFlags() { return 0; }

        public int getNumberOfNames() { return count; }

        public KRYN_AltName getAltName(int i) {
            if (i >= real) throw new IndexOutOfBoundsException("no name " + i);
            return KRYN_AltName.ipAddress("10.0.0.7");
        }
    }

    /** Claims more extensions than it has. */
    public static final class LyingExtensions {
        public int getNumberOfExtensions() { return 2; }

        public KRYN_Extension getExtension(int i) {
            if (i > 0) throw new IllegalStateException("no extension " + i);
            return new KRYN_Extension(b(0x30, 0x00));
        }
    }

    private static void altNameErrors() {
        // The record counts its names in 16 bits: one more is refused, not wrapped around.
        Object[] counted = new Object[1];
        check.equal(0, ConverterProbe.altNames(new CountedNames(65535, 65535), counted), "65535 names");
        check.that(((String) counted[0]).startsWith("list flags=0 count=65535\n"), "65535 names kept");
        check.equal(BAD_PARAMETER, ConverterProbe.altNames(new CountedNames(65536, 65536), counted), "65536 names");
        check.equal(BAD_PARAMETER, ConverterProbe.altNames(new CountedNames(Integer.MAX_VALUE, 1), counted),
                "huge name count");
        check.equal(BAD_PARAMETER, ConverterProbe.altNames(new CountedNames(3, 1), counted),
                "getAltName throws");
        exts("getExtension throws", new LyingExtensions(), BAD_PARAMETER, "ext flags=0 len=2 3000\next flags=0 len=0 \n");

        // Every bad address fails the list, also when a later address parses.
        String[][] bad = {
            {"10.0.0.256"}, {"256.0.0.1"}, {"10.0.0"}, {"10.0.0.1.5"}, {"10.0.0.1000"}, {"10..0.1"},
            {"fe80::1"}, {"fe80:0:0:0:0:0:0"}, {"fe80:0:0:0:0:0:0:10000"}, {"g:0:0:0:0:0:0:1"}, {" 10.0.0.1"},
            {"10.0.0.-1"}, {"0000:0000:0000:0000:0000:0000:0000:00001"}, {"1".repeat(300)}, {""},
        };
        for (String[] c : bad) {
            KRYN_AltName address = c[0].isEmpty() ? raw(KRYN_AltName.IP_ADDRESS, b(0, 0, 0)) : KRYN_AltName.ipAddress(c[0]);
            Object[] out = new Object[1];
            check.equal(BAD_IP, ConverterProbe.altNames(new KRYN_AltNameList(address), out),
                    "address \"" + c[0] + "\"");
            check.equal(BAD_IP, ConverterProbe.altNames(new KRYN_AltNameList(address, KRYN_AltName.ipAddress("10.0.0.1")),
                    out), "address \"" + c[0] + "\" before a good one");
            check.equal(BAD_IP, ConverterProbe.altNames(new KRYN_AltNameList(KRYN_AltName.ipAddress("10.0.0.1"), address),
                    out), "address \"" + c[0] + "\" after a good one");
        }
        // 39 characters is the longest address text.
        names("longest address text", new KRYN_AltNameList(KRYN_AltName.ipAddress("0000:0000:0000:0000:0000:0000:0000:0001")),
                0, "list flags=0 count=1\nname type=7 len=16 00000000000000000000000000000001\n");
        // Zero bytes in the text are skipped, as in a UTF-16 text of the address.
        names("address with zero bytes", new KRYN_AltNameList(
                raw(KRYN_AltName.IP_ADDRESS, "10.0.0.9".getBytes(StandardCharsets.UTF_16BE))),
                0, "list flags=0 count=1\nname type=7 len=4 0A000009\n");

        Object[] out = new Object[1];
        check.equal(BAD_PARAMETER, ConverterProbe.altNames(new KRYN_AltNameList(
                new KRYN_AltName(KRYN_AltName.DNS_NAME, (short) 100, b('a', 'b'))), out), "name length past the array");
        check.equal(BAD_PARAMETER, ConverterProbe.altNames(new KRYN_AltNameList(
                new KRYN_AltName(KRYN_AltName.DNS_NAME, (short) 4, null)), out), "null name value with a length");
        check.equal(BAD_PARAMETER, ConverterProbe.altNames(new KRYN_AltNameList(
                KRYN_AltName.ipAddress("10.0.0.1"), null), out), "null name");
        check.equal(NOT_FOUND, ConverterProbe.altNames(new NoAccessorList(), out), "list without getAltName");
        check.equal(NOT_FOUND, ConverterProbe.altNames(Integer.valueOf(3), out), "not a list");
    }

    private static void exts(String what, Object list, int expectedRc, String expectedDump) {
        Object[] out = new Object[1];
        int rc = ConverterProbe.extensions(list, out);
        expect("extensions " + what, rc, (String) out[0], expectedRc, expectedDump);
    }

    private static void extensions() {
        byte[] ku = b(0x30, 0x0E, 0x06, 0x03, 0x55, 0x1D, 0x0F, 0x01, 0x01, 0xFF, 0x04, 0x04, 0x03, 0x02, 0x07, 0x80);
        exts("in order", new KRYN_ExtensionList(new KRYN_Extension(ku), new KRYN_Extension(7, 3, b(0x30, 0x01, 0x00, 0xEE)),
                new KRYN_Extension(2, 0, null)), 0,
                "ext flags=0 len=16 300E0603551D0F0101FF0404030207 80\n".replace(" 80", "80")
                + "ext flags=7 len=3 300100\n"
                + "ext flags=2 len=0 \n");
        exts("null list", null, 0, "none\n");
        exts("no extensions", new KRYN_ExtensionList(), 0, "none\n");
        exts("length past the array", new KRYN_ExtensionList(new KRYN_Extension(ku), new KRYN_Extension(0, 17, ku)),
                BAD_PARAMETER, "ext flags=0 len=16 300E0603551D0F0101FF040403020780\next flags=0 len=0 \n");
        exts("huge length", new KRYN_ExtensionList(new KRYN_Extension(0, Integer.MAX_VALUE, ku)), BAD_PARAMETER,
                "ext flags=0 len=0 \n");
        exts("negative length", new KRYN_ExtensionList(new KRYN_Extension(0, -5, ku)), BAD_PARAMETER,
                "ext flags=0 len=0 \n");
        exts("null extension", new KRYN_ExtensionList((KRYN_Extension) null), BAD_PARAMETER, "ext flags=0 len=0 \n");
        exts("not a list", "x", NOT_FOUND, "none\n");
    }

    /** One DER element: identifier and contents. */
    private static final class Tlv {
        final int tag;
        final byte[] contents;

        Tlv(int tag, byte[] contents) {
            this.tag = tag;
            this.contents = contents;
        }
    }

    /** The elements that fill {@code der} one after another (definite lengths only). */
    private static List<Tlv> elements(byte[] der) {
        List<Tlv> out = new ArrayList<>();
        int at = 0;
        while (at < der.length) {
            int tag = der[at++] & 0xFF;
            int length = der[at++] & 0xFF;
            if (length > 0x80) {
                int octets = length - 0x80;
                length = 0;
                for (int i = 0; i < octets; i++) length = (length << 8) | (der[at++] & 0xFF);
            }
            out.add(new Tlv(tag, Arrays.copyOfRange(der, at, at + length)));
            at += length;
        }
        return out;
    }

    /**
     * Converted lists handed to the subject-alternative-names encoder: every
     * kind of name comes out as the GeneralName the Java caller meant.
     */
    private static void encodedAltNames() {
        KRYN_AltNameList list = new KRYN_AltNameList(
                KRYN_AltName.text(KRYN_AltName.RFC822_NAME, "jane@example.test"),
                KRYN_AltName.text(KRYN_AltName.DNS_NAME, "www.example.test"),
                KRYN_AltName.text(KRYN_AltName.DIRECTORY_NAME, ".CN=Jane.O=Example"),
                KRYN_AltName.text(KRYN_AltName.URI, "http://example.test/"),
                KRYN_AltName.ipAddress("10.0.0.1"),
                KRYN_AltName.ipAddress("fe80:0:0:0:0:0:0:1"),
                raw(KRYN_AltName.REGISTERED_ID, b(0x2A, 0x03, 0x04)));
        for (int flags : new int[] {0, 2}) {
            Object[] out = new Object[1];
            check.equal(0, ConverterProbe.encodeAltNames(list, flags, out), "encoded names, flags " + flags);
            if (!(out[0] instanceof byte[])) {
                check.that(false, "encoded names: no extension");
                continue;
            }
            List<Tlv> ext = elements(elements((byte[]) out[0]).get(0).contents);
            check.that(Arrays.equals(b(0x55, 0x1D, 0x11), ext.get(0).contents), "extension OID");
            check.equal(flags == 2 ? 3 : 2, ext.size(), "critical marked only when asked");
            List<Tlv> names = elements(elements(ext.get(ext.size() - 1).contents).get(0).contents);
            check.equal(7, names.size(), "encoded name count");
            if (names.size() != 7) continue;
            check.equal(0x81, names.get(0).tag, "rfc822Name tag");
            check.equal("jane@example.test", new String(names.get(0).contents, StandardCharsets.US_ASCII), "rfc822Name");
            check.equal(0x82, names.get(1).tag, "dNSName tag");
            check.equal("www.example.test", new String(names.get(1).contents, StandardCharsets.US_ASCII), "dNSName");
            check.equal(0xA4, names.get(2).tag, "directoryName tag");
            check.equal("O=Example,CN=Jane", new X500Principal(names.get(2).contents).getName(), "directoryName");
            check.equal(0x86, names.get(3).tag, "URI tag");
            check.equal("http://example.test/", new String(names.get(3).contents, StandardCharsets.US_ASCII), "URI");
            check.equal(0x87, names.get(4).tag, "IPv4 tag");
            check.that(Arrays.equals(b(10, 0, 0, 1), names.get(4).contents), "IPv4 address bytes");
            check.that(Arrays.equals(b(0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), names.get(5).contents),
                    "IPv6 address bytes");
            check.equal(0x88, names.get(6).tag, "registeredID tag");
            check.that(Arrays.equals(b(0x2A, 0x03, 0x04), names.get(6).contents),
                    "registeredID carries its own bytes only: " + Arrays.toString(names.get(6).contents));
        }
        // A bad address never reaches the encoder as an empty name.
        check.equal(BAD_IP, ConverterProbe.encodeAltNames(new KRYN_AltNameList(KRYN_AltName.ipAddress("10.0.0.256"),
                KRYN_AltName.ipAddress("10.0.0.1")), 0, new Object[1]), "encoded names with a bad address");
    }
}
