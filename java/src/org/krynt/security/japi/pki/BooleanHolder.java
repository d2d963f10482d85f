package org.krynt.security.japi.pki;

/** Receives one yes/no result of a native method in {@link #value}. */
public final class BooleanHolder {
    /** The result, written by the native method on success. */
    public boolean value;

    /** A holder whose value starts as {@code false}. */
    public BooleanHolder() {}

    /**
     * A holder with a starting value, which a method that writes no result leaves as it is.
     *
     * @param value the starting value
     */
    public BooleanHolder(boolean value) { this.value = value; }
}
