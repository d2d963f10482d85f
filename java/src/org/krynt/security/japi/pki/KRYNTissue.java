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
    /** CRL flag: the entries are given in serial order (checked, never reordered). */
    public static final int CRL_SORTED = 0x1;
    /** CRL flag: a delta CRL, whose deltaCRLIndicator names the base CRL number. */
    public static final int CRL_DELTA = 0x2;
    /** CRL flag: the issuing distribution point's onlyContainsUserCerts. */
    public static final int CRL_ONLY_USER_CERTS = 0x4;
    /** CRL flag: the issuing distribution point's onlyContainsCACerts. */
    public static final int CRL_ONLY_CA_CERTS = 0x8;
    /** CRL flag: an indirect CRL, whose entries may name other issuers. */
    public static final int CRL_INDIRECT = 0x10;
    /** Certificate status of a status row: good. */
    public static final int OCSP_GOOD = 0;
    /** Certificate status of a status row: revoked. */
    public static final int OCSP_REVOKED = 1;
    /** Certificate status of a status row: unknown. */
    public static final int OCSP_UNKNOWN = 2;
    /** OCSP response status: successful. */
    public static final int OCSP_SUCCESSFUL = 0;
    /** OCSP response status: malformedRequest. */
    public static final int OCSP_MALFORMED_REQUEST = 1;
    /** OCSP response status: internalError. */
    public static final int OCSP_INTERNAL_ERROR = 2;
    /** OCSP response status: tryLater. */
    public static final int OCSP_TRY_LATER = 3;
    /** OCSP response status: unauthorized. */
    public static final int OCSP_UNAUTHORIZED = 6;
    /** Response flag: the responder ID by key hash (else by name). */
    public static final int OCSP_BY_KEY = 0x1;
    /** Response flag: the signer's certificate included in the response. */
    public static final int OCSP_INCLUDE_SIGNER = 0x2;

    static {
        NativeLibrary.load();
    }

    private KRYNTissue() {}

    /**
     * Creates an issuing context.
     *
     * @param handle an IntHolder that receives the context's handle
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int issueCreateContext(Object handle);

    /**
     * Frees an issuing context and its last result.
     *
     * @param handle the context's handle
     */
    public static native void issueFreeContext(int handle);

    /**
     * A signed CRL as the context's result. {@code invalidityDates} may be
     * null (none); a 0 date is none. {@code stateFile}, {@code
     * distributionPoint} and {@code freshestCRL} may be null. A failing
     * entry's index goes to {@code badEntry} (an IntHolder, may be null).
     * Arrays of different lengths give -1214.
     *
     * @param handle the issuing context
     * @param cache the key-cache context holding the CA's wrapped key and certificate
     * @param flags {@code CRL_...} flags
     * @param thisUpdate thisUpdate, seconds since 1970 UTC
     * @param nextUpdate nextUpdate, seconds since 1970 UTC
     * @param crlNumber the CRL number
     * @param baseCRLNumber a delta CRL's base CRL number (0 for a complete CRL)
     * @param stateFile the CRL-number state file, or null
     * @param distributionPoint the issuing distribution point's URI, or null
     * @param freshestCRL the freshestCRL URI of a complete CRL, or null
     * @param serials the revoked serials
     * @param reasons each entry's reason, or {@link #NO_REASON}
     * @param revocationDates each entry's revocation date
     * @param invalidityDates each entry's invalidity date (0: none), or null
     * @param badEntry an IntHolder for the index of a refused entry, or null
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int issueCRL(int handle, int cache, int flags, long thisUpdate, long nextUpdate,
            long crlNumber, long baseCRLNumber, String stateFile, String distributionPoint, String freshestCRL,
            byte[][] serials, int[] reasons, long[] revocationDates, long[] invalidityDates, Object badEntry);

    /**
     * The source of the context's OCSP answers: a DER CRL and status rows.
     *
     * @param handle the issuing context
     * @param caCache the key-cache context of the CA the answers are for
     * @param crl a DER CRL of the CA, or null
     * @param serials the serials of the status rows, or null
     * @param statuses each row's {@code OCSP_GOOD}, {@code OCSP_REVOKED} or {@code OCSP_UNKNOWN}
     * @param reasons each revoked row's reason, or {@link #NO_REASON}
     * @param revocationTimes each revoked row's revocation time
     * @param badEntry an IntHolder for the index of a refused row, or null
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int issueOCSPSource(int handle, int caCache, byte[] crl, byte[][] serials, int[] statuses,
            int[] reasons, long[] revocationTimes, Object badEntry);

    /**
     * An OCSP response to a DER request as the context's result, its status in
     * {@code responseStatus} (an IntHolder). {@code responderCache} 0: the CA
     * signs. A time of 0 takes the default (now; producedAt; absent).
     *
     * @param handle the issuing context
     * @param responderCache the key-cache context of a delegated responder, or 0
     * @param flags {@code OCSP_BY_KEY}, {@code OCSP_INCLUDE_SIGNER}
     * @param producedAt producedAt, seconds since 1970 UTC, or 0
     * @param thisUpdate thisUpdate, or 0
     * @param nextUpdate nextUpdate, or 0 (absent)
     * @param request the DER OCSP request
     * @param responseStatus an IntHolder that receives the response status
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int issueOCSPResponse(int handle, int responderCache, int flags, long producedAt,
            long thisUpdate, long nextUpdate, byte[] request, Object responseStatus);

    /**
     * An unsigned response of an error status as the context's result.
     *
     * @param handle the issuing context
     * @param responseStatus the error status ({@code OCSP_MALFORMED_REQUEST}, ...)
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int issueOCSPError(int handle, int responseStatus);

    /**
     * The context's last result, into element 0 of {@code result}.
     *
     * @param handle the issuing context
     * @param result element 0 receives a new {@code byte[]}
     * @return 0, or a negative {@code KRYN_E_} code
     */
    public static native int issueResult(int handle, Object[] result);
}
