package org.krynt.security.japi.pki;

/** Receives one 32-bit result of a native method in {@link #value}. */
public final class IntHolder {
    /** The result, written by the native method on success. */
    public int value;

    /** A holder whose value starts as {@code 0}. */
    public IntHolder() {}

    /**
     * A holder with a starting value, which a method that writes no result leaves as it is.
     *
     * @param value the starting value
     */
    public IntHolder(int value) { this.value = value; }
}
