package org.krynt.security.japi.pki;

/**
 * Certificate decoding and extension queries through a certificate context.
 *
 * <p>A context is an {@code int} handle of the library's handle table; a freed
 * or stale handle gives {@code KRYN_E_BAD_HANDLE} (-1272). One context is used
 * by one thread at a time. Conventions for results and out-arguments are those
 * of {@link KRYNToolbox}. Times are seconds since 1970 UTC: 32-bit in
 * {@link #x509DecodeCertificate} ({@code 0x7FFFFFFF} for any time past
 * 2038-01-19), 64-bit and exact in {@link #x509DecodeCertificate64}.
 *
 * <p>Extension and list queries read the certificate decoded last. Codes of
 * the list queries: {@code KRYN_E_NOT_PRESENT} when the certificate has no
 * such extension, {@code KRYN_E_BAD_PARAMETER} for an index past the end.
 * Alternative names and the names of distribution points and access
 * descriptions come as their GeneralName choice (the
 * {@code KRYN_AltName} constants), their contents bytes and their text (none
 * for choices without one); a text that starts with "#" is the hexadecimal
 * form of a name whose bytes hold a 0.
 */
public final class KRYNTx509 {
    static {
        NativeLibrary.load();
    }

    private KRYNTx509() {}

    /**
     * Creates a certificate context.
     *
     * @param handle a holder ({@link IntHolder}) that receives the new context's handle
     * @return 0, or {@code KRYN_E_NO_MEMORY}; {@code KRYN_E_HOLDER_INT} when the holder cannot take the
     *     handle (the context is then freed again)
     */
    public static native int x509CreateContext(Object handle);

    /**
     * Frees a certificate context and everything it handed out; a freed or unknown handle is ignored.
     *
     * @param handle the context's handle
     */
    public static native void x509FreeContext(int handle);

    /**
     * Decodes one DER certificate into the context; on failure nothing is written.
     *
     * @param handle the context's handle
     * @param certificate the DER certificate (bytes after it are ignored)
     * @param unsignedCertificate {@code [0]} receives the TBSCertificate, the signed bytes
     * @param signature {@code [0]} receives the signature value
     * @param serialNumber {@code [0]} receives the serial number's INTEGER contents as encoded
     * @param modulus {@code [0]} receives the RSA modulus
     * @param exponent {@code [0]} receives the RSA public exponent
     * @param keyAlgorithmOID {@code [0]} receives the key algorithm's OID text, as "{1 2 840 113549 1 1 1}"
     * @param signatureAlgorithmOID {@code [0]} receives the signature algorithm's OID text
     * @param subject {@code [0]} receives the subject as typed-name text
     * @param issuer {@code [0]} receives the issuer as typed-name text
     * @param startTime an {@link IntHolder} for notBefore, 32-bit seconds ({@code 0x7FFFFFFF} past 2038)
     * @param endTime an {@link IntHolder} for notAfter, likewise
     * @param extensionCount an {@link IntHolder} for the number of extensions
     * @param version an {@link IntHolder} for the version (2 for a v3 certificate)
     * @param keySize an {@link IntHolder} for the key size in bits
     * @return 0, or the decoder's code (nothing is written then)
     * @see #x509DecodeCertificate64
     */
    public static native int x509DecodeCertificate(int handle, byte[] certificate, Object[] unsignedCertificate,
            Object[] signature, Object[] serialNumber, Object[] modulus, Object[] exponent,
            Object[] keyAlgorithmOID, Object[] signatureAlgorithmOID, Object[] subject, Object[] issuer,
            Object startTime, Object endTime, Object extensionCount, Object version, Object keySize);

    /**
     * {@link #x509DecodeCertificate} with 64-bit times: the same outputs, notBefore and notAfter as seconds
     * since 1970 UTC in {@link LongHolder}s, exact past 2038 (a certificate that ends in 2099 ends in 2099).
     *
     * @param handle the context's handle
     * @param certificate the DER certificate (bytes after it are ignored)
     * @param unsignedCertificate {@code [0]} receives the TBSCertificate, the signed bytes
     * @param signature {@code [0]} receives the signature value
     * @param serialNumber {@code [0]} receives the serial number's INTEGER contents as encoded
     * @param modulus {@code [0]} receives the RSA modulus
     * @param exponent {@code [0]} receives the RSA public exponent
     * @param keyAlgorithmOID {@code [0]} receives the key algorithm's OID text, as "{1 2 840 113549 1 1 1}"
     * @param signatureAlgorithmOID {@code [0]} receives the signature algorithm's OID text
     * @param subject {@code [0]} receives the subject as typed-name text
     * @param issuer {@code [0]} receives the issuer as typed-name text
     * @param startTime a {@link LongHolder} for notBefore
     * @param endTime a {@link LongHolder} for notAfter
     * @param extensionCount an {@link IntHolder} for the number of extensions
     * @param version an {@link IntHolder} for the version (2 for a v3 certificate)
     * @param keySize an {@link IntHolder} for the key size in bits
     * @return 0, or the decoder's code (nothing is written then)
     */
    public static native int x509DecodeCertificate64(int handle, byte[] certificate, Object[] unsignedCertificate,
            Object[] signature, Object[] serialNumber, Object[] modulus, Object[] exponent,
            Object[] keyAlgorithmOID, Object[] signatureAlgorithmOID, Object[] subject, Object[] issuer,
            Object startTime, Object endTime, Object extensionCount, Object version, Object keySize);

    /**
     * The extension at position {@code index} of the walk, which runs from the certificate's last extension
     * to its first. Past the end: type 0 with no OID and encoding, not critical, and still 0.
     *
     * @param handle the context's handle
     * @param index the position, from the last extension
     * @param type an {@link IntHolder} for the extension's {@code KRYN_EXT_} type
     * @param oid {@code [0]} receives the OID text
     * @param critical a {@link BooleanHolder} for the critical flag
     * @param encoding {@code [0]} receives the whole DER Extension element
     * @return 0, or the library's code
     */
    public static native int x509GetExtensionData(int handle, int index, Object type, Object[] oid,
            Object critical, Object[] encoding);

    /**
     * The basic constraints of the certificate.
     *
     * @param handle the context's handle
     * @param cA a {@link BooleanHolder} for the cA flag
     * @param pathLength an {@link IntHolder} for pathLenConstraint, 0xFFFFFFFF (-1) when absent
     * @return 0, or {@code KRYN_E_BAD_HANDLE}
     */
    public static native int x509BasicConstraintsInfo(int handle, Object cA, Object pathLength);

    /**
     * The key usage of the certificate.
     *
     * @param handle the context's handle
     * @param keyUsage a {@link ShortHolder} for the {@code KRYN_KU_} bits
     * @return 0, or the library's code
     */
    public static native int x509KeyUsageInfo(int handle, Object keyUsage);

    /**
     * The vendor security-attributes extension. Returns 0 with every output, 1
     * (the extension is critical) with no output, or a negative code.
     *
     * @param handle the context's handle
     * @param version {@code [0]} receives the version text
     * @param uri {@code [0]} receives the URI text
     * @param keyQualityFlag a {@link BooleanHolder}: the key-quality part is present
     * @param kqCompusecCriteria a {@link ShortHolder} for the key quality's computer-security criteria
     * @param kqCompusecRating a {@link ShortHolder} for its computer-security rating
     * @param kqCryptoCriteria a {@link ShortHolder} for its cryptographic criteria
     * @param kqCryptoRating a {@link ShortHolder} for its cryptographic rating
     * @param kqKeyStorage a {@link ShortHolder} for its key storage
     * @param cryptoProcessFlag a {@link BooleanHolder}: the crypto-process part is present
     * @param cpCompusecCriteria a {@link ShortHolder} for the crypto process's computer-security criteria
     * @param cpCompusecRating a {@link ShortHolder} for its computer-security rating
     * @param cpCryptoCriteria a {@link ShortHolder} for its cryptographic criteria
     * @param cpCryptoRating a {@link ShortHolder} for its cryptographic rating
     * @param cpKeyStorage a {@link ShortHolder} for its key storage
     * @param certificateClass a {@link ShortHolder} for the certificate class
     * @param rootLabel {@code [0]} receives the root label's bytes
     * @param enterpriseLabel {@code [0]} receives the enterprise label's bytes
     * @param registryLabel {@code [0]} receives the registry label's bytes
     * @return 0, 1, or a negative code
     */
    public static native int x509DrellinExtensionInfo(int handle, Object[] version, Object[] uri,
            Object keyQualityFlag, Object kqCompusecCriteria, Object kqCompusecRating, Object kqCryptoCriteria,
            Object kqCryptoRating, Object kqKeyStorage, Object cryptoProcessFlag, Object cpCompusecCriteria,
            Object cpCompusecRating, Object cpCryptoCriteria, Object cpCryptoRating, Object cpKeyStorage,
            Object certificateClass, Object[] rootLabel, Object[] enterpriseLabel, Object[] registryLabel);

    /**
     * The number of subject alternative names.
     *
     * @param handle the context's handle
     * @param count an {@link IntHolder} for the number
     * @return 0, or a code of the list queries
     */
    public static native int x509SubjectAltNamesInfo(int handle, Object count);

    /**
     * One subject alternative name.
     *
     * @param handle the context's handle
     * @param index the name's position, from 0
     * @param type an {@link IntHolder} for the GeneralName choice
     * @param raw {@code [0]} receives the contents bytes
     * @param text {@code [0]} receives the text form
     * @return 0, or a code of the list queries
     */
    public static native int x509SubjectAltName(int handle, int index, Object type, Object[] raw, Object[] text);

    /**
     * The number of issuer alternative names.
     *
     * @param handle the context's handle
     * @param count an {@link IntHolder} for the number
     * @return 0, or a code of the list queries
     */
    public static native int x509IssuerAltNamesInfo(int handle, Object count);

    /**
     * One issuer alternative name.
     *
     * @param handle the context's handle
     * @param index the name's position, from 0
     * @param type an {@link IntHolder} for the GeneralName choice
     * @param raw {@code [0]} receives the contents bytes
     * @param text {@code [0]} receives the text form
     * @return 0, or a code of the list queries
     */
    public static native int x509IssuerAltName(int handle, int index, Object type, Object[] raw, Object[] text);

    /**
     * The number of CRL distribution points.
     *
     * @param handle the context's handle
     * @param count an {@link IntHolder} for the number
     * @return 0, or a code of the list queries
     */
    public static native int x509CRLDistributionPointsInfo(int handle, Object count);

    /**
     * One CRL distribution point; outputs of absent fields are left as they are.
     *
     * @param handle the context's handle
     * @param index the point's position, from 0
     * @param flags an {@link IntHolder} for the point's {@code KRYN_DP_} flags
     * @param fullNameType an {@link IntHolder} for the GeneralName choice of the full name's first name
     * @param fullName {@code [0]} receives its contents bytes
     * @param fullNameText {@code [0]} receives its text form
     * @param relativeName {@code [0]} receives the relative name's text
     * @param reasons an {@link IntHolder} for the {@code KRYN_DP_REASON_} bits
     * @param crlIssuerType an {@link IntHolder} for the GeneralName choice of the CRL issuer's first name
     * @param crlIssuer {@code [0]} receives its contents bytes
     * @param crlIssuerText {@code [0]} receives its text form
     * @return 0, or a code of the list queries
     */
    public static native int x509CRLDistributionPoint(int handle, int index, Object flags, Object fullNameType,
            Object[] fullName, Object[] fullNameText, Object[] relativeName, Object reasons, Object crlIssuerType,
            Object[] crlIssuer, Object[] crlIssuerText);

    /**
     * The number of authority information access descriptions.
     *
     * @param handle the context's handle
     * @param count an {@link IntHolder} for the number
     * @return 0, or a code of the list queries
     */
    public static native int x509AIAInfo(int handle, Object count);

    /**
     * One authority information access description; the list runs opposite to the certificate's order.
     *
     * @param handle the context's handle
     * @param index the description's position, from 0
     * @param method an {@link IntHolder} for the access method ({@code KRYN_AIA_} value)
     * @param type an {@link IntHolder} for the location's GeneralName choice
     * @param raw {@code [0]} receives the location's contents bytes
     * @param text {@code [0]} receives its text form
     * @return 0, or a code of the list queries
     */
    public static native int x509AIA(int handle, int index, Object method, Object type, Object[] raw,
            Object[] text);

    /**
     * The number of extended key usages.
     *
     * @param handle the context's handle
     * @param count an {@link IntHolder} for the number
     * @return 0, or a code of the list queries
     */
    public static native int x509ExtendedKeyUsageInfo(int handle, Object count);

    /**
     * One extended key usage; the list runs opposite to the certificate's order.
     *
     * @param handle the context's handle
     * @param index the usage's position, from 0
     * @param usageBit an {@link IntHolder} for the usage's {@code KRYN_EKU_} bit (0 for one without)
     * @param oid {@code [0]} receives the OID text
     * @return 0, or a code of the list queries
     */
    public static native int x509ExtendedKeyUsage(int handle, int index, Object usageBit, Object[] oid);

    /**
     * The number of certificate policies.
     *
     * @param handle the context's handle
     * @param count an {@link IntHolder} for the number
     * @return 0, or a code of the list queries
     */
    public static native int x509CertificatePoliciesInfo(int handle, Object count);

    /**
     * One certificate policy, which becomes the current policy; the list runs opposite to the certificate's
     * order.
     *
     * @param handle the context's handle
     * @param index the policy's position, from 0
     * @param oid {@code [0]} receives the policy's OID text
     * @param qualifierCount an {@link IntHolder} for the number of its qualifiers
     * @return 0, or a code of the list queries
     */
    public static native int x509CertificatePolicy(int handle, int index, Object[] oid, Object qualifierCount);

    /**
     * One qualifier of the current policy, which becomes the current qualifier.
     *
     * @param handle the context's handle
     * @param index the qualifier's position, from 0
     * @param qualifierType an {@link IntHolder} for the qualifier's type
     * @param cps {@code [0]} receives the CPS URI's bytes
     * @param cpsText {@code [0]} receives the CPS URI's text
     * @param organizationTag an {@link IntHolder} for the string tag of the notice's organization
     * @param organization {@code [0]} receives the organization's bytes
     * @param organizationText {@code [0]} receives the organization's text
     * @param noticeNumberCount an {@link IntHolder} for the number of notice numbers
     * @param explicitTextTag an {@link IntHolder} for the string tag of the explicit text
     * @param explicitText {@code [0]} receives the explicit text's bytes
     * @param explicitTextText {@code [0]} receives the explicit text as text
     * @return 0, {@code KRYN_E_NOT_PRESENT} without a current policy, or a code of the list queries
     */
    public static native int x509PolicyQualifier(int handle, int index, Object qualifierType, Object[] cps,
            Object[] cpsText, Object organizationTag, Object[] organization, Object[] organizationText,
            Object noticeNumberCount, Object explicitTextTag, Object[] explicitText, Object[] explicitTextText);

    /**
     * One notice number of the current qualifier.
     *
     * @param handle the context's handle
     * @param index the number's position, from 0
     * @param number {@code [0]} receives the INTEGER contents as encoded
     * @param numberText {@code [0]} receives the number as text
     * @return 0, {@code KRYN_E_NOT_PRESENT} without a current qualifier, or a code of the list queries
     */
    public static native int x509NoticeNumber(int handle, int index, Object[] number, Object[] numberText);
}
