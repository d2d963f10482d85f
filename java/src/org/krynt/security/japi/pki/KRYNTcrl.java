package org.krynt.security.japi.pki;

/**
 * CRL decoding and queries through a CRL context. Entries and extensions are
 * reported last first; an entry query makes its entry the current one, which
 * the entry-extension, reason-code and invalidity-date queries read
 * ({@code KRYN_E_NOT_PRESENT} before any entry query). Codes of the queries:
 * {@code KRYN_E_NOT_PRESENT} the item does not exist, {@code KRYN_E_BAD_PARAMETER}
 * an index past the end, {@code KRYN_E_DECODE} a malformed value.
 * Conventions are those of {@link KRYNToolbox}; the methods ending in
 * {@code 64} give their times as 64-bit seconds since 1970 UTC.
 */
public final class KRYNTcrl {
    static {
        NativeLibrary.load();
    }

    private KRYNTcrl() {}

    /**
     * Creates a CRL context.
     *
     * @param handle a holder ({@link IntHolder}) that receives the new context's handle
     * @return 0, or {@code KRYN_E_NO_MEMORY}; {@code KRYN_E_HOLDER_INT} when the holder cannot take the
     *     handle (the context is then freed again)
     */
    public static native int crlCreateContext(Object handle);

    /**
     * Frees a CRL context and everything it handed out; a freed or unknown handle is ignored.
     *
     * @param handle the context's handle
     */
    public static native void crlFreeContext(int handle);

    /**
     * Decodes one DER CRL into the context; on failure nothing is written.
     *
     * @param handle the context's handle
     * @param crl the DER CRL (bytes after it are ignored)
     * @param toBeSigned {@code [0]} receives the whole TBSCertList, the signed bytes
     * @param signatureAlgorithmType an {@link IntHolder} for the signature algorithm
     *     ({@code KRYNTverify.SIG_ALG_} value)
     * @param signatureAlgorithmOID {@code [0]} receives the signature algorithm's OID text
     * @param signature {@code [0]} receives the signature value
     * @param version an {@link IntHolder} for the version: 2 for a version 2 CRL, 0 for a version 1 CRL
     * @param issuer {@code [0]} receives the issuer as typed-name text
     * @param thisUpdate an {@link IntHolder} for thisUpdate, 32-bit seconds ({@code 0x7FFFFFFF} past 2038)
     * @param nextUpdate an {@link IntHolder} for nextUpdate, likewise; 0 when the CRL has none
     * @param entryCount an {@link IntHolder} for the number of entries
     * @param extensionCount an {@link IntHolder} for the number of CRL extensions
     * @return 0, or the decoder's code
     * @see #crlDecode64
     */
    public static native int crlDecode(int handle, byte[] crl, Object[] toBeSigned, Object signatureAlgorithmType,
            Object[] signatureAlgorithmOID, Object[] signature, Object version, Object[] issuer,
            Object thisUpdate, Object nextUpdate, Object entryCount, Object extensionCount);

    /**
     * {@link #crlDecode} with 64-bit times: the same outputs, thisUpdate and nextUpdate as seconds since
     * 1970 UTC in {@link LongHolder}s, exact past 2038.
     *
     * @param handle the context's handle
     * @param crl the DER CRL (bytes after it are ignored)
     * @param toBeSigned {@code [0]} receives the whole TBSCertList
     * @param signatureAlgorithmType an {@link IntHolder} for the signature algorithm
     * @param signatureAlgorithmOID {@code [0]} receives the signature algorithm's OID text
     * @param signature {@code [0]} receives the signature value
     * @param version an {@link IntHolder} for the version
     * @param issuer {@code [0]} receives the issuer as typed-name text
     * @param thisUpdate a {@link LongHolder} for thisUpdate
     * @param nextUpdate a {@link LongHolder} for nextUpdate; 0 when the CRL has none
     * @param entryCount an {@link IntHolder} for the number of entries
     * @param extensionCount an {@link IntHolder} for the number of CRL extensions
     * @return 0, or the decoder's code
     */
    public static native int crlDecode64(int handle, byte[] crl, Object[] toBeSigned, Object signatureAlgorithmType,
            Object[] signatureAlgorithmOID, Object[] signature, Object version, Object[] issuer,
            Object thisUpdate, Object nextUpdate, Object entryCount, Object extensionCount);

    /**
     * Entry {@code index} (0 is the CRL's last entry), which becomes the current entry.
     *
     * @param handle the context's handle
     * @param index the entry's position, last first
     * @param serialNumber {@code [0]} receives the serial number's INTEGER contents as encoded
     * @param revocationTime an {@link IntHolder} for the revocation date, 32-bit seconds
     * @param entryExtensionCount an {@link IntHolder} for the number of the entry's extensions
     * @return 0, or a code of the queries
     * @see #crlEntryInfo64
     */
    public static native int crlEntryInfo(int handle, int index, Object[] serialNumber, Object revocationTime,
            Object entryExtensionCount);

    /**
     * {@link #crlEntryInfo} with the revocation date as 64-bit seconds.
     *
     * @param handle the context's handle
     * @param index the entry's position, last first
     * @param serialNumber {@code [0]} receives the serial number's INTEGER contents as encoded
     * @param revocationTime a {@link LongHolder} for the revocation date
     * @param entryExtensionCount an {@link IntHolder} for the number of the entry's extensions
     * @return 0, or a code of the queries
     */
    public static native int crlEntryInfo64(int handle, int index, Object[] serialNumber, Object revocationTime,
            Object entryExtensionCount);

    /**
     * CRL extension {@code index} (0 is the CRL's last extension).
     *
     * @param handle the context's handle
     * @param index the extension's position, last first
     * @param type an {@link IntHolder} for the extension's {@code KRYN_EXT_} type
     * @param oid {@code [0]} receives the OID text
     * @param critical a {@link BooleanHolder} for the critical flag
     * @param value {@code [0]} receives the whole DER Extension element
     * @return 0, or a code of the queries
     */
    public static native int crlExtensionInfo(int handle, int index, Object type, Object[] oid, Object critical,
            Object[] value);

    /**
     * Extension {@code index} of the current entry.
     *
     * @param handle the context's handle
     * @param index the extension's position, last first
     * @param type an {@link IntHolder} for the extension's {@code KRYN_EXT_} type
     * @param oid {@code [0]} receives the OID text
     * @param critical a {@link BooleanHolder} for the critical flag
     * @param value {@code [0]} receives the extnValue contents
     * @return 0, or a code of the queries
     */
    public static native int crlEntryExtensionInfo(int handle, int index, Object type, Object[] oid,
            Object critical, Object[] value);

    /**
     * The current entry's reason code.
     *
     * @param handle the context's handle
     * @param reason an {@link IntHolder} for the CRLReason (1 keyCompromise, 2 cACompromise, ...)
     * @return 0; {@code KRYN_E_NOT_PRESENT} without a reasonCode extension; {@code KRYN_E_DECODE} when its
     *     value is not a one-octet ENUMERATED
     */
    public static native int crlReasonCodeInfo(int handle, Object reason);

    /**
     * The current entry's invalidity date.
     *
     * @param handle the context's handle
     * @param time an {@link IntHolder} for the date, 32-bit seconds ({@code 0x7FFFFFFF} past 2038)
     * @return 0, or a code of the queries ({@code KRYN_E_NOT_PRESENT} without the extension)
     * @see #crlInvalidityDateInfo64
     */
    public static native int crlInvalidityDateInfo(int handle, Object time);

    /**
     * {@link #crlInvalidityDateInfo} as 64-bit seconds.
     *
     * @param handle the context's handle
     * @param time a {@link LongHolder} for the date
     * @return 0, or a code of the queries ({@code KRYN_E_NOT_PRESENT} without the extension)
     */
    public static native int crlInvalidityDateInfo64(int handle, Object time);
}
