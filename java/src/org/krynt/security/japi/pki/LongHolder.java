package org.krynt.security.japi.pki;

/**
 * Receives one 64-bit result of a native method in {@link #value}: the times
 * of the {@code ...64} methods, seconds since 1970-01-01 UTC that go past
 * 2038.
 */
public final class LongHolder {
    /** The result, written by the native method on success. */
    public long value;

    /** A holder whose value starts as {@code 0}. */
    public LongHolder() {}

    /**
     * A holder with a starting value, which a method that writes no result leaves as it is.
     *
     * @param value the starting value
     */
    public LongHolder(long value) { this.value = value; }
}
