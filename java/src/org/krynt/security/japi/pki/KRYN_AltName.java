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
    public static final short OTHER_NAME = 0;
    public static final short RFC822_NAME = 1;
    public static final short DNS_NAME = 2;
    public static final short X400_ADDRESS = 3;
    public static final short DIRECTORY_NAME = 4;
    public static final short EDI_PARTY_NAME = 5;
    public static final short URI = 6;
    public static final short IP_ADDRESS = 7;
    public static final short REGISTERED_ID = 8;

    private final short type;
    private final short length;
    private final byte[] value;

    /** The whole array; it must be shorter than 32768 bytes. */
    public KRYN_AltName(short type, byte[] value) {
        this(type, lengthOf(value), value);
    }

    /** The first {@code length} bytes of {@code value}. */
    public KRYN_AltName(short type, short length, byte[] value) {
        this.type = type;
        this.length = length;
        this.value = value;
    }

    /** A text name (types 1, 2, 4 and 6): the text as UTF-16, high byte first. */
    public static KRYN_AltName text(short type, String text) {
        return new KRYN_AltName(type, text.getBytes(StandardCharsets.UTF_16BE));
    }

    /** An iPAddress from its dotted-decimal or eight-group hexadecimal text. */
    public static KRYN_AltName ipAddress(String text) {
        return new KRYN_AltName(IP_ADDRESS, text.getBytes(StandardCharsets.US_ASCII));
    }

    private static short lengthOf(byte[] value) {
        if (value == null) return 0;
        if (value.length > Short.MAX_VALUE) throw new IllegalArgumentException("alternative name too long");
        return (short) value.length;
    }

    public short getType() { return type; }

    public short getLength() { return length; }

    public byte[] getValue() { return value; }
}
