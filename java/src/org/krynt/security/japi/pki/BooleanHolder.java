package org.krynt.security.japi.pki;

/** Receives one yes/no result of a native method in {@link #value}. */
public final class BooleanHolder {
    public boolean value;

    public BooleanHolder() {}

    public BooleanHolder(boolean value) { this.value = value; }
}
