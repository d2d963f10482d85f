package org.krynt.security.japi.pki;

/** Receives one 32-bit result of a native method in {@link #value}. */
public final class IntHolder {
    public int value;

    public IntHolder() {}

    public IntHolder(int value) { this.value = value; }
}
