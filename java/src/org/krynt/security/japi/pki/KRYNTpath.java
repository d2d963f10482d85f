package org.krynt.security.japi.pki;

/**
 * Path validation: trust stores of anchors, and building and validating a
 * path from an end-entity certificate through untrusted certificates to an
 * anchor (the C calls of krynt_path.h). Trust stores may be read by many
 * threads at once; {@link TrustStoreContext} frees one when closed.
 * Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTpath {
    /** Profiles. */
    public static final int PROFILE_RFC5280 = 0;
    public static final int PROFILE_WEBPKI = 1;
    /** Peer name types. */
    public static final int PEER_NONE = 0;
    public static final int PEER_DNS = 1;
    public static final int PEER_IP = 2;
    public static final int PEER_EMAIL = 3;
    /** Revocation modes and flags. */
    public static final int REVOCATION_OFF = 0;
    public static final int REVOCATION_LEAF = 1;
    public static final int REVOCATION_CHAIN = 2;
    public static final int REVOCATION_SOFT_FAIL = 0x1;
    /** Policy flags. */
    public static final int POLICY_REQUIRE_EXPLICIT = 0x1;
    public static final int POLICY_INHIBIT_MAPPING = 0x2;
    public static final int POLICY_INHIBIT_ANY = 0x4;
    /** Where a certificate of the reported path came from. */
    public static final int FROM_END_ENTITY = 0;
    public static final int FROM_POOL = 1;
    public static final int FROM_STORE = 2;

    static {
        NativeLibrary.load();
    }

    private KRYNTpath() {}

    /** Creates a trust store; its handle goes to {@code handle} (an {@link IntHolder}). */
    public static native int trustStoreCreate(Object handle);

    /** Frees a trust store; 0 and handles of other kinds are ignored. */
    public static native void trustStoreFree(int handle);

    /** Adds the anchors of one DER certificate or of PEM text; {@code added} (may be null) receives their number. */
    public static native int trustStoreAddAnchors(int handle, byte[] data, Object added);

    /** Adds the anchors of a file or of each regular file of a directory. */
    public static native int trustStoreAddPath(int handle, String path, Object added);

    /** Adds the system bundle. */
    public static native int trustStoreAddSystem(int handle, Object added);

    /**
     * Builds and validates a path. Returns 0 for a valid path,
     * {@code KRYN_E_CERT_INVALID} when none validates, or another code.
     *
     * @param validationTime seconds since 1970 UTC, 0 for now
     * @param purposes dotted OIDs or the purpose names (serverAuth, ...), every one required; null for any
     * @param peerNameType one of the PEER_ constants; {@code peerName} its text
     * @param initialPolicies dotted OIDs; null for anyPolicy
     * @param path element 0 receives a {@code byte[][]}: the validated path, or the failing candidate closest
     *        to an anchor, end entity first
     * @param sources element 0 receives an {@code int[]}: the FROM_ constant of each certificate of the path
     * @param reasons element 0 receives an {@code int[][]}: the reasons on each certificate of the path
     * @param userPolicies element 0 receives a {@code String[]}: the user-constrained policy set
     * @param invalidityReason receives the first reason (0 when valid)
     * @param candidates receives the number of candidate paths tried
     */
    public static native int validatePath(int trustStore, byte[] endEntity, byte[][] untrusted, byte[][] crls,
            long validationTime, String[] purposes, int peerNameType, String peerName, int profile,
            int maxIntermediates, int revocationMode, int revocationFlags, String[] initialPolicies,
            int policyFlags, Object[] path, Object[] sources, Object[] reasons, Object[] userPolicies,
            Object invalidityReason, Object candidates);
}
