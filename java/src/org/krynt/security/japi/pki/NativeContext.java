package org.krynt.security.japi.pki;

import java.util.function.IntConsumer;
import java.util.function.ToIntFunction;

/**
 * A context of the library that frees itself: made by the constructor, freed
 * once by {@link #close} (later calls do nothing), for use in
 * try-with-resources. Like the context it holds, it is used by one thread at
 * a time.
 *
 * <pre>{@code
 * try (X509Context context = new X509Context()) {
 *     int rc = KRYNTx509.x509DecodeCertificate(context.handle(), ...);
 * }
 * }</pre>
 */
public abstract class NativeContext implements AutoCloseable {
    private final String kind;
    private final IntConsumer free;
    private final int handle;
    private boolean open = true;

    /**
     * Creates the context with {@code create}; a failure of the library is thrown with its code.
     *
     * @param kind the kind of context, for the message of a use after {@link #close}
     * @param createCall the name of the create method, for the message of a failure
     * @param create the create method, which writes the new handle into its holder
     * @param free the free method of the same class
     * @throws KRYNTException when the create method fails
     */
    protected NativeContext(String kind, String createCall, ToIntFunction<IntHolder> create, IntConsumer free)
            throws KRYNTException {
        this.kind = kind;
        this.free = free;
        IntHolder h = new IntHolder();
        KRYNTException.check(createCall, create.applyAsInt(h));
        handle = h.value;
    }

    /**
     * The context's handle.
     *
     * @return the handle, for the methods of the context's class
     * @throws IllegalStateException once the context is closed
     */
    public final int handle() {
        if (!open) throw new IllegalStateException(kind + " context is closed");
        return handle;
    }

    /** Frees the context the first time; later calls do nothing. */
    @Override
    public final void close() {
        if (open) {
            open = false;
            free.accept(handle);
        }
    }
}
