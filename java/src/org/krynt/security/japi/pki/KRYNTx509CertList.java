package org.krynt.security.japi.pki;

/**
 * Certificate lists: certificates added one by one or from a PKCS#7 bundle,
 * removed, and put in issuer order. Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTx509CertList {
    /** Modify flag: release every certificate first. */
    public static final int CLEAR = 1;
    /** Modify flag: add the certificate, or the certificates of the PKCS#7 SignedData, each as the new first. */
    public static final int ADD = 2;
    /** Modify flag: remove the first certificate whose encoding the data starts with. */
    public static final int REMOVE = 4;
    /** Modify flag: put the list in issuer order, end entity first. */
    public static final int SORT = 16;

    static {
        NativeLibrary.load();
    }

    private KRYNTx509CertList() {}

    /**
     * Creates a certificate-list context.
     *
     * @param handle a holder ({@link IntHolder}) that receives the new context's handle
     * @return 0, or {@code KRYN_E_NO_MEMORY}; {@code KRYN_E_HOLDER_INT} when the holder cannot take the
     *     handle (the context is then freed again)
     */
    public static native int x509CertListCreateContext(Object handle);

    /**
     * Frees a certificate-list context and everything it handed out; a freed or unknown handle is ignored.
     *
     * @param handle the context's handle
     */
    public static native void x509CertListFreeContext(int handle);

    /**
     * The number of certificates in the list.
     *
     * @param handle the list's handle
     * @param count an {@link IntHolder} that receives the number
     * @return 0, or {@code KRYN_E_BAD_HANDLE}
     */
    public static native int x509CertListGetListInfo(int handle, Object count);

    /**
     * One certificate of the list.
     *
     * @param handle the list's handle
     * @param index the position, 0 for the first
     * @param certificate {@code certificate[0]} receives a copy of the DER certificate
     * @return 0, or the library's code ({@code KRYN_E_CERT_NOT_FOUND} past the end)
     */
    public static native int x509CertListGetCertInfo(int handle, int index, Object[] certificate);

    /**
     * Applies the flags in the order clear, add or remove, sort.
     *
     * @param handle the list's handle
     * @param flags the modify flags of this class; they may be combined, except ADD with REMOVE
     * @param data a DER certificate or PKCS#7 SignedData for ADD or REMOVE; a null array is passed as no data
     * @param count an {@link IntHolder} that receives the new number of certificates
     * @return 0, or the library's code ({@code KRYN_E_BAD_PARAMETER} for ADD with REMOVE or either without
     *     data, {@code KRYN_E_CHAIN_ORDER} when SORT finds a certificate that links to no other)
     */
    public static native int x509CertListModify(int handle, int flags, byte[] data, Object count);
}
