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

    /**
     * The whole array, flags 0.
     *
     * @param crl the DER CRL
     */
    public KRYN_crl(byte[] crl) {
        this(crl, crl == null ? 0 : crl.length, 0);
    }

    /**
     * The first {@code crlLen} bytes of {@code crl}, with the caller's flags.
     *
     * @param crl the array holding the DER CRL
     * @param crlLen the number of bytes to use
     * @param flags the caller's flags
     */
    public KRYN_crl(byte[] crl, int crlLen, int flags) {
        this.crl = crl;
        this.crlLen = crlLen;
        this.flags = flags;
    }

    /**
     * The CRL's bytes.
     *
     * @return the array given to the constructor (not a copy)
     */
    public byte[] getCrl() { return crl; }

    /**
     * How many bytes of {@link #getCrl} the CRL uses.
     *
     * @return the length in bytes
     */
    public int getCrlLen() { return crlLen; }

    /**
     * The caller's flags.
     *
     * @return the flags given to the constructor
     */
    public int getFlags() { return flags; }
}
