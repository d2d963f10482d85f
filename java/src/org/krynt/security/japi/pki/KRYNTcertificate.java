package org.krynt.security.japi.pki;

/**
 * Certificate creation, CA signing of requests, data signing, key forms and
 * extension encoding through a certificate context. Signing keys and CA
 * certificates come from a key cache ({@link KRYNTcache}). Results handed out
 * are copies; conventions for results and out-arguments are those of
 * {@link KRYNToolbox}. Times are 32-bit seconds since 1970 UTC.
 *
 * <p>Extension lists are any objects with {@code getNumberOfExtensions()} and
 * {@code getExtension(int)} returning a {@link KRYN_Extension} (for example
 * {@link KRYN_ExtensionList}); alternative-name lists any objects with
 * {@code getFlags()}, {@code getNumberOfNames()} and {@code getAltName(int)}
 * (for example {@link KRYN_AltNameList}).
 */
public final class KRYNTcertificate {
    /** createFlags: a PKCS#10 request, a self-signed certificate. */
    public static final int CREATE_REQUEST = 0x1;
    public static final int CREATE_CERTIFICATE = 0x2;
    /** keyAlgorithm: RSA. */
    public static final int KEY_ALG_RSA = 1;
    /** Key forms of certificateConvertKeyFormat. */
    public static final int WRAPPED_PRIVATE_KEY = 1;
    public static final int RAW_PRIVATE_KEY_INFO = 2;
    public static final int RAW_PRIVATE_KEY = 4;

    static {
        NativeLibrary.load();
    }

    private KRYNTcertificate() {}

    public static native int certificateCreateContext(Object handle);

    public static native void certificateFreeContext(int handle);

    /** A null subject gives -1214. */
    public static native int certificateCreate(int handle, int keyAlgorithm, int keyBits, String subjectName,
            int signatureAlgorithm, int createFlags, int notBefore, int notAfter, int reserved, int keyFlags,
            Object extensionList);

    /** A null or empty request, or a null subject, gives -1214. */
    public static native int certificateSignCertificate(int handle, int cacheHandle, int flags, byte[] request,
            String subjectName, int notBefore, int notAfter, Object extensionList);

    public static native int certificateSignData(int handle, int cacheHandle, int signatureAlgorithm, byte[] data,
            Object[] signature);

    public static native int certificateCertificateInfo(int handle, Object[] certificate);

    public static native int certificateCSRInfo(int handle, Object[] request);

    public static native int certificateWrappedPrivateKeyInfo(int handle, Object[] wrappedKey);

    public static native int certificateConvertKeyFormat(int handle, int fromForm, int toForm, byte[] key,
            Object[] result);

    public static native int certificateEncodeKeyUsageExtension(int handle, int keyUsage, int flags,
            Object[] extension);

    public static native int certificateEncodeExtendedKeyUsageExtension(int handle, int usages, int flags,
            Object[] extension);

    public static native int certificateEncodeBasicConstraintsExtension(int handle, int cA, int pathLength, int flags,
            Object[] extension);

    public static native int certificateEncodeSubjectAltNamesExtension(int handle, Object altNameList, int flags,
            Object[] extension);
}
