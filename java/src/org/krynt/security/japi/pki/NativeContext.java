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

    /** Creates the context with `create`; a failure of the library is thrown with its code. */
    protected NativeContext(String kind, String createCall, ToIntFunction<IntHolder> create, IntConsumer free)
            throws KRYNTException {
        this.kind = kind;
        this.free = free;
        IntHolder h = new IntHolder();
        KRYNTException.check(createCall, create.applyAsInt(h));
        handle = h.value;
    }

    /** The context's handle; {@link IllegalStateException} once closed. */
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
