package org.krynt.security.japi.pki;

/**
 * Key caches: wrapped private keys, certificates and other PEM elements,
 * stored in PEM files and exchanged as PKCS#12. Conventions are those of
 * {@link KRYNToolbox}. Paths are file names in the platform's encoding; names
 * and passwords are texts (a password is cleared from native memory after
 * each call).
 */
public final class KRYNTcache {
    /** Element type: a certificate. */
    public static final int CERTIFICATE = 1;
    /** Element type: a PKCS#10 certification request. */
    public static final int REQUEST = 2;
    /** Element type: a trusted (root) certificate. */
    public static final int TRUSTED_CERTIFICATE = 3;
    /** Element type: a CRL. */
    public static final int CRL = 4;
    /** Element type: a PKCS#7 bundle. */
    public static final int PKCS7 = 5;
    /** Element type: a private key wrapped under the provider's storage key. */
    public static final int WRAPPED_KEY = 6;
    /** File flags: the name itself is the file name (a dot written as two underscores). */
    public static final int PLAIN_NAME = 0x1;
    /** File flags: an existing file may be replaced. */
    public static final int OVERWRITE = 0x3E8;

    static {
        NativeLibrary.load();
    }

    private KRYNTcache() {}

    /**
     * Creates a key-cache context.
     *
     * @param handle a holder ({@link IntHolder}) that receives the new context's handle
     * @return 0, or {@code KRYN_E_NO_MEMORY}; {@code KRYN_E_HOLDER_INT} when the holder cannot take the
     *     handle (the context is then freed again)
     */
    public static native int cacheCreateContext(Object handle);

    /**
     * Frees a key-cache context and everything it handed out; a freed or unknown handle is ignored.
     *
     * @param handle the context's handle
     */
    public static native void cacheFreeContext(int handle);

    /**
     * Removes every element of the cache.
     *
     * @param handle the cache's handle
     * @return 0, or {@code KRYN_E_BAD_HANDLE}
     */
    public static native int cacheClearAllElements(int handle);

    /**
     * Adds elements: PEM text (its blocks copied whatever {@code type} says), a DER certificate or PKCS#7
     * bundle (certificates in issuer order, the highest as a trusted certificate), or other DER bytes as one
     * element of {@code type}.
     *
     * @param handle the cache's handle
     * @param type the element type, one of the constants of this class
     * @param data the bytes (a copy the VM makes of a key is wiped after the call)
     * @return 0, or the library's code ({@code KRYN_E_BAD_PARAMETER} for null or empty data)
     */
    public static native int cacheAddElement(int handle, int type, byte[] data);

    /**
     * One element of the cache.
     *
     * @param handle the cache's handle
     * @param index the element's position, from 0
     * @param type an {@link IntHolder} that receives the element's type (may be null)
     * @param data {@code data[0]} receives a copy of the element's bytes (may be null)
     * @return 0, or the library's code ({@code KRYN_E_NOT_FOUND} past the last element)
     */
    public static native int cacheElementInfo(int handle, int index, Object type, Object[] data);

    /**
     * Writes the cache's elements as a PEM file, created for the owner alone and replaced whole.
     *
     * @param handle the cache's handle
     * @param flags {@link #PLAIN_NAME}, {@link #OVERWRITE}, or 0
     * @param name the cache's name (the file name, see {@link #PLAIN_NAME})
     * @param path the folder, or null for {@code certserv/kmocache} under the working directory
     * @return 0 (also when an existing file is kept without {@link #OVERWRITE}), or the library's code
     */
    public static native int cacheWrite(int handle, int flags, String name, String path);

    /**
     * Adds the elements of a PEM file written by {@link #cacheWrite}.
     *
     * @param handle the cache's handle
     * @param flags {@link #PLAIN_NAME}, or 0
     * @param name the cache's name
     * @param path the folder, or null for {@code certserv/kmocache} under the working directory
     * @param count an {@link IntHolder} that receives the number of elements read (may be null)
     * @return 0, or the library's code ({@code KRYN_E_FILE_OPEN} when there is no such file)
     */
    public static native int cacheRead(int handle, int flags, String name, String path, Object count);

    /**
     * Reads a cache file (as {@link #cacheRead}) and exports its one wrapped key, the key's certificate, the
     * chain and a trusted root as a PKCS#12 file.
     *
     * @param handle the cache's handle
     * @param flags as for {@link #cacheRead}
     * @param name the cache's name
     * @param path the folder, or null for the default one
     * @param password the PKCS#12 password (a null password gives {@code KRYN_E_NO_MEMORY}, -1212)
     * @param pfx {@code pfx[0]} receives the DER PFX
     * @return 0, or the library's code
     */
    public static native int cacheExportToPKCS12(int handle, int flags, String name, String path, String password,
            Object[] pfx);

    /**
     * Adds the key (wrapped), its certificate and the chain of a PKCS#12 file.
     *
     * @param handle the cache's handle
     * @param password the PKCS#12 password (a null password gives {@code KRYN_E_NO_MEMORY}, -1212)
     * @param pfx the DER PFX (null or empty gives {@code KRYN_E_BAD_PARAMETER}, -1214)
     * @param count an {@link IntHolder} that receives the number of elements added (may be null)
     * @return 0, or the library's or the provider's code ({@code VXSX_E_PFX_INTEGRITY} for a wrong password)
     */
    public static native int cacheAddPKCS12Elements(int handle, String password, byte[] pfx, Object count);
}
