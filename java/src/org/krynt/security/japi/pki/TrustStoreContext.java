package org.krynt.security.japi.pki;

/** A trust store that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTpath}. */
public final class TrustStoreContext extends NativeContext {
    public TrustStoreContext() throws KRYNTException {
        super("trust-store", "KRYNTpath.trustStoreCreate", h -> KRYNTpath.trustStoreCreate(h), KRYNTpath::trustStoreFree);
    }
}
