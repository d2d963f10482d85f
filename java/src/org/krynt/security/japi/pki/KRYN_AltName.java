package org.krynt.security.japi.pki;

import java.nio.charset.StandardCharsets;

/**
 * One alternative name for the subject-alternative-names encoder. The value of
 * types 1, 2, 4 and 6 is the text in 16-bit units, high byte first (see
 * {@link #text}); of type 7 the address as text (see {@link #ipAddress});
 * other types carry the bytes of the name's contents. The native side reads
 * the first {@link #getLength} bytes; a length larger than the array is
 * refused with {@code KRYN_E_BAD_PARAMETER}.
 */
public final class KRYN_AltName {
    /** GeneralName otherName [0]: the contents bytes. */
    public static final short OTHER_NAME = 0;
    /** GeneralName rfc822Name [1]: an e-mail address, as text. */
    public static final short RFC822_NAME = 1;
    /** GeneralName dNSName [2]: a host name, as text. */
    public static final short DNS_NAME = 2;
    /** GeneralName x400Address [3]: the contents bytes. */
    public static final short X400_ADDRESS = 3;
    /** GeneralName directoryName [4]: a typed-name text. */
    public static final short DIRECTORY_NAME = 4;
    /** GeneralName ediPartyName [5]: the contents bytes. */
    public static final short EDI_PARTY_NAME = 5;
    /** GeneralName uniformResourceIdentifier [6]: a URI, as text. */
    public static final short URI = 6;
    /** GeneralName iPAddress [7]: an IPv4 or IPv6 address, as text (see {@link #ipAddress}). */
    public static final short IP_ADDRESS = 7;
    /** GeneralName registeredID [8]: the contents bytes of an OBJECT IDENTIFIER. */
    public static final short REGISTERED_ID = 8;

    private final short type;
    private final short length;
    private final byte[] value;

    /**
     * A name of the whole array, which must be shorter than 32768 bytes.
     *
     * @param type the GeneralName choice, one of the constants of this class
     * @param value the name's bytes as described above (may be null: a name of length 0)
     * @throws IllegalArgumentException when the array has 32768 bytes or more
     */
    public KRYN_AltName(short type, byte[] value) {
        this(type, lengthOf(value), value);
    }

    /**
     * A name of the first {@code length} bytes of {@code value}.
     *
     * @param type the GeneralName choice, one of the constants of this class
     * @param length the number of bytes to use
     * @param value the name's bytes as described above
     */
    public KRYN_AltName(short type, short length, byte[] value) {
        this.type = type;
        this.length = length;
        this.value = value;
    }

    /**
     * A text name (types 1, 2, 4 and 6): the text as UTF-16, high byte first.
     *
     * @param type {@link #RFC822_NAME}, {@link #DNS_NAME}, {@link #DIRECTORY_NAME} or {@link #URI}
     * @param text the name
     * @return the name for a {@link KRYN_AltNameList}
     */
    public static KRYN_AltName text(short type, String text) {
        return new KRYN_AltName(type, text.getBytes(StandardCharsets.UTF_16BE));
    }

    /**
     * An iPAddress from its text.
     *
     * @param text a dotted-decimal IPv4 or an eight-group hexadecimal IPv6 address
     * @return the name for a {@link KRYN_AltNameList}
     */
    public static KRYN_AltName ipAddress(String text) {
        return new KRYN_AltName(IP_ADDRESS, text.getBytes(StandardCharsets.US_ASCII));
    }

    private static short lengthOf(byte[] value) {
        if (value == null) return 0;
        if (value.length > Short.MAX_VALUE) throw new IllegalArgumentException("alternative name too long");
        return (short) value.length;
    }

    /**
     * The GeneralName choice.
     *
     * @return one of the constants of this class
     */
    public short getType() { return type; }

    /**
     * How many bytes of {@link #getValue} the name uses.
     *
     * @return the length in bytes
     */
    public short getLength() { return length; }

    /**
     * The name's bytes.
     *
     * @return the array given to the constructor (not a copy)
     */
    public byte[] getValue() { return value; }
}
