package org.krynt.security.japi.pki;

/**
 * Verification: whole chains with revocation checking, one certificate
 * against its issuer, issuer/subject name matches, signatures and the match of
 * a wrapped private key with its certificate. No context is needed; every call
 * may run on many threads at once. Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTverify {
    /** Verify flag: skip the checks of each certificate against its issuer. */
    public static final int DONT_CHECK_CERTIFICATE = 0x1;
    /** Verify flag: skip revocation checking (CRLs and OCSP). */
    public static final int DONT_CHECK_REVOCATION = 0x2;
    /** Verify flag: do not check the validity period of the root. */
    public static final int DONT_CHECK_ROOT_VALIDITY = 0x100;

    /** Signature algorithm type: MD2 with RSA. */
    public static final int SIG_ALG_MD2_RSA = 1;
    /** Signature algorithm type: MD5 with RSA. */
    public static final int SIG_ALG_MD5_RSA = 2;
    /** Signature algorithm type: SHA-1 with RSA. */
    public static final int SIG_ALG_SHA1_RSA = 4;
    /** Signature algorithm type: SHA-256 with RSA. */
    public static final int SIG_ALG_SHA256_RSA = 8;
    /** Signature algorithm type: SHA-384 with RSA. */
    public static final int SIG_ALG_SHA384_RSA = 16;
    /** Signature algorithm type: SHA-512 with RSA. */
    public static final int SIG_ALG_SHA512_RSA = 32;
    // The other signature algorithm types are whole values (compare them
    // whole, never as bits), as in krynt_x509.h; the natives pass them
    // through unchanged.
    /** Signature algorithm type: ECDSA with SHA-256. */
    public static final int SIG_ALG_ECDSA_SHA256 = 0x1000;
    /** Signature algorithm type: ECDSA with SHA-384. */
    public static final int SIG_ALG_ECDSA_SHA384 = 0x2000;
    /** Signature algorithm type: ECDSA with SHA-512. */
    public static final int SIG_ALG_ECDSA_SHA512 = 0x3000;
    /** Signature algorithm type: RSASSA-PSS with SHA-256, MGF1 with SHA-256, a 32-octet salt. */
    public static final int SIG_ALG_PSS_SHA256 = 0x4000;
    /** Signature algorithm type: RSASSA-PSS with SHA-384, MGF1 with SHA-384, a 48-octet salt. */
    public static final int SIG_ALG_PSS_SHA384 = 0x5000;
    /** Signature algorithm type: RSASSA-PSS with SHA-512, MGF1 with SHA-512, a 64-octet salt. */
    public static final int SIG_ALG_PSS_SHA512 = 0x6000;
    /** Signature algorithm type: RSASSA-PSS with parameters other than the three sets above. */
    public static final int SIG_ALG_RSA_PSS = 0x7000;
    /** Signature algorithm type: Ed25519. */
    public static final int SIG_ALG_ED25519 = 0x8000;
    /** Signature algorithm type: Ed448. */
    public static final int SIG_ALG_ED448 = 0x9000;
    /** Signature algorithm type: DSA with SHA-1 (verification only). */
    public static final int SIG_ALG_DSA_SHA1 = 0xA000;
    /** Signature algorithm type: DSA with SHA-256 (verification only). */
    public static final int SIG_ALG_DSA_SHA256 = 0xB000;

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
     * {@code unused} is not read. The times are 32-bit seconds since 1970 UTC
     * ({@code 0x7FFFFFFF} past 2038), as the library's verification records
     * hold them.
     *
     * @param chain the chain, end entity first
     * @param flags the verify flags of this class, or 0
     * @param crlReason an {@link IntHolder} for the CRL reason code of a revocation
     * @param reserved an {@link IntHolder} that receives 0
     * @param revocationTime an {@link IntHolder} for the revocation time of a revoked certificate
     * @param invalidityTime an {@link IntHolder} for its invalidity date
     * @param unused not read (may be null)
     * @param invalidityReason an {@link IntHolder} for the first invalid certificate's reason (a
     *     {@code KRYN_REASON_} value, see {@link KRYNTCodes#reasonName})
     * @return 0 when the chain is valid; {@code KRYN_E_CERT_INVALID}, a converter's or the library's code
     */
    public static native int nativeVerifyCertificateChain(Object chain, int flags, Object crlReason,
            Object reserved, Object revocationTime, Object invalidityTime, Object unused,
            Object invalidityReason);

    /**
     * Checks one DER certificate against its DER issuer; the first failure's
     * reason goes to {@code invalidityReason}. {@code unused} is not read;
     * {@code last} receives 0.
     *
     * @param issuerCertificate the issuer's DER certificate
     * @param subjectCertificate the subject's DER certificate
     * @param unused not read (may be null)
     * @param invalidityReason an {@link IntHolder} for the first failure's {@code KRYN_REASON_} value,
     *     written whatever the result
     * @param last an {@link IntHolder} that receives 0
     * @return 0 when the subject checks out under the issuer; {@code KRYN_E_CERT_INVALID} or the library's code
     */
    public static native int nativeVerifyCertificate(byte[] issuerCertificate, byte[] subjectCertificate,
            byte[] unused, Object invalidityReason, Object last);

    /**
     * Whether the subject names the issuer (and, where both are present, its authority key identifier is the
     * issuer's subject key identifier).
     *
     * @param issuerCertificate the issuer's DER certificate
     * @param subjectCertificate the subject's DER certificate
     * @return 0 when it does, {@code KRYN_E_NAME_MISMATCH} (-1232) when not, or a decoding code
     */
    public static native int nativeVerifyIssuerSubjectNameMatch(byte[] issuerCertificate,
            byte[] subjectCertificate);

    /**
     * Checks a signature over data under a certificate's public key.
     *
     * @param data the signed bytes
     * @param algorithm the signature algorithm type, a {@code SIG_ALG_} constant of this class
     * @param signature the signature value
     * @param certificate the signer's DER certificate
     * @return 0 when {@code signature} signs {@code data}; the library's or the provider's code otherwise
     *     ({@code VXSX_E_SIGNATURE_INVALID} for a signature that does not verify)
     */
    public static native int nativeVerifySignatureWithCertificate(byte[] data, int algorithm, byte[] signature,
            byte[] certificate);

    /**
     * Whether a wrapped private key belongs to a certificate's public key, shown by signing a fixed message
     * and verifying the signature.
     *
     * @param certificate the DER certificate
     * @param wrappedKey the private key wrapped under the provider's storage key
     * @return 0 when they form a pair; {@code KRYN_E_NO_MATCHING_KEY} when not; the provider's code
     */
    public static native int nativeVerifyCertificatePrivateKeyAgreement(byte[] certificate, byte[] wrappedKey);
}
