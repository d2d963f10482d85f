package org.krynt.security.japi.pki;

/**
 * The parts of distinguished names as data: one {@link KRYN_NamePart} per
 * attribute, of a DER Name or of a certificate's subject or issuer.
 *
 * <p>Every method returns the library's code: 0 for success, a negative
 * {@code KRYN_E_} value otherwise (see {@link KRYNTCodes}). On success element
 * 0 of {@code parts} (when the array is not null or empty) receives a new
 * {@code KRYN_NamePart[]}, in DER order. A name gives parts exactly when the
 * library gives its text: a name it refuses is {@code KRYN_E_DECODE}.
 */
public final class KRYNTnames {
    static {
        NativeLibrary.load();
    }

    private KRYNTnames() {}

    /** {@link #x509NameParts}: the certificate's subject. */
    public static final int SUBJECT = 1;
    /** {@link #x509NameParts}: the certificate's issuer. */
    public static final int ISSUER = 2;

    /**
     * The parts of one whole DER Name (nothing after it).
     *
     * @param name the DER Name
     * @param parts element 0 receives the {@code KRYN_NamePart[]}
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int decodeNameParts(byte[] name, Object[] parts);

    /**
     * The parts of the subject ({@link #SUBJECT}) or issuer ({@link #ISSUER})
     * of the certificate decoded last on a certificate context
     * ({@link KRYNTx509#x509DecodeCertificate}); {@code KRYN_E_NOT_PRESENT}
     * when none has been decoded on it.
     *
     * @param handle the certificate context
     * @param which {@link #SUBJECT} or {@link #ISSUER}
     * @param parts element 0 receives the {@code KRYN_NamePart[]}
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int x509NameParts(int handle, int which, Object[] parts);
}
