package org.krynt.security.japi.pki;

/**
 * Key caches: wrapped private keys, certificates and other PEM elements,
 * stored in PEM files and exchanged as PKCS#12. Conventions are those of
 * {@link KRYNToolbox}. Paths are file names in the platform's encoding; names
 * and passwords are texts (a password is cleared from native memory after
 * each call).
 */
public final class KRYNTcache {
    /** Element types. */
    public static final int CERTIFICATE = 1;
    public static final int REQUEST = 2;
    public static final int TRUSTED_CERTIFICATE = 3;
    public static final int CRL = 4;
    public static final int PKCS7 = 5;
    public static final int WRAPPED_KEY = 6;
    /** File flags: the name itself is the file name (a dot written as two underscores). */
    public static final int PLAIN_NAME = 0x1;
    /** File flags: an existing file may be replaced. */
    public static final int OVERWRITE = 0x3E8;

    static {
        NativeLibrary.load();
    }

    private KRYNTcache() {}

    public static native int cacheCreateContext(Object handle);

    public static native void cacheFreeContext(int handle);

    public static native int cacheClearAllElements(int handle);

    public static native int cacheAddElement(int handle, int type, byte[] data);

    public static native int cacheElementInfo(int handle, int index, Object type, Object[] data);

    public static native int cacheWrite(int handle, int flags, String name, String path);

    public static native int cacheRead(int handle, int flags, String name, String path, Object count);

    /** A null password gives -1212. */
    public static native int cacheExportToPKCS12(int handle, int flags, String name, String path, String password,
            Object[] pfx);

    /** A null password gives -1212, a null or empty PFX -1214. */
    public static native int cacheAddPKCS12Elements(int handle, String password, byte[] pfx, Object count);
}
