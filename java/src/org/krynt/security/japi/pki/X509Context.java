package org.krynt.security.japi.pki;

/** A certificate context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTx509}. */
public final class X509Context extends NativeContext {
    /**
     * Creates a certificate context.
     *
     * @throws KRYNTException when the library cannot create one (its code, for example {@code KRYN_E_NO_MEMORY})
     */
    public X509Context() throws KRYNTException {
        super("certificate", "KRYNTx509.x509CreateContext", h -> KRYNTx509.x509CreateContext(h), KRYNTx509::x509FreeContext);
    }
}
