package org.krynt.security.japi.pki;

/**
 * A CRL context that frees itself: made by the constructor, freed once by
 * {@link #close} (later calls do nothing), for use in try-with-resources.
 * Pass {@link #handle} to the methods of {@link KRYNTcrl}. Like the context it
 * holds, it is used by one thread at a time.
 *
 * <pre>{@code
 * try (CrlContext context = new CrlContext()) {
 *     int rc = ...(context.handle(), ...);
 * }
 * }</pre>
 */
public final class CrlContext implements AutoCloseable {
    private final int handle;
    private boolean open = true;

    /** Creates the context; a failure of the library is thrown with its code. */
    public CrlContext() throws KRYNTException {
        IntHolder h = new IntHolder();
        KRYNTException.check("KRYNTcrl.crlCreateContext", KRYNTcrl.crlCreateContext(h));
        handle = h.value;
    }

    /** The context's handle; {@link IllegalStateException} once closed. */
    public int handle() {
        if (!open) throw new IllegalStateException("CRL context is closed");
        return handle;
    }

    /** Frees the context the first time; later calls do nothing. */
    @Override
    public void close() {
        if (open) {
            open = false;
            KRYNTcrl.crlFreeContext(handle);
        }
    }
}
