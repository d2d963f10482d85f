package org.krynt.security.japi.pki;

/** A certificate-list context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTx509CertList}. */
public final class CertListContext extends NativeContext {
    /**
     * Creates a certificate-list context.
     *
     * @throws KRYNTException when the library cannot create one (its code, for example {@code KRYN_E_NO_MEMORY})
     */
    public CertListContext() throws KRYNTException {
        super("certificate-list", "KRYNTx509CertList.x509CertListCreateContext", h -> KRYNTx509CertList.x509CertListCreateContext(h), KRYNTx509CertList::x509CertListFreeContext);
    }
}
