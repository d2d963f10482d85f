package org.krynt.security.japi.pki;

/**
 * One certificate of a chain handed to {@link KRYNTverify#nativeVerifyCertificateChain}:
 * the DER bytes, the caller's flags (carried, not consulted by verification)
 * and an optional list of CRLs (carried likewise). The native side copies the
 * first {@link #getCertLen} bytes of {@link #getCert}; a length larger than
 * the array (or negative) is refused with {@code KRYN_E_BAD_PARAMETER}.
 */
public final class KRYN_Certificate {
    private final byte[] cert;
    private final int certLen;
    private final int flags;
    private final KRYN_crlList crls;

    /**
     * The whole array, flags 0, no CRLs.
     *
     * @param cert the DER certificate
     */
    public KRYN_Certificate(byte[] cert) {
        this(cert, null);
    }

    /**
     * The whole array, flags 0, with CRLs.
     *
     * @param cert the DER certificate
     * @param crls the CRLs carried with it (may be null)
     */
    public KRYN_Certificate(byte[] cert, KRYN_crlList crls) {
        this(cert, cert == null ? 0 : cert.length, 0, crls);
    }

    /**
     * The first {@code certLen} bytes of {@code cert}.
     *
     * @param cert the array holding the DER certificate
     * @param certLen the number of bytes to use
     * @param flags the caller's flags
     * @param crls the CRLs carried with it (may be null)
     */
    public KRYN_Certificate(byte[] cert, int certLen, int flags, KRYN_crlList crls) {
        this.cert = cert;
        this.certLen = certLen;
        this.flags = flags;
        this.crls = crls;
    }

    /**
     * The certificate's bytes.
     *
     * @return the array given to the constructor (not a copy)
     */
    public byte[] getCert() { return cert; }

    /**
     * How many bytes of {@link #getCert} the certificate uses.
     *
     * @return the length in bytes
     */
    public int getCertLen() { return certLen; }

    /**
     * The caller's flags.
     *
     * @return the flags given to the constructor
     */
    public int getFlags() { return flags; }

    /**
     * The CRLs carried with the certificate.
     *
     * @return the list, or null
     */
    public KRYN_crlList getCRLList() { return crls; }
}
