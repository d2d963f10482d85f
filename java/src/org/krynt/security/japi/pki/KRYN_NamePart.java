package org.krynt.security.japi.pki;

/**
 * One attribute of a distinguished name, as {@link KRYNTnames} reads it: a
 * program takes the attributes from these objects, never by splitting the
 * name's typed-name text, which cannot always be split back (a CN whose
 * value is {@code evil.O=Fake} beside {@code O=Real} reads exactly as three
 * attributes).
 */
public final class KRYN_NamePart {
    private final int rdnIndex;
    private final int stringType;
    private final String oid;
    private final String shortName;
    private final String value;
    private final byte[] valueElement;

    /** Made by the library's natives. */
    KRYN_NamePart(int rdnIndex, int stringType, String oid, String shortName, String value, byte[] valueElement) {
        this.rdnIndex = rdnIndex;
        this.stringType = stringType;
        this.oid = oid;
        this.shortName = shortName;
        this.value = value;
        this.valueElement = valueElement;
    }

    /**
     * The RDN (SET) it belongs to, from 0, in DER order; the attributes of a
     * multi-valued RDN share it.
     *
     * @return the RDN index
     */
    public int getRdnIndex() { return rdnIndex; }

    /**
     * The identifier octet of the value: 0x0C UTF8String, 0x13
     * PrintableString, 0x1C UniversalString, 0x1E BMPString, ...
     *
     * @return the value's string type
     */
    public int getStringType() { return stringType; }

    /**
     * The attribute type, dotted: {@code 2.5.4.3}.
     *
     * @return the dotted OID
     */
    public String getOid() { return oid; }

    /**
     * The short name the typed-name text writes ({@code CN}, {@code O},
     * ...); empty for a type outside the library's table.
     *
     * @return the short name, or an empty string
     */
    public String getShortName() { return shortName; }

    /**
     * The value itself, without the text's escapes: UTF-16 like every Java
     * string, so a character beyond the BMP is a surrogate pair; a 0
     * character of a byte string is kept.
     *
     * @return the value as text
     */
    public String getValue() { return value; }

    /**
     * The value element as encoded (identifier, length, contents).
     *
     * @return a copy of the element's bytes
     */
    public byte[] getValueElement() { return valueElement.clone(); }
}
