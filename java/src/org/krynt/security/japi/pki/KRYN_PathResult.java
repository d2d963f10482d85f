package org.krynt.security.japi.pki;

/**
 * What one path validation found ({@link KRYNTpath#validate}), field for
 * field the members of the C result of krynt_path.h. The call clears every
 * field first and fills them for a valid path and for an invalid one (then
 * they say why), so one object may be used for many calls.
 */
public final class KRYN_PathResult {
    /** 0 for a valid path, or {@code KRYN_E_CERT_INVALID}. */
    public int verdict;
    /**
     * The validated path, or for an invalid one the failing candidate that
     * got closest to an anchor; end entity first, an anchor, when reached,
     * last. Never null after a call (empty when nothing was built).
     */
    public KRYN_PathCert[] path;
    /** The candidate paths tried (each reaching an anchor or a dead end). */
    public int candidateCount;
    /** The position in {@link #path} of the first invalid certificate. */
    public int invalidIndex;
    /** The first reason of that certificate ({@code KRYN_REASON_}); 0 when valid. */
    public int invalidityReason;
    /** The validation time used, seconds since 1970 UTC. */
    public long validationTime;
    /** The user-constrained policy set, dotted OIDs ({@code 2.5.29.32.0} for anyPolicy); empty when none. */
    public String[] userPolicies;
    /** The authorities-constrained policy set, dotted OIDs in the anchor's terms; empty when none. */
    public String[] authorityPolicies;
    /** Certificates of the path whose revocation status was not found. */
    public int unknownStatusCount;
    /** Signature checks plus candidate issuers visited. */
    public int workDone;
    /** The CRL reason code of a revocation. */
    public int crlReason;
    /** The time of a revocation, seconds since 1970 UTC. */
    public long revocationTime;

    /** An empty result, for {@link KRYNTpath#validate} to fill. */
    public KRYN_PathResult() {}
}
