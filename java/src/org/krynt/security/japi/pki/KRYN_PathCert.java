package org.krynt.security.japi.pki;

/** One certificate of the path a {@link KRYN_PathResult} reports, with where it came from and its reasons. */
public final class KRYN_PathCert {
    private final byte[] cert;
    private final int source;
    private final int index;
    private final int reasonCount;
    private final int[] reasons;

    /** Made by the library's natives. */
    KRYN_PathCert(byte[] cert, int source, int index, int reasonCount, int[] reasons) {
        this.cert = cert;
        this.source = source;
        this.index = index;
        this.reasonCount = reasonCount;
        this.reasons = reasons;
    }

    /**
     * The certificate.
     *
     * @return a copy of its DER
     */
    public byte[] getCert() { return cert.clone(); }

    /**
     * Where it came from.
     *
     * @return one of the {@code KRYNTpath.FROM_} constants
     */
    public int getSource() { return source; }

    /**
     * Its position in the request's untrusted pool, for {@link KRYNTpath#FROM_POOL}.
     *
     * @return the pool index
     */
    public int getIndex() { return index; }

    /**
     * The number of reasons found on it, which may exceed the reasons kept
     * ({@link #getReasons}).
     *
     * @return the reason count
     */
    public int getReasonCount() { return reasonCount; }

    /**
     * The reasons found on it ({@code KRYN_REASON_}), in the order found, as many as the library keeps.
     * Under {@link KRYNTpath#REVOCATION_SOFT_FAIL} a status that was not found is listed last, and
     * does not make the path invalid.
     *
     * @return a copy of the reasons
     */
    public int[] getReasons() { return reasons.clone(); }
}
