package org.krynt.security.japi.pki;

/**
 * Certificate lists: certificates added one by one or from a PKCS#7 bundle,
 * removed, and put in issuer order. Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTx509CertList {
    /** Modify flags; they may be combined, except ADD with REMOVE. */
    public static final int CLEAR = 1;
    public static final int ADD = 2;
    public static final int REMOVE = 4;
    public static final int SORT = 16;

    static {
        NativeLibrary.load();
    }

    private KRYNTx509CertList() {}

    public static native int x509CertListCreateContext(Object handle);

    public static native void x509CertListFreeContext(int handle);

    public static native int x509CertListGetListInfo(int handle, Object count);

    public static native int x509CertListGetCertInfo(int handle, int index, Object[] certificate);

    /** A null {@code data} is passed as no data. */
    public static native int x509CertListModify(int handle, int flags, byte[] data, Object count);
}
