package org.krynt.security.japi.pki;

/**
 * One complete DER Extension (SEQUENCE { extnID, critical, extnValue }) to
 * place into a certificate. The native side copies the first
 * {@link #getLength} bytes of {@link #getByteArray}; a length larger than the
 * array (or negative) is refused with {@code KRYN_E_BAD_PARAMETER}.
 */
public final class KRYN_Extension {
    private final int flags;
    private final int length;
    private final byte[] der;

    /**
     * The whole array, flags 0.
     *
     * @param der the DER Extension
     */
    public KRYN_Extension(byte[] der) {
        this(0, der == null ? 0 : der.length, der);
    }

    /**
     * The first {@code length} bytes of {@code der}, with the caller's flags.
     *
     * @param flags the caller's flags
     * @param length the number of bytes to use
     * @param der the array holding the DER Extension
     */
    public KRYN_Extension(int flags, int length, byte[] der) {
        this.flags = flags;
        this.length = length;
        this.der = der;
    }

    /**
     * The caller's flags.
     *
     * @return the flags given to the constructor
     */
    public int getFlags() { return flags; }

    /**
     * How many bytes of {@link #getByteArray} the extension uses.
     *
     * @return the length in bytes
     */
    public int getLength() { return length; }

    /**
     * The extension's bytes.
     *
     * @return the array given to the constructor (not a copy)
     */
    public byte[] getByteArray() { return der; }
}
