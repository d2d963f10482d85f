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

    /** The whole array, flags 0, no CRLs. */
    public KRYN_Certificate(byte[] cert) {
        this(cert, null);
    }

    /** The whole array, flags 0, with the given CRLs (may be null). */
    public KRYN_Certificate(byte[] cert, KRYN_crlList crls) {
        this(cert, cert == null ? 0 : cert.length, 0, crls);
    }

    /** The first {@code certLen} bytes of {@code cert}. */
    public KRYN_Certificate(byte[] cert, int certLen, int flags, KRYN_crlList crls) {
        this.cert = cert;
        this.certLen = certLen;
        this.flags = flags;
        this.crls = crls;
    }

    public byte[] getCert() { return cert; }

    public int getCertLen() { return certLen; }

    public int getFlags() { return flags; }

    /** The CRLs, or null. */
    public KRYN_crlList getCRLList() { return crls; }
}
