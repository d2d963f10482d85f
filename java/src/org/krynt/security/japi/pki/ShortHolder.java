package org.krynt.security.japi.pki;

/** Receives one 16-bit result of a native method in {@link #value}. */
public final class ShortHolder {
    public short value;

    public ShortHolder() {}

    public ShortHolder(short value) { this.value = value; }
}
