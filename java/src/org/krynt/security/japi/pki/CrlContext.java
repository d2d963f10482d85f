package org.krynt.security.japi.pki;

/** A CRL context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTcrl}. */
public final class CrlContext extends NativeContext {
    public CrlContext() throws KRYNTException {
        super("CRL", "KRYNTcrl.crlCreateContext", h -> KRYNTcrl.crlCreateContext(h), KRYNTcrl::crlFreeContext);
    }
}
