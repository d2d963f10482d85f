package org.krynt.security.japi.pki;

/** A library call of a convenience wrapper failed; {@link #getCode} is its result code. */
public final class KRYNTException extends Exception {
    private static final long serialVersionUID = 1L;

    /** The library's result code. */
    private final int code;

    /**
     * An exception for a failed call, its message naming the call, the code's name, number and meaning.
     *
     * @param what the call that failed
     * @param code the call's result code
     */
    public KRYNTException(String what, int code) {
        super(what + ": " + KRYNTCodes.name(code) + " (" + code + "), " + KRYNTCodes.describe(code));
        this.code = code;
    }

    /**
     * The library's code.
     *
     * @return a negative {@code KRYN_E_} (or provider {@code VXSX_E_}) value
     */
    public int getCode() { return code; }

    /** Throws for a nonzero code. */
    static void check(String what, int code) throws KRYNTException {
        if (code != 0) throw new KRYNTException(what, code);
    }
}
