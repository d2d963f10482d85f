package org.krynt.security.japi.pki;

/**
 * Issuing revocation: CRLs (complete and delta) and OCSP responses signed by
 * the CA of a key cache ({@link KRYNTcache}): its first wrapped key and the
 * last certificate before it. Conventions are those of {@link KRYNToolbox};
 * times are seconds since 1970 UTC as {@code long}. An issuing context holds
 * the result of its last call, which {@link #issueResult} copies out.
 *
 * <p>Entries and status rows are parallel arrays of one length: a serial
 * (big-endian magnitude), a reason ({@link #NO_REASON} for none) and the
 * times.
 */
public final class KRYNTissue {
    /** No reasonCode. */
    public static final int NO_REASON = 0xFFFFFFFF;
    /** CRL flags. */
    public static final int CRL_SORTED = 0x1;
    public static final int CRL_DELTA = 0x2;
    public static final int CRL_ONLY_USER_CERTS = 0x4;
    public static final int CRL_ONLY_CA_CERTS = 0x8;
    public static final int CRL_INDIRECT = 0x10;
    /** Certificate statuses of a status row. */
    public static final int OCSP_GOOD = 0;
    public static final int OCSP_REVOKED = 1;
    public static final int OCSP_UNKNOWN = 2;
    /** OCSP response statuses. */
    public static final int OCSP_SUCCESSFUL = 0;
    public static final int OCSP_MALFORMED_REQUEST = 1;
    public static final int OCSP_INTERNAL_ERROR = 2;
    public static final int OCSP_TRY_LATER = 3;
    public static final int OCSP_UNAUTHORIZED = 6;
    /** Response flags: responder ID by key hash; the signer's certificate included. */
    public static final int OCSP_BY_KEY = 0x1;
    public static final int OCSP_INCLUDE_SIGNER = 0x2;

    static {
        NativeLibrary.load();
    }

    private KRYNTissue() {}

    public static native int issueCreateContext(Object handle);

    public static native void issueFreeContext(int handle);

    /**
     * A signed CRL as the context's result. {@code invalidityDates} may be
     * null (none); a 0 date is none. {@code stateFile}, {@code
     * distributionPoint} and {@code freshestCRL} may be null. A failing
     * entry's index goes to {@code badEntry} (an IntHolder, may be null).
     * Arrays of different lengths give -1214.
     */
    public static native int issueCRL(int handle, int cache, int flags, long thisUpdate, long nextUpdate,
            long crlNumber, long baseCRLNumber, String stateFile, String distributionPoint, String freshestCRL,
            byte[][] serials, int[] reasons, long[] revocationDates, long[] invalidityDates, Object badEntry);

    /** The source of the context's OCSP answers: a DER CRL (may be null) and status rows (may be null). */
    public static native int issueOCSPSource(int handle, int caCache, byte[] crl, byte[][] serials, int[] statuses,
            int[] reasons, long[] revocationTimes, Object badEntry);

    /**
     * An OCSP response to a DER request as the context's result, its status in
     * {@code responseStatus} (an IntHolder). {@code responderCache} 0: the CA
     * signs. A time of 0 takes the default (now; producedAt; absent).
     */
    public static native int issueOCSPResponse(int handle, int responderCache, int flags, long producedAt,
            long thisUpdate, long nextUpdate, byte[] request, Object responseStatus);

    /** An unsigned response of an error status as the context's result. */
    public static native int issueOCSPError(int handle, int responseStatus);

    /** The context's last result, into element 0 of {@code result}. */
    public static native int issueResult(int handle, Object[] result);
}
