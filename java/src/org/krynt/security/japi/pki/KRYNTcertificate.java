package org.krynt.security.japi.pki;

/**
 * Certificate creation, CA signing of requests, data signing, key forms and
 * extension encoding through a certificate context. Signing keys and CA
 * certificates come from a key cache ({@link KRYNTcache}). Results handed out
 * are copies; conventions for results and out-arguments are those of
 * {@link KRYNToolbox}. Times are seconds since 1970 UTC: 32-bit in
 * {@link #certificateCreate} and {@link #certificateSignCertificate}, 64-bit
 * (past 2038) in {@link #certificateCreate64} and
 * {@link #certificateSignCertificate64}.
 *
 * <p>Extension lists are any objects with {@code getNumberOfExtensions()} and
 * {@code getExtension(int)} returning a {@link KRYN_Extension} (for example
 * {@link KRYN_ExtensionList}); alternative-name lists any objects with
 * {@code getFlags()}, {@code getNumberOfNames()} and {@code getAltName(int)}
 * (for example {@link KRYN_AltNameList}).
 */
public final class KRYNTcertificate {
    /** createFlags: make a PKCS#10 request. */
    public static final int CREATE_REQUEST = 0x1;
    /** createFlags: make a self-signed certificate. */
    public static final int CREATE_CERTIFICATE = 0x2;
    /** keyAlgorithm: RSA. */
    public static final int KEY_ALG_RSA = 1;
    /** Key form of certificateConvertKeyFormat: the provider's wrapped form under its storage key. */
    public static final int WRAPPED_PRIVATE_KEY = 1;
    /** Key form of certificateConvertKeyFormat: DER PKCS#8 PrivateKeyInfo (rsaEncryption). */
    public static final int RAW_PRIVATE_KEY_INFO = 2;
    /** Key form of certificateConvertKeyFormat: DER PKCS#1 RSAPrivateKey. */
    public static final int RAW_PRIVATE_KEY = 4;

    static {
        NativeLibrary.load();
    }

    private KRYNTcertificate() {}

    /**
     * Creates a certificate-builder context.
     *
     * @param handle a holder ({@link IntHolder}) that receives the new context's handle
     * @return 0, or {@code KRYN_E_NO_MEMORY}; {@code KRYN_E_HOLDER_INT} when the holder cannot take the
     *     handle (the context is then freed again)
     */
    public static native int certificateCreateContext(Object handle);

    /**
     * Frees a certificate-builder context and everything it handed out; a freed or unknown handle is ignored.
     *
     * @param handle the context's handle
     */
    public static native void certificateFreeContext(int handle);

    /**
     * Makes a new RSA key pair (kept wrapped in the context) and, by {@code createFlags}, a self-signed
     * certificate and/or a PKCS#10 request, read afterwards with the info methods.
     *
     * @param handle the context's handle
     * @param keyAlgorithm {@link #KEY_ALG_RSA}
     * @param keyBits the key size in bits
     * @param subjectName the subject as typed-name text (null gives {@code KRYN_E_BAD_PARAMETER}, -1214)
     * @param signatureAlgorithm a {@code KRYNTverify.SIG_ALG_} type
     * @param createFlags {@link #CREATE_REQUEST}, {@link #CREATE_CERTIFICATE} or both
     * @param notBefore the start of validity, 32-bit seconds since 1970 UTC
     * @param notAfter the end of validity, likewise
     * @param reserved 0
     * @param keyFlags flags of the new key pair, or 0
     * @param extensionList the extensions to place into the certificate (may be null)
     * @return 0, or the library's or the provider's code
     * @see #certificateCreate64
     */
    public static native int certificateCreate(int handle, int keyAlgorithm, int keyBits, String subjectName,
            int signatureAlgorithm, int createFlags, int notBefore, int notAfter, int reserved, int keyFlags,
            Object extensionList);

    /**
     * {@link #certificateCreate} with 64-bit times, for validity periods past 2038.
     *
     * @param handle the context's handle
     * @param keyAlgorithm {@link #KEY_ALG_RSA}
     * @param keyBits the key size in bits
     * @param subjectName the subject as typed-name text (null gives {@code KRYN_E_BAD_PARAMETER})
     * @param signatureAlgorithm a {@code KRYNTverify.SIG_ALG_} type
     * @param createFlags {@link #CREATE_REQUEST}, {@link #CREATE_CERTIFICATE} or both
     * @param notBefore the start of validity, seconds since 1970 UTC
     * @param notAfter the end of validity, likewise
     * @param reserved 0
     * @param keyFlags flags of the new key pair, or 0
     * @param extensionList the extensions to place into the certificate (may be null)
     * @return 0, or the library's or the provider's code
     */
    public static native int certificateCreate64(int handle, int keyAlgorithm, int keyBits, String subjectName,
            int signatureAlgorithm, int createFlags, long notBefore, long notAfter, int reserved, int keyFlags,
            Object extensionList);

    /**
     * Signs a request as the CA of a key cache (its first wrapped key and the last certificate before it);
     * the certificate is read afterwards with {@link #certificateCertificateInfo}.
     *
     * @param handle the context's handle
     * @param cacheHandle the key cache's handle ({@link KRYNTcache})
     * @param flags 0
     * @param request the request, DER or PEM text (null or empty gives {@code KRYN_E_BAD_PARAMETER}, -1214)
     * @param subjectName the certificate's subject as typed-name text (null gives -1214)
     * @param notBefore the start of validity, 32-bit seconds since 1970 UTC
     * @param notAfter the end of validity, likewise
     * @param extensionList the extensions to place into the certificate (may be null)
     * @return 0, or the library's or the provider's code
     * @see #certificateSignCertificate64
     */
    public static native int certificateSignCertificate(int handle, int cacheHandle, int flags, byte[] request,
            String subjectName, int notBefore, int notAfter, Object extensionList);

    /**
     * {@link #certificateSignCertificate} with 64-bit times, for validity periods past 2038.
     *
     * @param handle the context's handle
     * @param cacheHandle the key cache's handle ({@link KRYNTcache})
     * @param flags 0
     * @param request the request, DER or PEM text (null or empty gives {@code KRYN_E_BAD_PARAMETER})
     * @param subjectName the certificate's subject as typed-name text (null gives {@code KRYN_E_BAD_PARAMETER})
     * @param notBefore the start of validity, seconds since 1970 UTC
     * @param notAfter the end of validity, likewise
     * @param extensionList the extensions to place into the certificate (may be null)
     * @return 0, or the library's or the provider's code
     */
    public static native int certificateSignCertificate64(int handle, int cacheHandle, int flags, byte[] request,
            String subjectName, long notBefore, long notAfter, Object extensionList);

    /**
     * Signs data with the first wrapped key of a key cache.
     *
     * @param handle the context's handle
     * @param cacheHandle the key cache's handle
     * @param signatureAlgorithm a {@code KRYNTverify.SIG_ALG_} type
     * @param data the bytes to sign
     * @param signature {@code signature[0]} receives the signature value
     * @return 0, or the library's or the provider's code
     */
    public static native int certificateSignData(int handle, int cacheHandle, int signatureAlgorithm, byte[] data,
            Object[] signature);

    /**
     * The certificate the context made or signed last.
     *
     * @param handle the context's handle
     * @param certificate {@code certificate[0]} receives a copy of the DER certificate
     * @return 0, or {@code KRYN_E_NOT_PRESENT} when the context holds none
     */
    public static native int certificateCertificateInfo(int handle, Object[] certificate);

    /**
     * The request the context made last.
     *
     * @param handle the context's handle
     * @param request {@code request[0]} receives a copy of the DER request
     * @return 0, or {@code KRYN_E_NOT_PRESENT} when the context holds none
     */
    public static native int certificateCSRInfo(int handle, Object[] request);

    /**
     * The wrapped private key of the key pair the context made last.
     *
     * @param handle the context's handle
     * @param wrappedKey {@code wrappedKey[0]} receives a copy of the key, wrapped under the provider's
     *     storage key
     * @return 0, or {@code KRYN_E_NOT_PRESENT} when the context holds none
     */
    public static native int certificateWrappedPrivateKeyInfo(int handle, Object[] wrappedKey);

    /**
     * Moves a private key between the key forms of this class. A copy the VM makes of the key is wiped after
     * the call, and the library zeroes a clear result when the context releases it.
     *
     * @param handle the context's handle
     * @param fromForm the form of {@code key}
     * @param toForm the form wanted
     * @param key the key
     * @param result {@code result[0]} receives the converted key
     * @return 0, or the library's or the provider's code
     */
    public static native int certificateConvertKeyFormat(int handle, int fromForm, int toForm, byte[] key,
            Object[] result);

    /**
     * Encodes a complete DER KeyUsage Extension.
     *
     * @param handle the context's handle
     * @param keyUsage the KeyUsage BIT STRING's first octet in bits 8-15, decipherOnly as 0x80
     * @param flags 0x2 marks the extension critical
     * @param extension {@code extension[0]} receives the DER Extension
     * @return 0, or the library's code
     */
    public static native int certificateEncodeKeyUsageExtension(int handle, int keyUsage, int flags,
            Object[] extension);

    /**
     * Encodes a complete DER ExtendedKeyUsage Extension.
     *
     * @param handle the context's handle
     * @param usages the {@code KRYN_EKU_} bits of the usages
     * @param flags 0x2 marks the extension critical
     * @param extension {@code extension[0]} receives the DER Extension
     * @return 0, or the library's code
     */
    public static native int certificateEncodeExtendedKeyUsageExtension(int handle, int usages, int flags,
            Object[] extension);

    /**
     * Encodes a complete DER BasicConstraints Extension.
     *
     * @param handle the context's handle
     * @param cA 255 asserts cA; any other value leaves it false
     * @param pathLength the pathLenConstraint; 0xFFFFFFFF (-1) leaves it out
     * @param flags 0x2 marks the extension critical
     * @param extension {@code extension[0]} receives the DER Extension
     * @return 0, or the library's code
     */
    public static native int certificateEncodeBasicConstraintsExtension(int handle, int cA, int pathLength, int flags,
            Object[] extension);

    /**
     * Encodes a complete DER SubjectAltName Extension.
     *
     * @param handle the context's handle
     * @param altNameList the names ({@link KRYN_AltNameList} or any object with its accessors)
     * @param flags 0x2 marks the extension critical
     * @param extension {@code extension[0]} receives the DER Extension
     * @return 0, or a converter's or the library's code
     */
    public static native int certificateEncodeSubjectAltNamesExtension(int handle, Object altNameList, int flags,
            Object[] extension);
}
