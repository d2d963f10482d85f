package org.krynt.security.japi.pki;

/**
 * Certificate decoding and extension queries through a certificate context.
 *
 * <p>A context is an {@code int} handle of the library's handle table; a freed
 * or stale handle gives {@code KRYN_E_BAD_HANDLE} (-1272). One context is used
 * by one thread at a time. Conventions for results and out-arguments are those
 * of {@link KRYNToolbox}. Times are 32-bit seconds since 1970 UTC.
 */
public final class KRYNTx509 {
    static {
        NativeLibrary.load();
    }

    private KRYNTx509() {}

    public static native int x509CreateContext(Object handle);

    public static native void x509FreeContext(int handle);

    public static native int x509DecodeCertificate(int handle, byte[] certificate, Object[] unsignedCertificate,
            Object[] signature, Object[] serialNumber, Object[] modulus, Object[] exponent,
            Object[] keyAlgorithmOID, Object[] signatureAlgorithmOID, Object[] subject, Object[] issuer,
            Object startTime, Object endTime, Object extensionCount, Object version, Object keySize);

    public static native int x509GetExtensionData(int handle, int index, Object type, Object[] oid,
            Object critical, Object[] encoding);

    public static native int x509BasicConstraintsInfo(int handle, Object cA, Object pathLength);

    public static native int x509KeyUsageInfo(int handle, Object keyUsage);

    /**
     * The vendor security-attributes extension. Returns 0 with every output, 1
     * (the extension is critical) with no output, or a negative code.
     */
    public static native int x509DrellinExtensionInfo(int handle, Object[] version, Object[] uri,
            Object keyQualityFlag, Object kqCompusecCriteria, Object kqCompusecRating, Object kqCryptoCriteria,
            Object kqCryptoRating, Object kqKeyStorage, Object cryptoProcessFlag, Object cpCompusecCriteria,
            Object cpCompusecRating, Object cpCryptoCriteria, Object cpCryptoRating, Object cpKeyStorage,
            Object certificateClass, Object[] rootLabel, Object[] enterpriseLabel, Object[] registryLabel);

    public static native int x509SubjectAltNamesInfo(int handle, Object count);

    public static native int x509SubjectAltName(int handle, int index, Object type, Object[] raw, Object[] text);

    public static native int x509IssuerAltNamesInfo(int handle, Object count);

    public static native int x509IssuerAltName(int handle, int index, Object type, Object[] raw, Object[] text);

    public static native int x509CRLDistributionPointsInfo(int handle, Object count);

    public static native int x509CRLDistributionPoint(int handle, int index, Object flags, Object fullNameType,
            Object[] fullName, Object[] fullNameText, Object[] relativeName, Object reasons, Object crlIssuerType,
            Object[] crlIssuer, Object[] crlIssuerText);

    public static native int x509AIAInfo(int handle, Object count);

    public static native int x509AIA(int handle, int index, Object method, Object type, Object[] raw,
            Object[] text);

    public static native int x509ExtendedKeyUsageInfo(int handle, Object count);

    public static native int x509ExtendedKeyUsage(int handle, int index, Object usageBit, Object[] oid);

    public static native int x509CertificatePoliciesInfo(int handle, Object count);

    public static native int x509CertificatePolicy(int handle, int index, Object[] oid, Object qualifierCount);

    public static native int x509PolicyQualifier(int handle, int index, Object qualifierType, Object[] cps,
            Object[] cpsText, Object organizationTag, Object[] organization, Object[] organizationText,
            Object noticeNumberCount, Object explicitTextTag, Object[] explicitText, Object[] explicitTextText);

    public static native int x509NoticeNumber(int handle, int index, Object[] number, Object[] numberText);
}
