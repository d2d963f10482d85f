package org.krynt.security.japi.pki;

/**
 * One DER CRL carried with a certificate of a chain. The native side copies
 * the first {@link #getCrlLen} bytes of {@link #getCrl}; a length larger than
 * the array (or negative) is refused with {@code KRYN_E_BAD_PARAMETER}.
 */
public final class KRYN_crl {
    private final byte[] crl;
    private final int crlLen;
    private final int flags;

    /** The whole array, flags 0. */
    public KRYN_crl(byte[] crl) {
        this(crl, crl == null ? 0 : crl.length, 0);
    }

    /** The first {@code crlLen} bytes of {@code crl}, with the caller's flags. */
    public KRYN_crl(byte[] crl, int crlLen, int flags) {
        this.crl = crl;
        this.crlLen = crlLen;
        this.flags = flags;
    }

    public byte[] getCrl() { return crl; }

    public int getCrlLen() { return crlLen; }

    public int getFlags() { return flags; }
}
