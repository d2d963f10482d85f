package org.krynt.security.japi.pki;

/**
 * A certificate context that frees itself: made by the constructor, freed once by
 * {@link #close} (later calls do nothing), for use in try-with-resources.
 * Pass {@link #handle} to the methods of {@link KRYNTx509}. Like the context it
 * holds, it is used by one thread at a time.
 *
 * <pre>{@code
 * try (X509Context context = new X509Context()) {
 *     int rc = ...(context.handle(), ...);
 * }
 * }</pre>
 */
public final class X509Context implements AutoCloseable {
    private final int handle;
    private boolean open = true;

    /** Creates the context; a failure of the library is thrown with its code. */
    public X509Context() throws KRYNTException {
        IntHolder h = new IntHolder();
        KRYNTException.check("KRYNTx509.x509CreateContext", KRYNTx509.x509CreateContext(h));
        handle = h.value;
    }

    /** The context's handle; {@link IllegalStateException} once closed. */
    public int handle() {
        if (!open) throw new IllegalStateException("certificate context is closed");
        return handle;
    }

    /** Frees the context the first time; later calls do nothing. */
    @Override
    public void close() {
        if (open) {
            open = false;
            KRYNTx509.x509FreeContext(handle);
        }
    }
}
