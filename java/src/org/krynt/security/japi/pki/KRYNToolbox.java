package org.krynt.security.japi.pki;

/**
 * The library's version and PKCS#10 request decoding.
 *
 * <p>Every method except {@link #getKRYNTVersion} returns the library's code:
 * 0 for success, a negative {@code KRYN_E_} value otherwise (see {@link KRYNTCodes}).
 * Out-arguments are holders ({@link IntHolder} and friends, or any object with
 * a field {@code value} of the right type) and {@code Object[]} arrays whose
 * element 0 receives a new {@code byte[]} or {@code String}; a null holder or
 * an empty array is skipped. Outputs are written only on success. A holder
 * without a field {@code value} of the type a result needs gives the code
 * that names that type: {@code KRYN_E_HOLDER_INT}, {@code KRYN_E_HOLDER_SHORT},
 * {@code KRYN_E_HOLDER_BOOLEAN} or {@code KRYN_E_HOLDER_LONG}.
 *
 * <p>Times of the methods without {@code 64} in their names are 32-bit
 * seconds since 1970 UTC, {@code 0x7FFFFFFF} for any time past 2038-01-19;
 * the methods ending in {@code 64} give and take the same times as 64-bit
 * seconds, through {@link LongHolder} and {@code long} arguments.
 */
public final class KRYNToolbox {
    static {
        NativeLibrary.load();
    }

    private KRYNToolbox() {}

    /**
     * The library's version number.
     *
     * @return 0x00030100
     */
    public static native int getKRYNTVersion();

    /**
     * Decodes a DER PKCS#10 request (RSA keys only) and returns its fields.
     * The signature is not checked.
     *
     * @param request the DER request
     * @param version an {@link IntHolder} for the version field of the request (0 for v1)
     * @param subject {@code subject[0]} receives the subject as typed-name text
     * @param keyAlgorithmType an {@link IntHolder} for the key algorithm type
     * @param keyAlgorithmOID {@code [0]} receives the key algorithm's OID text
     * @param modulus {@code [0]} receives the RSA modulus bytes
     * @param exponent {@code [0]} receives the RSA public exponent bytes
     * @param keySize an {@link IntHolder} for the key size in bits
     * @param signatureAlgorithmType an {@link IntHolder} for the signature algorithm type (a
     *     {@code KRYNTverify.SIG_ALG_} value)
     * @param signatureAlgorithmOID {@code [0]} receives the signature algorithm's OID text
     * @return 0, or the decoder's code ({@code KRYN_E_DECODE} for a malformed request)
     */
    public static native int nativeDecodeCSR(byte[] request, Object version, Object[] subject,
            Object keyAlgorithmType, Object[] keyAlgorithmOID, Object[] modulus, Object[] exponent,
            Object keySize, Object signatureAlgorithmType, Object[] signatureAlgorithmOID);
}
