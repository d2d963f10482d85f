package org.krynt.security.japi.pki;

/**
 * The inputs of one path validation ({@link KRYNTpath#validate}), field for
 * field the members of the C request of krynt_path.h. A new request holds
 * the defaults: fields left at 0, false or null select what the C call
 * selects for a zeroed member. Fields added later keep their defaults for
 * callers written before them.
 */
public final class KRYN_PathRequest {
    /** Request flags; 0 (no flag is defined yet). */
    public int flags;
    /** The DER end-entity certificate (required). */
    public byte[] endEntity;
    /** DER certificates to build from, any order; may hold unrelated certificates (null: none). */
    public byte[][] untrusted;
    /** The handle of the trust store whose anchors end the path. */
    public int trustStore;
    /** One of the {@code KRYNTpath.PROFILE_} constants. */
    public int profile;
    /** Seconds since 1970 UTC; 0 for now. */
    public long validationTime;
    /** Dotted OIDs of extended key usages, every one of which the end entity must allow (null: any purpose). */
    public String[] purposes;
    /** One of the {@code KRYNTpath.PEER_} constants. */
    public int peerNameType;
    /** The peer name's text, or null with {@link KRYNTpath#PEER_NONE}. */
    public String peerName;
    /** The most intermediates of a path; 0 for the library's default. */
    public int maxIntermediates;
    /** The work bound (signature checks and candidate issuers visited); 0 for the library's default. */
    public int maxWork;
    /** One of the {@code KRYNTpath.REVOCATION_} modes. */
    public int revocationMode;
    /** {@link KRYNTpath#REVOCATION_SOFT_FAIL} or 0. */
    public int revocationFlags;
    /** DER CRLs for the revocation check (null: none). */
    public byte[][] crls;
    /** DER OCSP responses for the revocation check (null: none); the library says when it does not process them. */
    public byte[][] ocspResponses;
    /** Whether the CRL cache {@link #cacheContext} is consulted; the library says when it does not do so. */
    public boolean useCrlCache;
    /** The handle of a CRL cache context, read when {@link #useCrlCache} is set. */
    public int cacheContext;
    /** The initial policy set, dotted OIDs (null: anyPolicy). */
    public String[] initialPolicies;
    /** {@code KRYNTpath.POLICY_} flags. */
    public int policyFlags;
    /** RSA keys of the path's certificates (the anchor's included) below this size are refused; 0 for any size. */
    public int minRsaBits;
    /** {@link KRYNTpath#ALGORITHM_NO_MD5} and {@link KRYNTpath#ALGORITHM_NO_SHA1}: signatures refused below the anchor. */
    public int algorithmFlags;
    /** CRL-signer paths validated below one another; 0 for the default (2), at most 8. */
    public int maxCrlSignerDepth;
    /** CRL-signer paths built for one certificate's status; 0 for the default (8), at most 64. */
    public int maxCrlSignerPaths;

    /** A request holding every default; set at least {@link #endEntity} and {@link #trustStore}. */
    public KRYN_PathRequest() {}
}
