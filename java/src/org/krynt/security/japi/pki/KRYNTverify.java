package org.krynt.security.japi.pki;

/**
 * Verification: whole chains with revocation checking, one certificate
 * against its issuer, issuer/subject name matches, signatures and the match of
 * a wrapped private key with its certificate. No context is needed; every call
 * may run on many threads at once. Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTverify {
    /** Verify flags. */
    public static final int DONT_CHECK_CERTIFICATE = 0x1;
    public static final int DONT_CHECK_REVOCATION = 0x2;
    public static final int DONT_CHECK_ROOT_VALIDITY = 0x100;

    /** Signature algorithm types (all with RSA). */
    public static final int SIG_ALG_MD2_RSA = 1;
    public static final int SIG_ALG_MD5_RSA = 2;
    public static final int SIG_ALG_SHA1_RSA = 4;
    public static final int SIG_ALG_SHA256_RSA = 8;
    public static final int SIG_ALG_SHA384_RSA = 16;
    public static final int SIG_ALG_SHA512_RSA = 32;

    static {
        NativeLibrary.load();
    }

    private KRYNTverify() {}

    /**
     * Verifies a chain, end entity first ({@link KRYN_CertChain} or any object
     * with {@code getNumberOfCertificates()} and {@code getCertificate(int)}),
     * with CRL and OCSP revocation checking through the process-wide CRL
     * cache. The five int outputs (CRL reason, a reserved word that receives
     * 0, revocation and invalidity times, invalidity reason) are written
     * whatever the result, so a failed verification still reports its reason.
     * A null or empty chain is {@code KRYN_E_BAD_PARAMETER}.
     * {@code unused} is not read.
     */
    public static native int nativeVerifyCertificateChain(Object chain, int flags, Object crlReason,
            Object reserved, Object revocationTime, Object invalidityTime, Object unused,
            Object invalidityReason);

    /**
     * Checks one DER certificate against its DER issuer; the first failure's
     * reason goes to {@code invalidityReason}. {@code unused} is not read;
     * {@code last} receives 0.
     */
    public static native int nativeVerifyCertificate(byte[] issuerCertificate, byte[] subjectCertificate,
            byte[] unused, Object invalidityReason, Object last);

    /** 0 when the subject names the issuer, {@code KRYN_E_NAME_MISMATCH} (-1232) when not. */
    public static native int nativeVerifyIssuerSubjectNameMatch(byte[] issuerCertificate,
            byte[] subjectCertificate);

    /** 0 when {@code signature} signs {@code data} under the certificate's key, with algorithm type {@code algorithm}. */
    public static native int nativeVerifySignatureWithCertificate(byte[] data, int algorithm, byte[] signature,
            byte[] certificate);

    /** 0 when the wrapped private key belongs to the certificate's public key. */
    public static native int nativeVerifyCertificatePrivateKeyAgreement(byte[] certificate, byte[] wrappedKey);
}
