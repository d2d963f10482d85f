package org.krynt.security.japi.pki;

/**
 * Path validation: trust stores of anchors, and building and validating a
 * path from an end-entity certificate through untrusted certificates to an
 * anchor (the C calls of krynt_path.h). Trust stores may be read by many
 * threads at once; {@link TrustStoreContext} frees one when closed.
 * Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTpath {
    /** Profile: RFC 5280 path validation. */
    public static final int PROFILE_RFC5280 = 0;
    /** Profile: RFC 5280 plus the public-web rules. */
    public static final int PROFILE_WEBPKI = 1;
    /** Peer name type: no peer name is checked. */
    public static final int PEER_NONE = 0;
    /** Peer name type: an ASCII host name, matched against DNS names. */
    public static final int PEER_DNS = 1;
    /** Peer name type: an IPv4 or IPv6 address text, matched against IP addresses. */
    public static final int PEER_IP = 2;
    /** Peer name type: an e-mail address, matched against RFC 822 names. */
    public static final int PEER_EMAIL = 3;
    /** Revocation mode: no revocation check. */
    public static final int REVOCATION_OFF = 0;
    /** Revocation mode: the end entity only. */
    public static final int REVOCATION_LEAF = 1;
    /** Revocation mode: every certificate below the anchor. */
    public static final int REVOCATION_CHAIN = 2;
    /** Revocation flag: a status that cannot be found is reported, not a failure. */
    public static final int REVOCATION_SOFT_FAIL = 0x1;
    /** Policy flag: an explicit policy is required. */
    public static final int POLICY_REQUIRE_EXPLICIT = 0x1;
    /** Policy flag: policy mapping is inhibited. */
    public static final int POLICY_INHIBIT_MAPPING = 0x2;
    /** Policy flag: anyPolicy is inhibited. */
    public static final int POLICY_INHIBIT_ANY = 0x4;
    /** Source of a certificate of the reported path: the end entity. */
    public static final int FROM_END_ENTITY = 0;
    /** Source of a certificate of the reported path: the untrusted pool. */
    public static final int FROM_POOL = 1;
    /** Source of a certificate of the reported path: the trust store (the anchor). */
    public static final int FROM_STORE = 2;
    /** Algorithm flag: MD2 and MD5 signatures are refused below the anchor. */
    public static final int ALGORITHM_NO_MD5 = 0x1;
    /** Algorithm flag: SHA-1 signatures are refused below the anchor. */
    public static final int ALGORITHM_NO_SHA1 = 0x2;
    /** The largest minimum RSA key size a request may ask for. */
    public static final int ALGORITHM_MAX_RSA_BITS = 16384;

    static {
        NativeLibrary.load();
    }

    private KRYNTpath() {}

    /**
     * Creates a trust store.
     *
     * @param handle receives the store's handle (an {@link IntHolder})
     * @return 0, or the library's code
     */
    public static native int trustStoreCreate(Object handle);

    /**
     * Frees a trust store; 0 and handles of other kinds are ignored.
     *
     * @param handle the store's handle
     */
    public static native void trustStoreFree(int handle);

    /**
     * Adds the anchors of one DER certificate or of PEM text.
     *
     * @param handle the store's handle
     * @param data the DER certificate or the PEM text
     * @param added receives the number of new anchors (may be null)
     * @return 0, or the library's code ({@code KRYN_E_DECODE}, {@code KRYN_E_NO_DATA}, ...)
     */
    public static native int trustStoreAddAnchors(int handle, byte[] data, Object added);

    /**
     * Adds the anchors of a file or of each regular file of a directory.
     *
     * @param handle the store's handle
     * @param path the file or directory
     * @param added receives the number of new anchors (may be null)
     * @return 0, or the library's code ({@code KRYN_E_FILE_OPEN}, ...)
     */
    public static native int trustStoreAddPath(int handle, String path, Object added);

    /**
     * Adds the system bundle.
     *
     * @param handle the store's handle
     * @param added receives the number of new anchors (may be null)
     * @return 0, or the library's code
     */
    public static native int trustStoreAddSystem(int handle, Object added);

    /**
     * Builds and validates a path from {@code endEntity} through
     * {@code untrusted} to an anchor of the store.
     *
     * @param trustStore the store's handle
     * @param endEntity the DER end-entity certificate
     * @param untrusted DER certificates to build from, any order (may be null)
     * @param crls DER CRLs for the revocation check (may be null)
     * @param validationTime seconds since 1970 UTC, 0 for now
     * @param purposes dotted OIDs or purpose names (serverAuth, ...), every one required; null for any
     * @param peerNameType one of the PEER_ constants
     * @param peerName the peer name's text, or null with {@link #PEER_NONE}
     * @param profile one of the PROFILE_ constants
     * @param maxIntermediates the most intermediates, 0 for the default
     * @param revocationMode one of the REVOCATION_ modes
     * @param revocationFlags {@link #REVOCATION_SOFT_FAIL} or 0
     * @param initialPolicies dotted OIDs; null for anyPolicy
     * @param policyFlags POLICY_ flags
     * @param path element 0 receives a {@code byte[][]}: the validated path, or the failing candidate
     *        closest to an anchor, end entity first
     * @param sources element 0 receives an {@code int[]}: the FROM_ constant of each certificate of the path
     * @param reasons element 0 receives an {@code int[][]}: the reasons on each certificate of the path
     * @param userPolicies element 0 receives a {@code String[]}: the user-constrained policy set
     * @param invalidityReason receives the first reason (0 when valid)
     * @param candidates receives the number of candidate paths tried
     * @return 0 for a valid path, {@code KRYN_E_CERT_INVALID} when none validates, or another code
     */
    public static native int validatePath(int trustStore, byte[] endEntity, byte[][] untrusted, byte[][] crls,
            long validationTime, String[] purposes, int peerNameType, String peerName, int profile,
            int maxIntermediates, int revocationMode, int revocationFlags, String[] initialPolicies,
            int policyFlags, Object[] path, Object[] sources, Object[] reasons, Object[] userPolicies,
            Object invalidityReason, Object candidates);

    /**
     * Builds and validates a path as {@link #validatePath} does, with every
     * input of the C request (the algorithm policy and the work bound
     * among them) and every output of the C result (the authorities-
     * constrained policy set, the revocation found, the work done among
     * them). The result is filled for a valid path and for an invalid one.
     *
     * @param request the inputs (not changed)
     * @param result receives what was found; every field is set again
     * @return 0 for a valid path, {@code KRYN_E_CERT_INVALID} when none validates, or another code
     *         ({@code KRYN_E_BAD_PARAMETER} for a null request or result)
     */
    public static native int validate(KRYN_PathRequest request, KRYN_PathResult result);
}
