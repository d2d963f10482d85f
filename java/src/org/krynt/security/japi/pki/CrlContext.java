package org.krynt.security.japi.pki;

/** A CRL context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTcrl}. */
public final class CrlContext extends NativeContext {
    /**
     * Creates a CRL context.
     *
     * @throws KRYNTException when the library cannot create one (its code, for example {@code KRYN_E_NO_MEMORY})
     */
    public CrlContext() throws KRYNTException {
        super("CRL", "KRYNTcrl.crlCreateContext", h -> KRYNTcrl.crlCreateContext(h), KRYNTcrl::crlFreeContext);
    }
}
