package org.krynt.security.japi.pki;

/** Receives one 16-bit result of a native method in {@link #value}. */
public final class ShortHolder {
    /** The result, written by the native method on success. */
    public short value;

    /** A holder whose value starts as {@code 0}. */
    public ShortHolder() {}

    /**
     * A holder with a starting value, which a method that writes no result leaves as it is.
     *
     * @param value the starting value
     */
    public ShortHolder(short value) { this.value = value; }
}
