package org.krynt.security.japi.pki;

/**
 * The library's version and PKCS#10 request decoding.
 *
 * <p>Every method except {@link #getKRYNTVersion} returns the library's code:
 * 0 for success, a negative {@code KRYN_E_} value otherwise (see {@link KRYNTCodes}).
 * Out-arguments are holders ({@link IntHolder} and friends, or any object with
 * a field {@code value} of the right type) and {@code Object[]} arrays whose
 * element 0 receives a new {@code byte[]} or {@code String}; a null holder or
 * an empty array is skipped. Outputs are written only on success.
 */
public final class KRYNToolbox {
    static {
        NativeLibrary.load();
    }

    private KRYNToolbox() {}

    /** The library's version number, 0x00030100. */
    public static native int getKRYNTVersion();

    /**
     * Decodes a DER PKCS#10 request (RSA keys only) and returns its fields.
     * The signature is not checked.
     */
    public static native int nativeDecodeCSR(byte[] request, Object version, Object[] subject,
            Object keyAlgorithmType, Object[] keyAlgorithmOID, Object[] modulus, Object[] exponent,
            Object keySize, Object signatureAlgorithmType, Object[] signatureAlgorithmOID);
}
