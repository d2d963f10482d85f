package org.krynt.security.japi.pki;

/**
 * CRL decoding and queries through a CRL context. Entries and extensions are
 * reported last first; an entry query makes its entry the current one, which
 * the entry-extension, reason-code and invalidity-date queries read.
 * Conventions are those of {@link KRYNToolbox}.
 */
public final class KRYNTcrl {
    static {
        NativeLibrary.load();
    }

    private KRYNTcrl() {}

    public static native int crlCreateContext(Object handle);

    public static native void crlFreeContext(int handle);

    /** thisUpdate and nextUpdate are written only when the CRL has them. */
    public static native int crlDecode(int handle, byte[] crl, Object[] toBeSigned, Object signatureAlgorithmType,
            Object[] signatureAlgorithmOID, Object[] signature, Object version, Object[] issuer,
            Object thisUpdate, Object nextUpdate, Object entryCount, Object extensionCount);

    public static native int crlEntryInfo(int handle, int index, Object[] serialNumber, Object revocationTime,
            Object entryExtensionCount);

    public static native int crlExtensionInfo(int handle, int index, Object type, Object[] oid, Object critical,
            Object[] value);

    public static native int crlEntryExtensionInfo(int handle, int index, Object type, Object[] oid,
            Object critical, Object[] value);

    public static native int crlReasonCodeInfo(int handle, Object reason);

    public static native int crlInvalidityDateInfo(int handle, Object time);
}
